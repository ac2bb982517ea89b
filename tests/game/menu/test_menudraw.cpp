// The drawn menus recorded at the 3D font's text call: each language's
// texts from the text tables, only the items within the grid, the blink of
// the selected item, the narrowed long texts, the pause slide, the name
// entry's grid and edit text, and the save pages' questions.
#include "tests/game/menu/menu_fixture.h"
#include "tests/game/panel/panel_fixture.h"

#include <math.h>

namespace {

// Per-language fixture texts: "<english>/<language>", put into the tables
// for the case and the release's own texts put back after it.
struct texts_s {
    // One table's address and its six pointers as they stood before the case. The copy covers
    // exactly six entries, so a table listed in the constructor must hold at least one text for
    // each of the six languages.
    struct saved_s {
        const char **table;
        const char *old[6];
    };
    std::vector<saved_s> saved;
    // Owns the characters the tables point at while the case runs, so it must outlive the last
    // draw that reads a table.
    std::vector<std::string> store;
    texts_s()
    {
        // Room is taken before the first push, because a growing vector moves its strings and the
        // c_str() pointers already in the tables would dangle. The 33 tables need 33 x 6 = 198
        // strings, well under the 384 reserved; a longer list must stay within that.
        store.reserve(64 * 6);
        const char **tables[] = {tRESUME, tOPTIONS, tQUIT, tNEXARIUM, tRESTARTTRIAL, tPRESSxTOCONTINUE,
                                 tCONTINUE, tGAMEOVER, tLOADGAME, tCANCEL, tNODATAAVAILABLE, tYES, tNO,
                                 tSAVEGAME, tCONFIRMSAVE, tSFXVOLUME, tMUSICVOLUME, tSURROUND, tON, tOFF, tDONE,
                                 tNEWGAME, tLANGUAGE, tADJUSTSCREEN, tSOUNDOPTIONS, tHORIZONTAL, tVERTICAL,
                                 tRESTARTRACE, tLOAD, tSAVE, tDELETEGAME, tEXIT, tVIBRATION};
        for (const char **t : tables) {
            saved_s s = {t, {}};
            memcpy(s.old, t, sizeof s.old);
            saved.push_back(s);
            for (int l = 0; l < 6; l++) {
                // Built from the saved English pointer, not from t[0], which the first pass has
                // already replaced. Reading t[0] here would give "RESUME/0/1" for language 1.
                store.push_back(std::string(s.old[0]) + "/" + std::to_string(l));
                t[l] = store.back().c_str();
            }
        }
    }
    // The destructor's body runs before the members are destroyed, so the tables stop pointing
    // into store before its strings go.
    ~texts_s()
    {
        for (saved_s &s : saved)
            memcpy(s.table, s.old, sizeof s.old);
    }
};

// The recorded texts in the order they were drawn. Comparing the whole list therefore also catches
// a text too many or a changed order.
std::vector<std::string> drawn(void)
{
    std::vector<std::string> out;
    for (const world_text_s &t : world_texts)
        out.push_back(t.text);
    return out;
}

// Gives the first record with exactly this text, or null. The pointer leads into world_texts, so
// it must be used before the list is cleared or drawn into again.
const world_text_s *find(const std::string &text)
{
    for (const world_text_s &t : world_texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

TEST(MenuDraw, ThePauseMenuDrawsItsLanguagesTextsWithinItsGrid)
{
    // trial_narrowing is the width factor of the fourth text, which the rows outside a time trial
    // don't have; their 0 is never read. Level 37 offers QUIT where level 5 offers NEXARIUM.
    struct row_s {
        int language, level, trial;
        std::vector<std::string> texts;
        float trial_narrowing;
    } rows[] = {
        {0, 5, 0, {"RESUME/0", "OPTIONS/0", "NEXARIUM/0"}, 0},
        {1, 37, 0, {"RESUME/1", "OPTIONS/1", "QUIT/1"}, 0},
        {1, 5, 1, {"RESUME/1", "OPTIONS/1", "NEXARIUM/1", "RESTART TRIAL/1"}, 0.55f},
        {2, 5, 1, {"RESUME/2", "OPTIONS/2", "NEXARIUM/2", "RESTART TRIAL/2"}, 0.65f},
        {3, 5, 1, {"RESUME/3", "OPTIONS/3", "NEXARIUM/3", "RESTART TRIAL/3"}, 0.6f},
        {4, 5, 1, {"RESUME/4", "OPTIONS/4", "NEXARIUM/4", "RESTART TRIAL/4"}, 0.8f},
        {5, 5, 1, {"RESUME/5", "OPTIONS/5", "NEXARIUM/5", "RESTART TRIAL/5"}, 0.7f},
        {0, 5, 1, {"RESUME/0", "OPTIONS/0", "NEXARIUM/0", "RESTART TRIAL/0"}, 1.0f},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        SCOPED_TRACE(testing::Message() << "language " << r.language << " trial " << r.trial);
        Game.language = (uint8_t)r.language;
        Level = r.level;
        TimeTrial = r.trial;
        GlobalTimer.frame = 0;
        NewMenu(&Cursor, MENU_PAUSE, 1, -1);
        // At 60 Hz a pause menu is drawn from a count of 30 and not yet at 29, as the slide cases
        // below check, so a smaller value could leave nothing to compare.
        Paused = 30;
        DrawMenu(&Cursor, Paused);
        EXPECT_EQ(drawn(), r.texts);
        ASSERT_EQ(world_texts.size(), r.texts.size());
        // MENUDY is negative, -0.12, so h is too and subtracting it moves the first row up. With
        // y_max 3, h is -0.18: the four rows run from -0.32 down to -0.68, centred on -0.5.
        float h = (float)Cursor.y_max * MENUDY * 0.5f;
        for (size_t i = 0; i < world_texts.size(); i++) {
            const world_text_s &w = world_texts[i];
            EXPECT_FLOAT_EQ(w.x, PANELMENUX);
            EXPECT_NEAR(w.y, -0.5f - h + (float)i * MENUDY, 1e-6);
            EXPECT_EQ(w.colour, i == 1 ? 0 : 2); // the selected item in its first blink colour
            // Narrowing touches the width and not the height. French "RESTART TRIAL" is drawn 0.6
            // x 0.55 = 0.33 wide, while sy stays 0.6.
            float narrowing = i == 3 ? r.trial_narrowing : 1.0f;
            EXPECT_NEAR(w.sx, 0.6f * narrowing, 1e-6);
            EXPECT_FLOAT_EQ(w.sy, 0.6f);
        }
    }
}

TEST(MenuDraw, TheSelectedItemBlinksWithTheFrameCount)
{
    // The colour changes after a tenth of a second at either rate: 6 frames at 60 Hz, 5 at 50 Hz.
    // So frame 5 still shows colour 0 at 60 Hz but already 3 at 50 Hz, and twice the period brings
    // 0 back.
    struct row_s {
        int hz;
        uint32_t frame;
        int colour;
    } rows[] = {{60, 5, 0}, {60, 6, 3}, {60, 12, 0}, {50, 4, 0}, {50, 5, 3}, {50, 10, 0}};
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        om_hz = r.hz;
        GlobalTimer.frame = r.frame;
        NewMenu(&Cursor, MENU_TITLE, 0, -1);
        DrawMenu(&Cursor, 0);
        // The checks below index the list, so an empty one has to end the case here.
        ASSERT_FALSE(world_texts.empty());
        EXPECT_EQ(world_texts[0].colour, r.colour) << r.hz << " " << r.frame;
        EXPECT_EQ(world_texts[1].colour, 2);
    }
}

TEST(MenuDraw, PauseMenusWaitForThePauseWhileOtherMenusSlide)
{
    // The pause menus appear at the full count, 30 at 60 Hz or 25 at 50 Hz, and stand at -0.435.
    // The title is drawn during the slide instead: direction 1 shifts it left, 2 right and 0 not
    // at all. At 60 Hz a count of 20 leaves (30 - 20) x 0.0666667 = 0.667. Both rates cover the
    // same whole distance, 30 x 0.0666667 = 25 x 0.08 = 2.
    struct row_s {
        int hz, menu, paused, dir;
        bool drawn;
        float x;
    } rows[] = {
        {60, MENU_PAUSE, 29, 1, false, 0},
        {60, MENU_PAUSE, 30, 0, true, -0.435f},
        {50, MENU_OPTIONS, 24, 1, false, 0},
        {50, MENU_OPTIONS, 25, 0, true, -0.435f},
        {60, MENU_TITLE, 20, 1, true, -(30 - 20) * 0.0666667f},
        {60, MENU_TITLE, 20, 2, true, (30 - 20) * 0.0666667f},
        {50, MENU_TITLE, 5, 2, true, (25 - 5) * 0.08f},
        {50, MENU_TITLE, 5, 0, true, 0.0f},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        SCOPED_TRACE(testing::Message() << "menu " << r.menu << " at " << r.paused);
        om_hz = r.hz;
        NewMenu(&Cursor, r.menu, -1, -1);
        pause_dir = r.dir;
        DrawMenu(&Cursor, r.paused);
        EXPECT_EQ(!world_texts.empty(), r.drawn);
        // The position is read only where a text was recorded; the check above already reports a
        // menu that is missing.
        if (r.drawn && !world_texts.empty()) {
            EXPECT_NEAR(world_texts[0].x, r.x, 1e-5);
        }
    }
    // Nothing while the menu's close is delayed.
    menu_fixture_s f;
    NewMenu(&Cursor, MENU_SAVE_POINT, 0, -1);
    // A menu of -1 asks for the close. The save point must be open first, or the empty list would
    // prove nothing about the delay.
    NewMenu(&Cursor, -1, -1, -1);
    DrawMenu(&Cursor, 0);
    EXPECT_TRUE(world_texts.empty());
}

TEST(MenuDraw, TheTitleDrawsTheLanguageRowOnlyWithTheChoice)
{
    // The language's own name is not in the replaced tables, so it appears without the "/2" mark
    // while its label carries it.
    for (int option : {0, 1}) {
        menu_fixture_s f;
        texts_s t;
        LANGUAGEOPTION = option;
        Game.language = 2;
        NewMenu(&Cursor, MENU_TITLE, 0, -1);
        DrawMenu(&Cursor, 0);
        std::vector<std::string> want = {"NEW GAME/2", "LOAD GAME/2"};
        if (option)
            want.push_back("LANGUAGE/2: DEUTSCH");
        EXPECT_EQ(drawn(), want);
    }
}

TEST(MenuDraw, AnItemMessageNarrowsItsPromptByLanguageAndShowsItOnceTheWaitIsOver)
{
    struct row_s {
        int language;
        float prompt, title;
        float line_sy;
    } rows[] = {{0, 1.0f, 0.6f, 0.6f},  {1, 0.75f, 0.55f, 0.6f}, {2, 0.95f, 0.6f, 0.5f},
                {3, 0.95f, 0.6f, 0.5f}, {4, 1.0f, 0.6f, 0.5f},   {5, 0.85f, 0.6f, 0.6f}};
    // The empty string tests that a blank line is neither drawn nor counted in the layout, and the
    // nulls fill the rest of the seven entries. Both arrays are static because PData is given
    // pointers to them.
    static const char *lines[7] = {"FIRST", "", "SECOND", "THIRD", nullptr, nullptr, nullptr};
    static char name[] = "A POWER";
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        SCOPED_TRACE(r.language);
        Game.language = (uint8_t)r.language;
        PData[0] = powerdata_s{};
        PData[0].name = name;
        PData[0].text = (char **)lines;
        new_power = 0;
        NewMenu(&Cursor, MENU_ITEM, -1, -1);
        // This first draw happens with the wait still as NewMenu left it, so the whole list must
        // come out without the prompt.
        DrawMenu(&Cursor, 0);
        EXPECT_EQ(drawn(), (std::vector<std::string>{"A POWER", "FIRST", "SECOND", "THIRD"}));
        Cursor.input_wait = 0;
        // The records of the first draw have to go, or find() would return those older texts
        // instead of the ones drawn after the wait.
        world_texts.clear();
        DrawMenu(&Cursor, 0);
        std::string prompt = "PRESS x TO CONTINUE/" + std::to_string(r.language);
        const world_text_s *p = find(prompt);
        // The prompt's record is read through p next, so a missing prompt must stop the case
        // instead of crashing it.
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->sx, 0.6f * r.prompt, 1e-6);
        EXPECT_NEAR(find("A POWER")->sx, r.title, 1e-6);
        EXPECT_NEAR(find("A POWER")->y, 0.6f + POWERTEXTY, 1e-6);
        // Three non-empty lines centred on the text height.
        EXPECT_NEAR(find("SECOND")->y, POWERTEXTY, 1e-6);
        // Neighbouring lines lie 1.2 x MENUDY apart, so the first and third differ by 2.4 x 0.12 =
        // 0.288. Counting the blank line would widen this gap and move SECOND off the centre.
        EXPECT_NEAR(find("FIRST")->y - find("THIRD")->y, -2.4f * MENUDY, 1e-6);
        EXPECT_NEAR(find("SECOND")->sy, r.line_sy, 1e-6);
    }
    // PData is global, so the entry is emptied to keep this item from reaching later cases.
    PData[0] = powerdata_s{};
}

TEST(MenuDraw, VolumesShowWhichWayTheyCanStillMove)
{
    // An arrow that can't be used gives way to two spaces: at 0 they stand for "< ", at 100 for "
    // >". The middle value shows both arrows.
    struct row_s {
        int volume;
        const char *text;
    } rows[] = {{0, "  0% >"}, {50, "< 50% >"}, {100, "< 100%  "}};
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        NewMenu(&Cursor, MENU_SOUND, 1, -1);
        temp_sfx_volume = (uint8_t)r.volume;
        temp_music_volume = 0;
        DrawMenu(&Cursor, 30);
        std::vector<std::string> got = drawn();
        // Four items make six texts, since the two volumes draw a label and a value each:
        // surround, label, value, label, value, done. The indexes below depend on this count.
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], "SURROUND/0: OFF/0");
        EXPECT_EQ(got[1], "FX VOLUME/0");
        EXPECT_EQ(got[2], r.text);
        EXPECT_EQ(got[4], "  0% >");
        EXPECT_EQ(got[5], "DONE/0");
        // A two-line item: its value one line lower, both blinking.
        EXPECT_NEAR(world_texts[2].y - world_texts[1].y, MENUDY, 1e-6);
        EXPECT_EQ(world_texts[1].colour, world_texts[2].colour);
        // The music label belongs to the item after the selected one, so it must keep the plain
        // colour while both lines of the effects volume blink.
        EXPECT_EQ(world_texts[3].colour, 2);
    }
}

TEST(MenuDraw, LoadPagesWithoutSavesSayNoDataAndOfferOnlyCancel)
{
    // With no save present the selection ends on the last row although the menu was opened at row
    // 0, so CANCEL is what blinks. With a save it stays on row 0, and CANCEL is drawn in the plain
    // colour.
    for (bool any : {false, true}) {
        menu_fixture_s f;
        texts_s t;
        om_test_services.saves_any = any;
        NewMenu(&Cursor, MENU_LOAD_GRID, 0, -1);
        DrawMenu(&Cursor, 0);
        if (any) {
            EXPECT_EQ(drawn(), (std::vector<std::string>{"LOAD GAME/0", "CANCEL/0"}));
            EXPECT_EQ(Cursor.y, 0);
            EXPECT_EQ(world_texts[1].colour, 2);
        } else {
            EXPECT_EQ(drawn(), (std::vector<std::string>{"LOAD GAME/0", "NO DATA AVAILABLE/0", "CANCEL/0"}));
            EXPECT_EQ(Cursor.y, Cursor.y_max);
            EXPECT_EQ(world_texts[2].colour, 0);
        }
    }
}

TEST(MenuDraw, SavingOverASaveAsksTheOverwriteQuestion)
{
    for (int empty : {1, 0}) {
        menu_fixture_s f;
        texts_s t;
        SaveSlot[0] = game_s{};
        // This flag of the chosen slot decides the question. A used slot gets the two overwrite
        // lines, which are not from the replaced tables and so carry no language mark.
        SaveSlot[0].empty = (uint8_t)empty;
        game = &SaveSlot[0];
        NewMenu(&Cursor, MENU_SAVE_CONFIRM, 1, -1);
        DrawMenu(&Cursor, 0);
        std::vector<std::string> want = {"SAVE GAME/0"};
        if (empty) {
            want.push_back("CONFIRM SAVE?/0");
        } else {
            want.push_back("DO YOU WISH TO");
            want.push_back("OVERWRITE PREVIOUS DATA?");
        }
        want.push_back("YES/0");
        want.push_back("NO/0");
        EXPECT_EQ(drawn(), want);
    }
}

TEST(MenuDraw, TheEditTextMarksTheNextLetter)
{
    // The text is built in up to three runs: typed letters, the place to fill next, and the
    // remaining places. For "AB______" at position 2 that is 2 + 1 + 5 = 8 places. By frame 6 the
    // middle run's code has changed from #o to #b. At position 8 no place is left to mark, and an
    // empty name yields only the opening code.
    struct row_s {
        const char *name;
        int position;
        uint32_t frame;
        const char *text;
    } rows[] = {
        {"AB______", 2, 0, "#gAB#o_#g_____"},
        {"AB______", 2, 6, "#gAB#b_#g_____"},
        {"ABCDEFGH", 8, 0, "#gABCDEFGH"},
        {"", 0, 0, "#g"},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        i_nameinput = r.position;
        GlobalTimer.frame = r.frame;
        EXPECT_STREQ(MakeEditText(r.name), r.text);
    }
}

TEST(MenuDraw, TheNameEntryDrawsItsLetterGridAndEndRows)
{
    struct row_s {
        int menu;
        std::vector<std::string> end_rows;
        int frames;
    } rows[] = {
        {MENU_NAME, {"DONE/0", "CANCEL/0"}, 2},
        {MENU_TIME_NAME, {"DONE/0"}, 1},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        // The name frame: object row 129, seen where its box is tested.
        omtest::panel_row_s frame_object(129);
        omtest::panel_boxes_s frame;
        SCOPED_TRACE(r.menu);
        NewMenu(&Cursor, r.menu, 0, -1);
        Cursor.x = 2;
        Cursor.y = 1;
        DrawMenu(&Cursor, 0);
        std::vector<std::string> got = drawn();
        // The slices below step 28 entries into the list, so a shorter one must end the case
        // before an iterator passes its end.
        ASSERT_GE(got.size(), 28u + r.end_rows.size());
        for (int i = 0; i < 28; i++)
            EXPECT_EQ(got[(size_t)i], std::string(1, NameInputTable[i]));
        EXPECT_EQ(std::vector<std::string>(got.begin() + 28, got.begin() + 28 + (long)r.end_rows.size()), r.end_rows);
        // Columns 0.06 apart around the middle; the selected letter "J".
        EXPECT_NEAR(world_texts[0].x, -0.18f, 1e-6);
        EXPECT_NEAR(world_texts[6].x, 0.18f, 1e-6);
        EXPECT_NEAR(world_texts[7].y - world_texts[0].y, MENUDY, 1e-6);
        // The grid has seven columns, so the cursor at x 2, y 1 selects entry 1 x 7 + 2 = 9.
        for (int i = 0; i < 28; i++)
            EXPECT_EQ(world_texts[(size_t)i].colour, i == 9 ? 0 : 2);
        int frames = frame.count(129);
        EXPECT_EQ(frames, r.frames);
        if (r.menu == MENU_NAME) {
            // Nothing is typed yet: the first run is empty, one place is marked and seven remain.
            // This text is drawn after the grid and the end rows, which is why back() finds it.
            EXPECT_EQ(got.back(), "#g#o_#g_______");
            EXPECT_FLOAT_EQ(world_texts.back().y, GAMENAMEY);
        }
    }
}

TEST(MenuDraw, GameOverShowsItsChoiceOnlyWhileTheVillainWaits)
{
    // The choice needs action 34 and no fade. A fade of 40 or action 20 leaves just the heading,
    // while action 51 or a level already chosen draws nothing. The heading stands at 0.5, -0.5 in
    // language 0 and at 0, -0.6 in languages 2 and 5.
    struct row_s {
        int action, language, fade, new_level;
        std::vector<std::string> texts;
        float x, y;
    } rows[] = {
        {34, 0, 0, -1, {"CONTINUE/0", "QUIT/0", "GAME OVER/0"}, 0.5f, -0.5f},
        {34, 2, 0, -1, {"CONTINUE/2", "QUIT/2", "GAME OVER/2"}, 0.0f, -0.6f},
        {34, 0, 40, -1, {"GAME OVER/0"}, 0.5f, -0.5f},
        {20, 5, 0, -1, {"GAME OVER/5"}, 0.0f, -0.6f},
        {51, 0, 0, -1, {}, 0, 0},
        {34, 0, 0, 37, {}, 0, 0},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        SCOPED_TRACE(testing::Message() << r.action << " " << r.language);
        TempAnim.action = (int16_t)r.action;
        Game.language = (uint8_t)r.language;
        NewMenu(&Cursor, MENU_GAMEOVER, 0, -1);
        fadeval = r.fade;
        new_level = r.new_level;
        DrawMenu(&Cursor, 0);
        EXPECT_EQ(drawn(), r.texts);
        // The heading is drawn last, so back() is its record; the rows without texts have no
        // record to read.
        if (!r.texts.empty()) {
            EXPECT_FLOAT_EQ(world_texts.back().x, r.x);
            EXPECT_FLOAT_EQ(world_texts.back().y, r.y);
            EXPECT_FLOAT_EQ(world_texts.back().sx, 0.8f);
        }
    }
    TempAnim.action = 0;
}

TEST(MenuDraw, EachMenuStartsItsColumnWhereItsHeightPutsIt)
{
    // h is half the column's height: (y_max - y_min) x MENUDY x 0.5.
    struct point_s {
        // The text's index in drawing order, not its row: a volume's value takes an index of its
        // own, so "MUSIC VOLUME" is at 3.
        size_t at;
        const char *text;
        float x, y, sx;
    };
    // The points follow from the column's centre and height. The options page has its top at -0.5
    // + 0.24 = -0.26, so its third row lands back on -0.5. The German save point begins at -0.5 +
    // 1.666 x 0.18, about -0.2, and its next row comes 0.12 + 0.04 lower, at about -0.36.
    struct row_s {
        const char *name;
        int menu, language;
        std::vector<point_s> points;
    } rows[] = {
        {"title", MENU_TITLE, 0, {{0, "NEW GAME/0", 0.0f, -0.75f + 0.12f, 0.6f}}},
        {"options, Spanish", MENU_OPTIONS, 4,
         {{0, "VIBRATION/4: OFF/4", -0.435f, -0.5f + 0.24f, 0.6f}, {2, "ADJUST SCREEN/4", -0.435f, -0.5f, 0.54f}}},
        {"options, Dutch", MENU_OPTIONS, 5, {{2, "ADJUST SCREEN/5", -0.435f, -0.5f, 0.57f}}},
        {"sound", MENU_SOUND, 0,
         {{0, "SURROUND/0: OFF/0", -0.435f, -0.5f + 0.27f, 0.6f}, {1, "FX VOLUME/0", -0.435f, -0.35f, 0.6f}}},
        // German lifts the surround line and narrows the volume labels,
        // not their values; Spanish narrows them further.
        {"sound, German", MENU_SOUND, 2,
         {{0, "SURROUND/2: OFF/2", -0.435f, -0.5f + 0.27f + 0.0275f, 0.6f},
          {1, "FX VOLUME/2", -0.435f, -0.35f, 0.54f},
          {2, "  0% >", -0.435f, -0.47f, 0.6f}}},
        {"sound, Spanish", MENU_SOUND, 4, {{3, "MUSIC VOLUME/4", -0.435f, -0.59f, 0.45f}}},
        {"screen", MENU_SCREEN, 0,
         {{0, "HORIZONTAL/0: 5", -0.435f, -0.5f + 0.12f, 0.6f}, {1, "VERTICAL/0: -3", -0.435f, -0.5f, 0.6f}}},
        {"languages", MENU_LANGUAGE, 0, {{0, "ENGLISH", -0.435f, -0.5f + 0.3f, 0.6f}}},
        {"quit", MENU_QUIT, 0, {{0, "YES/0", -0.435f, -0.5f + 0.06f, 0.6f}}},
        // "RESTART TRIAL" keeps its width after a trial.
        {"trial over, French", MENU_TRIAL_OVER, 1,
         {{0, "RESTART TRIAL/1", 0.0f, -0.7f + 0.06f, 0.6f}, {1, "NEXARIUM/1", 0.0f, -0.7f + 0.06f - 0.12f, 0.6f}}},
        {"race over", MENU_RACE_OVER, 0, {{0, "RESTART RACE/0", 0.0f, -0.7f + 0.06f, 0.6f}}},
        {"save point", MENU_SAVE_POINT, 0,
         {{0, "LOAD/0/SAVE/0", 0.0f, 0.75f, 0.6f}, {1, "LOAD GAME/0", 0.0f, -0.5f + 0.18f, 0.6f},
          {2, "SAVE GAME/0", 0.0f, -0.5f + 0.18f - 0.12f, 0.6f}}},
        // German starts higher and spreads its lines.
        {"save point, German", MENU_SAVE_POINT, 2,
         {{1, "LOAD GAME/2", 0.0f, -0.5f + 1.666f * 0.18f, 0.6f},
          {2, "SAVE GAME/2", 0.0f, -0.5f + 1.666f * 0.18f - 0.12f - 0.222f * 0.18f, 0.6f}}},
        {"save confirm", MENU_SAVE_CONFIRM, 0,
         {{0, "SAVE GAME/0", 0.0f, 0.75f, 0.6f}, {1, "CONFIRM SAVE?/0", 0.0f, -0.3f, 0.6f},
          {2, "YES/0", 0.0f, -0.7f + 0.06f, 0.6f}}},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        texts_s t;
        SCOPED_TRACE(r.name);
        Game.language = (uint8_t)r.language;
        SaveSlot[0] = game_s{};
        // An empty slot makes the save page ask "CONFIRM SAVE?", the one-line question its row
        // expects.
        SaveSlot[0].empty = 1;
        game = &SaveSlot[0];
        NewMenu(&Cursor, r.menu, 0, -1);
        // Two different values, one of them negative, so that swapped axes or a lost sign would
        // show in the drawn text.
        temp_screen_x = 5;
        temp_screen_y = -3;
        temp_vibration = temp_surround = 0;
        temp_sfx_volume = temp_music_volume = 0;
        // A count of 30 is enough for the pause pages to appear and leaves no sideways shift at 60
        // Hz, so the x values are the resting ones.
        DrawMenu(&Cursor, 30);
        for (const point_s &p : r.points) {
            SCOPED_TRACE(p.text);
            ASSERT_LT(p.at, world_texts.size());
            const world_text_s &w = world_texts[p.at];
            EXPECT_EQ(w.text, p.text);
            EXPECT_NEAR(w.x, p.x, 1e-5);
            EXPECT_NEAR(w.y, p.y, 1e-5);
            EXPECT_NEAR(w.sx, p.sx, 1e-5);
        }
    }
}

TEST(MenuDraw, TheBestTimeNameHasNoCancelRow)
{
    menu_fixture_s f;
    texts_s t;
    NewMenu(&Cursor, MENU_TIME_NAME, 0, -1);
    DrawMenu(&Cursor, 0);
    std::vector<std::string> got = drawn();
    ASSERT_GE(got.size(), 28u);
    // The slice runs to the end of the list, so besides a cancel row it also rules out an edit
    // text after "DONE".
    EXPECT_EQ(std::vector<std::string>(got.begin() + 28, got.end()), std::vector<std::string>{"DONE/0"});
}

} // namespace
