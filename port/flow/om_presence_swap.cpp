// The game-state snapshot: the game thread's copy at every screen swap.
#include "port/flow/om_presence.h"

#include <string.h>

#include "game/bgload.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/text.h"
#include "port/flow/om_presence_state.h"
#include "port/host/om_services.h"

namespace {

enum { PROGRESS_LEVELS = 35, HUBS = 6 };

// Readers print these texts as they are: only printable ASCII stays, other
// bytes (accented and double-byte letters) are dropped, not replaced.
void copy_text(char (&out)[40], const char *text)
{
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)text; p && *p && n < sizeof out - 1; p++)
        if (*p >= 32 && *p <= 126)
            out[n++] = (char)*p;
    out[n] = '\0';
}

void fill(om_presence_s *s)
{
    memset(s, 0, sizeof *s);
    s->valid = 1;
    s->level = Level;
    s->hub = Hub;
    s->mode = GameMode;
    s->cutmovie = cutmovie;
    s->menu = Cursor.menu;
    s->bonus = Bonus;
    s->paused = Paused != 0;
    s->loading = bgload_complete == 0;
    s->demo = Demo != 0;
    s->time_trial = TimeTrial != 0;
    s->minigame = om_gameplay_services.minigame_playing() ? 1 : 0;
    s->minigame_fruit = mg_grobotot;
    s->minigame_best = (int32_t)om_gameplay_services.minigame_best();
    if (Level >= 0 && Level < LDATA_ROWS) {
        s->level_kind = LData[Level].flags;
        copy_text(s->level_name, LevelName[Level * LANGUAGES]);
    }
    if (Level >= 0 && Level < PROGRESS_LEVELS)
        s->level_progress = Game.level[Level].flags;
    s->percent = Game.percent;
    s->crystals = Game.crystals;
    s->gems = Game.gems;
    s->relics = Game.relics;
    if (Hub >= 0 && Hub < HUBS)
        copy_text(s->hub_name, HubName[Hub * LANGUAGES]);
    copy_text(s->room_word, tNEXARIUM[0]);
}

} // namespace

void om_presence_swap(void)
{
    // Everything is read before the lock is taken: the window thread waits
    // only for the copy.
    om_presence_s s;
    fill(&s);
    SDL_LockSpinlock(&om_presence_lock);
    om_presence_snap = s;
    SDL_UnlockSpinlock(&om_presence_lock);
}
