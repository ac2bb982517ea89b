// The vehicle code's toolbox. Everything moves in float degrees and seconds
// here; the seeks are frame-rate independent, so one half-life means the
// same motion at 50 and at 60 Hz.
#include "game/vehsupp.h"

#include "game/game.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "gamelib/terrain.h"
#include "ka3d/kafont.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

// Supplies the maths, angle easing, timers, sound, model drawing, spline and debug drawing helpers
// that vehicle code calls. The seek functions take their step from one half-life factor, and the
// angle versions first wrap the difference so that they turn the short way. The spline searches
// keep their place in the caller's SPLINEFOLLOW, so each call resumes the walk where the last one
// stopped. Model helpers work on a MYDRAW that must be initialised first, then animated and drawn.
// Several helpers pass values through globals, such as the effect volume, the joint override and
// the shared return vectors, so the order of calls matters.
kavec_s NullKaVec;
kavec_s Ret;
kavec_s RetA;

namespace {

enum {
    // Locator arrays given to the GetLocatorMtx functions need room for this many matrices.
    VEH_LOCATORS = 16,
    // Size of the static joint buffers below; a model with more joints would overrun them.
    VEH_JOINTS = 256,
    ASIN_TOP = 0x3FFF, // the last table index of the first quarter turn
    SFX_VOLUME_MAX = 0x7FFF,
    EARTH_BOSS_LEVEL = 21,
    SFX_LEVEL21_GAIN = 5,
};

// The rate tables are indexed by at60(): entry 0 is 50 Hz, entry 1 is 60 Hz.
const float TICK_RATES[2] = {50.0f, 60.0f};
// The tick as the callers' literals: 1/60 is the nearest float, not the
// quotient the game thread's division gives (one unit lower).
const float TICK_SECONDS[2] = {0.02f, 0.016666668f};
// Per tick, so both come to 30 a second: 50 * 0.6 and 60 * 0.5.
const float ANIM_RATES[2] = {0.6f, 0.5f};

// Any rate other than 60 counts as 50.
int at60(void) { return om_hz == 60 ? 1 : 0; }

// Degrees to a table index: truncated, then its low 16 bits.
int deg_to_ang(float degrees) { return om_ee_s32(degrees * VEH_DEG_TO_ANG); }

// The largest index of the first quarter whose sine lies below a (0 for a
// of 0): fourteen probes from the middle down.
int asin_index(float a)
{
    // The steps add up to at most 0x3FFF, so callers can read entry i + 1 as well. The search
    // relies on the sine rising over the first quarter.
    int i = 0;
    for (int step = 0x2000; step >= 1; step >>= 1)
        if (a > KaTrigTable[i + step])
            i += step;
    return i;
}

// One axis of ControlledDist: the squared difference counts only if the mask has the bit for its
// sign. With only pos_bit set, 3 gives 9 and -3 gives 0.
float axis_sum(float d, int mask, int pos_bit, int neg_bit)
{
    if ((d > 0.0f && (mask & pos_bit)) || (d < 0.0f && (mask & neg_bit)))
        return d * d;
    return 0.0f;
}

// A spline walk of TStep 0 never advances, and one that wraps is held to one
// lap and a step: a follower whose every point stays within reach would
// otherwise go round for ever.
int walk_limit(float tstep)
{
    if (tstep == 0.0f)
        return 0;
    // A TStep of 0.25 or -0.25 gives 4 + 1 = 5 steps.
    return om_ee_s32(1.0f / KaFabs(tstep)) + 1;
}

// Moves the segment one TStep along: the old next point becomes the last one. With wrap, 0.9 +
// 0.25 becomes 0.15; without it T is held at exactly 1 or 0, which lets the searches test NextT ==
// 1.0f by equality.
void walk_advance(SPLINEFOLLOW *f, int wrap)
{
    f->LastPoint = f->NextPoint;
    f->LastT = f->NextT;
    f->NextT = f->NextT + f->TStep;
    if (f->NextT > 1.0f)
        f->NextT = wrap ? f->NextT - 1.0f : 1.0f;
    else if (f->NextT < 0.0f)
        f->NextT = wrap ? f->NextT + 1.0f : 0.0f;
    PointAlongSpline(f->Spline, f->NextT, &f->NextPoint, nullptr, nullptr);
}

void debug_line(int colour, const kavec_s *a, const kavec_s *b)
{
    KaRndrLine3dDbg(colour, a->x, a->y, a->z, b->x, b->y, b->z);
}

// Leaves the volume in a global that the sound call reads, so it must run just before GameSfx or
// GameSfxLoop. The gain applies only to sounds with a position.
void sfx_volume(struct kavec_s *position, int volume)
{
    gamesfx_effect_volume = (Level == EARTH_BOSS_LEVEL && position) ? volume * SFX_LEVEL21_GAIN : volume;
}

} // namespace

float VehTickSeconds(void) { return TICK_SECONDS[at60()]; }
float VehAnimRate(void) { return ANIM_RATES[at60()]; }

// Wraps an angle to the range from -180 up to 180; 180 itself comes back as -180. 190 gives 370,
// then 10, then -170.
float Rationalise360f(float angle)
{
    double r = om_sd_sub(om_fmod(om_sd_add((double)angle, 180.0), 360.0), 180.0);
    float f = om_sd_to_f32(r);
    // fmod keeps the sign of its dividend, so angles below -180 land one turn too low: -200 gives
    // -20, then -200, and this brings it to 160.
    if (f < -180.0f)
        f = f + 360.0f;
    return f;
}

// Wraps the angle, then clamps it; returns 1 if it already lay within the limits, both ends
// included. The wrapped value is stored even when nothing is clamped: 350 with limits -30 and 30
// becomes -10 and returns 1. Limits must be given in the wrapped range.
int LimitAng360f(float *angle, float lo, float hi)
{
    float c = Rationalise360f(*angle);
    if (c < lo) {
        *angle = lo;
        return 0;
    }
    *angle = c < hi ? c : hi;
    return c <= hi ? 1 : 0;
}

// The mask folds negative angles and whole turns into the table: -90 degrees reads entry 0xC000.
// The cosine is the sine a quarter turn, 0x4000 entries, further on.
float Sin360f(float angle) { return KaTrigTable[deg_to_ang(angle) & 0xFFFF]; }
float Cos360f(float angle) { return KaTrigTable[(deg_to_ang(angle) + 0x4000) & 0xFFFF]; }

// The result is an angle modulo 0x10000, not a signed range: -1 gives 0xC000, while values just
// above it give small negatives such as -0x3FFF. Mask to 16 bits before comparing.
int ASin(float x)
{
    float a = KaFabs(x);
    if (a >= 1.0f)
        return x >= 0.0f ? 0x4000 : 0xC000;
    int i = asin_index(a);
    return x < 0.0f ? -i : i;
}

int ACos(float x) { return 0x4000 - ASin(x); }

float ASin360f(float x)
{
    float s = x < 0.0f ? -1.0f : 1.0f;
    float a = KaFabs(x);
    if (a >= 1.0f)
        return 90.0f * s;
    int i = asin_index(a);
    float lo = KaTrigTable[i];
    float span = KaTrigTable[i + 1] - lo;
    // Interpolates between the two table entries around a, for finer results than ASin. Near the
    // top neighbouring sines can be equal as floats, and the span test avoids dividing by zero
    // there.
    float f = span > 0.0f ? (float)i + (a - lo) / span : (float)i;
    return f * s / VEH_DEG_TO_ANG;
}

float ACos360f(float x) { return 90.0f - ASin360f(x); }

float DotProduct(struct kavec_s *a, struct kavec_s *b) { return (a->x * b->x + a->y * b->y) + a->z * b->z; }

struct kavec_s *CrossProduct(struct kavec_s *out, struct kavec_s *a, struct kavec_s *b)
{
    // Built in a local first, so out may be the same vector as a or b.
    kavec_s r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
    return out;
}

// Distance that counts only chosen axes and directions. Each hex digit of the mask serves one
// axis, x lowest: 1 counts a above b, 2 counts a below b, 3 both. So 0x333 is the full distance
// and 0x303 ignores height: a difference of (3, 5, 4) then gives 5.
float ControlledDist(struct kavec_s *a, struct kavec_s *b, int mask)
{
    float sum = axis_sum(a->x - b->x, mask, 0x1, 0x2) + axis_sum(a->y - b->y, mask, 0x10, 0x20) +
                axis_sum(a->z - b->z, mask, 0x100, 0x200);
    return KaFsqrt(sum);
}

float fsign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

// k = 1 - 2^-(dt/h): the power and the rest in IEEE doubles as the console's
// compiler did them, whatever the game thread's float mode.
float HalfLifeFactor(float halflife, float dt)
{
    // A half-life of zero means arrive at once, and avoids the division.
    if (halflife == 0.0f)
        return 1.0f;
    float q = om_ee_normal_divisor(dt, halflife) ? dt / halflife : om_ee_fdiv(dt, halflife);
    double p = om_pow(2.0, (double)q);
    // One IEEE bracket for the reciprocal, the difference and the rounding
    // to a float (om_sd_div, om_sd_sub, om_sd_to_f32 would take one each).
    // The empty asm statements pin the operands and the result inside the
    // bracket, so that the compiler cannot move the arithmetic across it.
    const unsigned saved = om_sd_enter();
    __asm__ volatile("" : "+x"(p));
    // With dt equal to the half-life p is 2 and the factor 0.5; with twice that, p is 4 and the
    // factor 0.75, the same as two half steps in a row.
    float f = (float)(1.0 - 1.0 / p);
    __asm__ volatile("" : "+x"(f));
    om_sd_leave(saved);
    return f;
}

void SeekHalfLife(float *value, float target, float halflife, float dt)
{
    float k = HalfLifeFactor(halflife, dt);
    *value = (target - *value) * k + *value;
}

// The limit is a speed per second, not per call: 60 with a dt of 0.02 allows a step of at most
// 1.2. It is expected to be non-negative.
void SeekHalfLifeLim(float *value, float target, float limit, float halflife, float dt)
{
    float step = (target - *value) * HalfLifeFactor(halflife, dt);
    float l = limit * dt;
    if (step > l)
        step = l;
    else if (step < -l)
        step = -l;
    *value = *value + step;
}

void SeekHalfLifeKAVEC(struct kavec_s *value, struct kavec_s *target, float halflife, float dt)
{
    // One factor for all three axes keeps the motion on the straight line to the target.
    float k = HalfLifeFactor(halflife, dt);
    value->x = (target->x - value->x) * k + value->x;
    value->y = (target->y - value->y) * k + value->y;
    value->z = (target->z - value->z) * k + value->z;
}

// Turns the short way, but does not wrap the stored angle. From 170 to -170 the difference -340
// wraps to 20, so one half-life gives 180 and the seek goes on towards 190.
void SeekAngHalfLife360f(float *angle, float target, float halflife, float dt)
{
    float k = HalfLifeFactor(halflife, dt);
    *angle = k * Rationalise360f(target - *angle) + *angle;
}

void SeekAngLimHalfLife360f(float *angle, float target, float limit, float halflife, float dt)
{
    float k = HalfLifeFactor(halflife, dt);
    float l = limit * dt;
    float step = k * Rationalise360f(target - *angle);
    if (step > l)
        step = l;
    if (step < -l)
        step = -l;
    *angle = *angle + step;
}

void SeekAngHalfLife(int16_t *angle, int target, float halflife, float dt)
{
    float k = HalfLifeFactor(halflife, dt);
    // The 16-bit cast picks the short way round: from 0x7000 to -0x7000 it gives 0x2000, not
    // -0xE000. The cast on the result wraps the angle back into 16 bits.
    int d = (int16_t)(uint16_t)(target - *angle);
    *angle = (int16_t)(uint16_t)om_ee_s32((float)d * k + (float)*angle);
}

// Slows a value towards zero by friction * dt without crossing it. With a loss of 0.2, -1 becomes
// -0.8 and 0.1 becomes 0.
void ApplyFriction(float *value, float friction, float dt)
{
    float a = friction * dt;
    float v = *value;
    if (v > 0.0f)
        *value = a > v ? 0.0f : v - a;
    else
        *value = a > -v ? 0.0f : v + a;
}

// Returns 1 once the timer has run out, and again on every later call until it is set anew.
// Pausing stops the countdown, but an expired timer still reports 1.
int ProcessTimer(float *timer)
{
    if (!Paused)
        *timer = *timer - 1.0f / TICK_RATES[at60()];
    if (*timer <= 0.0f) {
        *timer = 0.0f;
        return 1;
    }
    return 0;
}

// For a non-negative om_rand the result runs from 0 to 16383/16384, so 1 never comes up; frandPN
// likewise starts at -1 and stays below 1.
float frand(void) { return (float)(om_rand() % 16384) * (1.0f / 16384.0f); }
float frandPN(void) { return (float)(om_rand() % 16384) * (1.0f / 8192.0f) - 1.0f; }

// No lower bound: a negative volume passes through as the console's did, and
// the louder volumes of the boss levels (above 0x7FFF) are the sound
// client's to clamp.
int GetVolumeI(float volume)
{
    // 1.0 gives 16383 and 2.5 gives 40957, which is capped. The cap comes before the gain in
    // sfx_volume, so the volume played can still exceed it.
    int v = om_ee_s32(volume * 16383.0f);
    return v > SFX_VOLUME_MAX ? SFX_VOLUME_MAX : v;
}

void MyGameSfx(int id, struct kavec_s *position, int volume)
{
    sfx_volume(position, volume);
    GameSfx(id, position);
}

void MyGameSfxLoop(int id, struct kavec_s *position, int volume)
{
    sfx_volume(position, volume);
    GameSfxLoop(id, position);
}

void MyGameSfxLoopVolPitch(int id, struct kavec_s *position, int volume, int pitch)
{
    sfx_volume(position, volume);
    gamesfx_pitch = pitch;
    GameSfxLoop(id, position);
}

// Returns 0 and leaves draw untouched if the character is out of range or has no model slot in
// CRemap. The list and position pointers are kept, not copied, so both must outlive draw; lights
// are later looked up at whatever position then holds.
int MyInitModelNew(struct MYDRAW *draw, int character, int action, int joints, struct KAJOINTANIM_s *list,
                   struct kavec_s *position)
{
    if (character < 0 || character >= CHARACTER_IDS)
        return 0;
    int s = CRemap[character];
    if (s == -1)
        return 0;
    draw->Model = &CModel[s];
    draw->CharacterId = character;
    draw->NumJoints = joints;
    draw->JointList = list;
    draw->Position = position;
    ResetAnimPacket(&draw->Anim, action);
    ResetLights(&draw->Nearest_Light);
    return 1;
}

// Needs a draw that MyInitModelNew accepted, since Model is not tested here. The old action is
// saved before the update gets a chance to change it.
void MyAnimateModelNew(struct MYDRAW *draw, float rate)
{
    draw->Anim.oldaction = draw->Anim.action;
    UpdateAnimPacket(draw->Model, &draw->Anim, rate, 0.0f);
    GetLights(draw->Position, &draw->Nearest_Light, 1);
}

int MyDrawModelNew(struct MYDRAW *draw, struct kamtx_s *m, struct kamtx_s *locators)
{
    if (!draw->Model)
        return 0;
    if (draw->NumJoints != 0) {
        DremmJointOveride = 1;
        DremmNumJoints = draw->NumJoints;
        DremmJointList = draw->JointList;
    }
    SetNearestLights(&draw->Nearest_Light);
    int drawn = DrawCharacterModel(draw->Model, &draw->Anim, m, nullptr, 1, nullptr, locators, nullptr, nullptr);
    // The override is global, so it must be cleared after the draw or the next character would
    // take this one's joints.
    DremmJointOveride = 0;
    return drawn;
}

void MyResetAnimPacket(AnimPacket *packet, int action)
{
    ResetAnimPacket(packet, action);
    packet->end = 0;
}

// Only requests the action through newaction; the current one stays in place until the packet is
// updated.
void MyChangeAnim(struct MYDRAW *draw, int action)
{
    draw->Anim.end = 0;
    draw->Anim.oldaction = draw->Anim.action;
    draw->Anim.newaction = (int16_t)action;
}

void GetLocatorMtx(struct CharacterModel *model, struct kamtx_s *locators, float heading)
{
    // Static scratch shared by all calls, so the function is not re-entrant.
    static kamtx_s joints[VEH_JOINTS];
    if (!model)
        return;
    kamtx_s r;
    // Rotation only, so the matrices are relative to the model's origin, not placed in the world.
    KaMtxSetRotationY(&r, deg_to_ang(heading));
    KaHGobjEval(model->obj, 0, nullptr, joints);
    for (int i = 0; i < VEH_LOCATORS; i++)
        if (model->pLOCATOR[i])
            KaHGobjPOIMtx(model->obj, (uint8_t)i, &r, joints, &locators[i]);
}

// Like GetLocatorMtx, but posed at the current animation time and placed by the caller's matrix.
// Entries for locators the model lacks keep their old contents.
void GetLocatorMtxMyDraw(struct MYDRAW *draw, struct kamtx_s *locators, struct kamtx_s *m)
{
    static kamtx_s joints[VEH_JOINTS];
    CharacterModel *model = draw->Model;
    if (!model)
        return;
    int action = draw->Anim.action;
    // An action outside the table selects no animation instead of reading past it.
    kaanimdata_s *anim = action >= 0 && action < ANIM_ACTIONS ? model->anmdata[action] : nullptr;
    KaHGobjEvalAnim(model->obj, anim, draw->Anim.time, 0, nullptr, joints);
    for (int i = 0; i < VEH_LOCATORS; i++)
        if (model->pLOCATOR[i])
            KaHGobjPOIMtx(model->obj, (uint8_t)i, m, joints, &locators[i]);
}

struct kavec_s *SetKaVec(struct kavec_s *v, float x, float y, float z)
{
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

struct kaquat_s *SetKaQuat(struct kaquat_s *q, float x, float y, float z, float w)
{
    q->x = x;
    q->y = y;
    q->z = z;
    q->w = w;
    return q;
}

// Returns a shared vector that the next call overwrites. Where one expression needs two
// temporaries, take the second from SetKaVecPntrA.
struct kavec_s *SetKaVecPntr(float x, float y, float z) { return SetKaVec(&Ret, x, y, z); }
struct kavec_s *SetKaVecPntrA(float x, float y, float z) { return SetKaVec(&RetA, x, y, z); }

// Walks forward while the next point is nearer and returns the distance of the segment's start.
// Distances 5, 3, 4 advance once, then stop with 3. It finds the first local minimum from the
// stored place, not the nearest point of the whole spline.
float FindSplineClosestPointAndDist(struct SPLINEFOLLOW *f, int mask, struct kavec_s *ref, struct kavec_s *point,
                                    int wrap)
{
    float d0 = ControlledDist(&f->LastPoint, ref, mask);
    float d1 = ControlledDist(&f->NextPoint, ref, mask);
    const int limit = walk_limit(f->TStep);
    for (int steps = 0;; steps++) {
        // Equal T values mean the segment has no length yet, so at least one step is tried before
        // the distances are trusted.
        if (d0 <= d1 && f->NextT != f->LastT)
            break;
        if (!wrap && f->NextT == 1.0f)
            break;
        if (steps >= limit)
            break;
        walk_advance(f, wrap);
        d0 = d1;
        d1 = ControlledDist(&f->NextPoint, ref, mask);
    }
    if (point)
        *point = f->LastPoint;
    return d0;
}

void FindSplineTargetPoint(struct SPLINEFOLLOW *f, int mask, struct kavec_s *ref, struct kavec_s *target, int wrap,
                           int overshoot)
{
    // Puts the ends in the order TStep walks them. A wrapping spline is left alone, because there
    // the T values are rightly out of order across the seam.
    if (!wrap && ((f->TStep > 0.0f && f->LastT > f->NextT) || (f->TStep < 0.0f && f->NextT > f->LastT))) {
        float t = f->LastT;
        f->LastT = f->NextT;
        f->NextT = t;
        kavec_s p = f->LastPoint;
        f->LastPoint = f->NextPoint;
        f->NextPoint = p;
    }
    float d0 = ControlledDist(&f->LastPoint, ref, mask);
    float d1 = ControlledDist(&f->NextPoint, ref, mask);
    const float td = f->TargetDist;
    const int limit = walk_limit(f->TStep);
    for (int steps = 0;; steps++) {
        // While the walk still comes closer it goes on. Once it recedes, it stops at the segment
        // whose end reaches TargetDist; with overshoot it also passes segments that start beyond
        // that distance.
        if (!(d0 > d1)) {
            if (d1 >= td && !(overshoot && d0 > td))
                break;
            if (!wrap && f->NextT == 1.0f)
                break;
        }
        if (steps >= limit)
            break;
        walk_advance(f, wrap);
        d0 = d1;
        d1 = ControlledDist(&f->NextPoint, ref, mask);
    }
    // Fraction of the segment where the distance equals TargetDist: d0 of 4, d1 of 8 and a target
    // of 5 give 0.25. If the walk ended short of the distance, the segment's end is used.
    float e;
    if (d1 <= td || d0 >= d1)
        e = 1.0f;
    else if (d0 >= td)
        e = 0.0f;
    else
        e = (td - d0) / (d1 - d0);
    // Not wrapped, so on a looping spline it can pass 1 at the seam.
    f->TargetT = f->TStep * e + f->LastT;
    if (target) {
        target->x = f->LastPoint.x + (f->NextPoint.x - f->LastPoint.x) * e;
        target->y = f->LastPoint.y + (f->NextPoint.y - f->LastPoint.y) * e;
        target->z = f->LastPoint.z + (f->NextPoint.z - f->LastPoint.z) * e;
    }
}

void DrawSphere(struct kavec_s *centre, float radius, float yscale)
{
    if (!DremmInTheHouse)
        return;
    kavec_s c = *centre;
    // SphereDraw is given the lowest point, so the centre drops by the scaled radius, in a copy
    // that leaves the caller's vector alone.
    c.y = c.y - radius * yscale;
    SphereDraw(&c, radius, yscale);
}

void DrawCross(struct kavec_s *centre, int colour, float size)
{
    if (!DremmInTheHouse)
        return;
    // Size is the length from the centre to each tip, so a line is twice as long.
    const kavec_s axes[3] = {{size, 0.0f, 0.0f}, {0.0f, size, 0.0f}, {0.0f, 0.0f, size}};
    for (const kavec_s &v : axes) {
        kavec_s a = {centre->x - v.x, centre->y - v.y, centre->z - v.z};
        kavec_s b = {centre->x + v.x, centre->y + v.y, centre->z + v.z};
        debug_line(colour, &a, &b);
    }
}

void DrawDeformedCross(struct kavec_s *centre, struct kavec_s *sizes, int colour, float heading)
{
    if (!DremmInTheHouse)
        return;
    const kavec_s axes[3] = {{sizes->x, 0.0f, 0.0f}, {0.0f, sizes->y, 0.0f}, {0.0f, 0.0f, sizes->z}};
    const int h = deg_to_ang(heading) & 0xFFFF;
    for (const kavec_s &axis : axes) {
        kavec_s v;
        // The turn is about Y, so heading swings the x and z arms while the vertical one stays
        // put.
        KaVecRotateY(&v, &axis, h);
        kavec_s a = {centre->x - v.x, centre->y - v.y, centre->z - v.z};
        kavec_s b = {centre->x + v.x, centre->y + v.y, centre->z + v.z};
        debug_line(colour, &a, &b);
    }
}

void DrawLine(struct kavec_s *a, struct kavec_s *b, int colour)
{
    if (DremmInTheHouse)
        debug_line(colour, a, b);
}

void DrawLineRel(struct kavec_s *a, struct kavec_s *offset, int colour)
{
    if (!DremmInTheHouse)
        return;
    kavec_s b = {a->x + offset->x, a->y + offset->y, a->z + offset->z};
    debug_line(colour, a, &b);
}

// Prints whether or not DremmInTheHouse is set, unlike the drawing helpers above.
void PrintVec(int line, struct kavec_s *v)
{
    KaFntPrintEx(100, line * SHEIGHT / 2, 0, "Vec    %1.3f %1.3f %1.3f", v->x, v->y, v->z);
}
