// Disc images (plain, raw Mode 1 and Mode 2 Form 1, cue sheets) and the
// ISO 9660 index, against images made by xorriso and genisoimage, raw images
// checked with bchunk, and listings from iso-info.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "port/data/om_disc.h"
#include "port/data/om_iso.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

// Patches bytes of a file in place.
static void patch(const std::string &path, size_t at, const std::string &bytes)
{
    // The whole file is read, changed in memory and written back. The new bytes replace as many
    // old ones, so the length and all later offsets stay the same as long as the patch ends inside
    // the file. An offset beyond the end makes replace throw.
    std::string s = fx_read(path);
    s.replace(at, bytes.size(), bytes);
    fx_write(path, s);
}

// The offset of a directory record by the name it holds ("NAME.DAT;1").
static size_t record_of(const std::string &iso, const std::string &name)
{
    std::string s = fx_read(iso);
    // The first match in the image is taken, so the name must not occur earlier, in another
    // folder's records for example.
    size_t at = s.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    // An ISO 9660 directory record has 33 bytes before its name, so a name found at 40,033 belongs
    // to a record at 40,000. Offsets such as +2 (first sector), +10 (data length) and +32 (name
    // length) count from there.
    return at - 33;
}

// Gives "opened" or the SDL error text, so one string comparison covers both outcomes. After a
// failed open the reader must hold neither a stream nor a buffer, which is why nothing is closed
// on that path.
static std::string open_error(const std::string &path)
{
    om_disc_s disc;
    if (om_disc_open(&disc, path.c_str())) {
        om_disc_close(&disc);
        return "opened";
    }
    EXPECT_EQ(disc.io, nullptr);
    EXPECT_EQ(disc.buffer, nullptr);
    return SDL_GetError();
}

// Opens and indexes an image and gives "indexed" or the reason it failed. A failure to open
// carries the prefix "open: ", so a test that expects an index error cannot pass on an image that
// was already refused at opening.
static std::string index_error(const std::string &path)
{
    om_disc_s disc;
    if (!om_disc_open(&disc, path.c_str()))
        return std::string("open: ") + SDL_GetError();
    om_iso_index_s index;
    bool ok = om_iso_index(&index, &disc);
    // The text is copied before the index is freed and the disc closed: SDL_GetError returns SDL's
    // own buffer, which later SDL calls may overwrite.
    std::string err = ok ? "indexed" : SDL_GetError();
    // After a failure the count must be 0. After a success the count is compared with itself, so
    // the check has no effect there.
    EXPECT_EQ(index.count, ok ? index.count : 0u);
    om_iso_free(&index);
    om_disc_close(&disc);
    return err;
}

// iso-info's long listing: path (upper case) -> {sector, size}.
static std::map<std::string, std::pair<uint32_t, uint32_t>> iso_info(const std::string &iso)
{
    std::string out;
    EXPECT_EQ(fx_sh("iso-info -l -i '" + iso + "' 2>/dev/null", &out), 0);
    std::map<std::string, std::pair<uint32_t, uint32_t>> files;
    std::istringstream in(out);
    std::string line, dir;
    while (std::getline(in, line)) {
        // A folder heading such as "/LEVELS/:" loses its first and last character and becomes
        // "LEVELS/", ready to be put before a name. The root's heading "/:" becomes an empty
        // string, so root files get no prefix.
        if (!line.empty() && line[0] == '/' && line.back() == ':') {
            dir = line.substr(1, line.size() - 2);
            continue;
        }
        unsigned lsn, size;
        char name[256];
        // The literal "-" in the format matches files only; a folder's line has a "d" there and is
        // skipped. The four starred fields between size and name are read but not counted, so a
        // full match returns 3.
        if (sscanf(line.c_str(), "  - [LSN %u] %u %*s %*s %*s %*s %255s", &lsn, &size, name) == 3) {
            std::string p = dir + name;
            for (char &c : p)
                c = (char)toupper((unsigned char)c);
            files[p] = {lsn, size};
        }
    }
    return files;
}

// Each test works in a folder named after itself, with its own tree and its own image, so it can
// patch or cut files without touching another test's. File names are appended to dir directly,
// which relies on its closing slash.
class Disc : public ::testing::Test {
protected:
    std::string dir, iso;
    void SetUp() override
    {
        dir = fx_tmp(std::string("test_disc/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fx_game_tree(dir + "root", fx_cnf("SLES_591.47", "1.03", "PAL"));
        // Enough names that STUFF spans several sectors, so
        // records end before the sector does and continue in the next.
        for (int i = 0; i < 120; i++) {
            char name[32];
            // The record for "F000.BIN;1" takes 33 + 10 bytes, padded to 44, so a 2048-byte sector
            // holds 46 of them at most and 120 need at least three sectors. The file sizes run
            // from 0 for F000 to 119 * 37 = 4,403 bytes.
            snprintf(name, sizeof name, "/STUFF/F%03d.BIN", i);
            fx_write(dir + "root" + name, fx_bytes((size_t)i * 37, (uint32_t)i));
        }
        iso = dir + "game.iso";
        fx_iso(dir + "root", iso);
    }
};

TEST_F(Disc, IndexOfXorrisoAndGenisoimageImagesMatchesIsoInfo)
{
    std::string giso = dir + "genisoimage.iso";
    fx_iso(dir + "root", giso, true);
    for (const std::string &image : {iso, giso}) {
        om_disc_s disc;
        ASSERT_TRUE(om_disc_open(&disc, image.c_str())) << SDL_GetError();
        EXPECT_EQ(disc.format, OM_DISC_ISO);
        EXPECT_STREQ(om_disc_format_name(disc.format), "2048-byte sectors");
        EXPECT_EQ(disc.sector_count, fx_read(image).size() / 2048);
        om_iso_index_s index;
        ASSERT_TRUE(om_iso_index(&index, &disc)) << SDL_GetError();
        auto want = iso_info(image);
        // Equal counts, strictly rising paths (so no duplicates) and each path being present in
        // the listing together prove that both sets are the same. Without the count, a file left
        // out of the index would go unnoticed.
        ASSERT_EQ(index.count, want.size());
        for (size_t i = 0; i < index.count; i++) {
            const om_iso_entry_s &e = index.entries[i];
            if (i) {
                EXPECT_LT(strcmp(index.entries[i - 1].path, e.path), 0);
            }
            ASSERT_TRUE(want.count(e.path)) << e.path;
            // The lookup with [] adds a missing key, so it is used only after the count check
            // above has shown that the path is there.
            EXPECT_EQ(want[e.path].first, e.sector) << e.path;
            EXPECT_EQ(want[e.path].second, e.size) << e.path;
        }
        // Paths in any case, with backslashes, a leading separator or a version.
        for (const char *p : {"levels/a.gsc", "\\LEVELS\\A.GSC", "LEVELS/A.GSC;1", "/levels/hub/deep/c.gsc"})
            EXPECT_NE(om_iso_find(&index, p), nullptr) << p;
        // Only the full path of a file matches: not a folder, with or without its slash, nor a
        // bare file name, nor the beginning of a path.
        for (const char *p : {"LEVELS", "LEVELS/", "A.GSC", "LEVELS/A.GS"})
            EXPECT_EQ(om_iso_find(&index, p), nullptr) << p;
        EXPECT_EQ(om_iso_find(&index, std::string(300, 'A').c_str()), nullptr);
        const om_iso_entry_s *empty = om_iso_find(&index, "LEVELS/EMPTY.GSC");
        // An empty file still has an entry, so a caller can tell it from a missing one.
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->size, 0u);
        om_iso_free(&index);
        EXPECT_EQ(index.entries, nullptr);
        om_disc_close(&disc);
        om_disc_close(&disc); // a cleared reader may be closed again
    }
}

// Lookups are cut at 255 characters: a longer path is never found, even when
// an index (here one built by hand) holds it.
TEST(IsoFind, PathsAtTheLengthLimit)
{
    // The lengths are 2 + 252 = 254, then 255 and 256. They differ only by trailing Ns, so a
    // lookup that cut a long path to 255 characters and went on would wrongly find the middle
    // entry.
    const std::string p254 = "D/" + std::string(252, 'N'), p255 = p254 + "N", p256 = p255 + "N";
    // These strings own the text the entries point to and must outlive the lookups. The index is
    // not passed to om_iso_free, since its entries are an array on the stack.
    std::string stored[] = {p254, p255, p256}; // sorted: each a prefix of the next
    om_iso_entry_s entries[3];
    for (uint32_t i = 0; i < 3; i++)
        entries[i] = {&stored[i][0], 20 + i, 1};
    om_iso_index_s index = {};
    index.entries = entries;
    index.count = 3;
    // Also 255 characters, 2 + 253, with lower case letters and a backslash: folding case and
    // separators must not change how the length is counted.
    std::string lower = "d\\" + std::string(253, 'n');
    static const struct {
        std::string path;
        int entry; // -1: not found
    } cases[] = {
        {p254, 0},
        {p255, 1},
        {p256, -1},
        {p256 + "N", -1},
        {"/" + p255, 1},   // leading separators do not count
        {"\\//" + p255, 1},
        {p255 + ";1", 1},  // nor does the version
        {p256 + ";1", -1},
        {lower, 1},
    };
    for (const auto &c : cases) {
        const om_iso_entry_s *e = om_iso_find(&index, c.path.c_str());
        // Comparing addresses shows which entry was found, and not merely that one was.
        EXPECT_EQ(e, c.entry < 0 ? nullptr : &entries[c.entry]) << c.path.size() << " characters";
    }
}

TEST_F(Disc, RawImagesReadTheSameSectorsAsTheIsoAndBchunkAgrees)
{
    std::string plain = fx_read(iso);
    for (int mode : {1, 2}) {
        std::string base = dir + "raw" + std::to_string(mode);
        // The raw images are built from the same ISO, so whatever is read through them can be
        // compared with the plain file byte for byte.
        fx_raw(iso, base + ".bin", mode);
        fx_write(base + ".cue", "FILE \"raw" + std::to_string(mode) + ".bin\" BINARY\n  TRACK 01 MODE" +
                                    std::to_string(mode) + "/2352\n    INDEX 01 00:00:00\n");
        // An independent tool turns the raw image back into the same ISO.
        ASSERT_EQ(fx_sh("cd '" + dir + "' && bchunk raw" + std::to_string(mode) + ".bin raw" + std::to_string(mode) +
                        ".cue back" + std::to_string(mode) + " >/dev/null 2>&1"),
                  0);
        // bchunk adds the track number to the base name, so "back1" gives back101.iso and "back2"
        // gives back201.iso.
        ASSERT_EQ(fx_read(dir + "back" + std::to_string(mode) + "01.iso"), plain);
        // Opened by its sync probe and through its cue sheet.
        for (const std::string &path : {base + ".bin", base + ".cue"}) {
            om_disc_s disc;
            ASSERT_TRUE(om_disc_open(&disc, path.c_str())) << SDL_GetError();
            // The format values of the two raw layouts are the mode numbers themselves, so the
            // loop variable serves as the expected value.
            EXPECT_EQ(disc.format, mode);
            EXPECT_STREQ(om_disc_format_name(disc.format), mode == 1 ? "raw 2352 Mode 1" : "raw 2352 Mode 2 Form 1");
            // A raw sector takes 2352 bytes in the file but carries 2048 bytes of data, so both
            // images must report the same number of sectors despite their different file sizes.
            ASSERT_EQ(disc.sector_count, plain.size() / 2048);
            // More than one run of 64 sectors, starting off a run boundary.
            std::string got((size_t)(disc.sector_count - 3) * 2048, '\0');
            ASSERT_TRUE(om_disc_read(&disc, 3, disc.sector_count - 3, &got[0])) << SDL_GetError();
            // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole
            // images.
            EXPECT_TRUE(got == plain.substr(3 * 2048));
            om_iso_index_s index;
            ASSERT_TRUE(om_iso_index(&index, &disc)) << SDL_GetError();
            EXPECT_EQ(index.count, iso_info(iso).size());
            om_iso_free(&index);
            om_disc_close(&disc);
        }
    }
}

TEST_F(Disc, Mode2Form2SectorIsNotFileData)
{
    // The list names the sectors to be written as Form 2, here only sector 40.
    fx_raw(iso, dir + "f2.bin", 2, {40});
    om_disc_s disc;
    ASSERT_TRUE(om_disc_open(&disc, (dir + "f2.bin").c_str())) << SDL_GetError();
    std::string buf(100 * 2048, '\0');
    // Sectors 20 to 39 stop just before the Form 2 sector and must be readable. Sectors 30 to 49
    // contain it, and the error names sector 40 and not the first sector of the request.
    EXPECT_TRUE(om_disc_read(&disc, 20, 20, &buf[0]));
    EXPECT_FALSE(om_disc_read(&disc, 30, 20, &buf[0]));
    EXPECT_STREQ(SDL_GetError(), "sector 40 is Mode 2 Form 2, not file data");
    om_disc_close(&disc);
}

TEST_F(Disc, ReadsPastTheEndNameTheSectorAndCount)
{
    om_disc_s disc;
    ASSERT_TRUE(om_disc_open(&disc, iso.c_str()));
    uint32_t n = disc.sector_count;
    std::string buf(20 * 2048, '\0');
    static const struct {
        // The sector expected in the message is the first one that does not exist. For {n - 5, 10}
        // five sectors are still there, so it is n; a read starting at n + 3 names its own first
        // sector.
        uint32_t first, count, named;
    } cases[] = {{n - 5, 10, n}, {n + 3, 1, n + 3}, {n, 1, n}};
    for (const auto &c : cases) {
        EXPECT_FALSE(om_disc_read(&disc, c.first, c.count, &buf[0]));
        EXPECT_EQ(std::string(SDL_GetError()), "sector " + std::to_string(c.named) + " is past the end of the image (" +
                                                   std::to_string(n) + " sectors): truncated dump?");
    }
    // The last sector is n - 1, and a read of no sectors is accepted even at n, where a read of
    // one sector fails.
    EXPECT_TRUE(om_disc_read(&disc, n - 1, 1, &buf[0]));
    EXPECT_TRUE(om_disc_read(&disc, n, 0, &buf[0]));
    om_disc_close(&disc);
}

TEST_F(Disc, NotIsoImagesAreNamed)
{
    // The message repeats the first six bytes of the image. The four-byte marks that tell the two
    // kinds apart sit at different places, 28 and 24.
    std::string gc(32, 'x'), wii(32, 'y');
    gc.replace(0, 6, "GALE01");
    gc.replace(28, 4, "\xC2\x33\x9F\x3D");
    wii.replace(0, 6, "RMCP01");
    wii.replace(24, 4, "\x5D\x1C\x9E\xA3");
    // A volume descriptor in sector 16 needs 17 * 2048 = 34,816 bytes. The "16.iso" case has
    // 34,815, one byte too few, while the padded cases are long enough and fail by their content.
    static const struct {
        const char *name;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"gc.iso", gc + std::string(100000, '\0'), "GameCube disc image (GALE01), not a PS2 disc"},
        {"wii.iso", wii + std::string(100000, '\0'), "Wii disc image (RMCP01), not a PS2 disc"},
        {"zeros.iso", std::string(100000, '\0'), "not an ISO9660 image"},
        {"16.iso", std::string(16 * 2048 + 2047, '\0'), "not an ISO9660 image"}, // 16 whole sectors
        {"tiny.iso", "", "not an ISO9660 image"},
    };
    for (const auto &c : cases) {
        fx_write(dir + c.name, c.bytes);
        EXPECT_EQ(open_error(dir + c.name), c.error) << c.name;
    }
    // The text for a missing file comes from the system, so only the failure itself is checked.
    EXPECT_NE(open_error(dir + "missing.iso"), "opened");
}

TEST_F(Disc, SyncProbeOnlyFromFortyThousandBytes)
{
    // The sync pattern where raw sector 16 would start, with mode 2 and then 3.
    std::string head = std::string((const char *)om_disc_sync, 12) + std::string("\x00\x02\x00\x02", 4);
    // Raw sector 16 starts at 16 * 2352 = 37,632 and ends at 39,984, inside both buffers. So the
    // one byte of difference in file length is what decides whether the sync pattern is looked at.
    std::string small(39999, '\0'), large(40000, '\0');
    small.replace(37632, 16, head);
    large.replace(37632, 16, head);
    fx_write(dir + "small.iso", small);
    // 39,999 bytes: 2048-byte sectors (19), no probe; sector 16 has no CD001.
    om_disc_s disc;
    EXPECT_FALSE(om_disc_open(&disc, (dir + "small.iso").c_str()));
    EXPECT_STREQ(SDL_GetError(), "not an ISO9660 image");
    // 40,000 bytes: probed as raw Mode 2 (then too short to hold sector 16).
    fx_write(dir + "large.bin", large);
    EXPECT_EQ(open_error(dir + "large.bin"), "not an ISO9660 image");
    // The mode is the sector's byte 15, after 12 sync bytes and 3 address bytes. An error that
    // names mode 3 also proves that a file of 40,000 bytes is probed.
    large[37632 + 15] = 3;
    fx_write(dir + "mode3.bin", large);
    EXPECT_EQ(open_error(dir + "mode3.bin"), "raw sector 16 has mode 3, expected 1 or 2");
    // A plain image of exactly 19 sectors with a volume descriptor opens.
    std::string plain = fx_read(iso).substr(0, 39999);
    fx_write(dir + "plain19.iso", plain);
    ASSERT_TRUE(om_disc_open(&disc, (dir + "plain19.iso").c_str())) << SDL_GetError();
    EXPECT_EQ(disc.sector_count, 19u);
    om_disc_close(&disc);
}

TEST_F(Disc, CueSheets)
{
    // All three images carry the same ISO in different layouts: Mode 2 under a name with a space,
    // Mode 1 under the name that sheet.cue falls back to, and a plain one in a subfolder.
    fx_raw(iso, dir + "my game.bin", 2);
    fx_raw(iso, dir + "sheet.bin", 1);
    fx_write(dir + "sub/plain.iso", fx_read(iso));
    static const struct {
        const char *name;
        // In the first case the byte order mark is a literal of its own: the F of FILE is a hex
        // digit and would otherwise be read as part of the last escape.
        std::string text;
        // The number is the expected disc.format: 0 for plain 2048-byte sectors, 1 and 2 for raw
        // Mode 1 and Mode 2.
        int format; // -1: fails
        std::string error;
    } cases[] = {
        {"bom.cue", "\xEF\xBB\xBF" "FILE \"my game.bin\" BINARY\r\n\tTRACK 01 MODE2/2352\r\n  INDEX 01 00:00:00\r\n", 2, ""},
        {"lower.cue", "rem comment\nfile \"my game.bin\" binary\ntrack 1 mode2/2352\n", 2, ""},
        {"bare.cue", "FILE sub/plain.iso BINARY\nTRACK 01 MODE1/2048\n", 0, ""},
        {"sheet.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE1/2352\n", 1, ""}, // falls back to sheet.bin
        {"both.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE1/2352\n", -1,
         "cannot open DIR/gone.bin (named in the cue sheet) or DIR/both.bin"},
        {"track2.cue", "FILE \"my game.bin\" BINARY\nTRACK 02 MODE2/2352\n", -1,
         "cue sheet: the first track is 02, expected 01"},
        {"audio.cue", "FILE \"my game.bin\" BINARY\nTRACK 01 AUDIO\n", -1,
         "cue sheet: track mode AUDIO is not supported (MODE2/2352, MODE1/2352 or MODE1/2048)"},
        {"twofiles.cue", "FILE a.bin BINARY\nFILE b.bin BINARY\nTRACK 01 MODE2/2352\n", -1, "cue sheet has no TRACK 01"},
        {"notrack.cue", "FILE a.bin BINARY\n", -1, "cue sheet has no TRACK 01"},
        {"empty.cue", "", -1, "cue sheet has no FILE line"},
        {"nofile.cue", "REM nothing\n", -1, "cue sheet has no FILE line"},
        {"trackfirst.cue", "TRACK 01 MODE2/2352\nFILE a.bin BINARY\n", -1, "cue sheet: TRACK before FILE"},
        {"quote.cue", "FILE \"a.bin BINARY\nTRACK 01 MODE2/2352\n", -1, "cue sheet: bad FILE line"},
        {"emptyname.cue", "FILE \"\" BINARY\nTRACK 01 MODE2/2352\n", -1, "cue sheet: bad FILE line"},
        {"longname.cue", "FILE " + std::string(1024, 'a') + " BINARY\nTRACK 01 MODE2/2352\n", -1,
         "cue sheet: bad FILE line"},
        {"badtrack.cue", "FILE a.bin BINARY\nTRACK 01\n", -1, "cue sheet: bad TRACK line"},
        // Track numbers of up to 7 characters, modes of up to 31.
        {"digits6.cue", "FILE \"my game.bin\" BINARY\nTRACK 000001 MODE2/2352\n", 2, ""},
        {"digits7.cue", "FILE \"my game.bin\" BINARY\nTRACK 0000001 MODE2/2352\n", 2, ""},
        {"digits8.cue", "FILE \"my game.bin\" BINARY\nTRACK 00000001 MODE2/2352\n", -1, "cue sheet: bad TRACK line"},
        {"digits7two.cue", "FILE \"my game.bin\" BINARY\nTRACK 0000002 MODE2/2352\n", -1,
         "cue sheet: the first track is 0000002, expected 01"},
        {"mode30.cue", "FILE a.bin BINARY\nTRACK 01 " + std::string(30, 'M') + "\n", -1,
         "cue sheet: track mode " + std::string(30, 'M') + " is not supported (MODE2/2352, MODE1/2352 or MODE1/2048)"},
        {"mode31.cue", "FILE a.bin BINARY\nTRACK 01 " + std::string(31, 'M') + "\n", -1,
         "cue sheet: track mode " + std::string(31, 'M') + " is not supported (MODE2/2352, MODE1/2352 or MODE1/2048)"},
        {"mode32.cue", "FILE a.bin BINARY\nTRACK 01 " + std::string(32, 'M') + "\n", -1, "cue sheet: bad TRACK line"},
        {"FILEX.cue", "FILEX a.bin\nFILE \"my game.bin\"\nTRACKS x\nTRACK 01 MODE2/2352\n", 2, ""},
        {"big.cue", "FILE \"my game.bin\" BINARY\nTRACK 01 MODE2/2352\n" + std::string(65536, '\n'), -1,
         "DIR/big.cue is too large for a cue sheet"},
    };
    for (const auto &c : cases) {
        fx_write(dir + c.name, c.text);
        om_disc_s disc;
        bool ok = om_disc_open(&disc, (dir + c.name).c_str());
        if (c.format < 0) {
            EXPECT_FALSE(ok) << c.name;
            std::string want = c.error;
            // An expected text may name the folder twice, as for both.cue, so each "DIR/" is
            // replaced. The folder's real path must not contain "DIR/" itself, or the loop would
            // never end.
            for (size_t at; (at = want.find("DIR/")) != std::string::npos;)
                want.replace(at, 4, dir);
            EXPECT_EQ(SDL_GetError(), want) << c.name;
        } else {
            ASSERT_TRUE(ok) << c.name << ": " << SDL_GetError();
            EXPECT_EQ(disc.format, c.format) << c.name;
            // All layouts hold the same ISO, so the sector count is the same whichever one the
            // sheet leads to.
            EXPECT_EQ(disc.sector_count, fx_read(iso).size() / 2048) << c.name;
        }
        // The close also runs after a failed open, so a reader that never opened must be accepted
        // here.
        om_disc_close(&disc);
    }
    // A FILE name of 1,023 characters is still a name (the text naming it is
    // cut by the error buffer).
    fx_write(dir + "name1023.cue", "FILE " + std::string(1023, 'a') + " BINARY\nTRACK 01 MODE2/2352\n");
    // rfind with position 0 looks for the text only at the start of the message. One more
    // character, as in longname.cue above, turns the same sheet into a bad FILE line.
    EXPECT_EQ(open_error(dir + "name1023.cue").rfind("cannot open " + dir + "aaaaaaaa", 0), 0u) << SDL_GetError();
}

// A cue sheet finds its image only inside its own folder: an absolute name, a
// drive part or a ".." keeps just the file name, looked for beside the sheet.
TEST_F(Disc, CueSheetNamesStayInTheSheetsFolder)
{
    // A valid image lies in the parent folder, so a reader that followed the absolute name or the
    // ".." would open it, and the case would give "opened" in place of the expected error.
    fx_raw(iso, dir + "outside.bin", 2);
    fx_raw(iso, dir + "cue/inside.bin", 2);
    fx_raw(iso, dir + "cue/in:side.bin", 2);
    // Not static, unlike the other tables: abs.cue is built from this test's own folder.
    const struct {
        const char *name;
        std::string file;
        const char *error; // null: opens inside.bin
    } cases[] = {
        {"abs.cue", dir + "outside.bin", "cannot open DIR/cue/outside.bin (named in the cue sheet) or DIR/cue/abs.bin"},
        {"up.cue", "../outside.bin", "cannot open DIR/cue/outside.bin (named in the cue sheet) or DIR/cue/up.bin"},
        {"upup.cue", "x/../../outside.bin",
         "cannot open DIR/cue/outside.bin (named in the cue sheet) or DIR/cue/upup.bin"},
        {"drive.cue", "C:\\rips\\inside.bin", nullptr},
        {"rooted.cue", "/rips/inside.bin", nullptr},
        {"driveonly.cue", "C:inside.bin", nullptr},
        {"colon.cue", "in:side.bin", nullptr}, // a colon inside a name is only a character
        {"dotdot.cue", "..", "cannot open DIR/cue/.. (named in the cue sheet) or DIR/cue/dotdot.bin"},
    };
    for (const auto &c : cases) {
        fx_write(dir + "cue/" + c.name, "FILE \"" + c.file + "\" BINARY\nTRACK 01 MODE2/2352\n");
        std::string err = open_error(dir + "cue/" + c.name);
        std::string want = c.error ? c.error : "opened";
        // Both paths in an expected error start with DIR/, so the replacement repeats until none
        // is left.
        for (size_t at; (at = want.find("DIR/")) != std::string::npos;)
            want.replace(at, 4, dir);
        EXPECT_EQ(err, want) << c.name;
    }
}

TEST_F(Disc, TruncatedImageFailsTheIndex)
{
    std::string s = fx_read(iso);
    // Cutting 40 sectors from the end leaves the volume descriptor in sector 16 alone, so the
    // image still opens and the failure comes from the index. The message starts with what lies
    // past the end, so only its closing part is compared.
    fx_write(dir + "cut.iso", s.substr(0, s.size() - 40 * 2048));
    std::string err = index_error(dir + "cut.iso");
    EXPECT_NE(err.find(" lies past the end of the image: truncated dump?"), std::string::npos) << err;
}

TEST_F(Disc, RecordsTheIndexRefuses)
{
    // Each case patches one directory record of a fresh image.
    static const struct {
        const char *what;
        // The places follow the ISO 9660 record: 0 is the record's length, 25 the flags, 26 the
        // unit size, 27 the gap, 32 the name's length and 33 its first character. A record length
        // of 0x21 = 33, for example, leaves no room for a name.
        int byte; // offset inside the record
        std::string bytes;
        const char *error;
    } cases[] = {
        {"multi-extent", 25, "\x80", "A.GSC in LEVELS/ is a multi-extent file: not supported"},
        {"unit size", 26, "\x01", "A.GSC in LEVELS/ is interleaved: not supported"},
        {"interleave gap", 27, "\x01", "A.GSC in LEVELS/ is interleaved: not supported"},
        {"slash in name", 34, "/", "bad file name in LEVELS/"},
        {"drive in name", 34, ":", "bad file name in LEVELS/"},
        {"NUL in name", 34, std::string(1, '\0'), "bad file name in LEVELS/"},
        {"name starting with ;", 33, ";", "bad file name in LEVELS/"},
        {"name ..", 33, "..;1\0\0", "bad file name in LEVELS/"},
        {"zero name length", 32, std::string(1, '\0'), "bad file name in LEVELS/"},
        {"short record", 0, "\x21", "bad directory record in LEVELS/"},
        {"name past record", 32, "\x40", "bad directory record in LEVELS/"},
        {"record past directory", 0, "\xF0", "bad directory record in LEVELS/"},
    };
    for (const auto &c : cases) {
        std::string copy = dir + "patched.iso";
        // Each case starts from an unpatched copy, so an earlier patch cannot cause a later error.
        fx_write(copy, fx_read(iso));
        size_t rec = record_of(copy, "A.GSC;1");
        if (std::string(c.what) == "record past directory") {
            // The folder's length cut to 40 bytes: its second record runs past it.
            size_t levels = fx_read(copy).find("\x06LEVELS") - 32;
            // 0x28 is 40, written to the little-endian copy of the length at offset 10. A plain
            // "." record takes 34 bytes and leaves 6, too few for the record after it.
            patch(copy, levels + 10, std::string("\x28\x00\x00\x00", 4));
            EXPECT_EQ(index_error(copy), c.error) << c.what;
            continue;
        }
        patch(copy, rec + c.byte, c.bytes);
        EXPECT_EQ(index_error(copy), c.error) << c.what;
    }
    // A second version of a name already met in the folder.
    fx_write(dir + "dup/NAME.DAT", "1");
    fx_write(dir + "dup/NAMX.DAT", "2");
    fx_write(dir + "dup/SUB/X", "3");
    fx_iso(dir + "dup", dir + "dup.iso");
    // The new name is exactly as long as the old one, so the record's lengths stay true. The
    // versions differ, and it still counts as a duplicate because the version is not part of an
    // indexed name.
    patch(dir + "dup.iso", record_of(dir + "dup.iso", "NAMX.DAT;1") + 33, "NAME.DAT;2");
    EXPECT_EQ(index_error(dir + "dup.iso"), "duplicate name NAME.DAT in /");
    // The volume descriptor's block size.
    std::string copy = dir + "block.iso";
    fx_write(copy, fx_read(iso));
    // The block size is at offset 128 of the descriptor in sector 16, low byte first: 00 04 is
    // 0x0400 = 1024.
    patch(copy, 16 * 2048 + 128, std::string("\x00\x04", 2));
    EXPECT_EQ(index_error(copy), "logical block size 1024 is not supported");
}

// Two records naming one folder would walk its subtree twice (and, repeated
// at every level, without bound): the second visit fails.
TEST_F(Disc, AFolderRecordedTwiceFails)
{
    fx_write(dir + "twice/AAAAFOLD/F.TXT", "a");
    fx_write(dir + "twice/BBBBFOLD/G.TXT", "b");
    std::string image = dir + "twice.iso";
    fx_iso(dir + "twice", image);
    // The untouched image must index, so the later error can only come from the patch.
    EXPECT_EQ(index_error(image), "indexed");
    std::string s = fx_read(image);
    // The literals are split because the A and B after the escape are hex digits and would become
    // part of it.
    size_t a = s.find("\x08" "AAAAFOLD") - 32, b = s.find("\x08" "BBBBFOLD") - 32;
    // The four bytes at offset 2 are the folder's first sector. BBBBFOLD now points to the
    // contents of AAAAFOLD, and the error names BBBBFOLD because it is visited second.
    patch(image, b + 2, s.substr(a + 2, 4));
    EXPECT_EQ(index_error(image), "directory BBBBFOLD/ is recorded twice: a damaged image");
}

TEST_F(Disc, DirectoriesNestedDeeperThan32Fail)
{
    for (int depth : {32, 33}) {
        std::string root = dir + "deep" + std::to_string(depth), p = root;
        for (int i = 0; i < depth; i++)
            p += "/D";
        fx_write(p + "/F.TXT", "x");
        std::string image = root + ".iso", out;
        // The -D option keeps mkisofs from moving deep folders up to a shallower level, which
        // would hide the depth under test.
        ASSERT_EQ(fx_sh("xorriso -as mkisofs -quiet --norock -no-pad -D -o '" + image + "' '" + root + "' 2>&1", &out),
                  0) << out;
        std::string err = index_error(image);
        if (depth == 32)
            EXPECT_EQ(err, "indexed");
        else
            EXPECT_EQ(err, "directories nested too deep at " + p.substr(root.size() + 1) + "/");
    }
}

// Indexed paths end at 255 characters, a folder's counted with its "/".
// ISO 9660:1999 images (genisoimage -iso-level 4) carry names long enough.
TEST_F(Disc, IndexedPathsAtTheLengthLimit)
{
    const std::string top(90, 'T');
    static const struct {
        size_t length; // of the path in the index, a folder's with its "/"
        bool folder;
        bool indexed;
    } cases[] = {
        {254, false, true}, {255, false, true}, {256, false, false}, {257, false, false},
        {254, true, true},  {255, true, true},  {256, true, false},  {257, true, false},
    };
    for (const auto &c : cases) {
        std::string what = std::to_string(c.length) + (c.folder ? " folder" : " file");
        std::string root = dir + "long" + std::to_string(c.length) + (c.folder ? "d" : "f");
        // TOP/MID.../NAME: the name fills the path up to the length.
        std::string mid(120, 'M');
        // What remains after 90 + 120 characters and two slashes is the last name's share, less
        // one for a folder's closing slash. A length of 255 gives 43 characters for a file and 42
        // for a folder.
        std::string name(c.length - top.size() - mid.size() - 2 - (c.folder ? 1 : 0), 'N');
        std::string path = top + "/" + mid + "/" + name;
        if (c.folder)
            fs::create_directories(root + "/" + path);
        else
            fx_write(root + "/" + path, "x");
        std::string image = root + ".iso", out;
        ASSERT_EQ(fx_sh("genisoimage -quiet -iso-level 4 -o '" + image + "' '" + root + "' 2>&1", &out), 0) << out;
        om_disc_s disc;
        ASSERT_TRUE(om_disc_open(&disc, image.c_str())) << SDL_GetError();
        om_iso_index_s index;
        bool ok = om_iso_index(&index, &disc);
        EXPECT_EQ(ok, c.indexed) << what << ": " << (ok ? "indexed" : SDL_GetError());
        if (ok && !c.folder) {
            ASSERT_EQ(index.count, 1u) << what;
            EXPECT_EQ(index.entries[0].path, path) << what;
        }
        if (ok && c.folder) {
            // Folders count towards the path limit but get no entry, so a tree with nothing but
            // folders gives an empty index.
            EXPECT_EQ(index.count, 0u) << what;
        }
        if (!ok) {
            // The error names the parent folder, not the path that was too long.
            EXPECT_EQ(SDL_GetError(), "path too long in " + top + "/" + mid + "/") << what;
        }
        om_iso_free(&index);
        om_disc_close(&disc);
    }
}

TEST_F(Disc, FileReadsThroughTheBounceBufferAndWholeSectors)
{
    std::string content = fx_read(dir + "root/LEVELS/A.GSC");
    om_disc_s disc;
    ASSERT_TRUE(om_disc_open(&disc, iso.c_str()));
    om_iso_index_s index;
    ASSERT_TRUE(om_iso_index(&index, &disc));
    const om_iso_entry_s *e = om_iso_find(&index, "LEVELS/A.GSC");
    ASSERT_NE(e, nullptr);
    // The file has 70,001 bytes. {2040, 10} takes 8 bytes from the first sector and 2 from the
    // second, {0, 4096} is two whole sectors, {1, 70000} starts off a boundary and runs to the
    // end, and {70001, 0} reads nothing exactly at the end.
    static const struct {
        uint64_t offset;
        size_t length;
    } cases[] = {{2040, 10}, {0, 4096}, {1, 70000}, {0, 70001}, {70000, 1}, {4096, 2048}, {70001, 0}};
    for (const auto &c : cases) {
        std::string got(c.length, '\0');
        ASSERT_TRUE(om_iso_read(&disc, e, c.offset, &got[0], c.length)) << c.offset << "+" << c.length;
        EXPECT_TRUE(got == content.substr(c.offset, c.length)) << c.offset << "+" << c.length;
    }
    char b[2];
    EXPECT_FALSE(om_iso_read(&disc, e, 70000, b, 2));
    EXPECT_STREQ(SDL_GetError(), "read past the end of LEVELS/A.GSC");
    // Even a read of no bytes fails once its offset lies beyond the end; at exactly 70,001 it was
    // accepted above.
    EXPECT_FALSE(om_iso_read(&disc, e, 80000, b, 0));
    om_iso_free(&index);
    om_disc_close(&disc);
}
