/*
 * Checks the float trap modes by running a child program once per case and comparing its exit
 * code, its output and the "fp trap: " lines of its error stream. The child is a process of its
 * own because some cases end it early, by an exit code or a signal. run_child does the fork, the
 * exec and the capture, and the tests compare its ChildRun with a table or take the reported lines
 * apart with k_line. The parser of the variable is called directly in the test process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "port/host/om_fptrap.h"

namespace {

struct ChildRun {
    int exit_code = -1;
    std::string out;
    std::vector<std::string> err_lines;
};

// Ends at end of file or at a read error alike. End of file comes only once no process holds the
// pipe's write end.
std::string read_all(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    return s;
}

// Runs the child with OLMRAKE_FP_TRAPS set to value (unset for null).
ChildRun run_child(const char *value, const char *what)
{
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (value)
            setenv("OLMRAKE_FP_TRAPS", value, 1);
        else
            unsetenv("OLMRAKE_FP_TRAPS");
        execl(OM_FPTRAP_CHILD, OM_FPTRAP_CHILD, what, (char *)nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and stream buffers that the
        // fork copied from the test process.
        _exit(127);
    }
    // The parent must drop its own copies of the write ends, or read_all would wait forever after
    // the child has ended.
    close(out[1]);
    close(err[1]);
    ChildRun r;
    // The error stream is small; read it after the output.
    r.out = read_all(out[0]);
    std::string err_text = read_all(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus the signal number, as a shell gives it: SIGFPE is 8, so
    // 136.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    size_t at = 0, nl;
    while ((nl = err_text.find('\n', at)) != std::string::npos) {
        std::string line = err_text.substr(at, nl - at);
        // Other text on the error stream is ignored, and a last line without a newline is not
        // looked at.
        if (line.rfind("fp trap: ", 0) == 0)
            r.err_lines.push_back(line);
        at = nl + 1;
    }
    return r;
}

TEST(FpTraps, ModeOfTheVariable)
{
    const struct {
        const char *value;
        int mode;
    } cases[] = {
        {nullptr, OM_FP_OFF}, {"", OM_FP_OFF}, {"0", OM_FP_OFF}, {"all", OM_FP_ALL},
        {"1", OM_FP_FIRST}, {"first", OM_FP_FIRST}, {"ALL", OM_FP_FIRST}, {"00", OM_FP_FIRST},
    };
    for (const auto &c : cases)
        EXPECT_EQ(om_fp_traps_mode_of(c.value), c.mode) << (c.value ? c.value : "(unset)");
}

const std::regex k_line("fp trap: (divide by zero|invalid operation) at 0x([0-9a-f]+) \\((.+)\\+0x([0-9a-f]+)\\)");

struct ChildCase {
    const char *value;
    const char *what;
    int exit_code;
    size_t lines;
    const char *kind;
    const char *out;
};

TEST(FpTraps, ModesInChildProcesses)
{
    // In mode "all" a thousand traps at one instruction give one line and the loop runs to its
    // end. In the first-trap mode the child leaves with code 3 before it prints, so its output is
    // empty.
    const ChildCase cases[] = {
        {nullptr, "div", 0, 0, nullptr, "done 1000 inf\n"},
        {"", "div", 0, 0, nullptr, "done 1000 inf\n"},
        {"0", "inv", 0, 0, nullptr, "done 1000 nan\n"},
        {"all", "div", 0, 1, "divide by zero", "done 1000 inf\n"},
        {"all", "inv", 0, 1, "invalid operation", "done 1000 nan\n"},
        {"1", "div", 3, 1, "divide by zero", ""},
        {"yes", "inv", 3, 1, "invalid operation", ""},
        // Not a float trap: passed on, the process dies of SIGFPE as usual.
        {"all", "int", 128 + SIGFPE, 0, nullptr, ""},
        {"1", "int", 128 + SIGFPE, 0, nullptr, ""},
    };
    for (const ChildCase &c : cases) {
        std::string label = std::string(c.value ? c.value : "(unset)") + " " + c.what;
        ChildRun r = run_child(c.value, c.what);
        EXPECT_EQ(r.exit_code, c.exit_code) << label;
        EXPECT_EQ(r.out, c.out) << label;
        ASSERT_EQ(r.err_lines.size(), c.lines) << label;
        if (!c.lines)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.err_lines[0], m, k_line)) << r.err_lines[0];
        EXPECT_EQ(m[1].str(), c.kind) << label;
        // The instruction is in the child program itself, at its offset.
        char *self = realpath(OM_FPTRAP_CHILD, nullptr);
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(m[3].str(), self) << label;
        free(self);
        // The offset is the address less the module's load base, so it is smaller for a base above
        // zero.
        EXPECT_LT(std::stoull(m[4].str(), nullptr, 16), std::stoull(m[2].str(), nullptr, 16)) << label;
    }
}

TEST(FpTraps, RemembersAtMost256Addresses)
{
    ChildRun r = run_child("all", "sites");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "done inf inf\n");
    // 257 on the first run; on the second only the one that did not fit.
    ASSERT_EQ(r.err_lines.size(), 258u);
    std::vector<std::string> addresses;
    for (const std::string &line : r.err_lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, k_line)) << line;
        EXPECT_EQ(m[1].str(), "divide by zero");
        // Generated code belongs to no module: its offset is its address.
        EXPECT_EQ(m[3].str(), "?");
        EXPECT_EQ(m[2].str(), m[4].str());
        addresses.push_back(m[2].str());
    }
    // Entry 256 is the last address of the first run and entry 257 the only line of the second, so
    // both name the instruction that found the table full.
    EXPECT_EQ(addresses[257], addresses[256]);
    EXPECT_NE(addresses[0], addresses[1]);
    std::sort(addresses.begin(), addresses.begin() + 257);
    // std::unique drops only equal neighbours, hence the sort. All 257 left means that no address
    // was reported twice in the first run.
    EXPECT_EQ(std::unique(addresses.begin(), addresses.begin() + 257) - addresses.begin(), 257);
}

} // namespace
