// The driver's disc reads: the drive's timing, how a request becomes
// chunks, the loop wrap, and reads that fail.
#include <fcntl.h>
#include <unistd.h>

#include "tests/port/sound/kasound/fx_server.h"

namespace {

using Disc = ServerFixture;

const om_dat_s *const A = (const om_dat_s *)0x1000, *const B = (const om_dat_s *)0x2000;

TEST(DriveTiming, SeekCosts)
{
    struct Row {
        const char *what;
        bool lost;
        const om_dat_s *archive;
        uint32_t target, ahead;
        uint64_t idle;              // cycles since the last access ended
        uint64_t cost;
        uint32_t r;
    } rows[] = {
        {"a game file was read in between", true, A, 100, 0, 1000000, 3686400, 0},
        {"another archive", false, B, 100, 0, 1000000, 3686400, 0},
        {"8 sectors on", false, A, 108, 0, 1000000, 1105920, 0},
        {"4,370 sectors on", false, A, 4470, 0, 1000000, 1105920, 0},
        {"4,371 sectors on", false, A, 4471, 0, 1000000, 3686400, 0},
        {"8 sectors back", false, A, 92, 0, 1000000, 1105920, 0},
        {"the next sector at once", false, A, 100, 0, 0, 216037, 0},
        {"one sector's idle time short", false, A, 100, 0, 47719, 216037, 0},
        {"one sector read ahead", false, A, 100, 0, 47720, 0, 1},
        {"3 on, 5 read ahead", false, A, 103, 0, 5 * 47720, 0, 2},
        {"3 on, 3 read ahead", false, A, 103, 0, 3 * 47720, 216037, 0},
        {"3 back", false, A, 97, 0, 10 * 47720, 216037, 0},
        {"read-ahead stops at 16", false, A, 102, 0, 40 * 47720, 0, 14},
        {"read ahead left over, no idle", false, A, 101, 4, 0, 0, 3},
    };
    for (const Row &r : rows) {
        om_kasound.head_lost = r.lost;
        om_kasound.last_archive = A;
        om_kasound.last_sector = 100;
        om_kasound.ahead = r.ahead;
        om_kasound.last_end = 5000000;
        uint32_t ahead = 99;
        EXPECT_EQ(om_irx_seek_cost(r.archive, r.target, 5000000 + r.idle, &ahead), r.cost) << r.what;
        EXPECT_EQ(ahead, r.r) << r.what;
    }
}

// The slot of sample 0 set up for a read at pos, and the chunks that each
// disc step reads: (through the sector buffer, bytes).
struct Chunk {
    bool bounce;
    uint32_t bytes;
    bool operator==(const Chunk &o) const { return bounce == o.bounce && bytes == o.bytes; }
};

int handled;
void handler(int, int ok)
{
    handled += ok;
}

struct Reads : ServerFixture {
    std::string file;

    void start(uint32_t size, int loop)
    {
        file = fx_file(size);
        disc({{"SFX\\M.VAG", file}});
        boot({{"SFX\\M.VAG", 22050, loop, 0x10}});
        ASSERT_EQ(StartStream(0, 0, 0, 0, 0x10, 0, 2, 0), 0);
        handled = 0;
    }

    void from(uint32_t pos)
    {
        om_irx_slot_s *s = &irx.slot[0];
        s->file_pos = pos;
        s->bytes_left = s->file_size - pos;
        s->fill = s->staging;
    }

    std::vector<Chunk> run()
    {
        std::vector<Chunk> chunks;
        for (int i = 0; i < 100 && irx.cd.state; i++) {
            om_irx_disc_ready();
            if (irx.cd.state)
                chunks.push_back({irx.cd.bounce, irx.cd.chunk});
        }
        return chunks;
    }
};

TEST_F(Reads, AnUnalignedStartGoesThroughTheSectorBuffer)
{
    start(100000, 1);
    from(1000);
    LoadDataFromDisk(0, 6000, handler);
    EXPECT_EQ(irx.cd.state, 1);
    EXPECT_EQ(irx.disc_idle, 0);
    std::vector<Chunk> want = {{true, 1048}, {false, 4096}, {true, 856}};
    EXPECT_EQ(run(), want);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(irx.disc_idle, 1);
    EXPECT_EQ(memcmp(irx.slot[0].staging, file.data() + 1000, 6000), 0);
    EXPECT_EQ(irx.slot[0].file_pos, 7000u);
    EXPECT_EQ(irx.slot[0].bytes_left, 93000u);
}

// The end of a looping file inside an unaligned sector: the chunk stops at
// the file's end and the request goes on from byte 48.
TEST_F(Reads, AnUnalignedEndOfALoopingFile)
{
    start(100000, 0);
    from(99000);
    LoadDataFromDisk(0, 1500, handler);
    std::vector<Chunk> want = {{true, 1000}, {true, 500}};
    EXPECT_EQ(run(), want);
    std::string expect = file.substr(99000, 1000) + file.substr(48, 500);
    expect[1000 - 15] = expect[1000 - 31] = 0;      // the file's end flags, cleared
    EXPECT_TRUE(std::string((const char *)irx.slot[0].staging, 1500) == expect);
    EXPECT_EQ(irx.slot[0].file_pos, 548u);
}

// What a read does not find on the disc reads as zeros.
TEST_F(Reads, MissingBytesReadAsZeros)
{
    start(5000, 1);
    struct Row {
        const char *what;
        bool archive;
        uint32_t sector;        // from the sample's first sector
        uint32_t found;         // bytes of the file in the sector
    } rows[] = {
        {"inside the file", true, 0, 2048},
        {"past the archive's end", true, 1000, 0},
        {"no archive", false, 0, 0},
    };
    for (const Row &r : rows) {
        uint8_t b[2048];
        memset(b, 0xEE, sizeof b);
        irx.cd.archive = r.archive ? irx.slot[0].archive : nullptr;
        uint32_t sector = irx.slot[0].first_sector + r.sector;
        EXPECT_EQ(om_irx_cd_read(sector, 1, b), 1) << r.what;
        EXPECT_EQ(memcmp(b, file.data(), r.found), 0) << r.what;
        for (uint32_t i = r.found; i < sizeof b; i++)
            ASSERT_EQ(b[i], 0) << r.what << " " << i;
        EXPECT_EQ(om_kasound.last_sector, sector + 1) << r.what;
    }
}

// A looping file read in half-buffer requests wraps to its first data byte
// inside a request; what reaches the buffer is continuous there, and the
// file's last two blocks no longer stop the voice.
TEST_F(Reads, ALoopingFileWrapsToByte48)
{
    start(100000, 0);
    std::string want = file.substr(48);
    want += file.substr(48);
    uint32_t offset = 0;
    for (int request = 0; request < 4; request++) {
        irx.slot[0].fill = irx.slot[0].staging;
        uint32_t left = irx.slot[0].bytes_left;
        LoadDataFromDisk(0, 27520, handler);
        run();
        std::string got((const char *)irx.slot[0].staging, 27520), expect = want.substr(offset, 27520);
        if (left < 27520) {
            EXPECT_EQ(got[left - 15], 0);
            EXPECT_EQ(got[left - 31], 0);
            got[left - 15] = expect[left - 15];
            got[left - 31] = expect[left - 31];
        }
        EXPECT_TRUE(got == expect) << "request " << request;
        offset += 27520;
    }
    EXPECT_EQ(handled, 4);
    EXPECT_EQ(irx.slot[0].file_pos, 48u + 4 * 27520 - 99952);
    EXPECT_EQ(irx.slot[0].bytes_left, 100000u - irx.slot[0].file_pos);
}

// A file played once: its end is marked in the data so the voice stops at
// the second-last block.
TEST_F(Reads, TheEndOfAFilePlayedOnce)
{
    // A request for the whole buffer or for exactly the bytes left.
    for (uint32_t length : {55040u, 20000u}) {
        start(20048, 1);
        LoadDataFromDisk(0, length, handler);
        run();
        const uint8_t *b = irx.slot[0].staging;
        EXPECT_EQ(irx.slot[0].loop_mode, OM_LOOP_ENDED) << length;
        EXPECT_EQ(b[20000 - 15], 7) << length;
        EXPECT_EQ(b[20000 - 31], 1) << length;
        EXPECT_EQ(memcmp(b, file.data() + 48, 20000 - 32), 0) << length;
        om_kasound_init(nullptr, nullptr);
        om_vfs_shutdown(&vfs);
    }
    start(20048, 1);
    LoadDataFromDisk(0, 55040, handler);
    run();
    // Once the end has been read, a request calls its handler at once.
    handled = 0;
    LoadDataFromDisk(0, 27520, handler);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(irx.cd.state, 0);
}

// A request while another runs changes nothing.
TEST_F(Reads, OneOperationAtATime)
{
    start(100000, 1);
    LoadDataFromDisk(0, 6000, handler);
    om_irx_cd_op_s before = irx.cd;
    om_irx_slot_s keep = irx.slot[1];
    irx.slot[1] = irx.slot[0];
    LoadDataFromDisk(1, 100, handler);
    irx.slot[1] = keep;
    EXPECT_EQ(memcmp(&before, &irx.cd, sizeof before), 0);
}

// The drive's time of each step: a seek after another file pays 100 ms,
// the reads of a request follow at the sectors' speed.
TEST_F(Reads, StepsArmTheDiscTimer)
{
    start(100000, 1);
    uint64_t now = om_spu2_cycle();
    om_kasound_cd_moved();
    LoadDataFromDisk(0, 6000, handler);
    EXPECT_EQ(om_kasound.disc_timer, now + 3686400);
    EXPECT_EQ(om_kasound.last_sector, at[0] / 2048);
    // The first read comes less than a sector's idle time after the seek.
    om_spu2_run_to(now + 3686400 + 1000);
    om_irx_disc_ready();
    EXPECT_EQ(om_kasound.disc_timer, om_spu2_cycle() + 216037 + 53912);
    // The next sector before the last read has ended: a short seek again.
    uint64_t t = om_spu2_cycle();
    om_irx_disc_ready();
    EXPECT_EQ(om_kasound.disc_timer, t + 216037 + 53912);
    // After a long pause the read-ahead pays for itself.
    t = om_kasound.last_end + 10 * 47720;
    om_spu2_run_to(t);
    om_irx_disc_ready();
    EXPECT_EQ(om_kasound.disc_timer, t + 6192);
    EXPECT_EQ(om_kasound.ahead, 9u);
    // A request seeks to the sector of its file position.
    run();
    from(5000);
    LoadDataFromDisk(0, 100, handler);
    EXPECT_EQ(om_kasound.last_sector, at[0] / 2048 + 2);
}

// Reads that fail: the chunk is read again at the next tick; after eight
// failures it counts as zeros, with one warning, and the request ends.
struct Faults : Reads {
    int fd = -1, saved = -1;
    static inline std::vector<std::string> warnings;
    static void log(void *, int, int priority, const char *message)
    {
        if (priority == SDL_LOG_PRIORITY_WARN)
            warnings.push_back(message);
    }
    void fail()
    {
        fd = om_sdl3_io_fd(irx.global_dat->file->io);
        saved = dup(fd);
        int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        ASSERT_GE(dup2(dir, fd), 0);     // reading a folder fails
        close(dir);
    }
    void heal()
    {
        dup2(saved, fd);
        close(saved);
    }
    void SetUp() override
    {
        Reads::SetUp();
        warnings.clear();
        SDL_GetLogOutputFunction(&before, &before_data);
        SDL_SetLogPriorities(SDL_LOG_PRIORITY_WARN);
        SDL_SetLogOutputFunction(log, nullptr);
    }
    void TearDown() override
    {
        SDL_SetLogOutputFunction(before, before_data);
        SDL_ResetLogPriorities();
        Reads::TearDown();
    }
    SDL_LogOutputFunction before = nullptr;
    void *before_data = nullptr;
};

TEST_F(Faults, AFailedReadIsTriedAgain)
{
    start(100000, 1);
    from(1000);
    LoadDataFromDisk(0, 6000, handler);
    fail();
    for (int i = 1; i <= 3; i++) {
        om_irx_disc_ready();
        EXPECT_EQ(irx.cd.tries, i);
        EXPECT_EQ(irx.disc_ready, 1);
        EXPECT_EQ(irx.cd.chunk, 0u);
    }
    heal();
    om_irx_disc_ready();
    EXPECT_EQ(irx.cd.tries, 0) << "the next chunk gets its own tries";
    run();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(memcmp(irx.slot[0].staging, file.data() + 1000, 6000), 0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Faults, AnUnreadableChunkEndsAsZerosAfterEightTries)
{
    start(100000, 1);
    from(1000);
    memset(irx.slot[0].staging, 0xEE, 6000);
    LoadDataFromDisk(0, 6000, handler);
    fail();
    int steps = 0;
    while (irx.cd.state && steps < 100) {
        om_irx_disc_ready();
        steps++;
    }
    heal();
    EXPECT_EQ(steps, 3 * 8 + 1);
    EXPECT_EQ(handled, 1);
    for (int i = 0; i < 6000; i++)
        ASSERT_EQ(irx.slot[0].staging[i], 0) << i;
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("SFX.DAT: sectors at byte " + std::to_string(at[0])), std::string::npos) << warnings[0];
}

// Through the server: a whole-sample load whose every read fails still
// ends, so the client's wait for it ends.
TEST_F(Faults, AResidentLoadOfAnUnreadableFileEnds)
{
    disc({{"SFX\\A.VAG", fx_vag(250)}});
    boot({{"SFX\\A.VAG", 22050, 1, 0x1000}}, false);
    fail();
    cmd(6, {0x1000, 0});
    send();
    for (int i = 0; i < 10 && irx.transfer_busy; i++)
        frame();
    heal();
    EXPECT_EQ(irx.transfer_busy, 0);
    EXPECT_EQ(irx.write_address, 0x48310u + 250 * 16 + 48);
    EXPECT_FALSE(warnings.empty());
}

// With the waits off each call drives a busy load by 16 more ticks: one
// starts the load, eight end the seek and fail the first chunk, seven fail
// the second.
TEST_F(Faults, ACallAddsSixteenTicksToABusyLoad)
{
    disc({{"SFX\\A.VAG", fx_vag(250)}});
    boot({{"SFX\\A.VAG", 22050, 1, 0x1000}}, false);
    fail();
    cmd(6, {0x1000, 0});
    send();
    send();
    heal();
    EXPECT_EQ(irx.transfer_busy, 1);
    EXPECT_EQ(irx.cd.tries, 7);
    EXPECT_EQ(warnings.size(), 1u);
}

}    // namespace
