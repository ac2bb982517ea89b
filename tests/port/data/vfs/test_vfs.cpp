/*
 * Checks the virtual file system against real folders built under a temporary directory. The first
 * test feeds path strings straight to the mapper. Most of the others build a small imported disc
 * with data_s, initialise a record on it, and compare resolved host paths, slot contents and SDL
 * error texts with exact values. Overlays are laid over that disc to see which copy wins, which
 * overlays are refused, and that a refusal leaves the earlier state in place. The last tests open
 * files through the record, reading from the disc and writing below host0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "port/data/om_import.h"
#include "port/data/om_vfs.h"
#include "tests/port/data/dat/fx_dat.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

namespace {

// True when no slot holds a root, file list or count and the three record pointers are null. Both
// a failed init and a shutdown are expected to leave the record like this.
bool cleared(const om_vfs_s &v)
{
    for (const om_vfs_mount_s &m : v.slots)
        if (m.root || m.files || m.count)
            return false;
    return !v.host0 && !v.manifest && !v.known;
}

// Gives each test a folder named after itself, so files of one test cannot disturb another. It
// needs a running test, because current_test_info() is null outside one. Callers append names
// directly to the result.
std::string test_dir()
{
    return fx_tmp(std::string("test_vfs/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

TEST(VfsMap, ConsolePathsTable)
{
    struct row_s {
        std::string path;
        bool ok;
        int device;
        std::string want; // the mapped path, or the error after "<path>: "
    };
    // These strings sit on both sides of the length limit. A lone name passes with 254 characters
    // and fails with 255. After "A" and a separator, 253 characters pass (255 in all) and 254
    // fail.
    const std::string c254(254, 'C'), c255(255, 'C'), n253(253, 'N'), n254(254, 'N');
    const std::vector<row_s> rows = {
        {"cdrom0:\\LEVELS\\A.GSC;1", true, 0, "LEVELS/A.GSC"},
        {"CDROM0:/levels/a.gsc", true, 0, "LEVELS/A.GSC"},
        {"levels//a.gsc", true, 0, "LEVELS/A.GSC"},
        {"\\\\levels\\a.gsc\\\\", true, 0, "LEVELS/A.GSC"},
        {"cdrom0:\\A;1\\B;2", true, 0, "A;1/B"},
        {"host0:dir\\x;1", true, 1, "DIR/X;1"},
        {"HOST0:Logs/out.txt", true, 1, "LOGS/OUT.TXT"},
        {"cdrom0:\\a:b", true, 0, "A:B"},
        {"cdrom0:\\caf\xc3\xa9.txt", true, 0, "CAF\xc3\xa9.TXT"},
        {"/etc/passwd", true, 0, "ETC/PASSWD"},
        {c254, true, 0, c254},
        {"A\\" + n253, true, 0, "A/" + n253},
        {"cdrom1:\\A", false, 0, "unknown device"},
        {"C:\\Windows\\x", false, 0, "unknown device"},
        {"cdrom0x:A", false, 0, "unknown device"},
        {":A", false, 0, "unknown device"},
        {"cdrom0:\\", false, 0, "no file name"},
        {"host0:", false, 0, "no file name"},
        {"", false, 0, "no file name"},
        {"cdrom0:\\A\\..\\B", false, 0, "bad path component"},
        {"cdrom0:\\;1", false, 0, "bad path component"},
        {"cdrom0:\\A\\;1", false, 0, "bad path component"},
        {"cdrom0:.\\A", false, 0, "bad path component"},
        {"host0:..", false, 0, "bad path component"},
        {"host0:a/../../x", false, 0, "bad path component"},
        {c255, false, 0, "path too long"},
        {"A\\" + n254, false, 0, "path too long"},
        {c254 + "\\B", false, 0, "path too long"},
    };
    for (const row_s &r : rows) {
        // Starts at a value no row expects, so a successful call must really have written the
        // device number, 0 for cdrom0 or 1 for host0.
        int device = -1;
        char out[OM_VFS_PATH];
        bool ok = om_vfs_map(r.path.c_str(), &device, out);
        EXPECT_EQ(r.ok, ok) << r.path;
        if (r.ok) {
            EXPECT_EQ(r.want, out) << r.path;
            EXPECT_EQ(r.device, device) << r.path;
        } else {
            // The error quotes the path exactly as the caller gave it, not the upper-cased mapped
            // form.
            EXPECT_EQ(r.path + ": " + r.want, SDL_GetError()) << r.path;
        }
    }
}

// A data folder with an imported disc: lower-case names on the host, the
// marker, and a CHARS.DAT written here.
struct data_s {
    // Both paths end in "/", so names are appended without a separator.
    std::string data, disc;
    // The record points at the manifest in here instead of holding its own copy, so this member
    // has to live as long as vfs is in use.
    fx_manifest_s fm;
    // Begins zeroed, so the destructor can shut it down even if a test stops before init.
    om_vfs_s vfs = {};

    // Writes the disc to the host without touching vfs. This lets a test spoil the folder before
    // initialising the record itself, as the case-twin test does.
    void make()
    {
        data = test_dir();
        disc = data + "disc/";
        fx_write(disc + "SYSTEM.CNF", fx_cnf("SLES_591.47", "1.03", "PAL"));
        fx_write(disc + "SLES_591.47", "boot");
        fx_write(disc + "levels/a.gsc", "disc a");
        fx_write(disc + "levels/b.gsc", "disc b");
        fx_write(disc + "Sfx.dat", fx_dat({{"S1.VAG", "s1"}}));
        fx_write(disc + "DUMMY.DAT", std::string(16, '\0'));
        fx_write(disc + "CHARS.DAT", fx_dat({{"MODELS\\x.ghg", "disc x"}, {"TEX\\Y.TEX", "disc y"}}));
        fx_write(disc + "sub/.hidden/z.txt", "hidden");
        fx_manifest(&fm, disc);
        // The count of 7 covers the files written above except sub/.hidden/z.txt, which lies in a
        // hidden folder. The mounted list is later expected to hold the same 7.
        fx_write(disc + OM_EXTRACT_MARKER, "olmrake-disc 1\nboot SLES_591.47\nver 1.03\nelf-sha256 -\nfiles 7\n");
    }
    // May be called again after a shutdown. A failing ASSERT_TRUE returns only from this function,
    // so the calling test carries on with whatever state the record has.
    void init()
    {
        make();
        ASSERT_TRUE(om_vfs_init_with(&vfs, data.c_str(), fm.list)) << SDL_GetError();
    }
    // Only writes the overlay's folder and returns its root with a trailing "/"; the caller still
    // has to pass that to om_vfs_overlay. The explicit folder creation matters when the file list
    // is empty, since no write would then create the root.
    std::string overlay(const std::string &name, const std::vector<std::pair<std::string, std::string>> &files)
    {
        std::string root = data + name + "/";
        fs::create_directories(root);
        for (const auto &f : files)
            fx_write(root + f.first, f.second);
        return root;
    }
    // Folds success and failure into one string so that a single comparison covers both. The
    // returned path belongs to the caller and is released with SDL_free, which accepts null.
    std::string resolve(const char *path)
    {
        char *p = om_vfs_resolve(&vfs, path);
        std::string s = p ? p : std::string("ERROR ") + SDL_GetError();
        SDL_free(p);
        return s;
    }
    // Runs also after tests that have already shut the record down, so a second shutdown of a
    // cleared record has to be harmless.
    ~data_s() { om_vfs_shutdown(&vfs); }
};

TEST(VfsInit, MountsTheImportedDisc)
{
    data_s d;
    d.init();
    EXPECT_EQ(&d.fm.m, d.vfs.manifest);
    EXPECT_EQ(d.data + "host0/", d.vfs.host0);
    // Init only records the host0 path. The folder appears with the first write, as
    // Host0WritesCreateTheirFolders shows.
    EXPECT_FALSE(fs::exists(d.data + "host0"));
    EXPECT_EQ(d.disc, d.vfs.slots[OM_VFS_DISC].root);
    // Lookup ignores case and the version suffix, but the result keeps the spelling found on the
    // host, which a case-sensitive file system needs.
    EXPECT_EQ(d.disc + "levels/a.gsc", d.resolve("cdrom0:\\LEVELS\\A.GSC;1"));
    EXPECT_EQ(d.disc + "Sfx.dat", d.resolve("sfx.dat"));
    // Three things exist on the host yet are not found: the marker, whose name starts with a dot,
    // a file in a hidden folder, and a folder asked for as if it were a file.
    EXPECT_EQ("ERROR cdrom0:\\.olmrake-disc: not found", d.resolve("cdrom0:\\.olmrake-disc"));
    EXPECT_EQ("ERROR sub/.hidden/z.txt: not found", d.resolve("sub/.hidden/z.txt"));
    EXPECT_EQ("ERROR cdrom0:\\LEVELS: not found", d.resolve("cdrom0:\\LEVELS"));
    // Paths on host0 are not looked up in a list, so a file that does not exist still resolves,
    // with its mapped upper-case name.
    EXPECT_EQ(d.data + "host0/A/B.TXT", d.resolve("host0:a\\b.txt"));
    // The list is in byte order of the console paths.
    const om_vfs_mount_s &m = d.vfs.slots[OM_VFS_DISC];
    // Strictly less also rules out duplicate console paths. Starting at 1 and comparing with count
    // avoids an unsigned underflow when the list is empty.
    for (uint32_t i = 1; i < m.count; i++)
        EXPECT_LT(strcmp(m.files[i - 1].console, m.files[i].console), 0);
    EXPECT_EQ(7u, m.count);
}

TEST(VfsInit, FailuresLeaveTheRecordCleared)
{
    data_s d;
    d.make();
    // Maps to the same console path as levels/a.gsc, so the mount cannot choose between them. The
    // host must be case-sensitive for both files to exist.
    fx_write(d.disc + "LEVELS/A.GSC", "twin");
    EXPECT_FALSE(om_vfs_init_with(&d.vfs, d.data.c_str(), d.fm.list));
    std::string e = SDL_GetError();
    // Either order is accepted because the order in which a folder's entries are read is not
    // fixed.
    EXPECT_TRUE(e == "LEVELS/A.GSC and levels/a.gsc differ only in case" ||
                e == "levels/a.gsc and LEVELS/A.GSC differ only in case") << e;
    EXPECT_TRUE(cleared(d.vfs));

    std::string other = test_dir() + "nodisc/";
    fs::create_directories(other);
    EXPECT_FALSE(om_vfs_init_with(&d.vfs, other.c_str(), d.fm.list));
    EXPECT_TRUE(cleared(d.vfs));

    EXPECT_FALSE(om_vfs_mount(&d.vfs, 5, other.c_str()));
    EXPECT_STREQ("bad mount slot 5", SDL_GetError());
    EXPECT_FALSE(om_vfs_mount(&d.vfs, 0, (other + "none").c_str()));
    EXPECT_EQ(other + "none is not a folder", SDL_GetError());
    fx_write(other + "file", "x");
    EXPECT_FALSE(om_vfs_mount(&d.vfs, 0, (other + "file").c_str()));
    // The relative path is 200 + 1 + 60 = 261 characters, too long for a mount, while each single
    // name stays short enough for the host to create. The error shows the path relative to the
    // mounted folder.
    std::string deep = other + "deep/" + std::string(200, 'd') + "/";
    fx_write(deep + std::string(60, 'f'), "x");
    EXPECT_FALSE(om_vfs_mount(&d.vfs, 0, (other + "deep").c_str()));
    EXPECT_EQ("path too long: " + std::string(200, 'd') + "/" + std::string(60, 'f'), SDL_GetError());
    EXPECT_EQ(nullptr, d.vfs.slots[0].root);
}

// Relative paths below a mounted folder stay under 255 characters; a folder's
// path is counted without its "/". Each case mounts a folder holding one file
// or one empty folder, TOP/NAME, whose path is the given length.
TEST(VfsMount, RelativePathsAtTheLengthLimit)
{
    std::string base = test_dir();
    const std::string top(200, 'd');
    static const struct {
        size_t length;
        bool folder;
        bool mounts;
    } cases[] = {
        {253, false, true}, {254, false, true}, {255, false, false}, {256, false, false},
        {257, false, false}, {258, false, false},
        {253, true, true},  {254, true, true},  {255, true, false},  {256, true, false},
        {257, true, false}, {258, true, false},
    };
    for (const auto &c : cases) {
        std::string what = std::to_string(c.length) + (c.folder ? " folder" : " file");
        // The d or f suffix keeps the folder and file cases of equal length in separate roots.
        std::string root = base + std::to_string(c.length) + (c.folder ? "d/" : "f/");
        // Total length is 200 for TOP, 1 for the slash and the rest for NAME: a length of 254
        // gives a name of 53 characters.
        std::string name(c.length - top.size() - 1, 'n');
        if (c.folder)
            fs::create_directories(root + top + "/" + name);
        else
            fx_write(root + top + "/" + name, "x");
        om_vfs_s vfs = {};
        bool ok = om_vfs_mount(&vfs, 0, root.c_str());
        EXPECT_EQ(c.mounts, ok) << what << ": " << (ok ? "mounted" : SDL_GetError());
        if (ok) {
            EXPECT_EQ(c.folder ? 0u : 1u, vfs.slots[0].count) << what;
            // EXPECT_EQ does not stop the test, so the count is checked again before files[0] is
            // read.
            if (!c.folder && vfs.slots[0].count == 1) {
                EXPECT_EQ(top + "/" + name, vfs.slots[0].files[0].real) << what;
            }
        } else {
            EXPECT_EQ("path too long: " + top + "/" + name, SDL_GetError()) << what;
            EXPECT_EQ(nullptr, vfs.slots[0].root) << what;
        }
        om_vfs_shutdown(&vfs);
    }
    // A folder at the limit mounts only while it is empty: any file in it is
    // one character too many.
    std::string full = base + "full/";
    // "a/" plus 252 characters makes a folder path of 254, the longest accepted above. Adding "/x"
    // brings the file's path to 256.
    std::string name(252, 'n');
    fx_write(full + "a/" + name + "/x", "x");
    om_vfs_s vfs = {};
    EXPECT_FALSE(om_vfs_mount(&vfs, 0, full.c_str()));
    EXPECT_EQ("path too long: a/" + name + "/x", SDL_GetError());
    om_vfs_shutdown(&vfs);
}

TEST(VfsOverlay, NewerOverlaysWinAndConflictsAreTold)
{
    data_s d;
    d.init();
    std::string one = d.overlay("one", {{"levels/a.gsc", "one a"}, {"LEVELS/B.GSC", "one b"}});
    std::string two = d.overlay("two", {{"Levels/A.gsc", "two a"}, {"chars.dat/models/X.GHG", "two x"}});
    std::vector<std::string> told;
    // Captures nothing, so it converts to a plain function pointer; the vector travels through arg
    // instead.
    auto conflict = [](void *arg, const char *path) { ((std::vector<std::string> *)arg)->push_back(path); };
    ASSERT_TRUE(om_vfs_overlay(&d.vfs, one.c_str(), conflict, &told)) << SDL_GetError();
    // Replacing disc files is what an overlay is for and is not reported. Only a file that an
    // earlier overlay also replaces counts as a conflict.
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(om_vfs_overlay(&d.vfs, two.c_str(), conflict, &told)) << SDL_GetError();
    EXPECT_EQ(std::vector<std::string>{"LEVELS/A.GSC"}, told);
    EXPECT_EQ(two + "Levels/A.gsc", d.resolve("cdrom0:\\LEVELS\\A.GSC;1"));
    EXPECT_EQ(one + "LEVELS/B.GSC", d.resolve("cdrom0:\\LEVELS\\B.GSC;1"));
    // A chars.dat folder in an overlay replaces single entries of the archive. It does not hide
    // the archive, which still resolves to the disc.
    EXPECT_EQ(d.disc + "CHARS.DAT", d.resolve("cdrom0:\\CHARS.DAT;1"));
    EXPECT_EQ(two + "chars.dat/models/X.GHG", d.resolve("CHARS.DAT\\MODELS\\X.GHG"));

    // Loose files under an archive, newest first, each console path once.
    std::string three = d.overlay("three", {{"CHARS.DAT/TEX/Y.TEX", "three y"}, {"CHARS.DAT/MODELS/X.GHG", "3"}});
    // This overlay conflicts with the second one on MODELS/X.GHG, so the call also shows that a
    // null callback is accepted when there is something to tell.
    ASSERT_TRUE(om_vfs_overlay(&d.vfs, three.c_str(), nullptr, nullptr)) << SDL_GetError();
    std::vector<std::pair<std::string, std::string>> each;
    // The callback gets the part of the console path after the given prefix, and the host path of
    // the winning file.
    om_vfs_overlay_each(&d.vfs, "CHARS.DAT/", [](void *arg, const char *rest, const char *host) {
        ((std::vector<std::pair<std::string, std::string>> *)arg)->push_back({rest, host});
    }, &each);
    std::vector<std::pair<std::string, std::string>> want = {
        {"MODELS/X.GHG", three + "CHARS.DAT/MODELS/X.GHG"}, {"TEX/Y.TEX", three + "CHARS.DAT/TEX/Y.TEX"}};
    EXPECT_EQ(want, each);
    om_vfs_shutdown(&d.vfs);
    EXPECT_TRUE(cleared(d.vfs));
}

TEST(VfsOverlay, RefusedOverlaysLeaveTheEarlierOnes)
{
    data_s d;
    d.init();
    std::string one = d.overlay("one", {{"levels/a.gsc", "one a"}});
    ASSERT_TRUE(om_vfs_overlay(&d.vfs, one.c_str(), nullptr, nullptr)) << SDL_GetError();
    struct row_s {
        std::string file;
        std::string text;
    };
    // Errors name the file as the overlay spells it, hence the lower-case system.cnf.
    // CHARS.DAT/MODELS fails because the archive holds MODELS\x.ghg, and a leading folder name
    // alone is no entry.
    const std::vector<row_s> rows = {
        {"system.cnf", "system.cnf: an overlay never replaces it"},
        {"SLES_591.47", "SLES_591.47: an overlay never replaces it"},
        {"mods/pad.irx", "mods/pad.irx: an overlay never replaces it"},
        {"DUMMY.DAT", "DUMMY.DAT: an overlay never replaces it"},
        {"dummy.dat/x", "dummy.dat/x: an overlay never replaces it"},
        {"SFX.DAT/S1.VAG", "SFX.DAT/S1.VAG: the sound driver reads SFX.DAT whole; replace SFX.DAT itself"},
        {"LEVELS/NEW.GSC", "LEVELS/NEW.GSC: not on the disc (an overlay only replaces)"},
        {"CHARS.DAT/MODELS/Z.GHG", "CHARS.DAT/MODELS/Z.GHG: no such entry in CHARS.DAT"},
        {"CHARS.DAT/MODELS", "CHARS.DAT/MODELS: no such entry in CHARS.DAT"},
        {"NONE.DAT/A", "NONE.DAT: not found"},
        {"DUMMY.DAT.DAT/A", "DUMMY.DAT is disc padding, not an archive"},
    };
    int k = 0;
    for (const row_s &r : rows) {
        // A good file beside the bad one: the overlay is refused as a whole.
        std::string o = d.overlay("bad" + std::to_string(k++), {{"levels/b.gsc", "b"}, {r.file, "x"}});
        EXPECT_FALSE(om_vfs_overlay(&d.vfs, o.c_str(), nullptr, nullptr)) << r.file;
        EXPECT_EQ(r.text, SDL_GetError()) << r.file;
        // The earlier overlay must still be in slot 0 and not pushed down to slot 1. The null test
        // is there because comparing a std::string with a null pointer is undefined.
        EXPECT_EQ(one, d.vfs.slots[0].root ? d.vfs.slots[0].root : "") << r.file;
        EXPECT_EQ(nullptr, d.vfs.slots[1].root) << r.file;
        EXPECT_EQ(d.disc + "levels/b.gsc", d.resolve("LEVELS/B.GSC")) << r.file;
    }
}

TEST(VfsOverlay, FourAtMostAndOnlyOverADisc)
{
    data_s d;
    d.init();
    std::vector<std::string> roots;
    for (int i = 0; i < 4; i++) {
        roots.push_back(d.overlay("o" + std::to_string(i), {{"LEVELS/A.GSC", std::to_string(i)}}));
        ASSERT_TRUE(om_vfs_overlay(&d.vfs, roots.back().c_str(), nullptr, nullptr)) << SDL_GetError();
    }
    // Its only file is one the disc has, so the number of overlays is the sole ground for refusal.
    std::string fifth = d.overlay("o4", {{"LEVELS/A.GSC", "4"}});
    EXPECT_FALSE(om_vfs_overlay(&d.vfs, fifth.c_str(), nullptr, nullptr));
    EXPECT_EQ(fifth + ": more than 4 overlays", SDL_GetError());
    // A new overlay takes slot 0 and moves the others down, so slot 0 holds o3 and slot 3 holds
    // o0.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(roots[3 - i], d.vfs.slots[i].root);

    om_vfs_s empty = {};
    EXPECT_FALSE(om_vfs_overlay(&empty, fifth.c_str(), nullptr, nullptr));
    EXPECT_EQ(fifth + ": no disc to overlay", SDL_GetError());
}

TEST(VfsOverlay, SymbolicLinksStayInsideTheirFolder)
{
    data_s d;
    d.init();
    fx_write(d.data + "secret.txt", "secret");
    fx_write(d.data + "kept/a.gsc", "outside");
    // A link to a file of the overlay's own (hidden folders are not listed
    // but may hold targets) and one to a folder inside it.
    std::string ok = d.overlay("ok", {{".store/levels/a.gsc", "inside"}, {".store/sfx", "sfx"}});
    // A relative target is read from the folder that holds the link, here the overlay's root.
    fs::create_symlink(".store/levels", ok + "LEVELS");
    fs::create_symlink(".store/sfx", ok + "Sfx.dat");
    ASSERT_TRUE(om_vfs_overlay(&d.vfs, ok.c_str(), nullptr, nullptr)) << SDL_GetError();
    // The result goes through the link's own name, not through .store where the file really lies.
    EXPECT_EQ(ok + "LEVELS/a.gsc", d.resolve("LEVELS/A.GSC"));
    EXPECT_EQ(ok + "Sfx.dat", d.resolve("SFX.DAT"));

    // A folder beside an overlay whose name begins with the overlay's: it is
    // outside, though its path begins with the overlay's path.
    fx_write(d.data + "pre" + "fix2/levels/b.gsc", "sibling");
    fx_write(d.data + "pre" + "fix2/b.gsc", "sibling");
    struct row_s {
        std::string overlay;
        std::string name;
        std::string target;
    };
    // Absolute and relative targets, for links to files and to folders. From LEVELS inside an
    // overlay, "../.." leads to the data folder; a link at the overlay's root needs only one "..".
    const std::vector<row_s> rows = {
        {"out0", "LEVELS/B.GSC", d.data + "secret.txt"},
        {"out1", "LEVELS/B.GSC", "../../secret.txt"},
        {"out2", "LEVELS", d.data + "kept"},
        {"out3", "LEVELS", "/"},
        {"pre", "LEVELS", d.data + "prefix2/levels"},
        {"pre", "LEVELS", "../prefix2/levels"},
        {"pre", "LEVELS/B.GSC", "../../prefix2/b.gsc"},
        {"pre", "LEVELS", d.data + "prefix2"},
    };
    for (const row_s &r : rows) {
        // Four rows share the overlay name "pre", so the link left by the previous row has to go
        // first. remove_all deletes a link itself without following it.
        fs::remove_all(d.data + r.overlay);
        std::string o = d.overlay(r.overlay, {});
        fs::create_directories(fs::path(o + r.name).parent_path());
        fs::create_symlink(r.target, o + r.name);
        EXPECT_FALSE(om_vfs_overlay(&d.vfs, o.c_str(), nullptr, nullptr)) << r.target;
        EXPECT_EQ(r.name + " is a symbolic link that leads outside " + o, SDL_GetError()) << r.target;
        EXPECT_EQ(ok, d.vfs.slots[0].root);
    }
    // A link that leads nowhere is neither a file nor a folder.
    std::string dangling = d.overlay("dangling", {{"LEVELS/B.GSC", "b"}});
    // The dangling link is skipped instead of failing the mount, so A.GSC still comes from the
    // earlier overlay.
    fs::create_symlink(dangling + "gone", dangling + "LEVELS/A.GSC");
    ASSERT_TRUE(om_vfs_overlay(&d.vfs, dangling.c_str(), nullptr, nullptr)) << SDL_GetError();
    EXPECT_EQ(ok + "LEVELS/a.gsc", d.resolve("LEVELS/A.GSC"));
}

TEST(VfsFiles, ReadSeekAndModes)
{
    data_s d;
    d.init();
    om_vfs_file_s *f = om_vfs_open(&d.vfs, "cdrom0:\\LEVELS\\A.GSC;1", OM_VFS_READ);
    ASSERT_NE(nullptr, f) << SDL_GetError();
    EXPECT_EQ(6, om_vfs_size(f));
    char buf[16];
    EXPECT_EQ(4, om_vfs_read(f, buf, 4));
    // Asks for 10 bytes with 2 left of 6: a short read returns what there is, and the next one
    // returns 0 rather than an error.
    EXPECT_EQ(2, om_vfs_read(f, buf + 4, 10));
    EXPECT_EQ("disc a", std::string(buf, 6));
    EXPECT_EQ(0, om_vfs_read(f, buf, 10));
    // Origin 2 counts from the end (6 - 4 = 2), origin 1 from the current position (2 + 1 = 3) and
    // origin 0 from the start.
    EXPECT_EQ(2, om_vfs_seek(f, -4, 2));
    EXPECT_EQ(3, om_vfs_seek(f, 1, 1));
    EXPECT_EQ(1, om_vfs_seek(f, 1, 0));
    EXPECT_EQ(-1, om_vfs_seek(f, 0, 3));
    EXPECT_STREQ("bad seek origin 3", SDL_GetError());
    EXPECT_EQ(-1, om_vfs_seek(f, -2, 0));
    EXPECT_EQ(-1, om_vfs_write(f, "x", 1));
    // Open files outlive their record.
    om_vfs_shutdown(&d.vfs);
    // The refused seeks and the refused write left the position at 1, so 5 of the 6 bytes remain.
    EXPECT_EQ(5, om_vfs_read(f, buf, 16));
    om_vfs_close(f);
    om_vfs_close(nullptr);

    d.init();
    const std::vector<std::pair<int, std::string>> bad = {
        {OM_VFS_WRITE, "cdrom0:\\LEVELS\\A.GSC;1: cdrom0: is read-only"},
        {OM_VFS_APPEND, "cdrom0:\\LEVELS\\A.GSC;1: cdrom0: is read-only"},
        {3, "cdrom0:\\LEVELS\\A.GSC;1: bad mode 3"},
        {-1, "cdrom0:\\LEVELS\\A.GSC;1: bad mode -1"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(nullptr, om_vfs_open(&d.vfs, "cdrom0:\\LEVELS\\A.GSC;1", b.first));
        EXPECT_EQ(b.second, SDL_GetError());
    }
    EXPECT_EQ(nullptr, om_vfs_open(&d.vfs, "host0:missing.txt", OM_VFS_READ));
    EXPECT_EQ(nullptr, om_vfs_open(&d.vfs, "cdrom0:\\..\\x", OM_VFS_READ));
    EXPECT_STREQ("cdrom0:\\..\\x: bad path component", SDL_GetError());
    om_vfs_s bare = {};
    EXPECT_EQ(nullptr, om_vfs_open(&bare, "host0:x", OM_VFS_WRITE));
    EXPECT_STREQ("host0:x: host0: is not set up", SDL_GetError());
}

TEST(VfsFiles, Host0WritesCreateTheirFolders)
{
    data_s d;
    d.init();
    // The folders are created under their mapped names, so Deep becomes DEEP on the host.
    om_vfs_file_s *f = om_vfs_open(&d.vfs, "host0:LOGS\\Deep\\OUT.TXT", OM_VFS_WRITE);
    ASSERT_NE(nullptr, f) << SDL_GetError();
    EXPECT_EQ(5, om_vfs_write(f, "hello", 5));
    om_vfs_close(f);
    EXPECT_EQ("hello", fx_read(d.data + "host0/LOGS/DEEP/OUT.TXT"));
    f = om_vfs_open(&d.vfs, "host0:logs/deep/out.txt", OM_VFS_APPEND);
    ASSERT_NE(nullptr, f) << SDL_GetError();
    // Writes just the first 3 bytes of the text, which is why the file then ends in "yo".
    EXPECT_EQ(3, om_vfs_write(f, " you", 3));
    om_vfs_close(f);
    EXPECT_EQ("hello yo", fx_read(d.data + "host0/LOGS/DEEP/OUT.TXT"));
    // Opening for writing empties an existing file even if nothing is written afterwards.
    f = om_vfs_open(&d.vfs, "HOST0:LOGS/DEEP/OUT.TXT", OM_VFS_WRITE);
    ASSERT_NE(nullptr, f);
    om_vfs_close(f);
    EXPECT_EQ("", fx_read(d.data + "host0/LOGS/DEEP/OUT.TXT"));
    f = om_vfs_open(&d.vfs, "host0:TOP.TXT", OM_VFS_WRITE);
    ASSERT_NE(nullptr, f) << SDL_GetError();
    om_vfs_close(f);
    EXPECT_TRUE(fs::is_regular_file(d.data + "host0/TOP.TXT"));
    // A file where a folder is needed fails the open.
    EXPECT_EQ(nullptr, om_vfs_open(&d.vfs, "host0:TOP.TXT\\X", OM_VFS_WRITE));
}

} // namespace
