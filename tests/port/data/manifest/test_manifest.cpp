// Known-disc manifests: the built-in records, identification from SYSTEM.CNF
// and the boot file, the listing and file checks, names and region texts.
// Fixture manifests take sizes and digests from sha256sum of the tree that
// the image was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "port/data/om_manifest.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

// Compares the built-in release table with fixed values, then checks the lookup, naming and
// verifying functions against small game trees written to disk. The Identity fixture writes a tree
// and takes a manifest from it once, so later edits to the tree show up as differences from that
// manifest. A test that edits the tree calls image() again, because identification and the file
// checks read the disc image and its index, not the tree. Failures are judged by their exact text,
// so SDL_GetError() is read straight after the call that set it.
TEST(Manifests, BuiltInReleases)
{
    static const struct {
        const char *label, *boot, *version, *region;
        int id;
        uint64_t expected;
        const om_manifest_entry_s *entries;
    } want[] = {
        {"PAL v1.03", "SLES_591.47", "1.03", "PAL", 1, 451, om_disc_entries},
        {"USA v1.00", "SLUS_293.61", "1.00", "NTSC", 2, 446, om_disc_entries_usa100},
    };
    // n lives outside the loop so that its final value can be checked against 2 afterwards; a
    // missing release would otherwise pass unnoticed.
    size_t n = 0;
    for (; om_disc_manifests[n]; n++) {
        // Guards want[n]: a third manifest ends the test here instead of reading past the two
        // rows.
        ASSERT_LT(n, 2u);
        const om_manifest_s *m = om_disc_manifests[n];
        EXPECT_STREQ(m->label, want[n].label);
        EXPECT_STREQ(m->boot, want[n].boot);
        EXPECT_STREQ(m->version, want[n].version);
        EXPECT_STREQ(m->region, want[n].region);
        EXPECT_EQ(m->id, want[n].id);
        EXPECT_EQ(m->expected, want[n].expected);
        EXPECT_EQ(m->entries, want[n].entries);
        // A list is either still to be filled in from a known-good disc, or
        // complete: sorted, well-formed, DUMMY.DAT its one padding entry.
        if (m->count == 0) {
            // om_manifest_listed also sets the error text on false, and the next check reads it,
            // so no other call may come between.
            EXPECT_FALSE(om_manifest_listed(m));
            EXPECT_EQ(std::string("this build carries no file list for ") + want[n].label + " (release id " +
                          std::to_string(want[n].id) + "), so no copy of it can be verified yet",
                      SDL_GetError());
            continue;
        }
        EXPECT_TRUE(om_manifest_listed(m));
        EXPECT_EQ(m->count, m->expected) << m->label;
        size_t padding = 0;
        for (uint64_t i = 0; i < m->count; i++) {
            const om_manifest_entry_s &e = m->entries[i];
            // Strictly smaller in strcmp order, so a duplicate path fails as well as a misplaced
            // one.
            if (i) {
                EXPECT_LT(strcmp(m->entries[i - 1].path, e.path), 0) << e.path;
            }
            // Length 64 and a span of 64 together mean that the whole text is lower-case hex; one
            // capital letter would end the span early.
            EXPECT_EQ(strlen(e.sha256), 64u) << e.path;
            EXPECT_EQ(strspn(e.sha256, "0123456789abcdef"), 64u) << e.path;
            if (e.flags & OM_MANIFEST_PADDING) {
                padding++;
                EXPECT_STREQ(e.path, "DUMMY.DAT");
                EXPECT_EQ(e.size, 26873856u);
            }
        }
        EXPECT_EQ(padding, 1u) << m->label;
        // The boot file is looked up under the release's own name, so a list pasted under the
        // wrong release fails here.
        for (const char *p : {"SYSTEM.CNF", "ATS.DAT", "CHARS.DAT", "SFX.DAT", m->boot})
            EXPECT_NE(om_manifest_find(m, p), nullptr) << m->label << " " << p;
    }
    EXPECT_EQ(n, 2u);
    char names[OM_MANIFEST_NAMES];
    om_verify_names(om_disc_manifests, names);
    EXPECT_STREQ(names, "PAL v1.03 and USA v1.00");
}

// Covers the joining of labels (none, one, several, too long) and the choice of region text from a
// serial.
TEST(Manifests, NamesAndRegions)
{
    om_manifest_s a = {}, b = {}, c = {};
    a.label = "A";
    b.label = "B";
    c.label = "C";
    // The lists carry no count; the null pointer ends them, and a list holding nothing else gives
    // an empty text.
    const om_manifest_s *one[] = {&a, nullptr}, *three[] = {&a, &b, &c, nullptr}, *none[] = {nullptr};
    char text[OM_MANIFEST_NAMES];
    om_verify_names(one, text);
    EXPECT_STREQ(text, "A");
    om_verify_names(three, text);
    EXPECT_STREQ(text, "A, B and C");
    om_verify_names(none, text);
    EXPECT_STREQ(text, "");
    // Two labels of 100 characters and " and " make 205 characters. The text is cut to 127: the
    // first label, the 5 joining characters and 22 characters of the second label.
    std::string big(100, 'x');
    a.label = b.label = big.c_str();
    const om_manifest_s *two[] = {&a, &b, nullptr};
    om_verify_names(two, text);
    EXPECT_EQ(strlen(text), 127u);
    EXPECT_EQ(std::string(text), (big + " and " + big).substr(0, 127));

    // The first four letters decide, in either case, and the underscore is not needed: "SLUSx" is
    // still a US disc. "SLU" is too short to match and gets the general text, as does a prefix
    // without a region of its own, such as SLES.
    static const struct {
        const char *serial, *text;
    } regions[] = {
        {"SLUS_123.45", "US disc"}, {"slus_1", "US disc"},      {"SLPS_123", "Japanese disc"},
        {"SLPM_1", "Japanese disc"}, {"SCAJ_1", "Asian disc"},   {"SLKA_1", "Korean disc"},
        {"SLES_1", "a different game"}, {"SLU", "a different game"}, {"", "a different game"},
        {"SLUSx", "US disc"},
    };
    for (const auto &r : regions)
        EXPECT_STREQ(om_cnf_region(r.serial), r.text) << r.serial;
}

// The entries are sorted, so B.DAT is number 0 and LEVELS/A.GSC number 1. A folder has no entry of
// its own, so "LEVELS" must not match as the start of a longer path.
TEST(Manifests, FindIgnoresCase)
{
    fx_manifest_s fm;
    std::string dir = fx_tmp("test_manifest/find");
    fx_write(dir + "root/LEVELS/A.GSC", "a");
    fx_write(dir + "root/B.DAT", "b");
    fx_manifest(&fm, dir + "root");
    EXPECT_EQ(om_manifest_find(&fm.m, "levels/a.gsc"), &fm.m.entries[1]);
    EXPECT_EQ(om_manifest_find(&fm.m, "B.DAT"), &fm.m.entries[0]);
    EXPECT_EQ(om_manifest_find(&fm.m, "LEVELS"), nullptr);
}

// A fixture image and its manifest, opened and indexed.
class Identity : public ::testing::Test {
protected:
    std::string dir;
    fx_manifest_s fm;
    // Zeroed so that the free and close calls can run before anything was opened: image() makes
    // them first, and TearDown makes them even if a test never got an image.
    om_disc_s disc = {};
    om_iso_index_s index = {};
    void SetUp() override
    {
        // The running test's name is part of the folder, so tests of this fixture do not change
        // each other's trees.
        dir = fx_tmp(std::string("test_manifest/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fx_game_tree(dir + "root", fx_cnf("SLES_591.47", "1.03", "PAL"), 600000);
        fx_manifest(&fm, dir + "root");
    }
    void TearDown() override
    {
        om_iso_free(&index);
        om_disc_close(&disc);
    }
    // Images the tree (after the test changed it) and opens the image.
    void image()
    {
        // The old index and disc are let go before fx_iso writes game.iso again under the same
        // name.
        om_iso_free(&index);
        om_disc_close(&disc);
        fx_iso(dir + "root", dir + "game.iso");
        ASSERT_TRUE(om_disc_open(&disc, (dir + "game.iso").c_str())) << SDL_GetError();
        ASSERT_TRUE(om_iso_index(&index, &disc)) << SDL_GetError();
    }
    // Folds both outcomes into one string: "ok " and the label, or the error text. One comparison
    // then checks the result and the reason.
    std::string identify(const om_manifest_s *const *list)
    {
        const om_manifest_s *m = om_verify_identity(&disc, &index, list);
        return m ? std::string("ok ") + m->label : SDL_GetError();
    }
};

TEST_F(Identity, SystemCnfDecides)
{
    // A second release beside the fixture one, for the "only ... supported" texts.
    om_manifest_s usa = fm.m;
    // The copy keeps the fixture's entries and count, so this release counts as listed; only the
    // fields that identify it differ.
    usa.label = "USA v1.00";
    usa.boot = "SLUS_293.61";
    usa.version = "1.00";
    usa.region = "NTSC";
    usa.id = 2;
    const om_manifest_s *both[] = {&fm.m, &usa, nullptr};
    std::string base = fx_cnf("SLES_591.47", "1.03", "PAL");
    // The rows pin the order of the checks. A file of 4097 bytes is refused for its size, while
    // 4096 bytes pass and fail later on content. An unknown serial lists both releases, but a
    // wrong VER names just the one whose boot file matched. The row with lower-case keys passes
    // the field checks and still fails, because the bytes must equal the manifest's.
    static const struct {
        const char *what;
        std::string cnf;
        const char *result;
    } cases[] = {
        {"the release", "", "ok PAL v1.03"},
        {"lower-case keys, blanks", "boot2\t=  cdrom0:\\SLES_591.47 ;1 \nver=1.03\nvmode =PAL\n", "SYSTEM.CNF differs from PAL v1.03"},
        {"old version", fx_cnf("SLES_591.47", "1.02", "PAL"), "VER 1.02: only PAL v1.03 is supported"},
        {"no version", fx_cnf("SLES_591.47", "", "PAL"), "VER missing: only PAL v1.03 is supported"},
        {"PS1 disc", "BOOT = cdrom:\\SLUS_000.01;1\r\n", "BOOT = cdrom:\\SLUS_000.01;1: a PS1 disc, not PS2"},
        {"no boot", "VER = 1.03\r\n", "SYSTEM.CNF has no BOOT2 line: not a PS2 game disc"},
        {"empty", std::string(), "SYSTEM.CNF has no BOOT2 line: not a PS2 game disc"},
        {"another game", fx_cnf("SLUS_999.99", "1.00", "NTSC"),
         "SLUS_999.99: US disc; only PAL v1.03 and USA v1.00 are supported"},
        {"no disc path", "BOOT2 = host0:\\SLES_591.47;1\r\n", "BOOT2 = host0:\\SLES_591.47;1: not a disc boot path"},
        {"NTSC", fx_cnf("SLES_591.47", "1.03", "NTSC"), "VMODE NTSC: PAL v1.03 has PAL"},
        {"no VMODE", fx_cnf("SLES_591.47", "1.03", ""), "VMODE missing: PAL v1.03 has PAL"},
        {"later line wins", base + "VER = 1.02\r\n", "VER 1.02: only PAL v1.03 is supported"},
        {"4,097 bytes", base + std::string(4097 - base.size(), '\n'), "SYSTEM.CNF is 4097 bytes: not a PS2 game disc"},
        {"4,096 bytes", base + std::string(4096 - base.size(), '\n'), "SYSTEM.CNF differs from PAL v1.03"},
    };
    for (const auto &c : cases) {
        // A row without text stands for the unchanged base file. The row named "empty" really
        // wants a file of zero bytes, so it is told apart by its name.
        if (!c.cnf.empty() || std::string(c.what) == "empty")
            fx_write(dir + "root/SYSTEM.CNF", c.cnf);
        else
            fx_write(dir + "root/SYSTEM.CNF", base);
        image();
        EXPECT_EQ(identify(both), c.result) << c.what;
    }
    // With one release the text says "is".
    fx_write(dir + "root/SYSTEM.CNF", fx_cnf("SLPS_123.45", "1.00", "NTSC"));
    image();
    EXPECT_EQ(identify(fm.list), "SLPS_123.45: Japanese disc; only PAL v1.03 is supported");

    // Releases known by name only: the text names the release the disc is.
    om_manifest_s pal_bare = fm.m, usa_bare = usa;
    // A count of zero is what makes a manifest unlisted; the entries pointer is left as it was.
    pal_bare.count = usa_bare.count = 0;
    const om_manifest_s *bare[] = {&pal_bare, &usa_bare, nullptr};
    // The missing list is reported after the fields have been checked: in the last row VMODE PAL
    // against NTSC is named first, although that release has no list either.
    static const struct {
        std::string cnf;
        const char *result;
    } unlisted[] = {
        {fx_cnf("SLES_591.47", "1.03", "PAL"),
         "this build carries no file list for PAL v1.03 (release id 1), so no copy of it can be verified yet"},
        {fx_cnf("SLUS_293.61", "1.00", "NTSC"),
         "this build carries no file list for USA v1.00 (release id 2), so no copy of it can be verified yet"},
        {fx_cnf("SLUS_293.61", "1.00", "PAL"), "VMODE PAL: USA v1.00 has NTSC"},
    };
    for (const auto &u : unlisted) {
        fx_write(dir + "root/SYSTEM.CNF", u.cnf);
        image();
        EXPECT_EQ(identify(bare), u.result) << u.cnf;
    }
}

TEST_F(Identity, BootFileMustMatch)
{
    image();
    EXPECT_EQ(identify(fm.list), "ok PAL v1.03");
    // paths, digests and entries run in parallel, so one index serves all three; it also picks the
    // expected digest further down.
    size_t at = std::find(fm.paths.begin(), fm.paths.end(), "SLES_591.47") - fm.paths.begin();
    ASSERT_LT(at, fm.paths.size());
    // Manifests without the files they must hold.
    fx_manifest_s bare = fm;
    // The three vectors must lose the same element to stay in step. fx_manifest_fix comes after
    // the edits and before bare.list is used.
    bare.paths.erase(bare.paths.begin() + at);
    bare.digests.erase(bare.digests.begin() + at);
    bare.entries.erase(bare.entries.begin() + at);
    fx_manifest_fix(&bare);
    EXPECT_EQ(identify(bare.list), "the manifest has no SLES_591.47");
    // Same size, one byte changed.
    std::string boot = fx_read(dir + "root/SLES_591.47");
    // Flipping a bit keeps the length at 300000, so the size check passes and the digest has to
    // catch it.
    boot[123456] ^= 1;
    fx_write(dir + "root/SLES_591.47", boot);
    image();
    std::string out;
    // The digest expected in the message comes from the sha256sum tool, independent of the hashing
    // under test; its first 64 characters are the hex text.
    ASSERT_EQ(fx_sh("sha256sum '" + dir + "root/SLES_591.47'", &out), 0);
    EXPECT_EQ(identify(fm.list), "SLES_591.47: SHA-256 " + out.substr(0, 64) + ", expected " + fm.digests[at] +
                                     " (bad dump or modified file)");
    // This file has the changed byte and one byte too many. The answer names the size, which shows
    // that it is compared before the digest.
    fx_write(dir + "root/SLES_591.47", boot + "x");
    image();
    EXPECT_EQ(identify(fm.list), "SLES_591.47 is 300001 bytes, expected 300000: not PAL v1.03 or a bad dump");
    fs::remove(dir + "root/SLES_591.47");
    image();
    EXPECT_EQ(identify(fm.list), "SLES_591.47 is missing");
    // The boot file is still absent from the image, yet the answer is the missing list: that check
    // comes before the files are looked up.
    fm.m.count = 0;
    EXPECT_EQ(identify(fm.list),
              "this build carries no file list for PAL v1.03 (release id 1), so no copy of it can be verified yet");
    // Put back before fm is copied, or nocnf would start out as an unlisted manifest.
    fm.m.count = fm.entries.size();
    fx_manifest_s nocnf = fm;
    size_t cnf = std::find(nocnf.paths.begin(), nocnf.paths.end(), "SYSTEM.CNF") - nocnf.paths.begin();
    ASSERT_LT(cnf, nocnf.paths.size());
    nocnf.paths.erase(nocnf.paths.begin() + cnf);
    nocnf.digests.erase(nocnf.digests.begin() + cnf);
    nocnf.entries.erase(nocnf.entries.begin() + cnf);
    fx_manifest_fix(&nocnf);
    // The image still lacks the boot file here, so the manifest's own SYSTEM.CNF entry is checked
    // ahead of the boot file on the disc.
    EXPECT_EQ(identify(nocnf.list), "the manifest has no SYSTEM.CNF");
    fs::remove(dir + "root/SYSTEM.CNF");
    image();
    EXPECT_EQ(identify(fm.list), "no SYSTEM.CNF: not a PS2 game disc");
}

TEST_F(Identity, ListingCheck)
{
    image();
    EXPECT_TRUE(om_verify_listing(&index, &fm.m)) << SDL_GetError();
    fx_write(dir + "root/STUFF/EXTRA.BIN", "x");
    image();
    EXPECT_FALSE(om_verify_listing(&index, &fm.m));
    EXPECT_STREQ(SDL_GetError(), "STUFF/EXTRA.BIN is not part of PAL v1.03");
    fs::remove(dir + "root/STUFF/EXTRA.BIN");
    // The extra file goes in the same step, so that the missing file is the one difference left to
    // report.
    fs::remove(dir + "root/DUMMY.DAT");
    image();
    EXPECT_FALSE(om_verify_listing(&index, &fm.m));
    EXPECT_STREQ(SDL_GetError(), "DUMMY.DAT is missing");
    // One byte more than the listed 200000. The listing check compares the size of the padding
    // file too, even though hashing it is optional.
    fx_write(dir + "root/DUMMY.DAT", std::string(200001, '\0'));
    image();
    EXPECT_FALSE(om_verify_listing(&index, &fm.m));
    EXPECT_STREQ(SDL_GetError(), "DUMMY.DAT is 200001 bytes, expected 200000");
}

TEST_F(Identity, FileCheckHashesWithProgressAndCancel)
{
    image();
    struct Seen {
        // stop_after starts at the largest value, so a run is not cancelled unless a test lowers
        // it.
        uint64_t calls = 0, last = 0, total = 0, stop_after = ~0ull;
    };
    auto progress = [](void *arg, uint64_t done, uint64_t total) {
        Seen *s = (Seen *)arg;
        // last starts at 0, so the first report must already show some bytes done, and later ones
        // must grow.
        EXPECT_GT(done, s->last);
        s->last = done;
        s->total = total;
        // True means go on. With stop_after 2 the first call gives 1 < 2 and continues, the second
        // gives 2 < 2 and cancels.
        return ++s->calls < s->stop_after;
    };
    uint64_t all = 0, padding = 0;
    // Sums the sizes apart by flag, to know the total that progress should announce with and
    // without padding.
    for (const auto &e : fm.entries)
        (e.flags ? padding : all) += e.size;
    for (bool with_padding : {false, true}) {
        // A new Seen for each pass, since last must be back at 0 for the growth check.
        Seen s;
        EXPECT_TRUE(om_verify_files(&disc, &index, &fm.m, with_padding, progress, &s)) << SDL_GetError();
        EXPECT_EQ(s.total, all + (with_padding ? padding : 0));
        EXPECT_EQ(s.last, s.total);
    }
    Seen stop;
    stop.stop_after = 2;
    EXPECT_FALSE(om_verify_files(&disc, &index, &fm.m, false, progress, &stop));
    EXPECT_STREQ(SDL_GetError(), "cancelled");
    // One flipped byte in a level file.
    std::string a = fx_read(dir + "root/LEVELS/A.GSC");
    a[70000] ^= 0x40;
    fx_write(dir + "root/LEVELS/A.GSC", a);
    image();
    EXPECT_FALSE(om_verify_files(&disc, &index, &fm.m, false, nullptr, nullptr));
    EXPECT_NE(std::string(SDL_GetError()).find("LEVELS/A.GSC: SHA-256 "), std::string::npos) << SDL_GetError();
    // The padding entry is hashed only when asked.
    fx_write(dir + "root/LEVELS/A.GSC", fx_read(dir + "root/LEVELS/A.GSC").replace(70000, 1, 1, a[70000] ^ 0x40));
    // 199999 zeros and one letter are again 200000 bytes, so nothing but the digest can tell the
    // file from the listed one.
    fx_write(dir + "root/DUMMY.DAT", std::string(199999, '\0') + "x");
    image();
    EXPECT_TRUE(om_verify_files(&disc, &index, &fm.m, false, nullptr, nullptr)) << SDL_GetError();
    EXPECT_FALSE(om_verify_files(&disc, &index, &fm.m, true, nullptr, nullptr));
}

TEST(Manifests, DigestText)
{
    om_manifest_entry_s e = {"X.DAT", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 0};
    uint8_t d[OM_SHA256_DIGEST];
    om_sha256("abc", 3, d);
    EXPECT_TRUE(om_verify_digest(&e, d));
    // One letter differs from the hashed "abc". The computed digest must come first in the message
    // and the listed one after "expected".
    om_sha256("abd", 3, d);
    char hex[OM_SHA256_HEX];
    om_sha256_hex(d, hex);
    EXPECT_FALSE(om_verify_digest(&e, d));
    EXPECT_EQ(std::string(SDL_GetError()),
              std::string("X.DAT: SHA-256 ") + hex + ", expected " + e.sha256 + " (bad dump or modified file)");
}
