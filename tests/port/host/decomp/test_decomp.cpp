/*
 * Checks how om_decomp_printf turns printed text into debug log lines: text gathers in a buffer
 * per thread until a newline, and long lines are split. A capture function set as SDL's log output
 * stores the matching messages in a shared list behind a mutex. Tests print from new threads,
 * whose buffers start empty, and must join them before taking the list.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/host/om_decomp.h"
#include "port/host/om_log.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

void capture(void *, int category, int priority, const char *message)
{
    std::lock_guard<std::mutex> l(g_mutex);
    // Other categories and priorities are dropped, so unrelated log output can't upset the exact
    // comparisons.
    if (category == OM_LOG_DECOMP && priority == SDL_LOG_PRIORITY_DEBUG)
        g_lines.push_back(message);
}

std::vector<std::string> take_lines()
{
    std::lock_guard<std::mutex> l(g_mutex);
    std::vector<std::string> r;
    // The swap hands over the lines and empties the shared list in one step under the lock.
    r.swap(g_lines);
    return r;
}

class Decomp : public ::testing::Test {
protected:
    void SetUp() override
    {
        SDL_SetLogOutputFunction(capture, nullptr);
        SDL_SetLogPriority(OM_LOG_DECOMP, SDL_LOG_PRIORITY_DEBUG);
        // Throws away lines left by an earlier test.
        take_lines();
    }
};

struct Case {
    const char *what;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
};

std::vector<std::string> sizes_of(const std::vector<std::string> &lines)
{
    std::vector<std::string> r;
    for (const std::string &l : lines)
        r.push_back(std::to_string(l.size()));
    return r;
}

TEST_F(Decomp, AssemblesLinesPerThread)
{
    const std::string a1500(1500, 'a');
    const Case cases[] = {
        {"a carriage return is dropped; the rest waits", {"a\r\nb"}, {"a"}},
        {"text waits for its newline over calls", {"a\r\nb", "c\n"}, {"a", "bc"}},
        {"empty lines are not logged", {"\n\n"}, {}},
        {"no newline, nothing logged", {"abc"}, {}},
        {"only carriage returns", {"\r\r\n"}, {}},
    };
    for (const Case &c : cases) {
        // A fresh thread starts with an empty line buffer.
        std::thread t([&] {
            for (const std::string &s : c.calls)
                EXPECT_EQ(om_decomp_printf("%s", s.c_str()), (int)s.size()) << c.what;
        });
        t.join();
        EXPECT_EQ(take_lines(), c.lines) << c.what;
    }
}

TEST_F(Decomp, LongLinesAreLoggedInPiecesOf1023)
{
    std::thread t([] {
        std::string half(1500, 'z');
        om_decomp_printf("%s", half.c_str());
        om_decomp_printf("%s\n", half.c_str());
    });
    t.join();
    std::vector<std::string> lines = take_lines();
    // Two halves of 1500 make one line of 3000: 1023 + 1023 + 954.
    EXPECT_EQ(sizes_of(lines), (std::vector<std::string>{"1023", "1023", "954"}));
}

TEST_F(Decomp, ReturnsTheFullLengthWhenTheTextIsCut)
{
    std::thread t([] {
        std::string big(3000, 'q');
        EXPECT_EQ(om_decomp_printf("%s\n", big.c_str()), 3001);
        // The cut also lost the newline after the text, so the last character waits in the buffer
        // until this one arrives.
        om_decomp_printf("\n");
    });
    t.join();
    // Only the first 2047 characters are kept: 1023 + 1023 + 1.
    EXPECT_EQ(sizes_of(take_lines()), (std::vector<std::string>{"1023", "1023", "1"}));
}

TEST_F(Decomp, ThreadsKeepTheirOwnLines)
{
    // Thread b logs a whole line while a's is half done; b's comes out first and unmixed.
    std::thread a([] {
        om_decomp_printf("from a ");
        std::thread b([] { om_decomp_printf("from b\n"); });
        b.join();
        om_decomp_printf("%d\n", 42);
    });
    a.join();
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"from b", "from a 42"}));
}

} // namespace
