// The sound trace (--trace-sound): a line of the sound and cutscene state
// at every vblank where it changed, and the capture tool's frame lines. It
// reads the game's cut movie, the sound client's copy of the driver's reply
// and the texture animations, so it lives apart from the trace's vblank
// origin, which tools link without the game.
#include "port/gameplay/om_trace.h"

#include <stdio.h>
#include <string.h>

#include "game/cut.h"
#include "game/main.h"
#include "gamelib/gcutscn.h"
#include "ka3d/katexanm.h"
#include "kasound/kasound.h"
#include "port/host/om_services.h"

// The last state text printed (game thread).
static char om_trace_line[OM_TRACE_LINE];

// The frame the title's texture animation shows: the first environment of
// the registered lists that runs the program "title", -1 for none.
static int title_tex(void)
{
    const katexanimprog_s *title = KaTexAnimProgFind("title");
    if (!title)
        return -1;
    for (const katexanimlist_s *l = ntal_first; l; l = l->next)
        for (const katexanim_s *a = l->list; a; a = a->succ)
            if (a->env && a->env->prog == title)
                return a->env->curtex;
    return -1;
}

// Once the trace has started, a line for every vblank at which the sound and
// cutscene state differs from the last line printed: the sound values are
// the client's copy of the driver's last reply.
void om_trace_sound_vblank(void)
{
    uint32_t v = (uint32_t)om_video_services.vblank_count();
    int32_t relative;
    if (!om_trace_vblank(v, &relative) || !om_trace_sound_on())
        return;
    char keys[7];
    for (int i = 0; i < 6; i++)
        keys[i] = (char)('0' + SOUND_SPUKeyStatus[i] % 10);
    keys[6] = 0;
    char text[OM_TRACE_LINE];
    snprintf(text, sizeof text, "key %s movie %d world %d hold %d on %d req %d busy %d cd %d tex %d", keys,
             (int)cutmovie, (int)cutworldix, (int)cutmovie_hold, (int)cut_on, (int)SOUND_IOP_REQUEST_LOAD,
             (int)SOUND_CD_STATUS, (int)SOUND_STREAM_CD_ACCESS, title_tex());
    if (strcmp(text, om_trace_line) == 0)
        return;
    printf("vblank %d: %s\n", (int)relative, text);
    fflush(stdout);
    memcpy(om_trace_line, text, sizeof text);
}

// The cut movie's scene, the time of its cutscene instance (-1 without one)
// and the title texture's frame.
void om_trace_frame(int32_t relative)
{
    int world = cutworldix;
    const instKAGCUTSCENE_s *inst = world >= 0 && world < CUT_SLOTS ? CutInst[world] : nullptr;
    printf("frame %d: world %d time %.2f tex %d\n", (int)relative, world, inst ? (double)inst->time : -1.0,
           title_tex());
    fflush(stdout);
}
