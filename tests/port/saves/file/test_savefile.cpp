// Save file text: keys and their forms, merging into documents written by
// other builds, the integrity line and the checks on reading.
#include "tests/port/saves/om_save_fixture.h"

#include "port/saves/om_savestore.h"

namespace {

// Ties om_doc_init and om_doc_free to scope, so a test that returns early from a failed ASSERT
// still frees its document.
struct doc_s {
    om_doc_s d = {};
    doc_s() { om_doc_init(&d); }
    explicit doc_s(const std::string &text)
    {
        om_doc_init(&d);
        // EXPECT, since a fatal ASSERT cannot be used in a constructor. A parse failure is
        // recorded and the test runs on with whatever the document then holds.
        EXPECT_TRUE(om_doc_parse(&d, text.data(), text.size())) << SDL_GetError();
    }
    ~doc_s() { om_doc_free(&d); }
};

std::string text_of(const om_doc_s *doc)
{
    size_t n = 0;
    // The written text belongs to the caller and goes back through SDL_free. The string is built
    // from the returned length, not by looking for a terminator.
    char *t = om_doc_write(doc, nullptr, &n);
    std::string s(t, n);
    SDL_free(t);
    return s;
}

// Takes one part for each step of the path. A quoted key such as "a/farm/farm" is a single part,
// slashes included.
const om_doc_table_s *table(const om_doc_s *doc, std::initializer_list<const char *> parts)
{
    std::vector<const char *> p(parts);
    return om_doc_table(doc, p.data(), (int)p.size());
}

TEST(SaveFile, RegistryKeysFromTheLevelFolders)
{
    om_test_registry_s reg;
    ASSERT_TRUE(om_save_registry_ok(&reg.r));
    // The fixture's path is "a\\cold_a\\cold_a": a key has forward slashes in place of the
    // backslashes. Hubs have no path and use their row number as text.
    EXPECT_STREQ(reg.r.levels[0], "a/cold_a/cold_a");
    EXPECT_STREQ(reg.r.levels[34], "a/seashell/seashell");
    EXPECT_STREQ(reg.r.hubs[5], "5");

    // A missing, an empty and a repeated path get "#" and the row number.
    const char *paths[OM_SAVE_LEVELS];
    // Copies the pointers only, so the rows changed below leave the shared fixture table as it
    // was.
    memcpy(paths, om_test_level_paths, sizeof paths);
    paths[3] = nullptr;
    paths[4] = "";
    // Differs from row 0 only in case, yet counts as a repeat, so keys must be compared after
    // folding case. The later row is the one that gets the fallback key.
    paths[5] = "A\\COLD_A\\Cold_a";
    om_save_registry_s r;
    ASSERT_TRUE(om_save_registry_init(&r, paths, OM_SAVE_LEVELS, OM_SAVE_HUBS));
    EXPECT_STREQ(r.levels[3], "#3");
    EXPECT_STREQ(r.levels[4], "#4");
    EXPECT_STREQ(r.levels[5], "#5");
    EXPECT_TRUE(om_save_registry_ok(&r));
    om_save_registry_free(&r);

    // Building a registry one level short still succeeds. It is om_save_registry_ok that compares
    // the counts with what the records hold, so a successful init alone does not make a registry
    // fit for use.
    ASSERT_TRUE(om_save_registry_init(&r, paths, 34, OM_SAVE_HUBS));
    EXPECT_FALSE(om_save_registry_ok(&r));
    EXPECT_STREQ(SDL_GetError(), "the registry has 34 levels and 6 hubs, the records 35 and 6");
    om_save_registry_free(&r);
}

TEST(SaveFile, ValueForms)
{
    om_test_registry_s reg;
    uint8_t rec[OM_GAME_SIZE] = {};
    strcpy((char *)rec, "TARKO");
    // The same 42 goes into fields of different kinds to show their forms: a counter is decimal,
    // while bits are hex padded to the field's width, so one byte gives 0x2a, two give 0x002a and
    // four give 0x0000002a.
    rec[OM_GAME_LIVES] = 42;
    rec[1030] = 42;                      // powerbits
    rec[1029] = 42;                      // gembits
    rec[OM_GAME_CUTBITS] = 42;           // cutbits
    rec[OM_GAME_LEVELS] = 42;            // level 0 flags
    // The byte is signed: 0xFF must come out as -1, not 255.
    rec[13] = 0xFF;                      // screen_x -1
    rec[OM_GAME_HUBS] = 0x0F;            // hub 0 flags
    doc_s doc;
    ASSERT_TRUE(om_save_merge(&doc.d, &reg.r, rec, 1)) << SDL_GetError();
    std::string t = text_of(&doc.d);
    // Level 0 has non-zero flags, so its table is written and its three zero times are spelled out
    // in full.
    for (const char *line : {"format = 1\n", "lives = 42\n", "powerbits = 0x2a\n", "gembits = 0x2a\n",
                             "cutbits = 0x0000002a\n", "flags = 0x002a\n", "screen_x = -1\n", "empty = false\n",
                             "name = \"TARKO\"\n", "flags = 0x0f\n", "[slot.0.level.\"a/cold_a/cold_a\"]\n",
                             "time = [[\"\", 0], [\"\", 0], [\"\", 0]]\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
    // Zero values that are left out, and tables of all-zero records.
    EXPECT_EQ(t.find("minigame_best"), std::string::npos);
    EXPECT_EQ(t.find("pad"), std::string::npos);
    // Hub 1 is all zero. Both the quoted and the bare spelling of its key are looked for, so a
    // change of quoting cannot hide a table that should be absent.
    EXPECT_EQ(t.find("hub.\"1\""), std::string::npos);
    EXPECT_EQ(t.find("[slot.0.hub.1]"), std::string::npos);
    EXPECT_EQ(t.find("volcano"), std::string::npos);
    // The order a new file gets.
    size_t slot = t.find("[slot.0]"), options = t.find("[slot.0.options]"), hub = t.find("[slot.0.hub.");
    // A failed find gives npos, the largest size_t, so a missing slot, options or hub table fails
    // one of these comparisons too. The level table's header was already looked for above.
    EXPECT_LT(slot, options);
    EXPECT_LT(options, hub);
    EXPECT_LT(hub, t.find("[slot.0.level."));
}

TEST(SaveFile, RoundTripKeepsEveryByte)
{
    om_test_registry_s reg;
    uint8_t recs[2][OM_GAME_SIZE], back[2][OM_GAME_SIZE];
    om_test_game(recs[0], "HERO", 5);
    // Eight bytes is the longest name a record takes.
    om_test_game(recs[1], "ABCDEFGH", 9);
    recs[1][OM_GAME_EMPTY] = 7; // not a boolean: written as an integer
    om_save_names_s names = {}, names_back;
    strcpy(names.game, "THE LONG GAME 16");
    // Level 2 is all zero in the record, so the long names are the only thing its table has to
    // hold.
    strcpy(names.levels[2][1], "RUNNER 1");
    doc_s doc;
    ASSERT_TRUE(om_save_merge(&doc.d, &reg.r, recs[0], 2));
    ASSERT_TRUE(om_save_names_merge(&doc.d, &reg.r, 0, &names));
    // Decoding from a second document parsed from the text puts the writer and the parser under
    // test as well, not just the tree in memory.
    doc_s again(text_of(&doc.d));
    ASSERT_TRUE(om_save_decode(&again.d, &reg.r, back[0], 2)) << SDL_GetError();
    EXPECT_EQ(memcmp(recs, back, sizeof recs), 0);
    ASSERT_TRUE(om_save_names_decode(&again.d, &reg.r, 0, &names_back));
    // names_back was declared without a value, so the comparison holds only if the decoder fills
    // the whole struct, unused names included.
    EXPECT_EQ(memcmp(&names, &names_back, sizeof names), 0);
}

TEST(SaveFile, MergeKeepsWhatItDoesNotName)
{
    om_test_registry_s reg;
    doc_s doc("note = \"kept\"\nformat = 1\n"
              "[slot.0]\nlives = 3\nfuture = [1, 2]\n"
              "[slot.0.level.\"a/volcano/volcano\"]\nflags = 0x0001\ntime = []\nlong_names = [\"A\", \"\", \"\"]\n"
              "[slot.0.level.\"a/farm/farm\"]\nflags = 0x0001\n"
              "[extra.table]\nx = 1\n");
    uint8_t rec[OM_GAME_SIZE];
    // This game sets only levels 7 and 34, so volcano (row 1) and farm (row 13) are zero levels in
    // the merge.
    om_test_game(rec, "NEW", 4);
    ASSERT_TRUE(om_save_merge(&doc.d, &reg.r, rec, 1));
    om_save_names_s names = {};
    ASSERT_TRUE(om_save_names_merge(&doc.d, &reg.r, 0, &names));
    std::string t = text_of(&doc.d);
    // rfind with position 0 can match only at the very start, so this is a starts-with test: the
    // foreign key must stay ahead of format.
    EXPECT_EQ(t.rfind("note = \"kept\"\nformat = 1\n", 0), 0u) << t;
    EXPECT_NE(t.find("future = [1, 2]"), std::string::npos);
    EXPECT_NE(t.find("[extra.table]\nx = 1\n"), std::string::npos);
    EXPECT_NE(t.find("lives = 4"), std::string::npos);
    // The zero level loses its fields; its long names go with the table
    // once the names record is empty.
    EXPECT_EQ(t.find("a/volcano/volcano"), std::string::npos) << t;
    EXPECT_EQ(t.find("a/farm/farm"), std::string::npos) << t;

    // A zero level that still has a key nobody names keeps its table.
    doc_s other("format = 1\n[slot.0.level.\"a/farm/farm\"]\nflags = 0x0001\nlong_names = [\"B\", \"\", \"\"]\n");
    // Only the game record is merged here. Without the names merge, long_names counts as a key
    // nobody names, and it keeps the table alive.
    ASSERT_TRUE(om_save_merge(&other.d, &reg.r, rec, 1));
    const om_doc_table_s *farm = table(&other.d, {"slot", "0", "level", "a/farm/farm"});
    ASSERT_TRUE(farm);
    // A count of one shows that flags was removed.
    EXPECT_EQ(farm->count, 1u);
    EXPECT_TRUE(om_doc_get(farm, "long_names"));
}

// Builds without the level folders keyed every level "#" and its row: such
// saves read as those rows, and a merge moves the tables to the levels' keys.
TEST(SaveFile, FallbackLevelKeysReadAsTheirRows)
{
    om_test_registry_s reg;
    doc_s doc("format = 1\n[slot.0]\nname = \"OLD\"\n"
              "[slot.0.level.\"#7\"]\nflags = 0x0105\ntime = [[\"ABC\", 10000]]\n"
              "long_names = [\"RUNNER\", \"\", \"\"]\nmod = 1\n"
              "[slot.0.level.\"#13\"]\nflags = 0x0002\nlong_names = [\"GONE\", \"\", \"\"]\n"
              "[slot.0.level.\"a/farm/farm\"]\nflags = 0x0003\n" // row 13's own key wins
              "[slot.0.level.\"#35\"]\nflags = 0x0004\n");    // no such row: kept as it is
    uint8_t rec[OM_GAME_SIZE], again[OM_GAME_SIZE];
    ASSERT_TRUE(om_save_decode(&doc.d, &reg.r, rec, 1)) << SDL_GetError();
    const uint8_t *seven = rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * 7;
    // Multi-byte fields are little-endian in the record: 0x0105 is stored as 05 01.
    EXPECT_EQ(seven[0], 0x05);
    EXPECT_EQ(seven[1], 0x01);
    // Four bytes are compared so that the terminator after the name is checked too.
    EXPECT_EQ(memcmp(seven + 4, "ABC", 4), 0);
    // 10000 is 0x2710, stored as 10 27. The shift binds tighter than the or.
    EXPECT_EQ(seven[8] | seven[9] << 8, 10000);
    EXPECT_EQ(rec[OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * 13], 3);
    om_save_names_s names;
    ASSERT_TRUE(om_save_names_decode(&doc.d, &reg.r, 0, &names));
    EXPECT_STREQ(names.levels[7][0], "RUNNER");
    // "GONE" stands under "#13", and the farm table has no long_names. It must not be borrowed:
    // once a level's own key is present, the fallback table is ignored whole, not used to fill
    // gaps.
    EXPECT_STREQ(names.levels[13][0], "");

    // Merges the decoded record back into the document it came from, so the values stay the same
    // and only the keys move.
    ASSERT_TRUE(om_save_merge(&doc.d, &reg.r, rec, 1)) << SDL_GetError();
    ASSERT_TRUE(om_save_names_merge(&doc.d, &reg.r, 0, &names)) << SDL_GetError();
    std::string t = text_of(&doc.d);
    EXPECT_NE(t.find("[slot.0]\nname = \"OLD\"\n"), std::string::npos) << t;
    // In the old table's place, with the key nobody names.
    EXPECT_NE(t.find("\n[slot.0.level.\"a/snow_m/snow\"]\nflags = 0x0105\ntime = [[\"ABC\", 10000], [\"\", 0], "
                     "[\"\", 0]]\nlong_names = [\"RUNNER\", \"\", \"\"]\nmod = 1\n\n[slot.0.level.\"a/farm/farm\"]"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("#7"), std::string::npos) << t;
    EXPECT_EQ(t.find("#13"), std::string::npos) << t;
    EXPECT_NE(t.find("[slot.0.level.\"#35\"]\nflags = 0x0004\n"), std::string::npos) << t;
    // The moved tables must decode to the same record as the fallback keys did.
    doc_s reread(t);
    ASSERT_TRUE(om_save_decode(&reread.d, &reg.r, again, 1)) << SDL_GetError();
    EXPECT_EQ(memcmp(rec, again, sizeof rec), 0);
}

TEST(SaveFile, ReadingRefusesBadValues)
{
    om_test_registry_s reg;
    // Each text is valid syntax, so the refusal has to come from decoding. Numbers sit just past
    // their field: 256 for a byte, -129 for a signed byte, 0x10000 for two bytes, 4294967296 for
    // four. A ten-byte name overruns the field, while nine bytes fit it but leave no room for the
    // terminator, hence two messages. The table is named by the key found in the file, so "#13" is
    // reported as such.
    struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"format = 2\n", "save format 2 is newer than this build's 1"},
        {"format = 0\n", "not a save: no format key"},
        {"[slot.0]\n", "not a save: no format key"},
        {"format = \"1\"\n", "not a save: no format key"},
        {"format = 1\n[slot.0]\nlives = 256\n", "[slot.0] lives: expected an integer in the field's range"},
        {"format = 1\n[slot.0]\nname = \"ABCDEFGHIJ\"\n",
         "[slot.0] name: expected a string of at most its size in bytes"},
        {"format = 1\n[slot.0]\nname = \"ABCDEFGHI\"\n", "[slot.0] name: expected a string of at most 8 bytes"},
        {"format = 1\n[slot.0.options]\nscreen_x = -129\n",
         "[slot.0.options] screen_x: expected an integer in the field's range"},
        {"format = 1\n[slot.0.options]\nsfx_volume = 101\n", "[slot.0.options] sfx_volume: expected 0 to 100"},
        {"format = 1\n[slot.0.options]\nlanguage = 6\n", "[slot.0.options] language: expected 0 to 5"},
        {"format = 1\n[slot.0.hub.5]\ncrystals = true\n",
         "[slot.0.hub.5] crystals: expected an integer in the field's range"},
        {"format = 1\n[slot.0.level.\"a/farm/farm\"]\ntime = [[\"A\", -1]]\n",
         "[slot.0.level.a/farm/farm] time: expected [name of at most 4 bytes, itime]"},
        {"format = 1\n[slot.0.level.\"a/farm/farm\"]\ntime = [[\"A\", 4294967296]]\n",
         "[slot.0.level.a/farm/farm] time: expected [name of at most 4 bytes, itime]"},
        {"format = 1\n[slot.0.level.\"a/farm/farm\"]\ntime = [[\"A\", 1], [\"B\", 2], [\"C\", 3], [\"D\", 4]]\n",
         "[slot.0.level.a/farm/farm] time: expected an array of at most 3 [name, itime]"},
        {"format = 1\n[slot.0.level.\"a/farm/farm\"]\ntime = [[\"ABCD\", 1]]\n",
         "[slot.0.level.a/farm/farm] time: expected names of at most 3 bytes"},
        {"format = 1\n[slot.0.level.\"#13\"]\nflags = 0x10000\n",
         "[slot.0.level.#13] flags: expected an integer in the field's range"},
    };
    for (const auto &c : cases) {
        doc_s doc(c.text);
        uint8_t rec[OM_GAME_SIZE];
        EXPECT_FALSE(om_save_decode(&doc.d, &reg.r, rec, 1)) << c.text;
        EXPECT_STREQ(SDL_GetError(), c.message) << c.text;
    }
    // Booleans and present zero-omitted keys are read; an empty slot.
    doc_s ok("format = 1\n[slot.0]\nempty = true\nminigame_best = 7\n[slot.0.hub.0]\npad = 0x0102\n");
    uint8_t rec[2][OM_GAME_SIZE];
    // Two slots are asked for but the text has only slot 0. The absent one is no error: it reads
    // as an empty slot.
    ASSERT_TRUE(om_save_decode(&ok.d, &reg.r, rec[0], 2)) << SDL_GetError();
    EXPECT_EQ(rec[0][OM_GAME_EMPTY], 1);
    EXPECT_EQ(rec[0][OM_GAME_MINIGAME], 7);
    // pad = 0x0102 lands low byte first, 2 and then 1.
    EXPECT_EQ(rec[0][OM_GAME_HUBS + 2], 2);
    EXPECT_EQ(rec[0][OM_GAME_HUBS + 3], 1);
    EXPECT_EQ(rec[1][OM_GAME_EMPTY], 1);
}

// Writing is refused as well as reading, so an older build does not mix its own fields into a
// layout it does not know.
TEST(SaveFile, MergeRefusesANewerFormat)
{
    om_test_registry_s reg;
    doc_s doc("format = 3\n");
    uint8_t rec[OM_GAME_SIZE];
    om_test_game(rec, "A", 1);
    EXPECT_FALSE(om_save_merge(&doc.d, &reg.r, rec, 1));
    EXPECT_STREQ(SDL_GetError(), "save format 3 is newer than this build's 1");
}

TEST(SaveFile, TimeAndMetadata)
{
    doc_s doc;
    // Second 60 is a leap second and has to survive the round trip.
    om_save_time_s t = {2026, 12, 21, 9, 5, 60}, back;
    ASSERT_TRUE(om_save_time_set(&doc.d, &t));
    EXPECT_NE(text_of(&doc.d).find("saved = \"2026-12-21T09:05:60\""), std::string::npos);
    om_save_time_decode(&doc.d, &back);
    EXPECT_EQ(memcmp(&t, &back, sizeof t), 0);
    om_save_time_s bad = {2026, 13, 1, 0, 0, 0};
    EXPECT_FALSE(om_save_time_set(&doc.d, &bad));
    // The message prints the numbers unpadded, unlike the stored form.
    EXPECT_STREQ(SDL_GetError(), "no save time 2026-13-1 0:0:0");

    // The campaign id decides whether the rest counts. With 32 lower-case hex digits it is kept,
    // and a bad autosave or a negative revision just falls back to 0. With upper-case digits or an
    // empty id, autosave and revision read as 0 whatever the text says.
    struct {
        const char *text;
        bool kept;
        int64_t revision;
    } cases[] = {
        {"campaign = \"0123456789abcdef0123456789abcdef\"\nautosave = true\nrevision = 12\n", true, 12},
        {"campaign = \"0123456789abcdef0123456789abcdef\"\nautosave = 1\nrevision = -5\n", true, 0},
        {"campaign = \"0123456789ABCDEF0123456789abcdef\"\nautosave = true\n", false, 0},
        {"campaign = \"\"\nautosave = true\nrevision = 3\n", false, 0},
    };
    for (const auto &c : cases) {
        doc_s d(c.text);
        om_save_meta_s m;
        om_save_meta_decode(&d.d, &m);
        EXPECT_EQ(m.campaign[0] != 0, c.kept) << c.text;
        EXPECT_EQ(m.revision, c.revision) << c.text;
        // Autosave is expected only with a kept campaign and a real boolean: the second case has
        // the integer 1 and gives 0, the third says true but its id is refused.
        EXPECT_EQ(m.autosave, c.kept && strstr(c.text, "= true") ? 1 : 0) << c.text;
    }
}

TEST(SaveFile, IntegrityLineMatchesZlib)
{
    om_test_registry_s reg;
    std::string dir = om_test_folder("test_savefile", "integrity");
    uint8_t rec[OM_GAME_SIZE];
    om_test_game(rec, "CRC", 3);
    om_save_time_s t = {2026, 1, 2, 3, 4, 5};
    ASSERT_TRUE(om_save_store_meta(dir.c_str(), 0, &reg.r, rec, nullptr, &t, nullptr)) << SDL_GetError();
    // Slot 0 is stored as save001.toml: file numbers start at 1.
    std::string file = om_test_read(dir + "save001.toml");
    size_t nl = file.find('\n');
    ASSERT_NE(nl, std::string::npos);
    std::string line = file.substr(0, nl + 1);
    // The integrity line covers the bytes after its own newline, so the body is cut off there
    // before it is measured.
    om_test_write(dir + "body", file.substr(nl + 1));
    // Python's zlib gives a second opinion on the checksum. The line holds the body's length in
    // decimal and its CRC-32 as eight lower-case hex digits. The test needs a shell and python3 on
    // the path.
    std::string cmd = "python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); "
                      "sys.stdout.write('# Olmrake integrity 1 %d %08x\\n' % (len(d), zlib.crc32(d)))\" '" +
                      dir + "body' > '" + dir + "expected'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(line, om_test_read(dir + "expected"));
    // 64 is the length of this title line with its newline, so the two must change together.
    EXPECT_EQ(file.substr(nl + 1, 64), "# Tarko Quillomar: The Dwelm of Zeltor save (varlodex-olmrake).\n");
}

} // namespace
