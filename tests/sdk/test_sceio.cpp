/*
 * Drives the console's file, drive, module and vblank calls on the host and checks their return
 * codes. The SceIo fixture mounts a temporary disc folder, hands it to the shim that owns the
 * descriptor table, and collects port log lines in g_lines. The shim keeps a pointer to the file
 * system it was given, so each test that attaches one detaches it with om_shim_file_init(nullptr)
 * before that object goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "port/host/om_game.h"
#include "port/host/om_log.h"
#include "port/host/om_stubs.h"
#include "port/sound/om_kasound.h"
#include "sdk/sceio.h"
#include "sdk/scesif.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace {

std::vector<std::string> g_lines;

void capture(void *, int category, int, const char *message)
{
    if (category == OM_LOG_PORT)
        g_lines.push_back(message);
}

// A disc folder with a few files and a host0 folder, behind the calls.
class SceIo : public ::testing::Test {
protected:
    std::string dir;
    om_vfs_s vfs = {};
    void SetUp() override
    {
        // The running test's name is part of the path, so tests of this fixture do not share
        // files. The paths built from dir rely on it ending in a slash.
        dir = fx_tmp(std::string("test_sceio/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fx_write(dir + "disc/A.BIN", "0123456789");
        fx_write(dir + "disc/LEVELS/B.GSC", "b");
        ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, (dir + "disc").c_str())) << SDL_GetError();
        vfs.host0 = SDL_strdup((dir + "host0/").c_str());
        // The file calls on the real file system, telling the real sound
        // driver when the disc was read.
        om_test_services_files();
        om_sound_services.cd_moved = om_kasound_cd_moved;
        om_shim_file_init(&vfs);
        g_lines.clear();
        SDL_SetLogPriority(OM_LOG_PORT, SDL_LOG_PRIORITY_TRACE);
        SDL_SetLogOutputFunction(capture, nullptr);
    }
    void TearDown() override
    {
        // Detaching comes first: it closes the descriptors a test left open while the file system
        // behind them still exists.
        om_shim_file_init(nullptr);
        om_vfs_shutdown(&vfs);
    }
};

TEST_F(SceIo, DescriptorsRunOutAtSixteen)
{
    for (int i = 0; i < OM_SHIM_FDS; i++)
        EXPECT_EQ(i, sceOpen("cdrom0:\\A.BIN;1", SCE_RDONLY));
    EXPECT_EQ(SCE_EMFILE, sceOpen("cdrom0:\\A.BIN;1", SCE_RDONLY));
    // A missing file also answers SCE_EMFILE here, not SCE_ENOENT: a full table is noticed before
    // the path matters.
    EXPECT_EQ(SCE_EMFILE, sceOpen("cdrom0:\\MISSING;1", SCE_RDONLY));
    EXPECT_EQ(0, sceClose(7));
    // Slot 7 is the only free one, so the new file must get the number that was just closed.
    EXPECT_EQ(7, sceOpen("cdrom0:\\LEVELS\\B.GSC;1", SCE_RDONLY));
    // A new file system closes what the old one opened.
    om_shim_file_init(&vfs);
    for (om_vfs_file_s *f : om_shim_fds)
        EXPECT_EQ(nullptr, f);
    EXPECT_EQ(&vfs, om_shim_file_vfs());
    om_shim_file_init(nullptr);
    EXPECT_EQ(SCE_ENOENT, sceOpen("cdrom0:\\A.BIN;1", SCE_RDONLY));
}

TEST_F(SceIo, FailedOpensLeaveTheSlotFree)
{
    EXPECT_EQ(0, sceOpen("cdrom0:\\A.BIN;1", SCE_RDONLY));
    EXPECT_EQ(SCE_ENOENT, sceOpen("cdrom0:\\MISSING;1", SCE_RDONLY));
    EXPECT_EQ(SCE_ENOENT, sceOpen("cdrom0:\\A.BIN;1", SCE_WRONLY));
    EXPECT_EQ(SCE_ENOENT, sceOpen("cdrom9:\\A.BIN;1", SCE_RDONLY));
    // Slot 0 is held by the first open. The three failures, a missing file, writing to the disc
    // and an unknown device, must leave slot 1 empty for the next open.
    EXPECT_EQ(nullptr, om_shim_fds[1]);
    EXPECT_EQ(1, sceOpen("cdrom0:\\LEVELS\\B.GSC;1", SCE_RDONLY));
}

TEST_F(SceIo, BadDescriptorsAreLoggedOnceInTheRun)
{
    int fd = sceOpen("cdrom0:\\A.BIN;1", SCE_RDONLY);
    ASSERT_EQ(0, fd);
    EXPECT_EQ(0, sceClose(fd));
    // The first bad close writes the log line. The three bad closes and the seek after it also
    // answer 0 but add no line, so g_lines names descriptor 0 alone.
    EXPECT_EQ(0, sceClose(fd));
    EXPECT_EQ(0, sceClose(fd));
    EXPECT_EQ(0, sceClose(16));
    EXPECT_EQ(0, sceClose(-1));
    EXPECT_EQ(0, sceLseek(3, 0, 0));
    EXPECT_EQ(std::vector<std::string>{"sceClose: no open file 0"}, g_lines);
}

TEST_F(SceIo, ReadsWritesAndSeeks)
{
    int fd = sceOpen("cdrom0:\\A.BIN;1", SCE_RDONLY);
    ASSERT_EQ(0, fd);
    char buf[16] = {};
    om_kasound.head_lost = false;
    EXPECT_EQ(0, sceRead(fd, buf, 0));
    EXPECT_TRUE(om_kasound.head_lost); // even an empty read moves the head
    om_kasound.head_lost = false;
    // Reads on descriptors that are not open, past the table or negative fail before the drive is
    // touched, so head_lost stays false.
    EXPECT_EQ(SCE_EBADF, sceRead(5, buf, 4));
    EXPECT_EQ(SCE_EBADF, sceRead(16, buf, 4));
    EXPECT_EQ(SCE_EBADF, sceRead(-3, buf, 4));
    EXPECT_FALSE(om_kasound.head_lost);
    EXPECT_EQ(4, sceRead(fd, buf, 4));
    EXPECT_EQ("0123", std::string(buf, 4));
    // The file has 10 bytes, so 2 before the end is position 8. A read of 16 then gets only the
    // last 2 bytes, and the next one gets 0 at the end.
    EXPECT_EQ(8, sceLseek(fd, -2, 2));
    EXPECT_EQ(2, sceRead(fd, buf, 16));
    EXPECT_EQ(0, sceRead(fd, buf, 16));
    EXPECT_EQ(3, sceLseek(fd, 3, 0));
    EXPECT_EQ(5, sceLseek(fd, 2, 1));
    EXPECT_EQ(SCE_EIO, sceLseek(fd, 0, 3));
    // Both an unknown origin and a target before the start of the file give SCE_EIO.
    EXPECT_EQ(SCE_EIO, sceLseek(fd, -20, 0));
    EXPECT_EQ(SCE_EIO, sceWrite(fd, "x", 1));
    EXPECT_EQ(SCE_EBADF, sceWrite(9, "x", 1));
    // The 7 is a marker: the busy request overwrites it with 0, while request 2 succeeds and
    // leaves it alone.
    int busy = 7;
    EXPECT_EQ(0, sceIoctl(fd, SCE_CD_BUSY_STATUS, &busy));
    EXPECT_EQ(0, busy);
    busy = 7;
    EXPECT_EQ(0, sceIoctl(fd, 2, &busy));
    EXPECT_EQ(7, busy);
    EXPECT_EQ(0, sceIoctl(fd, SCE_CD_BUSY_STATUS, nullptr));
    EXPECT_EQ(0, sceClose(fd));
}

TEST_F(SceIo, OpenFlagsChooseTheMode)
{
    // The game's lower-case path with a backslash ends up as upper-case SAVE/OUT.TXT on the host.
    const std::string out = dir + "host0/SAVE/OUT.TXT";
    int fd = sceOpen("host0:save\\out.txt", SCE_RDWR);
    ASSERT_LE(0, fd);
    EXPECT_EQ(5, sceWrite(fd, "hello", 5));
    EXPECT_EQ(0, sceWrite(fd, "x", 0));
    sceClose(fd);
    EXPECT_EQ("hello", fx_read(out));
    // SCE_APPEND keeps the 5 bytes already there, so 3 more make the 8 read back below.
    fd = sceOpen("host0:save\\out.txt", SCE_WRONLY | SCE_APPEND);
    ASSERT_LE(0, fd);
    EXPECT_EQ(3, sceWrite(fd, "abc", 3));
    sceClose(fd);
    EXPECT_EQ("helloabc", fx_read(out));
    fd = sceOpen("host0:save\\out.txt", SCE_RDONLY);
    ASSERT_LE(0, fd);
    char buf[16];
    EXPECT_EQ(8, sceRead(fd, buf, 16));
    sceClose(fd);
    // Without SCE_APPEND, a write-only open empties the file even when nothing is written.
    fd = sceOpen("host0:save\\out.txt", SCE_WRONLY);
    ASSERT_LE(0, fd);
    sceClose(fd);
    EXPECT_EQ("", fx_read(out));
}

TEST(SceCd, DriveCallsSucceedAtOnce)
{
    EXPECT_EQ(1, sceCdInit(0));
    EXPECT_EQ(1, sceCdMmode(2));
    EXPECT_EQ(SCE_CD_READY, sceCdDiskReady(0));
    EXPECT_EQ(0, sceFsReset());
}

TEST(SceSif, NoIoProcessorModules)
{
    om_stub_set_continue(true);
    sceSifInitRpc(0);
    EXPECT_EQ(1, sceSifRebootIop("cdrom0:\\IOP.IMG;1"));
    EXPECT_EQ(1, sceSifSyncIop());
    uint32_t before = om_stub_count.load();
    EXPECT_EQ(-1, sceSifLoadModule("cdrom0:\\SIO2MAN.IRX;1", 0, nullptr));
    EXPECT_EQ(-1, sceSifLoadModule("cdrom0:\\PADMAN.IRX;1", 0, nullptr));
    // Two loads of different modules both fail but raise the stub count by one, not two.
    EXPECT_EQ(before + 1, om_stub_count.load());
}

TEST(SceGs, SyncWaitsOneVblankAndGivesItsParity)
{
    ASSERT_TRUE(om_game_init(true, 60));
    uint64_t before = om_game_edges();
    int a = sceGsSyncV(0);
    // The result is the low bit of the edge count: a wait ending on edge 5 gives 1, and the next,
    // ending on edge 6, gives 0.
    EXPECT_EQ((int)(om_game_edges() & 1), a);
    EXPECT_GT(om_game_edges(), before);
    int b = sceGsSyncV(0);
    EXPECT_NE(a, b);
    om_game_shutdown();
}

TEST(DiscRegion, NtscOnlyForAnNtscManifest)
{
    om_shim_file_init(nullptr);
    EXPECT_FALSE(om_disc_ntsc());
    om_manifest_s pal = {}, ntsc = {};
    pal.region = "PAL";
    ntsc.region = "NTSC";
    om_vfs_s v = {};
    om_shim_file_init(&v);
    // A file system without a manifest counts as not NTSC, as does having no file system at all.
    EXPECT_FALSE(om_disc_ntsc());
    v.manifest = &pal;
    EXPECT_FALSE(om_disc_ntsc());
    v.manifest = &ntsc;
    EXPECT_TRUE(om_disc_ntsc());
    // v and the manifests live on this stack, so the shim has to drop its pointer before they go.
    om_shim_file_init(nullptr);
}

} // namespace
