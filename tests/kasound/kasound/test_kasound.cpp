// The sound client against a recording server: the command packet's limits,
// the reply it mirrors, the remote call, the voice plan, 3D panning, loops,
// music pairs, the resident transfer and the stop-all handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ka3d/kacamera.h"
#include "kasound/kasound.h"
#include "tests/kacore/log_capture.h"
#include "tests/kasound/kasound/sound_server.h"

namespace {

namespace ss = sound_server;

bool logged(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

struct Client : ::testing::Test {
    void SetUp() override
    {
        log_capture::install();
        ss::install();
        log_capture::take();
    }
};

// Sample list: index 0 and 1 resident, 2 and 3 streamed.
void samples(void)
{
    static const kasound_filename_info_s list[] = {
        {"SFX\\A.VAG", 22050, 1, 0x1000}, {"SFX\\B.VAG", 22050, 0, 0x1001}, {"SFX\\L.VAG", 44100, 0, 0},
        {"SFX\\R.VAG", 44100, 0, 1},      {"", 0, 1, -1},
    };
    fileinfo_cnt = 0;
    transfer_sample_infos(const_cast<kasound_filename_info_s *>(list));
    FlushIOPCommand(0);
    ss::take();
}

// A camera at the origin looking down +z: w is the depth, x' = x / z.
void camera(void)
{
    kamtx_s m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[11] = 1.0f;
    *KaCameraGetVPCMtx() = m;
    static kavec_s origin = {0, 0, 0};
    KaSoundListener(&origin);
}

TEST_F(Client, APacketNeverUsesItsLastWord)
{
    struct row_s {
        int before, n;
        bool ok;
    } rows[] = {
        {0, 1020, true},   // last word 1022
        {0, 1021, false},  // last word 1023
        {1000, 20, true},  // last word 1022
        {1000, 21, false}, // last word 1023
        {1020, 0, true},   // id on 1021, n on 1022
        {1021, 0, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.before * 10000 + r.n);
        IOP_Cnt = r.before;
        senddata[0] = 5;
        senddata[KASOUND_PACKET_LAST] = 0xbeef;
        EXPECT_EQ(SetIOPCommand(KASOUND_CMD_STATUS, r.n), r.ok ? 0 : -1);
        EXPECT_EQ(IOP_Cnt, r.ok ? r.before + r.n + 2 : r.before);
        EXPECT_EQ(senddata[0], r.ok ? 6 : 5);
        EXPECT_EQ(senddata[KASOUND_PACKET_LAST], 0xbeef);
        std::vector<std::string> lines = log_capture::take();
        EXPECT_EQ(logged(lines, "*** Function:SetIOPCommand - IOP Buffer full ***"), !r.ok);
    }
    senddata[0] = 0;
    IOP_Cnt = 0;
}

// A refused command leaves what the packet holds, and that is sent.
TEST_F(Client, AFullPacketDropsOnlyTheCommandThatDoesNotFit)
{
    for (int i = 0; i < 210; i++)
        SOUND_SetChannelVolume(24, i, i);
    std::vector<ss::command_s> sent = (FlushIOPCommand(0), ss::take());
    ASSERT_EQ(sent.size(), 204u); // 5 words each: 204 x 5 = 1020 words after the count
    EXPECT_EQ(sent.back().args, (std::vector<uint16_t>{24, 203, 203}));
}

TEST_F(Client, TextsFillWholeWordsLowByteFirst)
{
    struct row_s {
        const char *text;
        std::vector<uint16_t> words;
    } rows[] = {
        {"ABCDE", {0x4241, 0x4443, 0x0045}},
        {"ABCD", {0x4241, 0x4443, 0x0000}},
        {"", {0x0000}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.text);
        KaSoundSetGlobalDat(r.text);
        FlushIOPCommand(0);
        std::vector<ss::command_s> sent = ss::take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, KASOUND_CMD_GLOBAL_DAT);
        EXPECT_EQ(sent[0].args, r.words);
    }
    // The room test of a text counts its bytes with the NUL.
    IOP_Cnt = 1024 - 3 - 6;
    senddata[0] = 1;
    KaSoundSetLocalDat("ABCDE");
    EXPECT_EQ(senddata[0], 1);
    IOP_Cnt = 1024 - 3 - 7;
    KaSoundSetLocalDat("ABCDE");
    EXPECT_EQ(senddata[0], 2);
    senddata[0] = 0;
    IOP_Cnt = 0;
}

TEST_F(Client, AnEmptyPacketIsNeverSent)
{
    EXPECT_EQ(FlushIOPCommand(0), -2);
    EXPECT_TRUE(ss::calls.empty());
    SOUND_Pause();
    EXPECT_EQ(FlushIOPCommand(0), 2);
    ASSERT_EQ(ss::calls.size(), 1u);
    EXPECT_EQ(ss::calls[0].function, 0);
    EXPECT_EQ(ss::calls[0].size, KASOUND_PACKET_BYTES);
    EXPECT_EQ(FlushIOPCommand(0), -2);
}

// Each call costs 100 us of game time; an unbound client reaches nothing.
TEST_F(Client, TheRemoteCallChargesGameTimeAndNeedsABinding)
{
    uint16_t packet[KASOUND_PACKET_WORDS] = {1, KASOUND_CMD_PAUSE, 0};
    uint32_t reply[128];
    uint64_t t0 = om_game_us();
    EXPECT_EQ(sceSifCallRpc(&kasound_client_data, 0, 1, packet, sizeof packet, reply, sizeof reply, nullptr, nullptr), 0);
    EXPECT_EQ(om_game_us() - t0, 100u);
    sceSifClientData other = {};
    EXPECT_EQ(sceSifBindRpc(&other, 0x1234, 0), 0);
    EXPECT_EQ(sceSifCallRpc(&other, 0, 1, packet, sizeof packet, reply, sizeof reply, nullptr, nullptr), -1);
    EXPECT_EQ(om_game_us() - t0, 100u);
    EXPECT_EQ(ss::calls.size(), 1u);
    EXPECT_EQ(sceSifCheckStatRpc(&kasound_client_data), 0);
}

TEST_F(Client, KeyStatesAreTwoBitsPerVoiceFromTheTopOfEachWord)
{
    struct row_s {
        int voice, offset;
        uint32_t word;
    } rows[] = {
        {0, 0x74, 0x40000000u},  {15, 0x74, 0x00000001u}, {16, 0x78, 0x40000000u},
        {17, 0x78, 0x10000000u}, {32, 0x7c, 0x40000000u}, {47, 0x7c, 0x00000001u},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.voice);
        memset(sbuff2, 0, sizeof sbuff2);
        for (uint32_t state = 1; state <= 3; state++) {
            uint32_t w = r.word * state;
            memcpy((uint8_t *)sbuff2 + r.offset, &w, 4);
            SOUND_CopyIOPBuffer();
            for (int v = 0; v < KASOUND_VOICES; v++)
                EXPECT_EQ(KaSoundKeyStatus(v), v == r.voice ? (int)state : 0) << v;
        }
    }
    EXPECT_EQ(KaSoundKeyStatus(48), 0);
}

// The status globals hold the reply of the call before the latest one.
TEST_F(Client, TheClientSeesThePreviousCallsReply)
{
    int n = 0;
    ss::script = [&](const ss::call_s &, ss::reply_s &r) { r.set(KASOUND_REPLY_CD_STATUS, ++n); };
    for (int i = 1; i <= 3; i++) {
        SOUND_GetStatus(KASOUND_NO_ACK);
        FlushIOPCommand(1);
        EXPECT_EQ(SOUND_CD_STATUS, i - 1);
    }
}

TEST_F(Client, OneShotsRotateOverTheirEighteenVoices)
{
    samples();
    struct row_s {
        int schan;
        std::vector<int> free; // voices of 6-23 that are silent
        int voice, next;
    } rows[] = {
        {9, {}, 9, 10},         // all busy: the voice at SChan is taken
        {23, {}, 23, 6},        // and the rotation wraps
        {9, {11}, 11, 12},      // the first silent voice from SChan on
        {20, {7}, 7, 8},        // looked for past 23
        {6, {6, 7}, 6, 7},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.schan);
        for (int v = KASOUND_ONESHOT_FIRST; v <= KASOUND_ONESHOT_LAST; v++)
            SOUND_SPUKeyStatus[v] = std::count(r.free.begin(), r.free.end(), v) ? 0 : 1;
        SChan = r.schan;
        KaSoundPlay(0, 1000, 2000, 1882);
        EXPECT_EQ(SChan, r.next);
        FlushIOPCommand(0);
        std::vector<ss::command_s> sent = ss::of(ss::take(), KASOUND_CMD_PLAY_SFX);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].args, (std::vector<uint16_t>{0x1000, (uint16_t)r.voice, 1000, 2000, 1882, 16 * 256}));
    }
}

TEST_F(Client, AStreamedSampleTakesTheFirstIdleSlot)
{
    samples();
    KaSoundPlay(2, 20000, -3, 3763);
    FlushIOPCommand(0);
    std::vector<ss::command_s> sent = ss::take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, KASOUND_CMD_PLAY_STREAM);
    EXPECT_EQ(sent[0].args, (std::vector<uint16_t>{0, 0x8000, 16383, 0x7ffd, 3763, 2, 16 * 256}));
    EXPECT_EQ(SChan, KASOUND_ONESHOT_FIRST);
}

// Sounds in front at x = 0 are centred: each side gets half.
TEST_F(Client, ThreeDFadesToTheFadeEndAndNotPastIt)
{
    samples();
    camera();
    struct row_s {
        float z;
        bool sent;
        int left, right;
    } rows[] = {
        {1.0f, true, 5000, 5000},     // within the fade start: full
        {8.5f, true, 2500, 2500},     // half way
        {15.0f, true, 0, 0},          // at the fade end: played silent
        {15.001f, false, 0, 0},       // beyond: nothing sent
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.z);
        kavec_s at = {0, 0, r.z};
        KaSoundPlay3d(&at, 0, 10000, 10000, 941);
        FlushIOPCommand(0);
        std::vector<ss::command_s> sent = ss::of(ss::take(), KASOUND_CMD_PLAY_SFX);
        ASSERT_EQ(sent.size(), r.sent ? 1u : 0u);
        if (r.sent) {
            EXPECT_EQ(sent[0].args[2], r.left);
            EXPECT_EQ(sent[0].args[3], r.right);
        }
    }
}

// Behind the camera the pan is mirrored; with surround encoding the right
// channel is inverted and sent as its 15-bit form.
TEST_F(Client, SurroundInvertsTheRightChannelBehindTheCamera)
{
    samples();
    camera();
    struct row_s {
        kavec_s at;
        int dpl;
        int left, right;
    } rows[] = {
        {{0.5f, 0, 1.0f}, 1, 2500, 7500},            // in front, to the right
        {{0.5f, 0, -1.0f}, 1, 2500, (-7500) & 0x7fff}, // behind: x' = 0.5 again after the mirror
        {{0.5f, 0, -1.0f}, 0, 2500, 7500},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.at.z * 10 + r.dpl);
        kasound_dpl_enabled = r.dpl;
        kavec_s at = r.at;
        KaSoundPlay3d(&at, 0, 10000, 10000, 941);
        FlushIOPCommand(0);
        std::vector<ss::command_s> sent = ss::of(ss::take(), KASOUND_CMD_PLAY_SFX);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].args[2], r.left);
        EXPECT_EQ(sent[0].args[3], r.right);
    }
}

// Volumes the loop's voice gets in each update after one refresh.
std::vector<std::vector<uint16_t>> loop_volumes(int updates, bool refresh)
{
    kavec_s at = {0, 0, 1.0f};
    std::vector<std::vector<uint16_t>> out;
    KaSoundPlay3dLoopSfx(&at, 1, 8000, 8000, 1882);
    FlushIOPCommand(0);
    ss::take();
    for (int f = 0; f < updates; f++) {
        if (refresh)
            KaSoundPlay3dLoopSfx(&at, 1, 8000, 8000, 1882);
        KaSoundUpdate();
        std::vector<ss::command_s> v = ss::of(ss::take(), KASOUND_CMD_VOLUME);
        out.push_back(v.empty() ? std::vector<uint16_t>{} : v.back().args);
    }
    return out;
}

TEST_F(Client, ALoopHoldsThenFadesAndIsFreeOnItsTwelfthFrame)
{
    samples();
    camera();
    std::vector<std::vector<uint16_t>> v = loop_volumes(12, false);
    const uint16_t voice = KASOUND_LOOP_VOICE + KASOUND_LOOPS - 1; // the highest free slot
    for (int f = 0; f < 4; f++)
        EXPECT_TRUE(v[f].empty()) << f;
    for (int f = 4; f < 11; f++) {
        int c = 11 - f; // the counter after this update
        int half = 8000 * c / 8 / 2;
        EXPECT_EQ(v[f], (std::vector<uint16_t>{voice, (uint16_t)half, (uint16_t)half})) << f;
    }
    EXPECT_EQ(v[11], (std::vector<uint16_t>{voice, 0, 0}));
    EXPECT_EQ(KaSndLoopInfo[KASOUND_LOOPS - 1].counter, 0);
    EXPECT_EQ(KaSndLoopInfo[KASOUND_LOOPS - 1].playing, 0);
}

TEST_F(Client, ALoopRefreshedEveryFrameNeverFades)
{
    samples();
    camera();
    for (const std::vector<uint16_t> &v : loop_volumes(30, true))
        EXPECT_EQ(v, (std::vector<uint16_t>{KASOUND_LOOP_VOICE + KASOUND_LOOPS - 1, 4000, 4000}));
}

// The first refresh keys the loop on; later ones only set volume and pitch.
TEST_F(Client, LoopsHoldTheirSlotsByPosition)
{
    samples();
    camera();
    kavec_s a = {0, 0, 1.0f}, b = {0, 0, 2.0f};
    KaSoundPlay3dLoopSfx(&a, 1, 8000, 8000, 1882);
    KaSoundPlay3dLoopSfx(&b, 1, 8000, 8000, 1882);
    KaSoundPlay3dLoopSfx(&a, 1, 8000, 8000, 1000);
    KaSoundPlay3dLoopSfx(&a, 2, 8000, 8000, 1000); // a stream: no loop
    FlushIOPCommand(0);
    std::vector<ss::command_s> sent = ss::take();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, KASOUND_CMD_PLAY_SFX);
    EXPECT_EQ(sent[0].args[1], 31);
    EXPECT_EQ(sent[1].id, KASOUND_CMD_PLAY_SFX);
    EXPECT_EQ(sent[1].args[1], 30);
    EXPECT_EQ(sent[2].id, KASOUND_CMD_VOLUME);
    EXPECT_EQ(sent[3].id, KASOUND_CMD_PITCH);
    EXPECT_EQ(sent[3].args, (std::vector<uint16_t>{31, 1000}));
}

TEST_F(Client, MusicPairsStartSilentAndTogether)
{
    samples();
    SOUND_SPUKeyStatus[0] = 1; // the last pair's left voice, until the next reply
    KaSoundPlayStereo(2, 3, 7167, 7167, 3763);
    EXPECT_EQ(KaSoundKeyStatus(0), 0);
    KaSoundPlayStereo2(2, 3, 100, 200, 941);
    KaSoundPlayStereo(0, 3, 7167, 7167, 3763); // a resident half: nothing
    FlushIOPCommand(0);
    std::vector<ss::command_s> sent = ss::take();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].args, (std::vector<uint16_t>{0, 0x0000, 7167, 0, 0, 2, 16 * 256}));
    EXPECT_EQ(sent[1].args, (std::vector<uint16_t>{1, 0x0101, 0, 7167, 0, 2, 16 * 256}));
    EXPECT_EQ(sent[2].id, KASOUND_CMD_START_STEREO);
    EXPECT_EQ(sent[2].args, (std::vector<uint16_t>{0, 1, 3763}));
    EXPECT_EQ(sent[3].args[1], 0x0202);
    EXPECT_EQ(sent[4].args[1], 0x0303);
    EXPECT_EQ(sent[5].args, (std::vector<uint16_t>{2, 3, 941}));
    EXPECT_EQ(KaSoundGetSteroPitch(), 3763);
    std::vector<std::string> lines = log_capture::take();
    EXPECT_TRUE(logged(lines, "****** Playing Stereo ******"));
    EXPECT_TRUE(logged(lines, "****** Playing Stereo 2 ******"));
}

// Twelve records a packet; each record is its 22 words.
TEST_F(Client, SampleListsGoTwelveRecordsAPacket)
{
    kasound_filename_info_s list[26] = {};
    for (int i = 0; i < 25; i++) {
        snprintf(list[i].name, sizeof list[i].name, "SFX\\S%02d.VAG", i);
        list[i].rate = 11025;
        list[i].loop = 1;
        list[i].id = 0x1000 + i;
    }
    fileinfo_cnt = 0;
    SOUND_AddSamples(list);
    ASSERT_EQ(ss::calls.size(), 3u);
    EXPECT_EQ(ss::calls[0].commands.size(), 12u);
    EXPECT_EQ(ss::calls[1].commands.size(), 12u);
    EXPECT_EQ(ss::calls[2].commands.size(), 1u);
    const ss::command_s &c = ss::calls[2].commands[0];
    EXPECT_EQ(c.id, KASOUND_CMD_SAMPLE);
    ASSERT_EQ(c.args.size(), 22u);
    EXPECT_EQ(memcmp(c.args.data(), &list[24], 44), 0);
    EXPECT_EQ(fileinfo_cnt, 25);
    EXPECT_STREQ(ADPCM_FileNames[24].name, "SFX\\S24.VAG");
}

// A driver that models the resident transfer: it is busy for `busy` status
// calls after each command 6, then reports the result of the sample's row.
// While busy it refuses a further command 6 with result 3.
struct transfer_driver_s {
    std::vector<int> results; // per resident index: 0 loaded, 2 missing, 1 end; -1 never finishes
    int busy = 2;
    int left = 0, result = 0;
    void operator()(const ss::call_s &c, ss::reply_s &r)
    {
        int answer = -1;
        for (const ss::command_s &k : c.commands)
            if (k.id == KASOUND_CMD_TRANSFER_SFX) {
                if (left != 0) {
                    answer = KASOUND_TRANSFER_BUSY;
                    continue;
                }
                size_t a = k.args[1];
                result = a < results.size() ? results[a] : KASOUND_TRANSFER_LIST_END;
                left = result == -1 ? -1 : busy;
            }
        if (left > 0)
            left--;
        r.set(KASOUND_REPLY_TRANSFER_STATUS, left != 0);
        r.set(KASOUND_REPLY_TRANSFER_END, answer != -1 ? answer : left == 0 ? result : KASOUND_TRANSFER_STARTED);
    }
};

TEST_F(Client, ResidentTransferWaitsForEachSampleAndStopsAtTheListEnd)
{
    samples();
    transfer_driver_s d;
    d.results = {0, 2, 0};
    ss::script = std::ref(d);
    TransferAllSpotFX(0);
    std::vector<ss::command_s> sent = ss::take();
    std::vector<ss::command_s> transfers = ss::of(sent, KASOUND_CMD_TRANSFER_SFX);
    ASSERT_EQ(transfers.size(), 4u);
    for (int a = 0; a < 4; a++)
        EXPECT_EQ(transfers[a].args, (std::vector<uint16_t>{(uint16_t)(0x1000 + a), (uint16_t)a}));
    EXPECT_EQ(ss::of(sent, KASOUND_CMD_STATUS).size(), 4u * 2u);
    std::vector<std::string> lines = log_capture::take();
    EXPECT_TRUE(logged(lines, "Transfering resident SFX...."));
    EXPECT_TRUE(logged(lines, "File Not Found (id 1001)"));
    EXPECT_TRUE(logged(lines, "End of transfer. Found 2 resident SFX"));
    EXPECT_FALSE(logged(lines, "Transfered resident SFX...."));
}

// A sample whose load never finishes is given 10 s of game time and named.
// The driver goes on retrying its read and refuses every later transfer, so
// the level load goes on at once without them rather than waiting 10 s for
// each.
TEST_F(Client, AResidentTransferThatNeverFinishesIsGivenUpAfterTenSeconds)
{
    samples();
    transfer_driver_s d;
    d.results = {0, -1, 0, 0, 0, 0};
    ss::script = std::ref(d);
    uint64_t t0 = om_game_us();
    TransferAllSpotFX(0);
    uint64_t spent = om_game_us() - t0;
    EXPECT_GE(spent, (uint64_t)KASOUND_DRIVER_WAIT_US);
    EXPECT_LT(spent, (uint64_t)KASOUND_DRIVER_WAIT_US + 100000);
    std::vector<ss::command_s> transfers = ss::of(ss::take(), KASOUND_CMD_TRANSFER_SFX);
    EXPECT_EQ(transfers.size(), 3u);
    std::vector<std::string> lines = log_capture::take();
    EXPECT_TRUE(logged(lines, "Resident SFX 1001 (SFX\\B.VAG) did not finish loading in 10 s: going on without it"));
    EXPECT_TRUE(logged(lines, "Resident SFX from 1002 on not loaded: the sound driver is still loading an earlier one"));
}

// The driver's side of the stop-all: command 33 arms it, command 9 reports
// it, and the next driver tick (16,666 us) stops everything.
struct stop_driver_s {
    bool answers = true;
    bool pending = false;
    uint64_t since = 0;
    int raised = 0;
    void operator()(const ss::call_s &c, ss::reply_s &r)
    {
        if (pending && c.us - since >= 16666)
            pending = false;
        for (const ss::command_s &k : c.commands) {
            if (k.id == KASOUND_CMD_KILL_ALL && answers && !pending) {
                pending = true;
                since = c.us;
            }
            if (k.id == KASOUND_CMD_STATUS) {
                r.set(KASOUND_REPLY_SHUTOFF, pending);
                raised += pending;
            }
        }
    }
};

TEST_F(Client, StopAllWaitsForTheDriverToRaiseAndLowerItsFlag)
{
    stop_driver_s d;
    ss::script = std::ref(d);
    KaSoundKillAllAudio();
    EXPECT_GT(d.raised, 0);
    EXPECT_FALSE(d.pending);
    EXPECT_EQ(SOUND_SHUTOFF_STATUS, 0);
    std::vector<std::string> lines = log_capture::take();
    EXPECT_TRUE(logged(lines, "****** Stopping Sounds ******"));
    EXPECT_TRUE(logged(lines, "****** Stopped Sounds ******"));
    EXPECT_FALSE(logged(lines, "The sound driver did not stop its sounds in 1 s: going on"));
}

TEST_F(Client, StopAllGoesOnWhenTheDriverNeverAnswers)
{
    stop_driver_s d;
    d.answers = false;
    ss::script = std::ref(d);
    uint64_t t0 = om_game_us();
    KaSoundKillAllAudio();
    EXPECT_GE(om_game_us() - t0, (uint64_t)KASOUND_STOP_WAIT_US);
    EXPECT_LT(om_game_us() - t0, (uint64_t)KASOUND_STOP_WAIT_US + 100000);
    std::vector<std::string> lines = log_capture::take();
    EXPECT_TRUE(logged(lines, "The sound driver did not stop its sounds in 1 s: going on"));
    EXPECT_TRUE(logged(lines, "****** Stopped Sounds ******"));
}

// Without the driver module nothing is sent; the music pairs still are.
TEST_F(Client, WithoutTheModuleOnlyMusicPairsAreSent)
{
    samples();
    kasound_irx_loaded = 0;
    kavec_s at = {0, 0, 1};
    KaSoundPlay(0, 1, 1, 1);
    KaSoundPlayChan(0, 1, 1, 1, 4);
    KaSoundPlay3dLoopSfx(&at, 1, 1, 1, 1);
    KaSoundStopStream(4);
    KaSoundUpdate();
    KaSoundFlushLoops();
    KaSoundKillAllAudio();
    EXPECT_EQ(senddata[0], 0);
    KaSoundPlayStereo(2, 3, 1, 1, 1);
    EXPECT_EQ(senddata[0], 3);
    senddata[0] = 0;
    IOP_Cnt = 0;
    EXPECT_TRUE(ss::calls.empty());
}

TEST_F(Client, VoiceLimitsPerCall)
{
    EXPECT_EQ(SOUND_StopSound(48), -1);
    EXPECT_EQ(SOUND_StopSound(47), 0);
    EXPECT_EQ(KaSoundSetChannelPitch(47, 0, 1), -1);
    EXPECT_EQ(KaSoundSetChannelPitch(46, 0, 1), 0);
    EXPECT_EQ(KaSoundSetChannelPitch(48, 0, 0), -1);
    EXPECT_EQ(KaSoundStopStream(-1), -1);
    EXPECT_EQ(KaSoundStopStream(64 + 2), 0);
    EXPECT_EQ(SOUND_FindFreeSPUChannel(48, 48), -2);
    EXPECT_EQ(SOUND_FindFreeSPUChannel(10, 48), -3);
    EXPECT_EQ(SOUND_FindFreeSPUChannel(10, 9), -3);
    SOUND_SPUKeyStatus[10] = 1;
    EXPECT_EQ(SOUND_FindFreeSPUChannel(10, 11), 11);
    EXPECT_EQ(KaSoundKeyStatus(11), 3);
    SOUND_SPUKeyStatus[10] = SOUND_SPUKeyStatus[11] = 0;
    FlushIOPCommand(0);
    std::vector<ss::command_s> sent = ss::take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, KASOUND_CMD_STOP);
    EXPECT_EQ(sent[1].id, KASOUND_CMD_PITCH_STEREO);
    EXPECT_EQ(sent[2].id, KASOUND_CMD_STOP_STREAM);
}

// The sample list holds 300 records; one more stops the game with the
// engine's fatal error (run on a game thread of its own).
kasound_filename_info_s big_list[302];
int list_length;
void send_list(void)
{
    om_sound_services.rpc = ss::rpc;
    memset(big_list, 0, sizeof big_list);
    for (int i = 0; i < list_length; i++) {
        snprintf(big_list[i].name, sizeof big_list[i].name, "SFX\\S%03d.VAG", i);
        big_list[i].id = 0x1000 + i;
    }
    fileinfo_cnt = 0;
    SOUND_AddSamples(big_list);
}

TEST_F(Client, TheSampleListHoldsThreeHundredRecords)
{
    om_game_shutdown(); // the game thread's runs bring their own clock
    list_length = KASOUND_SAMPLES;
    EXPECT_EQ(log_capture::fatal_of(send_list), "");
    EXPECT_EQ(fileinfo_cnt, KASOUND_SAMPLES);
    EXPECT_EQ(ss::of(ss::take(), KASOUND_CMD_SAMPLE).size(), (size_t)KASOUND_SAMPLES);
    list_length = KASOUND_SAMPLES + 1;
    EXPECT_NE(log_capture::fatal_of(send_list).find("Too many sample files"), std::string::npos);
    EXPECT_EQ(fileinfo_cnt, KASOUND_SAMPLES);
}

} // namespace
