// The level steering's poll at each screen swap: a requested level is
// applied only while the game is steady, by writing the main loop's
// level-change variables so that the change happens at the end of the frame
// without a fade-out; the route's arrivals are recorded here.
#include "port/flow/om_level.h"

#include "game/bgload.h"
#include "game/cut.h"
#include "game/main.h"
#include "game/text.h"
#include "port/data/om_heap.h"
#include "port/flow/om_level_state.h"
#include "port/host/om_log.h"

namespace {

enum {
    CUTMOVIE_INTRO = 1,
    INTRO_FADE_OUT = 10, // the title's fade-out step
};

bool steerable(void)
{
    return bgload_complete != 0 && fadeval == 0 && (new_level == -1 || cutmovie == 0) && new_mode == -1 &&
           cutmovie <= 0 && Demo == 0 && editor_active == 0;
}

// A movie chosen at the title is followed by the title again: once it runs,
// nothing more is chained after it; once it has ended it is forgotten.
void await_movie(void)
{
    if (om_cut.movie <= 0)
        return;
    if (cutmovie == om_cut.movie) {
        om_cut.started = 1;
        next_cut_movie = 0;
    } else if (om_cut.started) {
        om_cut.movie = -1;
    }
}

// A hub cut is started on the hub in play, seen running, and once the hub is
// in play again the game goes back where the cut was asked from. True when
// the poll ends here.
bool hub_cut(bool act)
{
    if (om_cut.hub_cut < 0)
        return false;
    if (Level == LID_HUB && cutmovie < 0 && GameMode == 1 && gamecut == om_cut.hub_cut) {
        om_cut.started = 1;
        return false;
    }
    if (!act || cutmovie >= 0 || GameMode != 0)
        return false;
    if (Level != LID_HUB) {
        om_cut.hub_cut = -1;
        return false;
    }
    if (!om_cut.started) {
        gamecut = om_cut.hub_cut;
        Hub = -1;
        new_mode = 1;
        om_level_instant();
        return true;
    }
    om_cut.hub_cut = -1;
    if (om_cut.hub_cut_return == LID_HUB)
        return false;
    om_cut.route_level = om_cut.hub_cut_return;
    om_level_go(om_cut.hub_cut_return);
    return true;
}

// The level just entered, checked once more.
void follow_up(void)
{
    int id = om_level.entered;
    om_level.entered = -1;
    // The title scene as a level is played at the title's row.
    int at = id == OM_LEVEL_TITLE_AS_LEVEL ? LID_TITLE : id;
    if (GameMode == 1 && Level == LID_SPACE && gamecut_newlevel == id) {
        // The game put a space cut of its own before the level.
        om_level_enter(id);
    } else if (GameMode == 1 && Level == at) {
        // The level began with a cut sequence: the route goes on in play.
        new_mode = 0;
        om_level_instant();
    } else if (Level != at && id != LID_TITLE && new_level == -1) {
        // A loading screen whose fade has ended before its load swaps steady
        // frames after the load and before the mode starts, and the mode's
        // set-up clears a change written there: the game is then still where
        // it was, and the level is asked for again rather than lost.
        SDL_LogDebug(OM_LOG_GAME, "level %d was asked for before the mode began; asking again", id);
        SDL_CompareAndSwapAtomicInt(&om_level.request, 0, id + 1);
    }
}

} // namespace

void om_level_instant(void)
{
    fadeval = 255;
    fade_rate = 0;
    fadehack = 0;
    om_level.steady = 0;
}

void om_level_go(int id)
{
    new_level = id;
    Hub = HubFromLevel(id);
    om_level_instant();
}

void om_level_enter(int id)
{
    if (cutmovie == 0) {
        // The title movie is set up or playing: the loop turned the title
        // into the hub before it and loads Level when the movie ends.
        if (id == LID_TITLE)
            return;
        if (id == OM_LEVEL_TITLE_AS_LEVEL)
            id = LID_TITLE;
        Level = id;
    }
    om_level_go(id);
}

Sint32 om_level_current(void)
{
    if (cutmovie == 0)
        return LID_TITLE;
    return Level == LID_TITLE ? OM_LEVEL_TITLE_AS_LEVEL : Level;
}

void om_level_poll(void)
{
    // A request is acted on only at the second steerable poll in a row, and
    // never in the poll right after a change made here.
    bool now = steerable();
    bool act = now && om_level.steady;
    om_level.steady = now ? 1 : 0;

    if (now && Level != om_level.logged_level) {
        om_level.logged_level = Level;
        const char *name = om_level_name(Level);
        SDL_LogInfo(OM_LOG_GAME, "level %d: %s", (int)Level, name ? name : "?");
    }
    await_movie();
    if (hub_cut(act) || !act)
        return;

    int lv = SDL_GetAtomicInt(&om_level.request);
    int cv = SDL_GetAtomicInt(&om_cut.request);

    // "intro": the title fades out as a menu choice would leave it, the
    // intro movie follows it and the loop goes on to the hub, whose opening
    // cut the follow-up below skips; the route then waits for the hub.
    if (cutmovie == 0 && om_level.intro) {
        om_level.arrival_due = 1;
        om_level.intro = 0;
        om_level.entered = LID_HUB;
        new_level = LID_HUB;
        next_cut_movie = CUTMOVIE_INTRO;
        fade_rate = INTRO_FADE_OUT;
        return;
    }

    // The title scene as a level is loaded from the title movie, the only
    // place the loop loads it from: go to the title first and leave the
    // request for a steady swap of its movie.
    if (lv - 1 == OM_LEVEL_TITLE_AS_LEVEL && cutmovie != 0) {
        om_level_go(LID_TITLE);
        return;
    }

    // A request replaced between the read and the swap waits for the next poll.
    if (lv >= 1 && SDL_CompareAndSwapAtomicInt(&om_level.request, lv, 0)) {
        int id = lv - 1;
        om_level.entered = id;
        om_level.arrival_due = id == om_level.arrival ? 1 : 0;
        om_level_enter(id);
        return;
    }
    if (cv >= 1 && SDL_CompareAndSwapAtomicInt(&om_cut.request, cv, 0)) {
        // The cutscene takes the game elsewhere: a level entered just
        // before it is no longer asked for.
        om_level.entered = -1;
        om_cutscene_start(cv - 1);
        return;
    }

    if (om_level.entered >= 0) {
        follow_up();
        return;
    }

    if (om_level.arrival_due && Level == om_level.arrival && GameMode == 0 && cutmovie < 0) {
        om_level.arrival_due = 0;
        om_level.arrivals[om_level.arrived_count] = {Level, 0, om_heap_gpu()};
        om_level.arrived_count++;
        if (om_level.arrived_count >= om_level.queue_count)
            SDL_SetAtomicInt(&om_level.all_arrived, 1);
        else
            om_level_next();
    }
}
