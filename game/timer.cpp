// The game's timers, counted in ticks, the per-tick timing pass and the
// time trials with their best-time tables.
#include "game/timer.h"

#include "game/creature.h"
#include "game/cut.h"
#include "game/font3d.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "game/text.h"
#include "game/vehicle.h"
#include "ka3d/kacamera.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_services.h"
#include "port/host/om_hz.h"
#include "port/host/sdl3/om_sdl3.h"

#include <string.h>

// ---------------------------------------------------------------- timers and time trials

gtimer_s MenuTimer;
gtimer_s TimeTrialTimer;
int32_t TimeTrial;
// Seconds still to wait before the trial clock runs; GameTiming leaves TimeTrialTimer alone until
// this has reached 0.
float TimeTrialWait;
// Ticks of the running trial, counted through the wait and after the finish as well.
int32_t timetrial_frame;
int32_t clock_ok;
int32_t tt_flash;
float start_time;
// Two chained counts in seconds, each idle once its time equals its duration: check_time reaching
// its end restarts point_time from 0.
float check_time, check_duration, point_time, point_duration;
int32_t finish_frame;
// The row of the level's table that the last time took, 0 to 2, or 3 when it took none.
int32_t newleveltime_slot;
int32_t bonus_frame;
int16_t PANELGROBOYROT;
int16_t PANELCRATEYROT;
int16_t panel_head_xrot;
int16_t panel_head_yrot;
// Ticks for which the panel items stay forced; GameTiming counts them down and hands them to
// UpdatePanelItem.
int32_t force_panel_grobo_update;
int32_t force_panel_crate_update;
int32_t force_panel_lives_update;
int32_t force_panel_items_update;
int32_t FlyingLevelExtro;
panelcount_s plr_crates, plr_lives, plr_crystal, plr_crategem, plr_bonusgem;
int32_t plr_items;
kavec_s TTScrPos;
float tt_sx, tt_sy;
// The parts of the time MakeTimeI last split, set even when it gets no text buffer.
int32_t temp_hours, temp_minutes, temp_seconds, temp_tenths, temp_hundredths;


// The game's tick in seconds; single precision, as the console held it.
static float tick_dt(void) { return om_hz == 60 ? 1.0f / 60.0f : 0.02f; }

void ResetTimer(gtimer_s *timer) { *timer = gtimer_s{}; }

// Both rates add up to 300 ticks a second (60 x 5 or 50 x 6), so times counted at either rate
// compare directly and MakeTimeI needs no rate.
void UpdateTimer(gtimer_s *timer)
{
    uint32_t step = om_hz == 60 ? 5 : 6;
    float dt = tick_dt();
    timer->frame++;
    timer->ticks += step;
    timer->subticks += step;
    // One subtraction is enough, as a step is far shorter than a second. The remainder is kept,
    // here and in fraction, so that no time is lost at the wrap.
    if (timer->subticks >= 300)
        timer->subticks -= 300;
    timer->seconds += dt;
    timer->fraction += dt;
    if (timer->fraction >= 1.0f)
        timer->fraction -= 1.0f;
}

void ResetTimeTrial(void)
{
    TimeTrial = 0;
    ResetTimer(&TimeTrialTimer);
    TimeTrialWait = 0.0f;
    timetrial_frame = 0;
    clock_ok = PLAYERCOUNT != 0 && plr_items == 0;
}

// The start of a life and the end of a pause leave the menu the same way:
// the save page and (at 50 Hz) "GAME LOADED" stay one more second, any other
// menu closes.
void SettleCursor(void)
{
    cursor_s &c = Cursor;
    bool close = true;
    // A page that has had its wait and has no next menu closes now; without this test first, menu
    // 19 would be given another second each time.
    if (c.next_menu == -1 && c.waited != 0) {
        close = true;
    } else if (c.menu == 19 || (c.menu == 22 && om_hz == 50)) {
        c.wait = c.wait_start = (uint8_t)om_hz;
        c.next_menu = -1;
        close = false;
    }
    if (!close)
        return;
    ResetTimer(&MenuTimer);
    c.input_wait = 0;
    c.menu = c.next_menu = c.value = -1;
    c.wait = 0;
}

// The level finish's state of the player: 0 running, 1 finished, 2 a race
// finished without winning.
static int player_finished(void) { return PlrState.finished; }

static void step_panel(int32_t *force) { if (*force) (*force)--; }

void GameTiming(void)
{
    int full = om_hz == 60 ? 30 : 25;
    int rate = om_hz;
    float dt = tick_dt();
    // Paused ramps between 0 and full over half a second (30 ticks at 60 Hz, 25 at 50 Hz), with
    // pause_dir 1 going up and 2 going down. The menu is settled and the game resumed only when
    // the ramp is back at 0.
    if (pause_dir == 1) {
        if (++Paused >= full) {
            Paused = full;
            pause_dir = 0;
        }
    } else if (pause_dir == 2) {
        if (--Paused <= 0) {
            Paused = 0;
            pause_dir = 0;
            SettleCursor();
            ResumeGame();
        }
    }
    if (Paused) {
        // During the ramp neither GameTimer nor PauseTimer advances; pause time counts only once
        // the pause is complete.
        if (Paused == full) {
            UpdateTimer(&PauseTimer);
            pausestats_frame++;
        }
    } else {
        UpdateTimer(&GameTimer);
        step_panel(&force_panel_grobo_update);
        step_panel(&force_panel_crate_update);
        step_panel(&force_panel_lives_update);
        step_panel(&force_panel_items_update);
        // Holding the button renews the counters to one second each tick, so the panel stays for a
        // second after release. This comes before the UpdatePanelItem calls so that they see it in
        // the same tick.
        if (Pad[0] && (Pad[0]->buttons & 0x10) && GameMode != 1) {
            force_panel_grobo_update = force_panel_lives_update = force_panel_items_update = rate;
            if (!TimeTrial && LDATA->hub != -1)
                force_panel_crate_update = rate;
        }
        UpdatePanelItem(&plr_grobos, force_panel_grobo_update, 1);
        UpdatePanelItem(&plr_crates, force_panel_crate_update, 0);
        UpdatePanelItem(&plr_lives, force_panel_lives_update, 1);
        UpdatePanelItem(&plr_crystal, force_panel_items_update, 1);
        UpdatePanelItem(&plr_crategem, force_panel_items_update, 1);
        UpdatePanelItem(&plr_bonusgem, force_panel_items_update, 1);
        if (check_time < check_duration) {
            check_time += dt;
            if (check_time >= check_duration) {
                // Held exactly at the duration, so this block stops running and point_time is
                // restarted only once.
                check_time = check_duration;
                point_time = 0.0f;
            }
        }
        if (point_time < point_duration) {
            point_time += dt;
            if (point_time > point_duration)
                point_time = point_duration;
        }
        if (start_time > 0.0f) {
            start_time -= dt;
            if (start_time < 0.0f)
                start_time = 0.0f;
        }
        if (TimeTrial) {
            if (TimeTrialWait > 0.0f) {
                // The sound repeats every 15 ticks at 60 Hz or 12 at 50 Hz, about four times a
                // second.
                if (timetrial_frame % (om_hz == 60 ? 15 : 12) == 0)
                    GameSfx(78, nullptr);
                TimeTrialWait -= dt;
                if (TimeTrialWait < 0.0f)
                    TimeTrialWait = 0.0f;
            } else if (player_finished() == 0 && FlyingLevelExtro == 0) {
                // Reached only from the tick after the wait has run out; a finish or a nonzero
                // FlyingLevelExtro freezes the time.
                UpdateTimer(&TimeTrialTimer);
            }
            timetrial_frame++;
        }
        if (Bonus == 2)
            bonus_frame++;
        // Steps are chosen per rate for a near equal speed: 1638 x 60 and 1985 x 50 are both about
        // one and a half turns a second, and the crate's make half a turn. The 16-bit cast wraps
        // the angle at a full turn.
        PANELGROBOYROT = (int16_t)(PANELGROBOYROT - (om_hz == 60 ? 1638 : 1985));
        PANELCRATEYROT = (int16_t)(PANELCRATEYROT - (om_hz == 60 ? 546 : 655));
        panel_head_xrot = panel_head_yrot = 0;
        uint32_t f = GameTimer.frame;
        // Half a second into level 26 or three seconds into level 13. The test is for one exact
        // frame, and paused ticks do not get here, so the sound is not repeated. Each language has
        // its own sound, counted from 199.
        if ((Level == 26 && f == (om_hz == 60 ? 30u : 25u)) || (Level == 13 && f == (om_hz == 60 ? 180u : 150u))) {
            gamesfx_channel = 4;
            GameSfx(199 + Game.language, nullptr);
        }
        // After a finish with state 1 the flag is on for about three quarters of each second: 45
        // of 60 ticks, or 37 of 50.
        tt_flash = TimeTrial && player_finished() == 1 && finish_frame % rate <= (om_hz == 60 ? 44 : 36);
    }
    // These run whether paused or not, as the menus and the sound go on during a pause.
    UpdateTimer(&MenuTimer);
    UpdateTimer(&GlobalTimer);
    Update3DFontObjects();
    GameAudioUpdate();
}

static bool time_empty(const time_s &e) { return e.itime == 0; }
// A time of 0 marks a free row, which any time takes. An equal time also counts as beaten, so the
// newer one goes above the older.
static bool time_beaten(const time_s &e, uint32_t t) { return time_empty(e) || (uint32_t)e.itime >= t; }

static void time_set(time_s &e, uint32_t t, const char *name)
{
    e.itime = (int32_t)t;
    SDL_strlcpy(e.name, name, sizeof e.name);
}

// Inserts t into the level's three rows, fastest first, and leaves the row taken in
// newleveltime_slot. With rows 9000, 12000 and free, a time of 10000 fails against the first,
// takes row 1 and pushes 12000 down to row 2.
void NewLevelTime__retail(uint32_t t)
{
    // Only the progress levels have a table in the game record.
    if (Level < 0 || Level >= LID_PROGRESS) {
        newleveltime_slot = 3;
        return;
    }
    time_s *e = Game.level[Level].time;
    int lang = Game.language < 6 ? Game.language : 0;
    if (time_beaten(e[0], t)) {
        // The rows move from the bottom up; the other order would copy the first row over both.
        e[2] = e[1];
        e[1] = e[0];
        time_set(e[0], t, "___");
        newleveltime_slot = 0;
        // A free row that moved down brought the name of its old place with it, so it gets the
        // name of its new one. The same holds for the third row below.
        if (time_empty(e[1]))
            SDL_strlcpy(e[1].name, PlaceName3[1 * LANGUAGES + lang], sizeof e[1].name);
    } else if (time_beaten(e[1], t)) {
        e[2] = e[1];
        time_set(e[1], t, "___");
        newleveltime_slot = 1;
    } else if (time_beaten(e[2], t)) {
        time_set(e[2], t, "___");
        newleveltime_slot = 2;
        // Nothing moved down here, so no free row needs its name renewed.
        return;
    } else {
        newleveltime_slot = 3;
        return;
    }
    if (time_empty(e[2]))
        SDL_strlcpy(e[2].name, PlaceName3[2 * LANGUAGES + lang], sizeof e[2].name);
}

void DefaultTimeTrialNames__retail(int all)
{
    // Any language beyond the six, such as 99, uses the English column, since it would index
    // outside the place names.
    int lang = Game.language < 6 ? Game.language : 0;
    for (level_s &l : Game.level)
        for (int i = 0; i < 3; i++) {
            char *name = l.time[i].name;
            // Without all, only names starting with 1 to 3 are rewritten, in the current language:
            // "2ND" gives place 1. An entry such as "___" falls outside the range and is kept.
            int place = all ? i : name[0] - '1';
            if (place < 0 || place > 2)
                continue;
            SDL_strlcpy(name, PlaceName3[place * LANGUAGES + lang], sizeof l.time[i].name);
        }
}

// ---------------------------------------------------------------- the clock creature

void ClockOff(void)
{
    for (int i = 1; i <= 8; i++) {
        creature_s &c = Character[i];
        if (c.used && c.obj.character == CLOCK_CREATURE)
            KillItem(&c.obj);
    }
    clock_ok = 0;
}

// The first clock in slots 1 to 8, or null when there is none, which callers must check.
creature_s *FindClock(void)
{
    for (int i = 1; i <= 8; i++) {
        creature_s &c = Character[i];
        if (c.used && c.obj.character == CLOCK_CREATURE)
            return &c;
    }
    return nullptr;
}

// The level row's flag of the levels whose trial clock rests in the middle.
enum { LDATA_CLOCK_MIDDLE = 0x0200 };

void StartTimeTrial(kavec_s *position, int take_clock)
{
    TimeTrial = 1;
    cp_iALONG = cp_iRAIL = -1;
    GameSfx(76, nullptr);
    if (take_clock)
        ClockOff();
    kavec_s screen;
    KaCameraTransformScreenClip(&screen, position, 1, nullptr);
    TTScrPos = screen;
    // Turns screen depth into the panel's depth: 1 becomes 0, and 0.9 becomes about TEXTZMUL.
    TTScrPos.z = TEXTZMUL / 0.1f * (1.0f - screen.z);
    TTScrPos.x *= om_wide.x_scale;
    // The gem path's barrier closes the way while the trial runs.
    kaspecial_s *barrier = ObjTab[OBJTAB_GEM_BARRIER].obj.special;
    if (barrier && barrier->instance)
        barrier->instance->flags.bits |= KAINST_ENABLED;
    if (Level == 29)
        tt_sx = -0.1f;
    else if ((LDATA->flags & LDATA_CLOCK_MIDDLE) || Level == 28)
        tt_sx = 0.0f;
    else
        tt_sx = 0.6f;
    tt_sy = -0.85f;
}

// ---------------------------------------------------------------- time texts

int MakeTimeI(int32_t time, int with_hours, char *text)
{
    // Splits a count of 300 ticks a second, with negative times held to 0. For 12345 ticks that is
    // 41 seconds and 15 hundredths, written "0:41.15".
    int32_t t = time > 0 ? time : 0;
    temp_hours = t / 1080000;
    temp_minutes = t / 18000;
    // Without hours the minutes run on past 59, so a long time still shows in full.
    if (with_hours)
        temp_minutes %= 60;
    temp_seconds = t / 300 % 60;
    temp_hundredths = t / 3 % 100;
    temp_tenths = temp_hundredths / 10;
    // A null text is allowed: the caller then wants only the temp_ values. Otherwise text must
    // have room for 16 bytes.
    if (!text)
        return 0;
    SDL_snprintf(text, 16, "%i:%c%c.%c%c", (int)temp_minutes, '0' + temp_seconds / 10, '0' + temp_seconds % 10,
                 '0' + temp_hundredths / 10, '0' + temp_hundredths % 10);
    if (Game.language == 99)
        AddSpacesIntoText(text, 16, SPACE_ALL); // the 16 bytes the time was written in
    return (int)strlen(text);
}

// Seconds x 300, truncated. A time beyond the 32-bit count (or not a number)
// has no conversion of its own: it is held to the count's ends.
int MakeTimeF(float seconds, int with_hours, char *text)
{
    float t = seconds * 300.0f;
    // The negated test also sends a NaN to 0. The upper limit is 2 to the 31st, because INT32_MAX
    // itself has no exact float, and it must be checked before the cast.
    int32_t ticks = !(t > 0.0f) ? 0 : t >= 2147483648.0f ? INT32_MAX : (int32_t)t;
    return MakeTimeI(ticks, with_hours, text);
}

void MakeLevelTimeString(const time_s *entry, char *text)
{
    char time[32];
    MakeTimeI(entry->itime, 0, time);
    const char *name = om_saves_services.time_text(entry->name);
    // The caller's text must have room for 64 bytes; a longer line is cut.
    SDL_snprintf(text, 64, Game.language == 99 ? "%s  %s" : "%s %s", name, time);
}

// ---------------------------------------------------------------- the bonus payout

void BonusTiming(creature_s *player)
{
    // A death in the round loses the bonus fruit: they still fly off, but
    // as debris that counts nothing.
    bool lost = Bonus == 2 && player->obj.dead;
    if (Bonus != 3 && Bonus != 4 && !lost)
        return;
    float dt = tick_dt();
    bonus_finish_frame++;
    // Fruit are paid out one at a time: one leaves, the delay runs down, then the next goes. While
    // the last delay runs the wait is set again, so its half second starts only after that.
    if (bonus_grobo_delay != 0) {
        bonus_grobo_delay--;
        if (plr_bonus_grobos.value == 0)
            bonus_grobo_wait = 0.5f;
    } else if (plr_bonus_grobos.value != 0) {
        // The delay must reach 0 before the next tick pays, so fruit leave every 7 ticks at 60 Hz
        // or every 6 at 50 Hz.
        bonus_grobo_delay = (uint8_t)(om_hz == 60 ? 6 : 5);
        if (lost) {
            AddPanelDebris(BONUSGROBOOBJSX, BONUSPANELSY, 1, 1.0f, 1);
            GameSfx(25, nullptr);
        } else {
            plr_grobos.value++;
            AddPanelDebris(BONUSGROBOOBJSX, BONUSPANELSY, 0, 1.0f, 1);
        }
        if (--plr_bonus_grobos.value == 0)
            bonus_grobo_wait = 0.5f;
    } else if (bonus_grobo_wait > 0.0f) {
        bonus_grobo_wait -= dt;
        if (bonus_grobo_wait < 0.0f)
            bonus_grobo_wait = 0.0f;
    }
    plr_bonus_grobos.shown = plr_bonus_grobos.value;
    // Lives follow the same pattern on counters of their own, alongside the fruit but much slower,
    // about one and a half seconds apart.
    if (bonus_life_delay != 0) {
        bonus_life_delay--;
        if (bonus_lives == 0)
            bonus_lives_wait = 0.5f;
    } else if (bonus_lives == 0) {
        if (bonus_lives_wait > 0.0f) {
            bonus_lives_wait -= dt;
            if (bonus_lives_wait < 0.0f)
                bonus_lives_wait = 0.0f;
        }
    } else {
        bonus_life_delay = (uint8_t)(om_hz == 60 ? 90 : 75);
        // After a death the lives still count down, but nothing flies to the panel.
        if (!lost)
            AddPanelDebris(BONUSLIVESOBJSX, BONUSPANELSY, 4, BONUSLIFESCALE, 1);
        if (--bonus_lives == 0)
            bonus_lives_wait = 0.5f;
    }
}
