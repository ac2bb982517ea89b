// The text parser on fixture files: lines, line numbers and words of each
// kind of input, numbers, positions, command tables, and lines and words
// longer than the parser's buffers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kacore/kafile.h"
#include "kacore/kafpar.h"
#include "tests/kacore/kafile_host0.h"

namespace {

// Writes the text to a fixture file in the host0 folder; returns the name the
// parser opens. The cases run in parallel: each has a folder of its own.
std::string fixture(const std::string &name, const std::string &text)
{
    // Setup empties the folder, so it must run once per case: later fixtures of the same case find
    // the case's name in the path and keep the earlier files.
    if (kafile_host0::dir.find(::testing::UnitTest::GetInstance()->current_test_info()->name()) == std::string::npos)
        kafile_host0::setup("test_kafpar");
    return kafile_host0::file(name, text);
}

// One line as the parser reported it. The number counts from 0 and includes skipped comment and
// blank lines, so "; comment", a blank line and "wait 5" give a single entry with number 2.
struct line_s {
    int number;
    std::string text;
    std::vector<std::string> words;
};

// Every line of the file with its number and its words.
std::vector<line_s> read_all(kafpar_s *par)
{
    std::vector<line_s> out;
    // Length 0 can only mean the end of the text, because the parser skips empty lines; a line of
    // blanks has a length and comes back with no words.
    while (int len = KaFParGetLine(par)) {
        line_s l{par->position.line_number, std::string(par->line), {}};
        EXPECT_EQ((size_t)len, l.text.size());
        while (KaFParGetWord(par))
            l.words.push_back(par->word);
        out.push_back(l);
        // Bounds a parser that never reports the end; the longest fixture has 2000 lines.
        if (out.size() > 10000)
            break;
    }
    EXPECT_EQ(KaFParGetLine(par), 0) << "the end of the text stays the end";
    return out;
}

std::vector<line_s> parse(const std::string &text)
{
    // The returned lines hold copies of the parser's buffers, so they stay valid after the parser
    // is destroyed.
    kafpar_s *par = KaFParCreate(fixture("case.txt", text).c_str());
    // EXPECT and an early return instead of ASSERT, which gtest allows only in functions that
    // return void.
    EXPECT_TRUE(par);
    if (!par)
        return {};
    std::vector<line_s> out = read_all(par);
    KaFParDestroy(par);
    return out;
}

typedef std::vector<std::string> words_t;

}  // namespace

TEST(KaFPar, LinesAndWords)
{
    const std::string w300(300, 'w');
    struct {
        const char *name;
        std::string text;
        std::vector<line_s> expect;
    } rows[] = {
        {"separators", "tex 1,2\n", {{0, "tex 1,2", {"tex", "1", "2"}}}},
        {"quotes", "label \"a b\",c\n", {{0, "label \"a b\",c", {"label", "a b", "c"}}}},
        {"empty quotes yield no word", "\"\" x\t,y\n", {{0, "\"\" x\t,y", {"x", "y"}}}},
        {"comment and blank lines count", "; comment\n\nwait 5\n", {{2, "wait 5", {"wait", "5"}}}},
        {"a later semicolon is text", "a;b c\n", {{0, "a;b c", {"a;b", "c"}}}},
        {"LF", "one\ntwo\n", {{0, "one", {"one"}}, {1, "two", {"two"}}}},
        {"CR LF", "one\r\ntwo\r\n", {{0, "one", {"one"}}, {1, "two", {"two"}}}},
        {"no final line feed", "a\nlast", {{0, "a", {"a"}}, {1, "last", {"last"}}}},
        {"NUL ends a line", std::string("ab\0cd\n", 6), {{0, "ab", {"ab"}}, {1, "cd", {"cd"}}}},
        {"blank line has no words", "   \nx\n", {{0, "   ", {}}, {1, "x", {"x"}}}},
        {"comment at the end", "x\n;c\r", {{0, "x", {"x"}}}},
        {"comment ending in CR LF", ";c\r\ny\n", {{1, "y", {"y"}}}},
        {"long line is cut", w300 + " z\nnext\n",
         {{0, std::string(256, 'w'), {std::string(255, 'w')}}, {1, "next", {"next"}}}},
        {"long quoted word is cut", "\"" + w300 + "\"\n", {{0, "\"" + std::string(255, 'w'), {std::string(255, 'w')}}}},
        {"empty file", "", {}},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<line_s> got = parse(r.text);
        // A wrong count ends the test here, since the loop below indexes both vectors by the size
        // of one.
        ASSERT_EQ(got.size(), r.expect.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].number, r.expect[i].number) << "line " << i;
            EXPECT_EQ(got[i].text, r.expect[i].text) << "line " << i;
            EXPECT_EQ(got[i].words, r.expect[i].words) << "line " << i;
        }
    }
}

TEST(KaFPar, FilesLongerThanOneChunk)
{
    // The text is 19557 bytes: 12000 of fixed text and line feeds, 6890 digits and 667 carriage
    // returns, one for each i divisible by 3. Uneven line lengths and both kinds of line end let
    // the chunk borders fall at different places in a line.
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    // Keeps the case meaningful if the buffer size is raised: the text must still span more than
    // three chunks.
    ASSERT_GT(text.size(), 3u * KAFPAR_BUFFER_SIZE);
    std::vector<line_s> got = parse(text);
    ASSERT_EQ(got.size(), 2000u);
    for (int i = 0; i < 2000; i++) {
        EXPECT_EQ(got[i].number, i);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(got[i].words, (words_t{"line", std::to_string(i)}));
    }
}

TEST(KaFPar, Numbers)
{
    // Each number call consumes one word. A number ends at the first character that does not fit,
    // so "12abc" gives 12 and "x" gives 0. The empty quotes yield no word, which also reads as 0,
    // so a caller cannot tell a missing number from a zero.
    kafpar_s *par = KaFParCreate(fixture("num.txt", "12abc -7 +3 x 0.5 -2.25e1 \"\"\n  \n").c_str());
    ASSERT_TRUE(par);
    ASSERT_GT(KaFParGetLine(par), 0);
    EXPECT_EQ(KaFParGetInt(par), 12);
    EXPECT_EQ(KaFParGetInt(par), -7);
    EXPECT_EQ(KaFParGetInt(par), 3);
    EXPECT_EQ(KaFParGetInt(par), 0);
    // Both fractions are exact in binary, so plain equality works.
    EXPECT_EQ(KaFParGetFloat(par), 0.5f);
    EXPECT_EQ(KaFParGetFloat(par), -22.5f);
    EXPECT_EQ(KaFParGetFloat(par), 0.0f) << "no word left";
    EXPECT_EQ(KaFParGetInt(par), 0);
    ASSERT_EQ(KaFParGetLine(par), 2);
    EXPECT_EQ(KaFParGetInt(par), 0) << "a line of blanks";
    KaFParDestroy(par);
}

TEST(KaFPar, UnGetWordAndGetChar)
{
    kafpar_s *par = KaFParCreate(fixture("unget.txt", "a  bb c\nxy").c_str());
    ASSERT_TRUE(par);
    ASSERT_EQ(KaFParGetLine(par), 7);
    ASSERT_EQ(KaFParGetWord(par), 1);
    ASSERT_EQ(KaFParGetWord(par), 2);
    // The scan start is held in a variable outside the parser; it is where the scan for "bb"
    // began, and going back there makes the next call return "bb" again.
    EXPECT_EQ(old_line_pos, 1) << "the scan began on the separator after a";
    EXPECT_EQ(KaFParUnGetWord(par), 1);
    ASSERT_EQ(KaFParGetWord(par), 2);
    EXPECT_STREQ(par->word, "bb");
    // Characters come from the file buffer, not from the current line: "c" is still unread in the
    // line, yet the next character is the first of the second line.
    EXPECT_EQ(KaGetChar(par), 'x');
    EXPECT_EQ(KaGetChar(par), 'y');
    EXPECT_EQ(KaGetChar(par), 0);
    KaFParDestroy(par);
}

TEST(KaFPar, PositionsRestoreAReadInsideTheBuffer)
{
    kafpar_s *par = KaFParCreate(fixture("pos.txt", "first 1\nsecond 2\nthird 3\n").c_str());
    ASSERT_TRUE(par);
    ASSERT_GT(KaFParGetLine(par), 0);
    kafparpos_s mark;
    KaFParGetPos(par, &mark);
    ASSERT_GT(KaFParGetLine(par), 0);
    ASSERT_GT(KaFParGetLine(par), 0);
    EXPECT_STREQ(par->line, "third 3");
    KaFParSetPos(par, &mark);
    ASSERT_GT(KaFParGetLine(par), 0);
    EXPECT_STREQ(par->line, "second 2");
    // A line position past the line's end cannot take the scan beyond it.
    kafparpos_s wild = par->position;
    // Only the line position is changed, so the parser still holds "second 2" while the scan is
    // sent far past its 8 characters.
    wild.line_pos = 100000;
    KaFParSetPos(par, &wild);
    EXPECT_EQ(KaFParGetWord(par), 0);
    KaFParDestroy(par);
}

namespace {

// Calls counted per handler: 0 for tex, 1 for wait, 2 for low.
int g_calls[3];
void on_tex(kafpar_s *) { g_calls[0]++; }
void on_wait(kafpar_s *) { g_calls[1]++; }
void on_low(kafpar_s *) { g_calls[2]++; }

}  // namespace

TEST(KaFPar, CommandTables)
{
    kafpar_s *par = KaFParCreate(fixture("cmd.txt", "TEX\nwait\nlow\n").c_str());
    ASSERT_TRUE(par);
    // A table carries no length; the entry with a null name ends it.
    kafpcomjmp_s low[] = {{"low", on_low}, {nullptr, nullptr}};
    kafpcomjmp_s top[] = {{"tex", on_tex}, {"wait", on_wait}, {nullptr, nullptr}};
    ASSERT_GT(KaFParGetLine(par), 0);
    ASSERT_GT(KaFParGetWord(par), 0);
    EXPECT_EQ(KaFParInterpretWord(par), 0) << "empty stack";
    EXPECT_EQ(KaFParPushCom(par, low), 0);
    // A push returns the index of the new top, so the first table gets 0 and the second 1.
    EXPECT_EQ(KaFParPushCom(par, top), 1);
    EXPECT_EQ(KaFParInterpretWord(par), 1) << "TEX finds tex";
    ASSERT_GT(KaFParGetLine(par), 0);
    ASSERT_GT(KaFParGetWord(par), 0);
    EXPECT_EQ(KaFParInterpretWord(par), 1);
    ASSERT_GT(KaFParGetLine(par), 0);
    ASSERT_GT(KaFParGetWord(par), 0);
    EXPECT_EQ(KaFParInterpretWord(par), 0) << "lower tables are not searched";
    // The pop returns the index of the table now on top. The word "low" is still current, so it
    // can be interpreted again without another read.
    EXPECT_EQ(KaFParPopCom(par), 0);
    EXPECT_EQ(KaFParInterpretWord(par), 1);
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 1);
    EXPECT_EQ(g_calls[2], 1);

    EXPECT_EQ(KaFParPopCom(par), -1);
    EXPECT_EQ(KaFParPopCom(par), -1) << "not below -1";
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(KaFParPushCom(par, top), i);
    // Slots 0 to 7 are full. A different table is pushed so that a write over slot 7 would show in
    // the next check.
    EXPECT_EQ(KaFParPushCom(par, low), -1) << "the ninth push";
    EXPECT_EQ(par->comstack[7], top);
    KaFParDestroy(par);
}

TEST(KaFPar, CreateOpenAndClose)
{
    // The fixture call creates none.txt as a plain file, so a path that uses it as a folder cannot
    // be opened.
    EXPECT_EQ(KaFParCreate(fixture("none.txt", "").append("/missing").c_str()), nullptr);
    int h = KaFileOpen(fixture("open.txt", "abc def\n").c_str(), 0);
    ASSERT_NE(h, 0);
    kafpar_s *par = KaFParOpen(h);
    ASSERT_TRUE(par);
    // Nothing has been read yet: -1 makes the first line number 0, and a command depth of -1 is
    // the empty stack.
    EXPECT_EQ(par->position.line_number, -1);
    EXPECT_EQ(par->position.buffer_end, -1);
    EXPECT_EQ(par->comdepth, -1);
    // The file size counts the line feed, the line length below does not: 8 against 7.
    EXPECT_EQ(par->filesize, 8);
    ASSERT_EQ(KaFParGetLine(par), 7);
    KaFParClose(par);
    // The handle is still open and still the caller's.
    EXPECT_EQ(KaFileSeek(h, 0, 0), 0);
    char c = 0;
    EXPECT_EQ(KaFileRead(h, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    KaFileClose(h);
}
