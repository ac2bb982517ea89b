// The level's named splines, bound once per level from the level scene, and
// the geometry the game, the camera, creatures and vehicles use on splines
// and on lines in the ground (XZ) plane.
#include "game/spline.h"

#include <math.h>

#include "game/level.h"
#include "game/main.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"

namespace {

// Binds the rows of SplTab to the splines of the loaded level and answers geometry questions about
// splines and ground lines. InitSplineTable needs the level scene in place, and a row it cannot
// bind stays null. The spline routines accept that null and answer with 0, -1 or an untouched
// position. Headings and tilts at spline points come from one shared direction routine. The line
// routines use x and z alone and ignore height.
constexpr uint64_t ALL = ~(uint64_t)0;

constexpr uint64_t on(int level) { return (uint64_t)1 << level; }

constexpr uint64_t HUB = on(37);
constexpr uint64_t MINE_RIDES = on(4) | on(28);

} // namespace

// A bound of 0 is not tested. The hub rows with 19 for both bounds take only a spline of exactly
// 19 points, and a row with 0 for both takes any length.
spltab_s SplTab[SPLTAB_ROWS] = {
    {nullptr, "start_finish", 1, 0, ALL}, // 0
    {nullptr, "plopcam", 2, 2, ALL},
    {nullptr, "earth_hub", 19, 19, HUB},
    {nullptr, "water_hub", 19, 19, HUB},
    {nullptr, "fire_hub", 19, 19, HUB},
    {nullptr, "weather_hub", 19, 19, HUB},
    {nullptr, "space_hub", 19, 19, HUB},
    {nullptr, "bonus_hub", 19, 19, HUB},
    {nullptr, "smacko_cam_00", 4, 0, ALL}, // 8
    {nullptr, "moocam_00", 4, 0, ALL},
    {nullptr, "moocam_01", 4, 0, ALL},
    {nullptr, "moocam_02", 4, 0, ALL},
    {nullptr, "camSpline", 0, 0, ALL}, // 12
    {nullptr, "lookSpline", 0, 0, ALL},
    {nullptr, "driver_01", 0, 0, on(3)}, // 14
    {nullptr, "driver_02", 0, 0, on(3)},
    {nullptr, "driver_03", 0, 0, on(3)},
    {nullptr, "driver_04", 0, 0, on(3)},
    {nullptr, "earth_bits", 40, 40, HUB}, // 18
    {nullptr, "water_bits", 40, 40, HUB},
    {nullptr, "fire_bits", 40, 40, HUB},
    {nullptr, "weather_bits", 40, 40, HUB},
    {nullptr, "space_bits", 40, 40, HUB},
    {nullptr, "bonus_bits", 40, 40, HUB},
    {nullptr, "mine", 0, 0, on(19)}, // 24
    {nullptr, "boss", 0, 0, on(24)},
    {nullptr, "weecam_mid_00", 0, 0, on(24)},
    {nullptr, "fire", 0, 0, on(22)},
    {nullptr, "gate", 2, 0, on(5)},
    {nullptr, "mine_left_00", 4, 0, MINE_RIDES}, // 29
    {nullptr, "mine_left_01", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_02", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_03", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_04", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_05", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_06", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_07", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_08", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_09", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_10", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_11", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_12", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_13", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_14", 4, 0, MINE_RIDES},
    {nullptr, "mine_left_15", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_00", 4, 0, MINE_RIDES}, // 45
    {nullptr, "mine_right_01", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_02", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_03", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_04", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_05", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_06", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_07", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_08", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_09", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_10", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_11", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_12", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_13", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_14", 4, 0, MINE_RIDES},
    {nullptr, "mine_right_15", 4, 0, MINE_RIDES},
    {nullptr, "gempath_inplat", 4, 0, ALL}, // 61
    {nullptr, "gempath_incam", 4, 0, ALL},
    {nullptr, "finish_line", 2, 0, on(28)},
    {nullptr, "rings", 3, 0, on(29)},
    {nullptr, "loadsave_cam", 2, 0, HUB}, // 65
    {nullptr, "loadsave_look", 2, 0, HUB},
    {nullptr, "bug_light", 1, 0, on(20) | on(27) | on(31)},
    {nullptr, "start_cam", 0, 0, ALL},
    {nullptr, "start_look", 0, 0, ALL},
    {nullptr, "firefly", 0, 0, on(27)}, // 70
    {nullptr, "carpet", 0, 0, on(29)},
    {nullptr, "intro", 0, 0, on(24)},
};

void InitSplineTable(void)
{
    kagscn_s *scene = world_scene[0];
    for (spltab_s &row : SplTab) {
        // Clearing first drops the pointer bound for the previous level, so each early continue
        // below leaves the row null.
        row.spl = nullptr;
        if (!scene || !(row.levels & LBIT))
            continue;
        kagspline_s *s = KaSplineFind(scene, row.name);
        if (!s)
            continue;
        if (row.min > 0 && s->len < row.min)
            continue;
        if (row.max > 0 && row.max >= row.min && s->len > row.max)
            continue;
        row.spl = s;
    }
}

namespace {

// The direction at point k: its backward and its forward difference summed,
// so an end point takes its one neighbour's.
kavec_s direction_at(const kagspline_s *s, int k)
{
    // At an inner point the sum is the step from the previous neighbour to the next. For x, z
    // points (0, 0), (0, 1) and (1, 1) the middle one gives (1, 1), a heading of 45 degrees.
    kavec_s d = {0.0f, 0.0f, 0.0f};
    kavec_s p = SplinePointAt(s, k);
    if (k > 0) {
        kavec_s q = SplinePointAt(s, k - 1);
        d.x += p.x - q.x, d.y += p.y - q.y, d.z += p.z - q.z;
    }
    if (k < s->len - 1) {
        kavec_s q = SplinePointAt(s, k + 1);
        d.x += q.x - p.x, d.y += q.y - p.y, d.z += q.z - p.z;
    }
    return d;
}

int heading_of(const kavec_s &d) { return KaAtan2D(d.x, d.z); }

int pitch_of(const kavec_s &d) { return KaAtan2D(d.y, KaFsqrt(d.x * d.x + d.z * d.z)); }

bool has_point(const kagspline_s *s, int i) { return s && i >= 0 && i < s->len; }

// The angle moved from a toward b by the part f of the way.
int16_t turn_part(int a, int b, float f) { return (int16_t)(a + om_ee_s32((float)RotDiff(a, b) * f)); }

int line_angle(const kavec_s *a, const kavec_s *b) { return KaAtan2D(b->x - a->x, b->z - a->z); }

// The line routines read the cosine a quarter turn before the angle; the
// table is not exactly even about the quarter turn, so KaCos (a quarter turn
// past it) can differ in the last bits.
float line_cos(int angle) { return KaSin(0x4000 - angle); }

} // namespace

void PointAlongSpline(kagspline_s *spline, float t, kavec_s *pos, int16_t *yaw, int16_t *pitch)
{
    // The angles are zeroed before the test below, so they are defined even without a spline,
    // while pos is then not written.
    if (yaw)
        *yaw = 0;
    if (pitch)
        *pitch = 0;
    // A spline without points has no position to give.
    if (!spline || spline->len < 1)
        return;
    // The negated test also turns a NaN t into 0.
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    int n = spline->len;
    // 16.16 fixed point along the segments.
    int32_t a = om_ee_s32((float)((n - 1) * 65536) * t);
    // With 5 points and t at 0.6, a is 157286: segment 2 and a remainder of 26214, which makes f
    // just under 0.4.
    int i = a / 65536;
    // Leaves the segment's number in a global as a side result, but only for a spline with points.
    iTEMP = i;
    float f = (float)(a % 65536) / 65536.0f;
    kavec_s p = SplinePointAt(spline, i);
    *pos = p;
    kavec_s d = direction_at(spline, i);
    int yaw_i = heading_of(d), pitch_i = pitch_of(d);
    if (yaw)
        *yaw = (int16_t)yaw_i;
    if (pitch)
        *pitch = (int16_t)pitch_i;
    // At t 1 the index is the last point and f is 0. Stopping here keeps i + 1 inside the spline.
    if (f == 0.0f || i >= n - 1)
        return;
    kavec_s q = SplinePointAt(spline, i + 1);
    pos->x = p.x + (q.x - p.x) * f;
    pos->y = p.y + (q.y - p.y) * f;
    pos->z = p.z + (q.z - p.z) * f;
    kavec_s e = direction_at(spline, i + 1);
    if (yaw)
        *yaw = turn_part(yaw_i, heading_of(e), f);
    if (pitch)
        *pitch = turn_part(pitch_i, pitch_of(e), f);
}

// Answers -1 for a null or empty spline. Distances of 2.0 and 2.2 both become 4 once squared and
// cut to whole units, so the lower index wins even if the later point is nearer.
int NearestSplinePoint(const kavec_s *point, kagspline_s *spline)
{
    if (!spline)
        return -1;
    int best = -1;
    int32_t best_d = 0;
    for (int k = 0; k < spline->len; k++) {
        kavec_s p = SplinePointAt(spline, k);
        // Whole squared units: points closer than that tie, the first wins.
        int32_t d = om_ee_s32(KaVecDistSqr(point, &p, nullptr));
        if (best < 0 || d < best_d)
            best = k, best_d = d;
    }
    return best;
}

float SplineDistance(kagspline_s *spline)
{
    float sum = 0.0f;
    if (!spline)
        return sum;
    for (int k = 1; k < spline->len; k++) {
        kavec_s p = SplinePointAt(spline, k - 1), q = SplinePointAt(spline, k);
        sum += KaVecDist(&p, &q, nullptr);
    }
    return sum;
}

int16_t SplinePointAngle(kagspline_s *spline, int i)
{
    if (!has_point(spline, i))
        return 0;
    return (int16_t)heading_of(direction_at(spline, i));
}

int16_t SplinePointTilt(kagspline_s *spline, int i)
{
    if (!has_point(spline, i))
        return 0;
    return (int16_t)pitch_of(direction_at(spline, i));
}

// Pitch comes before yaw here, the reverse of PointAlongSpline; both are int16_t pointers, so
// swapped arguments still compile.
void AnglesBetweenPoints(const kavec_s *from, const kavec_s *to, int16_t *pitch, int16_t *yaw)
{
    kavec_s d = {to->x - from->x, to->y - from->y, to->z - from->z};
    if (pitch)
        *pitch = (int16_t)pitch_of(d);
    if (yaw)
        *yaw = (int16_t)heading_of(d);
}

int LineCrossed(float x0, float z0, float x1, float z1, float ex, float ez, float gx, float gz)
{
    // The sign tells the side of the line through e and g. Only a move from the zero or positive
    // side to the negative one counts, so the way back answers 0. A path split exactly on the line
    // is counted once, by the part that starts there.
    float s_end = (x1 - ex) * (gz - ez) + (z1 - ez) * (ex - gx);
    float s_start = (x0 - ex) * (gz - ez) + (z0 - ez) * (ex - gx);
    if (s_end >= 0.0f || s_start < 0.0f)
        return 0;
    // From here 2 means the path went between e and g, and 1 that it passed beyond an end. With e
    // (0, 0) and g (2, 0), moving from z -1 to 1 gives 2 at x 1, but 1 at x 3 or -1.
    float t1 = (ez - z0) * (x1 - x0) + (z1 - z0) * (x0 - ex);
    if (t1 < 0.0f)
        return 1;
    float t2 = (z0 - gz) * (x1 - gx) + (gx - x0) * (z1 - gz);
    return t2 >= 0.0f ? 2 : 1;
}

float DistanceToLine(const kavec_s *point, const kavec_s *a, const kavec_s *b)
{
    int angle = line_angle(a, b);
    // This is the distance to the endless line through a and b, not to the piece between them:
    // beside a line along z, a point 3 to the side and far past b is still 3 away.
    return fabsf((point->z - a->z) * KaSin(-angle) + (point->x - a->x) * line_cos(angle));
}

float RatioAlongLine(const kavec_s *point, const kavec_s *a, const kavec_s *b)
{
    int angle = line_angle(a, b);
    float c = line_cos(angle), s = KaSin(angle);
    float f = (point->z - a->z) * c + (point->x - a->x) * s;
    // Uses the same sine and cosine as f, so a point at b gets f equal to len and answers 1. On a
    // line from z 0 to 10, a point at z 2.5 answers 0.25.
    float len = (b->z - a->z) * c + (b->x - a->x) * s;
    // A line of no length answers 0 or 1 here, never a division.
    if (f <= 0.0f)
        return 0.0f;
    if (f >= len)
        return 1.0f;
    return om_ee_fdiv(f, len);
}

float RatioBetweenEdges(const kavec_s *point, const kavec_s *a1, const kavec_s *b1, const kavec_s *a2,
                        const kavec_s *b2)
{
    // The distances carry no sign, so the answer stays within 0 to 1 even outside the edges. One
    // unit from the first edge and three from the second give 0.25.
    float d1 = DistanceToLine(point, a1, b1);
    float d2 = DistanceToLine(point, a2, b2);
    float sum = d2 + d1;
    // On both edges at once: taken as on the first.
    if (sum == 0.0f)
        return 0.0f;
    return om_ee_fdiv(d1, sum);
}
