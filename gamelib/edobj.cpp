// gamelib/edobj: see edobj.h.
//
// Files come from the disc and are trusted no further than the tables they
// fill: the object count is held to the 64 slots (the rest are dropped with
// a warning), a special index to the scene's specials, a game switch id to
// the 128 switches. A waypoint that would reach the next one in less than a
// frame takes one frame: the path's curve would otherwise hold two keys on
// one frame and divide by the zero between them. A periodic sound whose
// period is below one frame plays every frame instead of dividing by zero.
#include "gamelib/edobj.h"

#include <math.h>
#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/debris.h"
#include "gamelib/edbits.h"
#include "gamelib/edfile.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/karndr.h"
#include "kacore/kaerror.h"
#include "kamath/kamtx.h"
#include "kamath/kavec.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_log.h"

// Turns the placed-object records of a level file into moving scene instances, runs them each tick
// and draws them. One slot number selects the same object in ObjectPath, ObjectInstance,
// ObjectInstAnim and ObjectAnim, and a gobj of -1 in the instance marks the slot free. The load
// reads the records first, then resolves each special and converts its waypoints into curves and a
// platform. A tick applies the switch rule, advances the time, evaluates the curves into a matrix
// and runs the emitters with it; drawing uses the matrix left there. The base scene must be
// registered before the load.
#define EDOBJ_SRC "gamelib/edobj.cpp"

struct objectpath_s ObjectPath[EDOBJ_OBJECTS];
struct kainstance_s ObjectInstance[EDOBJ_OBJECTS];
struct kainstanim_s ObjectInstAnim[EDOBJ_OBJECTS];
// Built the first time a slot needs curves and kept after that; edobj_anim_set hands the same data
// out again for later levels.
struct kaanimdata_s *ObjectAnim[EDOBJ_OBJECTS];
struct kagscn_s *edobj_base_scene;
int32_t edobj_next_instance;
float edobj_localframecount;
int32_t edobj_nearest = -1;
struct kavec_s edobj_cam_pos;
int32_t edobj_particle_mode, edobj_sound_mode, edobj_waypoint_mode, edobj_copy_mode;

static char edobj_desc_name[] = "Object Editor";
struct edmainreg_s edobjdesc = {nullptr,    nullptr, edobj_desc_name, edobjInit, edobjClose,
                                edobjEnter, nullptr, nullptr,         nullptr,   nullptr,
                                EDMAIN_ID('o', 'b', 'j', 't'), edobjProc, edobjRender};

// ---------------------------------------------------------------- shared helpers

int edobj_special_instance(const struct kagscn_s *scene, int special)
{
    // The index comes from subtracting pointers, which has a meaning only inside the scene's
    // instance array, so a pointer outside it is turned into -1 first.
    if (!scene || special < 0 || special >= scene->numspecials || !scene->specials || !scene->instances)
        return -1;
    const struct kainstance_s *inst = scene->specials[special].instance;
    if (!inst || inst < scene->instances || inst >= scene->instances + scene->numinstances)
        return -1;
    return (int)(inst - scene->instances);
}

// With a max of 8, a count of 12 becomes 8 and -2 becomes 0, so callers can use the result as a
// loop bound over a fixed array.
int32_t edobj_held_count(int32_t n, int32_t max, const char *what)
{
    if (n > max) {
        KaDebugMsgProlog(EDOBJ_SRC, __LINE__)("%d %s cut to %d", (int)n, what, (int)max);
        return max;
    }
    return n < 0 ? 0 : n;
}

static int edobj_switch_on(int id)
{
    // An id outside the table counts as off. That includes -1, which a record without a switch
    // carries.
    return id >= 0 && id < EDBITS_SWITCHES && object_switches[id];
}

float edobj_player_distance(const struct kavec_s *p)
{
    const struct kavec_s *loc = edmainQueryLocVec();
    // Without a player location the distance is 0, so the near rules see the player as near
    // whenever switch_var is above 0.
    if (!loc)
        return 0.0f;
    float dx = p->x - loc->x, dy = p->y - loc->y, dz = p->z - loc->z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// A start: time 1, the listed flag bits cleared, then playing.
static void edobj_start(struct kainstanim_s *a, uint8_t cleared)
{
    a->time = 1.0f;
    a->flags = (uint8_t)((a->flags & ~cleared) | KAINSTANIM_PLAY);
}

static void edobj_play(struct kainstanim_s *a, int on)
{
    a->flags = (uint8_t)(on ? a->flags | KAINSTANIM_PLAY : a->flags & ~KAINSTANIM_PLAY);
}

static void edobj_loop(struct kainstanim_s *a, int on)
{
    a->flags = (uint8_t)(on ? a->flags | KAINSTANIM_LOOP : a->flags & ~KAINSTANIM_LOOP);
}

// Changes just the animation's flags, time and delay, which edobj_advance reads in the same tick.
// switch_var has two uses: the distance limit of the near types, and the countdown of the carried
// type, which is why it is passed by pointer.
void edobj_switch_rule(struct kainstanim_s *a, int type, int switch_id, float *switch_var, float switch_delay,
                       float d, int stood, float s)
{
    int on = edobj_switch_on(switch_id);
    // Sampled before the cases touch the flags, so the once types can tell a running animation
    // from one that has ended.
    int playing = a->flags & KAINSTANIM_PLAY;
    int near = d < *switch_var;
    switch (type) {
    case EDOBJ_SWITCH_ALWAYS:
        edobj_play(a, 1);
        break;
    case EDOBJ_SWITCH_WHILE_ON:
        edobj_play(a, on);
        break;
    case EDOBJ_SWITCH_ONCE_ON:
        // The loop bit is cleared on each tick so that the run can end. edobj_advance then turns
        // the switch off, and the object waits until something sets it again.
        edobj_loop(a, 0);
        if (on && !playing)
            edobj_start(a, KAINSTANIM_PLAY | KAINSTANIM_REVERSE | KAINSTANIM_WAIT | KAINSTANIM_LOOP);
        break;
    case EDOBJ_SWITCH_LOOP_ON:
        // Nothing here clears the play bit, so the animation goes on after the switch is turned
        // off, unlike EDOBJ_SWITCH_WHILE_ON.
        edobj_loop(a, 1);
        if (on)
            edobj_play(a, 1);
        break;
    case EDOBJ_SWITCH_WHILE_NEAR:
        edobj_play(a, near);
        break;
    case EDOBJ_SWITCH_ONCE_NEAR:
        // No switch is involved, so a player who stays near after the end starts the run again on
        // the next tick.
        edobj_loop(a, 0);
        if (near && !playing)
            edobj_start(a, KAINSTANIM_PLAY | KAINSTANIM_REVERSE | KAINSTANIM_WAIT);
        break;
    case EDOBJ_SWITCH_LOOP_NEAR:
        edobj_loop(a, 1);
        if (near)
            edobj_play(a, 1);
        break;
    case EDOBJ_SWITCH_CARRIED:
        // Standing refills the countdown before it is tested, so the object moves on the first
        // tick of contact and keeps going for a while after the player steps off. Each tick takes
        // s from it.
        if (stood)
            *switch_var = EDOBJ_CARRIED_FRAMES;
        if (*switch_var > 0.0f) {
            *switch_var -= s;
            edobj_play(a, 1);
        } else {
            edobj_play(a, 0);
        }
        break;
    case EDOBJ_SWITCH_ONCE_STOOD:
        edobj_loop(a, 0);
        if (stood && !playing) {
            edobj_start(a, KAINSTANIM_PLAY | KAINSTANIM_WAIT | KAINSTANIM_LOOP);
            if (switch_delay > 0.0f) {
                // The extra 1 matches the start time of 1. A delay of 30 is stored as 31; at rate
                // 1 the time reaches 31 after 30 frames, and edobj_advance then subtracts 30,
                // which puts the path back at time 1.
                a->delay = switch_delay + 1.0f;
                a->flags |= KAINSTANIM_WAIT;
            }
            a->flags &= (uint8_t)~KAINSTANIM_REVERSE;
        }
        break;
    case EDOBJ_SWITCH_LOOP_STOOD:
        edobj_loop(a, 1);
        if (stood)
            edobj_play(a, 1);
        break;
    default:
        break;
    }
}

// A name of the files' 16 characters as a string (the editor filled all 16
// of a long name without an end).
static void edobj_name(char out[EDOBJ_NAME + 1], const char *name)
{
    memcpy(out, name, EDOBJ_NAME);
    out[EDOBJ_NAME] = '\0';
}

// Closes the gap by moving the later emitters down one place. The caller must not step its index
// afterwards, since the next emitter now sits at i.
static void edobj_drop_particle(struct edobjemitters_s *e, int32_t *count, int i)
{
    // The angles stay in their places, as the editor's removal left them.
    for (int j = i; j + 1 < *count; j++) {
        e->particle_key[j] = e->particle_key[j + 1];
        e->particle_rate[j] = e->particle_rate[j + 1];
        e->particle_switch[j] = e->particle_switch[j + 1];
        e->particle_offset[j] = e->particle_offset[j + 1];
        memcpy(e->particle_name[j], e->particle_name[j + 1], EDOBJ_NAME);
    }
    (*count)--;
}

static void edobj_drop_sound(struct edobjemitters_s *e, int32_t *count, int i)
{
    for (int j = i; j + 1 < *count; j++) {
        e->sound_key[j] = e->sound_key[j + 1];
        e->sound_type[j] = e->sound_type[j + 1];
        e->sound_timing[j] = e->sound_timing[j + 1];
        e->sound_offset[j] = e->sound_offset[j + 1];
        memcpy(e->sound_name[j], e->sound_name[j + 1], EDOBJ_NAME);
    }
    (*count)--;
}

// Effect names are looked up at the first emission rather than at load, and the key is kept. A
// name without an effect removes the emitter, so the failed lookup is not repeated on later
// frames.
void edobj_emit_particles(struct edobjemitters_s *e, int32_t *count, const struct kamtx_s *m, int active,
                          int64_t frame)
{
    for (int i = 0; i < *count;) {
        if (e->particle_key[i] == -1 && e->particle_name[i][0]) {
            char name[EDOBJ_NAME + 1];
            edobj_name(name, e->particle_name[i]);
            int key = LookupDebrisEffect(name);
            if (key == -1) {
                edobj_drop_particle(e, count, i);
                continue;
            }
            e->particle_key[i] = key;
        }
        int32_t r = e->particle_rate[i];
        // A particle_switch of 0 emits even while the object is at rest; other values need active.
        // An emitter with an empty name keeps key -1 and stays silent.
        if (e->particle_key[i] != -1 && (e->particle_switch[i] == 0 || active) && r != 0) {
            // A positive rate is the number of shots per frame, a negative one the frames between
            // single shots: -30 fires on frames 0, 30 and 60. Widening before the negation keeps
            // INT32_MIN from overflowing.
            int shots = r > 0 ? r : (frame % -(int64_t)r == 0 ? 1 : 0);
            if (shots) {
                struct kavec_s p;
                KaVecMtxTransform(&p, &e->particle_offset[i], m);
                struct kamtx_s orient;
                // The emitter's own Z and Y angles are combined with the object's matrix, so the
                // direction of the shots turns with the object.
                KaMtxSetIdentity(&orient);
                KaMtxRotateZ(&orient, e->particle_rotz[i]);
                KaMtxRotateY(&orient, e->particle_roty[i]);
                KaMtxMul(&orient, &orient, m);
                const float at[3] = {p.x, p.y, p.z};
                AddVariableShotDebrisEffectMtx2(e->particle_key[i], at, shots, &kamtx_identity, &orient);
            }
        }
        i++;
    }
}

// f0 and f1 are the frame counter before and after the tick and drive the periodic sounds; t is
// the path time and drives the timed ones. Names are resolved on first use, as for particles, and
// an unknown sound is removed.
void edobj_emit_sounds(struct edobjemitters_s *e, int32_t *count, const struct kamtx_s *m, int64_t f0, int64_t f1,
                       int has_time, float t, int oscillating)
{
    for (int i = 0; i < *count;) {
        if (e->sound_key[i] == -1 && e->sound_name[i][0]) {
            char name[EDOBJ_NAME + 1];
            edobj_name(name, e->sound_name[i]);
            int id = edbitsLookupSoundFX(name);
            if (id == -1) {
                edobj_drop_sound(e, count, i);
                continue;
            }
            e->sound_key[i] = id;
        }
        float timing = e->sound_timing[i];
        int play = 0;
        if (e->sound_type[i] == EDOBJ_SOUND_PERIODIC) {
            int64_t period = om_ee_s32(timing);
            if (period < 1)
                period = 1;
            // Plays when a multiple of the period lies after f0 and up to f1. With a period of 30,
            // going from 29 to 31 plays (0 < 1), from 30 to 31 does not (1 < 1). Several multiples
            // within one tick still give one sound.
            play = f0 / period < f1 / period;
        } else if (has_time) {
            int32_t last = om_ee_s32(e->last_time);
            // Negated in 64 bits because the negative of INT32_MIN does not fit 32.
            float back = (float)(last < 0 ? -(int64_t)last : (int64_t)last);
            play = (e->last_time < timing && timing <= t) || (oscillating && t <= timing && timing < back);
        }
        if (play && e->sound_key[i] >= 0) {
            struct kavec_s p;
            KaVecMtxTransform(&p, &e->sound_offset[i], m);
            edbitsSoundPlay(&p, e->sound_key[i]);
        }
        i++;
    }
}

// ---------------------------------------------------------------- the file

static void edobj_vec(struct kavec_s *v)
{
    v->x = EdFileReadFloat();
    v->y = EdFileReadFloat();
    v->z = EdFileReadFloat();
}

// The count is cut through the pointer, so the owner's record holds the same number the loops use.
// Offsets are left alone when the file has none, so the caller must have cleared them.
void edobj_read_particles(struct edobjemitters_s *e, int32_t *count, int with_offset, int with_angles)
{
    *count = edobj_held_count(*count, EDOBJ_EMITTERS, "particle emitters");
    for (int i = 0; i < *count; i++) {
        EdFileRead(e->particle_name[i], EDOBJ_NAME);
        e->particle_rate[i] = EdFileReadInt();
        e->particle_switch[i] = EdFileReadInt();
        if (with_offset)
            edobj_vec(&e->particle_offset[i]);
        e->particle_rotz[i] = (int16_t)(with_angles ? EdFileReadShort() : 0);
        e->particle_roty[i] = (int16_t)(with_angles ? EdFileReadShort() : 0);
        // Marks the name as not looked up yet; a cleared record would hold 0, which
        // edobj_emit_particles takes for a resolved key.
        e->particle_key[i] = -1;
    }
}

// Does not limit the count itself: the caller must pass it through edobj_held_count first, as
// edobj_read_object does.
void edobj_read_sounds(struct edobjemitters_s *e, int32_t count)
{
    for (int i = 0; i < count; i++) {
        EdFileRead(e->sound_name[i], EDOBJ_NAME);
        e->sound_type[i] = EdFileReadInt();
        e->sound_timing[i] = EdFileReadFloat();
        edobj_vec(&e->sound_offset[i]);
        e->sound_key[i] = -1;
    }
}

// The values have no tags in the file, so the order of the reads and their version tests is the
// format. Moving or dropping one shifts everything read after it, in this record and the following
// ones.
static void edobj_read_object(struct objectpath_s *o, int version)
{
    // A fresh record: fields an older version does not store start at 0, not
    // at what the slot held in the last level.
    memset(o, 0, sizeof *o);
    if (version <= 1) {
        int32_t index = EdFileReadInt();
        o->special = edobj_base_scene && index >= 0 && index < edobj_base_scene->numspecials ? index : -1;
    } else {
        char name[EDOBJ_SPECIAL_NAME + 1] = {};
        EdFileRead(name, EDOBJ_SPECIAL_NAME);
        o->special = edbits_find_special(edobj_base_scene, name);
    }
    o->speed = EdFileReadFloat();
    o->oscillate = EdFileReadInt();
    o->loop = version >= 6 ? EdFileReadInt() : 1;
    o->hold = EdFileReadFloat();
    o->waypoint_count = EdFileReadInt();
    o->particle_count = version >= 9 ? EdFileReadInt() : 0;
    o->sound_count = version >= 10 ? EdFileReadInt() : 0;
    // A cleared record would name switch 0, and edobj_advance would turn that switch off at the
    // end of the path.
    o->switch_id = -1;
    if (version >= 6) {
        o->switch_type = EdFileReadInt();
        o->switch_id = EdFileReadInt();
        o->switch_var = EdFileReadFloat();
        if (version >= 8)
            o->switch_delay = EdFileReadFloat();
    }
    if (version >= 9) {
        edobj_read_particles(&o->emit, &o->particle_count, 1, version == 13);
    } else if (version >= 7) {
        // Versions 7 and 8 hold exactly one emitter, present in the file even when unused, so an
        // empty name is what tells none from one.
        int32_t one = 1;
        edobj_read_particles(&o->emit, &one, 0, 0);
        o->particle_count = o->emit.particle_name[0][0] ? 1 : 0;
    }
    o->start_time = version >= 5 ? EdFileReadInt() : 0;
    o->waypoint_count = edobj_held_count(o->waypoint_count, EDOBJ_WAYPOINTS, "waypoints");
    // Summed in 64 bits, since a few large times from the file could overflow 32, and cut to the
    // field's range at the end.
    int64_t total = 0;
    for (int j = 0; j < o->waypoint_count; j++) {
        edobj_vec(&o->waypoint_pos[j]);
        o->waypoint_speed[j] = EdFileReadFloat();
        if (version >= 3)
            edobj_vec(&o->waypoint_rot[j]);
        int last = j == o->waypoint_count - 1;
        // Before version 4 each leg takes 2 frames and the last waypoint 0, so four waypoints
        // total 6.
        int32_t frames = version >= 4 ? EdFileReadInt() : (last ? 0 : 2);
        if (!last && frames < 1) {
            KaDebugMsgProlog(EDOBJ_SRC, __LINE__)("waypoint %d of %d frames takes 1", j, (int)frames);
            frames = 1;
        }
        o->waypoint_time[j] = frames;
        total += frames;
    }
    o->total_time = (int32_t)(total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : total);
    // Just below 1, the first time of a path, so that a sound timed at exactly 1 still counts as
    // passed on the first tick.
    o->emit.last_time = 0.99f;
    o->sound_count = edobj_held_count(o->sound_count, EDOBJ_EMITTERS, "sounds");
    if (version >= 11) {
        edobj_read_sounds(&o->emit, o->sound_count);
    } else if (version == 10) {
        for (int i = 0; i < o->sound_count; i++) {
            // Version 10 stores the sound number as a float and no name. The key is therefore
            // final here, and the empty name keeps edobj_emit_sounds from looking it up.
            o->emit.sound_key[i] = om_ee_s32(EdFileReadFloat());
            o->emit.sound_timing[i] = EdFileReadFloat();
            edobj_vec(&o->emit.sound_offset[i]);
            o->emit.sound_type[i] = EDOBJ_SOUND_PERIODIC;
        }
    }
    if (version >= 12) {
        o->bounce_grav = EdFileReadFloat();
        o->bounce_tension = EdFileReadFloat();
        o->bounce_damping = EdFileReadFloat();
    }
    // Tells edobj_convert to make a new platform; a cleared 0 would be taken for an existing one.
    o->platform = -1;
}

// ---------------------------------------------------------------- conversion

static void edobj_at_waypoint0(struct kainstance_s *inst, const struct objectpath_s *o)
{
    KaMtxSetIdentity(&inst->mtx);
    inst->mtx.m[12] = o->waypoint_pos[0].x;
    inst->mtx.m[13] = o->waypoint_pos[0].y;
    inst->mtx.m[14] = o->waypoint_pos[0].z;
}

static struct kaanimcurveset_s *edobj_anim_set(int slot)
{
    struct kaanimdata_s *a = ObjectAnim[slot];
    if (!a) {
        a = KaAnimDataCreate(1);
        a->chunks[0] = KaAnimDataChunkCreate(1);
        struct kaanimcurveset_s *set = KaAnimCurveSetCreate(KAANIM_CHANNELS);
        set->flags = KAANIMSET_ROTATE;
        a->chunks[0]->animcurvesets[0] = set;
        ObjectAnim[slot] = a;
    }
    return a->chunks[0]->animcurvesets[0];
}

// The value of channel c (translation X, Y, Z, rotation X, Y, Z) at waypoint j.
static float edobj_channel(const struct objectpath_s *o, int c, int j)
{
    const struct kavec_s &v = c < 3 ? o->waypoint_pos[j] : o->waypoint_rot[j];
    // Channel 4 is a rotation, as it is not below 3, and 4 % 3 = 1 selects its y.
    return c % 3 == 0 ? v.x : c % 3 == 1 ? v.y : v.z;
}

// The curve of one channel through the n waypoints; false when every
// waypoint has the value of the first (the channel is then constant).
static int edobj_curve(struct kaanimcurveset_s *set, const struct objectpath_s *o, int c, uint32_t mask)
{
    int n = o->waypoint_count;
    float v[EDOBJ_WAYPOINTS];
    int same = 1;
    for (int j = 0; j < n; j++) {
        v[j] = edobj_channel(o, c, j);
        same = same && v[j] == v[0];
    }
    struct kaanimcurve_s *curve = set->set[c];
    if (same) {
        // Translation curves are offsets from waypoint 0, which edobjUpdateObjects adds back, so a
        // position that does not change is 0. Rotations are kept as absolute values.
        set->constants[c] = c < 3 ? 0.0f : v[0];
        KaAnimCurveDestroy(curve);
        set->set[c] = nullptr;
        return 0;
    }
    set->constants[c] = KAANIM_CURVE_MARKER;
    // A curve left from an earlier level is reused when its key count fits; otherwise it is
    // replaced, since the loop below writes n keys.
    if (curve && curve->numkeys != (uint32_t)n) {
        KaAnimCurveDestroy(curve);
        curve = nullptr;
    }
    if (!curve)
        curve = set->set[c] = KaAnimCurveCreate(n);
    curve->mask = mask;
    // The scene's z runs the other way: the evaluation mirrors it back.
    float sign = c == KAANIM_CH_TZ ? -1.0f : 1.0f;
    int64_t at = 1;
    for (int j = 0; j < n; j++) {
        struct kaanimkey_s *k = &curve->animkeys[j];
        // Keys start at frame 1 and each waypoint's time is the length of the leg after it: times
        // of 10 and 20 put the keys at 1, 11 and 31.
        k->time = (float)at;
        // The load gives each waypoint but the last at least one frame, so this does not divide by
        // zero. The last key has no leg after it.
        k->inv_dt = j < n - 1 ? (float)(1.0 / (double)o->waypoint_time[j]) : 0.0f;
        k->value = c < 3 ? sign * (v[j] - v[0]) : v[j];
        float slope;
        // Inner keys take the difference across both neighbours, end keys half of their single
        // leg. Values 0, 4 and 10 at speed 1 give slopes of 2, 10 and 3. Reading v[1] needs two
        // waypoints, which edobj_convert has checked.
        if (j == 0)
            slope = (float)(0.5 * (double)(v[1] - v[0]) * (double)o->waypoint_speed[0]);
        else if (j == n - 1)
            slope = (float)(0.5 * (double)(v[n - 1] - v[n - 2]) * (double)o->waypoint_speed[n - 1]);
        else
            slope = (v[j + 1] - v[j - 1]) * o->waypoint_speed[j];
        k->tangent = c == KAANIM_CH_TZ ? -slope : slope;
        at += o->waypoint_time[j];
    }
    return 1;
}

// Expects a slot whose record has just been read and whose special is valid. The object first gets
// a resting matrix and a platform; with two or more waypoints it also gets curves, and the
// platform is moved over to the animated matrix.
static void edobj_convert(int slot)
{
    struct objectpath_s *o = &ObjectPath[slot];
    struct kainstance_s *inst = &ObjectInstance[slot];
    edobj_at_waypoint0(inst, o);
    inst->anim = nullptr;
    if (o->platform == -1) {
        o->platform = NewPlatInst(&inst->mtx, edobj_special_instance(edobj_base_scene, o->special));
    } else {
        UpdatePlatinst((unsigned)o->platform, &inst->mtx);
        PlatInstRotate(o->platform, 0);
    }
    PlatInstBounce((unsigned)o->platform, o->bounce_grav, o->bounce_tension, o->bounce_damping);
    int n = o->waypoint_count;
    // With fewer than two waypoints inst->anim stays null, which makes the update and the drawing
    // use the resting matrix.
    if (n < 2)
        return;
    struct kaanimcurveset_s *set = edobj_anim_set(slot);
    int64_t sum = 0;
    for (int k = 0; k < n - 1; k++)
        sum += o->waypoint_time[k];
    // The time of the last key, so the last waypoint's own time is left out: times of 10, 20 and 5
    // give 31, although total_time is 35.
    ObjectAnim[slot]->length = (float)(1 + sum);
    // One mask bit per key, whatever frame the key lies on: a mask bit per
    // frame would run out after 32 frames and count the later keys on the
    // wrong frames (edobj_keys_reached counts them instead).
    uint32_t mask = (1u << n) - 1;
    int rotating = 0;
    for (int c = 0; c < 6; c++)
        if (edobj_curve(set, o, c, mask) && c >= 3)
            rotating = 1;
    const struct kavec_s &r0 = o->waypoint_rot[0];
    // A constant rotation produces no curve, but if it is not zero the platform still has to be
    // treated as rotated.
    rotating = rotating || r0.x != 0.0f || r0.y != 0.0f || r0.z != 0.0f;
    struct kainstanim_s *a = &ObjectInstAnim[slot];
    inst->anim = a;
    if (o->platform != -1) {
        // The platform must follow the matrix the curves are evaluated into; inst->mtx is set back
        // to waypoint 0 on each tick.
        UpdatePlatinst((unsigned)o->platform, &a->mtx);
        if (rotating)
            PlatInstRotate(o->platform, 1);
    }
    a->rate = o->speed;
    a->hold = o->hold;
    a->animnum = (uint8_t)slot;
    // The slot's flags may come from an earlier level, so the bits the record decides are cleared
    // before they are set again.
    uint8_t f = (uint8_t)(a->flags & ~(KAINSTANIM_PLAY | KAINSTANIM_LOOP | KAINSTANIM_PINGPONG));
    f |= (uint8_t)((o->loop & 1) ? KAINSTANIM_LOOP : 0);
    f |= (uint8_t)((o->oscillate & 1) ? KAINSTANIM_PINGPONG : 0);
    if (o->oscillate == 0)
        f &= (uint8_t)~KAINSTANIM_REVERSE;
    a->flags = f;
}

static int edobj_in_use(int slot)
{
    return ObjectInstance[slot].gobj != -1;
}

static float edobj_dist2(const struct kamtx_s *m, const struct kavec_s *p)
{
    float dx = m->m[12] - p->x, dy = m->m[13] - p->y, dz = m->m[14] - p->z;
    return dx * dx + dy * dy + dz * dz;
}

// ---------------------------------------------------------------- interfaces

void edobjRegisterBaseScene(struct kagscn_s *scene)
{
    edobj_base_scene = scene;
}

// Only marks the slots free. The curve data in ObjectAnim stays allocated for the next load, which
// fills slots from 0 and leaves those past its count as they are.
void edobjObjectReset(void)
{
    for (int i = 0; i < EDOBJ_OBJECTS; i++) {
        ObjectPath[i].special = -1;
        ObjectInstance[i].gobj = -1;
    }
    edobj_next_instance = 0;
}

void edobjResetAnimsToZero(void)
{
    for (int i = 0; i < EDOBJ_OBJECTS; i++) {
        struct kainstanim_s *a = ObjectInstance[i].anim;
        if (edobj_in_use(i) && a) {
            a->delay = 0.0f;
            // With WAIT set and a delay of 0, the first playing tick at or past 0 adds 1 to the
            // time, which turns the 0-based start into path time. A start of -10 therefore holds
            // the object on its first frame for 10 frames at rate 1.
            a->time = (float)ObjectPath[i].start_time;
            a->flags = (uint8_t)((a->flags | KAINSTANIM_WAIT) & ~(KAINSTANIM_PLAY | KAINSTANIM_REVERSE));
        }
        ObjectPath[i].emit.particle_key[0] = -1;
    }
}

// Returns 1 after a load, and 0 with the slots untouched when the file does not open or its
// version is too new. Records are converted after the file is closed, as conversion needs only the
// tables and the base scene.
int edobjFileLoadObjects(const char *path)
{
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    if (!EdFileOpen(path, EDFILE_READ))
        return 0;
    int32_t version = EdFileReadInt();
    if (version >= EDOBJ_VERSIONS) {
        EdFileClose();
        return 0;
    }
    int32_t n = EdFileReadInt();
    if (n > EDOBJ_OBJECTS) {
        SDL_LogWarn(OM_LOG_GAME, "%s holds %d placed objects; the %d past the first %d are dropped", path, (int)n,
                    (int)(n - EDOBJ_OBJECTS), EDOBJ_OBJECTS);
        n = EDOBJ_OBJECTS;
    }
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; i++)
        edobj_read_object(&ObjectPath[i], version);
    EdFileClose();
    for (int i = 0; i < n; i++) {
        struct objectpath_s *o = &ObjectPath[i];
        // A special without an instance in the scene shows nothing, as a
        // name the scene does not hold.
        int index = edobj_special_instance(edobj_base_scene, o->special);
        if (index == -1)
            o->special = -1;
        ObjectInstance[i].gobj = index == -1 ? -1 : edobj_base_scene->instances[index].gobj;
        if (o->special != -1)
            edobj_convert(i);
    }
    // Has to follow the conversion, which sets inst->anim; slots without an animation are passed
    // over.
    edobjResetAnimsToZero();
    edobj_next_instance = n;
    edobj_particle_mode = edobj_sound_mode = edobj_waypoint_mode = edobj_copy_mode = 0;
    edobj_nearest = -1;
    float best = 1.0f;
    for (int i = 0; i < EDOBJ_OBJECTS; i++) {
        if (!edobj_in_use(i))
            continue;
        float d = edobj_dist2(&ObjectInstance[i].mtx, &edobj_cam_pos);
        if (d < best) {
            best = d;
            edobj_nearest = i;
        }
    }
    return 1;
}

// The keys of the path up to the frame of the evaluated time, in the form
// its curves' masks take (bit j: key j).
static void edobj_keys_reached(const struct objectpath_s *o, struct kaanimtime_s *at)
{
    // With keys at 1, 11 and 31, a time of 12.5 gives frame 12: two keys are reached and keybits
    // is 3.
    int64_t frame = (int64_t)at->time, key = 1;
    int reached = 0;
    for (int j = 0; j < o->waypoint_count && key <= frame; j++) {
        reached++;
        key += o->waypoint_time[j];
    }
    at->keybyte = 0;
    at->keybits = (1u << reached) - 1;
}

static int edobj_editing(void)
{
    return edobj_particle_mode || edobj_sound_mode || edobj_waypoint_mode || edobj_copy_mode;
}

// The animation time of one tick, after the switch rule: advances a playing
// animation and handles its end.
static float edobj_advance(struct objectpath_s *o, struct kainstanim_s *a, float total, float s)
{
    float t;
    if (a->flags & KAINSTANIM_PLAY) {
        // Time counts upwards in both directions; running backwards is done by mirroring the
        // result at the end.
        a->time += a->rate * s;
        if ((a->flags & KAINSTANIM_WAIT) && a->time >= a->delay) {
            a->flags &= (uint8_t)~KAINSTANIM_WAIT;
            a->time -= a->delay - 1.0f;
        }
        if (a->flags & KAINSTANIM_WAIT) {
            t = 1.0f;
        } else {
            // The hold adds time after the last key: with a total of 31 and a hold of 10 the run
            // ends at 41, while t stays at 31 from frame 31 on.
            if (a->time >= total + a->hold) {
                if (a->flags & KAINSTANIM_LOOP) {
                    if (a->flags & KAINSTANIM_PINGPONG)
                        a->flags ^= KAINSTANIM_REVERSE;
                    a->time = 1.0f;
                } else if ((a->flags & KAINSTANIM_PINGPONG) && !(a->flags & KAINSTANIM_REVERSE)) {
                    // Without looping, a ping-pong path turns round once: the first end starts the
                    // way back, the second one stops it.
                    a->flags |= KAINSTANIM_REVERSE;
                    a->time = 1.0f;
                } else {
                    a->flags &= (uint8_t)~(KAINSTANIM_PLAY | KAINSTANIM_WAIT | KAINSTANIM_LOOP);
                    // Without this, EDOBJ_SWITCH_ONCE_ON would find its switch still on and start
                    // the path again on the next tick.
                    if (o->switch_id >= 0 && o->switch_id < EDBITS_SWITCHES)
                        object_switches[o->switch_id] = 0;
                }
            }
            t = a->time < total ? a->time : total;
        }
    } else {
        t = a->time;
    }
    if (a->flags & KAINSTANIM_REVERSE)
        t = total + 1.0f - t;
    return t;
}

void edobjUpdateObjects(float s)
{
    struct kavec_s normal;
    int surface, mask;
    int stood_on = PlatImpactInfo(&normal, &surface, &mask);
    // Particles run once per whole frame in the tick: an s of 2.5 gives two rounds, with
    // consecutive frame numbers for the negative rates.
    int whole = om_ee_s32(s);
    for (int i = 0; i < EDOBJ_OBJECTS; i++) {
        if (!edobj_in_use(i))
            continue;
        struct objectpath_s *o = &ObjectPath[i];
        struct kainstance_s *inst = &ObjectInstance[i];
        edobj_at_waypoint0(inst, o);
        struct kainstanim_s *a = inst->anim;
        struct kaanimdata_s *data = ObjectAnim[i];
        int animated = a && data;
        float t = 1.0f;
        if (animated) {
            const struct kavec_s pos = o->waypoint_pos[0];
            edobj_switch_rule(a, o->switch_type, o->switch_id, &o->switch_var, o->switch_delay,
                              edobj_player_distance(&pos), stood_on == o->platform, s);
            t = edobj_advance(o, a, data->length, s);
            struct kaanimtime_s at;
            KaAnimDataCalcTime(data, t, &at);
            // Replaces the key bits set by KaAnimDataCalcTime, so it has to come after that call
            // and before the curves are applied.
            edobj_keys_reached(o, &at);
            KaAnimCurveSetApplyToMatrix(data->chunks[0]->animcurvesets[0], &at, &a->mtx);
            // Puts back the waypoint 0 position that edobj_curve took out of the translation keys.
            KaMtxTranslate(&a->mtx, &pos);
        }
        // While an editing mode is on, the nearest object is held at waypoint 0, so its emitters
        // must use the resting matrix too.
        const struct kamtx_s *m = animated && !(edobj_editing() && i == edobj_nearest) ? &a->mtx : &inst->mtx;
        // False once the path has reached its last key, so switched emitters fall silent during
        // the hold.
        int active = animated && (a->flags & KAINSTANIM_PLAY) && a->time < data->length;
        for (int k = 0; k < whole; k++)
            edobj_emit_particles(&o->emit, &o->particle_count, m, active,
                                 om_ee_s32((float)k + edobj_localframecount));
        edobj_emit_sounds(&o->emit, &o->sound_count, m, om_ee_s32(edobj_localframecount),
                          om_ee_s32(edobj_localframecount + s), 1, t, o->oscillate != 0);
        o->emit.last_time = o->oscillate ? -t : t;
    }
    // Advanced after the loop so that all objects see the same frame range. This tick's f1 becomes
    // the next one's f0, so no period boundary is missed or counted twice.
    edobj_localframecount += s;
}

void edobjRenderObjects(struct kagscn_s *scene)
{
    if (!scene || !scene->gobjs)
        return;
    const struct kavec_s cam = {global_camera.mtx.m[12], global_camera.mtx.m[13], global_camera.mtx.m[14]};
    float range = EDOBJ_DRAW_RANGE * om_wide.draw_scale;
    for (int i = 0; i < EDOBJ_OBJECTS; i++) {
        struct kainstance_s *inst = &ObjectInstance[i];
        // A level whose second part draws another scene holds objects of
        // the first: an index past this scene's objects draws nothing.
        if (inst->gobj < 0 || inst->gobj >= scene->numgobjs || !scene->gobjs[inst->gobj])
            continue;
        const struct kamtx_s *m = &inst->mtx;
        // An object being edited is drawn at its resting place at whatever distance. For the
        // others the matrix is chosen before the range test, so a moving object is judged by where
        // it is now, not by its first waypoint.
        if (!(edobj_editing() && i == edobj_nearest)) {
            if (inst->anim)
                m = &inst->anim->mtx;
            if (edobj_dist2(m, &cam) > range * range)
                continue;
        }
        int r = KaRndrGScnObj(scene->gobjs[inst->gobj], m);
        // Copies bit 0 of the draw result into the drawn flag and leaves the instance's other
        // flags unchanged.
        inst->flags.bits = (inst->flags.bits & ~(uint32_t)KAINST_DRAWN) | (r & 1 ? (uint32_t)KAINST_DRAWN : 0u);
    }
}
