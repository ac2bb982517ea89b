// ka3d/kaanim: see kaanim.h.
#include "ka3d/kaanim.h"

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kanode.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "port/host/om_ee_fpu.h"

#include <stddef.h>
#include <string.h>

static const char KAANIM_SRC[] = "ka3d\\kaanim";

#define KAANIM_FATAL KaErrorProlog(KAANIM_SRC, __LINE__)

uint8_t BitCountTable[256];
int isBitCountTable;

void buildBitCountTable(void)
{
    for (int i = 0; i < 256; i++) {
        int n = 0;
        for (int v = i; v; v >>= 1)
            n += v & 1;
        BitCountTable[i] = (uint8_t)n;
    }
    isBitCountTable = 1;
}

// A zeroed engine block of the given size.
static void *kaanim_zalloc(int64_t size, int line)
{
    if (size < 0 || size > INT32_MAX)
        KaErrorProlog(KAANIM_SRC, line)("assert");
    void *m = KaMemAllocFn((int)size, KAANIM_SRC, line);
    memset(m, 0, (size_t)size);
    return m;
}

static void kaanim_free(void *block, int line)
{
    if (block)
        KaMemFreeFn(block, KAANIM_SRC, line);
}

// ------------------------------------------------------------- create, destroy

kaanimdata_s *KaAnimDataCreate(int nchunks)
{
    if (nchunks < 0)
        KAANIM_FATAL("assert");
    // The chunk pointers follow the record in the same block.
    kaanimdata_s *anim =
        (kaanimdata_s *)kaanim_zalloc((int64_t)sizeof(kaanimdata_s) + (int64_t)nchunks * (int64_t)sizeof(void *), __LINE__);
    anim->nchunks = nchunks;
    anim->chunks = (kaanimdatachunk_s **)(anim + 1);
    return anim;
}

kaanimdatachunk_s *KaAnimDataChunkCreate(int numnodes)
{
    if (numnodes <= 0)
        KAANIM_FATAL("assert");
    kaanimdatachunk_s *chunk = (kaanimdatachunk_s *)kaanim_zalloc(sizeof(kaanimdatachunk_s), __LINE__);
    chunk->numnodes = numnodes;
    chunk->animcurvesets = (kaanimcurveset_s **)kaanim_zalloc((int64_t)numnodes * (int64_t)sizeof(void *), __LINE__);
    return chunk;
}

kaanimcurveset_s *KaAnimCurveSetCreate(int ncurves)
{
    if (ncurves == 0)
        return nullptr;
    // The count is a signed byte of the record.
    if (ncurves < 0 || ncurves > INT8_MAX)
        KAANIM_FATAL("assert");
    kaanimcurveset_s *set = (kaanimcurveset_s *)kaanim_zalloc(sizeof(kaanimcurveset_s), __LINE__);
    set->ncurves = (int8_t)ncurves;
    set->set = (kaanimcurve_s **)kaanim_zalloc((int64_t)ncurves * (int64_t)sizeof(void *), __LINE__);
    set->constants = (float *)kaanim_zalloc((int64_t)ncurves * (int64_t)sizeof(float), __LINE__);
    return set;
}

kaanimcurve_s *KaAnimCurveCreate(int numkeys)
{
    if (numkeys <= 0)
        KAANIM_FATAL("assert");
    kaanimcurve_s *curve = (kaanimcurve_s *)kaanim_zalloc(sizeof(kaanimcurve_s), __LINE__);
    curve->numkeys = (uint32_t)numkeys;
    curve->animkeys = (kaanimkey_s *)kaanim_zalloc((int64_t)numkeys * (int64_t)sizeof(kaanimkey_s), __LINE__);
    return curve;
}

void KaAnimCurveDestroy(kaanimcurve_s *curve)
{
    if (!curve)
        return;
    kaanim_free(curve->animkeys, __LINE__);
    kaanim_free(curve, __LINE__);
}

void KaAnimCurveSetDestroy(kaanimcurveset_s *set, int freecurves)
{
    if (!set)
        return;
    if (freecurves && set->set)
        for (int k = 0; k < set->ncurves; k++)
            if (set->set[k])
                KaAnimCurveDestroy(set->set[k]);
    kaanim_free(set->set, __LINE__);
    kaanim_free(set->constants, __LINE__);
    kaanim_free(set, __LINE__);
}

void KaAnimDataChunkDestroy(kaanimdatachunk_s *chunk)
{
    if (!chunk)
        return;
    // A chunk read from a stream owns its curves and keys as two blocks; the
    // curves of a built chunk are separate allocations.
    int freecurves = chunk->curves == nullptr;
    if (chunk->animcurvesets)
        for (int i = 0; i < chunk->numnodes; i++)
            if (chunk->animcurvesets[i])
                KaAnimCurveSetDestroy(chunk->animcurvesets[i], freecurves);
    kaanim_free(chunk->keys, __LINE__);
    kaanim_free(chunk->curves, __LINE__);
    kaanim_free(chunk->animcurvesets, __LINE__);
    kaanim_free(chunk, __LINE__);
}

void KaAnimDataDestroy(kaanimdata_s *anim)
{
    if (!anim)
        return;
    for (int c = 0; c < anim->nchunks; c++)
        if (anim->chunks[c])
            KaAnimDataChunkDestroy(anim->chunks[c]);
    kaanim_free(anim->node_names, __LINE__);
    kaanim_free(anim, __LINE__);
}

// ------------------------------------------------------------------ time

static uint32_t kaanim_calc_time(float length, int nchunks, float t, kaanimtime_s *out)
{
    if (t >= length && length == 1.0f) {
        out->time = 1.0f;
        out->keybits = 1;
        out->keybyte = 0;
        out->chunk = 0;
        return 0;
    }
    float time;
    if (t >= length)
        time = length - 0.01f;
    else
        time = t > 1.0f ? t : 1.0f;
    out->time = time;
    int32_t chunk = (int32_t)(((int64_t)om_ee_s32(time) - 1) >> 5);
    if (chunk >= nchunks)
        chunk = nchunks - 1;
    // An animation without chunks (or with an end before frame 1) would give
    // chunk -1, and its mask and chunk reads would land before their arrays.
    if (chunk < 0)
        chunk = 0;
    out->chunk = chunk;
    float chunktime = time - (float)(KAANIM_CHUNK_FRAMES * chunk);
    out->chunktime = chunktime;
    int64_t f = om_ee_s32(chunktime);
    if ((float)f > chunktime)
        f -= 1; // floor below zero
    uint8_t keybyte = (uint8_t)((f - 1) / 8);
    uint32_t shift = (uint32_t)(f - 8 * (int64_t)keybyte) & 31;
    uint32_t keybits = (uint8_t)~(0xFFFFFFFFu << shift);
    out->keybyte = keybyte;
    out->keybits = keybits;
    return keybits;
}

uint32_t KaAnimDataCalcTime(const kaanimdata_s *anim, float t, kaanimtime_s *out)
{
    return kaanim_calc_time(anim->length, anim->nchunks, t, out);
}

uint32_t KaAnimData2CalcTime(const kaanimdata2_s *anim, float t, kaanimtime_s *out)
{
    return kaanim_calc_time(anim->length, anim->nchunks, t, out);
}

// ------------------------------------------------------------ evaluation

namespace {

// The console's single precision, two ways. Host floats in round-toward-zero
// with flush-to-zero and denormals-are-zero give the console's sums and
// products exactly as long as nothing reaches 2^128: the console reads the
// top exponent as ordinary numbers up to 2^129, where the host has
// infinities and an overflow stops at FLT_MAX. Segments whose operands are
// all below 2^128 and whose steps all stay below FLT_MAX take the host's
// floats; the others are computed again on doubles that hold console values.
const unsigned KAANIM_EE_CSR = OM_EE_CONSOLE_CSR;
const unsigned KAANIM_EE_BITS = 0xE040; // the three mode fields the float path needs

// On doubles: with the host in round-toward-zero, a double sum is the exact
// sum cut toward zero to 53 bits, and cutting that to 24 bits gives the
// exact sum cut to 24 bits. Products of two 24-bit significands are exact in
// a double. Console values lie between 2^-126 and 2^129 or are zero, so no
// double ever leaves the normal range.
const uint64_t EE_SIGN = 0x8000000000000000ull;
const uint64_t EE_CUT = ~((1ull << 29) - 1);                   // keeps 24 significant bits
const uint64_t EE_MAX = (1151ull << 52) | (0x7FFFFFull << 29); // (2^24 - 1) * 2^105
const uint32_t EE_EXP_MIN = 1023 - 126;                        // 2^-126
const uint32_t EE_EXP_OVER = 1023 + 129;                       // 2^129: beyond EE_MAX
const uint32_t EE_EXP_HOST_OVER = 1023 + 128;                  // beyond FLT_MAX
const float EE_FLT_MAX = 3.4028234663852886e38f;

inline uint64_t ee_bits(double x)
{
    uint64_t u;
    memcpy(&u, &x, 8);
    return u;
}

inline double ee_double(uint64_t u)
{
    double x;
    memcpy(&x, &u, 8);
    return x;
}

// 1 for the top exponent field, else 0.
inline uint32_t ee_top(float x)
{
    uint32_t u;
    memcpy(&u, &x, 4);
    return ((u >> 23) & 0xFF) == 0xFF;
}

// A float as the console reads it: a zero exponent field is a signed zero,
// the top one an ordinary binade (2^128 and up).
inline double ee_in(float x)
{
    uint32_t u;
    memcpy(&u, &x, 4);
    uint64_t sign = (uint64_t)(u >> 31) << 63;
    uint32_t e = (u >> 23) & 0xFF;
    if (e == 0)
        return ee_double(sign);
    return ee_double(sign | ((uint64_t)(e + 1023 - 127) << 52) | ((uint64_t)(u & 0x7FFFFF) << 29));
}

// r (the operation's result cut to 53 bits toward zero) cut to 24 bits and
// clamped to the console's range.
inline double ee_cut(double r)
{
    uint64_t u = ee_bits(r);
    uint32_t e = (uint32_t)(u >> 52) & 0x7FF;
    if (e < EE_EXP_MIN)
        return ee_double(u & EE_SIGN);
    if (e >= EE_EXP_OVER)
        return ee_double((u & EE_SIGN) | EE_MAX);
    return ee_double(u & EE_CUT);
}

inline double ee_add(double a, double b) { return ee_cut(a + b); }
inline double ee_mul(double a, double b) { return ee_cut(a * b); }

// The console value as a host float: exact, but FLT_MAX with the sign above it.
inline float ee_out(double r)
{
    uint64_t u = ee_bits(r);
    if (((uint32_t)(u >> 52) & 0x7FF) >= EE_EXP_HOST_OVER)
        return (u & EE_SIGN) ? -EE_FLT_MAX : EE_FLT_MAX;
    return (float)r;
}

// Keeps the compiler from moving arithmetic across the control-word changes.
#define KAANIM_PIN(v) __asm__ volatile("" : "+x"(v))

inline unsigned ee_enter(unsigned want, bool *switched)
{
    unsigned saved;
    __asm__ volatile("stmxcsr %0" : "=m"(saved));
    // The game thread runs in the console's mode already; writing the
    // control word costs more than the whole segment.
    *switched = (saved & want) != want;
    if (*switched)
        __asm__ volatile("ldmxcsr %0" : : "m"(KAANIM_EE_CSR) : "memory");
    return saved;
}

inline void ee_leave(unsigned saved, bool switched)
{
    if (switched)
        __asm__ volatile("ldmxcsr %0" : : "m"(saved) : "memory");
}

struct kaanim_seg {
    float t0, t1, iv, T, p0, p1, g0, g1;
};

inline float ee_bigger(float big, float x)
{
    float a = __builtin_fabsf(x);
    return a > big ? a : big;
}

// The segment in host floats; false when a step reached FLT_MAX, where the
// host and the console part.
bool kaanim_hermite_f(kaanim_seg g, float *out)
{
    bool switched;
    unsigned saved = ee_enter(KAANIM_EE_BITS, &switched);
    KAANIM_PIN(g.t0);
    KAANIM_PIN(g.t1);
    KAANIM_PIN(g.iv);
    KAANIM_PIN(g.T);
    KAANIM_PIN(g.p0);
    KAANIM_PIN(g.p1);
    KAANIM_PIN(g.g0);
    KAANIM_PIN(g.g1);
    float dt = g.t1 - g.t0;
    float s = g.T - g.t0;
    float u = s * g.iv;
    float m0 = g.g0 * dt;
    float m1 = g.g1 * dt;
    float d = g.p0 - g.p1;
    float big = ee_bigger(ee_bigger(ee_bigger(__builtin_fabsf(dt), s), u), d);
    big = ee_bigger(ee_bigger(big, m0), m1);
    float a = d + d;
    big = ee_bigger(big, a);
    a = a + m0;
    big = ee_bigger(big, a);
    a = a + m1;
    big = ee_bigger(big, a);
    a = u * a;
    big = ee_bigger(big, a);
    float c = d * -3.0f;
    big = ee_bigger(big, c);
    a = a + c;
    big = ee_bigger(big, a);
    float e = m0 + m0;
    big = ee_bigger(big, e);
    a = a - e;
    big = ee_bigger(big, a);
    a = a - m1;
    big = ee_bigger(big, a);
    a = u * a;
    big = ee_bigger(big, a);
    a = a + m0;
    big = ee_bigger(big, a);
    a = u * a;
    big = ee_bigger(big, a);
    float r = a + g.p0;
    big = ee_bigger(big, r);
    KAANIM_PIN(r);
    KAANIM_PIN(big);
    ee_leave(saved, switched);
    *out = r;
    return big < EE_FLT_MAX;
}

// The segment on doubles holding console values: any operands.
float kaanim_hermite_d(kaanim_seg g)
{
    double t0 = ee_in(g.t0), t1 = ee_in(g.t1), iv = ee_in(g.iv), T = ee_in(g.T);
    double p0 = ee_in(g.p0), p1 = ee_in(g.p1), g0 = ee_in(g.g0), g1 = ee_in(g.g1);
    bool switched;
    unsigned saved = ee_enter(KAANIM_EE_BITS & 0x6000, &switched);
    KAANIM_PIN(t0);
    KAANIM_PIN(t1);
    KAANIM_PIN(iv);
    KAANIM_PIN(T);
    KAANIM_PIN(p0);
    KAANIM_PIN(p1);
    KAANIM_PIN(g0);
    KAANIM_PIN(g1);
    double dt = ee_add(t1, -t0);
    double s = ee_add(T, -t0);
    double u = ee_mul(s, iv);
    double m0 = ee_mul(g0, dt);
    double m1 = ee_mul(g1, dt);
    double d = ee_add(p0, -p1);
    double a = ee_add(d, d);
    a = ee_add(a, m0);
    a = ee_add(a, m1);
    a = ee_mul(u, a);
    double c = ee_mul(d, -3.0);
    a = ee_add(a, c);
    double e = ee_add(m0, m0);
    a = ee_add(a, -e);
    a = ee_add(a, -m1);
    a = ee_mul(u, a);
    a = ee_add(a, m0);
    a = ee_mul(u, a);
    double r = ee_add(a, p0);
    KAANIM_PIN(r);
    ee_leave(saved, switched);
    return ee_out(r);
}

// The cubic Hermite segment between k0 and k1 at T, in the console's order:
// p0 + u (m0 + u (-3d - 2 m0 - m1 + u (2d + m0 + m1))).
float kaanim_hermite(float k0time, float k1time, float k0inv, float tnow, float p0, float p1, float g0, float g1)
{
    kaanim_seg g = {k0time, k1time, k0inv, tnow, p0, p1, g0, g1};
    uint32_t top = ee_top(k0time) | ee_top(k1time) | ee_top(k0inv) | ee_top(tnow) | ee_top(p0) | ee_top(p1) |
               ee_top(g0) | ee_top(g1);
    float r;
    if (!top && kaanim_hermite_f(g, &r))
        return r;
    return kaanim_hermite_d(g);
}

inline uint32_t kaanim_bitcount(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

// The number of the chunk's keys on frames up to the current one: the bits
// of the mask bytes before the current byte and the current byte's bits up
// to the frame. A byte index past the mask (a time beyond the chunks) counts
// the whole mask rather than the bytes that follow it.
inline uint32_t kaanim_keys_upto(uint32_t mask, const kaanimtime_s *time)
{
    uint32_t b = time->keybyte;
    if (b >= 4)
        return kaanim_bitcount(mask);
    uint32_t below = (1u << (8 * b)) - 1;
    return kaanim_bitcount(mask & (below | ((time->keybits & 0xFF) << (8 * b))));
}

} // namespace

float KaAnimCurveCalcVal2(const kaanimcurve_s *curve, const kaanimtime_s *time)
{
    const kaanimkey_s *keys = curve->animkeys;
    uint32_t count = curve->numkeys;
    uint32_t n = kaanim_keys_upto(curve->mask, time);
    // Stored curves have a key on the first frame of each chunk and one after
    // the last frame a time reaches; without them the curve holds its first
    // key before it and its last key after it, instead of reading outside
    // the keys.
    if (!keys || count == 0)
        return 0.0f;
    if (n == 0)
        return keys[0].value;
    if (n > count)
        n = count;
    const kaanimkey_s *k0 = &keys[n - 1];
    if ((curve->flags & KAANIMCURVE_STEP) || n == count)
        return k0->value;
    const kaanimkey_s *k1 = k0 + 1;
    return kaanim_hermite(k0->time, k1->time, k0->inv_dt, time->time, k0->value, k1->value, k0->tangent,
                          k1->tangent);
}

float KaAnimCurve2CalcVal(const kaanimcurve2_u *slot, const kaanimtime_s *time, int keytype)
{
    switch (keytype) {
    case KAANIMKEYTYPE_CONSTANT:
        return slot->value;
    case KAANIMKEYTYPE_ONOFF:
        return slot->data->mask[time->chunk].mask != 0 ? 1.0f : 0.0f;
    case KAANIMKEYTYPE_HERMITE: {
        const kaanimcurvedata2_s *data = slot->data;
        uint32_t n = kaanim_keys_upto(data->mask[time->chunk].mask, time) + data->key_ixs[time->chunk];
        if (n == 0)
            return 0.0f;
        const kaanimkey2_s *k0 = &data->keys[n - 1];
        const kaanimkey2_s *k1 = k0 + 1;
        return kaanim_hermite(k0->time, k1->time, k0->inv_dt, time->time, k0->value, k1->value, k0->tangent,
                              k1->tangent);
    }
    case KAANIMKEYTYPE_STEP: {
        const kaanimcurvedata2_s *data = slot->data;
        uint32_t n = kaanim_keys_upto(data->mask[time->chunk].mask, time) + data->key_ixs[time->chunk];
        if (n == 0)
            return 0.0f;
        return ((const kaanimstepkey_s *)data->keys)[n - 1].value;
    }
    case KAANIMKEYTYPE_SMALL:
        KAANIM_FATAL("KaAnimCurve2CalcVal: not supporting KAANIMKEYTYPE_SMALL yet");
        return 0.0f;
    default:
        return 0.0f;
    }
}

// ----------------------------------------------------------- stream forms

namespace {

// A stream being read: its counts are checked against the bytes that are
// left, so a damaged count stops the read instead of a huge block or a read
// past the end.
struct kaanim_in {
    int handle;
    int64_t left;
    const char *who;
};

kaanim_in kaanim_in_open(int handle, const char *who)
{
    kaanim_in in;
    in.handle = handle;
    in.left = (int64_t)KaFileOpenSize(handle) - (int64_t)KaFilePos(handle);
    if (in.left < 0)
        in.left = 0;
    in.who = who;
    return in;
}

void kaanim_need(kaanim_in *in, int64_t bytes, const char *what, int line)
{
    if (bytes < 0 || bytes > in->left)
        KaErrorProlog(KAANIM_SRC, line)("%s : %s needs %lld bytes, the file has %lld left", in->who, what,
                                        (long long)bytes, (long long)in->left);
}

int32_t kaanim_int(kaanim_in *in, const char *what, int line)
{
    kaanim_need(in, 4, what, line);
    in->left -= 4;
    return KaFileReadInt(in->handle);
}

float kaanim_float(kaanim_in *in, const char *what, int line)
{
    kaanim_need(in, 4, what, line);
    in->left -= 4;
    return KaFileReadFloat(in->handle);
}

int kaanim_char(kaanim_in *in, const char *what, int line)
{
    kaanim_need(in, 1, what, line);
    in->left -= 1;
    return (int8_t)KaFileReadChar(in->handle);
}

void kaanim_bytes(kaanim_in *in, void *dest, int64_t bytes, const char *what, int line)
{
    kaanim_need(in, bytes, what, line);
    in->left -= bytes;
    KaFileRead(in->handle, dest, (int)bytes);
}

// The curves of a set that the stream carries: channels with a curve.
int64_t kaanim_set_keys(const kaanimcurveset_s *set, int *ncurves)
{
    int64_t keys = 0;
    for (int k = 0; k < set->ncurves; k++)
        if (set->set[k]) {
            keys += set->set[k]->numkeys;
            *ncurves += 1;
        }
    return keys;
}

} // namespace

kaanimdata_s *KaAnimDataRead(int handle)
{
    static const char WHO[] = "KaAnimDataRead";
    if (!isBitCountTable)
        buildBitCountTable();
    kaanim_in in = kaanim_in_open(handle, WHO);
    char *names = nullptr;
    int32_t nsize = kaanim_int(&in, "the size of the node names", __LINE__);
    if (nsize != 0) {
        kaanim_need(&in, nsize, "the node names", __LINE__);
        // One byte more, zero: a block stored without its terminator still ends.
        names = (char *)kaanim_zalloc((int64_t)nsize + 1, __LINE__);
        kaanim_bytes(&in, names, nsize, "the node names", __LINE__);
    }
    float length = kaanim_float(&in, "the length", __LINE__);
    int32_t nchunks = kaanim_int(&in, "the chunk count", __LINE__);
    if (nchunks > 0)
        kaanim_need(&in, (int64_t)nchunks * 12, "the chunks", __LINE__);
    kaanimdata_s *anim = KaAnimDataCreate(nchunks);
    anim->length = length;
    anim->node_names = names;
    for (int c = 0; c < nchunks; c++) {
        int32_t numnodes = kaanim_int(&in, "the node count", __LINE__);
        if (numnodes > 0)
            kaanim_need(&in, (int64_t)numnodes + 8, "the chunk's nodes", __LINE__);
        kaanimdatachunk_s *chunk = KaAnimDataChunkCreate(numnodes);
        anim->chunks[c] = chunk;

        int32_t nkeys = kaanim_int(&in, "the key count", __LINE__);
        if (nkeys != 0) {
            kaanim_need(&in, (int64_t)nkeys * (int64_t)sizeof(kaanimkey_s), "the keys", __LINE__);
            chunk->keys = (kaanimkey_s *)kaanim_zalloc((int64_t)nkeys * (int64_t)sizeof(kaanimkey_s), __LINE__);
            kaanim_bytes(&in, chunk->keys, (int64_t)nkeys * (int64_t)sizeof(kaanimkey_s), "the keys", __LINE__);
        }
        // Curve records are stored as images of the host record.
        int32_t ncurv = kaanim_int(&in, "the curve count", __LINE__);
        if (ncurv != 0) {
            kaanim_need(&in, (int64_t)ncurv * (int64_t)sizeof(kaanimcurve_s), "the curves", __LINE__);
            chunk->curves = (kaanimcurve_s *)kaanim_zalloc((int64_t)ncurv * (int64_t)sizeof(kaanimcurve_s), __LINE__);
            kaanim_bytes(&in, chunk->curves, (int64_t)ncurv * (int64_t)sizeof(kaanimcurve_s), "the curves",
                         __LINE__);
            for (int i = 0; i < ncurv; i++)
                chunk->curves[i].animkeys = nullptr; // a stored pointer means nothing here
        }

        for (int i = 0; i < numnodes; i++) {
            int n = kaanim_char(&in, "a curve set's channel count", __LINE__);
            if (n == 0)
                continue;
            kaanimcurveset_s *set = KaAnimCurveSetCreate(n);
            chunk->animcurvesets[i] = set;
            set->flags = (uint32_t)kaanim_int(&in, "a curve set's flags", __LINE__);
            for (int k = 0; k < n; k++)
                set->constants[k] = kaanim_float(&in, "a curve set's constants", __LINE__);
        }

        // Keyed channels carry the marker as their constant: each takes the
        // next curve, and each curve the next of its keys.
        int32_t keypos = 0;
        for (int i = 0; i < numnodes; i++) {
            kaanimcurveset_s *set = chunk->animcurvesets[i];
            if (!set)
                continue;
            for (int k = 0; k < set->ncurves; k++) {
                if (set->constants[k] != KAANIM_CURVE_MARKER)
                    continue;
                if (chunk->numcurves >= ncurv)
                    KAANIM_FATAL("%s : chunk %d has more keyed channels than its %d curves", WHO, c, ncurv);
                kaanimcurve_s *curve = &chunk->curves[chunk->numcurves++];
                if (curve->numkeys > (uint32_t)(nkeys - keypos))
                    KAANIM_FATAL("%s : curve %d of chunk %d needs %u keys, %d are left", WHO, chunk->numcurves - 1,
                                 c, curve->numkeys, nkeys - keypos);
                set->set[k] = curve;
                curve->animkeys = chunk->keys ? chunk->keys + keypos : nullptr;
                keypos += (int32_t)curve->numkeys;
            }
        }
    }
    return anim;
}

void KaAnimDataWrite(int handle, const kaanimdata_s *anim)
{
    if (anim->node_names) {
        int size = (int)strlen(anim->node_names) + 1;
        KaFileWriteInt(handle, size);
        KaFileWrite(handle, anim->node_names, size);
    } else {
        KaFileWriteInt(handle, 0);
    }
    KaFileWriteFloat(handle, anim->length);
    KaFileWriteInt(handle, anim->nchunks);
    for (int c = 0; c < anim->nchunks; c++) {
        const kaanimdatachunk_s *chunk = anim->chunks[c];
        // The stream has no form for a missing chunk.
        if (!chunk)
            KAANIM_FATAL("assert");
        KaFileWriteInt(handle, chunk->numnodes);
        int64_t nkeys = 0;
        int ncurv = 0;
        for (int i = 0; i < chunk->numnodes; i++)
            if (chunk->animcurvesets[i])
                nkeys += kaanim_set_keys(chunk->animcurvesets[i], &ncurv);
        KaFileWriteInt(handle, (int)nkeys);
        for (int i = 0; i < chunk->numnodes; i++) {
            const kaanimcurveset_s *set = chunk->animcurvesets[i];
            for (int k = 0; set && k < set->ncurves; k++)
                if (set->set[k])
                    KaFileWrite(handle, set->set[k]->animkeys, (int)(set->set[k]->numkeys * sizeof(kaanimkey_s)));
        }
        KaFileWriteInt(handle, ncurv);
        for (int i = 0; i < chunk->numnodes; i++) {
            const kaanimcurveset_s *set = chunk->animcurvesets[i];
            for (int k = 0; set && k < set->ncurves; k++)
                if (set->set[k]) {
                    // The reader attaches keys itself: the image carries no address.
                    kaanimcurve_s image = *set->set[k];
                    image.animkeys = nullptr;
                    KaFileWrite(handle, &image, (int)sizeof image);
                }
        }
        // The channel count comes first, as the reader takes it.
        for (int i = 0; i < chunk->numnodes; i++) {
            const kaanimcurveset_s *set = chunk->animcurvesets[i];
            if (!set) {
                KaFileWriteChar(handle, 0);
                continue;
            }
            KaFileWriteChar(handle, set->ncurves);
            KaFileWriteInt(handle, (int)set->flags);
            for (int k = 0; k < set->ncurves; k++)
                KaFileWriteFloat(handle, set->constants[k]);
        }
    }
}

void KaAnimKeyWrite(int handle, const kaanimkey_s *key)
{
    if (!key)
        return;
    KaFileWriteFloat(handle, key->time);
    KaFileWriteFloat(handle, key->inv_dt);
    KaFileWriteFloat(handle, key->tangent);
    KaFileWriteFloat(handle, key->value);
}

int KaAnimKeyRead(int handle, kaanimkey_s *key)
{
    key->time = KaFileReadFloat(handle);
    key->inv_dt = KaFileReadFloat(handle);
    key->tangent = KaFileReadFloat(handle);
    key->value = KaFileReadFloat(handle);
    return 1;
}

void KaAnimCurveWrite(int handle, const kaanimcurve_s *curve)
{
    if (!curve) {
        KaFileWriteInt(handle, 0);
        return;
    }
    KaFileWriteInt(handle, 1);
    KaFileWriteInt(handle, (int)curve->numkeys);
    KaFileWriteInt(handle, (int)curve->mask);
    for (uint32_t i = 0; i < curve->numkeys; i++)
        KaAnimKeyWrite(handle, &curve->animkeys[i]);
    KaFileWriteInt(handle, (int)curve->flags);
}

kaanimcurve_s *KaAnimCurveRead(int handle)
{
    static const char WHO[] = "KaAnimCurveRead";
    kaanim_in in = kaanim_in_open(handle, WHO);
    if (kaanim_int(&in, "the curve marker", __LINE__) == 0)
        return nullptr;
    int32_t numkeys = kaanim_int(&in, "the key count", __LINE__);
    if (numkeys > 0)
        kaanim_need(&in, 4 + (int64_t)numkeys * 16 + 4, "the curve", __LINE__);
    kaanimcurve_s *curve = KaAnimCurveCreate(numkeys);
    curve->mask = (uint32_t)KaFileReadInt(handle);
    for (int i = 0; i < numkeys; i++)
        KaAnimKeyRead(handle, &curve->animkeys[i]);
    curve->flags = (uint32_t)KaFileReadInt(handle);
    return curve;
}

void KaAnimCurveSetWrite(int handle, const kaanimcurveset_s *set)
{
    if (!set) {
        KaFileWriteInt(handle, 0);
        return;
    }
    // Always nine channels; a set with fewer writes constants of 0 and no
    // curves for the rest instead of reading past its arrays.
    KaFileWriteInt(handle, 1);
    KaFileWriteInt(handle, (int)set->flags);
    for (int k = 0; k < KAANIM_CHANNELS; k++)
        KaFileWriteFloat(handle, k < set->ncurves ? set->constants[k] : 0.0f);
    for (int k = 0; k < KAANIM_CHANNELS; k++)
        KaAnimCurveWrite(handle, k < set->ncurves ? set->set[k] : nullptr);
}

// ------------------------------------------------------------- utilities

uint32_t KaAnimDataFindVersion(const char *path)
{
    int h = KaFileOpen(path, 0);
    if (!h)
        return 0xFFFFFFFFu;
    uint8_t head[16] = {0};
    KaFileRead(h, head, (int)sizeof head);
    KaFileClose(h);
    return (uint32_t)head[0] | (uint32_t)head[1] << 8 | (uint32_t)head[2] << 16 | (uint32_t)head[3] << 24;
}

void KaAnimCurveScale(kaanimcurve_s *curve, float a, float b)
{
    for (uint32_t i = 0; i < curve->numkeys; i++) {
        kaanimkey_s *k = &curve->animkeys[i];
        k->time = k->time * a + b;
        k->inv_dt = om_ee_fdiv(k->inv_dt, a);
        k->tangent = om_ee_fdiv(k->tangent, a);
    }
}

kaanimdata_s *KaAnimDataLoad(const char *)
{
    KAANIM_FATAL("Obsolete - do not use!!!");
    return nullptr;
}

kaanimdata2_s *KaAnimData2LoadBuff(const char *path, void **cursor, void *end)
{
    char *image = (char *)(((uintptr_t)*cursor + 15) & ~(uintptr_t)15);
    int64_t room = (char *)end - image;
    if (room < 0)
        room = 0;
    if (room > INT32_MAX)
        room = INT32_MAX;
    int size = KaFileLoadBuffer(path, image, (int)room);
    // The file layer gives a file larger than the room its size but leaves
    // it unread: that is a full buffer too, not a loaded image.
    if (size <= 0 || size > room)
        KAANIM_FATAL("Could not read from <%s>, either file is not there or the buffer may be full", path);
    *cursor = image + size;
    int32_t version = 0;
    if (size >= 12)
        memcpy(&version, image, 4);
    if (version != KAANIMDATA2_VERSION)
        KAANIM_FATAL("KaAnimDataLoadBuff: Is in old format, expecting new format.");
    // The console header: version, base, data (12 bytes).
    uint32_t base;
    memcpy(&base, image + 4, 4);
    base = (uint32_t)((uintptr_t)image - base);
    memcpy(image + 4, &base, 4);
    KaAnimData2FixPtrs();
    uint32_t zero = 0;
    memcpy(image + 8, &zero, 4);
    return nullptr;
}

// ------------------------------------------------ curve sets applied to joints

static_assert(sizeof(KAJOINTANIM_s) == 52, "the override item's fields lie within it");
static_assert(sizeof(KAJOINTDATA_s) > KAJOINT_FLAGS, "the joint's flag byte lies within it");

namespace {

const float KAANIM_PI = 3.1415927f;
const float KAANIM_2PI = 6.2831855f;
const kavec_s KAANIM_UNIT_SCALE = {1.0f, 1.0f, 1.0f};

template <class T> inline T *at(void *record, int offset)
{
    return (T *)((char *)record + offset);
}

template <class T> inline const T *at(const void *record, int offset)
{
    return (const T *)((const char *)record + offset);
}

// The channels of an old set: a curve where the channel has one, else its
// constant.
struct OldSet {
    const kaanimcurveset_s *s;
    const kaanimtime_s *t;
    int flags() const { return (int)s->flags; }
    float ch(int k) const
    {
        const kaanimcurve_s *c = s->set[k];
        return c ? KaAnimCurveCalcVal2(c, t) : s->constants[k];
    }
    float constant(int k) const { return s->constants[k]; }
};

// The channels of a new set: every slot through its key type.
struct NewSet {
    const kaanimcurve2_u *slots;
    const char *types;
    int setflags;
    const kaanimtime_s *t;
    int flags() const { return setflags & 0xFF; }
    float ch(int k) const { return KaAnimCurve2CalcVal(&slots[k], t, (int8_t)types[k]); }
    float constant(int k) const { return slots[k].value; }
};

// The override item as values; flags 0 without one.
struct Override {
    int flags;
    float rot[3], trans[3], scale[3];
    int16_t maxang[3], minang[3];
};

inline Override override_of(const KAJOINTANIM_s *item)
{
    Override o;
    if (!item) {
        o.flags = 0;
        return o;
    }
    o.flags = *at<uint8_t>(item, KAJOINTANIM_FLAGS);
    memcpy(o.rot, at<char>(item, KAJOINTANIM_ROT), sizeof o.rot);
    memcpy(o.trans, at<char>(item, KAJOINTANIM_TRANS), sizeof o.trans);
    memcpy(o.scale, at<char>(item, KAJOINTANIM_SCALE), sizeof o.scale);
    memcpy(o.maxang, at<char>(item, KAJOINTANIM_MAXANG), sizeof o.maxang);
    memcpy(o.minang, at<char>(item, KAJOINTANIM_MINANG), sizeof o.minang);
    return o;
}

inline int32_t kaanim_angle(float radians)
{
    float a = radians * KAANIM_RAD_TO_ANGLE;
    // Within the int range the host's truncation is the console's; beyond
    // it, and for the values the host reads as infinities, the console's
    // conversion saturates.
    if (a > -2147483648.0f && a < 2147483648.0f)
        return (int32_t)a;
    return om_ee_s32(a);
}

// The rotation of three channel angles (radians) with the override's
// rotation added and its limits applied to the 16-bit angles.
void joint_rotation(kamtx_s *m, const float ang[3], const Override &o)
{
    int32_t v[3];
    for (int i = 0; i < 3; i++) {
        float r = ang[i];
        if (o.flags & KAJOINTANIM_USE_ROT)
            r += o.rot[i];
        v[i] = kaanim_angle(r);
        if ((o.flags & KAJOINTANIM_USE_ROT) && (o.flags & (KAJOINTANIM_LIMIT_X << i))) {
            int16_t a = (int16_t)v[i];
            if (a > o.maxang[i])
                a = o.maxang[i];
            else if (a < o.minang[i])
                a = o.minang[i];
            v[i] = a;
        }
    }
    kaangvec_s a = {v[0], v[1], v[2]};
    KaMtxSetRotateXYZVU0(m, &a);
}

// The pivot: the rotation and scale turn about it instead of the origin.
inline void joint_pivot(int flagbyte, const kavec_s *pivot, kamtx_s *m)
{
    if (!(flagbyte & KAJOINT_USE_PIVOT))
        return;
    KaMtxPreTranslate(m, pivot);
    kavec_s back = {-pivot->x, -pivot->y, -pivot->z};
    KaMtxTranslate(m, &back);
}

// The engine's z runs the other way from the animation tools': S M S with
// S = diag(1, 1, -1, 1), by sign bits.
inline void kaanim_mirror_z(kamtx_s *m)
{
    static const int flip[6] = {2, 6, 8, 9, 11, 14};
    for (int i : flip) {
        uint32_t u;
        memcpy(&u, &m->m[i], 4);
        u ^= 0x80000000u;
        memcpy(&m->m[i], &u, 4);
    }
}

// The parent's scale divided out of the matrix (columns, translation too)
// and out of this joint's scale, with the console's division.
inline void joint_unscale(const kavec_s &parent, kavec_s *scale, kamtx_s *m)
{
    kavec_s inv = {om_ee_fdiv(1.0f, parent.x), om_ee_fdiv(1.0f, parent.y), om_ee_fdiv(1.0f, parent.z)};
    KaMtxScaleVU0(m, &inv);
    scale->x *= inv.x;
    scale->y *= inv.y;
    scale->z *= inv.z;
}

inline void vec_add(kavec_s *v, const float add[3])
{
    v->x += add[0];
    v->y += add[1];
    v->z += add[2];
}

template <class Src>
void apply_joint(const Src &src, const KAJOINTDATA_s *joint, kavec_s *scale, const kavec_s *parentscale, kamtx_s *m,
                 const KAJOINTANIM_s *item)
{
    int f = src.flags();
    Override o = override_of(item);
    // The parent's entry is read before this joint's is written.
    kavec_s ps = parentscale ? *parentscale : KAANIM_UNIT_SCALE;
    if ((f | o.flags) & KAANIMSET_ROTATE) {
        float ang[3] = {0.0f, 0.0f, 0.0f};
        if (f & KAANIMSET_ROTATE)
            for (int i = 0; i < 3; i++)
                ang[i] = src.ch(KAANIM_CH_RX + i);
        joint_rotation(m, ang, o);
    } else {
        KaMtxSetIdentity(m);
    }
    if (f & KAANIMSET_ORIENT)
        KaMtxMulRVU0(m, m, at<kamtx_s>(joint, KAJOINT_ORIENT));
    if ((f & KAANIMSET_SCALE) || (o.flags & KAJOINTANIM_USE_SCALE)) {
        kavec_s s = {0.0f, 0.0f, 0.0f};
        if (f & KAANIMSET_SCALE)
            s = {src.ch(KAANIM_CH_SX), src.ch(KAANIM_CH_SY), src.ch(KAANIM_CH_SZ)};
        if (o.flags & KAJOINTANIM_USE_SCALE)
            vec_add(&s, o.scale);
        KaMtxPreScaleVU0(m, &s);
        *scale = {s.x * ps.x, s.y * ps.y, s.z * ps.z};
    } else {
        *scale = ps;
    }
    if ((f & KAANIMSET_UNSCALE) && parentscale)
        joint_unscale(ps, scale, m);
    kavec_s t = {src.ch(KAANIM_CH_TX), src.ch(KAANIM_CH_TY), src.ch(KAANIM_CH_TZ)};
    if (o.flags & KAJOINTANIM_USE_TRANS)
        vec_add(&t, o.trans);
    KaMtxTranslate(m, &t);
    joint_pivot(*at<uint8_t>(joint, KAJOINT_FLAGS), at<kavec_s>(joint, KAJOINT_PIVOT), m);
    kaanim_mirror_z(m);
}

template <class Src>
void apply_joint_basic(const Src &src, const KAJOINTDATA_s *joint, kavec_s *scale, const kavec_s *parentscale,
                       kamtx_s *m, const KAJOINTANIM_s *item)
{
    Override o = override_of(item);
    float ang[3] = {src.ch(KAANIM_CH_RX), src.ch(KAANIM_CH_RY), src.ch(KAANIM_CH_RZ)};
    joint_rotation(m, ang, o);
    if (src.flags() & KAANIMSET_ORIENT)
        KaMtxMulRVU0(m, m, at<kamtx_s>(joint, KAJOINT_ORIENT));
    // Translation curves are not evaluated here: the sets that come this
    // way do not animate it.
    kavec_s t = {src.constant(KAANIM_CH_TX), src.constant(KAANIM_CH_TY), src.constant(KAANIM_CH_TZ)};
    if (o.flags & KAJOINTANIM_USE_TRANS)
        vec_add(&t, o.trans);
    m->m[12] = t.x;
    m->m[13] = t.y;
    m->m[14] = t.z;
    *scale = parentscale ? *parentscale : KAANIM_UNIT_SCALE;
    kaanim_mirror_z(m);
}

template <class Src>
void apply_blend_joint(const Src &a, const Src &b, float w, const KAJOINTDATA_s *joint, kavec_s *scale,
                       const kavec_s *parentscale, kamtx_s *m, const KAJOINTANIM_s *item)
{
    int f = a.flags() | b.flags();
    Override o = override_of(item);
    kavec_s ps = parentscale ? *parentscale : KAANIM_UNIT_SCALE;
    float ca[KAANIM_CHANNELS], cb[KAANIM_CHANNELS];
    for (int k = 0; k < KAANIM_CHANNELS; k++) {
        ca[k] = a.ch(k);
        cb[k] = b.ch(k);
    }
    float iw = 1.0f - w;
    if ((f | o.flags) & KAANIMSET_ROTATE) {
        float ang[3];
        for (int i = 0; i < 3; i++) {
            // The shorter way round: angles more than half a turn apart
            // meet across +-pi, not through 0.
            float x = ca[KAANIM_CH_RX + i], y = cb[KAANIM_CH_RX + i];
            if (x - y > KAANIM_PI)
                x -= KAANIM_2PI;
            if (y - x > KAANIM_PI)
                y -= KAANIM_2PI;
            ang[i] = y * w + x * iw;
        }
        joint_rotation(m, ang, o);
    } else {
        KaMtxSetIdentity(m);
    }
    if (f & KAANIMSET_ORIENT)
        KaMtxMulRVU0(m, m, at<kamtx_s>(joint, KAJOINT_ORIENT));
    if ((f & KAANIMSET_SCALE) || (o.flags & KAJOINTANIM_USE_SCALE)) {
        kavec_s s = {ca[KAANIM_CH_SX] * iw + cb[KAANIM_CH_SX] * w, ca[KAANIM_CH_SY] * iw + cb[KAANIM_CH_SY] * w,
                     ca[KAANIM_CH_SZ] * iw + cb[KAANIM_CH_SZ] * w};
        if (o.flags & KAJOINTANIM_USE_SCALE)
            vec_add(&s, o.scale);
        KaMtxPreScaleVU0(m, &s);
        *scale = {s.x * ps.x, s.y * ps.y, s.z * ps.z};
    } else {
        *scale = ps;
    }
    if ((f & KAANIMSET_UNSCALE) && parentscale)
        joint_unscale(ps, scale, m);
    kavec_s t = {ca[KAANIM_CH_TX] * iw + cb[KAANIM_CH_TX] * w, ca[KAANIM_CH_TY] * iw + cb[KAANIM_CH_TY] * w,
                 ca[KAANIM_CH_TZ] * iw + cb[KAANIM_CH_TZ] * w};
    if (o.flags & KAJOINTANIM_USE_TRANS)
        vec_add(&t, o.trans);
    KaMtxTranslate(m, &t);
    joint_pivot(*at<uint8_t>(joint, KAJOINT_FLAGS), at<kavec_s>(joint, KAJOINT_PIVOT), m);
    kaanim_mirror_z(m);
}

template <class Src> void apply_matrix(const Src &src, kamtx_s *m)
{
    int f = src.flags();
    if (f & KAANIMSET_ROTATE) {
        kaangvec_s a = {kaanim_angle(src.ch(KAANIM_CH_RX)), kaanim_angle(src.ch(KAANIM_CH_RY)),
                        kaanim_angle(src.ch(KAANIM_CH_RZ))};
        KaMtxSetRotateXYZ(m, &a);
    } else {
        KaMtxSetIdentity(m);
    }
    if (f & KAANIMSET_SCALE) {
        kavec_s s = {src.ch(KAANIM_CH_SX), src.ch(KAANIM_CH_SY), src.ch(KAANIM_CH_SZ)};
        KaMtxPreScale(m, &s);
    }
    kavec_s t = {src.ch(KAANIM_CH_TX), src.ch(KAANIM_CH_TY), src.ch(KAANIM_CH_TZ)};
    KaMtxTranslate(m, &t);
    kaanim_mirror_z(m);
}

// The scale a joint node divides out: its parent joint node's. A root, or a
// parent of another kind, has no scale record: it counts as 1.
kavec_s node_parent_scale(const kajointnode_s *node)
{
    const kanode_s *parent = node->node.parent;
    if (!parent || parent->type != KANODE_JOINT)
        return KAANIM_UNIT_SCALE;
    return ((const kajointnode_s *)parent)->scale;
}

} // namespace

void KaAnimCurveSetApplyToJoint2(const kaanimcurveset_s *set, const kaanimtime_s *time, const KAJOINTDATA_s *joint,
                                 kavec_s *scale, const kavec_s *parentscale, kamtx_s *m, const KAJOINTANIM_s *item)
{
    apply_joint(OldSet{set, time}, joint, scale, parentscale, m, item);
}

void KaAnimCurve2SetApplyToJoint(const kaanimcurve2_u *slots, const char *keytypes, int setflags,
                                 const kaanimtime_s *time, const KAJOINTDATA_s *joint, kavec_s *scale,
                                 const kavec_s *parentscale, kamtx_s *m, const KAJOINTANIM_s *item)
{
    apply_joint(NewSet{slots, keytypes, setflags, time}, joint, scale, parentscale, m, item);
}

void KaAnimCurveSetApplyToJointBasic(const kaanimcurveset_s *set, const kaanimtime_s *time,
                                     const KAJOINTDATA_s *joint, kavec_s *scale, const kavec_s *parentscale,
                                     kamtx_s *m, const KAJOINTANIM_s *item)
{
    apply_joint_basic(OldSet{set, time}, joint, scale, parentscale, m, item);
}

void KaAnimCurve2SetApplyToJointBasic(const kaanimcurve2_u *slots, const char *keytypes, int setflags,
                                      const kaanimtime_s *time, const KAJOINTDATA_s *joint, kavec_s *scale,
                                      const kavec_s *parentscale, kamtx_s *m, const KAJOINTANIM_s *item)
{
    apply_joint_basic(NewSet{slots, keytypes, setflags, time}, joint, scale, parentscale, m, item);
}

void KaAnimCurveSetApplyBlendToJoint2(const kaanimcurveset_s *seta, const kaanimtime_s *timea,
                                      const kaanimcurveset_s *setb, const kaanimtime_s *timeb, float weight,
                                      const KAJOINTDATA_s *joint, kavec_s *scale, const kavec_s *parentscale,
                                      kamtx_s *m, const KAJOINTANIM_s *item)
{
    apply_blend_joint(OldSet{seta, timea}, OldSet{setb, timeb}, weight, joint, scale, parentscale, m, item);
}

void KaAnimCurve2SetApplyBlendToJoint2(const kaanimcurve2_u *slotsa, const char *keytypesa, int setflagsa,
                                       const kaanimtime_s *timea, const kaanimcurve2_u *slotsb,
                                       const char *keytypesb, int setflagsb, const kaanimtime_s *timeb,
                                       float weight, const KAJOINTDATA_s *joint, kavec_s *scale,
                                       const kavec_s *parentscale, kamtx_s *m, const KAJOINTANIM_s *item)
{
    apply_blend_joint(NewSet{slotsa, keytypesa, setflagsa, timea}, NewSet{slotsb, keytypesb, setflagsb, timeb},
                      weight, joint, scale, parentscale, m, item);
}

void KaAnimCurveSetApplyToMatrix(const kaanimcurveset_s *set, const kaanimtime_s *time, kamtx_s *m)
{
    apply_matrix(OldSet{set, time}, m);
}

void KaAnimCurve2SetApplyToMatrix(const kaanimcurve2_u *slots, const char *keytypes, int setflags,
                                  const kaanimtime_s *time, kamtx_s *m)
{
    apply_matrix(NewSet{slots, keytypes, setflags, time}, m);
}

void KaAnimCurveSetApplyToJoint(const kaanimdatachunk_s *chunk, const kaanimtime_s *time, int index,
                                kajointnode_s *node)
{
    if (index < 0 || index >= chunk->numnodes)
        KAANIM_FATAL("Invalid KAANIM Index.");
    const kaanimcurveset_s *set = chunk->animcurvesets[index];
    if (!set)
        KAANIM_FATAL("Invalid KAANIMCURVESET.");
    OldSet src{set, time};
    int f = src.flags();
    kamtx_s *m = &node->local;
    kavec_s *scale = &node->scale;
    if (f & KAANIMSET_ROTATE) {
        kaangvec_s a = {kaanim_angle(src.ch(KAANIM_CH_RX)), kaanim_angle(src.ch(KAANIM_CH_RY)),
                        kaanim_angle(src.ch(KAANIM_CH_RZ))};
        KaMtxSetRotateXYZ(m, &a);
    } else {
        KaMtxSetIdentity(m);
    }
    if (f & KAANIMSET_ORIENT)
        KaMtxMulR(m, m, &node->orient);
    if (f & KAANIMSET_SCALE) {
        *scale = {src.ch(KAANIM_CH_SX), src.ch(KAANIM_CH_SY), src.ch(KAANIM_CH_SZ)};
        KaMtxPreScale(m, scale);
    }
    if (f & KAANIMSET_UNSCALE) {
        kavec_s p = node_parent_scale(node);
        kavec_s inv = {1.0f / p.x, 1.0f / p.y, 1.0f / p.z};
        KaMtxScale(m, &inv);
    }
    kavec_s t = {src.ch(KAANIM_CH_TX), src.ch(KAANIM_CH_TY), src.ch(KAANIM_CH_TZ)};
    KaMtxTranslate(m, &t);
    joint_pivot(node->flags, &node->pivot, m);
    kaanim_mirror_z(m);
}

void KaAnimCurveSetApplyBlendToJoint(const kaanimdatachunk_s *chunka, const kaanimtime_s *timea,
                                     const kaanimdatachunk_s *chunkb, const kaanimtime_s *timeb, float weight,
                                     int index, kajointnode_s *node)
{
    // An index outside either chunk names no set there, as a missing one.
    const kaanimcurveset_s *seta =
        index >= 0 && index < chunka->numnodes ? chunka->animcurvesets[index] : nullptr;
    const kaanimcurveset_s *setb =
        index >= 0 && index < chunkb->numnodes ? chunkb->animcurvesets[index] : nullptr;
    if (!seta || !setb)
        KAANIM_FATAL("Invalid KAANIMCURVESET");
    OldSet a{seta, timea}, b{setb, timeb};
    int f = a.flags() | b.flags();
    kamtx_s *m = &node->local;
    kavec_s *scale = &node->scale;
    float ca[KAANIM_CHANNELS], cb[KAANIM_CHANNELS];
    for (int k = 0; k < KAANIM_CHANNELS; k++) {
        ca[k] = a.ch(k);
        cb[k] = b.ch(k);
    }
    float iw = 1.0f - weight;
    if (f & KAANIMSET_ROTATE) {
        float ang[3];
        for (int i = 0; i < 3; i++) {
            float x = ca[KAANIM_CH_RX + i], y = cb[KAANIM_CH_RX + i];
            if (x - y > KAANIM_PI)
                x -= KAANIM_2PI;
            if (y - x > KAANIM_PI)
                y -= KAANIM_2PI;
            ang[i] = y * weight + x * iw;
        }
        Override none;
        none.flags = 0;
        joint_rotation(m, ang, none);
    } else {
        KaMtxSetIdentity(m);
    }
    if (f & KAANIMSET_ORIENT)
        KaMtxMulRVU0(m, m, &node->orient);
    if (f & KAANIMSET_SCALE) {
        *scale = {ca[KAANIM_CH_SX] * iw + cb[KAANIM_CH_SX] * weight, ca[KAANIM_CH_SY] * iw + cb[KAANIM_CH_SY] * weight,
                  ca[KAANIM_CH_SZ] * iw + cb[KAANIM_CH_SZ] * weight};
        KaMtxPreScale(m, scale);
    }
    if (f & KAANIMSET_UNSCALE) {
        kavec_s p = node_parent_scale(node);
        kavec_s inv = {1.0f / p.x, 1.0f / p.y, 1.0f / p.z};
        KaMtxScaleVU0(m, &inv);
    }
    kavec_s t = {ca[KAANIM_CH_TX] * iw + cb[KAANIM_CH_TX] * weight, ca[KAANIM_CH_TY] * iw + cb[KAANIM_CH_TY] * weight,
                 ca[KAANIM_CH_TZ] * iw + cb[KAANIM_CH_TZ] * weight};
    KaMtxTranslate(m, &t);
    joint_pivot(node->flags, &node->pivot, m);
    kaanim_mirror_z(m);
}
