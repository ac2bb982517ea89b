// The console pad calls on the posted host state.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/support/om_test_services.h"
#include "port/host/om_pad.h"
#include "port/host/om_padscript.h"
#include "sdk/libpad.h"

namespace {

// Checks the pad library calls against a host state that the tests post with om_pad_set, and
// against the 20-byte report that scePadRead and om_pad_frame build from it. Open ports, the
// posted state, the motors and a running script outlive a single test, so the fixture closes both
// ports and stops the script before a test, and also posts the idle state after it. Port 0 in slot
// 0 gives input; port 1 can be opened but answers as if no pad were there. A test opens the ports
// it needs itself.
class LibPad : public ::testing::Test {
protected:
    // Nothing is posted before the first test of a process runs.
    void SetUp() override
    {
        om_test_services_doubles();
        close();
    }
    void TearDown() override { reset(); }
    static void close()
    {
        // The results are ignored: closing a port that is not open just gives 0.
        scePadPortClose(0, 0);
        scePadPortClose(1, 0);
        om_pad_script_stop();
    }
    static void reset()
    {
        // Closing port 0 also stops the motors, so the values one test set do not reach the next.
        close();
        om_pad_set(&om_pad_idle);
    }
};

TEST_F(LibPad, CrossAndUpGiveTheReportBytes)
{
    // After the buttons come two stick pairs and two pressures. The report puts the first pair, 10
    // and 20, in bytes 6 and 7, the second, 30 and 40, in bytes 4 and 5, and the pressures 50 and
    // 60 at the end.
    om_pad_state_s s = {OM_PAD_CROSS | OM_PAD_UP, 10, 20, 30, 40, 50, 60};
    om_pad_set(&s);
    ASSERT_EQ(scePadPortOpen(0, 0, nullptr), 1);
    unsigned char r[20];
    // With this pattern a byte the read failed to write, even one that should be 0, fails the
    // comparison.
    memset(r, 0xAA, sizeof r);
    ASSERT_EQ(scePadRead(0, 0, r), 20);
    // Bytes 2 and 3 hold the buttons inverted, a pressed one as 0: up clears 0x10 to give 0xEF and
    // cross clears 0x40 to give 0xBF. Their pressure bytes, 10 and 14, are 255.
    const unsigned char want[20] = {0x00, 0x79, 0xEF, 0xBF, 30, 40, 10, 20, 0, 0,
                                    255,  0,    0,    0,    255, 0, 0,  0,  50, 60};
    EXPECT_EQ(0, memcmp(r, want, sizeof want));

    // om_pad_frame builds the same report.
    unsigned char f[20];
    om_pad_frame(&s, f);
    EXPECT_EQ(0, memcmp(f, want, sizeof want));
}

TEST_F(LibPad, EveryPressureByteFollowsItsButton)
{
    struct { Uint16 bit; int byte; } rows[] = {
        {OM_PAD_RIGHT, 8},     {OM_PAD_LEFT, 9},    {OM_PAD_UP, 10},    {OM_PAD_DOWN, 11},
        {OM_PAD_TRIANGLE, 12}, {OM_PAD_CIRCLE, 13}, {OM_PAD_CROSS, 14}, {OM_PAD_SQUARE, 15},
        {OM_PAD_L1, 16},       {OM_PAD_R1, 17},
    };
    for (auto &row : rows) {
        om_pad_state_s s = om_pad_idle;
        s.buttons = row.bit;
        unsigned char r[20];
        om_pad_frame(&s, r);
        // The whole pressure range is checked, so a button that also showed up in another one's
        // byte would fail.
        for (int b = 8; b < 20; b++)
            EXPECT_EQ(r[b], b == row.byte ? 255 : 0) << "bit " << row.bit << " byte " << b;
        // Undoes the inversion: cross alone gives 0xFF 0xBF, and 0xFFBF ^ 0xFFFF is 0x0040, the
        // bit that was set.
        EXPECT_EQ((r[2] << 8 | r[3]) ^ 0xFFFF, row.bit);
    }
    // Select, L3, R3 and start have no pressure; L2 and R2 take the state's.
    om_pad_state_s s = om_pad_idle;
    s.buttons = OM_PAD_SELECT | OM_PAD_L3 | OM_PAD_R3 | OM_PAD_START | OM_PAD_L2 | OM_PAD_R2;
    unsigned char r[20];
    om_pad_frame(&s, r);
    // L2 and R2 are held here, but the idle state's pressures are 0, so bytes 18 and 19 stay 0 as
    // well.
    for (int b = 8; b < 20; b++)
        EXPECT_EQ(r[b], 0) << b;
    EXPECT_EQ(r[2], 0xF0);
    EXPECT_EQ(r[3], 0xFC);
}

TEST_F(LibPad, BeforeAnythingIsPostedThePadRestsCentred)
{
    // The answer is the same after another test, because TearDown posts the idle state.
    ASSERT_EQ(scePadPortOpen(0, 0, nullptr), 1);
    unsigned char r[20];
    ASSERT_EQ(scePadRead(0, 0, r), 20);
    const unsigned char want[20] = {0, 0x79, 0xFF, 0xFF, 128, 128, 128, 128};
    EXPECT_EQ(0, memcmp(r, want, sizeof want));
}

TEST_F(LibPad, AnswerTable)
{
    // Columns: port 0 open; port 1 open; port 0 not open; slot 1; port 2.
    struct { const char *call; int (*fn)(int port, int slot); int want[5]; } rows[] = {
        {"GetState", [](int p, int s) { return scePadGetState(p, s); }, {6, 0, 99, 99, 99}},
        {"GetReqState", [](int p, int s) { return scePadGetReqState(p, s); }, {0, 0, 0, 0, 0}},
        {"InfoMode cur id", [](int p, int s) { return scePadInfoMode(p, s, 1, 0); }, {7, 0, 0, 0, 0}},
        {"InfoMode ext id", [](int p, int s) { return scePadInfoMode(p, s, 2, 0); }, {7, 0, 0, 0, 0}},
        {"InfoMode ext offs", [](int p, int s) { return scePadInfoMode(p, s, 3, 0); }, {1, 0, 0, 0, 0}},
        {"InfoMode ids", [](int p, int s) { return scePadInfoMode(p, s, 4, -1); }, {2, 0, 0, 0, 0}},
        {"InfoMode id 0", [](int p, int s) { return scePadInfoMode(p, s, 4, 0); }, {4, 0, 0, 0, 0}},
        {"InfoMode id 1", [](int p, int s) { return scePadInfoMode(p, s, 4, 1); }, {7, 0, 0, 0, 0}},
        {"InfoMode id 2", [](int p, int s) { return scePadInfoMode(p, s, 4, 2); }, {0, 0, 0, 0, 0}},
        {"InfoMode term 5", [](int p, int s) { return scePadInfoMode(p, s, 5, 0); }, {0, 0, 0, 0, 0}},
        {"InfoAct count", [](int p, int s) { return scePadInfoAct(p, s, -1, 0); }, {2, 0, 0, 0, 0}},
        {"InfoAct 0", [](int p, int s) { return scePadInfoAct(p, s, 0, 0); }, {0, 0, 0, 0, 0}},
        {"SetMainMode", [](int p, int s) { return scePadSetMainMode(p, s, 1, 3); }, {1, 0, 0, 0, 0}},
        {"SetActAlign",
         [](int p, int s) {
             static const unsigned char a[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
             return scePadSetActAlign(p, s, a);
         },
         {1, 0, 0, 0, 0}},
        {"InfoPressMode", [](int p, int s) { return scePadInfoPressMode(p, s); }, {1, 0, 0, 0, 0}},
        {"EnterPressMode", [](int p, int s) { return scePadEnterPressMode(p, s); }, {1, 0, 0, 0, 0}},
        {"SetActDirect",
         [](int p, int s) {
             // The unlisted bytes are 0 too, so the call is accepted without starting a motor.
             static const unsigned char d[6] = {0, 0};
             return scePadSetActDirect(p, s, d);
         },
         {1, 0, 0, 0, 0}},
        {"Read",
         [](int p, int s) {
             unsigned char r[20];
             return scePadRead(p, s, r);
         },
         {20, 0, 0, 0, 0}},
    };
    // Same order as the want columns. In the last two both ports are open, so the refusals come
    // from the slot or port number itself and not from a closed port.
    struct { int port, slot; bool open0, open1; } cols[5] = {
        {0, 0, true, true}, {1, 0, true, true}, {0, 0, false, true}, {0, 1, true, true}, {2, 0, true, true},
    };
    for (int c = 0; c < 5; c++) {
        // Without this the ports opened for the column before would still be open, and the opens
        // below would return 0.
        reset();
        if (cols[c].open0) {
            ASSERT_EQ(scePadPortOpen(0, 0, nullptr), 1);
        }
        if (cols[c].open1) {
            ASSERT_EQ(scePadPortOpen(1, 0, nullptr), 1);
        }
        // The message counts columns from 0: "column 2" is port 0 while it is closed.
        for (auto &row : rows)
            EXPECT_EQ(row.fn(cols[c].port, cols[c].slot), row.want[c]) << row.call << ", column " << c;
    }
}

TEST_F(LibPad, OpeningAndClosing)
{
    // A slot or port number out of range is answered with a plain 0, not a negative code.
    EXPECT_EQ(scePadPortOpen(0, 1, nullptr), 0);
    EXPECT_EQ(scePadPortOpen(2, 0, nullptr), 0);
    EXPECT_EQ(scePadPortOpen(-1, 0, nullptr), 0);
    EXPECT_EQ(scePadPortClose(0, 0), 0); // not open
    EXPECT_EQ(scePadPortOpen(0, 0, nullptr), 1);
    EXPECT_EQ(scePadPortOpen(0, 0, nullptr), 0); // already open
    EXPECT_EQ(scePadPortOpen(1, 0, nullptr), 1);
    // The wrong slot is refused and port 1 stays open, which the next close proves by returning 1.
    EXPECT_EQ(scePadPortClose(1, 1), 0);
    EXPECT_EQ(scePadPortClose(1, 0), 1);
    // 99 marks a closed port; an open port 1 would give 0.
    EXPECT_EQ(scePadGetState(1, 0), 99);
    EXPECT_EQ(scePadPortClose(0, 0), 1);
    EXPECT_EQ(scePadPortClose(0, 0), 0);
}

TEST_F(LibPad, ReadsOfAPortWithoutInputWriteNothing)
{
    unsigned char r[20];
    // The pattern has to survive both reads: on a result of 0 the caller's buffer keeps its old
    // contents, so the result must be checked before the bytes are used.
    memset(r, 0xAA, sizeof r);
    EXPECT_EQ(scePadRead(0, 0, r), 0); // not open yet
    ASSERT_EQ(scePadPortOpen(1, 0, nullptr), 1);
    EXPECT_EQ(scePadRead(1, 0, r), 0);
    for (unsigned char b : r)
        EXPECT_EQ(b, 0xAA);
}

TEST_F(LibPad, MotorsAreReadBackAndStopWhenPortZeroCloses)
{
    ASSERT_EQ(scePadPortOpen(0, 0, nullptr), 1);
    ASSERT_EQ(scePadPortOpen(1, 0, nullptr), 1);
    // Byte 0 drives the small motor and byte 1 the large one.
    const unsigned char d[6] = {1, 200, 0, 0, 0, 0};
    ASSERT_EQ(scePadSetActDirect(0, 0, d), 1);
    Uint8 small = 0, large = 0;
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 200);
    // Refused although port 1 is open, and the values set through port 0 stay.
    EXPECT_EQ(scePadSetActDirect(1, 0, d), 0);
    ASSERT_EQ(scePadPortClose(1, 0), 1);
    om_pad_motors(&small, &large);
    EXPECT_EQ(large, 200); // port 1 has no motors to stop
    ASSERT_EQ(scePadPortClose(0, 0), 1);
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
}

TEST_F(LibPad, ARunningScriptTakesPrecedenceOverThePostedState)
{
    ASSERT_EQ(scePadPortOpen(0, 0, nullptr), 1);
    // Posted before the script starts, so both sources have a button to report and the read shows
    // which one wins.
    om_pad_state_s s = om_pad_idle;
    s.buttons = OM_PAD_CROSS;
    om_pad_set(&s);
    ASSERT_TRUE(om_pad_script_parse("1 circle 0 255"));
    unsigned char r[20];
    ASSERT_EQ(scePadRead(0, 0, r), 20);
    // Circle alone: the script replaces the posted buttons and does not add to them.
    EXPECT_EQ((r[2] << 8 | r[3]) ^ 0xFFFF, OM_PAD_CIRCLE);
    // The 0 and 255 of the script line arrive as the first stick pair, in bytes 6 and 7.
    EXPECT_EQ(r[6], 0);
    EXPECT_EQ(r[7], 255);
    om_pad_script_stop();
    // Cross is back without a new post, since the script left the posted state as it was.
    ASSERT_EQ(scePadRead(0, 0, r), 20);
    EXPECT_EQ((r[2] << 8 | r[3]) ^ 0xFFFF, OM_PAD_CROSS);
}

} // namespace
