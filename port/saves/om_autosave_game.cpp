// The game's side of autosave: what a checkpoint stores of the game record
// and when the game is being played. Kept apart from autosave itself, which
// runs in every mode of the program and links no game code.
#include "port/saves/om_autosave.h"

#include <string.h>

#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "port/host/sdl3/om_sdl3.h"

static void om_autosave_game_recount(uint8_t *record)
{
    om_saves_recount((game_s *)(void *)record);
}

void om_saves_recount(game_s *record)
{
    // The relic counters the recount also sets belong to the game being
    // played, whatever record is counted.
    int32_t platinum = platinum_relics, gold = gold_relics, sapphire = sapphire_relics;
    CalculateGamePercentage(record);
    platinum_relics = platinum;
    gold_relics = gold;
    sapphire_relics = sapphire;
}

bool om_autosave_game_facts(om_autosave_game_s *out, int kind)
{
    out->playing = !Demo && !editor_active && GameMode != 1 && Cursor.menu != MENU_TIME_NAME && Cursor.menu != MENU_NAME;
    out->changing = new_level != -1 || new_mode != -1 || new_lev_flags != 0;
    out->level = Level;
    out->movie = cutmovie;
    out->menu = Cursor.menu;
    out->recount = om_autosave_game_recount;
    game_s g = Game;
    g.empty = 0;
    if (cutmovie == -1 && Level < LID_GAMEOVER) {
        // The counters run ahead of the record during a level; a movie or
        // the game-over scene has counters of its own, not the player's.
        g.lives = (uint8_t)SDL_clamp((int)plr_lives.value, 0, 99);
        g.grobos = (uint8_t)SDL_clamp((int)plr_grobos.value, 0, 99);
    }
    if (kind && Level >= 0 && Level < LID_PROGRESS)
        g.level[Level].flags |= new_lev_flags;
    memcpy(out->record, &g, OM_GAME_SIZE);
    return true;
}
