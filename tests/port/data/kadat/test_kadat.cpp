// The engine's archive calls on fixture archives in a disc folder: the header
// record and where it is placed, member handles through the engine file
// layer, whole-member loads of stored and packed members, loose overlay files
// in place of members, and archives that are refused.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/data/om_heap.h"
#include "port/data/kadat/om_kadat.h"
#include "port/host/om_log.h"
#include "sdk/sceio.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/port/data/dat/fx_dat.h"
#include "tests/port/data/rnc/rnc_packer.h"

namespace {

// Messages logged under OM_LOG_LOAD, in the order they came. Tests clear the list just before the
// call they check, because they compare the whole list and an older line would spoil the match.
std::vector<std::string> g_load;

// SetUp installs this as SDL's log output. Lines of other categories are dropped, so unrelated
// logging cannot upset the exact comparisons with g_load.
void output(void *, int category, int, const char *message)
{
    if (category == OM_LOG_LOAD)
        g_load.push_back(message);
}

// Fixture members are passed as strings, so the packed bytes are copied into one by range. That
// keeps the length, and zero bytes inside the stream do not cut it short.
std::string packed_of(const std::string &plain)
{
    std::vector<uint8_t> p = rnc_pack((const uint8_t *)plain.data(), plain.size());
    return std::string(p.begin(), p.end());
}

// Gives the same n letters on every run. With seed 3, index 1 gives 'd' and index 7 gives (21 + 1)
// % 26 = 22, a 'w'. The i / 7 term shifts the pattern along the way, and with this seed the text
// repeats after 182 letters, so a packer has repeats to find.
std::string text_of(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)('a' + (i * seed + i / 7) % 26);
    return s;
}

const om_manifest_s *const no_manifests[] = {nullptr};

// Gives each test its own folder, named after the test, with a fresh disc and a newly mounted file
// system behind the engine's file layer. The engine state involved is global (slots, handles,
// current archive), so SetUp resets it and TearDown closes what a test left open.
class KaDat : public ::testing::Test {
protected:
    std::string root, disc, overlay;
    // The file layer is handed a pointer to this member, so it has to be detached before the
    // member is shut down or cleared.
    om_vfs_s vfs = {};
    // The text behind the packed members; loads are compared with it after unpacking.
    std::string plain1000 = text_of(1000, 3);

    // Creates missing parent folders first, so a test can name a path such as
    // overlay/CHARS.DAT/SUB/B.BIN directly. The path needs at least one slash. A failed ASSERT
    // marks the test as failed but leaves just this helper.
    void write(const std::string &path, const std::string &bytes)
    {
        size_t slash = path.rfind('/');
        ASSERT_EQ(system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()), 0);
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Builds the six-member archive most tests open. The order matters, because tests index the
    // file table: 0 is A.BIN, 1 is SUB\B.BIN, 2 is PK.BIN. The three packed members hold the same
    // stream, which unpacks to 1000 bytes, but their entries claim 1000, 500 and 1200.
    std::string chars()
    {
        std::string pk = packed_of(plain1000);
        return fx_dat({
            {"A.BIN", "hello", 0},
            {"SUB\\B.BIN", std::string(100, 'b'), 0},
            {"PK.BIN", pk, 1, 1000},
            {"LIE.BIN", pk, 1, 500},
            {"ODD.BIN", pk, 1, 1200},
            {"EMPTY.BIN", "", 0},
        });
    }
    void SetUp() override
    {
        const char *base = getenv("OM_TEST_TMP");
        root = std::string(base ? base : "/tmp") + "/test_kadat/" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Files from an earlier run are removed, since a leftover overlay file or archive could
        // change what this run sees.
        ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + root + "'").c_str()), 0);
        disc = root + "disc/";
        overlay = root + "overlay/";
        write(disc + "CHARS.DAT", chars());
        write(disc + "NOTDAT.BIN", std::string(20, 'z'));
        write(disc + "TINY.DAT", "abc");
        std::string bad = chars();
        uint32_t dir_at;
        // The first four bytes of an archive give the position of its directory, so the fixture
        // can be damaged without knowing how long the members are.
        memcpy(&dir_at, bad.data(), 4);
        bad[dir_at] = 0; // the directory's magic
        write(disc + "BADDIR.DAT", bad);
        vfs.known = no_manifests;
        // The disc files are written before the mount. A test that adds an archive later mounts
        // again after writing it.
        ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, disc.c_str())) << SDL_GetError();
        om_test_services_files();
        om_shim_file_init(&vfs);
        SDL_SetLogOutputFunction(output, nullptr);
        SDL_SetLogPriority(OM_LOG_LOAD, SDL_LOG_PRIORITY_VERBOSE);
        // Cleared after the mount, so that nothing logged while mounting is left in the list.
        g_load.clear();
        KaFileInitEx(1, 0);
        KaFileSetCurrentDirectory("");
        kafile_buffering_enabled = 0;
        // With no archive in force, file calls go to the disc until a test calls KaDatSet.
        curr_dat = nullptr;
    }
    void TearDown() override
    {
        // Some tests end with archives open, for instance the slot test, which leaves its table
        // full. They are closed while the file layer is still attached, because their handles
        // belong to it; the detach and the shutdown follow in that order.
        for (om_kadat_s &s : om_kadats)
            if (s.hdr)
                KaDatClose(s.hdr);
        om_shim_file_init(nullptr);
        om_vfs_shutdown(&vfs);
    }
};

TEST_F(KaDat, TheHeaderRecordHoldsTheFileTableAfterItsFields)
{
    // SetUp turned buffering off. Setting it to 1 here gives the later check a value that the open
    // has to put back.
    kafile_buffering_enabled = 1;
    // The name is in lower case while the disc holds CHARS.DAT, so this open also shows that
    // lookup ignores case. With no cursor given, the header comes from the allocator, which the
    // allocated field then records.
    kadathdr_s *hdr = KaDatOpen("chars.dat", nullptr, nullptr);
    ASSERT_TRUE(hdr);
    EXPECT_EQ(kafile_buffering_enabled, 1) << "restored";
    EXPECT_EQ(hdr->magic, -1);
    EXPECT_EQ(hdr->count, 6);
    // The record's fields take 68 bytes and the table follows directly. The same 68 is the base of
    // the size worked out in the next test.
    EXPECT_EQ((uint8_t *)hdr->finfo, (uint8_t *)hdr + 68);
    EXPECT_EQ(hdr->data[0], -1);
    EXPECT_EQ(hdr->data[1], 6);
    EXPECT_EQ(hdr->filetree, nullptr);
    EXPECT_TRUE(hdr->leafnames);
    EXPECT_EQ(hdr->open, 0);
    EXPECT_GE(hdr->handle, 1);
    EXPECT_EQ(hdr->allocated, 1);
    EXPECT_EQ(hdr->mode, 0);
    // The first member starts right after the archive's 8-byte header.
    EXPECT_EQ(hdr->finfo[0].offset, 8);
    EXPECT_EQ(hdr->finfo[0].size, 5);
    EXPECT_EQ(hdr->finfo[2].flags, 1);
    EXPECT_EQ(hdr->finfo[2].unpacked, 1000);
    EXPECT_EQ(KaDatFileFindTree(hdr, "SUB\\B.BIN"), 1);
    EXPECT_EQ(KaDatFileFindTree(hdr, "NONE"), -1);
    KaDatClose(hdr);
    // The pointer is stale here and serves just as a key: the lookup finds no open slot with this
    // header and reports -1.
    EXPECT_EQ(KaDatFileFindTree(hdr, "A.BIN"), -1) << "no slot holds it any more";
}

TEST_F(KaDat, TheHeaderGoesIntoTheCallersBufferOnlyWhenItFits)
{
    alignas(16) static uint8_t buf[4096];
    om_load_buffers[0] = {};
    // Registers the range, so the open can work out how much room is left behind a cursor pointing
    // into it. Entry 0 is cleared first to drop an older registration.
    om_load_buffer(buf, sizeof buf);
    void *cursor = buf;
    int size = 0;
    kadathdr_s *hdr = KaDatOpen("CHARS.DAT", &cursor, &size);
    ASSERT_EQ((void *)hdr, (void *)buf);
    // 68 bytes of fields plus six table entries of 16 bytes make 164. The cursor moves on by the
    // same amount, ready for the next thing loaded into the buffer.
    EXPECT_EQ(size, 68 + 16 * 6);
    EXPECT_EQ(cursor, buf + size);
    EXPECT_EQ(hdr->allocated, 0);
    KaDatClose(hdr);

    // A buffer with too little room left: the block comes from the
    // allocator and the cursor stays; so it does for a buffer of unknown room.
    alignas(16) static uint8_t unknown[4096];
    // The first cursor leaves 64 bytes for a block of 164. The second points into an array that
    // was not registered, so its room cannot be told.
    void *cursors[] = {buf + sizeof buf - 64, unknown};
    for (void *c : cursors) {
        void *at = c;
        // A value no open would report, so the later check shows that size was left untouched.
        size = -1;
        g_load.clear();
        hdr = KaDatOpen("CHARS.DAT", &at, &size);
        ASSERT_TRUE(hdr);
        EXPECT_EQ(at, c);
        EXPECT_EQ(size, -1);
        EXPECT_EQ(hdr->allocated, 1);
        EXPECT_NE((void *)hdr, c);
        ASSERT_EQ(g_load.size(), 1u);
        EXPECT_EQ(g_load[0], "KaDatOpenEx: CHARS.DAT: the directory's 164 bytes do not fit the caller's buffer");
        KaDatClose(hdr);
    }
    om_load_buffers[0] = {};
}

TEST_F(KaDat, RefusedArchivesAndTheSlotLimit)
{
    // In NOTDAT.BIN the directory position is read from four 'z' bytes, 0x7A7A7A7A, which is
    // 2054847098 and far past the file's 20 bytes. TINY.DAT is shorter than the 8-byte header, so
    // no position was read and the message shows -1.
    struct {
        const char *name, *log;
    } rows[] = {
        {"NOTDAT.BIN", "KaDatOpenEx: NOTDAT.BIN: not an archive (header 8 bytes, directory at 2054847098 of 20)"},
        {"TINY.DAT", "KaDatOpenEx: TINY.DAT: not an archive (header 3 bytes, directory at -1 of 3)"},
        {"BADDIR.DAT", "KaDatOpenEx: BADDIR.DAT: bad directory magic"},
    };
    for (auto &r : rows) {
        g_load.clear();
        EXPECT_EQ(KaDatOpen(r.name, nullptr, nullptr), nullptr) << r.name;
        EXPECT_EQ(g_load, std::vector<std::string>{r.log});
    }
    EXPECT_EQ(KaDatOpen("MISSING.DAT", nullptr, nullptr), nullptr);
    // A refusal after the file was opened must give its handle back, or repeated failures would
    // use up the table.
    for (om_vfs_file_s *f : om_shim_fds)
        EXPECT_EQ(f, nullptr) << "every refused archive is closed";
    kadathdr_s *open[OM_KADATS];
    for (int i = 0; i < OM_KADATS; i++)
        ASSERT_TRUE(open[i] = KaDatOpen("CHARS.DAT", nullptr, nullptr)) << i;
    EXPECT_EQ(KaDatOpen("CHARS.DAT", nullptr, nullptr), nullptr) << "a ninth archive";
    // Freeing a slot in the middle is enough for the next open to succeed, so slots are reused and
    // not just handed out in sequence.
    KaDatClose(open[3]);
    EXPECT_TRUE(KaDatOpen("CHARS.DAT", nullptr, nullptr));
}

TEST_F(KaDat, MembersOpenThroughTheFileLayerOneAtATime)
{
    kadathdr_s *hdr = KaDatOpen("CHARS.DAT", nullptr, nullptr);
    ASSERT_TRUE(hdr);
    // Puts the archive in force, so the KaFile calls below look for names in it.
    KaDatSet(hdr);
    int fds_before = 0;
    for (om_vfs_file_s *f : om_shim_fds)
        fds_before += f != nullptr;
    EXPECT_EQ(KaFileSize("SUB\\B.BIN"), 100);
    EXPECT_EQ(KaFileSize("NONE.BIN"), -1);
    int a = KaFileOpen("A.BIN", 0);
    // A member gets one fixed handle value, not a number from the disc file table; hdr->open holds
    // it while the member is open.
    EXPECT_EQ(a, KAFILE_DAT_HANDLE);
    EXPECT_EQ(hdr->open, a);
    EXPECT_EQ(KaDatFileOpen(hdr, "SUB\\B.BIN", 0), 0) << "one member at a time";
    EXPECT_EQ(KaDatFileOpen(hdr, "A.BIN", 1), 0) << "members are read only";
    EXPECT_EQ(KaFileOpenSize(a), 5);
    char buf[16] = {};
    EXPECT_EQ(KaFileRead(a, buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(KaFileSeek(a, 0, 1), 5);
    EXPECT_EQ(KaFilePos(a), 5);
    EXPECT_EQ(KaFileSeek(a, 1, 0), 1);
    EXPECT_EQ(KaFileSeek(a, 0, 1), 1) << "current + 0 stays";
    EXPECT_EQ(KaFileSeek(a, 0, 2), 5) << "the member's end";
    // Offsets from the end count backwards: 5 - 2 = 3. Code that passes a negative offset, as with
    // fseek, would get this wrong.
    EXPECT_EQ(KaFileSeek(a, 2, 2), 3);
    KaFileClose(a);
    EXPECT_EQ(hdr->open, 0);
    int b = KaFileOpen("SUB\\B.BIN", 0);
    EXPECT_EQ(b, KAFILE_DAT_HANDLE);
    KaFileClose(b);
    int fds_after = 0;
    for (om_vfs_file_s *f : om_shim_fds)
        fds_after += f != nullptr;
    EXPECT_EQ(fds_after, fds_before) << "members use the archive's own file";
    // The archive is taken out of force before it is closed, so later file calls do not search a
    // closed header.
    KaDatSet(nullptr);
    KaDatClose(hdr);
}

TEST_F(KaDat, WholeMemberLoads)
{
    kadathdr_s *hdr = KaDatOpen("CHARS.DAT", nullptr, nullptr);
    ASSERT_TRUE(hdr);
    std::vector<char> out(2000, 'x');
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "SUB\\B.BIN", out.data(), 100), 100);
    EXPECT_EQ(std::string(out.data(), 100), std::string(100, 'b'));
    // One byte short gives 0, the same result as an empty or a missing member, so the return value
    // alone does not tell these cases apart.
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "SUB\\B.BIN", out.data(), 99), 0);
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "EMPTY.BIN", out.data(), 99), 0);
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "NONE.BIN", out.data(), 99), 0);
    for (int room : {1000, 1252, 2000}) {
        // Refilled before each load, so the text left by the previous room size cannot pass for a
        // new result.
        std::fill(out.begin(), out.end(), 'x');
        EXPECT_EQ(KaDatFileLoadBuffer(hdr, "PK.BIN", out.data(), room), 1000) << room;
        EXPECT_TRUE(std::string(out.data(), 1000) == plain1000) << room;
    }
    g_load.clear();
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "PK.BIN", out.data(), 999), 0) << "the archive's entry says it does not fit";
    EXPECT_EQ(g_load, std::vector<std::string>{"KaDatFileLoadBuffer: PK.BIN: 1000 bytes do not fit its buffer of 999"});
    // The refusal comes from the table entry alone, and no member is left open behind it.
    EXPECT_EQ(hdr->open, 0);

    // Both members pass the check against their entry and fail later. LIE.BIN claims 500, which
    // fits 999, but its stream's own header says 1000. ODD.BIN claims 1200, which fits 2000, but
    // the stream does not unpack to that size.
    struct {
        const char *name;
        int room;
        const char *text;
    } rows[] = {
        {"LIE.BIN", 999, "KaError - kadat.c(344) : LIE.BIN: unpacked size larger than its buffer (1000, 999)"},
        {"ODD.BIN", 2000, "KaError - kadat.c(344) : ODD.BIN: unpacked size differs from the archive's (0, 1200)"},
    };
    for (auto &r : rows) {
        std::string text = fatal_catch::of([&] { KaDatFileLoadBuffer(hdr, r.name, out.data(), r.room); });
        EXPECT_EQ(text, r.text);
        // A fatal error ends the load early, so the handle in hdr->open is closed here. With a
        // member still open, the next row's open would be refused.
        KaDatFileClose(hdr->open);
    }

    // The engine's whole-file load asks the archive in force first, and caps
    // the room to what is left in a load buffer.
    KaDatSet(hdr);
    static char lb[1500];
    om_load_buffers[0] = {};
    om_load_buffer(lb, sizeof lb);
    // The caller claims 1000000 bytes of room, but lb is registered with 1500, and that is the
    // limit used.
    EXPECT_EQ(KaFileLoadBuffer("PK.BIN", lb, 1000000), 1000);
    EXPECT_TRUE(std::string(lb, 1000) == plain1000);
    g_load.clear();
    // Starting 600 bytes in leaves 1500 - 600 = 900, too little for 1000. The archive's loader
    // logs this and returns 0; the engine's load then goes on to its ordinary path, where the same
    // shortage is fatal.
    std::string text = fatal_catch::of([&] { KaFileLoadBuffer("PK.BIN", lb + 600, 1000000); });
    EXPECT_EQ(g_load, std::vector<std::string>{"KaDatFileLoadBuffer: PK.BIN: 1000 bytes do not fit its buffer of 900"});
    EXPECT_EQ(text, "KaError - kadat.c(344) : PK.BIN: unpacked size larger than its buffer (1000, 900)")
        << "the member opened again through the file layer";
    KaDatFileClose(hdr->open);
    om_load_buffers[0] = {};
    KaDatSet(nullptr);
}

TEST_F(KaDat, LooseOverlayFilesReplaceMembers)
{
    write(overlay + "CHARS.DAT/A.BIN", "a loose file");
    write(overlay + "CHARS.DAT/PK.BIN", "not packed at all");
    write(overlay + "CHARS.DAT/SUB/B.BIN", "sub");
    // The overlay has to be in place before the archive opens, because the table entries are
    // changed during the open. Loose files sit in a folder named after the archive, and a
    // backslash in a member name becomes a subfolder.
    ASSERT_TRUE(om_vfs_overlay(&vfs, overlay.c_str(), nullptr, nullptr)) << SDL_GetError();
    kadathdr_s *hdr = KaDatOpen("CHARS.DAT", nullptr, nullptr);
    ASSERT_TRUE(hdr);
    uint32_t loose = 0;
    for (const om_kadat_s &s : om_kadats)
        if (s.hdr == hdr)
            loose = s.nloose;
    EXPECT_EQ(loose, 3u);
    // "not packed at all" has 17 characters. Both sizes take that value and the packed flag is
    // cleared, so a load copies the loose file and does not try to unpack it.
    EXPECT_EQ(hdr->finfo[2].size, 17);
    EXPECT_EQ(hdr->finfo[2].unpacked, 17);
    EXPECT_EQ(hdr->finfo[2].flags, 0);
    EXPECT_EQ(hdr->finfo[2].offset, hdr->finfo[1].offset + 100) << "the offset stays";
    int h = KaDatFileOpen(hdr, "PK.BIN", 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(KaDatFileOpenSize(h), 17);
    char buf[32] = {};
    // A read of 32 stops at the loose file's 17 bytes, and not at the end of the member it
    // replaces.
    EXPECT_EQ(KaDatFileRead(h, buf, 32), 17);
    EXPECT_EQ(KaDatFileSeek(h, 4, 2), 13);
    EXPECT_EQ(KaDatFilePos(h), 13);
    KaDatFileClose(h);
    std::vector<char> out(64, 0);
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "PK.BIN", out.data(), 64), 17) << "loaded as it is";
    EXPECT_STREQ(out.data(), "not packed at all");
    EXPECT_EQ(KaDatFileLoadBuffer(hdr, "SUB\\B.BIN", out.data(), 64), 3);
    // Just three bytes are compared, since the rest of the buffer still holds the text of the load
    // before.
    EXPECT_EQ(std::string(out.data(), 3), "sub");
    KaDatClose(hdr);
}

// A loose file replaces a member only while its size fits the archive's
// 32-bit entry: from 2 GiB on it is left out and the member stays. The
// files are sparse, so they cost no disc space.
TEST_F(KaDat, LooseFilesOfTwoGibibytesAndMoreLeaveTheMemberAlone)
{
    std::string host = overlay + "CHARS.DAT/A.BIN";
    write(host, "");
    ASSERT_TRUE(om_vfs_overlay(&vfs, overlay.c_str(), nullptr, nullptr)) << SDL_GetError();
    struct case_s {
        int64_t size;
        bool used;
    };
    // 2147483647 is the largest value a signed 32-bit size can hold; one more would turn negative
    // in the entry.
    const case_s cases[] = {{2147483647LL, true}, {2147483648LL, false}, {2147483649LL, false}};
    for (const case_s &c : cases) {
        ASSERT_EQ(truncate(host.c_str(), (off_t)c.size), 0) << host;
        g_load.clear();
        kadathdr_s *hdr = KaDatOpen("CHARS.DAT", nullptr, nullptr);
        ASSERT_TRUE(hdr) << c.size;
        // 5 is the size of "hello", the archived member. The cast is made just for the case that
        // fits.
        int32_t want = c.used ? (int32_t)c.size : 5;
        EXPECT_EQ(hdr->finfo[0].size, want) << c.size;
        int h = KaDatFileOpen(hdr, "A.BIN", 0);
        ASSERT_NE(h, 0) << c.size;
        EXPECT_EQ(KaDatFileOpenSize(h), want) << c.size;
        KaDatFileClose(h);
        // Other load messages may appear during the open, so the lines about size are picked out
        // before comparing.
        std::vector<std::string> warned;
        for (const std::string &l : g_load)
            if (l.find("too large") != std::string::npos)
                warned.push_back(l);
        std::vector<std::string> expected;
        if (!c.used)
            expected.push_back("overlay: " + host + ": too large, the archive's entry stays");
        EXPECT_EQ(warned, expected) << c.size;
        KaDatClose(hdr);
    }
    unlink(host.c_str());
}

} // namespace

// Packed members whose bytes contradict their flags or their own header are
// fatal load errors with the file layer's texts.
TEST_F(KaDat, DamagedPackedMembersAreFatal)
{
    std::string pk = packed_of(plain1000);
    std::string past = pk;
    // The RNC header takes 18 bytes, so size - 18 is the packed data present, and p claims one
    // byte more. The loop stores it big-endian at offset 8: a 400-byte stream would give 383,
    // stored as 00 00 01 7F.
    uint32_t p = (uint32_t)pk.size() - 18 + 1;
    for (int i = 0; i < 4; i++)
        past[8 + i] = (char)(p >> (24 - 8 * i));
    // NOTRNC.BIN lacks the signature. SHORT.BIN has it, but its 7 bytes end before the header
    // does. The "abc" is a separate literal because \x02 would otherwise take those letters as
    // further hex digits.
    write(disc + "BROKEN.DAT", fx_dat({
                                   {"NOTRNC.BIN", std::string(40, 'n'), 1, 40},
                                   {"SHORT.BIN", std::string("RNC\x02", 4) + "abc", 1, 40},
                                   {"PAST.BIN", past, 1, 1000},
                               }));
    // The archive was added after SetUp mounted the disc, so the file system is rebuilt: detach
    // the file layer, shut down, clear, mount, attach again.
    om_shim_file_init(nullptr);
    om_vfs_shutdown(&vfs);
    vfs = {};
    vfs.known = no_manifests;
    ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, disc.c_str())) << SDL_GetError();
    om_shim_file_init(&vfs);
    kadathdr_s *hdr = KaDatOpen("BROKEN.DAT", nullptr, nullptr);
    ASSERT_TRUE(hdr);
    std::vector<char> out(2000);
    struct {
        const char *name;
        std::string text;
    } rows[] = {
        {"NOTRNC.BIN", "not an RNC file (40, 0)"},
        {"SHORT.BIN", "not an RNC file (7, 0)"},
        {"PAST.BIN",
         "packed bytes past the file's end (" + std::to_string(p) + ", " + std::to_string(pk.size()) + ")"},
    };
    for (auto &r : rows) {
        std::string text = fatal_catch::of([&] { KaDatFileLoadBuffer(hdr, r.name, out.data(), 2000); });
        EXPECT_EQ(text, std::string("KaError - kadat.c(344) : ") + r.name + ": " + r.text);
        // As in the whole-member test, the handle has to be closed by hand or the next row could
        // not open its member.
        KaDatFileClose(hdr->open);
    }
}
