/*
 * Checks the .DAT reader from the directory parser up to opening archives on a mounted disc. The
 * parser, search and listing tests work in memory: fx_dat builds an archive and its directory
 * fields, fx_dat_dir_bytes serialises them, and parse hands them over with the archive size that
 * entries are checked against. The open test writes whole archives to a folder, mounts it and
 * reads members back. Failures are compared by their exact SDL error text, so rewording a message
 * in the reader breaks these tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "port/data/om_dat.h"
#include "tests/port/data/dat/fx_dat.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace {

// Uses the running test's name, so tests don't share a folder. It can only be called from inside a
// test, since there is no current test info otherwise.
std::string test_dir()
{
    return fx_tmp(std::string("test_dat/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A folder mounted as the disc of a record of its own.
struct disc_s {
    std::string root;
    om_vfs_s vfs = {};
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this function,
    // not the test that called it.
    void mount()
    {
        ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, root.c_str())) << SDL_GetError();
    }
    // Runs on an early return from a failed ASSERT too, so the mount doesn't outlive the test.
    ~disc_s() { om_vfs_shutdown(&vfs); }
};

// The order matters, as tests refer to members by index: 3 is the empty one and 4 the ten digits.
// The tree gets nine nodes: 1 to 4 are the root level, 5 and 6 the models, 7 is SUB and 8 a.tex.
const std::vector<fx_dat_member_s> chars = {
    {"MODELS\\x.ghg", "model-x"},
    {"MODELS\\y.ghg", "model-yy"},
    {"TEX\\SUB\\a.tex", "tex"},
    {"empty", ""},
    {"top.bin", "0123456789"},
};

// Each char goes through uint8_t, since a signed one would sign-extend and smear the upper bits.
// The top byte is widened to uint32_t so that the shift by 24 can't reach an int's sign bit.
uint32_t get32(const std::string &s, size_t at)
{
    return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8 | (uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}

// Overwrites four bytes in place, where fx_put32 appends; at + 4 must not exceed the string's
// size.
void set32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)(v >> (8 * i));
}

// archive is the size of the whole archive, not of the directory; entry offsets and sizes are held
// against it.
bool parse(om_dat_s *dat, const std::string &dir, int64_t archive)
{
    return om_dat_parse(dat, (const uint8_t *)dir.data(), dir.size(), archive);
}

// Each row damages a fresh copy of one good directory and names the error expected. Field damage
// is serialised with everything else consistent, while byte damage patches or cuts the finished
// directory, for counts and truncations the field form can't express.
TEST(DatParse, EachDamageHasItsOwnText)
{
    fx_dat_dir_s good;
    std::string arch = fx_dat(chars, &good);
    const int64_t size = (int64_t)arch.size();
    const size_t n = good.files.size(), m = good.nodes.size();
    // Offsets of the node count and of the names size within the directory. With 5 files and 9
    // nodes they are 8 + 80 = 88 and 88 + 4 + 72 = 164. The cuts at node_table + 3 and names + 2
    // therefore end inside those 32-bit fields.
    const size_t node_table = 8 + 16 * n, names = node_table + 4 + 8 * m;
    typedef std::function<void(fx_dat_dir_s &)> fields_fn;  // before the directory is written
    typedef std::function<void(std::string &)> bytes_fn;    // after
    struct row_s {
        const char *what;
        fields_fn fields;
        bytes_fn bytes;
        std::string text;
    };
    // The expected text also pins the order of checks. The entry past the end is stored with a
    // size that no longer equals its unpacked size, yet the range error must be the one reported.
    // The file count 0x10000000 times 16 bytes is 2^32, which is 0 in 32 bits, so the table size
    // has to be computed wider. The last node owns the last name, which is why losing the final
    // NUL is blamed on node m - 1.
    const std::vector<row_s> rows = {
        {"magic", [](fx_dat_dir_s &d) { d.magic = 0; }, nullptr, "bad directory magic"},
        {"tiny", nullptr, [](std::string &b) { b.resize(7); }, "bad directory magic"},
        {"file count", nullptr, [](std::string &b) { set32(b, 4, 0x10000000); }, "file table overruns the directory"},
        {"cut after files", nullptr, [&](std::string &b) { b.resize(node_table + 3); },
         "directory ends before the node table"},
        {"one node", nullptr, [&](std::string &b) { set32(b, node_table, 1); }, "bad node table (1 nodes)"},
        {"too many nodes", nullptr, [&](std::string &b) { set32(b, node_table, 32769); },
         "bad node table (32769 nodes)"},
        {"nodes overrun", nullptr, [&](std::string &b) { set32(b, node_table, 5000); }, "bad node table (5000 nodes)"},
        {"cut after nodes", nullptr, [&](std::string &b) { b.resize(names + 2); }, "directory ends before the names"},
        {"names size", [](fx_dat_dir_s &d) { d.names_size = (int64_t)d.names.size() + 1; }, nullptr,
         "names are " + std::to_string(good.names.size() + 1) + " bytes, the directory has " +
             std::to_string(good.names.size()) + " left"},
        {"entry before the header end", [](fx_dat_dir_s &d) { d.files[1].offset = 7; }, nullptr,
         "entry 1 lies outside the archive"},
        {"entry past the end", [&](fx_dat_dir_s &d) { d.files[2].size = (uint32_t)size; }, nullptr,
         "entry 2 lies outside the archive"},
        {"entry wraps", [](fx_dat_dir_s &d) { d.files[0].offset = 0xFFFFFFF0u; }, nullptr,
         "entry 0 lies outside the archive"},
        {"stored sizes", [](fx_dat_dir_s &d) { d.files[4].unpacked_size = 99; }, nullptr,
         "entry 4 is stored but unpacked_size 99 != size 10"},
        {"no such file", [&](fx_dat_dir_s &d) { d.nodes[m - 1].child = -(int16_t)n; }, nullptr,
         "node " + std::to_string(m - 1) + " links out of range"},
        {"child past the nodes", [&](fx_dat_dir_s &d) { d.nodes[1].child = (int16_t)m; }, nullptr,
         "node 1 links out of range"},
        {"sibling past the nodes", [&](fx_dat_dir_s &d) { d.nodes[2].sibling = (int16_t)m; }, nullptr,
         "node 2 links out of range"},
        {"negative sibling", [](fx_dat_dir_s &d) { d.nodes[1].sibling = -1; }, nullptr, "node 1 links out of range"},
        {"name past the names", [](fx_dat_dir_s &d) { d.nodes[3].name = (uint32_t)d.names.size(); }, nullptr,
         "node 3 name out of range"},
        {"name without its NUL", [](fx_dat_dir_s &d) { d.names.back() = 'z'; }, nullptr,
         "node " + std::to_string(m - 1) + " name out of range"},
    };
    for (const row_s &r : rows) {
        fx_dat_dir_s d = good;
        if (r.fields)
            r.fields(d);
        std::string dir = fx_dat_dir_bytes(d);
        if (r.bytes)
            r.bytes(dir);
        om_dat_s dat = {};
        EXPECT_FALSE(parse(&dat, dir, size)) << r.what;
        EXPECT_EQ(r.text, SDL_GetError()) << r.what;
        // A failed parse must leave the record empty, with no counts or tables for a caller to use
        // or free.
        EXPECT_EQ(0, dat.size) << r.what;
        EXPECT_EQ(0u, dat.file_count + dat.node_count + dat.names_size) << r.what;
        EXPECT_EQ(nullptr, dat.files) << r.what;
        EXPECT_EQ(nullptr, dat.nodes) << r.what;
        EXPECT_EQ(nullptr, dat.names) << r.what;
    }
}

TEST(DatParse, SmallestTreesAndPackedSizes)
{
    // No files and one folder node that is its own child: the smallest tree.
    fx_dat_dir_s d;
    d.nodes = {{0, 0, 0}, {1, 0, 0}};
    // The explicit length keeps the NUL, which a plain literal would drop; the parser rejects a
    // name without one.
    d.names = std::string("A\0", 2);
    om_dat_s dat = {};
    ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(d), 8)) << SDL_GetError();
    EXPECT_EQ(0u, dat.file_count);
    EXPECT_EQ(-1, om_dat_find(&dat, "A"));
    // The second A resolves to the same node through its own child link, and it is still a folder,
    // so there is no file to return.
    EXPECT_EQ(-1, om_dat_find(&dat, "A\\A"));
    om_dat_free(&dat);

    // A packed member may unpack to another size; a stored one may not.
    std::vector<fx_dat_member_s> packed = {{"P.BIN", "RNC-ish", OM_DAT_PACKED, 4096}};
    fx_dat_dir_s pd;
    std::string arch = fx_dat(packed, &pd);
    ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(pd), (int64_t)arch.size())) << SDL_GetError();
    EXPECT_EQ(4096u, dat.files[0].unpacked_size);
    om_dat_free(&dat);
    // Only the flag changes: the same 7 and 4096 that passed as packed now break the rule for
    // stored entries.
    pd.files[0].flags = 0;
    EXPECT_FALSE(parse(&dat, fx_dat_dir_bytes(pd), (int64_t)arch.size()));
    EXPECT_STREQ("entry 0 is stored but unpacked_size 4096 != size 7", SDL_GetError());
}

TEST(DatFind, PathsCaseAndFolders)
{
    fx_dat_dir_s d;
    std::string arch = fx_dat(chars, &d);
    om_dat_s dat = {};
    ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(d), (int64_t)arch.size())) << SDL_GetError();
    // Covers matching in any letter case, and the ways to miss: a folder on its own, a name one
    // letter short or long, a path continuing below a file, a forward slash, which is no separator
    // here, and the empty path.
    const std::vector<std::pair<const char *, int>> rows = {
        {"MODELS\\X.GHG", 0}, {"models\\x.ghg", 0}, {"MODELS\\Y.GHG", 1}, {"TEX\\SUB\\A.TEX", 2},
        {"EMPTY", 3},         {"top.bin", 4},       {"MODELS", -1},       {"MODELS\\X.GH", -1},
        {"MODELS\\X.GHGX", -1}, {"MODELS\\X.GHG\\Z", -1}, {"MODELS/X.GHG", -1}, {"TEX\\SUB", -1},
        {"NOPE", -1},         {"", -1},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.second, om_dat_find(&dat, r.first)) << r.first;
    om_dat_free(&dat);
}

TEST(DatFind, LoopsInTheTreeEndTheSearch)
{
    // Siblings 1 -> 2 -> 3 -> 1, and a folder whose child leads back up.
    fx_dat_dir_s d;
    // An empty entry may start exactly at the archive's end: offset 8 in an archive of 8 bytes.
    d.files = {{8, 0, 0, 0}};
    // Fields are child, sibling, name offset. Nodes 1 and 3 (A and C) both have child 0, meaning
    // file 0, and node 2 (D) is the folder holding node 4 (B). Every link is in range, so the
    // parser accepts the loops and it falls to find and list to end.
    d.nodes = {{0, 0, 0}, {0, 2, 0}, {4, 3, 2}, {0, 1, 4}, {0, 0, 6}};
    d.names = std::string("A\0D\0C\0B\0", 8);
    d.nodes[4].child = 1; // D\B leads back to the root level
    om_dat_s dat = {};
    ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(d), 8)) << SDL_GetError();
    EXPECT_EQ(0, om_dat_find(&dat, "C"));
    EXPECT_EQ(-1, om_dat_find(&dat, "Z"));
    // Following the links literally would reach A again by way of D\B, but the search must give up
    // rather than go round.
    EXPECT_EQ(-1, om_dat_find(&dat, "D\\B\\D\\B\\A"));
    std::vector<std::string> seen;
    ASSERT_TRUE(om_dat_list(&dat, [](void *arg, int, const char *path) {
        ((std::vector<std::string> *)arg)->push_back(path);
    }, &seen)) << SDL_GetError();
    // Each file is listed once, and the folder that leads back up adds nothing. The listing still
    // reports success.
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), seen);
    om_dat_free(&dat);
}

void collect(void *arg, int index, const char *path)
{
    ((std::vector<std::pair<int, std::string>> *)arg)->push_back({index, path});
}

TEST(DatList, TreeOrderDepthAndLength)
{
    fx_dat_dir_s d;
    std::string arch = fx_dat(chars, &d);
    om_dat_s dat = {};
    ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(d), (int64_t)arch.size()));
    std::vector<std::pair<int, std::string>> got;
    ASSERT_TRUE(om_dat_list(&dat, collect, &got)) << SDL_GetError();
    // Depth first: a folder's contents come before its next sibling, although the node table holds
    // the whole root level first.
    std::vector<std::pair<int, std::string>> want = {
        {0, "MODELS\\x.ghg"}, {1, "MODELS\\y.ghg"}, {2, "TEX\\SUB\\a.tex"}, {3, "empty"}, {4, "top.bin"}};
    EXPECT_EQ(want, got);
    om_dat_free(&dat);

    // The listing accepts 64 components and refuses 65. The deeper path has only 64 * 2 + 1 = 129
    // characters, so the length limit can't be what stops it.
    for (int depth : {64, 65}) {
        std::string path;
        for (int i = 1; i < depth; i++)
            path += "D\\";
        path += "F";
        std::string a = fx_dat({{path, "x"}}, &d);
        ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(d), (int64_t)a.size()));
        got.clear();
        EXPECT_EQ(depth == 64, om_dat_list(&dat, collect, &got)) << depth;
        if (depth == 64) {
            EXPECT_EQ(path, got.at(0).second);
        } else {
            EXPECT_STREQ(".DAT tree is too deep", SDL_GetError());
        }
        // The depth limit belongs to the listing alone; the search finds the file at both depths.
        EXPECT_EQ(0, om_dat_find(&dat, path.c_str())) << depth;
        om_dat_free(&dat);
    }

    // 100 + 1 + (len - 101) makes the path exactly len characters, with 254 the longest that can
    // be listed. Two components keep it far from the depth limit.
    for (size_t len : {254, 255}) {
        std::string path = std::string(100, 'F') + "\\" + std::string(len - 101, 'N');
        std::string a = fx_dat({{path, "x"}}, &d);
        ASSERT_TRUE(parse(&dat, fx_dat_dir_bytes(d), (int64_t)a.size()));
        got.clear();
        EXPECT_EQ(len == 254, om_dat_list(&dat, collect, &got)) << len;
        if (len == 255) {
            EXPECT_STREQ(".DAT path too long", SDL_GetError());
        }
        om_dat_free(&dat);
    }

    dat = {};
    // One node is below the minimum of two, and the tables are null here, so the listing has to
    // refuse by the count.
    dat.node_count = 1;
    EXPECT_FALSE(om_dat_list(&dat, collect, &got));
}

TEST(DatOpen, HeaderChecksAndMemberReads)
{
    disc_s disc;
    disc.root = test_dir();
    std::string arch = fx_dat(chars);
    fx_write(disc.root + "CHARS.DAT", arch);
    fx_write(disc.root + "SHORT.DAT", "1234567");
    std::string past = arch;
    set32(past, 4, (uint32_t)arch.size()); // the directory runs past the end
    fx_write(disc.root + "PAST.DAT", past);
    std::string early = arch;
    // Offset 4 would put the directory inside the 8-byte header. It gets the same message as one
    // running past the end.
    set32(early, 0, 4);
    fx_write(disc.root + "EARLY.DAT", early);
    // A directory just over the limit inside a (sparse) file that holds it.
    std::string huge = fx_dat_archive("", "");
    set32(huge, 4, OM_DAT_MAX_DIR + 1);
    fx_write(disc.root + "HUGE.DAT", huge);
    // The header claims offset 8 and OM_DAT_MAX_DIR + 1 bytes, which ends at OM_DAT_MAX_DIR + 9.
    // The file is longer than that, so only the size limit can reject it.
    std::filesystem::resize_file(disc.root + "HUGE.DAT", OM_DAT_MAX_DIR + 16);
    std::string bad = arch;
    // The header's first word is the directory's offset, and the directory begins with its magic,
    // so this overwrites the magic alone.
    set32(bad, get32(arch, 0), 7);
    fx_write(disc.root + "BAD.DAT", bad);
    disc.mount();

    // Left uninitialised on purpose of the checks below: om_dat_open has to set the pointers to
    // null itself, even when it fails.
    om_dat_s dat;
    // No DUMMY.DAT is written, so its message can't depend on file contents. Names work with or
    // without the cdrom0: prefix and ;1 suffix, and the error repeats the name as the caller gave
    // it.
    const std::vector<std::pair<const char *, std::string>> fails = {
        {"cdrom0:\\DUMMY.DAT;1", "cdrom0:\\DUMMY.DAT;1 is disc padding, not an archive"},
        {"cdrom0:\\SHORT.DAT;1", "cdrom0:\\SHORT.DAT;1 is too small for an archive"},
        {"PAST.DAT", "PAST.DAT: directory (offset " + std::to_string(get32(arch, 0)) + ", size " +
                         std::to_string(arch.size()) + ") runs past the file (" + std::to_string(arch.size()) +
                         " bytes)"},
        {"EARLY.DAT", "EARLY.DAT: directory (offset 4, size " + std::to_string(get32(arch, 4)) +
                          ") runs past the file (" + std::to_string(arch.size()) + " bytes)"},
        {"HUGE.DAT", "HUGE.DAT: directory (offset 8, size " + std::to_string(OM_DAT_MAX_DIR + 1) +
                         ") runs past the file (" + std::to_string(OM_DAT_MAX_DIR + 16) + " bytes)"},
        {"BAD.DAT", "BAD.DAT: bad directory magic"},
        {"NONE.DAT", "NONE.DAT: not found"},
    };
    for (const auto &f : fails) {
        EXPECT_FALSE(om_dat_open(&dat, &disc.vfs, f.first)) << f.first;
        EXPECT_EQ(f.second, SDL_GetError()) << f.first;
        EXPECT_EQ(nullptr, dat.file) << f.first;
        EXPECT_EQ(nullptr, dat.files) << f.first;
    }

    ASSERT_TRUE(om_dat_open(&dat, &disc.vfs, "cdrom0:\\CHARS.DAT;1")) << SDL_GetError();
    EXPECT_EQ((int64_t)arch.size(), dat.size);
    char buf[16] = {};
    // Entry 4, from byte 3, 7 bytes: ends exactly at the member's 10. One byte more must fail
    // rather than be cut short.
    ASSERT_TRUE(om_dat_read(&dat, 4, 3, buf, 7)) << SDL_GetError();
    EXPECT_EQ("3456789", std::string(buf, 7));
    EXPECT_FALSE(om_dat_read(&dat, 4, 3, buf, 8));
    EXPECT_STREQ("read of 8 bytes at 3 runs past .DAT entry 4 (10 bytes)", SDL_GetError());
    EXPECT_FALSE(om_dat_read(&dat, 5, 0, buf, 1));
    EXPECT_STREQ("no .DAT entry 5", SDL_GetError());
    EXPECT_FALSE(om_dat_read(&dat, -1, 0, buf, 1));
    EXPECT_STREQ("no .DAT entry -1", SDL_GetError());
    char *y = (char *)om_dat_load(&dat, om_dat_find(&dat, "MODELS\\Y.GHG"));
    ASSERT_NE(nullptr, y);
    EXPECT_EQ("model-yy", std::string(y, 8));
    SDL_free(y);
    // An empty member still loads as a non-null pointer, so null can only mean failure. The caller
    // releases either kind with SDL_free.
    void *empty = om_dat_load(&dat, 3);
    EXPECT_NE(nullptr, empty);
    SDL_free(empty);
    EXPECT_EQ(nullptr, om_dat_load(&dat, 9));
    om_dat_close(&dat);
    EXPECT_EQ(nullptr, dat.file);
    // After closing, a read must fail cleanly even for an index that was valid before.
    EXPECT_FALSE(om_dat_read(&dat, 0, 0, buf, 1));
}

} // namespace
