// Languages, the powers' texts and the double-byte form's helpers.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>

#include "game/font3d.h"
#include "game/game.h"
#include "game/main.h"
#include "game/text.h"
#include "port/data/om_units.h"
#include "port/data/om_xlayout.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

namespace {

struct language_guard_s {
    int32_t option = LANGUAGEOPTION;
    uint8_t language = Game.language;
    ~language_guard_s()
    {
        LANGUAGEOPTION = option;
        Game.language = language;
    }
};

} // namespace

TEST(Language, NewLanguageClampsAndRebindsThePowers)
{
    language_guard_s g;
    om_test_services_doubles();
    // Each power's name table and help table, in the power table's order;
    // the sneaking, fruit-firing and speed helps are the port's.
    const char **names[6] = {tSNEAKSHOES, tDOUBLEJUMP, tCYRAVOLT, tDRUPEKAST, tSPEEDSHOES, tTHUDROVA};
    const char **helps[6] = {om_sneakshoes_text, tDOUBLEJUMPTEXT, tCYRAVOLTTEXT,
                             om_drupekast_text,  om_speedshoes_text, tTHUDROVATEXT};
    for (int option : {0, 1}) {
        for (int wanted = 0; wanted < 8; wanted++) {
            SCOPED_TRACE(std::to_string(option) + " " + std::to_string(wanted));
            LANGUAGEOPTION = option;
            Game.language = 77;
            int defaults = om_test_services.names_defaults;
            NewLanguage(wanted);
            int want = option && wanted < 6 ? wanted : 0;
            EXPECT_EQ(Game.language, want);
            for (int p = 0; p < 6; p++) {
                EXPECT_EQ(PData[p].name, names[p][want]) << p;
                EXPECT_EQ((const char **)PData[p].text, &helps[p][want * HELP_LINES]) << p;
            }
            // The default time-trial names follow the language.
            EXPECT_EQ(om_test_services.names_defaults, defaults + 1);
            EXPECT_EQ(om_test_services.names_default_all, 0);
        }
    }
    LANGUAGEOPTION = 1;
    NewLanguage(-1);
    EXPECT_EQ(Game.language, 0) << "an unsigned argument: -1 is out of range";
}

TEST(Language, ThePortsHelpTextsNameTheirButtonsByPromptLetter)
{
    language_guard_s g;
    om_test_services_doubles();
    NewLanguage(0);
    EXPECT_STREQ(PData[3].text[1], "HOLD q TO RAISE THE GUN, AIM");
    EXPECT_STREQ(PData[3].text[3], "THEN PRESS o TO FIRE");
    EXPECT_STREQ(PData[0].text[1], "CRATES HOLD u WHILE MOVING");
    EXPECT_STREQ(PData[4].text[1], "HOLD v WHILE RUNNING");
    // Every line of every language: no null, upper case but for prompt
    // letters, at most 31 characters, and the help's button letter in each
    // language.
    struct table_s {
        const char **lines;
        char letter;
    } tables[] = {{om_sneakshoes_text, 'u'}, {om_drupekast_text, 'q'}, {om_speedshoes_text, 'v'}};
    for (const table_s &t : tables) {
        for (int l = 0; l < LANGUAGES; l++) {
            bool has_letter = false;
            for (int k = 0; k < HELP_LINES; k++) {
                const char *line = t.lines[l * HELP_LINES + k];
                ASSERT_NE(line, nullptr);
                EXPECT_LE(strlen(line), 31u) << line;
                for (const char *c = line; *c; c++) {
                    if (*c >= 'a' && *c <= 'z')
                        EXPECT_NE(strchr("xostqruv", *c), nullptr) << line;
                    has_letter |= *c == t.letter;
                }
            }
            EXPECT_TRUE(has_letter) << t.letter << " in language " << l;
        }
    }
    // The German words of the sneaking help, in code page 850.
    EXPECT_STREQ(om_sneakshoes_text[2 * HELP_LINES + 2], "HALTEN SIE W\x8E" "HREND DES LAUFENS");
    EXPECT_STREQ(om_sneakshoes_text[2 * HELP_LINES + 3], "ODER GEHENS DIE u-TASTE");
    EXPECT_STREQ(om_sneakshoes_text[1 * HELP_LINES + 2], "DES PIEDS MAINTIENS u");
}

TEST(Language, AddSpacesIntoText)
{
    language_guard_s g;
    struct row_s {
        int language, flags;
        const char *in, *out;
    } rows[] = {
        {0, SPACE_ALL, "1:23", "1:23"},
        {5, SPACE_ALL | SPACE_DIGITS, "1-2", "1-2"},
        {99, 0, "1-2", "1-2"},
        {99, SPACE_ALL, "1:23", "1 : 2 3 "},
        {99, SPACE_DIGITS, "A1-2", "A1 -2 "},
        {99, SPACE_DIGITS | SPACE_MINUS, "A1-2", "A1 - 2 "},
        {99, SPACE_MINUS, "A1-2", "A1- 2"},
        {99, SPACE_ALL | SPACE_MINUS, "-", "- "},
        {99, SPACE_ALL, "", ""},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(std::to_string(r.language) + " " + r.in);
        Game.language = (uint8_t)r.language;
        char buf[32];
        strcpy(buf, r.in);
        AddSpacesIntoText(buf, sizeof buf, r.flags);
        EXPECT_STREQ(buf, r.out);
    }
}

TEST(Language, SpacingIsCutAtTheBuffersEnd)
{
    // A text filling most of the 128-byte text buffer would double: what
    // does not fit is cut, and nothing past the buffer is written.
    language_guard_s g;
    Game.language = 99;
    struct row_s {
        size_t len, size, out;
    } rows[] = {
        {100, 128, 127},
        {63, 128, 126},
        {64, 128, 127},
        {200, 300, 263}, // the work buffer's 264 bytes
        {3, 1, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.len);
        std::string buf(r.size + 16, '#');
        memset(&buf[0], 'A', r.len);
        buf[r.len] = 0;
        const std::string before = buf;
        char *text = &buf[0];
        AddSpacesIntoText(text, r.size, SPACE_ALL);
        EXPECT_EQ(strlen(text), r.out);
        for (size_t k = r.size; k < buf.size(); k++)
            ASSERT_EQ(buf[k], before[k]) << "written past the buffer at " << k;
        for (size_t k = 0; k < r.out; k++)
            ASSERT_EQ(text[k], k % 2 ? ' ' : 'A') << k;
    }
}

TEST(Language, JStrLenCountsTwoByteCharacters)
{
    struct row_s {
        const char *text;
        int letters;
    } rows[] = {
        {"", 0},
        {"A", 0},           // a lone last byte is not a character
        {"A ", 1},
        {"8A9", 1},         // an odd length ignores the last byte
        {"858A", 2},
        {"85BD", 1},        // 85 takes the BD mark
        {"85BC", 2},        // but not BC
        {"99BC8A", 2},      // 99 takes BC
        {"B0BD", 2},        // B0 takes no mark
        {"C5BDD9BCA ", 3},
    };
    for (const row_s &r : rows)
        EXPECT_EQ(JStrLen(r.text), r.letters) << r.text;
}


// The release's rows fill the game's 91 text tables from the executable
// through the data image: each must be in the unit's map as an array of
// string pointers of the executable's length.
extern const om_data_unit om_data_unit_game_text;

TEST(Language, TheTextTablesAreInTheUnitsDataMap)
{
    std::map<std::string, uint32_t> want = {
        {"HubName", 36}, {"LevelName", 264}, {"PlaceName", 30}, {"PlaceName3", 30},
        {"tINSERTCONTROLLERINPORT1", 12}, {"tCONFIRMOVERWRITE", 12}, {"tTHUDROVATEXT", 42},
        {"tCYRAVOLTTEXT", 42}, {"tDOUBLEJUMPTEXT", 42}, {"tDRUPEKASTTEXT", 42}, {"tSPEEDSHOESTEXT", 42},
        {"tSNEAKSHOESTEXT", 42}};
    const char *singles =
        "LanguageName tHIRAGANA tKATAKANA tABC tNEWGAME tDEMO tBONUS tCHECK tPOINT tENTERINGTIMETRIAL tRESUME "
        "tOPTIONS tQUIT tNEXARIUM tRESTARTTRIAL tRESTARTRACE tBESTTIME t2NDBESTTIME t3RDBESTTIME tNONEWTIME "
        "tCONTINUE tGAMEOVER tYES tNO tON tOFF tGO tDONE tCANCEL tEXIT tVIBRATION tSOUND tSOUNDOPTIONS tSURROUND "
        "tSFXVOLUME tMUSICVOLUME tSTERO tMONO tLANGUAGE tRELICSREQUIRED tCRYSTALS tGEMS tRELICS tTIMES tPOWERS "
        "tTHUDROVA tCYRAVOLT tDOUBLEJUMP tDRUPEKAST tSPEEDSHOES tSNEAKSHOES tPRESSxTOCONTINUE "
        "tSELECTALEVELANDPRESSxTOPLAY tPRESSSTARTBUTTON tPRESSANYBUTTON tADJUSTSCREEN tHORIZONTAL tVERTICAL "
        "tEMPTY tLOAD tSAVE tDELETE tLOADGAME tSAVEGAME tDELETEGAME tNODATAAVAILABLE tOVERWRITE tCONFIRMLOAD "
        "tCONFIRMSAVE tCONFIRMDELETE tLOADING tSAVING tDELETING tGAMELOADED tGAMESAVED tGAMEDELETED "
        "tFAILEDTOLOAD tFAILEDTOSAVE tFAILEDTODELETE";
    for (const char *p = singles; *p;) {
        const char *e = strchr(p, ' ');
        std::string name = e ? std::string(p, e) : std::string(p);
        want[name] = 6;
        p = e ? e + 1 : p + name.size();
    }
    ASSERT_EQ(want.size(), 91u);
    const om_data_unit &u = om_data_unit_game_text;
    for (const auto &w : want) {
        SCOPED_TRACE(w.first);
        const om_data_object *found = nullptr;
        for (uint32_t i = 0; i < u.count; i++)
            if (w.first == u.objects[i].name)
                found = &u.objects[i];
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->count, w.second);
        EXPECT_EQ(found->host_size, w.second * sizeof(char *));
        ASSERT_NE(found->desc, nullptr);
        EXPECT_EQ(found->desc->retail_size, 4u) << "one 32-bit pointer an entry on the console";
    }
}
