// The server's time sync, its commands and the status reply.
#include "tests/port/sound/kasound/fx_server.h"

namespace {

using Server = ServerFixture;

uint16_t voice_param(int kind, int v)
{
    return om_spu2_get_param(om_spu2_voice_code(kind, v));
}

// The driver replays each 16,666 us tick it missed at that tick's own chip
// cycle and then runs the chip to the exact microsecond.
TEST_F(Server, TicksAndTheChipFollowTheGameClock)
{
    struct Row {
        uint64_t first, second;     // microseconds after the driver clock started
        uint64_t ticks;             // ticks the second call runs
    } rows[] = {
        {0, 10000, 0},
        {5000, 15000, 0},
        {0, 16666, 1},
        {0, 100000, 6},
        {16665, 116665, 7},         // 100 ms can hold a seventh tick boundary
        {16666, 116666, 6},
        {0, 16666000, 1000},
        {50000, 40000, 0},          // a clock going backwards runs nothing
    };
    disc({});
    for (const Row &r : rows) {
        now_us = 1000000;
        boot({});
        uint64_t base = om_kasound.base_cycle;
        now_us = 1000000 + r.first;
        send();
        uint64_t before = om_kasound.ticks, cycle_before = om_spu2_cycle();
        now_us = 1000000 + r.second;
        send();
        EXPECT_EQ(om_kasound.ticks - before, r.ticks) << r.first << " -> " << r.second;
        uint64_t want = r.second >= r.first ? base + r.second * 36864000 / 1000000 : cycle_before;
        EXPECT_EQ(om_spu2_cycle(), want) << r.first << " -> " << r.second;
    }
    // 1000 ticks are 614,375,424 cycles exactly: no rounding piles up.
    now_us = 1000000;
    boot({});
    uint64_t base = om_kasound.base_cycle;
    now_us = 1000000 + 16666 * 1000;
    send();
    EXPECT_EQ(om_spu2_cycle() - base, 614375424u);
}

// A timer is due at its own cycle; the disc's raises data ready only while
// an operation runs, so a dropped read stays dropped.
TEST_F(Server, TimersFireAtTheirCycle)
{
    disc({});
    boot({});
    struct Row {
        const char *what;
        uint64_t timer;
        int state;
        uint64_t at;
        int ready;
        bool fired;
    } rows[] = {
        {"one cycle early", 1000, 1, 999, 0, false},
        {"at its cycle", 1000, 2, 1000, 1, true},
        {"after a stop-all", 1000, 0, 5000, 0, true},
        {"not armed", 0, 1, 5000, 0, false},
    };
    for (const Row &r : rows) {
        irx.cd.state = r.state;
        irx.disc_ready = 0;
        irx.chip_pending = 1;
        om_kasound.disc_timer = om_kasound.chip_timer = r.timer;
        om_irx_timers(r.at);
        EXPECT_EQ(irx.disc_ready, r.ready) << r.what;
        EXPECT_EQ(om_kasound.disc_timer, r.fired ? 0 : r.timer) << r.what;
        EXPECT_EQ(om_kasound.chip_timer, r.fired ? 0 : r.timer) << r.what;
        EXPECT_EQ(irx.chip_pending, r.fired ? 0 : 1) << r.what;
    }
    irx.cd.state = 0;
}

TEST_F(Server, NoClockNoTicks)
{
    disc({});
    boot({});
    om_kasound.time = nullptr;
    send();
    EXPECT_EQ(om_kasound.ticks, 0u);
}

// Command 0 plays from the resident table: the first entry of an id wins,
// and an id never loaded plays from address -1, the last block.
TEST_F(Server, PlayUsesTheFirstResidentEntry)
{
    disc({{"SFX\\A.VAG", fx_vag(4)}});
    boot({{"SFX\\A.VAG", 22050, 1, 0x1000}});
    ASSERT_TRUE(irx.resolved);
    irx.resident[0] = {0x1001, 0x60000};
    irx.resident[1] = {0x1000, 0x50000};
    irx.resident[2] = {0x1000, 0x70000};
    struct Row {
        int id;
        uint32_t address;
    } rows[] = {{0x1000, 0x50000}, {0x1001, 0x60000}, {0x1234, 0x1FFFF0}};
    for (const Row &r : rows) {
        cmd(0, {r.id, 7, 0x1000, 0x2000, 0x0800, 0x0A0F});
        send();
        EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_SSA, 7)), r.address) << r.id;
    }
    EXPECT_EQ(voice_param(SD_VP_VOLL, 7), 0x1000);
    EXPECT_EQ(voice_param(SD_VP_VOLR, 7), 0x2000);
    EXPECT_EQ(voice_param(SD_VP_PITCH, 7), 0x0800);
    EXPECT_EQ(voice_param(SD_VP_ADSR1, 7), 0x0FFF);      // attack 0x0F, decay and sustain level full
    EXPECT_EQ(voice_param(SD_VP_ADSR2, 7), 0x1FCA);      // release 0x0A
    EXPECT_EQ(irx.saved_pitch[7], 0x0800);
    // The voice was keyed on: its envelope rises within a few frames.
    om_spu2_run_to(om_spu2_cycle() + 4 * 768);
    EXPECT_GT(voice_param(SD_VP_ENVX, 7), 0);
    cmd(0, {0x1000, 48, 0x1000, 0x1000, 0x1000, 0});    // no voice 48: nothing happens
    send();
}

TEST_F(Server, NothingPlaysBeforeASampleWasFound)
{
    disc({});
    boot({{"SFX\\GONE.VAG", 22050, 1, 0x1000}});
    EXPECT_FALSE(irx.resolved);
    cmd(0, {0x1000, 7, 0x1000, 0x1000, 0x1000, 0});
    cmd(6, {0x1000, 0});
    cmd(9, {0xffff});
    send();
    EXPECT_EQ(voice_param(SD_VP_PITCH, 7), 0);
    EXPECT_EQ(field(OM_IRX_R_RESULT), OM_IRX_LIST_END);
}

// Command 6 enters the resident table and queues the load; its result
// comes back in the next status block.
TEST_F(Server, TransferResults)
{
    disc({{"SFX\\A.VAG", fx_vag(4)}, {"SFX\\B.VAG", fx_vag(4)}});
    struct Row {
        const char *what;
        int id, index;
        bool busy;
        int result;
    } rows[] = {
        {"started", 0x1000, 3, false, OM_IRX_STARTED},
        {"last index", 0x1000, 299, false, OM_IRX_STARTED},
        {"second-last index", 0x1000, 298, false, OM_IRX_STARTED},
        {"busy", 0x1000, 3, true, OM_IRX_BUSY},
        {"not in the list", 0x1005, 3, false, OM_IRX_LIST_END},
        {"file missing", 0x1002, 3, false, OM_IRX_MISSING},
    };
    for (const Row &r : rows) {
        boot({{"SFX\\A.VAG", 22050, 1, 0x1000}, {"SFX\\B.VAG", 22050, 1, 0x1001}, {"SFX\\C.VAG", 22050, 1, 0x1002}});
        for (om_irx_resident_s &e : irx.resident)
            e = {0x7777, 0x1234};
        irx.transfer_busy = r.busy;
        // A stream on the voice of the load's slot (the last one, 4) stops.
        irx.slot[1].state = 1;
        irx.slot[1].voice = 4;
        cmd(6, {r.id, r.index});
        cmd(9, {0xffff});
        send();
        EXPECT_EQ(field(OM_IRX_R_RESULT), r.result) << r.what;
        bool entered = r.result == OM_IRX_STARTED;
        EXPECT_EQ(irx.resident[r.index].id, entered ? r.id : 0x7777) << r.what;
        EXPECT_EQ(irx.resident[r.index].address, entered ? 0x48310u : 0x1234u) << r.what;
        if (r.index < 299) {
            EXPECT_EQ(irx.resident[r.index + 1].id, entered ? -1 : 0x7777) << r.what;
        }
        EXPECT_EQ(irx.resident[r.index - 1].id, 0x7777) << r.what;    // index 299 leaves no end marker
        EXPECT_EQ(field(OM_IRX_R_TRANSFER), entered || r.busy) << r.what;
        EXPECT_EQ(irx.slot[1].state, entered ? 0 : 1) << r.what;
        if (entered) {
            EXPECT_EQ(irx.slot[4].state, 1) << r.what;
            EXPECT_EQ(irx.slot[4].start_mode, OM_START_WHOLE) << r.what;
        }
    }
}

// A resident load takes the drive's time with hardware speed on, and ends
// within the call after the request with it off.
TEST_F(Server, ResidentLoads)
{
    std::string a = fx_vag(250), b = fx_vag(10, 5);      // 4,048 and 208 bytes
    disc({{"SFX\\A.VAG", a}, {"SFX\\B.VAG", b}});
    for (bool hardware : {true, false}) {
        memset(om_spu2_mem, 0, sizeof om_spu2_mem);
        boot({{"SFX\\A.VAG", 22050, 1, 0x1000}, {"SFX\\B.VAG", 22050, 1, 0x1001}}, hardware);
        cmd(6, {0x1000, 0});
        send();
        int frames = 0;
        while (irx.transfer_busy && frames < 100) {
            frame();
            frames++;
        }
        if (hardware) {
            EXPECT_GE(frames, 7) << "a first seek alone is 100 ms";
        } else {
            EXPECT_EQ(frames, 1);
        }
        EXPECT_EQ(memcmp(om_spu2_mem + 0x48310, a.data() + 48, a.size() - 48), 0) << hardware;
        EXPECT_EQ(irx.write_address, 0x48310 + a.size()) << hardware;
        cmd(6, {0x1001, 1});
        send();
        for (frames = 0; irx.transfer_busy && frames < 100; frames++)
            frame();
        EXPECT_EQ(memcmp(om_spu2_mem + 0x48310 + a.size(), b.data() + 48, b.size() - 48), 0) << hardware;
        EXPECT_EQ(irx.resident[1].address, 0x48310 + a.size());
        frame();
        EXPECT_EQ(field(OM_IRX_R_TRANSFER), 0);
        // One call a second later replays every tick with its own timers,
        // so a whole load fits into it.
        cmd(6, {0x1000, 2});
        send();
        now_us += 1000000;
        send();
        EXPECT_EQ(irx.transfer_busy, 0) << hardware;
    }
}

// With the waits off a call adds ticks only while a resident load is busy.
TEST_F(Server, ExtraTicksOnlyForAResidentLoad)
{
    disc({{"SFX\M.VAG", fx_vag(4000)}});
    boot({{"SFX\M.VAG", 22050, 0, 0x20}}, false);
    cmd(1, {0x20, OM_IRX_ANY_SLOT << 8 | 0, 0x3fff, 0x3fff, 1, 2, 0});
    send();
    send();     // no tick is due: the stream is not started
    EXPECT_EQ(irx.slot[0].start_mode, OM_START_STREAM);
    EXPECT_EQ(irx.pending, -1);
}

TEST_F(Server, VoiceAndChipCommands)
{
    disc({});
    boot({});
    cmd(2, {9, 0x1111, 0x2222});
    cmd(3, {9, 0x0777});
    cmd(32, {46, 0x0555});
    cmd(32, {47, 0x0666});
    cmd(2, {48, 1, 1});         // no voice 48
    cmd(3, {48, 1});
    send();
    EXPECT_EQ(voice_param(SD_VP_VOLL, 9), 0x1111);
    EXPECT_EQ(voice_param(SD_VP_VOLR, 9), 0x2222);
    EXPECT_EQ(voice_param(SD_VP_PITCH, 9), 0x0777);
    EXPECT_EQ(voice_param(SD_VP_PITCH, 46), 0x0555);
    EXPECT_EQ(voice_param(SD_VP_PITCH, 47), 0x0666);
    // Pause keeps every pitch, resume gives them back.
    cmd(10, {});
    send();
    EXPECT_EQ(voice_param(SD_VP_PITCH, 9), 0);
    EXPECT_EQ(irx.saved_pitch[9], 0x0777);
    cmd(11, {});
    send();
    EXPECT_EQ(voice_param(SD_VP_PITCH, 9), 0x0777);
    // Command 7 resets the chip and sets the output volumes.
    text(7, "host0:SND\\");
    send();
    EXPECT_EQ(voice_param(SD_VP_PITCH, 9), 0);
    EXPECT_STREQ(irx.suffix, "");
    EXPECT_STREQ(irx.path, "host0:SND\\");
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(om_spu2_get_param(SD_P_MVOLL | c), 0x3fff);
        EXPECT_EQ(om_spu2_get_param(SD_P_MVOLR | c), 0x3fff);
    }
    EXPECT_EQ(om_spu2_get_core_attr(SD_C_SPDIF_MODE), 0x800);
    // Pause saves the pitch the chip has, which the reset cleared.
    cmd(10, {});
    cmd(11, {});
    send();
    EXPECT_EQ(voice_param(SD_VP_PITCH, 9), 0);
    // A stop keys off with the fastest release, waiting 2,010 cycles twice.
    uint64_t c = om_spu2_cycle();
    cmd(4, {9});
    send();
    EXPECT_EQ(om_spu2_cycle() - c, 2u * 2010);
    EXPECT_EQ(voice_param(SD_VP_ADSR2, 9), 0x1FC0);
    // The stream limit takes 47 at most.
    cmd(16, {47});
    cmd(16, {48});
    send();
    EXPECT_EQ(irx.stream_limit, 47);
}

// Commands 19 to 25: the reverb of a core and the voices' effect sends.
TEST_F(Server, EffectCommands)
{
    disc({});
    boot({});
    cmd(19, {0, 3, 0x1000, 0x2000, 0, 0});
    cmd(19, {1, 5, 0x0100, 0x0200, 0, 0});
    send();
    // The second core with reverb gets the work area below the first one's.
    EXPECT_EQ(irx.fx[0].end, 0xFFFFFu);
    EXPECT_EQ(irx.fx[1].end, 0xDFFFFu);
    EXPECT_EQ(om_spu2_get_addr(SD_A_EEA | 1), 0xDFFFFu);
    EXPECT_EQ(om_spu2_get_core_attr(SD_C_EFFECT_ENABLE | 1), 1);
    // Set up again beside a core whose area already moved down, the first
    // core keeps the top of sound RAM.
    cmd(19, {0, 3, 0x1000, 0x2000, 0, 0});
    send();
    EXPECT_EQ(irx.fx[0].end, 0xFFFFFu);
    om_spu2_effect_attr_s attr;
    om_spu2_get_effect_attr(&attr, 1);
    EXPECT_EQ(attr.mode & 0xFF, 5);
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLL | 1), 0x0100);  // the depths are the return volumes
    cmd(21, {1, 0x0300, 0x0400});
    send();
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLL | 1), 0x0300);
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLR | 1), 0x0400);
    cmd(20, {1});
    send();
    EXPECT_EQ(om_spu2_get_core_attr(SD_C_EFFECT_ENABLE | 1), 0);
    EXPECT_EQ(irx.fx[1].mode, 0);
    // The sends: all on, all off, one voice at a time, on both sides.
    struct Row {
        int id, arg;
        uint32_t core0, core1;
    } rows[] = {
        {22, 0, 0xFFFFFF, 0xFFFFFF},    // core 1 keeps the reset's sends until it is written
        {23, 0, 0, 0xFFFFFF},
        {24, 3, 1u << 3, 0xFFFFFF},
        {24, 30, 1u << 3, 1u << 6},
        {25, 3, 0, 1u << 6},
        {22, 1, 0, 0xFFFFFF},
        {25, 47, 0, 0x7FFFFF},
        {24, 48, 0, 0x7FFFFF},     // no voice 48
    };
    for (const Row &r : rows) {
        cmd(r.id, {r.arg});
        send();
        EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXEL | 0), r.core0) << r.id << " " << r.arg;
        EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXER | 0), r.core0) << r.id << " " << r.arg;
        EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXEL | 1), r.core1) << r.id << " " << r.arg;
        EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXER | 1), r.core1) << r.id << " " << r.arg;
    }
    // Command 7 forgets the stored sends.
    cmd(22, {0});
    text(7, "cdrom0:\\SOUND\\");
    cmd(24, {5});
    send();
    EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXEL | 0), 1u << 5);
}

// Commands 26 to 29: the list, the level's start kept and put back, and
// the level's samples found in the level archive.
TEST_F(Server, LevelSamples)
{
    disc({{"SFX\\A.VAG", fx_vag(4)}, {"SFX\\L.VAG", fx_vag(4)}});
    boot({{"SFX\\A.VAG", 22050, 1, 0x1000}});
    EXPECT_EQ(irx.sample_count, 1);
    cmd(27, {});
    sample("SFX\\L.VAG", 11025, 0, 0x1001);
    text(31, "SFX.DAT");
    cmd(29, {});
    send();
    EXPECT_EQ(irx.files[1].size, fx_vag(4).size());
    EXPECT_EQ(irx.files[1].first_sector, at[1] / 2048);
    EXPECT_EQ(irx.files_found, 2);
    cmd(14, {0x10, 0});
    cmd(28, {});
    send();
    EXPECT_EQ(irx.sample_count, 1);
    EXPECT_EQ(irx.write_address, 0x48310u);
    EXPECT_EQ(irx.samples[1].rate, 0);
    EXPECT_EQ(irx.samples[0].rate, 22050);
    // A level without an archive of its own takes its samples from the
    // global one.
    irx.files[1] = {};
    sample("SFX\\L.VAG", 11025, 0, 0x1001);
    text(31, "GONE.DAT");
    cmd(29, {});
    send();
    EXPECT_EQ(irx.files[1].size, fx_vag(4).size());
}

// A sample is found only in an archive on the disc device, and a record
// without a rate is not looked up.
TEST_F(Server, WhereSamplesAreFound)
{
    disc({{"SFX\\A.VAG", fx_vag(4)}});
    struct Row {
        const char *path;
        int rate;
        bool found;
    } rows[] = {
        {"cdrom0:\\SOUND\\", 22050, true},
        {"\\SOUND\\", 22050, false},
        {"cdrom0:\\SOUND\\", 0, false},
    };
    for (const Row &r : rows) {
        om_kasound_init(&vfs, clock);
        text(7, r.path);
        text(30, "SFX.DAT");
        sample("SFX\\A.VAG", r.rate, 1, 0x1000);
        cmd(12, {});
        send();
        EXPECT_NE(irx.global_dat, nullptr) << r.path;
        EXPECT_EQ(irx.files[0].size, r.found ? fx_vag(4).size() : 0u) << r.path << " " << r.rate;
        EXPECT_EQ(irx.resolved, r.found) << r.path << " " << r.rate;
    }
}

// The packet walk stops at a malformed command; the commands before it ran.
TEST_F(Server, PacketWalk)
{
    disc({});
    boot({});
    struct Row {
        const char *what;
        std::vector<uint16_t> words;
        int bytes;                  // 0: all the words
        uint16_t pitch9, pitch10;
    } rows[] = {
        {"two commands", {2, 3, 2, 9, 0x100, 3, 2, 10, 0x200}, 0, 0x100, 0x200},
        {"negative n", {2, 3, 2, 9, 0x100, 3, 0xFFFF, 10, 0x200}, 0, 0x100, 0},
        {"n past the end", {2, 3, 2, 9, 0x100, 3, 3, 10, 0x200}, 0, 0x100, 0},
        {"count larger than the packet", {5, 3, 2, 9, 0x100}, 0, 0x100, 0},
        {"negative count", {0xFFFF, 3, 2, 9, 0x100}, 0, 0, 0},
        {"under 6 bytes", {1, 11, 0}, 4, 0, 0},
        {"unknown ids skipped", {3, 8, 1, 0, 40, 0, 3, 2, 10, 0x200}, 0, 0, 0x200},
    };
    for (const Row &r : rows) {
        om_irx_set_pitch(9, 0);
        om_irx_set_pitch(10, 0);
        int bytes = r.bytes ? r.bytes : (int)(2 * r.words.size());
        om_kasound_rpc(0, r.words.data(), bytes, reply, sizeof reply);
        EXPECT_EQ(voice_param(SD_VP_PITCH, 9), r.pitch9) << r.what;
        EXPECT_EQ(voice_param(SD_VP_PITCH, 10), r.pitch10) << r.what;
    }
    // Another function number runs no commands but still replies.
    uint16_t w[] = {1, 3, 2, 9, 0x300};
    memset(reply, 0xEE, sizeof reply);
    om_kasound_rpc(1, w, sizeof w, reply, 8);
    EXPECT_EQ(voice_param(SD_VP_PITCH, 9), 0);
    EXPECT_EQ(reply[8], 0xEE);
}

// The status block: rebuilt by command 9 only, key status two bits a voice.
TEST_F(Server, StatusBlock)
{
    disc({});
    boot({});
    irx.key_status[17] = 2;
    irx.transfer_busy = 1;
    irx.result = OM_IRX_BUSY;
    irx.slot[2].state = 1;
    cmd(33, {});
    send();
    EXPECT_EQ(field(OM_IRX_R_STOP_ALL), 0) << "no command 9 yet";
    cmd(33, {});
    cmd(9, {0xffff});
    send();
    EXPECT_EQ(field(OM_IRX_R_STOP_ALL), 1);
    EXPECT_EQ(((uint32_t)field(OM_IRX_R_KEYS + 4) >> 28) & 3, 2u);
    EXPECT_EQ(field(OM_IRX_R_REQUEST), -1);
    frame();
    EXPECT_EQ(field(OM_IRX_R_STOP_ALL), 0) << "the tick stopped everything";
    EXPECT_EQ(((uint32_t)field(OM_IRX_R_KEYS + 4) >> 28) & 3, 0u);
    EXPECT_EQ(field(OM_IRX_R_TRANSFER), 0);
    EXPECT_EQ(field(OM_IRX_R_RESULT), 0);
    EXPECT_EQ(field(OM_IRX_R_STREAMS), 0);
    // The first four slots, here slot 1 with the disc reading for it.
    om_irx_slot_s *s = &irx.slot[1];
    s->state = 1;
    s->voice = 9;
    s->sample_id = 0x33;
    s->half = 1;
    s->env_level = 0x1234;
    irx.cd.state = 2;
    irx.cd.slot = 1;
    cmd(9, {0xffff});
    send();
    irx.cd.state = 0;
    EXPECT_EQ(field(OM_IRX_R_CD_ACCESS), 2 << 2);
    EXPECT_EQ(field(OM_IRX_R_STREAMS), 2);
    EXPECT_EQ(field(OM_IRX_R_VOICE + 4), 9);
    EXPECT_EQ(field(OM_IRX_R_ID + 4), 0x33);
    EXPECT_EQ(field(OM_IRX_R_HALF + 4), 1);
    EXPECT_EQ(field(OM_IRX_R_ENV + 4), 0x1234);
}

// The commands of one call share one argument buffer: a shorter command
// reads only its own words of it.
TEST_F(Server, ShortArgumentsReadNoLeftovers)
{
    disc({});
    boot({});
    sample("SFX\\A.VAG", 22050, 1, 0x1000);
    cmd(26, {'B' | 'X' << 8});      // a name and nothing else
    text(30, "ABCDEFGHIJ");
    cmd(31, {'K' | 'L' << 8, 'M' | 'N' << 8});     // no NUL in its two words
    send();
    ASSERT_EQ(irx.sample_count, 2);
    EXPECT_STREQ(irx.samples[1].name, "BX");
    EXPECT_EQ(irx.samples[1].rate, 0);
    EXPECT_EQ(irx.samples[1].id, 0);
    EXPECT_STREQ(irx.level_name, "KLMN");
}

}    // namespace
