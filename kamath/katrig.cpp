// kamath/katrig: the sine table, the arctangent table and angle arithmetic.
#include "kamath/katrig.h"

#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Turns angles into sines and vectors into angles, with 0x10000 units to the turn. KaTrigInit
// fills the sine table, which holds zeros until then, so it must run before KaSin or KaCos is
// used; the constant table ang needs no setup. KaAtan2D, KaAtani and KaAtanf settle the axes, look
// up the smaller side over the larger, and unfold the result by the signs of the inputs. KaAtan2
// calls a library arctangent instead.
float KaTrigTable[KA_TRIG_ENTRIES];

// Covers slopes 0 to 1, an eighth of a turn; equal sides give index 512, hence the 513th entry.
const int16_t ang[KA_ANG_ENTRIES] = {
    0, 20, 41, 61, 81, 102, 122, 143, 163, 183, 204, 224,
    244, 265, 285, 305, 326, 346, 367, 387, 407, 428, 448, 468,
    489, 509, 529, 550, 570, 590, 610, 631, 651, 671, 692, 712,
    732, 752, 773, 793, 813, 833, 854, 874, 894, 914, 935, 955,
    975, 995, 1015, 1036, 1056, 1076, 1096, 1116, 1136, 1156, 1177, 1197,
    1217, 1237, 1257, 1277, 1297, 1317, 1337, 1357, 1377, 1397, 1417, 1437,
    1457, 1477, 1497, 1517, 1537, 1557, 1577, 1597, 1617, 1637, 1656, 1676,
    1696, 1716, 1736, 1756, 1775, 1795, 1815, 1835, 1854, 1874, 1894, 1914,
    1933, 1953, 1973, 1992, 2012, 2031, 2051, 2071, 2090, 2110, 2129, 2149,
    2168, 2188, 2207, 2227, 2246, 2266, 2285, 2305, 2324, 2343, 2363, 2382,
    2401, 2421, 2440, 2459, 2478, 2498, 2517, 2536, 2555, 2574, 2594, 2613,
    2632, 2651, 2670, 2689, 2708, 2727, 2746, 2765, 2784, 2803, 2822, 2841,
    2860, 2879, 2897, 2916, 2935, 2954, 2973, 2991, 3010, 3029, 3047, 3066,
    3085, 3103, 3122, 3141, 3159, 3178, 3196, 3215, 3233, 3252, 3270, 3289,
    3307, 3325, 3344, 3362, 3380, 3399, 3417, 3435, 3453, 3472, 3490, 3508,
    3526, 3544, 3562, 3580, 3599, 3617, 3635, 3653, 3670, 3688, 3706, 3724,
    3742, 3760, 3778, 3796, 3813, 3831, 3849, 3867, 3884, 3902, 3920, 3937,
    3955, 3972, 3990, 4007, 4025, 4042, 4060, 4077, 4095, 4112, 4129, 4147,
    4164, 4181, 4199, 4216, 4233, 4250, 4267, 4284, 4302, 4319, 4336, 4353,
    4370, 4387, 4404, 4421, 4438, 4454, 4471, 4488, 4505, 4522, 4539, 4555,
    4572, 4589, 4605, 4622, 4639, 4655, 4672, 4688, 4705, 4721, 4738, 4754,
    4771, 4787, 4803, 4820, 4836, 4852, 4869, 4885, 4901, 4917, 4933, 4949,
    4966, 4982, 4998, 5014, 5030, 5046, 5062, 5078, 5094, 5109, 5125, 5141,
    5157, 5173, 5188, 5204, 5220, 5235, 5251, 5267, 5282, 5298, 5313, 5329,
    5344, 5360, 5375, 5391, 5406, 5421, 5437, 5452, 5467, 5483, 5498, 5513,
    5528, 5543, 5559, 5574, 5589, 5604, 5619, 5634, 5649, 5664, 5679, 5694,
    5708, 5723, 5738, 5753, 5768, 5782, 5797, 5812, 5826, 5841, 5856, 5870,
    5885, 5899, 5914, 5928, 5943, 5957, 5972, 5986, 6000, 6015, 6029, 6043,
    6058, 6072, 6086, 6100, 6114, 6128, 6142, 6157, 6171, 6185, 6199, 6213,
    6227, 6240, 6254, 6268, 6282, 6296, 6310, 6323, 6337, 6351, 6365, 6378,
    6392, 6406, 6419, 6433, 6446, 6460, 6473, 6487, 6500, 6514, 6527, 6540,
    6554, 6567, 6580, 6594, 6607, 6620, 6633, 6646, 6660, 6673, 6686, 6699,
    6712, 6725, 6738, 6751, 6764, 6777, 6790, 6803, 6815, 6828, 6841, 6854,
    6867, 6879, 6892, 6905, 6917, 6930, 6943, 6955, 6968, 6980, 6993, 7005,
    7018, 7030, 7043, 7055, 7068, 7080, 7092, 7105, 7117, 7129, 7141, 7154,
    7166, 7178, 7190, 7202, 7214, 7226, 7238, 7250, 7262, 7274, 7286, 7298,
    7310, 7322, 7334, 7346, 7358, 7369, 7381, 7393, 7405, 7416, 7428, 7440,
    7451, 7463, 7475, 7486, 7498, 7509, 7521, 7532, 7544, 7555, 7566, 7578,
    7589, 7601, 7612, 7623, 7635, 7646, 7657, 7668, 7679, 7691, 7702, 7713,
    7724, 7735, 7746, 7757, 7768, 7779, 7790, 7801, 7812, 7823, 7834, 7845,
    7856, 7866, 7877, 7888, 7899, 7910, 7920, 7931, 7942, 7952, 7963, 7974,
    7984, 7995, 8005, 8016, 8026, 8037, 8047, 8058, 8068, 8079, 8089, 8100,
    8110, 8120, 8131, 8141, 8151, 8161, 8172, 8182, 8192,
};

namespace {

const uint32_t kTurnStepBits = 0x38C90FDB; // float(pi) / 32768
const uint32_t kPiBits = 0x40490FDB;       // float(pi)
const uint32_t kHalfPiBits = 0x3FC90FDB;   // pi / 2
const uint32_t kThreeHalfPiBits = 0x4096CBE4;

float bits_float(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// x cut to 24 significant bits toward zero and clamped to the console's
// range: the console's single-precision product.
double console_single(double x)
{
    if (x == 0.0)
        return x;
    int k;
    // frexp leaves m between 0.5 and 1 in size, so m * 2^24 has 24 integer bits and trunc drops
    // the rest: 1 + 2^-24 becomes 2^23 + 0.5, then 2^23, and scales back to 1.
    double m = frexp(x, &k);
    double r = ldexp(trunc(ldexp(m, 24)), k - 24);
    if (fabs(r) > OM_EE_MAX)
        return copysign(OM_EE_MAX, r);
    if (fabs(r) < OM_EE_MIN_NORMAL)
        return copysign(0.0, r);
    return r;
}

// An index into ang from minor * 512 / major. A not-a-number argument would
// turn into an index far outside the table; it reads entry 0 instead.
int ang_index(float q)
{
    // Written as a negated range test because a NaN fails both comparisons and so lands here; 512
    // itself is a valid index.
    if (!(q >= 0.0f && q <= 512.0f))
        return 0;
    return (int)q;
}

} // namespace

void KaTrigInit(void)
{
    double step = (double)bits_float(kTurnStepBits);
    for (int i = 0; i < KA_TRIG_ENTRIES; i++) {
        // A 16-bit index times a 24-bit step fits a double exactly, so the cut to 24 bits is where
        // the argument loses precision.
        double x = console_single(om_sd_mul((double)i, step));
        KaTrigTable[i] = om_sd_to_f32(om_sin(x));
    }
}

int KaAtan2D(float a, float b)
{
    if (a == 0.0f)
        return b < 0.0f ? 0x8000 : 0;
    if (b == 0.0f)
        return a < 0.0f ? 0xC000 : 0x4000;
    float A = fabsf(a), B = fabsf(b);
    int t;
    // Dividing the smaller side by the larger keeps the index within 0 to 512; past the diagonal
    // the angle is a quarter turn less the swapped one. For (1, 2) the index is 256 and t is 4836;
    // for (2, 1) t is 16384 - 4836 = 11548.
    if (A > B)
        t = 0x4000 - ang[ang_index((B * 512.0f) / A)];
    else
        t = ang[ang_index((A * 512.0f) / B)];
    if (a > 0.0f)
        return b > 0.0f ? t : 0x8000 - t;
    // The last quadrant comes out negative, -4836 for (-1, 2), while the negative a axis gives
    // 0xC000; mask to 16 bits before comparing angles.
    return b < 0.0f ? 0x8000 + t : -t;
}

namespace {

// The table angle of the integer vector and its quadrant (0 to 3 for
// (+,+), (+,-), (-,-), (-,+)); the axis cases are the callers'.
int atan_int(int a, int b, int *quadrant)
{
    // Widening first lets INT32_MIN be negated and keeps the product with 512 from overflowing.
    uint64_t A = a < 0 ? (uint64_t)(-(int64_t)a) : (uint64_t)a;
    uint64_t B = b < 0 ? (uint64_t)(-(int64_t)b) : (uint64_t)b;
    int t = A > B ? 0x4000 - ang[(B * 512) / A] : ang[(A * 512) / B];
    if (a > 0)
        *quadrant = b > 0 ? 0 : 1;
    else
        *quadrant = b < 0 ? 2 : 3;
    return t;
}

} // namespace

int KaAtani(int a, int b)
{
    if (a == 0)
        return b < 0 ? 0x8000 : 0;
    if (b == 0)
        return a < 0 ? 0xC000 : 0x4000;
    int quadrant;
    int t = atan_int(a, b, &quadrant);
    const int sign[4] = {1, -1, 1, -1};
    const int base[4] = {0, 0x8000, 0x8000, 0};
    // (-1, -2) lands in quadrant 2: 0x8000 + 4836 = 37604.
    return base[quadrant] + sign[quadrant] * t;
}

// Uses the same lookup as KaAtani and scales it to radians, so it is no finer than the table.
// Results run from -pi / 2 to 3 pi / 2, not from -pi to pi.
float KaAtanf(int a, int b)
{
    const float pi = bits_float(kPiBits);
    if (a == 0)
        return b < 0 ? pi : 0.0f;
    if (b == 0)
        return a < 0 ? bits_float(kThreeHalfPiBits) : bits_float(kHalfPiBits);
    int quadrant;
    int t = atan_int(a, b, &quadrant);
    float r = (float)t * bits_float(kTurnStepBits);
    switch (quadrant) {
    case 0:
        return r;
    case 1:
        return pi - r;
    case 2:
        return r + pi;
    default:
        return -r;
    }
}

float KaAtan2(float a, float b)
{
    return om_sd_to_f32(om_atan2((double)a, (double)b));
}

// Adds in unsigned arithmetic, where overflow wraps, then sign-extends the low 16 bits into
// -0x8000 to 0x7FFF: 0x7000 + 0x2000 gives -0x7000.
int KaAngAdd(int a, int b)
{
    return (int16_t)(uint16_t)((uint32_t)a + (uint32_t)b);
}

// Gives the short way round from b to a: 0x1000 - 0xF000 is 0x2000, not -0xE000. Exactly half a
// turn gives -0x8000.
int KaAngSub(int a, int b)
{
    return (int16_t)(uint16_t)((uint32_t)a - (uint32_t)b);
}
