// gamelib/edanim: see edanim.h. The switch rules and emitters are the
// placed objects' (gamelib/edobj); the animation itself belongs to the scene
// and is advanced by the scene's update. The record count is held to the 64
// records, the rest dropped with a warning.
#include "gamelib/edanim.h"

#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/edbits.h"
#include "gamelib/edfile.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "kamath/kamtx.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_log.h"

// Ties saved records to specials of one registered scene and applies them every tick. The scene
// has to be registered before edanimFileLoad, because each record's name is turned into a special
// index while it is read. edanimUpdateObjects then walks the table: the switch rule changes the
// instance animation first, and the emitters afterwards see the resulting time and flags. The
// record table, the scene pointer and the running frame count are shared globals, so one scene is
// served at a time.
struct animparams_s AnimParams[EDANIM_RECORDS];
struct kagscn_s *edanim_base_scene;
int32_t edanim_next_param;
int32_t edanim_localframecount;
int32_t edanim_nearest = -1, edanim_nearest_param_id = -1;
struct kavec_s edanim_cam_pos;
int32_t edanim_particle_mode, edanim_sound_mode;

static char edanim_desc_name[] = "Anim Editor";
struct edmainreg_s edanimdesc = {nullptr,     nullptr, edanim_desc_name, edanimInit, edanimClose,
                                 edanimEnter, nullptr, nullptr,          nullptr,    nullptr,
                                 EDMAIN_ID('a', 'n', 'i', 'm'), edanimProc, edanimRender};

// Keeps the pointer only, so the scene must outlive its use here. Special indices already held in
// AnimParams refer to the scene that was registered when they were read.
void edanimRegisterBaseScene(struct kagscn_s *scene)
{
    edanim_base_scene = scene;
}

// Only marks the records free; their other fields stay as they were. edanimFileLoad overwrites
// just the records it reads, so this is what retires the leftovers of a longer earlier load.
void edanimParamReset(void)
{
    for (struct animparams_s &p : AnimParams)
        p.special = -1;
    edanim_next_param = 0;
}

// Returns a pointer into the scene's own instance array, or null when the special has no instance.
// The scene must be registered, which both callers test first.
static struct kainstance_s *edanim_instance(int special)
{
    int index = edobj_special_instance(edanim_base_scene, special);
    return index == -1 ? nullptr : &edanim_base_scene->instances[index];
}

static void edanim_read_record(struct animparams_s *p, int version)
{
    // A fresh record: what an older version does not store starts at 0.
    memset(p, 0, sizeof *p);
    // One byte longer than the read, so the name stays terminated even when it fills its whole
    // field.
    char name[EDOBJ_SPECIAL_NAME + 1] = {};
    EdFileRead(name, EDOBJ_SPECIAL_NAME);
    p->special = edbits_find_special(edanim_base_scene, name);
    p->particle_count = EdFileReadInt();
    // The file has no sound count before version 2, and reading one there would shift every later
    // field by four bytes.
    p->sound_count = version >= 2 ? EdFileReadInt() : 0;
    p->switch_type = EdFileReadInt();
    p->switch_id = EdFileReadInt();
    p->switch_var = EdFileReadFloat();
    p->switch_delay = EdFileReadFloat();
    edobj_read_particles(&p->emit, &p->particle_count, 1, version >= 3);
    // Just below 1.0, the time the rewind rule sets. edanimUpdateObjects replaces it after the
    // first emission.
    p->emit.last_time = 0.99f;
    p->sound_count = edobj_held_count(p->sound_count, EDOBJ_EMITTERS, "sounds");
    if (version >= 2)
        edobj_read_sounds(&p->emit, p->sound_count);
    else
        p->sound_count = 0;
    int index = edobj_special_instance(edanim_base_scene, p->special);
    p->platform = p->special == -1 || index == -1 ? -1 : FindPlatInst(index);
    if (version == 4) {
        p->bounce_grav = EdFileReadFloat();
        p->bounce_tension = EdFileReadFloat();
        p->bounce_damping = EdFileReadFloat();
    }
    // Versions without spring values pass the zeros left by the memset.
    if (p->platform != -1)
        PlatInstBounce((unsigned)p->platform, p->bounce_grav, p->bounce_tension, p->bounce_damping);
}

// A failed open or a refused version leaves the records and the editor state untouched. Otherwise
// the records are filled from index 0.
int edanimFileLoad(const char *path)
{
    // Needed before every open, since EdFileClose puts the medium back to 0.
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    if (!EdFileOpen(path, EDFILE_READ))
        return 0;
    int32_t version = EdFileReadInt();
    if (version >= EDANIM_VERSIONS) {
        EdFileClose();
        return 0;
    }
    int32_t n = EdFileReadInt();
    if (n > EDANIM_RECORDS) {
        // With 70 stored records, 64 are read and 6 are reported as dropped.
        SDL_LogWarn(OM_LOG_GAME, "%s holds %d animation records; the %d past the first %d are dropped", path,
                    (int)n, (int)(n - EDANIM_RECORDS), EDANIM_RECORDS);
        n = EDANIM_RECORDS;
    }
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; i++)
        edanim_read_record(&AnimParams[i], version);
    EdFileClose();
    // Cleared before the search below, so that a selection from the previous data cannot end it
    // early.
    edanim_nearest = -1;
    edanim_particle_mode = 0;
    edanim_nearest_param_id = -1;
    edanim_next_param = n;
    edanimDetermineNearestAnim(1.0f);
    return 1;
}

static float edanim_dist2(const struct kamtx_s *m, const struct kavec_s *p)
{
    float dx = m->m[12] - p->x, dy = m->m[13] - p->y, dz = m->m[14] - p->z;
    return dx * dx + dy * dy + dz * dz;
}

// Selects the special closest to edanim_cam_pos, then the first record attached to it. The start
// value is a squared distance that must be beaten: with 1.0, a special 0.5 away scores 0.25 and is
// taken, while one exactly 1 away is not. A negative start accepts the first special that has an
// instance at any distance, and nearer ones then replace it.
void edanimDetermineNearestAnim(float start)
{
    const struct kagscn_s *scene = edanim_base_scene;
    if (!scene)
        return;
    // A selection lying exactly at the camera position is kept, so among several specials at one
    // spot the chosen one does not jump to the lowest index.
    if (edanim_nearest != -1) {
        const struct kainstance_s *inst = edanim_instance(edanim_nearest);
        if (inst && inst->mtx.m[12] == edanim_cam_pos.x && inst->mtx.m[13] == edanim_cam_pos.y &&
            inst->mtx.m[14] == edanim_cam_pos.z)
            return;
    }
    edanim_nearest = -1;
    float best = start;
    for (int i = 0; i < scene->numspecials; i++) {
        const struct kainstance_s *inst = edanim_instance(i);
        if (!inst)
            continue;
        float d = edanim_dist2(&inst->mtx, &edanim_cam_pos);
        if (d < best || (start < 0.0f && edanim_nearest == -1)) {
            best = d;
            edanim_nearest = i;
        }
    }
    edanim_nearest_param_id = -1;
    if (edanim_nearest != -1)
        for (int r = 0; r < EDANIM_RECORDS; r++)
            if (AnimParams[r].special == edanim_nearest) {
                edanim_nearest_param_id = r;
                break;
            }
}

// The length of the scene animation that the state names, or 0 when the
// scene has none for it.
static float edanim_length(const struct kainstanim_s *a)
{
    const struct kagscn_s *scene = edanim_base_scene;
    if (!scene->instanimdata || !scene->instanimdata[a->animnum])
        return 0.0f;
    return scene->instanimdata[a->animnum]->length;
}

// The distance is measured from the position handed in, which the caller takes from the special's
// matrix and not from the moving instance.
static void edanim_rule(struct animparams_s *p, struct kainstanim_s *a, const struct kavec_s *at, float s)
{
    switch (p->switch_type) {
    case EDOBJ_SWITCH_WHILE_ON:
    case EDOBJ_SWITCH_ONCE_ON:
    case EDOBJ_SWITCH_LOOP_ON:
    case EDOBJ_SWITCH_WHILE_NEAR:
    case EDOBJ_SWITCH_ONCE_NEAR:
    case EDOBJ_SWITCH_LOOP_NEAR:
        edobj_switch_rule(a, p->switch_type, p->switch_id, &p->switch_var, p->switch_delay,
                          edobj_player_distance(at), 0, s);
        break;
    case EDANIM_SWITCH_REWIND:
        a->time = 1.0f;
        // With the play flag off, the caller's active test fails in the same tick.
        a->flags &= (uint8_t)~KAINSTANIM_PLAY;
        break;
    case EDANIM_SWITCH_PLAY:
        a->flags |= KAINSTANIM_PLAY;
        break;
    case EDANIM_SWITCH_PLAY_LOOP:
        // Flags are only added here, so a loop flag set earlier also survives the plain play rule.
        a->flags |= KAINSTANIM_PLAY | KAINSTANIM_LOOP;
        break;
    default:
        // The scene's own animation settings rule.
        break;
    }
}

// Whole ticks drive the emitters. A rate of 0 still applies the rules, but runs no particle step
// and leaves the frame count alone.
void edanimUpdateObjects(float s)
{
    struct kagscn_s *scene = edanim_base_scene;
    int whole = om_ee_s32(s);
    for (int r = 0; scene && r < EDANIM_RECORDS; r++) {
        struct animparams_s *p = &AnimParams[r];
        struct kainstance_s *inst = p->special == -1 ? nullptr : edanim_instance(p->special);
        if (!inst)
            continue;
        const struct kaspecial_s *sp = &scene->specials[p->special];
        struct kainstanim_s *a = inst->anim;
        if (a) {
            const struct kavec_s at = {sp->mtx.m[12], sp->mtx.m[13], sp->mtx.m[14]};
            edanim_rule(p, a, &at, s);
            // While an editor mode is on, the selected record's animation is held at its start,
            // overriding what the rule just did.
            if ((edanim_particle_mode || edanim_sound_mode) && r == edanim_nearest_param_id)
                a->time = 1.0f;
        }
        // The offsets are in the special's own frame: its turn and scale are
        // taken out of the moving matrix.
        struct kamtx_s inv, m;
        KaMtxInvRSS(&inv, &sp->mtx);
        KaMtxMul(&m, &inv, a ? &a->mtx : &inst->mtx);
        // Without animation data the length is 0, which no time from 1.0 up is below, so such an
        // instance is not active.
        int active = a && (a->flags & KAINSTANIM_PLAY) && a->time < edanim_length(a);
        // One call per tick with consecutive frame numbers: at frame 10 with two ticks, 10 and
        // then 11.
        for (int k = 0; k < whole; k++)
            edobj_emit_particles(&p->emit, &p->particle_count, &m, active, (int64_t)edanim_localframecount + k);
        int pingpong = a && (a->flags & KAINSTANIM_PINGPONG);
        edobj_emit_sounds(&p->emit, &p->sound_count, &m, edanim_localframecount,
                          (int64_t)edanim_localframecount + whole, a != nullptr, a ? a->time : 0.0f, pingpong);
        // Stored after the sounds are emitted, so the next update still has the previous time to
        // compare with. The negative sign marks a ping-pong animation.
        if (a)
            p->emit.last_time = pingpong ? -a->time : a->time;
    }
    // Advanced once after the loop, so all records see the same frame; it also runs on with no
    // scene.
    edanim_localframecount += whole;
}
