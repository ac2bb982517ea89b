// The engine's pad layer on the host pad calls.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <xmmintrin.h>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_pad.h"
#include "port/host/om_padscript.h"
#include "sdk/libpad.h"
#include "port/host/om_game.h"

#include <stdexcept>
#include "tests/kacore/kafile_host0.h"

namespace {

// Recording buffers are sized in units of 20 bytes, the length of one frame. The header takes 16
// bytes and two units are set aside, so 30000 units hold 29998 frames.
enum { GAME_UNITS = 30000 };

// Recordings are engine files on the "host0:" device, whose folder is a temp
// folder of the running test case (set up in SetUp); tmp_file gives the
// engine's name, host the file behind it.
std::string tmp_file(const char *name)
{
    return name;
}

std::string host(const std::string &name)
{
    // No separator is added, so the folder name must already end with one. The name is upper-cased
    // to match the file that the device uses.
    return kafile_host0::dir + kafile_host0::upper(name);
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void write_file(const std::string &path, const void *bytes, size_t n)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes, 1, n, f), n);
    fclose(f);
}

// A missing file gives the same empty result as an empty one, which the last test uses to show
// that nothing was saved.
std::vector<unsigned char> read_file(const std::string &path)
{
    std::vector<unsigned char> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    // An int, not a char, so that a 0xFF byte in a recording is not taken for the end of the file.
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((unsigned char)c);
    fclose(f);
    return out;
}

// Sets the live controller state that the next read picks up. 128 is the centre of a stick, and
// both trigger pressures stay 0.
void post(Uint16 buttons, Uint8 lx = 128, Uint8 ly = 128, Uint8 rx = 128, Uint8 ry = 128)
{
    om_pad_state_s s = {buttons, lx, ly, rx, ry, 0, 0};
    om_pad_set(&s);
}

// The open port, the playback mode and the host pad state are global, so they are reset both
// before and after each test. Otherwise a recording left running by a failed test would feed the
// next one.
class Ps2Ctl : public ::testing::Test {
protected:
    // TearDown closes whatever pad is set here, so a test that closes its pad itself must set this
    // back to null.
    kapad_s *pad = nullptr;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(GAME_UNITS * 20);

    void SetUp() override
    {
        om_test_services_doubles();
        kafile_host0::setup("test_ps2ctl");
        PadPlayOff();
        om_pad_script_stop();
        post(0);
    }
    void TearDown() override
    {
        if (pad)
            KaPs2ClosePad(pad);
        PadPlayOff();
        om_pad_script_stop();
        post(0);
    }
    // Opens port 0 and runs the mode machine to its read state.
    void open_settled()
    {
        // Reads 1 to 6 return 0 while the controller is being set up, so the first read after this
        // helper is the first that can give input.
        pad = KaPs2OpenPad(0, 0);
        ASSERT_NE(pad, nullptr);
        for (int i = 0; i < 6; i++)
            ASSERT_EQ(KaPs2ReadPad(pad), 0);
    }
};

TEST_F(Ps2Ctl, OpenSetsTheDefaultsAndAlignsTheWorkArea)
{
    pad = KaPs2OpenPad(0, 0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ((uintptr_t)pad % 16, 0u);
    EXPECT_EQ(pad->port, 0);
    EXPECT_EQ(pad->left_scale[0], 1.0f);
    EXPECT_EQ(pad->right_dead[1], 0.1f);
    // Actuators 0 and 1 are mapped to the first two data bytes, and 0xFF leaves the other slots
    // unused.
    const uint8_t align[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, memcmp(pad->act_align, align, 6));
    // The port is taken: a second record of it is refused.
    EXPECT_EQ(KaPs2OpenPad(0, 0), nullptr);
    EXPECT_EQ(KaPs2OpenPad(0, 1), nullptr);
}

TEST_F(Ps2Ctl, SixReadsSetTheControllerUpAndTheSeventhGivesInput)
{
    // The button is down before the pad is opened, so the test also shows that held input stays
    // hidden during the set-up reads.
    post(KAPAD_CROSS);
    pad = KaPs2OpenPad(0, 0);
    ASSERT_NE(pad, nullptr);
    const int states[6] = {4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(KaPs2ReadPad(pad), 0) << "read " << i + 1;
        EXPECT_EQ(pad->mode_state, states[i]) << "read " << i + 1;
        EXPECT_EQ(pad->buttons, 0);
    }
    EXPECT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->pad_id, 7);
    EXPECT_EQ(pad->flags & 7, KAPAD_ACTUATORS | KAPAD_PRESSURE | KAPAD_VALID);
    EXPECT_EQ(pad->buttons, KAPAD_CROSS);
    // Nothing was recorded as held during set-up, so a button that was down all along counts as
    // newly pressed at the first valid read.
    EXPECT_EQ(pad->buttons_new, KAPAD_CROSS);
    // Held: no new edge; then a second button goes down.
    EXPECT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons_new, 0);
    post(KAPAD_CROSS | KAPAD_START);
    EXPECT_EQ(KaPs2ReadPad(pad), -1);
    // Only buttons that were up at the read before are new. The previous state is replaced after
    // that comparison, so by now it already equals the current one.
    EXPECT_EQ(pad->buttons_new, KAPAD_START);
    EXPECT_EQ(pad->buttons_prev, KAPAD_CROSS | KAPAD_START);
}

TEST_F(Ps2Ctl, PortOneHasNoControllerAndEveryInputFieldIsCleared)
{
    pad = KaPs2OpenPad(1, 0);
    ASSERT_NE(pad, nullptr);
    // The button and the pushed stick belong to the controller on port 0, so none of it may show
    // up on port 1.
    post(KAPAD_CROSS, 0, 0);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(KaPs2ReadPad(pad), 0);
        EXPECT_EQ(pad->mode_state, 0);
    }
    EXPECT_EQ(pad->buttons, 0);
    EXPECT_EQ(pad->axis[0], 0);
    // Without a controller the report is still filled in: sticks at the centre, 0x80, and
    // pressures at 0.
    EXPECT_EQ(pad->report[4], 0x80);
    EXPECT_EQ(pad->report[8], 0);
}

TEST_F(Ps2Ctl, StickTable)
{
    open_settled();
    // The x axis is raw - 128 and y is 128 - raw, so up is positive and y reaches +128 where x
    // stops at 127. The float value is 1.1 * axis / 128 - 0.1, with the sign put back, and 0
    // inside the dead zone. Axis 12 gives 0.103125 - 0.1 = 0.003125, while 11 gives 0.0945, below
    // 0.1, and so 0.
    struct { Uint8 lx, ly, rx, ry; int axis[4]; float left[2], right[2]; } rows[] = {
        {255, 0, 128, 128, {127, 128, 0, 0}, {1.1f * 127 / 128 - 0.1f, 1.0f}, {0, 0}},
        {128, 128, 128, 128, {0, 0, 0, 0}, {0, 0}, {0, 0}},
        {140, 128, 128, 128, {12, 0, 0, 0}, {0.003125f, 0}, {0, 0}},
        {139, 117, 128, 128, {11, 11, 0, 0}, {0, 0}, {0, 0}},
        {0, 255, 128, 128, {-128, -127, 0, 0}, {-1.0f, -(1.1f * 127 / 128 - 0.1f)}, {0, 0}},
        {128, 128, 255, 0, {0, 0, 127, 128}, {0, 0}, {1.1f * 127 / 128 - 0.1f, 1.0f}},
        {128, 128, 116, 140, {0, 0, -12, -12}, {0, 0}, {-0.003125f, -0.003125f}},
    };
    // Once in the host's float mode, once in the game thread's (round
    // toward zero, flush to zero).
    unsigned csr = _mm_getcsr();
    for (int game_mode = 0; game_mode < 2; game_mode++)
    for (auto &row : rows) {
        // 0x6000 selects rounding toward zero, 0x8000 flushes tiny results to zero and 0x0040
        // treats tiny inputs as zero.
        _mm_setcsr(game_mode ? csr | 0xE040 : csr);
        post(0, row.lx, row.ly, row.rx, row.ry);
        int got = KaPs2ReadPad(pad);
        // The mode is restored before any check, because a failing ASSERT returns at once and
        // would leave this thread in the game's float mode.
        _mm_setcsr(csr);
        ASSERT_EQ(got, -1);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pad->axis[i], row.axis[i]) << (int)row.lx << "," << (int)row.ly << " axis " << i;
        EXPECT_NEAR(pad->left_stick[0], row.left[0], 1e-6) << (int)row.lx;
        EXPECT_NEAR(pad->left_stick[1], row.left[1], 1e-6) << (int)row.ly;
        EXPECT_NEAR(pad->right_stick[0], row.right[0], 1e-6) << (int)row.rx;
        EXPECT_NEAR(pad->right_stick[1], row.right[1], 1e-6) << (int)row.ry;
    }
    // The ends: 128 gives 1.0 and -128 gives -1.0 in the host's mode; in
    // the game thread's, 1.0f + 0.1f rounds down to 1.0999999f and the ends
    // fall two steps short of 1, as on the console.
    struct { unsigned mode; float end; } ends[] = {{csr, 1.0f}, {csr | 0xE040, 0.99999988f}};
    for (auto &e : ends) {
        post(0, 0, 0);
        _mm_setcsr(e.mode);
        KaPs2ReadPad(pad);
        _mm_setcsr(csr);
        EXPECT_EQ(pad->left_stick[0], -e.end);
        EXPECT_EQ(pad->left_stick[1], e.end);
    }
}

TEST_F(Ps2Ctl, IntegerDeadZoneTables)
{
    // The entries follow (|in| - 32) * 255 / 223, truncated, with the sign put back. 100 gives 68
    // * 255 / 223 = 77.8, so 77, and -128 gives 96 * 255 / 223 = 109.8, so -109. Full scale, 255,
    // stays 255.
    struct { int in, out; } dz[] = {{0, 0}, {31, 0}, {32, 0}, {33, 1}, {100, 77}, {255, 255},
                                    {-31, 0}, {-32, 0}, {-33, -1}, {-128, -109}};
    for (auto &r : dz)
        EXPECT_EQ(DeadZoneValue(r.in), r.out) << r.in;

    // Here the value is a raw stick byte centred on 128, and the zone is a parameter. The entries
    // follow (|value - 128| - zone) * 255 / (255 - zone), truncated: 255 with zone 10 gives 117 *
    // 255 / 245 = 121.8, so 121. Zone 0 changes nothing but the centre.
    struct { int value, zone, out; } apply[] = {
        {128, 10, 0}, {137, 10, 0}, {138, 10, 0}, {139, 10, 1}, {255, 10, 121},
        {119, 10, 0}, {118, 10, 0}, {117, 10, -1}, {0, 10, -122}, {255, 0, 127}, {0, 0, -128},
    };
    for (auto &r : apply)
        EXPECT_EQ(KaPs2ApplyDeadZone(r.value, r.zone), r.out) << r.value << " zone " << r.zone;

    // With flags bit 3 the sticks are shaped from the dead-zoned axes.
    open_settled();
    pad->flags |= KAPAD_DEADZONE;
    // The raw axes are 100 and 31. The integer dead zone turns them into 77 and 0, and the float
    // dead zone of 0.1 is then applied on top of that.
    post(0, 128 + 100, 128 - 31);
    ASSERT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->axis[0], 77);
    EXPECT_EQ(pad->axis[1], 0);
    EXPECT_NEAR(pad->left_stick[0], 1.1f * 77 / 128 - 0.1f, 1e-6);
    EXPECT_EQ(pad->left_stick[1], 0.0f);
}

TEST_F(Ps2Ctl, MotorsReachThePadOnlyOnceItsActuatorsAreUsable)
{
    pad = KaPs2OpenPad(0, 0);
    ASSERT_NE(pad, nullptr);
    // The 9s show that the motor query really writes its results, zeros included.
    Uint8 small = 9, large = 9;
    KaPs2PadSetMotors(pad, 1, 100);
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
    for (int i = 0; i < 6; i++)
        KaPs2ReadPad(pad);
    // The small motor is only on or off, so 5 arrives as 1. The large one keeps the low byte:
    // 0x1C8 becomes 0xC8.
    KaPs2PadSetMotors(pad, 5, 0x1C8);
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 0xC8);
    KaPs2PadSetMotors(pad, 0, 0);
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 0);
    KaPs2PadSetMotors(pad, 1, 255);
    // Closing must stop motors that are still running, since no later call on this pad could do
    // it.
    KaPs2ClosePad(pad);
    pad = nullptr;
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
}

TEST_F(Ps2Ctl, AChangeOfTheReportModeRestartsTheModeMachine)
{
    open_settled();
    // A recording whose second frame reports a digital pad.
    unsigned char rec[16 + 3 * 20] = {};
    // Offset 8 is the low byte of the header's little-endian frame count.
    rec[8] = 3;
    // Byte 1 is the report mode, 0x79 for the analog pad and 0x41 for a digital one. Bytes 2 and 3
    // are the buttons with 0 for pressed, so 0xBF holds cross down. Four centred stick bytes
    // follow.
    unsigned char frame[20] = {0, 0x79, 0xFF, 0xBF, 128, 128, 128, 128};
    memcpy(rec + 16, frame, 20);
    frame[1] = 0x41;
    memcpy(rec + 36, frame, 20);
    ASSERT_TRUE(om_pad_script_recording(rec, sizeof rec));
    EXPECT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons, KAPAD_CROSS);
    // The second frame still has cross down, but the changed mode wins: the read gives no input,
    // the state goes back to 0 and the previous buttons are cleared with the current ones.
    EXPECT_EQ(KaPs2ReadPad(pad), 0);
    EXPECT_EQ(pad->mode_state, 0);
    EXPECT_EQ(pad->flags & 7, 0);
    EXPECT_EQ(pad->buttons, 0);
    EXPECT_EQ(pad->buttons_prev, 0);
    EXPECT_EQ(pad->axis[1], 0);
}

TEST_F(Ps2Ctl, TenReadsSavedGive200BytesAndPlayBackFrameForFrame)
{
    open_settled();
    // With no file name the recording goes straight into the caller's buffer: the returned record
    // is the buffer itself, header first. It must therefore stay allocated until PadPlayOff.
    kapadrec_s *rec = InitPadPlayRecord(nullptr, KAPADREC_RECORD, GAME_UNITS, buffer.data());
    ASSERT_EQ((void *)rec, (void *)buffer.data());
    std::vector<std::vector<unsigned char>> recorded;
    for (int i = 0; i < 10; i++) {
        // Each read gets its own button and stick position, so a lost, repeated or swapped frame
        // can be told apart later.
        post((Uint16)(1u << i), (Uint8)(10 * i), (Uint8)(255 - 10 * i));
        ASSERT_EQ(KaPs2ReadPad(pad), -1);
        recorded.emplace_back(pad->report, pad->report + 20);
    }
    EXPECT_EQ(PadRecPtr(), 10);
    std::string path = tmp_file("ten.ppd");
    // Removes the result of an earlier run, so that a save that fails cannot pass on the old file.
    remove(host(path).c_str());
    SavePadRecord(path.c_str());

    std::vector<unsigned char> file = read_file(host(path));
    // Ten reads save ten units of 20 bytes, but two units are set aside for the header. The file
    // therefore counts 8 frames, and the last two reads are not among them.
    ASSERT_EQ(file.size(), 200u);
    int32_t head[4];
    memcpy(head, file.data(), 16);
    EXPECT_EQ(head[0], 8); // cursor
    EXPECT_EQ(head[1], 1); // mode
    EXPECT_EQ(head[2], 8); // frames
    EXPECT_EQ(head[3], GAME_UNITS - 2);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(0, memcmp(file.data() + 16 + 20 * i, recorded[i].data(), 20)) << "frame " << i;

    // Playback with no live input: frames 0 to 5 advance, frame 6 then
    // repeats and ends the demo.
    post(0);
    // The fill makes sure that the frames played back come from the file, not from what the
    // recording left in the buffer.
    memset(buffer.data(), 0x5A, buffer.size());
    InitPadPlayRecord(path.c_str(), KAPADREC_PLAY, GAME_UNITS, buffer.data());
    EXPECT_EQ(PadDemoEnd, 0);
    for (int i = 0; i < 9; i++) {
        // The saved count is 8, and playback stops advancing at frame 6, two short of it. Frame 6
        // is played at read 6, which sets the end flag, and repeated from then on; frame 7 is
        // never played.
        int frame = i < 7 ? i : 6;
        ASSERT_EQ(KaPs2ReadPad(pad), -1) << "read " << i;
        EXPECT_EQ(0, memcmp(pad->report, recorded[frame].data(), 20)) << "read " << i;
        EXPECT_EQ(pad->buttons, 1 << frame) << "read " << i;
        EXPECT_EQ(pad->axis[0], 10 * frame - 128);
        EXPECT_EQ(KaPs2PadDemoEnd(), i >= 6 ? 1 : 0) << "read " << i;
    }
    EXPECT_EQ(PadRecPtr(), 6);
}

TEST_F(Ps2Ctl, ALivePressEndsADemo)
{
    open_settled();
    kapadrec_s *rec = InitPadPlayRecord(nullptr, KAPADREC_PLAY, GAME_UNITS, buffer.data());
    // The game's own buffer holds 20 frames of "square held".
    rec->frames = 20;
    for (int i = 0; i < 20; i++) {
        // 0x7F clears bit 7 of the second button byte, which is square, held in every frame.
        unsigned char f[20] = {0, 0x79, 0xFF, 0x7F, 128, 128, 128, 128};
        memcpy((unsigned char *)rec + 16 + 20 * i, f, 20);
    }
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(KaPs2ReadPad(pad), -1);
        EXPECT_EQ(pad->buttons, KAPAD_SQUARE);
        EXPECT_EQ(PadDemoEnd, 0);
    }
    post(KAPAD_START);
    ASSERT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(PadDemoEnd, 1);
    EXPECT_EQ(pad->buttons, KAPAD_SQUARE); // the frame is still played
    // The end flag does not stop playback by itself. The caller has to switch it off, and only
    // then does the next read return the live START.
    PadPlayOff();
    ASSERT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons, KAPAD_START);
}

TEST_F(Ps2Ctl, RecordingMarksReadsWithoutInputAndStopsWhenFull)
{
    pad = KaPs2OpenPad(0, 0);
    ASSERT_NE(pad, nullptr);
    std::vector<unsigned char> small(5 * 20, 0xEE);
    kapadrec_s *rec = InitPadPlayRecord(nullptr, KAPADREC_RECORD, 5, small.data());
    EXPECT_EQ(rec->capacity, 3);
    post(KAPAD_CROSS);
    // Five units leave room for three frames. The six set-up reads fill them, so the cursor stays
    // at 3 and the two reads with input are not recorded.
    for (int i = 0; i < 8; i++)
        KaPs2ReadPad(pad); // six set-up reads, then input
    EXPECT_EQ(rec->cursor, 3);
    // A zero button byte would mean eight buttons held at once, so it serves as the mark for a
    // read without input. The 0xEE fill shows that it was written.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(small[16 + 20 * i + 2], 0) << "frame " << i << " is marked invalid";
    // This is byte 95, the last one of the place where a fourth frame would go.
    EXPECT_EQ(small[16 + 20 * 3 - 1 + 20], 0) << "the rest of the buffer stays zeroed";
}

TEST_F(Ps2Ctl, APlaybackFileThatCannotBeOpenedEndsTheDemoAtOnce)
{
    open_settled();
    InitPadPlayRecord(tmp_file("missing.ppd").c_str(), KAPADREC_PLAY, GAME_UNITS, buffer.data());
    EXPECT_EQ(PadDemoEnd, 1);
    EXPECT_EQ(KaPs2ReadPad(pad), 0); // frame 0 is zero: no input
}

TEST_F(Ps2Ctl, ADamagedFrameCountCannotMakePlaybackReadPastTheBuffer)
{
    open_settled();
    // A 200-byte file that claims 100000 frames, loaded into a buffer of 12
    // units (240 bytes, exactly allocated so that a read past it is caught).
    unsigned char file[200] = {};
    // In order: cursor, mode, frame count and capacity. Both the cursor and the count are far
    // beyond the nine frames that 200 bytes can hold, as 16 + 9 * 20 = 196.
    int32_t head[4] = {100000, 1, 100000, 10};
    memcpy(file, head, 16);
    for (int i = 0; i < 9; i++) {
        unsigned char f[20] = {0, 0x79, 0xFF, 0xBF, 128, 128, 128, 128};
        memcpy(file + 16 + 20 * i, f, 20);
    }
    std::string path = tmp_file("damaged.ppd");
    write_file(host(path), file, sizeof file);
    unsigned char *small = (unsigned char *)malloc(240);
    kapadrec_s *rec = InitPadPlayRecord(path.c_str(), KAPADREC_PLAY, 12, small);
    EXPECT_EQ(PadDemoEnd, 1);
    // An impossible count is not cut down to what fits: the whole recording is dropped and the
    // demo counts as ended.
    EXPECT_EQ(rec->frames, 0);
    // Forty reads are more than the 12 units of the buffer, so a cursor that still moved would run
    // off its end.
    for (int i = 0; i < 40; i++)
        KaPs2ReadPad(pad);
    EXPECT_EQ(rec->cursor, 0);
    PadPlayOff();

    // The same frames with an honest count play.
    head[2] = 9;
    memcpy(file, head, 16);
    write_file(host(path), file, sizeof file);
    rec = InitPadPlayRecord(path.c_str(), KAPADREC_PLAY, 12, small);
    EXPECT_EQ(PadDemoEnd, 0);
    EXPECT_EQ(rec->frames, 9);
    EXPECT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons, KAPAD_CROSS);
    PadPlayOff();

    // A file larger than the buffer is the file layer's fatal error: it never
    // reaches the buffer.
    std::vector<unsigned char> big(400, 0);
    memcpy(big.data(), head, 16);
    write_file(host(path), big.data(), big.size());
    // Throwing from the handler brings control back to the test instead of ending the program. The
    // handler is global, so it is removed again straight after.
    om_game_on_fatal([](const char *text) { throw std::runtime_error(text); });
    EXPECT_THROW(InitPadPlayRecord(path.c_str(), KAPADREC_PLAY, 12, small), std::runtime_error);
    om_game_on_fatal(nullptr);
    // Playback must be off before the buffer is freed, or the recorder could go on using its
    // memory.
    PadPlayOff();
    free(small);
}

TEST_F(Ps2Ctl, TheBufferInUseStaysUntilPlaybackIsSwitchedOff)
{
    std::vector<unsigned char> other(10 * 20);
    kapadrec_s *a = InitPadPlayRecord(nullptr, KAPADREC_RECORD, GAME_UNITS, buffer.data());
    // While a buffer is in use, a second call ignores its own buffer and mode and returns the
    // record in use, so callers must use the returned pointer. After PadPlayOff the same call
    // takes the new buffer.
    kapadrec_s *b = InitPadPlayRecord(nullptr, KAPADREC_OFF, 10, other.data());
    EXPECT_EQ(a, b);
    PadPlayOff();
    EXPECT_EQ(PadRecPtr(), 0);
    b = InitPadPlayRecord(nullptr, KAPADREC_OFF, 10, other.data());
    EXPECT_EQ((void *)b, (void *)other.data());
    // Saving needs a recording in progress.
    std::string path = tmp_file("off.ppd");
    remove(host(path).c_str());
    // Recording is off, so no file may appear. The old one was removed first, which makes the
    // empty result below mean something.
    SavePadRecord(path.c_str());
    EXPECT_TRUE(read_file(host(path)).empty());
}

} // namespace
