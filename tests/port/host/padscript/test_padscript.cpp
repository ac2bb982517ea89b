// Pad scripts and recorded pad input.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "port/host/om_padscript.h"

namespace {

// The end of each message about a bad line, whatever is wrong with it.
const char GRAMMAR[] = "not `<reads> <buttons> [lx ly [rx ry]]`";

// Lines count from 1, and blank and comment lines count too.
std::string line_error(int line)
{
    return "pad script line " + std::to_string(line) + ": " + GRAMMAR;
}

// The results of mkdir are ignored because the folders may already exist. Files stay behind from
// one run to the next, so "missing.txt" must never be a name that a test writes.
std::string tmp_file(const char *name)
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/test_padscript";
    mkdir(base ? base : "/tmp", 0777);
    mkdir(dir.c_str(), 0777);
    return dir + "/" + name;
}

// Returns void because the ASSERT macros need it; a failure leaves this function but not the test
// that called it. n is the exact length, without a string's terminator.
void write_file(const std::string &path, const void *bytes, size_t n)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes, 1, n, f), n);
    fclose(f);
}

struct Report {
    // Byte 0 is the status, 2 and 3 are the buttons, 4 and 5 the right stick, 6 and 7 the left
    // stick; the pressures checked here are 16 for L1, 18 for L2 and 19 for R2.
    Uint8 b[20];
    // High byte first, and a pressed button is a 0 bit, so the XOR turns pressed into 1: the bytes
    // FF FE give 0x0001.
    Uint16 buttons() const { return (Uint16)((b[2] << 8 | b[3]) ^ 0xFFFF); }
};

// The filler 0xAA makes a byte that the read leaves untouched show up as a wrong value.
Report read_one()
{
    Report r;
    memset(r.b, 0xAA, sizeof r.b);
    EXPECT_TRUE(om_pad_script_read(r.b));
    return r;
}

// A recording of n frames; frame i holds the buttons (i + 1) and status 0x5A.
std::vector<Uint8> recording(int n, int stored)
{
    // A header of 16 bytes, then 20 for each frame. The header announces n while only `stored`
    // frames follow, so a test can make the two disagree.
    std::vector<Uint8> r(16 + 20 * stored, 0);
    // The count is written as a single byte, so n must stay below 256. The copy at offset 8 is the
    // one the size check reports.
    r[0] = r[8] = (Uint8)n;
    r[4] = 1;
    for (int i = 0; i < stored; i++) {
        Uint8 *f = &r[16 + 20 * i];
        om_pad_state_s s = om_pad_idle;
        s.buttons = (Uint16)(i + 1);
        om_pad_frame(&s, f);
        // Not zero, so that a test can see the status byte being cleared on delivery.
        f[0] = 0x5A;
    }
    return r;
}

class PadScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        om_test_services_real_data();
    }
    // The running script is global; without the stop it would feed the next test's reads.
    void TearDown() override { om_pad_script_stop(); }
};

TEST_F(PadScript, GrammarTable)
{
    // error_line 0 means accepted. Reads are plain digits from 1 to 2147483647, without a sign.
    // Button names ignore case, and a single "|" may end the list but not open it or be doubled.
    // Stick values run from 0 to 255 and come as none, two or four; those left out are 128. "#"
    // starts a comment even right after a word. 0xF73F has all 16 bits but those of cross, square
    // and start.
    struct { const char *text; int error_line; Uint16 buttons; Uint8 sticks[4]; Sint32 reads; } rows[] = {
        {"5 Cross|SQUARE", 0, OM_PAD_CROSS | OM_PAD_SQUARE, {128, 128, 128, 128}, 5},
        {"5 cross 10", 1, 0, {}, 0},
        {"0 cross", 1, 0, {}, 0},
        {"-1 cross", 1, 0, {}, 0},
        {"+5 cross", 1, 0, {}, 0},
        {"5x cross", 1, 0, {}, 0},
        {"99999999999 cross", 1, 0, {}, 0},
        {"2147483647 -", 0, 0, {128, 128, 128, 128}, 2147483647},
        {"5 cross 256 0", 1, 0, {}, 0},
        {"5 cross 255 0", 0, OM_PAD_CROSS, {255, 0, 128, 128}, 5},
        {"5 cross 1 2 3", 1, 0, {}, 0},
        {"5 cross 1 2 3 4", 0, OM_PAD_CROSS, {1, 2, 3, 4}, 5},
        {"5 cross 1 2 3 4 5", 1, 0, {}, 0},
        {"5 cross 1 -2", 1, 0, {}, 0},
        {"5 -", 0, 0, {128, 128, 128, 128}, 5},
        {"5 start|", 0, OM_PAD_START, {128, 128, 128, 128}, 5},
        {"5 cross||square", 1, 0, {}, 0},
        {"5 |cross", 1, 0, {}, 0},
        {"5 |", 1, 0, {}, 0},
        {"5 bogus", 1, 0, {}, 0},
        {"5 l2|r2|L3|r3|SELECT|up|down|left|right|l1|r1|triangle|circle", 0, 0xF73F, {128, 128, 128, 128}, 5},
        {"5", 1, 0, {}, 0},
        {"\t 7\tcircle\r\n", 0, OM_PAD_CIRCLE, {128, 128, 128, 128}, 7},
        {"5 cross # held 5 reads", 0, OM_PAD_CROSS, {128, 128, 128, 128}, 5},
        {"5 cross#1 2", 0, OM_PAD_CROSS, {128, 128, 128, 128}, 5},
        {"# first\n\n \t\r\n3 start\n4 nothing", 5, 0, {}, 0},
    };
    for (auto &row : rows) {
        bool ok = om_pad_script_parse(row.text);
        EXPECT_EQ(ok, row.error_line == 0) << row.text;
        if (!ok) {
            EXPECT_EQ(std::string(SDL_GetError()), line_error(row.error_line)) << row.text;
            Uint8 r[20];
            // This also covers the script an earlier row left running: a failed parse ends it too.
            EXPECT_FALSE(om_pad_script_read(r)) << "a failed parse leaves nothing running";
            continue;
        }
        // Capped at ten, as the row with 2147483647 reads could not be played to its end.
        for (Sint32 i = 0; i < (row.reads < 10 ? row.reads : 10); i++) {
            Report r = read_one();
            EXPECT_EQ(r.buttons(), row.buttons) << row.text;
            // The text gives lx ly rx ry, but the report has the right stick first: the first two
            // values are at 6 and 7, the last two at 4 and 5.
            EXPECT_EQ(r.b[6], row.sticks[0]) << row.text;
            EXPECT_EQ(r.b[7], row.sticks[1]) << row.text;
            EXPECT_EQ(r.b[4], row.sticks[2]) << row.text;
            EXPECT_EQ(r.b[5], row.sticks[3]) << row.text;
            EXPECT_EQ(r.b[18], (row.buttons & OM_PAD_L2) ? 255 : 0) << row.text;
            EXPECT_EQ(r.b[19], (row.buttons & OM_PAD_R2) ? 255 : 0) << row.text;
        }
    }
}

TEST_F(PadScript, ATextWithoutStepsIsRefused)
{
    // Blank and comment lines are no steps. As no single line is at fault, the message names none.
    for (const char *text : {"", "\n\n", "# nothing\n  \t\r\n# more"}) {
        EXPECT_FALSE(om_pad_script_parse(text));
        EXPECT_STREQ(SDL_GetError(), "pad script without steps");
    }
}

TEST_F(PadScript, AtMost1024Steps)
{
    std::string text;
    for (int i = 0; i < 1024; i++)
        text += "1 cross\n";
    EXPECT_TRUE(om_pad_script_parse(text.c_str()));
    text += "\n# comment\n1 circle\n";
    EXPECT_FALSE(om_pad_script_parse(text.c_str()));
    EXPECT_EQ(std::string(SDL_GetError()), line_error(1027));
}

TEST_F(PadScript, StepsHoldTheirReadsAndTheScriptLoops)
{
    ASSERT_TRUE(om_pad_script_parse("3 start\n2 cross\n"));
    // Two rounds of 3 + 2 reads and the start of a third, to catch a step that is a read too long
    // or too short after the loop.
    const Uint16 want[12] = {OM_PAD_START, OM_PAD_START, OM_PAD_START, OM_PAD_CROSS, OM_PAD_CROSS, OM_PAD_START,
                             OM_PAD_START, OM_PAD_START, OM_PAD_CROSS, OM_PAD_CROSS, OM_PAD_START, OM_PAD_START};
    for (int i = 0; i < 12; i++) {
        Report r = read_one();
        EXPECT_EQ(r.buttons(), want[i]) << "read " << i + 1;
        EXPECT_EQ(r.b[0], 0);
        EXPECT_EQ(r.b[1], 0x79);
    }
}

TEST_F(PadScript, TheSweep)
{
    ASSERT_TRUE(om_pad_script_start(nullptr, "sweep", -1));
    // Steps before "20 l1": 60 + 10 + 40 + 10 + 40 + 10 + 20 reads.
    Report r = read_one();
    EXPECT_EQ(r.buttons(), OM_PAD_CROSS);
    EXPECT_EQ(r.b[7], 0);
    // With the read above this makes 190, so the next one is the first of "20 l1".
    for (int i = 1; i < 190; i++)
        read_one();
    r = read_one();
    EXPECT_EQ(r.buttons(), OM_PAD_L1);
    EXPECT_EQ(r.b[16], 255);
    // A step without stick values centres them; nothing carries over from the steps before.
    for (int b : {4, 5, 6, 7})
        EXPECT_EQ(r.b[b], 128);
    for (int i = 1; i < 20; i++)
        EXPECT_EQ(read_one().buttons(), OM_PAD_L1);
    r = read_one(); // 30 r2 128 0 255 128
    EXPECT_EQ(r.buttons(), OM_PAD_R2);
    EXPECT_EQ(r.b[19], 255);
    EXPECT_EQ(r.b[18], 0);
    EXPECT_EQ(r.b[6], 128);
    EXPECT_EQ(r.b[7], 0);
    EXPECT_EQ(r.b[4], 255);
    EXPECT_EQ(r.b[5], 128);
    // 445 reads in all, then the first step again.
    for (int i = 211; i < 444; i++)
        read_one();
    // Read 211 was the first of the r2 step and the loop took 212 to 444, so this is read 445, the
    // last of the sweep.
    r = read_one();
    EXPECT_EQ(r.buttons(), 0);
    EXPECT_EQ(r.b[7], 255);
    EXPECT_EQ(read_one().buttons(), OM_PAD_CROSS);
}

TEST_F(PadScript, RecordingsAreCheckedAgainstTheirSize)
{
    // Nine stored frames make 16 + 9 * 20 = 196 bytes, where ten would need 216.
    std::vector<Uint8> r = recording(10, 9);
    ASSERT_EQ(r.size(), 196u);
    EXPECT_FALSE(om_pad_script_recording(r.data(), r.size()));
    EXPECT_STREQ(SDL_GetError(), "pad recording of 10 frames in 196 bytes");
    Uint8 out[20];
    EXPECT_FALSE(om_pad_script_read(out));

    // One byte less than the header, so there is no frame count to report.
    EXPECT_FALSE(om_pad_script_recording(r.data(), 15));
    EXPECT_STREQ(SDL_GetError(), "pad recording of 15 bytes");

    r[8] = r[9] = r[10] = r[11] = 0xFF; // -1 frames
    EXPECT_FALSE(om_pad_script_recording(r.data(), r.size()));
    EXPECT_STREQ(SDL_GetError(), "pad recording of -1 frames in 196 bytes");

    // The size must fit exactly, and 9 frames in 196 bytes do. A header alone, with 0 frames, is
    // accepted as well.
    r = recording(9, 9);
    EXPECT_TRUE(om_pad_script_recording(r.data(), r.size()));
    r = recording(0, 0);
    EXPECT_TRUE(om_pad_script_recording(r.data(), 16));
}

// The last frame of a recording is never delivered. Unlike a text script it does not loop: reads
// go on succeeding and give the idle report.
TEST_F(PadScript, ARecordingOfThreeFramesDeliversTwoThenIdle)
{
    std::vector<Uint8> r = recording(3, 3);
    ASSERT_TRUE(om_pad_script_recording(r.data(), r.size()));
    r.assign(r.size(), 0); // the recording was copied
    Uint8 idle[20];
    om_pad_frame(&om_pad_idle, idle);
    for (int i = 0; i < 6; i++) {
        Report rep = read_one();
        if (i < 2) {
            EXPECT_EQ(rep.buttons(), i + 1) << "read " << i;
            EXPECT_EQ(rep.b[0], 0) << "the status byte is cleared";
        } else {
            EXPECT_EQ(0, memcmp(rep.b, idle, 20)) << "read " << i;
        }
    }
}

TEST_F(PadScript, AFrameMarkedInvalidGivesTheIdleReport)
{
    // Three frames, because the last is not delivered: with two, the second read would be idle as
    // well and prove nothing.
    std::vector<Uint8> r = recording(3, 3);
    r[16 + 2] = 0;
    ASSERT_TRUE(om_pad_script_recording(r.data(), r.size()));
    Uint8 idle[20];
    om_pad_frame(&om_pad_idle, idle);
    EXPECT_EQ(0, memcmp(read_one().b, idle, 20));
    // Only the marked frame is replaced; the second still brings its own buttons, 1 + 1 = 2.
    EXPECT_EQ(read_one().buttons(), 2);
}

TEST_F(PadScript, WhichValuesAreRecordings)
{
    // "auto" must match exactly, while the ending ".ppd" ignores case and needs no name before it.
    struct { const char *value; bool recording; } rows[] = {
        {"auto", true}, {"demo.ppd", true}, {"DEMO.PpD", true}, {".ppd", true}, {"sweep", false},
        {"ppd", false}, {"demo.ppdx", false}, {"demo.txt", false}, {"AUTO", false},
    };
    for (auto &row : rows)
        EXPECT_EQ(om_pad_script_is_recording(row.value), row.recording) << row.value;
    EXPECT_FALSE(om_pad_script_is_recording(nullptr));
}

TEST_F(PadScript, StartingFromFiles)
{
    std::string script = tmp_file("steps.txt");
    write_file(script, "2 triangle\n1 -\n", 15);
    ASSERT_TRUE(om_pad_script_start(nullptr, script.c_str(), -1));
    EXPECT_EQ(read_one().buttons(), OM_PAD_TRIANGLE);

    std::string bad = tmp_file("bad.txt");
    write_file(bad, "2 triangle\n1\n", 13);
    EXPECT_FALSE(om_pad_script_start(nullptr, bad.c_str(), -1));
    EXPECT_EQ(std::string(SDL_GetError()), line_error(2));

    std::vector<Uint8> r = recording(4, 4);
    // The ending decides how the file is read, here in capitals.
    std::string ppd = tmp_file("demo.PPD");
    write_file(ppd, r.data(), r.size());
    ASSERT_TRUE(om_pad_script_start(nullptr, ppd.c_str(), -1));
    EXPECT_EQ(read_one().buttons(), 1);

    std::string short_ppd = tmp_file("short.ppd");
    // Four frames need 16 + 4 * 20 = 96 bytes; this file has 95.
    write_file(short_ppd, r.data(), r.size() - 1);
    EXPECT_FALSE(om_pad_script_start(nullptr, short_ppd.c_str(), -1));
    EXPECT_STREQ(SDL_GetError(), "pad recording of 4 frames in 95 bytes");

    EXPECT_FALSE(om_pad_script_start(nullptr, tmp_file("missing.txt").c_str(), -1));
    Uint8 out[20];
    // The recording started from demo.PPD was still running before the two refused starts, so they
    // must have ended it.
    EXPECT_FALSE(om_pad_script_read(out)) << "a refused start leaves nothing running";
}

TEST_F(PadScript, AutoNeedsALevelAndFallsBackToTheSweep)
{
    // Level -1 stands for no level given, and auto is then refused instead of falling back.
    EXPECT_FALSE(om_pad_script_start(nullptr, "auto", -1));
    EXPECT_STREQ(SDL_GetError(), "--pad-script auto needs --level");

    // No recording on the disc for the level, for a level with no row, or
    // for the title loaded as a level: the sweep runs.
    static char cold[] = "a\\cold_a\\cold_a";
    om_test_services.level_paths[3] = cold;
    for (Sint32 level : {3, 44, 45, 1000}) {
        ASSERT_TRUE(om_pad_script_start(nullptr, "auto", level)) << level;
        Report r = read_one();
        // Cross with the left stick at 0 is the sweep's first step, as in TheSweep. Seeing it in
        // each round also shows that a new start begins from the top.
        EXPECT_EQ(r.buttons(), OM_PAD_CROSS) << level;
        EXPECT_EQ(r.b[7], 0) << level;
    }
}

TEST_F(PadScript, StopEndsTheScript)
{
    ASSERT_TRUE(om_pad_script_parse("1 cross"));
    // A text script loops without end, so it does not run out by itself.
    om_pad_script_stop();
    Uint8 out[20];
    EXPECT_FALSE(om_pad_script_read(out));
}

} // namespace
