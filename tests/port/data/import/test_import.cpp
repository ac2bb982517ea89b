// Disc import: the copy compared file by file with xorriso's own extraction,
// the marker, the swap of an earlier disc, and the faults that must leave the
// earlier disc intact (truncated image, flipped byte, cancel, a killed
// process); the check of an imported folder; the image scan; the import
// thread; and the --import mode's output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "port/data/om_import.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

// Every regular file below a folder: relative path -> bytes.
static std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> files;
    // A folder that doesn't exist gives an empty map instead of an exception, so a lost disc
    // folder shows up as a plain mismatch. Only files are recorded: an empty directory is
    // invisible to these comparisons.
    if (!fs::exists(root))
        return files;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).generic_string()] = fx_read(e.path().string());
    }
    return files;
}

// Each test gets its own folder with a game tree, a manifest of that tree and an image built from
// it, so a test may damage the image or the imported copy freely. The import writes below data,
// which ends in a slash because the paths are made by appending to it.
class Import : public ::testing::Test {
protected:
    std::string dir, data, iso;
    fx_manifest_s fm;
    void SetUp() override
    {
        dir = fx_tmp(std::string("test_import/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = dir + "data/";
        fs::create_directories(data);
        // The order matters: the manifest is taken from the finished tree and the image is made
        // from the same tree, so listing, sizes and digests agree until a test changes one of
        // them.
        fx_game_tree(dir + "root", fx_cnf("SLES_591.47", "1.03", "PAL"));
        fx_manifest(&fm, dir + "root");
        iso = dir + "game.iso";
        fx_iso(dir + "root", iso);
    }
    // Imports an image; "ok" or the error text.
    std::string import(const std::string &image, om_progress_fn progress = nullptr, void *arg = nullptr,
                       const om_manifest_s *const *list = nullptr)
    {
        // An open failure returns at once, as there is nothing to close. Later failures copy
        // SDL_GetError into result before the index is freed and the disc closed, so that cleanup
        // can't replace the text.
        om_disc_s disc;
        if (!om_disc_open(&disc, image.c_str()))
            return SDL_GetError();
        om_iso_index_s index;
        std::string result;
        if (!om_iso_index(&index, &disc)) {
            result = SDL_GetError();
        } else {
            // On success this returns the entry of the list that matched the disc, and null on
            // failure. Without a list of its own, a test uses the fixture's single release.
            const om_manifest_s *m = om_extract_disc(&disc, &index, list ? list : fm.list, data.c_str(), progress, arg);
            result = m ? "ok" : SDL_GetError();
            if (m) {
                EXPECT_EQ(m, &fm.m);
            }
            om_iso_free(&index);
        }
        om_disc_close(&disc);
        return result;
    }
    // What xorriso itself extracts from the image, without the padding file.
    std::map<std::string, std::string> extracted(const std::string &image)
    {
        std::string out = dir + "osirrox";
        // Cleared first, because files from an earlier extraction in the same test would otherwise
        // be counted as part of this image.
        fs::remove_all(out);
        EXPECT_EQ(fx_sh("xorriso -osirrox on -indev '" + image + "' -extract / '" + out + "' >/dev/null 2>&1"), 0);
        auto files = tree(out);
        files.erase("DUMMY.DAT");
        return files;
    }
    std::string marker(size_t files)
    {
        // digests runs parallel to paths, so the position of the boot file in one is its digest's
        // position in the other. The boot file must be listed, or the index would lie past the
        // end.
        return "olmrake-disc 1\nboot SLES_591.47\nver 1.03\nelf-sha256 " +
               fm.digests[std::find(fm.paths.begin(), fm.paths.end(), "SLES_591.47") - fm.paths.begin()] +
               "\nfiles " + std::to_string(files) + "\n";
    }
    // The disc folder stays as it was: same files, no staging or backup left.
    void expect_untouched(const std::map<std::string, std::string> &before, const char *what)
    {
        // Compares names and contents, marker included. The two other folders are checked as well,
        // because a failed import has to remove its staging copy and must not leave the old disc
        // under its backup name.
        EXPECT_TRUE(tree(data + "disc") == before) << what;
        EXPECT_FALSE(fs::exists(data + "disc.partial")) << what;
        EXPECT_FALSE(fs::exists(data + "disc.old")) << what;
    }
};

TEST_F(Import, CopiesEveryFileButThePaddingAndWritesTheMarker)
{
    // The progress callback is a plain function pointer, so the vector is handed over as its
    // argument. Returning true lets the import go on.
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    auto progress = [](void *arg, uint64_t done, uint64_t total) {
        ((std::vector<std::pair<uint64_t, uint64_t>> *)arg)->push_back({done, total});
        return true;
    };
    ASSERT_EQ(import(iso, progress, &calls), "ok");
    auto want = extracted(iso);
    auto got = tree(data + "disc");
    // The marker is written by the import and isn't on the disc, so it is checked by itself and
    // then taken out before the comparison with xorriso's files. The count in it leaves out the
    // padding file too.
    ASSERT_EQ(got.count(OM_EXTRACT_MARKER), 1u);
    EXPECT_EQ(got[OM_EXTRACT_MARKER], marker(want.size()));
    got.erase(OM_EXTRACT_MARKER);
    EXPECT_TRUE(got == want);
    EXPECT_FALSE(fs::exists(data + "disc/DUMMY.DAT"));
    EXPECT_FALSE(fs::exists(data + "disc.partial"));
    EXPECT_FALSE(fs::exists(data + "disc.old"));
    // Progress per chunk of at most 1 MiB, ending at the total.
    uint64_t total = 0;
    // Entries with a flag set add nothing to the total, so the bar reaches its end exactly when
    // the copied files are through.
    for (const auto &e : fm.entries)
        total += e.flags ? 0 : e.size;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(total, total));
    // The subtraction is unsigned: if done ever went backwards, the difference would wrap to a
    // huge number and fail this check as well.
    for (size_t i = 1; i < calls.size(); i++)
        EXPECT_LE(calls[i].first - calls[i - 1].first, (uint64_t)OM_IMPORT_CHUNK);
    EXPECT_TRUE(om_extract_has_disc(data.c_str()));
    EXPECT_EQ(om_extract_manifest(data.c_str(), fm.list), &fm.m);
    EXPECT_TRUE(om_extract_verify(data.c_str(), &fm.m, nullptr, nullptr)) << SDL_GetError();
}

TEST_F(Import, RawAndCueImagesImportTheSameFiles)
{
    // The same image is rewrapped into 2352-byte raw sectors, and the cue sheet names the .bin
    // relative to itself. The result is compared with the files of the plain image, so sector
    // headers that leaked into the data would show.
    fx_raw(iso, dir + "game.bin", 2);
    fx_write(dir + "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(import(dir + "game.cue"), "ok");
    auto got = tree(data + "disc");
    got.erase(OM_EXTRACT_MARKER);
    EXPECT_TRUE(got == extracted(iso));
}

TEST_F(Import, ANewImportReplacesTheOldDisc)
{
    ASSERT_EQ(import(iso), "ok");
    // A file that no release contains shows whether the new disc replaces the folder or is merged
    // into it; after a merge it would still be there.
    fx_write(data + "disc/STALE.TXT", "from before");
    ASSERT_EQ(import(iso), "ok");
    EXPECT_FALSE(fs::exists(data + "disc/STALE.TXT"));
    EXPECT_TRUE(fs::exists(data + "disc/" OM_EXTRACT_MARKER));
    EXPECT_FALSE(fs::exists(data + "disc.old"));
    // A staging folder left by a crash is cleared first.
    fx_write(data + "disc.partial/JUNK", "x");
    ASSERT_EQ(import(iso), "ok");
    EXPECT_FALSE(fs::exists(data + "disc.partial"));
}

TEST_F(Import, FaultsLeaveTheOldDiscIntact)
{
    ASSERT_EQ(import(iso), "ok");
    auto before = tree(data + "disc");

    // A truncated image.
    std::string s = fx_read(iso);
    // Half the image keeps the start of the disc, but the data no longer reaches as far as the
    // image claims. The error must say so, and must not blame a single file's digest.
    fx_write(dir + "cut.iso", s.substr(0, s.size() / 2));
    std::string err = import(dir + "cut.iso");
    EXPECT_NE(err.find("truncated dump?"), std::string::npos) << err;
    expect_untouched(before, "truncated");

    // One flipped byte in the largest file: the copy's digest fails.
    std::string bytes = fx_read(dir + "root/ATS.DAT");
    std::string flipped = s;
    // Files lie in one piece on an ISO9660 disc, so finding the first 64 bytes of ATS.DAT gives
    // its start in the image, and offsets in the file can be added to it.
    size_t at = s.find(bytes.substr(0, 64));
    ASSERT_NE(at, std::string::npos);
    // Byte 2097157 lies in the third 1 MiB chunk of the file. The size stays the same, so only the
    // digest can catch it, and only after most of the file has already been copied.
    flipped[at + 2 * 1048576 + 5] ^= 1;
    fx_write(dir + "flipped.iso", flipped);
    // The same flip is made in a loose copy of the file, so that sha256sum, a separate
    // implementation, supplies the wrong digest the message has to quote.
    bytes[2 * 1048576 + 5] ^= 1;
    fx_write(dir + "ats", bytes);
    std::string sum;
    ASSERT_EQ(fx_sh("sha256sum '" + dir + "ats'", &sum), 0);
    size_t ats = std::find(fm.paths.begin(), fm.paths.end(), "ATS.DAT") - fm.paths.begin();
    EXPECT_EQ(import(dir + "flipped.iso"),
              "ATS.DAT: SHA-256 " + sum.substr(0, 64) + ", expected " + fm.digests[ats] + " (bad dump or modified file)");
    expect_untouched(before, "flipped byte");

    // Cancelled halfway through.
    auto halfway = [](void *, uint64_t done, uint64_t total) { return done < total / 2; };
    // The callback returns false as soon as half the bytes are done, so files have already been
    // staged when the import stops and has to clean up.
    EXPECT_EQ(import(iso, halfway), "cancelled");
    expect_untouched(before, "cancelled");

    // A listing that does not match (an extra file on the disc).
    fx_write(dir + "root/EXTRA.BIN", "x");
    // The manifest was taken before EXTRA.BIN was added, so the new image holds one file more than
    // the listing allows.
    fx_iso(dir + "root", dir + "extra.iso");
    EXPECT_EQ(import(dir + "extra.iso"), "EXTRA.BIN is not part of PAL v1.03");
    expect_untouched(before, "listing");
}

TEST_F(Import, AKilledImportLeavesTheOldDiscForTheNextStart)
{
    ASSERT_EQ(import(iso), "ok");
    auto before = tree(data + "disc");
    // Buffered output would be copied into the child by fork and could then be printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The process dies after its second chunk, in the middle of a file.
        auto die = [](void *, uint64_t done, uint64_t) {
            // SIGKILL can't be caught, so no cleanup runs in the child. Waiting for more than one
            // chunk makes sure that staging has begun.
            if (done > OM_IMPORT_CHUNK)
                kill(getpid(), SIGKILL);
            return true;
        };
        import(iso, die);
        // Reached only if the import ended without the kill; the parent then sees a normal exit
        // and fails on WIFSIGNALED. _exit keeps the child from running the test program's own exit
        // code.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The leftover staging folder proves the child died while copying, and not before it had
    // written anything.
    EXPECT_TRUE(fs::exists(data + "disc.partial"));
    EXPECT_TRUE(tree(data + "disc") == before);
    // The next start still finds the old disc; the next import clears the rest.
    EXPECT_EQ(om_extract_manifest(data.c_str(), fm.list), &fm.m);
    EXPECT_TRUE(om_extract_verify(data.c_str(), &fm.m, nullptr, nullptr)) << SDL_GetError();
    ASSERT_EQ(import(iso), "ok");
    EXPECT_FALSE(fs::exists(data + "disc.partial"));
}

TEST_F(Import, ADiscLeftAsDiscOldBetweenTheRenamesComesBack)
{
    ASSERT_EQ(import(iso), "ok");
    auto before = tree(data + "disc");
    // Recreates the state after the old disc was moved aside but before the new one took its
    // place. om_extract_has_disc does the repair itself, so it has to be called before the folder
    // is looked at.
    fs::rename(data + "disc", data + "disc.old");
    EXPECT_TRUE(om_extract_has_disc(data.c_str()));
    EXPECT_TRUE(tree(data + "disc") == before);
    EXPECT_FALSE(fs::exists(data + "disc.old"));
}

TEST_F(Import, MarkerIdentifiesTheRelease)
{
    om_manifest_s usa = fm.m;
    usa.label = "USA v1.00";
    usa.boot = "SLUS_293.61";
    usa.version = "1.00";
    // The list ends with a null entry, and its order counts: a marker without a usable boot line
    // is taken for the first release.
    const om_manifest_s *both[] = {&fm.m, &usa, nullptr};
    EXPECT_EQ(om_extract_manifest(data.c_str(), both), nullptr);
    EXPECT_EQ(std::string(SDL_GetError()), "no imported disc in " + data + "disc/");
    EXPECT_FALSE(om_extract_has_disc(data.c_str()));
    // The first line and CR LF endings don't matter, but boot and version do. With no boot name
    // the version is not compared: "ver 1.00" alone still gives index 0, which is v1.03. A known
    // boot name with an unknown version is refused.
    static const struct {
        const char *what, *text;
        int result; // index in both, -1 none
    } cases[] = {
        {"full", "olmrake-disc 1\nboot SLUS_293.61\nver 1.00\nelf-sha256 -\nfiles 3\n", 1},
        {"no first line", "boot SLUS_293.61\nver 1.00\n", 1},
        {"CR LF", "olmrake-disc 1\r\nboot SLUS_293.61\r\nver 1.00\r\n", 1},
        {"no boot line", "olmrake-disc 1\nver 1.00\n", 0},
        {"empty boot", "boot \nver 1.00\n", 0},
        {"empty", "", 0},
        {"unknown version", "olmrake-disc 1\nboot SLES_591.47\nver 1.02\n", -1},
    };
    for (const auto &c : cases) {
        fx_write(data + "disc/" OM_EXTRACT_MARKER, c.text);
        // The marker file alone makes the folder count as an imported disc, even when it is empty
        // or names an unknown release. Telling which release it is remains a separate step.
        EXPECT_TRUE(om_extract_has_disc(data.c_str()));
        const om_manifest_s *m = om_extract_manifest(data.c_str(), both);
        if (c.result < 0) {
            EXPECT_EQ(m, nullptr) << c.what;
            EXPECT_STREQ(SDL_GetError(),
                         "the imported disc is SLES_591.47 v1.02, which this Olmrake does not know: import it again");
        } else {
            EXPECT_EQ(m, both[c.result]) << c.what;
        }
    }
}

TEST_F(Import, VerifyFindsTruncatedAndMissingFiles)
{
    EXPECT_FALSE(om_extract_verify(data.c_str(), &fm.m, nullptr, nullptr));
    EXPECT_EQ(std::string(SDL_GetError()), "no imported disc in " + data + "disc/");
    ASSERT_EQ(import(iso), "ok");
    // The file is cut from 70001 to 1000 bytes, and the message names the sizes instead of a
    // digest. Importing again before each further damage restores the folder, so each check meets
    // one fault.
    fs::resize_file(data + "disc/LEVELS/A.GSC", 1000);
    EXPECT_FALSE(om_extract_verify(data.c_str(), &fm.m, nullptr, nullptr));
    EXPECT_STREQ(SDL_GetError(), "LEVELS/A.GSC is 1000 bytes, expected 70001");
    ASSERT_EQ(import(iso), "ok");
    fs::remove(data + "disc/STUFF/FONT.GHG");
    EXPECT_FALSE(om_extract_verify(data.c_str(), &fm.m, nullptr, nullptr));
    EXPECT_STREQ(SDL_GetError(), "STUFF/FONT.GHG is missing");
    ASSERT_EQ(import(iso), "ok");
    std::string b = fx_read(data + "disc/SFX.DAT");
    // One bit is flipped and the size is kept, so only the digest comparison can find this one.
    b[2048] ^= 1;
    fx_write(data + "disc/SFX.DAT", b);
    EXPECT_FALSE(om_extract_verify(data.c_str(), &fm.m, nullptr, nullptr));
    EXPECT_NE(std::string(SDL_GetError()).find("SFX.DAT: SHA-256 "), std::string::npos);
    // SFX.DAT is still damaged at this point, yet the result is "cancelled": the callback stops
    // the check before the bad digest is reached.
    auto stop = [](void *, uint64_t, uint64_t) { return false; };
    EXPECT_FALSE(om_extract_verify(data.c_str(), &fm.m, stop, nullptr));
    EXPECT_STREQ(SDL_GetError(), "cancelled");
    // A release without a file list has nothing to check the folder against.
    fx_manifest_s bare = fm;
    // With zero entries a loop over the files would find nothing wrong and report success, so an
    // empty list has to be an error of its own.
    bare.m.count = 0;
    EXPECT_FALSE(om_extract_verify(data.c_str(), &bare.m, nullptr, nullptr));
    EXPECT_STREQ(SDL_GetError(),
                 "this build carries no file list for PAL v1.03 (release id 1), so no copy of it can be verified yet");
}

TEST_F(Import, PathsThatWouldLeaveTheDiscFolderAreRefused)
{
    ASSERT_EQ(import(iso), "ok");
    // The form of the path decides, not where it would end up: "./A" and "A//B" stay inside the
    // folder and are refused too, as are an empty name, a drive letter and a backslash.
    for (const char *bad : {"../OUTSIDE", "LEVELS/../../X", "C:X", "/ABS", "A\\B", "A//B", "./A", ""}) {
        fx_manifest_s m = fm;
        m.paths[0] = bad;
        // Must follow the change to paths and come before m.m is used, so that the manifest being
        // verified carries the bad path.
        fx_manifest_fix(&m);
        EXPECT_FALSE(om_extract_verify(data.c_str(), &m.m, nullptr, nullptr)) << bad;
        EXPECT_NE(std::string(SDL_GetError()).find("would leave the disc folder"), std::string::npos)
            << bad << ": " << SDL_GetError();
    }
}

TEST_F(Import, ScanListsImagesWithCueSheetsStandingForTheirImages)
{
    std::string in = dir + "import/";
    for (const char *name : {"GAME.BIN", "game.cue", "other.iso", ".hidden.iso", "notes.txt", "x.ISO", "y.bin", ".iso"})
        fx_write(in + name, "x");
    fs::create_directories(in + "folder.iso");
    om_import_list_s list;
    ASSERT_TRUE(om_import_scan(in.c_str(), &list));
    std::vector<std::string> names(list.names, list.names + list.count);
    // game.cue stands for GAME.BIN although the case of the names differs, while y.bin has no
    // sheet and is listed itself. Hidden files, other extensions and the directory folder.iso are
    // left out, and the names come sorted.
    EXPECT_EQ(names, (std::vector<std::string>{"game.cue", "other.iso", "x.ISO", "y.bin"}));
    om_import_list_free(&list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.names, nullptr);
    // A folder that doesn't exist is no error: the scan succeeds with an empty list.
    ASSERT_TRUE(om_import_scan((dir + "missing").c_str(), &list));
    EXPECT_EQ(list.count, 0u);

    // Only the last extension counts, in any case, and there must be a name before it: "a.iso.txt"
    // and ".iso" are both refused.
    static const struct {
        const char *name;
        bool image;
    } names_cases[] = {{".iso", false}, {"x.ISO", true}, {"a.bin", true}, {"a.Cue", true},
                       {"iso", false},  {"a.img", false}, {"a.iso.txt", false}, {"a.biN", true}};
    for (const auto &c : names_cases)
        EXPECT_EQ(om_import_is_image(c.name), c.image) << c.name;
}

TEST_F(Import, ThreadImportsReportsProgressAndCancels)
{
    // Polls until the job leaves the running state, with a short delay so the loop doesn't take a
    // whole core. The two progress pointers may be null when only the state is wanted.
    auto wait = [](om_import_job_s *job) {
        int state;
        while ((state = om_import_poll(job, nullptr, nullptr)) == OM_IMPORT_RUNNING)
            SDL_Delay(1);
        return state;
    };
    om_import_job_s *job = om_import_start(iso.c_str(), data.c_str(), fm.list);
    ASSERT_NE(job, nullptr) << SDL_GetError();
    EXPECT_EQ(wait(job), OM_IMPORT_DONE) << om_import_error(job);
    uint64_t done = 0, total = 0;
    // Polling a finished job is allowed until it is freed and still gives the final numbers, so a
    // caller that missed the last step can show a full bar.
    om_import_poll(job, &done, &total);
    EXPECT_EQ(done, total);
    EXPECT_GT(total, 0u);
    EXPECT_EQ(om_import_manifest(job), &fm.m);
    om_import_free(job);
    auto before = tree(data + "disc");

    // Cancelled before its first chunk is through: nothing changes.
    job = om_import_start(iso.c_str(), data.c_str(), fm.list);
    ASSERT_NE(job, nullptr);
    om_import_cancel(job);
    EXPECT_EQ(wait(job), OM_IMPORT_CANCELLED);
    EXPECT_STREQ(om_import_error(job), "cancelled");
    EXPECT_EQ(om_import_manifest(job), nullptr);
    om_import_free(job);
    expect_untouched(before, "thread cancel");

    // A failure keeps its text.
    job = om_import_start((dir + "missing.iso").c_str(), data.c_str(), fm.list);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(wait(job), OM_IMPORT_FAILED);
    EXPECT_NE(std::string(om_import_error(job)), "");
    om_import_free(job);

    // Freed while running: cancels and waits.
    job = om_import_start(iso.c_str(), data.c_str(), fm.list);
    ASSERT_NE(job, nullptr);
    // The free returns only after the thread has ended, so the folder checks below can't race with
    // it. The null call after it must simply do nothing.
    om_import_free(job);
    om_import_free(nullptr);
    EXPECT_FALSE(fs::exists(data + "disc.partial"));
    EXPECT_TRUE(fs::exists(data + "disc/" OM_EXTRACT_MARKER));
}

// Runs the --import mode in a child process with its output captured.
static int run_mode(const std::string &image, const std::string &data, const om_manifest_s *const *list,
                    std::string *out, std::string *err)
{
    // Both files go next to the data folder, not into it, so the captured output never mixes with
    // the imported disc.
    std::string o = data + "../out.txt", e = data + "../err.txt";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(o.c_str(), "w", stdout) || !freopen(e.c_str(), "w", stderr))
            _exit(99);
        int rc = om_import_disc_with(image.c_str(), data.c_str(), list);
        // _exit doesn't flush stdio, so without this the captured text would be lost. The
        // redirection itself happens only in the child and leaves the test program's own output
        // alone.
        fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *out = fx_read(o);
    *err = fx_read(e);
    // A child that died from a signal gives -1, which no exit code can equal; 99 means that the
    // redirection failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Import, ModePrintsProgressAndTheResult)
{
    std::string out, err;
    om_disc_s disc;
    ASSERT_TRUE(om_disc_open(&disc, iso.c_str()));
    uint32_t sectors = disc.sector_count;
    om_disc_close(&disc);
    EXPECT_EQ(run_mode(iso, data, fm.list, &out, &err), 0) << err;
    std::string head = "Importing " + iso + "\n  2048-byte sectors, " + std::to_string(sectors) + " sectors, " +
                       std::to_string(fm.entries.size()) + " files\n";
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find("\r  100%  3 / 3 MB\nImported PAL v1.03 into " + data + "disc/\n"), std::string::npos) << out;
    // Behind the head come a carriage return, two spaces and three places for the number, so the
    // first percent sign sits at offset 6.
    EXPECT_EQ(out.find("%", head.size()), head.size() + 6) << out; // "\r  NNN%" lines follow the head
    EXPECT_EQ(err, "");

    EXPECT_EQ(run_mode(dir + "missing.iso", data, fm.list, &out, &err), 1);
    EXPECT_EQ(out, "Importing " + dir + "missing.iso\n");
    // rfind with position 0 asks whether the text starts with the prefix. The rest of the line is
    // left open, as it describes why the missing file couldn't be opened.
    EXPECT_EQ(err.rfind("Varlodex: Olmrake: import failed: ", 0), 0u) << err;
    fx_write(dir + "zeros.iso", std::string(100000, '\0'));
    EXPECT_EQ(run_mode(dir + "zeros.iso", data, fm.list, &out, &err), 1);
    EXPECT_EQ(err, "Varlodex: Olmrake: import failed: not an ISO9660 image\n");
    // The built-in manifests are empty until filled in: the fixture is refused.
    EXPECT_EQ(run_mode(iso, data, om_disc_manifests, &out, &err), 1);
    EXPECT_EQ(err, "Varlodex: Olmrake: import failed: this build carries no file list for PAL v1.03 (release id 1), so "
                   "no copy of it can be verified yet\n");
}
