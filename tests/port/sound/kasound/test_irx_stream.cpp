// Streams through the double buffer, their hand-shake with the client, the
// scan order, stereo starts and stops.
#include "tests/port/sound/kasound/fx_server.h"

namespace {

struct Streams : ServerFixture {
    std::vector<int16_t> out;
    static void collect(void *context, const int16_t *f, int count)
    {
        std::vector<int16_t> *o = (std::vector<int16_t> *)context;
        o->insert(o->end(), f, f + 2 * count);
    }
    void listen() { om_spu2_set_output(collect, &out); }
    // Command 1 on voice v, the first free slot, the file's own pitch.
    void play(int id, int v, int pitch = 1)
    {
        cmd(1, {id, OM_IRX_ANY_SLOT << 8 | v, 0x3fff, 0x3fff, pitch, 2, 0});
        send();
    }
};

// A 22,050 Hz mono stream refills its 27,520-byte halves about every 2.18 s
// (48,160 samples), and its sound has no gap across the refills.
TEST_F(Streams, HalvesLastTheirPlayingTime)
{
    disc({{"SFX\\MUSIC.VAG", fx_vag(20000)}});
    boot({{"SFX\\MUSIC.VAG", 22050, 0, 0x20}});
    listen();
    play(0x20, 0);
    std::vector<uint64_t> refills;
    int last_half = -1;
    uint64_t first_sound = 0;
    for (int f = 0; f < 60 * 8; f++) {
        frame();
        const om_irx_slot_s *s = &irx.slot[0];
        if (s->start_mode == OM_START_STREAMING && s->half != last_half) {
            if (last_half >= 0)
                refills.push_back(now_us);
            last_half = s->half;
        }
        if (!first_sound && om_spu2_get_param(om_spu2_voice_code(SD_VP_ENVX, 0)))
            first_sound = now_us;
    }
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_PITCH, 0)), 22050 * 4096 / 48000);
    ASSERT_GE(refills.size(), 3u);
    for (size_t i = 1; i < refills.size(); i++)
        EXPECT_NEAR((double)(refills[i] - refills[i - 1]) / 1e6, 48160.0 / 22050, 0.05) << i;
    // From the first sound on, every output frame carries the stream.
    ASSERT_GT(first_sound, 0u);
    size_t from = (size_t)((first_sound - 1000000 + 20000) * 48000 / 1000000) * 2;
    ASSERT_LT(from, out.size());
    int silent = 0;
    for (size_t i = from; i < out.size(); i += 2)
        silent += out[i] == 0;
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(irx.key_status[0], 1);
    // Both halves were refilled with the loop flags: the first half starts
    // the loop, the second half's last block jumps back to the start.
    const uint8_t *ram = om_spu2_mem + 0x5010;
    struct Flag {
        uint32_t at;
        uint8_t flag;
    } flags[] = {{1, 6}, {17, 2}, {27520 - 15, 2}, {27520 + 1, 2}, {27520 + 17, 2}, {55040 - 15, 3}};
    for (const Flag &g : flags)
        EXPECT_EQ(ram[g.at], g.flag) << g.at;
}

// Command 1 first stops the voice's stream, then claims the slot it names
// (0x80: the first idle one) below the stream limit.
TEST_F(Streams, RequestsClaimASlot)
{
    disc({{"SFX\\MUSIC.VAG", fx_vag(20000)}});
    boot({{"SFX\\MUSIC.VAG", 22050, 0, 0x20}});
    struct Row {
        int slot_byte, mode;
        int slot;               // the slot claimed, -1 none
        int start_mode;
    } rows[] = {
        {OM_IRX_ANY_SLOT, 2, 0, OM_START_STREAM},     // slot 0 became idle by the stop
        {OM_IRX_ANY_SLOT, OM_IRX_WHOLE, 0, OM_START_WHOLE},
        {4, 2, 4, OM_START_STREAM},
        {5, 2, -1, 0},                                 // the limit
        {7, 2, -1, 0},
    };
    for (const Row &r : rows) {
        for (om_irx_slot_s &x : irx.slot) {
            x.state = 0;
            x.request = {};
        }
        irx.slot[0].state = 1;
        irx.slot[0].voice = 3;
        irx.slot[1].state = 1;
        irx.slot[1].voice = 9;
        cmd(1, {0x20, r.slot_byte << 8 | 3, 0x3fff, 0x3fff, 1, r.mode, 0});
        send();
        int claimed = -1;
        for (int i = 0; i < OM_IRX_VOICES; i++)
            if (irx.slot[i].state && irx.slot[i].request.voice == 3)
                claimed = i;
        EXPECT_EQ(claimed, r.slot) << r.slot_byte << " " << r.mode;
        if (claimed >= 0) {
            EXPECT_EQ(irx.slot[claimed].start_mode, r.start_mode) << r.slot_byte;
        }
        EXPECT_EQ(irx.slot[1].state, 1) << "another voice's stream plays on";
    }
}

// A stream's pitch: 1 asks for the file's own rate, kept as it is below
// 11,025 and else turned into the chip's pitch word.
TEST_F(Streams, StreamPitch)
{
    disc({{"SFX\\A.VAG", fx_vag(8)}, {"SFX\\B.VAG", fx_vag(8)}});
    boot({{"SFX\\A.VAG", 11024, 0, 0x30}, {"SFX\\B.VAG", 11025, 0, 0x31}});
    struct Row {
        int id, pitch, want;
    } rows[] = {
        {0x30, 1, 11024},
        {0x31, 1, 11025 * 4096 / 48000},
        {0x31, 0x0800, 0x0800},
        {0x99, 1, 0},           // no record
    };
    for (const Row &r : rows) {
        irx.slot[0].pitch = -1;
        StartStream(0, 0, 0, 0, r.id, r.pitch, 2, 0);
        EXPECT_EQ(irx.slot[0].pitch, r.want) << r.id << " " << r.pitch;
    }
}

// A file played once that fits into the buffer: the first fill ends it
// (half 3), the key-on reads nothing more, the voice stops at the file's
// second-last block and the scan frees the slot.
TEST_F(Streams, AShortFileEndsAtHalf3)
{
    std::string file = fx_vag(1250);        // 20,000 data bytes
    disc({{"SFX\\SPEECH.VAG", file}});
    boot({{"SFX\\SPEECH.VAG", 48000, 1, 0x21}});
    play(0x21, 4);
    int reads = 0, f = 0;
    int last_state = 0;
    for (; f < 120; f++) {
        frame();
        reads += irx.cd.state == 1 && last_state == 0;
        last_state = irx.cd.state;
        if (irx.slot[0].half == OM_HALF_WHOLE)
            break;
    }
    EXPECT_EQ(irx.slot[0].half, OM_HALF_WHOLE);
    for (int g = 0; g < 4; g++)
        frame();
    EXPECT_EQ(field(OM_IRX_R_HALF), OM_HALF_WHOLE);
    EXPECT_EQ(irx.cd.state, 0);
    EXPECT_EQ(irx.slot[0].start_mode, OM_START_STREAMING);
    EXPECT_EQ(om_spu2_mem[0x5010 + 20000 - 15], 7);
    EXPECT_EQ(om_spu2_mem[0x5010 + 20000 - 31], 1);
    // 1,250 blocks of 28 samples at 48 kHz: 0.73 s.
    int played = 0;
    while (irx.slot[0].state && played < 120) {
        frame();
        played++;
    }
    EXPECT_EQ(irx.slot[0].state, 0);
    EXPECT_NEAR(played / 60.0, 1249 * 28 / 48000.0, 0.1);
}

// Two slots whose refills fall due in one tick: the first in scan order is
// served, the other waits for a later client frame. The order alternates.
TEST_F(Streams, TwoRefillsInOneTick)
{
    disc({});
    boot({});
    for (int down = 0; down < 2; down++) {
        for (int i = 0; i < 2; i++) {
            om_irx_slot_s *s = &irx.slot[i];
            s->state = 1;
            s->start_mode = OM_START_KEY_ON;
            s->half = OM_HALF_WHOLE;
            s->voice = 10 + i;
        }
        irx.pending = -1;
        irx.ack = OM_IRX_NO_ACK;
        irx.scan_down = down;
        StreamADPCM();
        int first = down ? 1 : 0;
        EXPECT_EQ(irx.pending, first);
        StreamADPCM();      // no acknowledgement yet: the other still waits
        EXPECT_EQ(irx.pending, first);
        irx.ack = first;
        StreamADPCM();
        EXPECT_EQ(irx.slot[first].start_mode, OM_START_STREAMING);
        EXPECT_EQ(irx.key_status[10 + first], 1);
        EXPECT_EQ(irx.pending, -1) << "the tick that serves one scans nothing";
        StreamADPCM();
        EXPECT_EQ(irx.pending, 1 - first);
        irx.slot[0].state = irx.slot[1].state = 0;
    }
}

// The scan runs upward and downward on alternate ticks, also on ticks that
// scan nothing.
TEST_F(Streams, ScanDirectionFlipsEveryTick)
{
    disc({});
    boot({});
    for (int idle = 0; idle < 3; idle++) {
        irx.scan_down = 0;
        for (int t = 0; t < idle; t++)
            StreamADPCM();
        for (int i = 0; i < 2; i++) {
            irx.slot[i].state = 1;
            irx.slot[i].start_mode = OM_START_KEY_ON;
            irx.slot[i].half = OM_HALF_WHOLE;
        }
        StreamADPCM();
        EXPECT_EQ(irx.pending, idle % 2) << idle;
        irx.slot[0].state = irx.slot[1].state = 0;
        StreamADPCM();      // the pending slot went idle: released
        EXPECT_EQ(irx.pending, -1) << idle;
        EXPECT_EQ(irx.ack, OM_IRX_NO_ACK) << idle;
    }
}

// While one slot waits for its acknowledgement, no other slot is looked
// at, not even one whose voice has ended.
TEST_F(Streams, APendingSlotHoldsTheScan)
{
    disc({});
    boot({});
    for (int i = 0; i < 2; i++) {
        om_irx_slot_s *s = &irx.slot[i];
        s->state = 1;
        s->start_mode = OM_START_STREAMING;
        s->voice = 20 + i;
        s->buffer_address = 0x5010;
        s->half_size = 27520;
        s->half = 1;    // the voice is in the first half, so the second is due
    }
    irx.scan_down = 0;
    StreamADPCM();
    EXPECT_EQ(irx.pending, 0);
    EXPECT_EQ(irx.slot[0].state, 0) << "its voice has ended";
    EXPECT_EQ(irx.slot[1].state, 1) << "not looked at";
    irx.pending = -1;
    StreamADPCM();
    EXPECT_EQ(irx.slot[1].state, 0) << "looked at once nothing is pending";
}

// A stream start holds the resident loads back until its first fill is in
// sound RAM; then the load runs.
TEST_F(Streams, AStreamStartHoldsResidentLoads)
{
    disc({{"SFX\\MUSIC.VAG", fx_vag(20000)}, {"SFX\\A.VAG", fx_vag(250)}});
    boot({{"SFX\\MUSIC.VAG", 22050, 0, 0x20}, {"SFX\\A.VAG", 22050, 1, 0x1000}});
    cmd(1, {0x20, OM_IRX_ANY_SLOT << 8 | 0, 0x3fff, 0x3fff, 1, 2, 0});
    cmd(6, {0x1000, 0});
    send();
    frame();
    EXPECT_EQ(irx.pending, 0);
    EXPECT_EQ(irx.cd.state, 0) << "no load while the stream waits";
    int f = 0;
    while (irx.transfer_busy && f < 120) {
        frame();
        f++;
        if (irx.transfer_busy && irx.cd.state && irx.cd.slot == 4) {
            EXPECT_EQ(irx.slot[0].start_mode, OM_START_KEY_ON) << "the load began before the first fill";
        }
    }
    EXPECT_EQ(irx.transfer_busy, 0);
}

// Sound RAM takes 24 cycles a word: after a large resident load the next
// one waits until the data is in.
TEST_F(Streams, TransfersTakeTheirTime)
{
    disc({{"SFX\\BIG.VAG", fx_vag(20000)}, {"SFX\\A.VAG", fx_vag(250)}});
    boot({{"SFX\\BIG.VAG", 22050, 1, 0x1000}, {"SFX\\A.VAG", 22050, 1, 0x1001}});
    cmd(6, {0x1000, 0});
    send();
    for (int f = 0; f < 200 && irx.transfer_busy; f++)
        frame();
    ASSERT_EQ(irx.transfer_busy, 0);
    cmd(6, {0x1001, 1});
    send();
    int waited = 0;
    while (irx.cd.state == 0 && waited < 100) {
        frame();
        waited++;
    }
    // 160,000 words of 24 cycles: 3,840,000 cycles, 6.25 ticks.
    EXPECT_GE(waited, 6);
    EXPECT_LE(waited, 8);
}

// A stereo pair keeps pitch 0 until both slots stream, then both voices
// get the pitch in the same tick.
TEST_F(Streams, StereoPairStartsInOneTick)
{
    disc({});
    boot({});
    for (int i = 0; i < 2; i++) {
        irx.slot[i].state = 1;
        irx.slot[i].voice = i;
        irx.slot[i].start_mode = OM_START_KEY_ON;
        irx.slot[i].half = OM_HALF_WHOLE;
    }
    irx.slot[0].start_mode = OM_START_STREAMING;
    irx.cd_busy = 1;        // no scan in these ticks
    cmd(17, {0, 1, 0x0800});
    send();
    StreamADPCM();
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_PITCH, 0)), 0);
    EXPECT_EQ(irx.stereo, 1);
    irx.slot[1].start_mode = OM_START_STREAMING;
    StreamADPCM();
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_PITCH, 0)), 0x0800);
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_PITCH, 1)), 0x0800);
    EXPECT_EQ(irx.saved_pitch[1], 0x0800);
    EXPECT_EQ(irx.stereo, 0);
}

TEST_F(Streams, Stops)
{
    disc({});
    boot({});
    struct Row {
        const char *what;
        int x;
        bool stopped;
    } rows[] = {
        {"by voice", 12, true},
        {"another voice", 13, false},
        {"by slot", 64 + 2, true},
        {"another slot", 64 + 3, false},
    };
    for (const Row &r : rows) {
        om_irx_slot_s *s = &irx.slot[2];
        s->state = 1;
        s->start_mode = OM_START_STREAMING;
        s->voice = 12;
        irx.key_status[12] = 1;
        om_irx_set_pitch(12, 0x1000);
        StopStream(r.x);
        EXPECT_EQ(s->state, r.stopped ? 0 : 1) << r.what;
        EXPECT_EQ(s->start_mode, r.stopped ? OM_START_STOPPED : OM_START_STREAMING) << r.what;
        EXPECT_EQ(irx.key_status[12], r.stopped ? 0 : 1) << r.what;
        EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_PITCH, 12)), r.stopped ? 0 : 0x1000) << r.what;
    }
}

// Command 12 resets every slot and drops a read still running into a
// buffer it frees.
TEST_F(Streams, InitStreamDataResetsTheSlots)
{
    disc({{"SFX\\MUSIC.VAG", fx_vag(20000)}});
    boot({{"SFX\\MUSIC.VAG", 22050, 0, 0x20}});
    play(0x20, 7);
    for (int f = 0; f < 30 && irx.cd.state == 0; f++)
        frame();
    ASSERT_NE(irx.cd.state, 0);
    irx.transfer_busy = 1;
    cmd(17, {0, 1, 0x0800});
    cmd(12, {});
    send();
    const om_irx_slot_s *s = &irx.slot[0];
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->start_mode, OM_START_STOPPED);
    EXPECT_EQ(s->voice, 0);
    EXPECT_EQ(s->staging, nullptr);
    EXPECT_EQ(irx.cd.state, 0);
    EXPECT_EQ(irx.disc_idle, 1);
    EXPECT_EQ(irx.transfer_busy, 0);
    EXPECT_EQ(irx.stereo, 0);
    for (int f = 0; f < 30; f++)
        frame();
    EXPECT_EQ(irx.cd.state, 0);
}

// The title scene's start offset and fade-in.
TEST_F(Streams, SkipAndFadeIn)
{
    disc({{"SFX\\MUSIC.VAG", fx_vag(20000)}});
    boot({{"SFX\\MUSIC.VAG", 22050, 0, 0x20}});
    om_kasound_skip(1.5f, 0.25f, 0.5f);
    ASSERT_EQ(StartStream(0, 0, 0, 0, 0x20, 1, 2, 0), 0);
    EXPECT_EQ(irx.slot[0].file_pos, 48u + 22050 * 3 / 2 / 28 * 16);
    // A skip to the file's end or beyond starts at its beginning.
    om_kasound_skip(25.397f, 0, 0);     // exactly the 320,000 data bytes
    ASSERT_EQ(StartStream(0, 0, 0, 0, 0x20, 1, 2, 0), 0);
    EXPECT_EQ(irx.slot[0].file_pos, 48u);
    om_kasound_skip(1.5f, 0.25f, 0.5f);
    ASSERT_EQ(StartStream(0, 0, 0, 0, 0x20, 1, 2, 0), 0);
    om_kasound_skip(0, 0, 0);
    EXPECT_EQ(irx.slot[0].bytes_left, 20000u * 16 - 22050 * 3 / 2 / 28 * 16);
    EXPECT_TRUE(om_spu2_fade[0].armed);
    EXPECT_EQ(om_spu2_fade[0].quiet, 12000);
    EXPECT_EQ(om_spu2_fade[0].rise, 24000);
}

// A missing file or a slot without a buffer: the start fails and the slot
// goes idle; a whole-sample load then ends its transfer.
TEST_F(Streams, StartsThatFail)
{
    disc({{"SFX\\A.VAG", fx_vag(8)}, {"SFX\\H.VAG", fx_vag(0)}});
    boot({{"SFX\\A.VAG", 22050, 1, 0x1000}, {"SFX\\GONE.VAG", 22050, 1, 0x1001}, {"SFX\\H.VAG", 22050, 1, 0x1002}});
    irx.slot[1].state = 1;
    EXPECT_EQ(StartStream(1, 1, 0, 0, 0x1001, 1, 2, 0), -1);
    EXPECT_EQ(irx.slot[1].state, 0);
    irx.slot[1].state = 1;
    EXPECT_EQ(StartStream(1, 1, 0, 0, 0x1002, 1, 2, 0), -1) << "a header and no data";
    EXPECT_EQ(irx.slot[1].state, 0);
    irx.transfer_busy = 1;
    irx.slot[1].state = 1;
    EXPECT_EQ(StartStream(1, 1, 0, 0, 0x1001, 0, OM_IRX_WHOLE, 0), -1);
    EXPECT_EQ(irx.transfer_busy, 0);
    EXPECT_EQ(irx.temp, nullptr);
    free(irx.slot[6].staging);
    irx.slot[6].staging = nullptr;
    EXPECT_EQ(StartStream(6, 6, 0, 0, 0x1000, 1, 2, 0), -1);
}

// A stream stopped while its first fill is read, then its buffer closed:
// the read is dropped with the buffer, so no later tick writes into it.
TEST_F(Streams, ClosingTheBufferOfAStoppedStreamDropsItsRead)
{
    disc({{"SFX\\MUSIC.VAG", fx_vag(20000)}});
    boot({{"SFX\\MUSIC.VAG", 22050, 0, 0x20}});
    play(0x20, 0);
    for (int f = 0; f < 30 && irx.cd.state == 0; f++)
        frame();
    ASSERT_NE(irx.cd.state, 0);
    int slot = irx.cd.slot;
    cmd(15, {slot});
    send();
    EXPECT_NE(irx.slot[slot].staging, nullptr) << "a running stream keeps its buffer";
    cmd(5, {64 + slot});
    cmd(15, {slot});
    send();
    EXPECT_EQ(irx.slot[slot].staging, nullptr);
    EXPECT_EQ(irx.cd.state, 0);
    EXPECT_EQ(irx.disc_idle, 1);
    for (int f = 0; f < 30; f++)
        frame();
    EXPECT_EQ(irx.cd.state, 0);
}

}    // namespace
