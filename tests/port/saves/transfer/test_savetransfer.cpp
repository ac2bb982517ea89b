// Console saves in and out: card export and import, raw saves, the free
// numbers, damaged and unformatted cards, and the first-use conversion.
#include "tests/port/saves/om_save_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include "port/saves/om_saveimport.h"
#include "port/saves/om_savestore.h"
#include "tests/port/saves/om_card_fixture.h"

namespace {

// Passing the length keeps the zero bytes, where a string built from a bare pointer would end at
// the first one.
void write_bytes(const std::string &path, const void *bytes, size_t n)
{
    om_test_write(path, std::string((const char *)bytes, n));
}

// Fills four consecutive records from the first four characters of names, so recs needs room for 4
// x OM_GAME_SIZE bytes. Record i gets 10 + i lives, which lets a later check tell which record a
// save came from: "..C." leaves one game, with 12 lives.
void four_games(uint8_t *recs, const char *names)
{
    for (int i = 0; i < 4; i++) {
        char name[2] = {names[i], 0};
        om_test_game(recs + i * OM_GAME_SIZE, name, (uint8_t)(10 + i));
        // A dot overwrites the game just built. The record is cleared first and marked empty
        // second, since clearing it afterwards would wipe the mark.
        if (names[i] == '.')
            memset(recs + i * OM_GAME_SIZE, 0, OM_GAME_SIZE), recs[i * OM_GAME_SIZE + OM_GAME_EMPTY] = 1;
    }
}

// A test folder with its registry. File names are appended straight to dir, so it has to end in a
// separator. Save numbers count from 0 while the files count from 1: number 2 is save003.toml.
struct transfer_s {
    om_test_registry_s reg;
    std::string dir;
    explicit transfer_s(const char *name) : dir(om_test_folder("test_savetransfer", name)) {}
    std::string saves() const { return dir; }
    // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
    void store(int number, const uint8_t *rec)
    {
        ASSERT_TRUE(om_save_store_meta(dir.c_str(), number, &reg.r, rec, nullptr, nullptr, nullptr)) << SDL_GetError();
    }
    // Gives the lives of a stored save, or the load's nonzero result negated. A number without a
    // save reads as -1, which cannot be mistaken for lives, a byte from 0 to 255.
    int lives(int number)
    {
        uint8_t rec[OM_GAME_SIZE];
        int r = om_save_load_meta(dir.c_str(), number, 0, &reg.r, rec, nullptr, nullptr, nullptr);
        return r == 0 ? rec[OM_GAME_LIVES] : -r;
    }
};

TEST(SaveTransfer, ExportThenImportRoundTrip)
{
    transfer_s t("roundtrip");
    std::vector<uint8_t> card = om_test_card();
    std::string card_path = t.dir + "card.ps2";
    write_bytes(card_path, card.data(), card.size());
    uint8_t game[OM_GAME_SIZE];
    om_test_game(game, "FIVE", 55);
    t.store(4, game);
    const uint8_t icon[] = {1, 2, 3, 4, 5};
    // One choice per card slot; a value from 0 up is a save number, so the third slot takes save 4
    // stored above. The card has no game save yet, so the two kept slots come out as empty as the
    // one set to OM_SAVE_EMPTY.
    const int choices[4] = {OM_SAVE_KEEP, OM_SAVE_EMPTY, 4, OM_SAVE_KEEP};
    // The card has no icon of its own at this point, so this first export has to be given one.
    ASSERT_TRUE(om_save_export(t.dir.c_str(), &t.reg.r, card_path.c_str(), choices, icon, sizeof icon))
        << SDL_GetError();
    EXPECT_EQ(om_test_read(card_path + ".bak").size(), card.size());
    EXPECT_FALSE(om_test_exists(card_path + ".tmp"));

    uint8_t recs[OM_SAVE_PS2_SIZE];
    // Result 3 goes with a card that holds the game's save; the damaged images in the next test
    // give 0 and the unformatted one gives 1.
    ASSERT_EQ(om_save_card(card_path.c_str(), &t.reg.r, recs), 3) << SDL_GetError();
    for (int r : {0, 1, 3})
        EXPECT_EQ(recs[r * OM_GAME_SIZE + OM_GAME_EMPTY], 1) << r;
    EXPECT_EQ(memcmp(recs + 2 * OM_GAME_SIZE, game, OM_GAME_SIZE), 0);
    std::string image = om_test_read(card_path);
    size_t n;
    // The caller owns the returned buffer, n bytes long, and releases it with SDL_free.
    uint8_t *sys = om_ps2card_file((const uint8_t *)image.data(), image.size(), OM_SAVE_PS2_FOLDER,
                                   OM_SAVE_PS2_ICONSYS, &n, nullptr);
    ASSERT_TRUE(sys);
    ASSERT_EQ(n, 964u);
    EXPECT_EQ(memcmp(sys, "PS2D", 4), 0);
    const uint8_t title[] = {0x82, 0x73, 0x82, 0x81, 0x82, 0x92}; // "Tar" full width
    EXPECT_EQ(memcmp(sys + 192, title, sizeof title), 0);
    const uint8_t second[] = {0x82, 0x63, 0x82, 0x97}; // "Dw", the second line
    // The second line starts 30 bytes into the title, after room for 15 two-byte characters.
    EXPECT_EQ(memcmp(sys + 192 + 30, second, sizeof second), 0);
    // Five full-width letters of two bytes each take bytes 0 to 9, so the blank is at byte 10.
    EXPECT_EQ(memcmp(sys + 192 + 10, "\x81\x40", 2), 0); // the blank after "Tarko"
    EXPECT_STREQ((char *)sys + 260, "tarko.ico");
    SDL_free(sys);

    // A second export keeps the card's icon and icon.sys; none given is fine now.
    const int again[4] = {OM_SAVE_KEEP, OM_SAVE_KEEP, OM_SAVE_KEEP, 4};
    // The third slot is kept from the first export and the last one now takes the same save 4, so
    // the card ends up with two equal games.
    ASSERT_TRUE(om_save_export(t.dir.c_str(), &t.reg.r, card_path.c_str(), again, nullptr, 0)) << SDL_GetError();
    image = om_test_read(card_path);
    uint8_t *ico = om_ps2card_file((const uint8_t *)image.data(), image.size(), OM_SAVE_PS2_FOLDER,
                                   OM_SAVE_PS2_ICON, &n, nullptr);
    ASSERT_TRUE(ico);
    EXPECT_EQ(std::string((char *)ico, n), std::string((const char *)icon, sizeof icon));
    SDL_free(ico);

    // Import into another folder: two games, lowest free numbers, existing saves untouched.
    transfer_s other("roundtrip_import");
    uint8_t mine[OM_GAME_SIZE];
    om_test_game(mine, "MINE", 1);
    other.store(0, mine);
    // Number 0 is taken by MINE, so the two games from the card go to numbers 1 and 2, each with
    // 55 lives.
    EXPECT_EQ(om_save_import(other.dir.c_str(), card_path.c_str(), &other.reg.r), 2) << SDL_GetError();
    EXPECT_EQ(other.lives(0), 1);
    EXPECT_EQ(other.lives(1), 55);
    EXPECT_EQ(other.lives(2), 55);
    int numbers[4];
    // Read again, because recs still holds the card from before the second export, when its last
    // slot was empty.
    ASSERT_EQ(om_save_card(card_path.c_str(), &t.reg.r, recs), 3);
    // For each record the match gives the number of an equal save, or -1, and returns how many
    // records found one. The two empty records match nothing.
    EXPECT_EQ(om_save_match(other.dir.c_str(), &other.reg.r, recs, 4, numbers), 2);
    EXPECT_EQ(numbers[2], 1); // equal to several: the lowest
    EXPECT_EQ(numbers[3], 1);
    EXPECT_EQ(numbers[0], -1);
}

TEST(SaveTransfer, DamagedCardsAreRefused)
{
    transfer_s t("damaged");
    uint8_t recs[OM_SAVE_PS2_SIZE];
    const int all_new[4] = {OM_SAVE_EMPTY, OM_SAVE_EMPTY, OM_SAVE_EMPTY, OM_SAVE_EMPTY};
    // The formatted image is 16384 pages of 528 bytes, 512 of data and 16 spare, which makes
    // 8650752. The cut case drops 100 of them and gets the 8650652 in its message.
    std::vector<uint8_t> card = om_test_card();
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        // The expected om_save_card result. With 1 the message stands alone; with 0 the path goes
        // in front of it.
        int card_result;
        std::string message;
    } cases[] = {
        {"cut.ps2", std::vector<uint8_t>(card.begin(), card.end() - 100), 0,
         ": a PS2 memory card image of 8650652 bytes, but its superblock has 16384 pages of 512 bytes"},
        {"blank.ps2", std::vector<uint8_t>(OM_TEST_CARD_SPARE, 0xFF), 1,
         "the memory card is not formatted: format it in PCSX2 first (the PS2 browser, or let the game format it "
         "when it saves)"},
        {"text.ps2", std::vector<uint8_t>(70000, 'a'), 0, ": not a PS2 memory card image"},
    };
    for (const auto &c : cases) {
        std::string path = t.dir + c.name;
        write_bytes(path, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(om_save_card(path.c_str(), &t.reg.r, recs), c.card_result) << c.name;
        std::string expected = c.card_result == 1 ? c.message : path + c.message;
        EXPECT_EQ(std::string(SDL_GetError()), expected) << c.name;
        // The export has to refuse with the same message as the read, and before it changes
        // anything: the card keeps its bytes and no backup appears.
        EXPECT_FALSE(om_save_export(t.dir.c_str(), &t.reg.r, path.c_str(), all_new, (const uint8_t *)"i", 1));
        EXPECT_EQ(std::string(SDL_GetError()), expected) << c.name;
        EXPECT_EQ(om_test_read(path), std::string(c.bytes.begin(), c.bytes.end())) << c.name;
        EXPECT_FALSE(om_test_exists(path + ".bak"));
    }
    // A game record on the card with a language the game has no texts for:
    // that byte takes its default, every other byte of every game is kept.
    std::vector<uint8_t> bad = om_test_card();
    uint8_t games[OM_SAVE_PS2_SIZE];
    four_games(games, "ABCD");
    games[OM_GAME_SIZE + OM_GAME_LANGUAGE] = 9;
    om_card_file_s f = {OM_SAVE_PS2_SLOTS, games, sizeof games, 0};
    // This changes the image in memory; the card file is written from it afterwards.
    ASSERT_TRUE(om_ps2card_put(bad.data(), bad.size(), OM_SAVE_PS2_FOLDER, &f, 1, 0));
    std::string path = t.dir + "bad.ps2";
    write_bytes(path, bad.data(), bad.size());
    // The refused exports stored no save, so all numbers are free and the four games take 0 to 3
    // in card order.
    EXPECT_EQ(om_save_import(t.dir.c_str(), path.c_str(), &t.reg.r), 4) << SDL_GetError();
    // From here on games is the expected result, with the default 0 in place of the 9.
    games[OM_GAME_SIZE + OM_GAME_LANGUAGE] = 0;
    for (int n = 0; n < 4; n++) {
        uint8_t rec[OM_GAME_SIZE];
        ASSERT_EQ(om_save_load_meta(t.dir.c_str(), n, 0, &t.reg.r, rec, nullptr, nullptr, nullptr), 0) << n;
        EXPECT_EQ(memcmp(rec, games + n * OM_GAME_SIZE, OM_GAME_SIZE), 0) << n;
    }
    // The card's own reader (the import panel's list, the games an export
    // keeps) mends the same byte.
    uint8_t card_games[OM_SAVE_PS2_SIZE];
    ASSERT_EQ(om_save_card(path.c_str(), &t.reg.r, card_games), 3) << SDL_GetError();
    EXPECT_EQ(memcmp(card_games, games, sizeof games), 0);
    // Export choices: no icon anywhere, a bad choice, a missing save.
    std::string fresh = t.dir + "fresh.ps2";
    // A fresh copy of the formatted card has no icon on it, so an export that is given none either
    // has nothing to write.
    write_bytes(fresh, card.data(), card.size());
    EXPECT_FALSE(om_save_export(t.dir.c_str(), &t.reg.r, fresh.c_str(), all_new, nullptr, 0));
    EXPECT_EQ(std::string(SDL_GetError()), fresh + ": no icon for the card's save (the imported disc's STUFF/TARKO.ICO)");
    // Messages count from 1: index 0 is reported as PS2 slot 1, and number 7 as save 8. The import
    // above filled numbers 0 to 3, so 7 is a valid number without a save.
    const int bad_choice[4] = {-3, 0, 0, 0}, no_save[4] = {7, -2, -2, -2};
    EXPECT_FALSE(om_save_export(t.dir.c_str(), &t.reg.r, fresh.c_str(), bad_choice, (const uint8_t *)"i", 1));
    EXPECT_EQ(std::string(SDL_GetError()), fresh + ": PS2 slot 1: no such choice -3");
    EXPECT_FALSE(om_save_export(t.dir.c_str(), &t.reg.r, fresh.c_str(), no_save, (const uint8_t *)"i", 1));
    EXPECT_EQ(std::string(SDL_GetError()), fresh + ": save 8: no save");
}

TEST(SaveTransfer, RawSavesAndFreeNumbers)
{
    transfer_s t("raw");
    uint8_t games[OM_SAVE_PS2_SIZE];
    four_games(games, "..C.");
    std::string raw = t.dir + "raw.bin";
    write_bytes(raw, games, sizeof games);
    // The single game sits in the third record but goes to number 0, the lowest free one. Its 12
    // lives show that it is that record.
    EXPECT_EQ(om_save_import(t.dir.c_str(), raw.c_str(), &t.reg.r), 1);
    EXPECT_EQ(t.lives(0), 12);
    // A raw save is recognised by its exact size, and this one is 144 bytes short of 4144.
    write_bytes(raw, games, 4000);
    EXPECT_EQ(om_save_import(t.dir.c_str(), raw.c_str(), &t.reg.r), -1);
    EXPECT_EQ(std::string(SDL_GetError()),
              raw + ": neither a PS2 save (4144 bytes) nor a formatted PS2 memory card image");
    // A card without the game's save holds nothing.
    std::vector<uint8_t> card = om_test_card();
    std::string empty = t.dir + "empty.ps2";
    write_bytes(empty, card.data(), card.size());
    // 0 is a success with nothing to store, unlike the -1 of a failure.
    EXPECT_EQ(om_save_import(t.dir.c_str(), empty.c_str(), &t.reg.r), 0);

    // 99 saves present: two games do not fit and none is stored.
    for (int n = 1; n < 99; n++)
        om_test_write(t.dir + "save" + (n + 1 < 10 ? "00" : "0") + std::to_string(n + 1) + ".toml", "format = 1\n");
    four_games(games, "AB..");
    write_bytes(raw, games, sizeof games);
    EXPECT_EQ(om_save_import(t.dir.c_str(), raw.c_str(), &t.reg.r), -1);
    EXPECT_EQ(std::string(SDL_GetError()), raw + ": 2 games, 1 free saves");
    // One of the two games would have fitted here, so the room has to be counted before anything
    // is written.
    EXPECT_FALSE(om_test_exists(t.dir + "save100.toml"));
}

TEST(SaveTransfer, FirstUseConversion)
{
    // Shared by the blocks below. Each block uses its own folder, since a save left by one would
    // stop the conversion in the next.
    om_test_registry_s reg;
    uint8_t games[OM_SAVE_PS2_SIZE];
    {
        // Saves present: nothing converted.
        transfer_s t("convert_started");
        om_test_write(t.dir + "save005.toml", "format = 1\n");
        om_test_write(t.dir + "BESLES-59147slot00.toml", "format = 1\n[slot.0]\nname = \"OLD\"\n");
        // One numbered save anywhere is enough to stop the conversion, even with numbers 0 to 3
        // free, and the old document then keeps its name.
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 0);
        EXPECT_TRUE(om_test_exists(t.dir + "BESLES-59147slot00.toml"));
    }
    {
        // The old document: slots 0 and 2, its modification time, renamed after.
        transfer_s t("convert_document");
        std::string doc = t.dir + "BESLES-59147slot00.toml";
        om_test_write(doc, "format = 1\n[slot.0]\nname = \"ZERO\"\nlives = 7\n[slot.2]\nname = \"TWO\"\nlives = 9\n");
        // struct tm counts years from 1900 and months from 0, so these values mean 2020-03-04
        // 05:06:07 local time. With tm_isdst at -1, mktime works out summer time itself.
        struct tm tm = {};
        tm.tm_year = 2020 - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 4;
        tm.tm_hour = 5;
        tm.tm_min = 6;
        tm.tm_sec = 7;
        tm.tm_isdst = -1;
        time_t when = mktime(&tm);
        struct utimbuf u = {when, when};
        // The time is set after the document is written, as writing would renew it.
        ASSERT_EQ(utime(doc.c_str(), &u), 0);
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 2) << SDL_GetError();
        EXPECT_EQ(t.lives(0), 7);
        // Slots keep their numbers and the gap is not closed: slot 2 becomes number 2, in
        // save003.toml, and number 1 stays free.
        EXPECT_EQ(t.lives(1), -1);
        EXPECT_EQ(t.lives(2), 9);
        EXPECT_NE(om_test_read(t.dir + "save003.toml").find("saved = \"2020-03-04T05:06:07\""), std::string::npos);
        EXPECT_FALSE(om_test_exists(doc));
        EXPECT_TRUE(om_test_exists(doc + ".converted"));
    }
    {
        // A language the game has no texts for takes its default in the
        // converted save; the rest of that game goes along.
        transfer_s t("convert_language");
        std::string doc = t.dir + "BESLES-59147slot00.toml";
        om_test_write(doc, "format = 1\n[slot.0]\nname = \"ZERO\"\nlives = 7\n[slot.0.options]\nlanguage = 9\n"
                           "sfx_volume = 40\n");
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 1) << SDL_GetError();
        uint8_t rec[OM_GAME_SIZE];
        ASSERT_EQ(om_save_load_meta(t.dir.c_str(), 0, 0, &reg.r, rec, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(rec[OM_GAME_LANGUAGE], 0);
        EXPECT_EQ(rec[11], 40) << "sfx_volume";
        EXPECT_EQ(rec[OM_GAME_LIVES], 7);
        EXPECT_TRUE(om_test_exists(doc + ".converted"));
    }
    {
        // Level tables under their keys and under the fallback keys of
        // builds without level folders, and long names, all go along.
        transfer_s t("convert_levels");
        std::string doc = t.dir + "BESLES-59147slot00.toml";
        om_test_write(doc, "format = 1\n[slot.0]\nname = \"ZERO\"\n[slot.0.options]\nlanguage = 1\n"
                           "[slot.0.level.\"a/farm/farm\"]\nflags = 0x0003\nlong_names = [\"FARMER\", \"\", \"\"]\n"
                           "[slot.1]\nname = \"ONE\"\n[slot.1.hub.2]\nflags = 0x01\ncrystals = 4\n"
                           "[slot.1.level.\"#7\"]\nflags = 0x0105\n"
                           "[slot.2]\nempty = true\n[slot.2.level.\"#3\"]\nflags = 0x0001\n");
        // Two and not three, as slot 2 is marked empty. Its level table is left out and does not
        // stand in the way of the rename.
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 2) << SDL_GetError();
        // A numbered save keeps its game under slot.0, whichever slot it came from. The time list
        // is not in the document and is written out with empty entries.
        EXPECT_NE(om_test_read(t.dir + "save001.toml").find("[slot.0.level.\"a/farm/farm\"]\nflags = 0x0003\n"
                                                            "time = [[\"\", 0], [\"\", 0], [\"\", 0]]\n"
                                                            "long_names = [\"FARMER\", \"\", \"\"]\n"),
                  std::string::npos);
        // The fallback key "#7" comes out as the level's folder key, with its flags unchanged.
        EXPECT_NE(om_test_read(t.dir + "save002.toml").find("[slot.0.level.\"a/snow_m/snow\"]\nflags = 0x0105\n"),
                  std::string::npos);
        EXPECT_TRUE(om_test_exists(doc + ".converted"));
    }
    {
        // A table the numbered saves have no place for keeps the old
        // document where it is; the games are stored all the same.
        struct {
            const char *name, *table, *message;
        } cases[] = {
            {"convert_unknown_level", "[slot.1.level.\"a/new/level\"]\nflags = 0x0001\n",
             "[slot.1.level.a/new/level] has no place in the numbered saves"},
            {"convert_slot4", "[slot.4]\nname = \"FOUR\"\n", "[slot.4] has no place in the numbered saves"},
            {"convert_shadowed", "[slot.1.level.\"a/farm/farm\"]\nflags = 0x0001\n[slot.1.level.\"#13\"]\nflags = 0x0002\n",
             "[slot.1.level.#13] has no place in the numbered saves"},
        };
        for (const auto &c : cases) {
            transfer_s t(c.name);
            std::string doc = t.dir + "BESLES-59147slot00.toml";
            om_test_write(doc, std::string("format = 1\n[slot.1]\nname = \"ONE\"\nlives = 4\n") + c.table);
            // Here -1 does not mean that nothing was stored: number 1 exists with its 4 lives, and
            // the document keeps its name with the leftover table still in it.
            EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), -1) << c.name;
            EXPECT_EQ(std::string(SDL_GetError()), doc + ": not renamed: " + c.message);
            EXPECT_EQ(t.lives(1), 4) << c.name;
            EXPECT_TRUE(om_test_exists(doc)) << c.name;
            EXPECT_FALSE(om_test_exists(doc + ".converted")) << c.name;
        }
    }
    {
        // Card images by byte order of names; a bad raw save is skipped.
        transfer_s t("convert_cards");
        std::vector<uint8_t> a = om_test_card(), b = om_test_card();
        four_games(games, "A...");
        om_card_file_s f = {OM_SAVE_PS2_SLOTS, games, sizeof games, 0};
        ASSERT_TRUE(om_ps2card_put(a.data(), a.size(), OM_SAVE_PS2_FOLDER, &f, 1, 0));
        // games can be refilled for the second card because the first image already holds its own
        // copy.
        four_games(games, "BB..");
        ASSERT_TRUE(om_ps2card_put(b.data(), b.size(), OM_SAVE_PS2_FOLDER, &f, 1, 0));
        write_bytes(t.dir + "A.PS2", a.data(), a.size());
        write_bytes(t.dir + "b.ps2", b.data(), b.size());
        write_bytes(t.dir + "BESLES-59147slot00", games, 4000);
        // 'A' comes before 'b' in byte order, and the conversion stops after the first card with
        // games: A.PS2 gives one game, b.ps2 would have given two.
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 1) << SDL_GetError();
        EXPECT_EQ(t.lives(0), 10);
        EXPECT_EQ(t.lives(1), -1);
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 0);
    }
    {
        // Only the old document's .bak: converted, but moving the main fails.
        transfer_s t("convert_bak");
        uint8_t rec[OM_GAME_SIZE];
        om_test_game(rec, "BAK", 3);
        ASSERT_TRUE(om_save_store_meta(t.dir.c_str(), 0, &reg.r, rec, nullptr, nullptr, nullptr));
        // A numbered save has the old document's layout with its game in slot 0, so renaming one
        // is enough to make a readable .bak.
        ASSERT_EQ(rename((t.dir + "save001.toml").c_str(), (t.dir + "BESLES-59147slot00.toml.bak").c_str()), 0);
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), -1);
        // rfind from position 0 can match just at the start, so this checks the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(std::string(SDL_GetError()).rfind(t.dir + "BESLES-59147slot00.toml: ", 0), 0u) << SDL_GetError();
        EXPECT_EQ(t.lives(0), 3);
        // The game was stored in spite of the -1, so the second run finds a save and converts
        // nothing.
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), 0);
    }
    {
        // A damaged old document blocks the conversion.
        transfer_s t("convert_damaged");
        // Lives are stored in one byte, so 999 does not fit.
        om_test_write(t.dir + "BESLES-59147slot00.toml", "format = 1\n[slot.0]\nlives = 999\n");
        EXPECT_EQ(om_save_convert(t.dir.c_str(), &reg.r), -1);
    }
}

} // namespace
