// Numbered save files: backups, the deleted marker, the copy of a bad main
// file, read-back on writing, renames tried again, and the scan.
#include "tests/port/saves/om_save_fixture.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>
#include <utime.h>

#include <vector>

#include "port/host/om_log.h"
#include "port/saves/om_savestore.h"

namespace {

// Gives a test its own folder and record registry, so files of one case cannot turn up in another.
// The folder name ends in a slash, and file names are appended to it directly.
struct store_s {
    om_test_registry_s reg;
    std::string dir;
    explicit store_s(const char *name) : dir(om_test_folder("test_savestore", name)) {}
    // Passes one constant time, so stores through this helper differ only in their number and
    // record. The result is false on failure, with the reason in SDL_GetError.
    bool store(int number, const uint8_t *rec)
    {
        om_save_time_s t = {2026, 5, 6, 7, 8, 9};
        return om_save_store_meta(dir.c_str(), number, &reg.r, rec, nullptr, &t, nullptr);
    }
    // The tests rely on four results: 0 when the asked generation was read, 1 when there is no
    // save, 2 when it cannot be read, and 3 when a backup was read in place of main. Generation 0
    // is main, 1 is .bak and 2 is .bak2.
    int load(int number, uint8_t *rec, int generation = 0)
    {
        return om_save_load_meta(dir.c_str(), number, generation, &reg.r, rec, nullptr, nullptr, nullptr);
    }
    // Names the files of number 0 whatever number a test stores, because file names count from
    // one. An empty suffix gives the main file.
    std::string path(const char *suffix) const { return dir + "save001.toml" + suffix; }
};

uint8_t lives_of(const uint8_t *rec)
{
    return rec[OM_GAME_LIVES];
}

TEST(SaveStore, StoresRotateTwoBackups)
{
    store_s s("rotate");
    uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
    // Four stores are the fewest that push a game out: main ends with lives 4, .bak with 3 and
    // .bak2 with 2, and the game with lives 1 is gone.
    for (uint8_t lives = 1; lives <= 4; lives++) {
        om_test_game(rec, "ROT", lives);
        ASSERT_TRUE(s.store(0, rec)) << SDL_GetError();
    }
    ASSERT_EQ(s.load(0, back), 0);
    EXPECT_EQ(lives_of(back), 4);
    ASSERT_EQ(s.load(0, back, 1), 0);
    EXPECT_EQ(lives_of(back), 3);
    ASSERT_EQ(s.load(0, back, 2), 0);
    EXPECT_EQ(lives_of(back), 2);
    EXPECT_FALSE(om_test_exists(s.path(".tmp")));
    EXPECT_FALSE(om_test_exists(s.path(".corrupt")));
    // One generation past .bak2 is refused with an error instead of being clamped to the oldest
    // backup.
    EXPECT_EQ(s.load(0, back, 3), 2);
    EXPECT_STREQ(SDL_GetError(), "invalid save generation");
}

// Three stores leave lives 3 in main, 2 in .bak and 1 in .bak2. Main is then damaged in one of
// three ways, so a load has to return 3 with lives 2. A further store checks what becomes of the
// bad bytes.
TEST(SaveStore, DamagedMainFallsBackAndIsKeptAside)
{
    struct {
        const char *name;
        // Changes the file's bytes in place. Cutting ten bytes or flipping one bit in the middle
        // leaves the integrity line whole but no longer matching, while cutting to 30 bytes ends
        // inside that line, which gives a different reason.
        void (*damage)(std::string *);
        const char *reason;
    } cases[] = {
        {"truncated", [](std::string *f) { f->resize(f->size() - 10); }, "save integrity check failed"},
        {"flipped", [](std::string *f) { (*f)[f->size() / 2] ^= 0x20; }, "save integrity check failed"},
        {"header", [](std::string *f) { f->resize(30); }, "incomplete save integrity header"},
    };
    for (const auto &c : cases) {
        store_s s(c.name);
        uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
        for (uint8_t lives = 1; lives <= 3; lives++) {
            om_test_game(rec, "BAD", lives);
            ASSERT_TRUE(s.store(0, rec));
        }
        std::string file = om_test_read(s.path(""));
        c.damage(&file);
        om_test_write(s.path(""), file);
        ASSERT_EQ(s.load(0, back), 3) << c.name;
        EXPECT_EQ(lives_of(back), 2) << c.name;
        // The load succeeded through .bak, yet the error text still says why main was passed over.
        EXPECT_EQ(std::string(SDL_GetError()), s.path("") + ": " + c.reason) << c.name;
        EXPECT_TRUE(om_save_exists(s.dir.c_str(), 0));

        // The next store keeps the bad file, starts from .bak and rotates nothing.
        std::string bak = om_test_read(s.path(".bak")), bak2 = om_test_read(s.path(".bak2"));
        om_test_game(rec, "BAD", 9);
        ASSERT_TRUE(s.store(0, rec)) << SDL_GetError();
        EXPECT_EQ(om_test_read(s.path(".corrupt")), file) << c.name;
        // Had the bad main been rotated like a normal one, it would now sit in .bak and the good
        // game with lives 2 would have moved on to .bak2.
        EXPECT_EQ(om_test_read(s.path(".bak")), bak) << c.name;
        EXPECT_EQ(om_test_read(s.path(".bak2")), bak2) << c.name;
        ASSERT_EQ(s.load(0, back), 0);
        EXPECT_EQ(lives_of(back), 9);
    }
}

// Warnings of the save channel, captured while a test runs.
struct warnings_s {
    std::vector<std::string> seen;
    // The output function and its data are kept as a pair, since the destructor has to put both
    // back together.
    SDL_LogOutputFunction old_out = nullptr;
    void *old_data = nullptr;
    warnings_s()
    {
        // The old output must be fetched before the new one is set, or there would be nothing to
        // restore.
        SDL_GetLogOutputFunction(&old_out, &old_data);
        // SDL takes a plain function pointer, so the lambda captures nothing and gets the object
        // through the data pointer. That pointer is this object's address, so the object must stay
        // where it was built.
        SDL_SetLogOutputFunction(
            [](void *self, int category, int priority, const char *message) {
                if (category == OM_LOG_SAVE && priority >= SDL_LOG_PRIORITY_WARN)
                    ((warnings_s *)self)->seen.push_back(message);
            },
            this);
        SDL_SetLogPriority(OM_LOG_SAVE, SDL_LOG_PRIORITY_WARN);
    }
    // Without this, SDL would go on calling the lambda with a pointer to an object that is gone.
    ~warnings_s() { SDL_SetLogOutputFunction(old_out, old_data); }
};

// A hand-edited main file (no integrity line, so it is read as text as a
// whole) with one text replaced.
std::string edited(const std::string &file, const char *from, const char *to)
{
    // Cuts off the first line, which is the integrity line in a stored file. In a file with no
    // newline, npos + 1 wraps to 0 and the whole text is kept.
    std::string text = file.substr(file.find('\n') + 1);
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records the failure but carries on, and replace at npos would throw. ASSERT_NE
    // cannot be used here because the function returns a value.
    if (at != std::string::npos)
        text.replace(at, strlen(from), to);
    return text;
}

// Covers values that fit the record's fields but not the game's rules. Such a file still loads
// with result 0: the one bad value is replaced, one warning is logged, and the rest of the record
// comes back as stored.
TEST(SaveStore, AValueOutOfTheGamesRangeIsMendedOnLoadAndTheRestKept)
{
    struct {
        const char *what, *from, *to;
        // Makes in the stored record the change the load is expected to make, so one memcmp checks
        // both the mended value and all the untouched bytes. For example, sfx_volume 101 must come
        // back as 100, but language 9 as 0.
        void (*mended)(uint8_t *rec);
        const char *warning;
    } cases[] = {
        {"language", "language = 2", "language = 9", [](uint8_t *r) { r[OM_GAME_LANGUAGE] = 0; }, "language is 9"},
        {"sfx volume", "sfx_volume = 80", "sfx_volume = 101", [](uint8_t *r) { r[11] = 100; }, "sfx_volume is 101"},
        {"name", "name = \"GOOD\"", "name = \"NINECHARS\"", [](uint8_t *r) { memcpy(r, "DEDIDU  ", 9); },
         "the game's name has no end"},
        {"time name", "[\"ABC\", 10000]", "[\"ABCD\", 10000]",
         [](uint8_t *r) { memset(r + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * 7 + OM_GAME_LEVEL_TIMES, 0, 4); },
         "level 7's time 1"},
    };
    for (const auto &c : cases) {
        store_s s(c.what);
        uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
        om_test_game(rec, "OLD", 2);
        ASSERT_TRUE(s.store(0, rec));
        // This second store moves the OLD game into .bak, so a load that wrongly fell back would
        // return 3 and a visibly different record.
        om_test_game(rec, "GOOD", 3);
        ASSERT_TRUE(s.store(0, rec));
        std::string main = edited(om_test_read(s.path("")), c.from, c.to);
        om_test_write(s.path(""), main);
        // Created after the stores, so the count below holds what the load logged and nothing
        // earlier.
        warnings_s w;
        // The newest game is the one loaded, not the older backup.
        ASSERT_EQ(s.load(0, back), 0) << c.what << ": " << SDL_GetError();
        c.mended(rec);
        EXPECT_EQ(memcmp(back, rec, sizeof rec), 0) << c.what;
        ASSERT_EQ(w.seen.size(), 1u) << c.what;
        // With a start position of 0, rfind can match only at the very beginning, so this tests
        // that the warning opens with the file's path.
        EXPECT_EQ(w.seen[0].rfind(s.path("") + ": ", 0), 0u) << w.seen[0];
        EXPECT_NE(w.seen[0].find(c.warning), std::string::npos) << w.seen[0];

        // The edited file is a whole save: the next store rotates it into
        // .bak like any other and keeps no corrupt copy.
        om_test_game(rec, "NEXT", 4);
        ASSERT_TRUE(s.store(0, rec)) << SDL_GetError();
        // The backup gets the edited text byte for byte, bad value included; mending changes the
        // loaded record, not the file.
        EXPECT_EQ(om_test_read(s.path(".bak")), main) << c.what;
        EXPECT_FALSE(om_test_exists(s.path(".corrupt"))) << c.what;
    }
}

// The counterpart of the mending test: these values cannot be held by the record at all, so the
// whole file is refused and .bak is loaded. Lives 300 exceeds a byte, 0x10105 needs 17 bits, and
// ABCDE has five bytes where ABCD, with four, was still mended. Format 0 is reported as if the key
// were absent.
TEST(SaveStore, AFileWhoseKeysDoNotFitTheRecordIsStillRefused)
{
    struct {
        const char *what, *from, *to, *reason;
    } cases[] = {
        {"lives", "lives = 3", "lives = 300", "[slot.0] lives: expected an integer in the field's range"},
        {"flags", "flags = 0x0105", "flags = 0x10105",
         "[slot.0.level.a/snow_m/snow] flags: expected an integer in the field's range"},
        {"time", "[\"ABC\", 10000]", "[\"ABCDE\", 10000]",
         "[slot.0.level.a/snow_m/snow] time: expected [name of at most 4 bytes, itime]"},
        {"format", "format = 1", "format = 0", "not a save: no format key"},
    };
    for (const auto &c : cases) {
        store_s s(c.what);
        uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
        om_test_game(rec, "OLD", 2);
        ASSERT_TRUE(s.store(0, rec));
        om_test_game(rec, "GOOD", 3);
        ASSERT_TRUE(s.store(0, rec));
        // With the integrity line gone, the reason reported comes from reading the keys and not
        // from a failed integrity check.
        om_test_write(s.path(""), edited(om_test_read(s.path("")), c.from, c.to));
        ASSERT_EQ(s.load(0, back), 3) << c.what;
        EXPECT_EQ(lives_of(back), 2) << c.what;
        EXPECT_EQ(std::string(SDL_GetError()), s.path("") + ": " + c.reason) << c.what;
    }
}

// A store works the record into the text already in main instead of writing a file from nothing.
// Keys it knows get new values, here lives 2 becoming 6, and keys it does not know are carried
// over.
TEST(SaveStore, UnknownKeysSurviveAStore)
{
    store_s s("unknown");
    // The unknown keys sit in three places: at the top level, inside the slot's own table, and in
    // a separate table under it with a mixed array.
    om_test_write(s.path(""), "format = 1\nmod_note = \"keep me\"\n[slot.0]\nlives = 2\nmod_counter = 17\n"
                              "[slot.0.mod]\nx = [1, \"two\"]\n");
    uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
    // No integrity line: the text loads without a check.
    ASSERT_EQ(s.load(0, back), 0) << SDL_GetError();
    EXPECT_EQ(lives_of(back), 2);
    om_test_game(rec, "KEEP", 6);
    ASSERT_TRUE(s.store(0, rec));
    std::string t = om_test_read(s.path(""));
    EXPECT_NE(t.find("mod_note = \"keep me\""), std::string::npos);
    EXPECT_NE(t.find("mod_counter = 17"), std::string::npos);
    EXPECT_NE(t.find("[slot.0.mod]\nx = [1, \"two\"]"), std::string::npos);
    EXPECT_NE(t.find("lives = 6"), std::string::npos);
    EXPECT_NE(om_test_read(s.path(".bak")).find("lives = 2"), std::string::npos);
}

// A main file of a newer format stops both loading and storing. The load returns 2 even when a
// readable .bak exists, and the store fails before it moves or rewrites main or .bak.
TEST(SaveStore, NewerFilesAreNeverReplaced)
{
    const std::string newer = "format = 2\n[slot.0]\nlives = 1\n";
    for (bool with_backup : {false, true}) {
        store_s s(with_backup ? "newer_bak" : "newer");
        uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
        om_test_game(rec, "OLD", 1);
        // Two stores are needed to get a .bak, because the first one finds no main to rotate.
        if (with_backup) {
            ASSERT_TRUE(s.store(0, rec));
            ASSERT_TRUE(s.store(0, rec));
        }
        std::string bak = om_test_read(s.path(".bak"));
        om_test_write(s.path(""), newer);
        // Reported, not passed over for the older backup.
        EXPECT_EQ(s.load(0, back), 2) << with_backup;
        EXPECT_EQ(std::string(SDL_GetError()), s.path("") + ": save format 2 is newer than this build's 1");
        EXPECT_FALSE(s.store(0, rec));
        EXPECT_NE(std::string(SDL_GetError()).find("save format 2 is newer than this build's 1"), std::string::npos);
        EXPECT_EQ(om_test_read(s.path("")), newer);
        EXPECT_EQ(om_test_read(s.path(".bak")), bak);
    }
}

// Storing is stricter than loading: a language out of range is mended on load but makes a store
// fail. A failed store must leave main, the backups and the folder as they were.
TEST(SaveStore, ValuesTheChecksRefuseAreNotStored)
{
    store_s s("refused");
    uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
    om_test_game(rec, "GOOD", 1);
    ASSERT_TRUE(s.store(0, rec));
    std::string before = om_test_read(s.path(""));
    // Nine characters without a terminator fill the name field and overwrite its end, so the name
    // no longer fits its limit of eight bytes.
    memcpy(rec, "NINECHARS", 9);
    EXPECT_FALSE(s.store(0, rec));
    // The path in the message is the .tmp file's, which shows that the refusal comes from reading
    // back what was written, before it can replace main.
    EXPECT_EQ(std::string(SDL_GetError()), s.path(".tmp") + ": [slot.0] name: expected a string of at most 8 bytes");
    // The record is rebuilt so that the language is the only thing wrong with it in the next
    // attempt.
    om_test_game(rec, "GOOD", 1);
    rec[OM_GAME_LANGUAGE] = 6;
    EXPECT_FALSE(s.store(0, rec));
    EXPECT_EQ(om_test_read(s.path("")), before);
    EXPECT_FALSE(om_test_exists(s.path(".tmp")));
    // No backup was made by either refused store, so the check comes before the rotation.
    EXPECT_FALSE(om_test_exists(s.path(".bak")));
    ASSERT_EQ(s.load(0, back), 0);
    rec[OM_GAME_EMPTY] = 1;
    EXPECT_FALSE(s.store(0, rec));
    // The record still holds the bad language, yet the empty flag is what gets reported, so that
    // check comes first. The message counts from one: number 0 is save 1.
    EXPECT_STREQ(SDL_GetError(), "save 1: an empty game");
}

TEST(SaveStore, DeleteLeavesAMarkerAndTheHistory)
{
    store_s s("delete");
    uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
    // Removing a number that has no save gives 1, as opposed to 0 for a delete that was done.
    EXPECT_EQ(om_save_remove(s.dir.c_str(), 0), 1);
    om_test_game(rec, "GONE", 1);
    ASSERT_TRUE(s.store(0, rec));
    ASSERT_EQ(om_save_remove(s.dir.c_str(), 0), 0);
    EXPECT_EQ(om_test_read(s.path(".deleted")), "deleted\n");
    EXPECT_FALSE(om_test_exists(s.path("")));
    EXPECT_FALSE(om_save_exists(s.dir.c_str(), 0));
    // The marker is what makes this 1. With main missing and no marker, the load would fall back
    // to .bak and return 3. Asking for generation 1 by itself still reads the deleted game.
    EXPECT_EQ(s.load(0, back), 1);
    EXPECT_EQ(s.load(0, back, 1), 0);
    EXPECT_EQ(lives_of(back), 1);

    // Storing again: no rotation, the marker goes, .bak still holds the deleted game.
    om_test_game(rec, "BACK", 2);
    ASSERT_TRUE(s.store(0, rec));
    EXPECT_FALSE(om_test_exists(s.path(".deleted")));
    // There was no main to rotate, so the deleted game stays in .bak and is not pushed on to
    // .bak2.
    EXPECT_FALSE(om_test_exists(s.path(".bak2")));
    ASSERT_EQ(s.load(0, back, 1), 0);
    EXPECT_EQ(lives_of(back), 1);
    ASSERT_EQ(s.load(0, back), 0);
    EXPECT_EQ(lives_of(back), 2);
}

// A store after a delete starts a fresh file: the deleted game's keys, kept
// in .bak for recovery, do not come back into the new one; a store with no
// main and no marker recovers them from the backup instead.
TEST(SaveStore, AStoreAfterADeleteKeepsNothingOfTheDeletedGame)
{
    for (bool deleted : {true, false}) {
        SCOPED_TRACE(deleted);
        store_s s(deleted ? "fresh-after-delete" : "recover-from-bak");
        // Planted by hand so that the next store carries mod_note along as an unknown key, which
        // then serves to trace where the later text came from.
        om_test_write(s.path(""), "format = 1\nmod_note = \"old\"\n[slot.0]\nlives = 2\n");
        uint8_t rec[OM_GAME_SIZE];
        om_test_game(rec, "OLD", 3);
        ASSERT_TRUE(s.store(0, rec)); // the old game, with its integrity line
        // Both branches leave the old game in .bak and no main. They differ in the .deleted
        // marker, and that alone decides whether the next store builds on the backup's text.
        if (deleted)
            ASSERT_EQ(om_save_remove(s.dir.c_str(), 0), 0);
        else
            ASSERT_EQ(rename(s.path("").c_str(), s.path(".bak").c_str()), 0);
        om_test_game(rec, "NEW", 4);
        ASSERT_TRUE(s.store(0, rec));
        std::string t = om_test_read(s.path(""));
        EXPECT_NE(t.find("lives = 4"), std::string::npos);
        EXPECT_EQ(t.find("mod_note") != std::string::npos, !deleted) << t;
    }
}

TEST(SaveStore, MissingMainReadsARecoverableBackup)
{
    store_s s("missing");
    uint8_t rec[OM_GAME_SIZE], back[OM_GAME_SIZE];
    om_test_game(rec, "M", 1);
    ASSERT_TRUE(s.store(0, rec));
    om_test_game(rec, "M", 2);
    ASSERT_TRUE(s.store(0, rec));
    // Removing the file directly leaves no marker, unlike om_save_remove, so the loss counts as an
    // accident and .bak with lives 1 is read.
    remove(s.path("").c_str());
    ASSERT_EQ(s.load(0, back), 3);
    EXPECT_EQ(lives_of(back), 1);
    EXPECT_STREQ(SDL_GetError(), "main save is missing");

    // A .bak that starts with the integrity line still counts, even when bad.
    om_test_write(s.path(".bak"), "# Olmrake integrity 1 garbage");
    remove(s.path(".bak2").c_str());
    // The number counts as taken although none of its files can be loaded: existence and the scan
    // accept the damaged backup, while the load returns 2.
    EXPECT_TRUE(om_save_exists(s.dir.c_str(), 0));
    EXPECT_EQ(s.load(0, back), 2);
    // Starts at a value the scan does not give even for an empty folder, where it is -1, so the
    // check below proves that the scan wrote it.
    int highest = -2;
    EXPECT_EQ(om_save_scan(s.dir.c_str(), &highest), 0);
    EXPECT_EQ(highest, 0);
}

// Numbers 0 to 99 are manual saves and 100 to 199 are autosaves, each range counted from one in
// its file names: 199 becomes autosave100 and 0 becomes save001. Error texts use the number plus
// one across both ranges.
TEST(SaveStore, NumbersAndNames)
{
    om_save_files_s f;
    ASSERT_TRUE(om_save_files(&f, "/s/", 199));
    EXPECT_STREQ(f.main, "/s/autosave100.toml");
    EXPECT_STREQ(f.deleted, "/s/autosave100.toml.deleted");
    // The names must be released before the same struct is filled again.
    om_save_files_free(&f);
    ASSERT_TRUE(om_save_files(&f, "/s/", 0));
    EXPECT_STREQ(f.bak2, "/s/save001.toml.bak2");
    om_save_files_free(&f);
    EXPECT_FALSE(om_save_files(&f, "/s/", 200));
    EXPECT_STREQ(SDL_GetError(), "no save 201");
    om_test_registry_s reg;
    uint8_t rec[OM_GAME_SIZE];
    om_test_game(rec, "A", 1);
    // om_save_store takes manual numbers only, so 100, the first autosave, is refused.
    // om_save_store_meta does accept autosaves, as the scan test shows with 104.
    EXPECT_FALSE(om_save_store("/s/", 100, &reg.r, rec, nullptr, nullptr));
    EXPECT_STREQ(SDL_GetError(), "no manual save 101");
}

// The scan returns the save with the newest file time and separately reports the highest number in
// use. Manual saves and autosaves are scanned apart, so 104 does not show up in the manual result.
TEST(SaveStore, ScanFindsNewestAndHighest)
{
    store_s s("scan");
    uint8_t rec[OM_GAME_SIZE];
    om_test_game(rec, "S", 1);
    for (int n : {2, 5, 9, 104})
        ASSERT_TRUE(s.store(n, rec));
    // The deleted number still has a .bak, but its marker keeps it out of the scan, so the highest
    // falls from 9 to 5.
    ASSERT_EQ(om_save_remove(s.dir.c_str(), 9), 0);
    // File times are set by hand because the stores above follow each other too closely to give a
    // dependable order.
    auto set_time = [&](const char *name, time_t when) {
        struct utimbuf u = {when, when};
        ASSERT_EQ(utime((s.dir + name).c_str(), &u), 0);
    };
    set_time("save003.toml", 1000);
    set_time("save006.toml", 1000);
    int highest = 0;
    EXPECT_EQ(om_save_scan(s.dir.c_str(), &highest), 5); // equal times: the higher number
    EXPECT_EQ(highest, 5);
    set_time("save003.toml", 2000);
    EXPECT_EQ(om_save_scan(s.dir.c_str(), &highest), 2);
    EXPECT_EQ(om_save_scan_auto(s.dir.c_str(), &highest), 104);
    EXPECT_EQ(highest, 104);
    EXPECT_TRUE(om_save_started(s.dir.c_str()));
    store_s empty("scan_empty");
    EXPECT_EQ(om_save_scan(empty.dir.c_str(), &highest), -1);
    EXPECT_EQ(highest, -1);
    EXPECT_FALSE(om_save_started(empty.dir.c_str()));
}

// Renames that fail, counted (only those onto failing_to when it is set);
// the pause is recorded, never slept.
int rename_failures, rename_error, rename_calls, sleeps;
// When empty, a rename onto any target can fail.
std::string failing_to;
// Returns 0 or an errno value, as the store expects from its rename hook, and not the -1 of rename
// itself. A simulated failure leaves both files alone. Calls are counted before the filter, so
// renames onto other targets count too.
int fake_rename(const char *from, const char *to)
{
    rename_calls++;
    if (rename_failures > 0 && (failing_to.empty() || failing_to == to)) {
        rename_failures--;
        return rename_error;
    }
    return rename(from, to) ? errno : 0;
}
void fake_sleep(uint32_t ms)
{
    EXPECT_EQ(ms, 10u);
    sleeps++;
}

// Every push to the disk and every rename, in order, with what the file
// held at that moment.
struct io_event_s {
    // True for a rename, false for a push to the disk; a push leaves the target name empty.
    bool rename;
    std::string path, to, bytes;
};
std::vector<io_event_s> io_events;
int sync_error;
// Notes the content before pushing it. With sync_error set, only paths containing .tmp fail, so
// pushes of the folder still go through.
int record_sync(int fd, const char *path)
{
    io_events.push_back({false, path, "", om_test_read(path)});
    if (sync_error && std::string(path).find(".tmp") != std::string::npos)
        return sync_error;
    return fsync(fd) ? errno : 0;
}
int record_rename(const char *from, const char *to)
{
    // The source has to be read before the rename, since afterwards nothing is left under that
    // name.
    io_events.push_back({true, from, to, om_test_read(from)});
    return rename(from, to) ? errno : 0;
}

// Records all pushes and renames over three stores and a delete, then checks around each rename:
// the source was pushed before it, and the folder after it. Without the first a crash could leave
// a new name on incomplete data; without the second the new name itself could be lost.
TEST(SaveStore, EveryWriteIsOnTheDiskBeforeItsRename)
{
    store_s s("sync");
    // The folder is pushed under its name without the trailing slash, so the slash is cut off for
    // the comparison.
    std::string folder = s.dir.substr(0, s.dir.size() - 1);
    om_saveio_sync_fn = record_sync;
    om_saveio_rename_fn = record_rename;
    io_events.clear();
    uint8_t rec[OM_GAME_SIZE];
    for (uint8_t lives = 1; lives <= 3; lives++) { // the third rotates both backups
        om_test_game(rec, "SYNC", lives);
        ASSERT_TRUE(s.store(0, rec)) << SDL_GetError();
    }
    ASSERT_EQ(om_save_remove(s.dir.c_str(), 0), 0);
    int renames = 0;
    for (size_t k = 0; k < io_events.size(); k++) {
        const io_event_s &r = io_events[k];
        if (!r.rename)
            continue;
        renames++;
        // The renamed file was pushed whole, and not written after that.
        const io_event_s *synced = nullptr;
        // Later matches overwrite earlier ones, so this ends on the last push of that path before
        // the rename. The same .tmp name is used by several stores, and an older push would prove
        // nothing.
        for (size_t j = 0; j < k; j++)
            if (!io_events[j].rename && io_events[j].path == r.path)
                synced = &io_events[j];
        ASSERT_TRUE(synced) << r.path;
        EXPECT_EQ(synced->bytes, r.bytes) << r.path;
        // The folder's new entry is pushed before anything else is renamed.
        bool folder_synced = false;
        // The loop ends at the next rename, so a folder push that comes after it does not count.
        for (size_t j = k + 1; j < io_events.size() && !io_events[j].rename && !folder_synced; j++)
            folder_synced = io_events[j].path == folder;
        EXPECT_TRUE(folder_synced) << r.to;
    }
    EXPECT_EQ(renames, 1 + 2 + 3 + 2); // each store's main; .bak once, then .bak2 and .bak; delete's .bak and marker

    // A push that fails fails the store, and main stays as it was.
    om_test_game(rec, "SYNC", 9);
    sync_error = EIO;
    EXPECT_FALSE(s.store(0, rec));
    EXPECT_EQ(std::string(SDL_GetError()), s.path(".tmp") + ": cannot synchronize save (" + std::to_string(EIO) + ")");
    // Main was deleted above, so unchanged here means still absent.
    EXPECT_FALSE(om_test_exists(s.path("")));
    EXPECT_FALSE(om_test_exists(s.path(".tmp")));
    sync_error = 0;
    // The hooks are global, so plain versions go back in for the tests that follow.
    om_saveio_sync_fn = [](int fd, const char *) { return fsync(fd) ? errno : 0; };
    om_saveio_rename_fn = [](const char *from, const char *to) { return rename(from, to) ? errno : 0; };
}

// A busy target is tried up to 21 times, with a pause between tries but none after the last.
// Twenty failures therefore still succeed on call 21, while 21 failures give up. EACCES is not
// treated as passing and ends after one call.
TEST(SaveStore, ReplaceTriesTransientErrorsAgain)
{
    std::string dir = om_test_folder("test_savestore", "replace");
    struct {
        int failures, error;
        bool ok;
        int calls;
    } cases[] = {
        {20, EBUSY, true, 21},
        {21, EBUSY, false, 21},
        {3, EACCES, false, 1},
        {0, 0, true, 1},
    };
    om_saveio_rename_fn = fake_rename;
    om_saveio_sleep_fn = fake_sleep;
    for (const auto &c : cases) {
        // Both files are written anew for each case, because a successful replace uses up a and
        // changes b.
        om_test_write(dir + "a", "new");
        om_test_write(dir + "b", "old");
        rename_failures = c.failures;
        rename_error = c.error;
        rename_calls = sleeps = 0;
        EXPECT_EQ(om_saveio_replace((dir + "a").c_str(), (dir + "b").c_str()), c.ok);
        EXPECT_EQ(rename_calls, c.calls);
        EXPECT_EQ(sleeps, c.calls - 1);
        EXPECT_EQ(om_test_read(dir + "b"), c.ok ? "new" : "old");
        if (!c.ok) {
            EXPECT_EQ(std::string(SDL_GetError()),
                      dir + "b: cannot replace save (" + std::to_string(c.error) + ")");
        }
    }
    // A store whose final rename fails leaves main as it was and no .tmp;
    // the backups already hold the rotated copies.
    store_s s("replace_store");
    uint8_t rec[OM_GAME_SIZE];
    om_test_game(rec, "R", 1);
    ASSERT_TRUE(s.store(0, rec));
    std::string before = om_test_read(s.path(""));
    om_test_game(rec, "R", 2);
    // Limits the failures to renames onto main, so the rotation into .bak goes through and the
    // store gets as far as its last step.
    failing_to = s.path("");
    // Far more than the 21 tries, so the failures cannot run out and let the store succeed.
    rename_failures = 1000;
    rename_error = EBUSY;
    rename_calls = 0;
    EXPECT_FALSE(s.store(0, rec));
    EXPECT_EQ(std::string(SDL_GetError()), s.path("") + ": cannot replace save (" + std::to_string(EBUSY) + ")");
    EXPECT_EQ(rename_calls, 1 + 21); // the .bak copy, then every try of the final rename
    EXPECT_EQ(om_test_read(s.path("")), before);
    // Main and .bak hold the same bytes: rotation copies main instead of moving it, so main stays
    // in place until the final rename replaces it.
    EXPECT_EQ(om_test_read(s.path(".bak")), before);
    EXPECT_FALSE(om_test_exists(s.path(".tmp")));
    EXPECT_FALSE(om_test_exists(s.path(".bak.tmp")));
    failing_to.clear();
    om_saveio_rename_fn = [](const char *from, const char *to) { return rename(from, to) ? errno : 0; };
    om_saveio_sleep_fn = fake_sleep;
}

} // namespace
