// The panel's counters, pickups and statistics as traces at 50 and 60 Hz,
// and its drawing as recorded texts and object boxes: what the player sees
// of fruit counting up, extra lives, the pause pages, the time trial and the
// credits.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/credits.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/panel.h"
#include "game/text.h"
#include "ka3d/kacamera.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "tests/game/panel/panel_fixture.h"
#include "tests/support/om_test_services.h"

namespace {

struct text_s {
    std::string text;
    float x, y, z, sx, sy, sz;
    int align, colour;
};
std::vector<text_s> texts;
std::vector<int> sounds;

} // namespace

// The recorders: texts and sounds are kept, not drawn or played.
void recorded_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align,
                     int colour) __asm__("__wrap__Z6Text3DPKcffffffii");
void recorded_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align, int colour)
{
    texts.push_back({text ? text : "(null)", x, y, z, sx, sy, sz, align, colour});
}
void recorded_GameSfx(int id, kavec_s *) __asm__("__wrap__Z7GameSfxiP7kavec_s");
void recorded_GameSfx(int id, kavec_s *) { sounds.push_back(id); }

namespace {

const char *find_text(const std::string &want)
{
    for (const text_s &t : texts)
        if (t.text == want)
            return t.text.c_str();
    return nullptr;
}

const text_s *text_at(const std::string &want)
{
    for (const text_s &t : texts)
        if (t.text == want)
            return &t;
    return nullptr;
}

struct rate_s {
    int hz, n, second, fruit_step;
};
const rate_s kRates[] = {{50, 25, 50, 6}, {60, 30, 60, 7}};

class PanelRate : public ::testing::TestWithParam<rate_s> {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        KaTrigInit();
        saved_hz = om_hz;
        om_hz = GetParam().hz;
        plr_grobos = plr_bonus_grobos = plr_lives = plr_crates = panelcount_s{};
        new_mode = new_level = -1;
        sounds.clear();
        texts.clear();
        ResetPanelDebris();
        i_pdeb = 0;
    }
    void TearDown() override
    {
        om_hz = saved_hz;
        plr_grobos = plr_lives = panelcount_s{};
        ResetPanelDebris();
    }
    int saved_hz = 50;
};

// Fruit from 7 to 12 while the counter is hidden: it slides in, counts one
// fruit every 6 (7) ticks with a tick each, stays a second after the last
// and slides out over N ticks.
TEST_P(PanelRate, FruitCountsUpOneAtATimeWithATick)
{
    const rate_s r = GetParam();
    plr_grobos.value = plr_grobos.shown = 7;
    plr_grobos.value = 12;
    std::vector<int> steps; // the ticks at which the shown count went up
    int shown_in = -1, last_step = -1, hidden = -1;
    for (int tick = 0; tick < 400 && hidden < 0; tick++) {
        int before = plr_grobos.shown;
        UpdatePanelItem(&plr_grobos, 0, 1);
        if (plr_grobos.slide == r.n && shown_in < 0)
            shown_in = tick;
        if (plr_grobos.shown != before) {
            EXPECT_EQ(plr_grobos.shown, before + 1);
            steps.push_back(tick);
            last_step = tick;
        }
        if (last_step >= 0 && plr_grobos.slide == 0)
            hidden = tick;
    }
    EXPECT_EQ(shown_in, (r.n + 1) / 2 - 1) << "slides in two steps a tick";
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0], shown_in + 1);
    for (size_t i = 1; i < steps.size(); i++)
        EXPECT_EQ(steps[i] - steps[i - 1], r.fruit_step);
    EXPECT_EQ(sounds, std::vector<int>(5, 25));
    EXPECT_EQ(plr_grobos.shown, 12);
    // The second's last tick is the first of the N that slide it out.
    EXPECT_EQ(hidden - last_step, r.second + r.n - 1) << "a second on screen, then N ticks out";
}

TEST_P(PanelRate, ADroppingValueSnapsAndOtherCountersCountEveryTick)
{
    const rate_s r = GetParam();
    plr_lives.value = plr_lives.shown = 10;
    plr_lives.slide = (int8_t)r.n;
    plr_lives.value = 4;
    UpdatePanelItem(&plr_lives, 0, 1);
    EXPECT_EQ(plr_lives.shown, 4);
    EXPECT_EQ(plr_lives.stay, r.second);
    plr_lives.value = 6;
    UpdatePanelItem(&plr_lives, 0, 1);
    UpdatePanelItem(&plr_lives, 0, 1);
    EXPECT_EQ(plr_lives.shown, 6) << "only fruit wait between steps";
    EXPECT_TRUE(sounds.empty()) << "only fruit tick";
    // Hidden and no hold: the shown value follows at once, nothing slides in.
    plr_crates = panelcount_s{};
    plr_crates.value = 3;
    UpdatePanelItem(&plr_crates, 0, 0);
    EXPECT_EQ(plr_crates.shown, 3);
    EXPECT_EQ(plr_crates.slide, 0);
    // A pending level change keeps a held counter hidden too.
    plr_grobos.value = 5;
    new_level = 4;
    UpdatePanelItem(&plr_grobos, 0, 1);
    EXPECT_EQ(plr_grobos.slide, 0);
    new_level = -1;
}

// Every 100 fruit make an extra life: a head that flies to the lives
// counter and gives its life when it lands, never past 99.
TEST_P(PanelRate, HundredsOfFruitBecomeHeadsAndLivesStopAt99)
{
    const rate_s r = GetParam();
    omtest::panel_row_s head(17);
    int saved_crates = CRATECOUNT;
    CRATECOUNT = 0;
    plr_grobos.value = 0;
    crate_grobo = 250;
    UpdatePlayerStats(nullptr);
    crate_grobo = 0;
    EXPECT_EQ(plr_grobos.value, 50);
    int heads = 0;
    for (const pdeb_s &d : PDeb)
        heads += d.active && d.kind == 5;
    EXPECT_EQ(heads, 2);

    plr_lives.value = 97;
    int lived = 0;
    for (int tick = 0; tick < r.second * 2; tick++) {
        UpdatePanelDebris();
        lived = tick;
        bool any = false;
        for (const pdeb_s &d : PDeb)
            any |= d.active != 0;
        if (!any)
            break;
    }
    EXPECT_EQ(plr_lives.value, 99);
    EXPECT_NEAR(lived, r.second * 3 / 2 - 1, 1) << "a head lands after 1.5 seconds";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 43), 2) << "each head chimes as it stops";

    AddPanelDebris(0, 0, 5, 0, 1);
    for (int tick = 0; tick < r.second * 2; tick++)
        UpdatePanelDebris();
    EXPECT_EQ(plr_lives.value, 99) << "no life past 99";
    plr_lives.value = 120;
    UpdatePlayerStats(nullptr);
    EXPECT_EQ(plr_lives.value, 99);
    CRATECOUNT = saved_crates;
}

TEST_P(PanelRate, TheThirtyThirdPickupReplacesTheOldest)
{
    omtest::panel_row_s fruit(0);
    for (int i = 0; i < 33; i++)
        AddPanelDebris((float)i, 0.0f, 0, 0.0f, 1);
    EXPECT_EQ(PDeb[0].pos.x, 32.0f);
    EXPECT_EQ(PDeb[1].pos.x, 1.0f);
    EXPECT_EQ(i_pdeb, 1);
    // Without its object a pickup takes no slot.
    omtest::panel_row_s none(132);
    ObjTab[132].obj.special = nullptr;
    AddPanelDebris(0, 0, 6, 0, 3);
    EXPECT_EQ(i_pdeb, 1);
    AddPanelDebris(0, 0, 7, 0, 1);
    EXPECT_EQ(i_pdeb, 1) << "no eighth kind";
}

// The flashing message: its cycle is 176 ticks for five letters at 50 Hz
// (215 at 60 Hz), and the first frame shows it whole.
TEST_P(PanelRate, AFiveLetterMessageCyclesAndStartsWhole)
{
    const int cycle = GetParam().hz == 60 ? 20 * 4 + 135 : 16 * 4 + 112;
    Game.language = 0;
    std::vector<size_t> counts;
    for (int timer = 0; timer < 2 * cycle; timer++) {
        texts.clear();
        DrawGameMessage__retail("HELLO", timer, 0.5f);
        counts.push_back(texts.size());
    }
    EXPECT_EQ(counts[0], 5u);
    for (int t = 0; t < cycle; t++)
        ASSERT_EQ(counts[(size_t)t], counts[(size_t)(t + cycle)]) << t;
    texts.clear();
    DrawGameMessage__retail("HELLO", 0, 0.5f);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].text, "H");
    EXPECT_NEAR(texts[0].x, -0.2f, 1e-6);
    EXPECT_NEAR(texts[4].x, 0.2f, 1e-6);
    EXPECT_EQ(texts[0].colour, 4);
    // Spelling in: the letters appear one by one.
    bool grows = false;
    for (size_t i = 1; i < counts.size(); i++)
        grows |= counts[i] == counts[i - 1] + 1 && counts[i] < 5;
    EXPECT_TRUE(grows);
}

INSTANTIATE_TEST_SUITE_P(Rates, PanelRate, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<rate_s> &i) { return std::to_string(i.param.hz) + "Hz"; });

TEST(PanelText, HealthAndGemLooks)
{
    struct {
        int value;
        const char *shown;
    } health[] = {{7, "  7%"}, {42, " 42%"}, {100, "100%"}, {0, "  0%"}};
    for (const auto &h : health)
        EXPECT_STREQ(panel_percent(h.value), h.shown) << h.value;
    struct {
        int colour, type;
    } gems[] = {{0x10, 123}, {0x18, 120}, {0x08, 121}, {0x20, 122}, {0x40, 124}, {0x80, 125}, {0, 120}, {0x04, 120}};
    for (const auto &g : gems)
        EXPECT_EQ(panel_bonus_gem(g.colour), g.type) << g.colour;
}

// The drawing of whole panel frames, with the level, pause and player state
// each case sets.
class PanelFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The menus' name page, the pickups' wrapper and the vehicle
        // queries are sites of other units: they report and answer nothing.
        setenv("OLMRAKE_STUBS", "continue", 1);
        om_test_services_doubles();
        KaTrigInit();
        om_wide_services = {om_wide_move_anchors, om_wide_loader_idle, om_wide_applied, om_wide_kept};
        om_wide_set(4.0f / 3.0f, 0.0f);
        saved_level = Level;
        saved_ldata = LDATA;
        saved_game = Game;
        saved_cursor = Cursor;
        row = LData[7];
        row.flags = 0x0001;
        row.hub = 1;
        Level = 7;
        LDATA = &row;
        Game.language = 0;
        Cursor.menu = -1;
        Paused = 0;
        PLAYERCOUNT = 0;
        PANELOFF = 0;
        TimeTrial = 0;
        cutmovie = -1;
        editor_active = 0;
        SWIDTH = 640;
        SHEIGHT = 512;
        MAXVPSIZEX = 640;
        MAXVPSIZEY = 512;
        MINVPSIZEX = 396;
        MINVPSIZEY = 256;
        if (!pKaCam) {
            static kacamera_s camera;
            camera.fov = 0.75f;
            camera.aspect = 0.75f;
            camera.nearclip = 0.1f;
            camera.farclip = 1000.0f;
            KaMtxSetIdentity(&camera.mtx);
            camera.scale = {1.0f, 1.0f, 1.0f};
            pKaCam = &camera;
        }
        if (!pCam)
            pCam = &GameCam;
        texts.clear();
        om_hz = 50;
        const char **words[] = {tCRYSTALS, tPOWERS, tGEMS, tRELICS, tTIMES};
        const char *english[] = {"CRYSTALS", "POWERS", "GEMS", "RELICS", "TIMES"};
        for (int i = 0; i < 5; i++) {
            saved_words[i] = words[i][0];
            words[i][0] = english[i];
        }
        hero = creature_s{};
        saved_player = player;
    }
    // A player on the level: the play panel shows.
    void with_player()
    {
        player = &hero;
        PLAYERCOUNT = 1;
    }
    void TearDown() override
    {
        Level = saved_level;
        LDATA = saved_ldata;
        Game = saved_game;
        Cursor = saved_cursor;
        Paused = 0;
        PANELOFF = 0;
        TimeTrial = 0;
        PLAYERCOUNT = 0;
        PlrState = plr_state_s{};
        om_wide_set(4.0f / 3.0f, 0.0f);
        const char **words[] = {tCRYSTALS, tPOWERS, tGEMS, tRELICS, tTIMES};
        for (int i = 0; i < 5; i++)
            words[i][0] = saved_words[i];
        player = saved_player;
    }
    std::vector<std::string> titles(int pages_over)
    {
        std::vector<std::string> seen;
        const char *names[] = {tCRYSTALS[0], tPOWERS[0], tGEMS[0], tRELICS[0], tTIMES[0]};
        with_player();
        for (int f = 0; f < pages_over * 150; f += 150) {
            pausestats_frame = f;
            texts.clear();
            DrawPanel();
            for (const char *n : names)
                if (n && find_text(n))
                    seen.push_back(n);
        }
        return seen;
    }
    omtest::panel_boxes_s drawn;
    ldata_s row = {};
    ldata_s *saved_ldata = nullptr;
    int saved_level = 0;
    game_s saved_game = {};
    cursor_s saved_cursor = {};
    const char *saved_words[5] = {};
    creature_s hero = {};
    creature_s *saved_player = nullptr;
};

TEST_F(PanelFrame, PanelOffHidesThePlayPanelButNotThePauseScreen)
{
    omtest::panel_row_s a(99), b(98), fruit(0);
    plr_grobos = panelcount_s{};
    plr_grobos.slide = 25;
    plr_grobos.shown = 3;
    PANELOFF = 1;
    DrawPanel();
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(drawn.boxes.empty());

    Paused = 25;
    Cursor.menu = 3;
    Game.percent = 42;
    DrawPanel();
    EXPECT_TRUE(find_text("42%")) << "the pause screen shows";
    EXPECT_EQ(drawn.count(99), 1);
    EXPECT_EQ(drawn.count(98), 1);

    // Paused on another page: the menu only.
    texts.clear();
    drawn.boxes.clear();
    Cursor.menu = 14;
    DrawPanel();
    EXPECT_FALSE(find_text("42%"));
    EXPECT_EQ(drawn.count(99), 0);
    plr_grobos = panelcount_s{};
}

TEST_F(PanelFrame, PauseStatisticsCycleFiveOrFourPages)
{
    Paused = 25;
    Cursor.menu = 3;
    std::vector<std::string> with = titles(6);
    std::vector<std::string> want = {tCRYSTALS[0], tPOWERS[0], tGEMS[0], tRELICS[0], tTIMES[0], tCRYSTALS[0]};
    EXPECT_EQ(with, want);
    row.hub = -1; // a level without crystals
    std::vector<std::string> without = titles(6);
    want = {tCRYSTALS[0], tPOWERS[0], tGEMS[0], tRELICS[0], tCRYSTALS[0], tPOWERS[0]};
    EXPECT_EQ(without, want);
    EXPECT_EQ(panel_pause_pages(), 4);
}

TEST_F(PanelFrame, CountersSlideWithTheirShownValues)
{
    omtest::panel_row_s fruit(0), head(17);
    plr_grobos = plr_lives = panelcount_s{};
    plr_grobos.slide = 25;
    plr_grobos.shown = 9;
    plr_lives.slide = 0;
    with_player();
    DrawPanel();
    const text_s *t = text_at("9");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->y, PANELSY);
    EXPECT_EQ(t->colour, 1);
    EXPECT_EQ(drawn.count(0), 1);
    EXPECT_EQ(drawn.count(17), 0) << "a hidden counter draws nothing";
    texts.clear();
    plr_grobos.slide = 0 + 13;
    DrawPanel();
    t = text_at("9");
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->y, PANELSY + 12 * 0.04f * 0.4f, 1e-6) << "half slid up out of view";
    plr_grobos = panelcount_s{};
}

// Far-off coordinates printed into the 128-byte text buffer are cut at its
// end; an address-sanitizer build makes a write past it a failure.
TEST_F(PanelFrame, TheLargestCoordinatesStayInsideTheTextBuffer)
{
    hero.obj.pos = {3.4028235e38f, -3.4028235e38f, 3.4028235e38f};
    with_player();
    ShowPlayerCoordinate = 1;
    DrawPanel();
    ShowPlayerCoordinate = 0;
    bool found = false;
    for (const text_s &t : texts)
        if (t.text.rfind("X:340282", 0) == 0) {
            found = true;
            EXPECT_EQ(t.text.size(), (size_t)MAIN_TBUF - 1);
        }
    EXPECT_TRUE(found);
}

TEST_F(PanelFrame, TheRunningClockStopsAt179997)
{
    TimeTrial = 1;
    timetrial_frame = 500;
    tt_sx = -0.5f;
    tt_sy = 0.8f;
    CLetter[CLOCK_CREATURE] = 'c';
    TimeTrialTimer.ticks = 250000;
    with_player();
    DrawPanel();
    EXPECT_TRUE(find_text("  c 9:59.99"));
    texts.clear();
    TimeTrialTimer.ticks = 300 * 61 + 150;
    DrawPanel();
    EXPECT_TRUE(find_text("  c 1:01.50"));
}

// A second-place finish: the final time blinks in the corner, moves into
// the second line within half a second, and that line then takes the name
// entry, with the gold relic won now beside the table.
TEST_F(PanelFrame, ASecondPlaceFinishMovesIntoTheTable)
{
    omtest::panel_row_s gold(2), glow(134);
    TimeTrial = 1;
    with_player();
    PlrState.finished = 1;
    newleveltime_slot = 1;
    new_lev_flags = 2;
    tt_sx = -0.5f;
    tt_sy = 0.8f;
    TT_RELICX = 0.5f;
    finish_frames = 100;
    TimeTrialTimer.ticks = 300 * 2 + 30;
    SDL_strlcpy(Game.level[7].time[0].name, "AAA", 4);
    Game.level[7].time[0].itime = 300;
    SDL_strlcpy(Game.level[7].time[1].name, "___", 4);
    Game.level[7].time[1].itime = 630;
    SDL_strlcpy(Game.level[7].time[2].name, "CCC", 4);
    Game.level[7].time[2].itime = 900;
    const float U = 0.35f - 2.0f * TT_TIMESDY * 0.5f, line = TT_TIMESDY + U;
    struct step_s {
        int a;
        float x, y;
    } steps[] = {{0, -0.5f, 0.8f}, {25 + 12, -0.5f * (1.0f - 12.0f / 25.0f), 0.8f + (line - 0.8f) * 12.0f / 25.0f}};
    for (const step_s &s : steps) {
        texts.clear();
        finish_frame = finish_frames - 50 + s.a;
        DrawPanel();
        const text_s *t = text_at("___ 0:02.10");
        ASSERT_TRUE(t) << s.a;
        EXPECT_NEAR(t->x, s.x, 1e-5);
        EXPECT_NEAR(t->y, s.y, 1e-5);
        EXPECT_EQ(drawn.count(2), 0) << "no table yet";
    }
    texts.clear();
    drawn.boxes.clear();
    finish_frame = finish_frames - 50 + 60;
    DrawPanel();
    EXPECT_FALSE(find_text("___ 0:02.10")) << "the moving time has become the table's line";
    EXPECT_TRUE(find_text("AAA 0:01.00"));
    EXPECT_TRUE(find_text("CCC 0:03.00"));
    EXPECT_EQ(drawn.count(2), 1) << "the gold relic won now";
    EXPECT_EQ(drawn.count(134), 1) << "with its glow";
    bool entry = false;
    for (const text_s &t : texts)
        entry |= t.text.rfind("#g", 0) == 0 && fabsf(t.y - line) < 1e-5f;
    EXPECT_TRUE(entry) << "the second line shows the name entry";
    newleveltime_slot = 3;
    new_lev_flags = 0;
}

// Fruit flying to its counter at 16:9: its start was widened by the
// screen's width where it was projected, and it lands on the counter the
// widescreen anchors moved out.
TEST_F(PanelFrame, WideFruitFliesToTheMovedCounter)
{
    omtest::panel_row_s fruit(0);
    om_wide_set(16.0f / 9.0f, 0.0f);
    for (wscr_s &w : WScr)
        w = wscr_s{};
    WScr[0].screen = {1.2f, 0.0f, 0.0f};
    WScr[0].target[0] = GROBOOBJSX;
    WScr[0].target[1] = PANELSY;
    WScr[0].size = 0.1f;
    WScr[0].timer = 0.25f;
    DrawWorldToPanelGrobo();
    ASSERT_EQ(drawn.boxes.size(), 1u);
    EXPECT_NEAR(drawn.boxes[0].m.m[12], 1.2f * PANEL3DMULX, 1e-5);
    drawn.boxes.clear();
    WScr[0].timer = 1e-9f;
    DrawWorldToPanelGrobo();
    ASSERT_EQ(drawn.boxes.size(), 1u);
    EXPECT_NEAR(drawn.boxes[0].m.m[12], GROBOOBJSX * PANEL3DMULX, 1e-4) << "ends on the moved counter";
    EXPECT_LT(GROBOOBJSX, -0.8f);
    WScr[0] = wscr_s{};
}

// Fruit appearing on the panel lean towards the viewer like the fruit
// counter; those bound for the bonus counter stand upright like it.
TEST_F(PanelFrame, NewFruitLeanUnlessBoundForTheBonusCounter)
{
    omtest::panel_row_s fruit(0);
    with_player();
    plr_grobos = panelcount_s{};
    for (wscr_s &w : WScr)
        w = wscr_s{};
    const int16_t saved_spin = PANELGROBOYROT;
    PANELGROBOYROT = 0;
    struct {
        uint8_t bonus;
        bool leans;
    } rows[] = {{0, true}, {1, false}};
    for (const auto &r : rows) {
        for (newgrobo_s &n : NewGrobo)
            n = newgrobo_s{};
        NewGrobo[0].active = NewGrobo[0].projected = 1;
        NewGrobo[0].size = 0.2f;
        NewGrobo[0].screen = {0.1f, 0.2f, 0.0f};
        NewGrobo[0].bonus = r.bonus;
        drawn.boxes.clear();
        DrawPanel();
        ASSERT_EQ(drawn.boxes.size(), 1u) << (int)r.bonus;
        const kamtx_s &m = drawn.boxes[0].m;
        // Turned only about Y (by 0 here), the up axis keeps no depth.
        EXPECT_EQ(fabsf(m.m[6]) > 1e-3f, r.leans) << (int)r.bonus;
        EXPECT_EQ(fabsf(m.m[9]) > 1e-3f, r.leans) << (int)r.bonus;
    }
    NewGrobo[0] = newgrobo_s{};
    PANELGROBOYROT = saved_spin;
}

// The best-times table: a finished level (or one of the last hub) shows the
// next relic to win above its times; with all three won, or unfinished
// elsewhere, the times start 0.125 above the given y.
TEST_F(PanelFrame, TheTimesTableStartsUnderTheNextRelicToWin)
{
    ASSERT_NE(HubFromLevel(7), 5);
    const objtab_s saved[3] = {ObjTab[1], ObjTab[2], ObjTab[3]};
    ObjTab[3].letter = 's';
    ObjTab[2].letter = 'g';
    ObjTab[1].letter = 'p';
    const int32_t saved_times[3] = {LData[7].relic_time[0], LData[7].relic_time[1], LData[7].relic_time[2]};
    LData[7].relic_time[0] = 300 * 40;
    LData[7].relic_time[1] = 300 * 30;
    LData[7].relic_time[2] = 300 * 20;
    SDL_strlcpy(Game.level[7].time[0].name, "AAA", 4);
    Game.level[7].time[0].itime = 300;
    struct {
        uint16_t flags;
        const char *target; // null: no relic line
        float first;        // the first time's line, from y
    } rows[] = {
        {0x000F, nullptr, 0.125f},
        {0x0000, nullptr, 0.125f},
        {0x0007, nullptr, 0.125f}, // all won but not finished: none either
        {0x0008, "  s 0:40.00", 0.125f + 0.078125f - 0.15625f},
        {0x0009, "  g 0:30.00", 0.125f + 0.078125f - 0.15625f},
        {0x000B, "  p 0:20.00", 0.125f + 0.078125f - 0.15625f},
    };
    const float y = -0.3f;
    for (const auto &r : rows) {
        Game.level[7].flags = r.flags;
        texts.clear();
        DrawTimeTrialTimes(7, 0.2f, y);
        if (r.target) {
            const text_s *t = text_at(r.target);
            ASSERT_TRUE(t) << r.flags;
            EXPECT_NEAR(t->y, y + 0.125f + 0.078125f, 1e-6) << r.flags;
            EXPECT_EQ(t->colour, 3);
        }
        EXPECT_EQ(texts.size(), r.target ? 4u : 3u) << r.flags;
        const text_s *first = text_at("AAA 0:01.00");
        ASSERT_TRUE(first) << r.flags;
        EXPECT_NEAR(first->y, y + r.first, 1e-6) << r.flags;
        EXPECT_FLOAT_EQ(first->x, 0.2f);
    }
    for (int i = 0; i < 3; i++) {
        ObjTab[i + 1] = saved[i];
        LData[7].relic_time[i] = saved_times[i];
    }
}

// The record message once the finish table shows: the place won, or no new
// time; on the results page only "no new time", and only for its first
// five seconds.
TEST_F(PanelFrame, TheFinishNamesThePlaceWon)
{
    const char **words[] = {tBESTTIME, t2NDBESTTIME, t3RDBESTTIME, tNONEWTIME};
    const char *english[] = {"BEST TIME", "2ND BEST TIME", "3RD BEST TIME", "NO NEW TIME"};
    const char *saved_words_tt[4];
    for (int i = 0; i < 4; i++) {
        saved_words_tt[i] = words[i][0];
        words[i][0] = english[i];
    }
    TimeTrial = 1;
    with_player();
    PlrState.finished = 1;
    new_lev_flags = 0;
    tt_flash = 1;
    finish_frames = 100;
    finish_frame = 100 + 10; // a second and more into the finish
    struct {
        int slot, menu, frames;
        const char *shown; // null: no message
    } rows[] = {
        {0, -1, 0, "BEST TIME"},   {1, -1, 0, "2ND BEST TIME"}, {2, -1, 0, "3RD BEST TIME"},
        {3, -1, 0, "NO NEW TIME"}, {3, 14, 249, "NO NEW TIME"}, {3, 14, 250, nullptr},
        {1, 14, 0, nullptr},
    };
    for (const auto &r : rows) {
        newleveltime_slot = r.slot;
        Cursor.menu = r.menu;
        Cursor.frames = r.frames;
        texts.clear();
        DrawPanel();
        int seen = 0;
        for (const char *e : english)
            if (const text_s *t = text_at(e)) {
                seen++;
                EXPECT_STREQ(e, r.shown) << r.slot << " " << r.menu;
                EXPECT_FLOAT_EQ(t->y, TT_MESSAGEY);
            }
        EXPECT_EQ(seen, r.shown ? 1 : 0) << r.slot << " " << r.menu << " " << r.frames;
    }
    tt_flash = 0;
    newleveltime_slot = 3;
    for (int i = 0; i < 4; i++)
        words[i][0] = saved_words_tt[i];
}

// The race countdown of levels 28 and 29: 3, 2, 1 a second each, then GO
// for a second, then nothing.
TEST_F(PanelFrame, TheRaceCountsDownThenSaysGo)
{
    const char *saved_go = tGO[0];
    tGO[0] = "GO";
    with_player();
    in_finish_range = 0;
    const uint32_t saved_frame = GameTimer.frame;
    struct {
        int hz;
        uint32_t frame;
        const char *shown;
    } rows[] = {
        {50, 0, "3"},       {50, 49, "3"},  {50, 50, "2"},  {50, 149, "1"},  {50, 150, "GO"}, {50, 199, "GO"},
        {50, 200, nullptr}, {60, 59, "3"},  {60, 179, "1"}, {60, 180, "GO"}, {60, 239, "GO"}, {60, 240, nullptr},
    };
    for (int level : {28, 29}) {
        Level = level;
        for (const auto &r : rows) {
            om_hz = r.hz;
            GameTimer.frame = r.frame;
            texts.clear();
            DrawPanel();
            int seen = 0;
            for (const char *w : {"3", "2", "1", "GO"})
                if (const text_s *t = text_at(w)) {
                    seen++;
                    EXPECT_STREQ(w, r.shown) << level << " " << r.hz << " " << r.frame;
                    EXPECT_EQ(t->y, 0.0f);
                }
            EXPECT_EQ(seen, r.shown ? 1 : 0) << level << " " << r.hz << " " << r.frame;
        }
    }
    om_hz = 50;
    GameTimer.frame = saved_frame;
    tGO[0] = saved_go;
}

// The crates the level counts: broken ones, and steel ones whose switch has
// fired; those of the bonus stage apart. With no bonus stage running the
// counts go straight to the counters.
TEST(PanelStats, BrokenCratesAreCountedApartFromTheBonusOnes)
{
    struct {
        uint16_t flags;
        uint8_t on, type, used;
        int crates, bonus;
    } rows[] = {
        {0x10, 0, 1, 0, 1, 0}, {0x10, 1, 1, 0, 0, 0}, {0x10, 1, 15, 1, 1, 0}, {0x10, 1, 15, 0, 0, 0},
        {0x10, 1, 1, 1, 0, 0}, {0x00, 0, 1, 0, 0, 0}, {0x50, 0, 1, 0, 0, 1},  {0x50, 1, 15, 1, 0, 1},
        {0x40, 0, 1, 0, 0, 0},
    };
    const int saved_count = CRATECOUNT, saved_bonus = Bonus;
    Bonus = 0;
    crate_grobo = 0;
    mask_crates = 0;
    plr_grobos = plr_lives = plr_crates = panelcount_s{};
    for (const auto &r : rows) {
        Crate[0] = cratecube_s{};
        Crate[0].flags = r.flags;
        Crate[0].on = r.on;
        Crate[0].type[0] = r.type;
        Crate[0].used = r.used;
        CRATECOUNT = 1;
        UpdatePlayerStats(nullptr);
        EXPECT_EQ(plr_crates.value, r.crates) << r.flags << " " << (int)r.on << " " << (int)r.type;
        EXPECT_EQ(crates_destroyed, r.crates);
        EXPECT_EQ(bonus_crates_destroyed, r.bonus) << r.flags << " " << (int)r.on << " " << (int)r.type;
        EXPECT_EQ(old_bonus_crates, r.bonus) << "outside the stage the payout follows the count";
    }
    Crate[0] = cratecube_s{};
    CRATECOUNT = saved_count;
    Bonus = saved_bonus;
}

// The bonus stage's payout at 50 Hz: after the stage its broken crates move
// one every 5 ticks into the crate counter, and 4 ticks after the last the
// crate group starts to slide away. While the player is out in the stage
// the count it started the payout with is kept.
TEST(PanelStats, TheBonusCratesPayOutOneEveryFiveTicks)
{
    const int saved_count = CRATECOUNT, saved_bonus = Bonus, saved_hz = om_hz;
    om_hz = 50;
    crate_grobo = 0;
    mask_crates = 0;
    plr_grobos = plr_lives = plr_crates = panelcount_s{};
    // Two level crates and four bonus crates broken.
    for (int i = 0; i < 6; i++) {
        Crate[i] = cratecube_s{};
        Crate[i].flags = i < 2 ? 0x10 : 0x50;
    }
    CRATECOUNT = 6;
    creature_s out = {};
    out.obj.dead = 1;
    struct {
        int bonus;
        bool out;
        int e;
        float wait, wait_after;
        int crates, remaining, kept;
    } rows[] = {
        {3, false, 0, 0.0f, 0.0f, 2, 4, 4},      {3, false, 12, 0.0f, 0.0f, 4, 2, 4},
        {3, false, 19, 0.0f, 0.0f, 5, 1, 4},     {3, false, 20, 0.0f, 0.0f, 6, 0, 4},
        {4, false, 23, 0.0f, 0.0f, 6, 0, 4},     {4, false, 24, 0.0f, 0.5f, 6, 0, 4},
        {3, false, 25, 0.5f, 0.48f, 6, 0, 4},    {3, false, 40, 0.01f, -0.02f, 6, 0, 4},
        {3, false, 41, -0.02f, -0.02f, 6, 0, 4}, {2, true, 5, 0.0f, 0.0f, 2, 2, 3},
        {2, true, 15, 0.0f, 0.0f, 2, 0, 3},      {2, true, 19, 0.0f, 0.5f, 2, 0, 3},
    };
    for (const auto &r : rows) {
        Bonus = r.bonus;
        bonus_finish_frame = r.e;
        bonus_crates_wait = r.wait;
        old_bonus_crates = 3;
        UpdatePlayerStats(r.out ? &out : nullptr);
        EXPECT_EQ(plr_crates.value, r.crates) << r.bonus << " " << r.e;
        EXPECT_EQ(bonus_crates_destroyed, r.remaining) << r.bonus << " " << r.e;
        EXPECT_EQ(save_bonus_crates_destroyed, r.kept) << r.bonus << " " << r.e;
        EXPECT_NEAR(bonus_crates_wait, r.wait_after, 1e-6) << r.bonus << " " << r.e;
    }
    for (int i = 0; i < 6; i++)
        Crate[i] = cratecube_s{};
    CRATECOUNT = saved_count;
    Bonus = saved_bonus;
    om_hz = saved_hz;
    bonus_crates_wait = 0.0f;
    bonus_finish_frame = 0;
}

// The pause screen's backing pieces slide in from below and from the right
// while the pause counter grows; the gems page shows the gem total text.
TEST_F(PanelFrame, ThePausePiecesSlideInAndTheGemsPageShowsItsTotal)
{
    omtest::panel_row_s a(99), b(98);
    with_player();
    Cursor.menu = 3;
    pause_dir = 1;
    struct {
        int n;
        float v, h;
    } rows[] = {{10, 1.25f / 25.0f * 15.0f, 1.0f / 25.0f * 15.0f}, {24, 1.25f / 25.0f, 1.0f / 25.0f}, {25, 0.0f, 0.0f}};
    for (const auto &r : rows) {
        Paused = r.n;
        drawn.boxes.clear();
        DrawPanel();
        ASSERT_EQ(drawn.count(99), 1) << r.n;
        ASSERT_EQ(drawn.count(98), 1) << r.n;
        for (const omtest::panel_box_s &box : drawn.boxes) {
            if (box.id == 99) {
                EXPECT_NEAR(box.m.m[12], 0.0f, 1e-6) << r.n;
                EXPECT_NEAR(box.m.m[13], -r.v * PANEL3DMULY, 1e-5) << r.n << " comes up from below";
                EXPECT_NEAR(box.m.m[14], PAUSEPANELZ, 1e-6);
            } else if (box.id == 98) {
                EXPECT_NEAR(box.m.m[12], r.h * PANEL3DMULX, 1e-5) << r.n << " comes in from the right";
                EXPECT_NEAR(box.m.m[13], 0.0f, 1e-6) << r.n;
            }
        }
    }
    pause_dir = 0;
    // The gems page: its crate and bonus gems with the crate gem's letter.
    const char saved_letter = CLetter[119];
    CLetter[119] = 'k';
    Game.crate_gems = 3;
    Game.bonus_gems = 2;
    Game.gems = 17;
    Paused = 25;
    pausestats_frame = 2 * 150;
    texts.clear();
    DrawPanel();
    const text_s *total = text_at("+5 k =");
    ASSERT_TRUE(total);
    EXPECT_FLOAT_EQ(total->x, PAUSEPANELX);
    EXPECT_FLOAT_EQ(total->y, 0.0f);
    EXPECT_TRUE(find_text("17"));
    EXPECT_TRUE(find_text("46"));
    CLetter[119] = saved_letter;
    pausestats_frame = 0;
}

// A head waiting by the lives counter blinks: hidden for the middle half of
// every quarter second; flying in and sliding into the counter it shows.
TEST_F(PanelFrame, AWaitingHeadBlinks)
{
    omtest::panel_row_s head(17);
    ResetPanelDebris();
    struct {
        float time;
        bool shown;
    } rows[] = {{0.2f, true},  {0.3f, true},  {0.32f, false}, {0.4f, false},
                {0.44f, true}, {0.55f, true}, {0.6f, false},  {1.1f, true}};
    for (const auto &r : rows) {
        PDeb[0] = pdeb_s{};
        PDeb[0].info = &PDebInfo[2];
        PDeb[0].kind = 2;
        PDeb[0].object = 17;
        PDeb[0].scale = 0.2f;
        PDeb[0].active = 1;
        PDeb[0].time = r.time;
        drawn.boxes.clear();
        DrawPanelDebris__retail();
        EXPECT_EQ(drawn.count(17), r.shown ? 1 : 0) << r.time;
    }
    ResetPanelDebris();
}

// The boss bar's fill is current / maximum held to 0..1: over the maximum
// it is full, below 0 empty; the frame keeps its width.
TEST_F(PanelFrame, TheBossBarFillsByTheShareLeftWithinItsFrame)
{
    omtest::panel_row_s frame(185), bar(187);
    static const struct {
        int current, maximum;
        float share;
    } rows[] = {{2, 4, 0.5f}, {4, 4, 1.0f}, {5, 4, 1.0f}, {0, 4, 0.0f}, {-1, 4, 0.0f}, {1, 3, 1.0f / 3.0f}};
    for (const auto &r : rows) {
        drawn.boxes.clear();
        BossBar__retail(0.2f, 0.7f, 1.0f, 0.6f, 0.08f, r.current, r.maximum);
        ASSERT_EQ(drawn.ids(), (std::vector<int>{185, 187})) << r.current;
        const float *f = drawn.boxes[0].m.m, *b = drawn.boxes[1].m.m;
        float fw = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), bw = sqrtf(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        EXPECT_NEAR(bw / fw, r.share, 1e-5f) << r.current << "/" << r.maximum;
        float fh = sqrtf(f[4] * f[4] + f[5] * f[5] + f[6] * f[6]), bh = sqrtf(b[4] * b[4] + b[5] * b[5] + b[6] * b[6]);
        EXPECT_NEAR(bh, fh, 1e-5f) << "the bar is the frame's height";
    }
}

TEST(Credits, TheListIsTimedAndDrawnWhileInView)
{
    credit_s saved[4];
    memcpy(saved, Credit, sizeof saved);
    Credit[0] = {"HEADING", 3, 100};
    Credit[1] = {nullptr, 0, 60};
    Credit[2] = {"NAME", 0, 50};
    Credit[3] = {nullptr, 0, 0};
    InitCredits();
    EXPECT_EQ(CREDITCOUNT, 3);
    EXPECT_NEAR(credit_time, (0.2f + 0.12f + 0.1f + 2.0f) / 0.333f, 1e-4);
    Game.language = 0;
    texts.clear();
    GameTimer.seconds = 0.0f;
    DrawCredits();
    ASSERT_EQ(texts.size(), 2u) << "a blank line takes its height but draws nothing";
    EXPECT_EQ(texts[0].text, "HEADING");
    EXPECT_FLOAT_EQ(texts[0].y, -1.0f);
    EXPECT_EQ(texts[0].align, FONT3D_TOP);
    EXPECT_EQ(texts[0].colour, 3);
    EXPECT_FLOAT_EQ(texts[1].y, -1.0f - 0.2f - 0.12f);
    EXPECT_FLOAT_EQ(texts[1].sx, 0.5f);
    EXPECT_FLOAT_EQ(texts[1].sz, 1.0f);
    // Just over 8 seconds on, the heading has left the top.
    texts.clear();
    GameTimer.seconds = 8.2f;
    DrawCredits();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "NAME");
    // An empty list still gives the two screens of scrolling.
    Credit[0] = {nullptr, 0, 0};
    InitCredits();
    EXPECT_EQ(CREDITCOUNT, 0);
    EXPECT_NEAR(credit_time, 2.0f / 0.333f, 1e-4);
    memcpy(Credit, saved, sizeof saved);
    GameTimer.seconds = 0.0f;
}

} // namespace
