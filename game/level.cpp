// The level runtime's frame: per-life set-up, the per-tick level update,
// the per-level extra drawing and the quick random numbers.
#include "game/level.h"

#include "game/cut.h"
#include "game/font3d.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "game/vehicle.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "port/host/sdl3/om_sdl3.h"

#include <string.h>
#include "game/timer.h"

// ---------------------------------------------------------------- level set-up and update

int32_t force_menu = -1;
int32_t jvostig;
kavec_s lev_ambpos[5];

int qrand(void)
{
    qseed = (int32_t)(((uint32_t)qseed * 9421u + 1u) & 0xFFFFu);
    return qseed;
}

int RotDiff(int a, int b)
{
    int d = (b & 0xFFFF) - (a & 0xFFFF);
    if (d > 32768)
        return d - 65536;
    if (d < -32768)
        return d + 65536;
    return d;
}

void InitGameMode(void)
{
    ResetTimer(&GameTimer);
    ResetTimer(&PauseTimer);
    ResetTimer(&MenuTimer);
    finish_frame = 0;
    pausestats_frame = 0;
    TimeTrial = 0;
    ResetTimer(&TimeTrialTimer);
    TimeTrialWait = 0.0f;
    timetrial_frame = 0;
    clock_ok = PLAYERCOUNT != 0 && plr_items == 0;
    if (force_menu != -1) {
        NewMenu(&Cursor, force_menu, -1, -1);
        force_menu = -1;
    } else if (!(LDATA->flags & LDATA_CREATURES)) {
        start_time = 0.0f;
    } else {
        start_time = 3.0f;
        SettleCursor();
    }
    new_level = -1;
    new_mode = -1;
    ResetPlayer(1);
    ResetTubs();
    plr_lives.value = plr_lives.shown = Game.lives;
    if (Level == 23)
        ResetQUELPOST();
    else if (Level == 25)
        ResetKOBBELIN();
    if ((Level == LID_HUB && GameMode == 1) || Level == LID_SPACE)
        InitGameCut();
}

// The looping ambient sound of each level, at the lev_ambpos entry it
// follows; -1 none.
static int ambient_sound(int *entry)
{
    *entry = 0;
    switch (Level) {
    case 2: return VEHICLECONTROL == 0 ? 200 : -1;
    case 4: case 12: case 20: case 33: return 199;
    case 8: return 203;
    case 14: return 212;
    case 19: return 208;
    case 23: UpdateQUELPOST(); return 205;
    case 25: {
        int id = UpdateKOBBELIN();
        *entry = jvostig;
        return id;
    }
    case 38: return 205;
    default: return -1;
    }
}

void UpdateLevel(void)
{
    kavec_s at{};
    if (player)
        memcpy(&at, player->obj.raw20 + (104 - 20), sizeof at);
    for (kavec_s &p : lev_ambpos)
        p = at;
    int entry;
    int id = ambient_sound(&entry);
    if (id == -1 || entry < 0 || entry >= 5)
        return;
    gamesfx_effect_volume = 24574;
    GameSfxLoop(id, &lev_ambpos[entry]);
}

void DrawLevel(void)
{
    if (Level == 23)
        DrawQUELPOST();
    else if (Level == 25)
        DrawKOBBELIN();
    else if (Level == LID_HUB)
        HubDrawItems();
}
