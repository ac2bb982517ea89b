// The engine file layer: device paths, memory files, bounded seeks, the
// read-ahead buffers, whole-file loads, typed writes, and the bounded retries
// of a disc that keeps failing.

#include <gtest/gtest.h>

#include <string.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/host/om_log.h"
#include "sdk/sceio.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/port/data/rnc/rnc_packer.h"

namespace {

// Debug lines without their numbered heads; a hook sees each as it comes.
std::vector<std::string> g_lines;
std::function<void(const std::string &)> g_on_line;

// Installed by SetUp as SDL's log callback. It runs inside the engine's own log call, so a
// g_on_line hook acts before the engine goes on to its next step; the retry test relies on this to
// mend a descriptor between two attempts.
void output(void *, int category, int priority, const char *message)
{
    if (category != OM_LOG_DECOMP || priority != SDL_LOG_PRIORITY_DEBUG)
        return;
    std::string l = message;
    // Cuts the head up to and including ") : ", four characters, so a line like "name(12) : text"
    // is kept as "text" and the expectations do not depend on source line numbers. A line without
    // that mark is kept whole.
    size_t at = l.find(") : ");
    if (at != std::string::npos)
        l = l.substr(at + 4);
    g_lines.push_back(l);
    if (g_on_line)
        g_on_line(l);
}

// Swapping with an empty vector also clears g_lines, so a call covers just the lines since the
// previous one. Tests call it and drop the result to discard set-up noise.
std::vector<std::string> take()
{
    std::vector<std::string> r;
    r.swap(g_lines);
    return r;
}

class KaFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        kafile_host0::setup("test_kafile");
        KaErrorLogInit();
        SDL_SetLogOutputFunction(output, nullptr);
        SDL_SetLogPriority(OM_LOG_DECOMP, SDL_LOG_PRIORITY_DEBUG);
        g_lines.clear();
        g_on_line = nullptr;
        // These are engine globals that tests change, so they go back to known values here: no
        // read-ahead, packed files recognised. Tests that need otherwise set them after this.
        kafile_buffering_enabled = 0;
        kafile_try_packed = 1;
        curr_dat = nullptr;
        // This also empties the memory file table, which TearDown leaves alone since it closes
        // real handles only.
        KaFileInitEx(0, 0);
    }
    void TearDown() override
    {
        // The hook goes first because KaFileClose logs a line. A test that returned early from an
        // ASSERT leaves a hook holding references to its dead locals, and the closes below would
        // call it.
        g_on_line = nullptr;
        // Handles start at 1 and handle h uses slot h - 1. Files can still be open here because a
        // fatal error throws out of the engine before it reaches its close.
        for (int h = 1; h <= KAFILE_REAL_FILES; h++)
            if (om_shim_fds[h - 1])
                KaFileClose(h);
    }
};

// Repeatable test bytes. 131 * i alone repeats every 256 bytes, so i >> 9 adds one per 512-byte
// block: with seed 0, byte 0 is 0 and byte 512 is 1. A read that lands a block off is therefore
// noticed. The whole pattern repeats after 131072 bytes.
std::string bytes_of(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

TEST_F(KaFile, DevicePathsAddTheDeviceTheFolderUpperCaseAndTheDiscVersion)
{
    struct {
        int device;
        const char *folder;
        const char *name;
        const char *path;
    } rows[] = {
        {1, "data", "levels\\test.ter", "cdrom0:\\DATA\\LEVELS\\TEST.TER;1"},
        {0, "data", "levels\\test.ter", "host0:DATA\\LEVELS\\TEST.TER"},
        {3, "", "Sys\\a.irx", "cdrom0:\\SYS\\A.IRX;1"},
        {2, "", "x\\y.z", "host0:X\\Y.Z"},
    };
    for (auto &r : rows) {
        KaFileInitEx(r.device, 1);
        KaFileSetCurrentDirectory(r.folder);
        take();
        // The files are missing on purpose: the failure line is where the complete built path can
        // be seen, for disc devices as well, which have no folder on the host.
        EXPECT_EQ(KaFileOpen(r.name, 0), 0) << "nothing there";
        std::vector<std::string> l = take();
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0], std::string("!!!!!!!!!!!!!!!!!!! opening file ") + r.path + " failed!!!!!!!!!!!!!!!!!!!!1");
    }
    // The host0 path reaches the file in the host0 folder.
    KaFileInitEx(0, 0);
    KaFileSetCurrentDirectory("data");
    kafile_host0::file("data/levels/test.ter", "terrain");
    int h = KaFileOpen("levels\\test.ter", 0);
    ASSERT_GE(h, 1);
    EXPECT_EQ(take(), std::vector<std::string>{"opening file host0:DATA\\LEVELS\\TEST.TER ok!(" + std::to_string(h) + ")"});
    EXPECT_EQ(KaFileOpenSize(h), 7);
    char got[8] = {};
    EXPECT_EQ(KaFileRead(h, got, 7), 7);
    EXPECT_STREQ(got, "terrain");
    KaFileClose(h);
    EXPECT_EQ(take(), std::vector<std::string>{"closing file (" + std::to_string(h) + ")"});

    char cur[KAFILE_PATH];
    KaFileInitEx(1, 0);
    KaFileSetCurrentDirectory("data\\sub");
    KaFileGetCurrentPath(cur);
    EXPECT_STREQ(cur, "cdrom0:\\DATA\\SUB\\");
    KaFileSetCurrentDirectory("");
    KaFileGetCurrentPath(cur);
    EXPECT_STREQ(cur, "cdrom0:\\");

    // A name past the path's room is cut, the version suffix kept.
    take();
    KaFileOpen(std::string(400, 'n').c_str(), 0);
    std::vector<std::string> l = take();
    ASSERT_EQ(l.size(), 1u);
    size_t at = l[0].find("cdrom0:"), end = l[0].find(" failed");
    ASSERT_NE(at, std::string::npos);
    // The 255 characters are "cdrom0:\" (8), 245 of the 400 n's and ";1" (2), so the cut is taken
    // from the name and not from the finished path.
    EXPECT_EQ(end - at, 255u);
    EXPECT_EQ(l[0].substr(end - 2, 2), ";1");
    KaFileInitEx(0, 0);
}

// The machine has no I/O-processor modules: every load fails with an unknown
// error code, and only the disc devices upper-case the module's path.
TEST_F(KaFile, ModuleLoadsReportTheirPathAndResult)
{
    // The host0 row keeps its lower case, unlike a host0 path built by KaFileOpen, which is
    // upper-cased. Changing the path building for one must not carry over to the other.
    struct {
        int device;
        const char *path;
    } rows[] = {
        {1, "cdrom0:\\DATA\\MODULES\\PAD.IRX;1"},
        {0, "host0:data\\modules\\pad.irx"},
    };
    setenv("OLMRAKE_STUBS", "continue", 1);
    for (auto &r : rows) {
        KaFileInitEx(r.device, 0);
        KaFileSetCurrentDirectory("data");
        take();
        EXPECT_EQ(KaFileSifLoadModule("modules\\pad.irx", 0, nullptr), -1);
        EXPECT_EQ(take(), (std::vector<std::string>{std::string("Unable to load SIF module \"") + r.path + "\"",
                                                    "Unknown error code -1"}));
    }
    KaFileSetCurrentDirectory("");
    KaFileInitEx(0, 0);
}

TEST_F(KaFile, PathOperations)
{
    typedef int (*op_fn)(char *, const char *);
    // The edge cases: the path keeps its closing backslash, only the last extension is dropped
    // ("c.tar.gz" gives "c.tar"), a dot in a folder name is no extension, and a name without a dot
    // comes back whole as its own extension. The result is the length written, without the
    // terminator.
    struct {
        op_fn op;
        const char *in, *out;
    } rows[] = {
        {KaFileExtractPath, "a\\b\\c.d", "a\\b\\"},
        {KaFileExtractPath, "c.d", ""},
        {KaFileExtractFilename, "a\\b\\c.d", "c.d"},
        {KaFileExtractFilename, "c.d", "c.d"},
        {KaFileExtractFile, "a\\b\\c.tar.gz", "c.tar"},
        {KaFileExtractFile, "a.b\\c", "c"},
        {KaFileExtractExt, "a\\b.c", "c"},
        {KaFileExtractExt, "abc", "abc"},
    };
    char out[64];
    for (auto &r : rows) {
        int n = r.op(out, r.in);
        EXPECT_STREQ(out, r.out) << r.in;
        EXPECT_EQ(n, (int)strlen(r.out)) << r.in;
    }
    // The separator is added only when the folder lacks one, so both calls give the same three
    // characters.
    EXPECT_EQ(KaFileAppendPath(out, "a\\", "b"), 3);
    EXPECT_STREQ(out, "a\\b");
    EXPECT_EQ(KaFileAppendPath(out, "a", "b"), 3);
    EXPECT_STREQ(out, "a\\b");
}

TEST_F(KaFile, MemoryFilesAndTheirBoundedSeeks)
{
    uint8_t buf[10];
    for (int i = 0; i < 10; i++)
        buf[i] = (uint8_t)('a' + i);
    EXPECT_EQ(KaMemFileOpen(buf, 10, 1), 0) << "mode 1";
    EXPECT_EQ(KaMemFileOpen(buf, 0, 0), 0) << "length 0";
    int h = KaMemFileOpen(buf, 10, 0);
    EXPECT_EQ(h, KAFILE_MEM_HANDLE);
    uint8_t got[16] = {};
    EXPECT_EQ(KaFileSeek(h, 0, 2), 9) << "the end origin counts from the last byte";
    EXPECT_EQ(KaFileRead(h, got, 4), 1);
    EXPECT_EQ(got[0], 'j');
    EXPECT_EQ(KaFileRead(h, got, 4), 0) << "at the end";
    EXPECT_EQ(KaFilePos(h), 10);
    EXPECT_EQ(KaFileOpenSize(h), 10);

    // Seeks that would leave the buffer stop at its ends, so no read copies
    // from outside it.
    struct {
        // The rows run in order, since origin 1 counts from where the previous row's read stopped:
        // after {3, 0} the read ends at 7, so -50 stops at 0; that read ends at 4, so 2 leads to
        // 6, the 'g'. From the end an offset counts backwards: -100 gives 9 + 100, held to 10, and
        // 100 gives 9 - 100, held to 0. An unknown origin such as 7 acts as the start.
        int offset, origin, pos, read;
        char first;
    } rows[] = {
        {-5, 0, 0, 4, 'a'},  {100, 0, 10, 0, 0}, {-100, 2, 10, 0, 0}, {100, 2, 0, 4, 'a'},
        {3, 0, 3, 4, 'd'},   {-50, 1, 0, 4, 'a'}, {2, 1, 6, 4, 'g'},   {3, 7, 3, 4, 'd'},
    };
    for (auto &r : rows) {
        EXPECT_EQ(KaFileSeek(h, r.offset, r.origin), r.pos) << r.offset << " from " << r.origin;
        EXPECT_EQ(KaMemFileAddr(h), buf + r.pos);
        memset(got, 0, sizeof got);
        EXPECT_EQ(KaFileRead(h, got, 4), r.read) << r.offset << " from " << r.origin;
        if (r.read) {
            EXPECT_EQ(got[0], r.first);
        }
    }

    int more[KAFILE_MEM_FILES];
    for (int i = 1; i < KAFILE_MEM_FILES; i++)
        EXPECT_EQ(more[i] = KaMemFileOpen(buf, 10, 0), KAFILE_MEM_HANDLE + i);
    EXPECT_EQ(KaMemFileOpen(buf, 10, 0), 0) << "all 20 in use";
    KaFileClose(KAFILE_MEM_HANDLE + 7);
    EXPECT_EQ(KaMemFileOpen(buf, 10, 0), KAFILE_MEM_HANDLE + 7) << "a closed slot is reused";
    KaFileInitEx(0, 0);
    EXPECT_EQ(KaMemFileOpen(buf, 10, 0), KAFILE_MEM_HANDLE) << "the set-up clears them";
    (void)more;
}

TEST_F(KaFile, ReadAheadBuffersGoToTheFileThatTookOneLongestAgo)
{
    std::string a = bytes_of(150000, 1), b = bytes_of(3000, 2), c = bytes_of(3000, 3);
    kafile_host0::file("a.bin", a);
    kafile_host0::file("b.bin", b);
    kafile_host0::file("c.bin", c);
    // Clearing the clock and the stamps makes the choice of buffer predictable. The first taker is
    // stamped 0 like the unused buffers, and ties go to the lowest index, so b takes buffer 0 from
    // a. From then on the unused buffers are the oldest, so c gets buffer 1 and a, coming back,
    // gets buffer 2.
    file_time_count = 0;
    for (kafilebuff_s &fb : file_buff) {
        fb.owner = nullptr;
        fb.stamp = 0;
    }
    kafile_buffering_enabled = 1;
    int ha = KaFileOpen("a.bin", 0), hb = KaFileOpen("b.bin", 0), hc = KaFileOpen("c.bin", 0);
    ASSERT_TRUE(ha && hb && hc);

    std::string got(200000, '\0');
    EXPECT_EQ(KaFileRead(ha, &got[0], 100), 100);
    EXPECT_EQ(file_buff[0].owner, &file_info[ha - 1]);
    EXPECT_EQ(KaFileRead(hb, &got[0], 10), 10);
    EXPECT_EQ(file_buff[0].owner, &file_info[hb - 1]) << "stamp 0 ties with the untaken buffers";
    EXPECT_EQ(file_info[ha - 1].buff, nullptr);
    EXPECT_EQ(KaFileRead(hc, &got[0], 10), 10);
    EXPECT_EQ(file_buff[1].owner, &file_info[hc - 1]);
    // The first file takes a new buffer and reads its buffered bytes again;
    // what it reads next follows on.
    std::string rest(200000, '\0');
    // Losing its buffer must not move the file: a was at 100 and goes on from there. This read
    // ends at 149100, which leaves the 900 bytes that the next one gets.
    EXPECT_EQ(KaFileRead(ha, &rest[0], 149000), 149000);
    EXPECT_EQ(file_buff[2].owner, &file_info[ha - 1]);
    EXPECT_TRUE(rest.substr(0, 149000) == a.substr(100, 149000));
    EXPECT_EQ(KaFileRead(ha, &rest[0], 5000), 900) << "up to the size";
    EXPECT_EQ(KaFileRead(ha, &rest[0], 5000), 0);

    // Buffered seeks are bounded to the file too.
    struct {
        // Here the end origin counts back from the size, so 10 gives 150000 - 10 = 149990, while a
        // memory file counts from its last byte. The origin 1 rows build on the row before: 150000
        // + 5 is held to 150000, and 150000 - 150010 is held to 0.
        int offset, origin, pos;
    } rows[] = {{-10, 0, 0}, {10, 2, 149990}, {-10, 2, 150000}, {5, 1, 150000}, {-150010, 1, 0}, {70000, 0, 70000}};
    for (auto &r : rows)
        EXPECT_EQ(KaFileSeek(ha, r.offset, r.origin), r.pos) << r.offset << " from " << r.origin;
    EXPECT_EQ(KaFilePos(ha), 70000);
    EXPECT_EQ(KaFileRead(ha, &rest[0], 70000), 70000);
    EXPECT_TRUE(rest.substr(0, 70000) == a.substr(70000, 70000));
    KaFileClose(ha);
    EXPECT_EQ(file_buff[2].owner, nullptr) << "a closed file's buffer is free";
    KaFileClose(hb);
    KaFileClose(hc);
}

TEST_F(KaFile, OpenModesSizesAndWholeFiles)
{
    kafile_host0::file("data.bin", "0123456789");
    EXPECT_EQ(KaFileSize("data.bin"), 10);
    EXPECT_EQ(KaFileSize("none.bin"), -1);
    EXPECT_EQ(KaFileSize(""), -1);
    char *whole = (char *)KaFileLoad("data.bin");
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole, 10), "0123456789");
    // The block from KaFileLoad belongs to the caller. It is compared by an explicit length of 10,
    // as nothing here relies on a terminator.
    KaMemFreeFn(whole, "t", 1);
    EXPECT_EQ(KaFileLoad("none.bin"), nullptr);

    int w = KaFileOpen("out\\new.bin", 1);
    ASSERT_GT(w, 0) << "host0 writes make their folders";
    EXPECT_EQ(KaFileOpenSize(w), 0) << "write opens take no size";
    EXPECT_EQ(KaFileStatus(w), 0);
    EXPECT_EQ(KaFileWriteChar(w, 'A'), 1);
    // The values are chosen as text: with the low byte first, 0x4342 is stored as "BC" and
    // 0x47464544 as "DEFG", so the file can be checked as one run of letters.
    EXPECT_EQ(KaFileWriteShort(w, 0x4342), 2);
    EXPECT_EQ(KaFileWriteInt(w, 0x47464544), 4);
    EXPECT_EQ(KaFileWriteString(w, "HIJKLM"), 6);
    // The argument is a mask, one less than the alignment: 15 rounds 13 up to 16 with three 0xFE
    // bytes, and a second call at 16 adds none. The two 4-byte values then bring the file to 24.
    EXPECT_EQ(KaFileAlign(w, 15), 3) << "13 bytes so far";
    EXPECT_EQ(KaFileAlign(w, 15), 0);
    EXPECT_EQ(KaFileWriteFloat(w, 1.5f), 4);
    EXPECT_EQ(KaFileWriteUnsignedInt(w, 0xFFFFFFFFu), 4);
    KaFileClose(w);
    std::string out = kafile_host0::read("out/new.bin");
    ASSERT_EQ(out.size(), 24u);
    EXPECT_EQ(out.substr(0, 13), "ABCDEFGHIJKLM");
    EXPECT_EQ(out.substr(13, 3), "\xFE\xFE\xFE");

    int r = KaFileOpen("out\\new.bin", 0);
    ASSERT_GT(r, 0);
    EXPECT_EQ(KaFileOpenSize(r), 24);
    EXPECT_EQ(KaFileReadChar(r), 'A');
    EXPECT_EQ(KaFileReadShort(r), 0x4342);
    EXPECT_EQ(KaFileReadInt(r), 0x47464544);
    // The typed reads stopped at 1 + 2 + 4 = 7; this skips the six letters of the string and the
    // three padding bytes to reach the float.
    KaFileSeek(r, 16, 0);
    EXPECT_EQ(KaFileReadFloat(r), 1.5f);
    EXPECT_EQ(KaFileReadUnsignedInt(r), 0xFFFFFFFFu);
    KaFileClose(r);
    std::string text = fatal_catch::of([] { KaFileOpen("data.bin", 4); });
    // Only the two ends of the text are compared, which leaves the line number between them free
    // to change.
    EXPECT_EQ(text.substr(0, 17), "KaError - kafile(") << text;
    EXPECT_EQ(text.substr(text.size() - 10), ") : assert") << text;
}

// Loads a file that is expected to stop the game and returns the fatal text, or "" if the load
// came back. The engine is told only of room bytes, though the buffer has 16 more.
std::string load_fatal(const char *name, int room)
{
    static std::vector<char> buf;
    buf.assign((size_t)room + 16, 0);
    return fatal_catch::of([&] { KaFileLoadBuffer(name, buf.data(), room); });
}

TEST_F(KaFile, LoadBufferReadsPlainFilesWholeAndUnpacksPackedOnes)
{
    kafile_host0::file("p.bin", std::string(100, 'p'));
    std::vector<char> buf(200, 'x');
    kafile_try_packed = 0;
    // Without packed files, a result larger than the room is how a caller learns that the buffer
    // was not filled, so it has to be compared with the room. With kafile_try_packed set, the same
    // case is fatal, as the load_fatal call below shows.
    EXPECT_EQ(KaFileLoadBuffer("p.bin", buf.data(), 50), 100) << "too large: the size, nothing read";
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(KaFileLoadBuffer("p.bin", buf.data(), 100), 100);
    EXPECT_EQ(std::string(buf.data(), 100), std::string(100, 'p'));
    EXPECT_EQ(KaFileLoadBuffer("none.bin", buf.data(), 100), 0);
    kafile_try_packed = 1;
    EXPECT_EQ(load_fatal("p.bin", 50), "KaError - kadat.c(344) : p.bin: larger than its buffer (100, 50)");
    auto open_files = [] {
        int n = 0;
        for (om_vfs_file_s *f : om_shim_fds)
            n += f != nullptr;
        return n;
    };
    int open_before = open_files(); // the stopped load's file stays open

    std::string plain = bytes_of(5000, 9);
    std::vector<uint8_t> packed = rnc_pack((const uint8_t *)plain.data(), plain.size(), 2000);
    kafile_host0::file("k.rnc", std::string(packed.begin(), packed.end()));
    for (int room : {5000, 5000 + 252, 6000}) {
        std::vector<char> out(room, 'x');
        // The result is the unpacked size, not the packed size or the room, and a buffer of
        // exactly that size is enough.
        EXPECT_EQ(KaFileLoadBuffer("k.rnc", out.data(), room), 5000) << room;
        EXPECT_TRUE(std::string(out.data(), 5000) == plain) << room;
    }
    // Seventeen bytes that begin with the signature are a plain file.
    kafile_host0::file("short.rnc", std::string("RNC\x02", 4) + std::string(13, 's'));
    // A packed header takes 18 bytes, so this file of 4 + 13 = 17 cannot hold one. The loader must
    // check the length as well as the signature.
    EXPECT_EQ(KaFileLoadBuffer("short.rnc", buf.data(), 100), 17);
    for (kamemfile_s &m : memfiles)
        EXPECT_FALSE(m.open);
    EXPECT_EQ(open_files(), open_before) << "every load closes its file";
}

TEST_F(KaFile, DamagedPackedFilesAreFatalLoadErrors)
{
    std::string plain = bytes_of(5000, 4);
    std::vector<uint8_t> good = rnc_pack((const uint8_t *)plain.data(), plain.size());
    // The packed size that the header should hold: the file without its 18-byte header. The header
    // keeps the unpacked size at offset 4 and the packed size at offset 8, both high byte first.
    uint32_t p = (uint32_t)good.size() - 18;
    // Takes the file by value, so good stays intact for the other rows. be(good, 4, 5001) writes
    // 00 00 13 89 at offset 4.
    auto be = [](std::vector<uint8_t> f, int at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + i] = (uint8_t)(v >> (24 - 8 * i));
        return f;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    // The header is made to agree with the shortened file; otherwise the check for packed bytes
    // past the end would stop the load before the unpacker met the cut stream.
    cut = be(cut, 8, p - 5);
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        int room;
        std::string text;
    } rows[] = {
        {"past.rnc", be(good, 8, p + 1), 6000,
         "packed bytes past the file's end (" + std::to_string(p + 1) + ", " + std::to_string(good.size()) + ")"},
        {"room.rnc", good, 4999, "unpacked size larger than its buffer (5000, 4999)"},
        {"long.rnc", be(good, 4, 5001), 6000, "damaged RNC stream (5000, 5001)"},
        {"cut.rnc", cut, 6000, "damaged RNC stream (0, 5000)"},
    };
    for (auto &r : rows) {
        kafile_host0::file(r.name, std::string(r.bytes.begin(), r.bytes.end()));
        EXPECT_EQ(load_fatal(r.name, r.room), std::string("KaError - kadat.c(344) : ") + r.name + ": " + r.text);
    }
}

// Makes an open descriptor fail: reads only (a write-only file of the same
// name in its place) or reads and seeks (an unconnected socket).
struct broken_s {
    int fd = -1, saved = -1, stand_in = -1;
    void reads(int handle, const std::string &path)
    {
        fd = om_sdl3_io_fd(om_shim_fds[handle - 1]->io);
        saved = dup(fd);
        stand_in = open(path.c_str(), O_WRONLY);
        // dup2 changes what the number refers to, so the engine keeps using the same fd and starts
        // to fail. Reading a write-only file fails while seeking in it still works.
        dup2(stand_in, fd);
    }
    void everything(int handle)
    {
        fd = om_sdl3_io_fd(om_shim_fds[handle - 1]->io);
        saved = dup(fd);
        stand_in = socket(AF_UNIX, SOCK_STREAM, 0);
        dup2(stand_in, fd);
    }
    void mend()
    {
        if (saved >= 0) {
            dup2(saved, fd);
            close(saved);
            close(stand_in);
            saved = -1;
        }
    }
    // Runs when the test body ends, before TearDown closes the handle, so the engine closes its
    // real file. After that close, dup2 would put the saved file on a number the engine had
    // already given up.
    ~broken_s() { mend(); }
};

TEST_F(KaFile, FailingSeeksAndReadsAreRetriedABoundedNumberOfTimes)
{
    kafile_host0::file("r.bin", "0123456789");
    // A position query that fails three times, then works.
    int h = KaFileOpen("r.bin", 0);
    ASSERT_GT(h, 0);
    char c[4];
    KaFileRead(h, c, 4);
    broken_s b;
    b.everything(h);
    int failures = 0;
    g_on_line = [&](const std::string &l) {
        // The third failure mends the descriptor from inside its own log line, so the fourth query
        // works. It finds 4 because a duplicate shares the file offset of the original, which the
        // socket never touched.
        if (l.find("KaFilePos - seek failed") == 0 && ++failures == 3)
            b.mend();
    };
    take();
    EXPECT_EQ(KaFilePos(h), 4);
    std::vector<std::string> l = take();
    EXPECT_EQ(l, std::vector<std::string>(3, "KaFilePos - seek failed -5 - retrying"));
    // One that never works stops the game after the bound.
    b.everything(h);
    g_on_line = nullptr;
    std::string text = fatal_catch::of([&] { KaFilePos(h); });
    EXPECT_NE(text.find(") : KaFilePos - gave up after 64 failures"), std::string::npos) << text;
    EXPECT_EQ(take().size(), 64u);
    b.mend();
    KaFileClose(h);

    // A whole-file load whose reads fail twice starts again from the start.
    kafile_try_packed = 0;
    // The upper-case name is the one the host0 path asks for. open is given no O_CREAT, so a wrong
    // case would return -1, dup2 would fail and the reads would go on working.
    std::string path = kafile_host0::dir + "R.BIN";
    broken_s r;
    failures = 0;
    g_on_line = [&](const std::string &l) {
        // The load opens the file itself, so its handle is taken from the line "opening file ...
        // ok!(n)", which arrives before the first read. A failed open begins with exclamation
        // marks and does not match.
        if (l.find("opening file") == 0)
            r.reads(atoi(l.substr(l.find("!(") + 2).c_str()), path);
        if (l.find("KaFileLoadBuffer - recoverable read failure") == 0 && ++failures == 2)
            r.mend();
    };
    char buf[16] = {};
    take();
    EXPECT_EQ(KaFileLoadBuffer("r.bin", buf, 16), 10);
    EXPECT_STREQ(buf, "0123456789");
    l = take();
    // Four lines mean one open, two failures and one close: the retries reuse the open file and do
    // not open it again.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1], "KaFileLoadBuffer - recoverable read failure - retrying");
    EXPECT_EQ(l[2], "KaFileLoadBuffer - recoverable read failure - retrying");
    EXPECT_EQ(l[3].substr(0, 12), "closing file");

    // Starting this low, the count cannot reach 2 within the 64 failures allowed, so the hook
    // breaks the new handle but never mends it.
    failures = -1000;
    text = fatal_catch::of([&] { KaFileLoadBuffer("r.bin", buf, 16); });
    EXPECT_NE(text.find(") : KaFileLoadBuffer - gave up after 64 failures"), std::string::npos) << text;
    g_on_line = nullptr;
    r.mend();
}

} // namespace
