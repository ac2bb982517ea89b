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

// The main loop leaves at the end of this frame without a fade-out.
void instant_change(void)
{
    fadeval = 255;
    fade_rate = 0;
    fadehack = 0;
    om_level.steady = 0;
}

void enter(int id)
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
    new_level = id;
    Hub = HubFromLevel(id);
    instant_change();
}

bool steerable(void)
{
    return bgload_complete != 0 && fadeval == 0 && (new_level == -1 || cutmovie == 0) && new_mode == -1 &&
           cutmovie <= 0 && Demo == 0 && editor_active == 0;
}

} // namespace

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
    if (!act)
        return;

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

    // A request replaced between the read and the swap waits for the next poll.
    int lv = SDL_GetAtomicInt(&om_level.request);
    if (lv >= 1 && SDL_CompareAndSwapAtomicInt(&om_level.request, lv, 0)) {
        int id = lv - 1;
        om_level.entered = id;
        om_level.arrival_due = id == om_level.arrival ? 1 : 0;
        enter(id);
        return;
    }

    // The level just entered began with a cut sequence: the route goes on
    // in play at once. A loading screen whose fade has ended before its load
    // swaps steady frames after the load and before the mode starts, and the
    // mode's set-up clears a change written there: the game is then still
    // where it was, and the level is asked for again rather than lost.
    if (om_level.entered >= 0) {
        int id = om_level.entered;
        om_level.entered = -1;
        if (GameMode == 1 && Level == id) {
            new_mode = 0;
            instant_change();
        } else if (Level != id && id != LID_TITLE && new_level == -1) {
            SDL_LogDebug(OM_LOG_GAME, "level %d was asked for before the mode began; asking again", id);
            SDL_CompareAndSwapAtomicInt(&om_level.request, 0, id + 1);
        }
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
