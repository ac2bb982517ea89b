// The camera rails and the game camera. A level's route is up to eight
// strips of ground, each between a left and a right spline with a camera
// spline along it; a point's rail position says which strip, which segment,
// how far along and how far across. The game camera chooses a mode from the
// level and the game's state each tick, eases toward that mode's target,
// blends between modes, shakes, and installs its matrix as the engine's
// camera.
#include "game/camera.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "game/ai.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/level.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/spline.h"
#include "game/transp.h"
#include "game/vehicle.h"
#include "game/vtog.h"
#include "gamelib/gcutscn.h"
#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"
#include "port/render/om_key.h"

// Locates points on the level's rails and drives the camera from the result. InitRails fills the
// Rail table, BestRailPosition tests a point against one rail, and ComplexRailPosition repeats
// that over the rails, leaving the player's hits in cRPos for rail_view to average.
// MoveGameCamera__retail runs once a tick: choose_mode picks a mode, one view function fills a
// view_s, and a shared tail blends, eases, turns and shakes before install publishes the matrix.
// Blends start from the target and angles the previous tick left in the cammtx_s, so they must be
// started before the new ones are written.
rail_s Rail[CAMERA_RAILS];
// Counts the rails that loaded completely; 0 makes GetALONG and the rail modes give up early.
int32_t nRAILS;
RailPosition cRPos[CAMERA_CANDIDATES];
// Points into cRPos, so the next filtered search changes what it refers to; null when that search
// found no strip.
RailPosition *best_cRPos;
int32_t cRPosCOUNT;
// Unfiltered searches write here, so looking up some other point does not disturb the player's
// candidates in cRPos.
RailPosition temp_cRPos[CAMERA_CANDIDATES];
RailPosition *temp_best_cRPos;
int32_t temp_cRPosCOUNT;
int32_t temp_iRAIL = -1;
int32_t temp_iALONG = -1;
float temp_fALONG;
float temp_fACROSS;
// Holds the result of the last MoveRailPosition, and of a GetALONG call that passed no output of
// its own.
RailPosition TempRPos;
// How the last MoveRailPosition ended: 0 within the rail, 1 stopped at its far end, 2 stopped at
// its start.
int32_t temp_rail_end;
// The position in this table is the rail number. FurtherALONG and FurtherBEHIND order rails of one
// type by that number, so the main rails must stay in route order.
const char *tRailExt[CAMERA_RAILS] = {"00", "01", "02", "03", "04", "bonus", "death", "gem"};
const char *tInPlatRail = "weeplat_in_";
const char *tInCamRail = "weecam_in_";
const char *tLeftRail = "weecam_left_";
const char *tMidRail = "weecam_mid_";
const char *tRightRail = "weecam_right_";
const char *tOutCamRail = "weecam_out_";
const char *tOutPlatRail = "weeplat_out_";

cammtx_s GameCam;
cammtx_s *pCam = &GameCam;
int32_t cut_on;
// The spline the camera is riding this tick, cleared at the start of each MoveGameCamera__retail
// call; iVIS is the segment on it and means nothing while pVIS is null.
kagspline_s *pVIS;
int32_t iVIS;
uint16_t best_railangle;
kamtl_s *ctmtl;
float NORMALCAMERAHEIGHT = 1.3f;
float CAMTOTARKO1 = 3.0f;
float CAMTOTARKO2 = 5.0f;
float CAMTOSUB = 20.0f;
float CAMTOJEEP = 3.0f;
float CAMHEIGHT = 1.5f;
float SIDECAMDISTANCE = 6.0f;
float CAMSTOPNEAR = 5.0f;
float CAMSTOPFAR = 7.0f;
// Not a constant: sphere_view eases it between 2.5 and 5.0, and ResetGameCameras does not restore
// it.
float KWYLLCAMHEIGHT = 2.5f;
float LOGOCAMX = 0.0f;
float LOGOCAMY = 4.0f;
float LOGOCAMZ = -0.25f;
kavec_s BOSSCAMPOS = {0.0f, 2.5f, -2.5f};
kavec_s BOSSCAMPOS2 = {-13.53f, 2.23f, 29.9f};

namespace {

enum {
    RAIL_MAIN = 0,
    RAIL_BONUS = 1,
    RAIL_DEATH = 2,
    RAIL_GEM = 3,
    // Angles are 16-bit, with 0x10000 units to a full turn.
    QUARTER_TURN = 0x4000,
    HALF_TURN = 0x8000,
    THIRD_TURN = 21845,
    NO_HEIGHT_FOUND = 2000000,
};
constexpr float RAIL_NO_PLATFORM_LENGTH = 25.0f;
constexpr float NO_HIT_DISTANCE = 2000000.0f;

bool at60(void) { return om_hz == 60; }

// The levels whose rails stand in the vertical plane.
bool rotated_level(void) { return Level == 6 || Level == 34; }

// A strip point as the strip test sees it: on the rotated levels the
// vertical plane is turned into the ground plane.
kavec_s strip_point(const kavec_s &v, bool rotated)
{
    // Height moves into the x slot and the old x takes the place of height, so the edge tests work
    // on y and z and the height comparison works on x.
    if (rotated)
        return {-v.y, v.x, v.z};
    return v;
}

kagspline_s *find_rail_spline(kagscn_s *scene, const char *prefix, const char *ext)
{
    // The name is built in the shared tbuf, for example "weecam_mid_" and "00" give
    // "weecam_mid_00", so whatever tbuf held before is lost.
    snprintf(tbuf, sizeof tbuf, "%s%s", prefix, ext);
    return KaSplineFind(scene, tbuf);
}

bool valid_rail(int rail) { return rail >= 0 && rail < CAMERA_RAILS; }

// Whether a rail position names a segment of an existing rail, so that its
// points can be read.
bool readable_position(const RailPosition *r)
{
    if (!valid_rail(r->iRAIL))
        return false;
    const rail_s &rail = Rail[r->iRAIL];
    // segments is one less than the number of points, so a position that passes can also read
    // point iALONG + 1.
    return rail.type != RAIL_NONE && rail.pCAM && r->iALONG >= 0 && r->iALONG < rail.segments;
}

// The edge test of the strips and the areas: the point lies on the inner
// side of the edge a->b or on it (a comparison with a NaN fails).
bool inside_edge(const kavec_s &p, const kavec_s &a, const kavec_s &b)
{
    // The sign of a cross product in the ground plane. For an edge from (0, 0) to (0, 1) in x and
    // z, the point (1, 0.5) gives 1 and is inside, while (-1, 0.5) gives -1 and is outside.
    return (p.x - a.x) * (b.z - a.z) + (p.z - a.z) * (a.x - b.x) >= 0.0f;
}

int turn_by(int a0, int a1, float f)
{
    // Adds the share f of the signed turn from a0 to a1, so it does not swing the long way round.
    // From 0x1000 to 0x3000 with f 0.25 gives 0x1800. The sum may leave the 16-bit range; the
    // callers cut it back.
    return a0 + om_ee_s32((float)RotDiff(a0, a1) * f);
}

// States 1 and 3 are the rides that ride_view handles; 2 lies between them.
bool in_route(int state) { return state >= 1 && state <= 3; }

// Which rails the player's own search may use: those of the route he is on.
bool rail_qualifies(int type, int filtered)
{
    if (!filtered)
        return true;
    // The three routes exclude one another: if a gem route overlaps another, or bonus and death
    // overlap, no rail qualifies and the player's search finds nothing.
    bool gem = in_route(GemPath), bonus = in_route(Bonus), death = in_route(Death);
    if (gem)
        return !bonus && !death && type == RAIL_GEM;
    if (bonus && death)
        return false;
    if (bonus)
        return type == RAIL_BONUS;
    if (death)
        return type == RAIL_DEATH;
    return type == RAIL_MAIN;
}

} // namespace

// ---- the rails --------------------------------------------------------------------

void InitRails(void)
{
    nRAILS = 0;
    // Rows are reset even when there is no scene, so a level without rails cannot keep pointers to
    // the previous level's splines.
    for (rail_s &r : Rail) {
        memset(&r, 0, sizeof r);
        r.inplat_len = RAIL_NO_PLATFORM_LENGTH;
        r.outplat_len = RAIL_NO_PLATFORM_LENGTH;
        r.type = RAIL_NONE;
    }
    kagscn_s *scene = world_scene[0];
    if (!scene)
        return;
    for (int i = 0; i < CAMERA_RAILS; i++) {
        rail_s &r = Rail[i];
        const char *ext = tRailExt[i];
        r.pCAM = find_rail_spline(scene, tMidRail, ext);
        // One segment needs two points. Leaving the loop here or below keeps the type at RAIL_NONE
        // although pCAM may already be set, which is why readers test the type as well.
        if (!r.pCAM || r.pCAM->len < 2)
            continue;
        r.pLEFT = find_rail_spline(scene, tLeftRail, ext);
        // Point i of the left, middle and right splines together form one cross-section of the
        // strip, so their lengths must match.
        if (!r.pLEFT || r.pLEFT->len != r.pCAM->len)
            continue;
        r.pRIGHT = find_rail_spline(scene, tRightRail, ext);
        if (!r.pRIGHT || r.pRIGHT->len != r.pCAM->len)
            continue;
        r.segments = (int16_t)(r.pCAM->len - 1);
        // The platform and outer camera splines are optional; without a platform spline its length
        // stays at RAIL_NO_PLATFORM_LENGTH.
        r.pINPLAT = find_rail_spline(scene, tInPlatRail, ext);
        if (r.pINPLAT)
            r.inplat_len = SplineDistance(r.pINPLAT);
        r.pINCAM = find_rail_spline(scene, tInCamRail, ext);
        r.pOUTPLAT = find_rail_spline(scene, tOutPlatRail, ext);
        if (r.pOUTPLAT)
            r.outplat_len = SplineDistance(r.pOUTPLAT);
        r.pOUTCAM = find_rail_spline(scene, tOutCamRail, ext);
        // The name suffix decides the type, and the numbered rails 00 to 04 all become main rails.
        if (strcmp(ext, "bonus") == 0)
            r.type = RAIL_BONUS;
        else if (strcmp(ext, "death") == 0)
            r.type = RAIL_DEATH;
        else if (strcmp(ext, "gem") == 0)
            r.type = RAIL_GEM;
        else
            r.type = RAIL_MAIN;
        nRAILS++;
    }
}

// Interpolates between the two cross-sections that bound the segment. Each output may be null, but
// camside is written only when pos is asked for too.
void RailInfo(RailPosition *rpos, kavec_s *pos, int16_t *railangle, uint16_t *camangle, uint8_t *camside)
{
    // An unreadable position leaves the outputs as they were, so callers cannot rely on them being
    // set.
    if (!readable_position(rpos))
        return;
    const rail_s &rail = Rail[rpos->iRAIL];
    int a = rpos->iALONG, b = a + 1;
    float f = rpos->fALONG;
    kavec_s ca = SplinePointAt(rail.pCAM, a), cb = SplinePointAt(rail.pCAM, b);
    kavec_s la = SplinePointAt(rail.pLEFT, a), lb = SplinePointAt(rail.pLEFT, b);
    kavec_s ra = SplinePointAt(rail.pRIGHT, a), rb = SplinePointAt(rail.pRIGHT, b);
    kavec_s p = {ca.x + (cb.x - ca.x) * f, ca.y + (cb.y - ca.y) * f, ca.z + (cb.z - ca.z) * f};
    if (pos)
        *pos = p;
    int heading = 0;
    if (railangle || (pos && camside)) {
        // The angle from the left to the right edge, less a quarter turn, points along the rail.
        // For a rail along +z with its right edge at +x, the angle across is 0x4000 and the
        // heading 0.
        int a0 = KaAtan2D(ra.x - la.x, ra.z - la.z), a1 = KaAtan2D(rb.x - lb.x, rb.z - lb.z);
        heading = (int16_t)(turn_by(a0, a1, f) - QUARTER_TURN);
        if (railangle)
            *railangle = (int16_t)heading;
    }
    kavec_s ma = {(la.x + ra.x) * 0.5f, (la.y + ra.y) * 0.5f, (la.z + ra.z) * 0.5f};
    kavec_s mb = {(lb.x + rb.x) * 0.5f, (lb.y + rb.y) * 0.5f, (lb.z + rb.z) * 0.5f};
    if (pos && camside) {
        // The ground vector from the camera point to the centre of the strip, that is, the way the
        // camera looks.
        float cx = ma.x + (mb.x - ma.x) * f - p.x, cz = ma.z + (mb.z - ma.z) * f - p.z;
        float len = KaFsqrt(cx * cx + cz * cz);
        uint8_t side = 0;
        // A strip centre on the camera point itself has no direction: the
        // camera is taken as neither behind, ahead nor beside it.
        if (len != 0.0f) {
            // k is the cosine between the view and the rail's heading. Above 0.866 (within 30
            // degrees) the camera is behind, 1; below -0.866 it is ahead, 2; under 0.5 in size
            // (more than 60 degrees off) it is beside, 4 or 8. The bands between leave 0. Callers
            // test the masks 3 and 0xC.
            float k = om_ee_fdiv(cx * KaSin(heading) + cz * KaCos(heading), len);
            if (k > 0.866f)
                side = 1;
            else if (k < -0.866f)
                side = 2;
            else if (fabs((double)k) < 0.5)
                side = RotDiff(KaAtan2D(cx, cz), heading) <= 0 ? 8 : 4;
        }
        *camside = side;
    }
    if (camangle) {
        float shift = rotated_level() ? 5.0f : 0.0f;
        int c0 = KaAtan2D(ma.x - (ca.x + shift), ma.z - ca.z);
        int c1 = KaAtan2D(mb.x - (cb.x + shift), mb.z - cb.z);
        *camangle = (uint16_t)turn_by(c0, c1, f);
    }
}

// Searches one rail for the segment whose four-sided strip contains the point, and returns the
// height difference to it. A miss also returns 0, so callers must look at out->iRAIL to tell a
// miss from a perfect match.
float BestRailPosition(kavec_s *pos, RailPosition *out, int rail, int segment)
{
    out->iRAIL = -1;
    out->iALONG = -1;
    out->fALONG = 0.0f;
    out->fACROSS = 0.0f;
    if (!valid_rail(rail) || Rail[rail].type == RAIL_NONE)
        return 0.0f;
    const rail_s &r = Rail[rail];
    int n = r.segments;
    // A hint that names no segment of this rail (a position kept from
    // another rail or level) starts the search in the middle, like no hint.
    bool hinted = segment >= 0 && segment < n;
    // A hint keeps the search short for a point that moved little since its last lookup.
    int start = hinted ? segment : n / 2;
    bool rotated = rotated_level();
    kavec_s p = strip_point(*pos, rotated);
    float best = NO_HIT_DISTANCE;
    bool found = false;
    // Spreads outward from the start: with 4 segments and a start of 1 the order is 1, 2, 0, 3.
    // The down side is skipped at k 0 so the start is not tested twice, and the loop ends once
    // both sides have left the rail.
    for (int k = 0;; k++) {
        int up = start + k, down = start - k;
        bool up_in = up >= 0 && up < n, down_in = k > 0 && down >= 0 && down < n;
        if (!up_in && !down_in && (k > 0 || n <= 0))
            break;
        for (int side = 0; side < 2; side++) {
            int i = side == 0 ? up : down;
            if (side == 0 ? !up_in : !down_in)
                continue;
            // Most segments fail their first edge: each corner is read only
            // when the tests reach it.
            kavec_s l0 = strip_point(SplinePointAt(r.pLEFT, i), rotated);
            kavec_s l1 = strip_point(SplinePointAt(r.pLEFT, i + 1), rotated);
            // The four tests go round the strip in one direction, l0, l1, r1, r0 and back to l0;
            // the inside lies on the same side of each edge only in that order.
            if (!inside_edge(p, l0, l1))
                continue;
            kavec_s r1 = strip_point(SplinePointAt(r.pRIGHT, i + 1), rotated);
            if (!inside_edge(p, l1, r1))
                continue;
            kavec_s r0 = strip_point(SplinePointAt(r.pRIGHT, i), rotated);
            if (!inside_edge(p, r1, r0) || !inside_edge(p, r0, l0))
                continue;
            // The difference from the mean corner height is cut to a whole number, so 2.7 counts
            // as 2 and strips less than a unit away count as equal.
            float d = fabsf((float)om_ee_s32((l0.y + l1.y + r1.y + r0.y) * 0.25f - p.y));
            // Without a hint the strip nearest in height wins, and a tie keeps the one found
            // first. With a hint the first strip containing the point is taken.
            if (!hinted && found && !(d < best))
                continue;
            found = true;
            best = d;
            out->iRAIL = (int8_t)rail;
            out->iALONG = (int16_t)i;
            out->iNEXT = (int16_t)(i + 1);
            out->iNEXT2 = (int16_t)(i + 2);
            // The ratio along runs from the r0-l0 edge to the r1-l1 edge; the ratio across runs
            // from the left edge to the right one.
            out->fALONG = RatioBetweenEdges(&p, &r0, &l0, &r1, &l1);
            out->fACROSS = RatioBetweenEdges(&p, &l0, &l1, &r0, &r1);
            // The goto leaves both loops at once.
            if (hinted)
                goto searched;
        }
    }
searched:
    // Copied on a miss as well, so the temp_ values then read -1 and 0.
    temp_iRAIL = out->iRAIL;
    temp_iALONG = out->iALONG;
    temp_fALONG = out->fALONG;
    temp_fACROSS = out->fACROSS;
    if (found) {
        out->vertical = 0;
        // The rotated levels do not fill railangle or camside here; those fields keep what they
        // held before.
        if (rotated_level()) {
            RailInfo(out, &out->pos, nullptr, &out->camangle, nullptr);
        } else {
            // Looks one segment ahead: if both edges keep their x and z between the next two
            // points, the ground there goes straight up or down, and rail_view lets the camera
            // follow the player's height.
            int a = out->iNEXT, b = out->iNEXT2;
            if (b != a && b < n) {
                kavec_s la = SplinePointAt(r.pLEFT, a), lb = SplinePointAt(r.pLEFT, b);
                kavec_s ra = SplinePointAt(r.pRIGHT, a), rb = SplinePointAt(r.pRIGHT, b);
                out->vertical = la.x == lb.x && la.z == lb.z && ra.x == rb.x && ra.z == rb.z;
            }
            RailInfo(out, &out->pos, &out->railangle, &out->camangle, &out->camside);
        }
    }
    return found ? best : 0.0f;
}

int ComplexRailPosition(kavec_s *pos, int rail, int segment, RailPosition *out, int filtered)
{
    RailPosition *cand = filtered ? cRPos : temp_cRPos;
    // A rail number outside the table starts at rail 0 and drops the segment hint, which would
    // belong to another rail.
    if (!valid_rail(rail)) {
        rail = 0;
        segment = -1;
    }
    int count = 0;
    RailPosition *best = nullptr;
    float best_d = 0.0f;
    // Starts at the given rail and wraps, so 3 gives 3, 4, 5, 6, 7, 0, 1, 2, and stops early once
    // the candidate array is full.
    for (int k = 0; k < CAMERA_RAILS && count < CAMERA_CANDIDATES; k++) {
        int r = (rail + k) % CAMERA_RAILS;
        if (!rail_qualifies(Rail[r].type, filtered))
            continue;
        RailPosition *c = &cand[count];
        // The segment hint applies to the given rail alone; the others are searched from their
        // middle.
        float d = BestRailPosition(pos, c, r, k == 0 ? segment : -1);
        if (c->iRAIL == -1 || c->iALONG == -1)
            continue;
        // Strictly nearer in height, so on a tie the rail tried first, normally the one the point
        // was on, is kept.
        if (!best || d < best_d) {
            best = c;
            best_d = d;
        }
        // Advances on a hit only, so a slot that missed is reused and the array has no gaps.
        count++;
    }
    if (best) {
        *out = *best;
    } else {
        out->iALONG = -1;
        out->iRAIL = -1;
    }
    if (filtered) {
        best_cRPos = best;
        cRPosCOUNT = count;
    } else {
        temp_best_cRPos = best;
        temp_cRPosCOUNT = count;
    }
    // BestRailPosition left these at the last rail it tried; they are set again to the overall
    // result.
    temp_iRAIL = out->iRAIL;
    temp_iALONG = out->iALONG;
    temp_fALONG = out->fALONG;
    temp_fACROSS = out->fACROSS;
    return out->iALONG;
}

void GetALONG(kavec_s *pos, RailPosition *out, int rail, int segment)
{
    // Without rails out is not written, so a caller has to give it a value first or read
    // temp_iRAIL instead.
    if (nRAILS == 0) {
        temp_iRAIL = -1;
        temp_iALONG = -1;
        return;
    }
    ComplexRailPosition(pos, rail, segment, out ? out : &TempRPos, 0);
}

// Walks dist units along the camera spline from rpos->pos and writes the end point to pos, whose
// old value is not used. The segment reached goes into TempRPos.iALONG; the other TempRPos fields
// remain those of the starting position.
void MoveRailPosition(kavec_s *pos, RailPosition *rpos, float dist, int backward)
{
    temp_rail_end = 0;
    TempRPos = *rpos;
    if (!readable_position(rpos))
        return;
    const rail_s &rail = Rail[rpos->iRAIL];
    kavec_s q = rpos->pos;
    int i = rpos->iALONG;
    float left = dist;
    for (;;) {
        // Going backward from segment i, the first point met is i itself; going forward it is i +
        // 1.
        kavec_s t = SplinePointAt(rail.pCAM, backward ? i : i + 1);
        kavec_s d;
        float e = KaVecDist(&t, &q, &d);
        if (e >= left) {
            // The rest of the way ends inside this segment. Moving 2 units with the next point 1.5
            // away goes to that point, then 0.5 on, which is a quarter of a following 2-unit
            // segment.
            float f = om_ee_fdiv(left, e);
            q.x += d.x * f;
            q.y += d.y * f;
            q.z += d.z * f;
            break;
        }
        q = t;
        left -= e;
        if (backward) {
            if (i == 0) {
                temp_rail_end = 2;
                break;
            }
            i--;
        } else {
            if (i + 1 >= rail.segments) {
                // i would otherwise name a segment past the last one.
                temp_rail_end = 1;
                i = rail.segments - 1;
                break;
            }
            i++;
        }
    }
    *pos = q;
    TempRPos.iALONG = (int16_t)i;
}

int FurtherALONG(int rail_a, int along_a, float fraction_a, int rail_b, int along_b, float fraction_b)
{
    // Rails of different types have no order, so both this and FurtherBEHIND return 0 for them. A
    // 0 here therefore does not mean that position a is behind b.
    if (!valid_rail(rail_a) || !valid_rail(rail_b) || rail_a < rail_b || Rail[rail_a].type != Rail[rail_b].type)
        return 0;
    // The rail number decides first, then the segment, then the fraction; an equal position counts
    // as not further.
    if (rail_a > rail_b)
        return 1;
    if (along_a != along_b)
        return along_a > along_b;
    return fraction_a > fraction_b;
}

int FurtherBEHIND(int rail_a, int along_a, float fraction_a, int rail_b, int along_b, float fraction_b)
{
    // The mirror of FurtherALONG, with the same refusals and the same strict comparison.
    if (!valid_rail(rail_a) || !valid_rail(rail_b) || rail_a > rail_b || Rail[rail_a].type != Rail[rail_b].type)
        return 0;
    if (rail_a < rail_b)
        return 1;
    if (along_a != along_b)
        return along_a < along_b;
    return fraction_a < fraction_b;
}

int InSplineArea(kavec_s *point, kagspline_s *spline)
{
    if (!spline)
        return 0;
    int n = spline->len;
    // A spline with fewer than two points has no edges to fail and counts as containing every
    // point.
    if (n < 2)
        return 1;
    // Point 0 is not a corner; the area cameras keep their own position there. With 5 points the
    // edges are 1-2, 2-3, 3-4 and 4-1. The area must be convex and wound so that its inside passes
    // inside_edge.
    for (int k = 1; k < n; k++) {
        kavec_s a = SplinePointAt(spline, k), b = SplinePointAt(spline, k + 1 < n ? k + 1 : 1);
        if (!inside_edge(*point, a, b))
            return 0;
    }
    return 1;
}

float LookUpDownRail(obj_s *body, int railangle, int camside)
{
    int d = RotDiff(railangle, body->yrot);
    if (d < 0)
        d = -d;
    // Beyond 120 degrees from the rail's heading the body is coming back along the rail. With the
    // camera behind or ahead of it, rail_view then draws the camera 2 units back along its spline.
    return d > THIRD_TURN && (camside & 3) ? -2.0f : 0.0f;
}

// ---- the game camera --------------------------------------------------------------

namespace {

enum {
    MODE_START = 0,
    MODE_FOLLOW = 4,
    MODE_RAIL = 5,
    MODE_RIDE = 6,
    MODE_LOGO = 8,
    MODE_HUB = 9,
    MODE_PLOP = 10,
    MODE_FLYING = 14,
    MODE_SPHERE = 16,
    MODE_SMACKO = 22,
    MODE_AREA = 23,
    MODE_MENU_CHARACTER = 24,
    MODE_OVER = 25,
    MODE_BOSS = 26,
    MODE_BOSS_NEAR = 27,
    MODE_TOGGLE = 28,
    MODE_DYING = 30,
    MODE_LOADSAVE = 31,
    MODE_SPACE = 32,
    MODE_FRONTEND = 33,
    MODE_CREDITS = 34,
};

// Rows of the level's spline table that the modes read.
enum {
    ROW_PLOPCAM = 1,
    ROW_SMACKO = 8,
    ROW_MOOCAM = 9, // to 11
    ROW_CAMSPLINE = 12,
    ROW_LOOKSPLINE = 13,
    ROW_LOADSAVE_CAM = 65,
    ROW_LOADSAVE_LOOK = 66,
    ROW_START_CAM = 68,
    ROW_START_LOOK = 69,
};

enum {
    TUB_VEHICLE = 161,
    SUBMARINE_VEHICLE = 32,
    SPACE_VOSTIG = 127,
    SPACE_ZELTOR = 2,
    MENU_CHARACTER = 96,
    MENU_CHARACTER_ACTION = 43,
    CREDITS_CHARACTER = 187,
    MENU_LOADSAVE = 19,
    ARENA_RANGE2 = 1000000,
    // One full turn a second at either rate: 1310 * 50 and 1092 * 60 are both about 65536.
    HUB_TURN_50 = 1310,
    HUB_TURN_60 = 1092,
};

// The share of the remaining gap closed in a tick; like the steps below, its two values cover
// nearly the same ground per second at 50 and 60 Hz.
float follow_rate(void) { return at60() ? 0.125f : 0.15f; }
float tick_seconds(void) { return at60() ? 1.0f / 60.0f : 0.02f; }
float step2(void) { return at60() ? 1.0f / 30.0f : 0.04f; }
// Four ticks at either rate, and step2 is two ticks, which gives the shake its two up, two down
// pattern.
float shake_period(void) { return at60() ? 1.0f / 15.0f : 0.08f; }
float rate_step(void) { return at60() ? 0.001f : 0.0012f; }

kagspline_s *row(int r) { return SplTab[r].spl; }

kavec_s body_centre(const obj_s *b)
{
    return {b->pos.x, b->pos.y + (b->objbot + b->objtop) * b->scale * 0.5f, b->pos.z};
}

// v moves toward want by at most step, never past it.
float approach(float v, float want, float step)
{
    if (v < want)
        return v + step < want ? v + step : want;
    if (v > want)
        return v - step > want ? v - step : want;
    return v;
}

kavec_s mix(const kavec_s &a, float wa, const kavec_s &b, float wb)
{
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

kavec_s spline_at(kagspline_s *s, float t)
{
    kavec_s p = {0.0f, 0.0f, 0.0f};
    PointAlongSpline(s, t, &p, nullptr, nullptr);
    return p;
}

// The sine of a timer running through one turn every period ticks.
float timer_sine(uint32_t frame, uint32_t period)
{
    // With a period of 206, frame 309 leaves 103, which is half a period and gives 32768, half a
    // turn.
    return KaSin((int)((uint64_t)(frame % period) * 0x10000u / period));
}

// The slow sway of the game-over and front-end cameras.
kavec_s sway(void)
{
    // The rows are for 50 and 60 Hz and last equally long: 206 / 50 and 247 / 60 are both about
    // 4.12 seconds. The unequal periods keep the three axes from moving in step.
    static const uint32_t periods[2][3] = {{206, 159, 178}, {247, 191, 213}};
    const uint32_t *p = periods[at60()];
    uint32_t f = GlobalTimer.frame;
    return {0.1f * timer_sine(f, p[0]), 0.1f * timer_sine(f, p[1]), 0.1f * timer_sine(f, p[2])};
}

bool level_in(int level, std::initializer_list<int> levels)
{
    for (int l : levels)
        if (level == l)
            return true;
    return false;
}

// What the mode choice found for the mode's own work.
struct choice_s {
    kagspline_s *area;  // the camera area of mode 23
    kavec_s near_at;    // mode 27: the creature found
    creature_s *near;
};

// The arena bosses' nearest creature of a character within range; the
// search starts from the player's own position.
bool arena_creature(obj_s *body, int character, choice_s *c)
{
    kavec_s at = body->pos;
    float d2 = FindNearestCreature(&body->pos, character, &at);
    // The distance is squared, so the limit of 1000000 means 1000 units.
    if (!(d2 < (float)ARENA_RANGE2))
        return false;
    c->near_at = at;
    // temp_creature_i is read straight after the search that it belongs to. near is null when the
    // index is outside Character, and other_view then uses near_at.
    c->near = temp_creature_i >= 0 && temp_creature_i < MAIN_CHARACTERS ? &Character[temp_creature_i] : nullptr;
    return true;
}

bool loadsave_menu(void)
{
    int m = Cursor.menu;
    bool open = m == MENU_LOADSAVE || (m >= 20 && m <= 30);
    // Counts as open while the menu change toward it is still running, so the camera can travel
    // during the wait.
    bool into = Cursor.next_menu == MENU_LOADSAVE && Cursor.wait > 0;
    // Both splines are required because the mode reads them without checking.
    return (open || into) && row(ROW_LOADSAVE_CAM) && row(ROW_LOADSAVE_LOOK);
}

bool menu_character_ready(void)
{
    if (!row(ROW_CAMSPLINE) || !row(ROW_LOOKSPLINE))
        return false;
    int slot = CRemap[MENU_CHARACTER];
    return slot >= 0 && slot < CMODEL_SLOTS && CModel[slot].anmdata[MENU_CHARACTER_ACTION];
}

// The mode of this tick from the level and the game's state.
int choose_mode(cammtx_s *cam, obj_s *body, int old, choice_s *c)
{
    // The chain below is a list of priorities in which the first match wins. The area tests after
    // it may still replace the result.
    int mode = MODE_START;
    bool valid_old = old != CAMERA_NO_MODE;
    if (level_in(Level, {13, 18, 24, 26, 36}) || (Level == 30 && level_part_2)) {
        mode = MODE_FLYING;
    } else if (Level == 25) {
        mode = MODE_BOSS;
        // arena_creature must come first, because it fills c->near for the action test that
        // follows.
        if (arena_creature(body, Kobbelin_Intro ? SPACE_VOSTIG : SPACE_ZELTOR, c) &&
            (Kobbelin_Intro || (c->near && (c->near->obj.anim.action == 73 || c->near->obj.anim.action == 70))) &&
            !SpaceZeltor_Defeated) {
            mode = MODE_BOSS_NEAR;
            // change_blend has no entry for this mode, so its one-second blend is started here,
            // and not on the first tick after a reset.
            if (valid_old && old != MODE_BOSS_NEAR)
                BlendGameCamera(cam, 1.0f);
        }
    } else if (Level == LEVEL_TITLE) {
        mode = menu_character_ready() ? MODE_MENU_CHARACTER : MODE_LOGO;
    } else if (Level == LEVEL_GAMEOVER) {
        mode = row(ROW_PLOPCAM) ? MODE_PLOP : MODE_OVER;
    } else if (Level == 40) {
        mode = MODE_SPACE;
    } else if (Level == 43) {
        mode = MODE_CREDITS;
    } else if (Level == LEVEL_HUB) {
        // The hub has its own order: menus come before a death ride, the ride before the rails,
        // and the hub's circling camera is what remains.
        if (loadsave_menu())
            mode = MODE_LOADSAVE;
        else if (GameMode == 1)
            mode = MODE_FRONTEND;
        else if (Death == 1 || Death == 3)
            mode = MODE_RIDE;
        else if (nRAILS && best_cRPos)
            mode = MODE_RAIL;
        else if (Death == 2)
            mode = MODE_FOLLOW;
        else
            mode = MODE_HUB;
    } else if (!PLAYERCOUNT) {
        mode = MODE_START;
    } else if (Bonus == 1 || Bonus == 3 || Death == 1 || Death == 3 || GemPath == 1 || GemPath == 3) {
        mode = MODE_RIDE;
    } else if (vtog_blend && pVTog && pVTog->pCAM && vtog_time < vtog_duration) {
        // These tests also guard the mode's work, which reads pCAM and divides by the duration;
        // time below duration keeps the ratio under 1.
        mode = MODE_TOGGLE;
    } else if (Level == 6 || Level == 34) {
        mode = MODE_RAIL;
    } else if (LBIT & ((1ull << 0) | (1ull << 11) | (1ull << 16) | (1ull << 21) | (1ull << 32))) {
        // 1ull makes the shifts 64 bits wide, which bit 32 needs.
        mode = MODE_SPHERE;
    } else if ((body->flags & 1) && (body->dead == 2 || body->dead == 3 || body->dead == 8)) {
        mode = MODE_DYING;
    } else if (nRAILS && best_cRPos) {
        mode = MODE_RAIL;
    } else if (row(ROW_PLOPCAM)) {
        mode = MODE_PLOP;
    } else {
        mode = MODE_FOLLOW;
    }
    // Standing inside one of these areas overrides whatever the chain chose, including the flying
    // modes.
    if (row(ROW_SMACKO) && InSplineArea(&body->pos, row(ROW_SMACKO))) {
        mode = MODE_SMACKO;
    } else {
        for (int r = ROW_MOOCAM; r < ROW_MOOCAM + 3; r++)
            if (row(r) && InSplineArea(&body->pos, row(r))) {
                mode = MODE_AREA;
                // other_view reads the area from here, so it must be set whenever the mode is
                // MODE_AREA.
                c->area = row(r);
                break;
            }
    }
    // Replaces the rail camera alone, so an area camera chosen just above keeps its place.
    if (Level == 23 && mode == MODE_RAIL && arena_creature(body, SPACE_VOSTIG, c) && Quelpost_Intro) {
        mode = MODE_BOSS_NEAR;
        if (valid_old && old != MODE_BOSS_NEAR)
            BlendGameCamera(cam, 1.0f);
    }
    return mode;
}

// The blend a change of mode starts, 0 for none (the tail then snaps).
float change_blend(int old, int mode)
{
    // Entering and leaving an area camera both take half a second.
    if (old == MODE_AREA || mode == MODE_AREA)
        return 0.5f;
    if (mode == MODE_SMACKO || old == MODE_SMACKO || old == MODE_TOGGLE || (old == 21 && mode == MODE_RAIL) ||
        (old == MODE_HUB && mode == MODE_LOADSAVE) || (old == MODE_LOADSAVE && mode == MODE_HUB))
        return 1.0f;
    return 0.0f;
}

// What one tick's mode asks of the tail.
struct view_s {
    kavec_s target, look;
    // The share of the horizontal and vertical gap to close each tick. The tail moves the camera's
    // stored rates toward these gradually.
    float xzrate, yrate;
    // When false the tail uses pitch and yaw directly and ignores look.
    bool aim;
    int pitch, yaw; // the fixed angles without aim
    // Passed to SeekRot as the easing of pitch and yaw.
    int pitch_shift, yaw_shift;
    int yaw_base;   // mode 5: the candidates' camera heading
    bool tail;      // false: a vehicle camera wrote the matrix itself
};

void rail_view(cammtx_s *cam, obj_s *body, int tubview, view_s *v)
{
    RailPosition *best = best_cRPos;
    int n = cRPosCOUNT;
    v->look = body_centre(body);
    // The rotated levels choose the rail camera even when the player has no
    // rail position: the camera then keeps its default target.
    if (!best || n <= 0)
        return;
    uint8_t vertical = best->vertical;
    // Entering or leaving a vertical stretch changes how the target height is found, so a
    // one-second blend hides the jump.
    if (vertical != cam->vertical) {
        cam->vertical = vertical;
        BlendGameCamera(cam, 1.0f);
    }
    if (Level == 6 || Level == 34 || Level == LEVEL_HUB) {
        cam->railshift = 0.0f;
    } else if (!(body == &player->obj && player->slam == 2 && player->slamland == 0)) {
        // While the player is in slam state 2 and has not landed, this branch is skipped and
        // railshift holds its value. Otherwise it moves at 2 units a second, so the full shift of
        // -2 takes one second.
        float want = vertical ? 0.0f : LookUpDownRail(body, best->railangle, best->camside);
        cam->railshift = approach(cam->railshift, want, step2());
    }
    kavec_s sum = {0.0f, 0.0f, 0.0f};
    // Where strips overlap, the targets of all candidates are averaged, so the camera passes from
    // one rail to the other without a cut.
    for (int i = 0; i < n; i++) {
        RailPosition *c = &cRPos[i];
        kavec_s w = c->pos;
        MoveRailPosition(&w, c, fabsf(cam->railshift), cam->railshift <= 0.0f);
        // TempRPos has to be read before the next candidate's MoveRailPosition overwrites it.
        if (c == best) {
            pVIS = Rail[c->iRAIL].pCAM;
            iVIS = TempRPos.iALONG;
        }
        const rail_s &rail = Rail[c->iRAIL];
        // On a vertical stretch the camera takes the height of the player's top, held between the
        // two camera points of the next segment.
        if (vertical && c->iNEXT2 <= rail.segments) {
            float lo = SplinePointAt(rail.pCAM, c->iNEXT).y, hi = SplinePointAt(rail.pCAM, c->iNEXT2).y;
            float y = body->pos.y + body->objtop * body->scale;
            if (y < lo)
                y = lo;
            if (y > hi)
                y = hi;
            w.y = y;
        }
        sum.x += w.x;
        sum.y += w.y;
        sum.z += w.z;
    }
    v->target = {sum.x / (float)n, sum.y / (float)n, sum.z / (float)n};
    // The headings of the camera and of the rail: the first candidate's,
    // turned by the mean of the other candidates' turns from it.
    int base = cRPos[0].camangle, along = cRPos[0].railangle;
    if (n >= 2) {
        // Turns are averaged instead of raw angles, because 0xFF00 and 0x0100 lie close together
        // but their plain mean points the opposite way.
        int dc = 0, dr = 0;
        for (int i = 1; i < n; i++) {
            dc += RotDiff(cRPos[0].camangle, cRPos[i].camangle);
            dr += RotDiff(cRPos[0].railangle, cRPos[i].railangle);
        }
        base += dc / (n - 1);
        along += dr / (n - 1);
    }
    v->yaw_base = base & 0xFFFF;
    best_railangle = (uint16_t)along;
    float want = 0.0f, step = step2();
    bool sideways = VEHICLECONTROL == 0 || (VEHICLECONTROL == 1 && body->vehicle != SUBMARINE_VEHICLE);
    if (sideways && (best->camside & 0xC)) {
        // With the camera at the side it leads the way the player faces: the cosine is 1 when he
        // faces along the rail, -1 when he faces back and 0 when he faces across.
        want = Level == 23 ? -2.0f : KaCos(RotDiff(best->railangle, body->yrot));
        // Scaled by the wanted shift, so moving from 0 takes about a second whatever its size.
        step = om_sd_to_f32(om_sd_mul(fabs((double)want), (double)tick_seconds()));
    }
    cam->sideshift = approach(cam->sideshift, want, step);
    if (cam->sideshift != 0.0f) {
        // Target and look point shift together, so the camera slides along the rail without
        // turning.
        float sx = cam->sideshift * KaSin(best->railangle), sz = cam->sideshift * KaCos(best->railangle);
        v->target.x += sx;
        v->target.z += sz;
        v->look.x += sx;
        v->look.z += sz;
    }
    v->yaw_shift = 4 - tubview;
    // 3 normally and 2 in the tub vehicle; yaw_shift goes from 4 to 3 in the same way.
    v->pitch_shift = 3 ^ tubview;
    if (Level == 3 && row(ROW_START_CAM) && row(ROW_START_LOOK)) {
        float c = WesternCountdown;
        // w rises from 0 at a countdown of 6 to 1 at a countdown of 1; 3.5 gives 0.5. The spline
        // position t stops at 0.95.
        float w = c < 1.0f ? 1.0f : c > 6.0f ? 0.0f : (5.0f - (c - 1.0f)) / 5.0f;
        float t = w < 0.95f ? w : 0.95f;
        kavec_s sc = spline_at(row(ROW_START_CAM), t), sl = spline_at(row(ROW_START_LOOK), t);
        if (w != 0.0f) {
            // Squaring holds the view near the start splines for longer: at w 0.5 the rail view
            // has a quarter of the weight. At w 1 it has all of it.
            float w2 = w * w;
            v->target = mix(sc, 1.0f - w2, v->target, w2);
            v->look = mix(sl, 1.0f - w2, v->look, w2);
        }
    }
    if (Level == 29 && row(ROW_START_CAM) && row(ROW_START_LOOK) && GameTimer.seconds < 3.0f) {
        // A linear change over the first three seconds, so at 1.5 seconds the start spline and the
        // rail view weigh the same.
        float a = GameTimer.seconds / 3.0f;
        v->target = mix(spline_at(row(ROW_START_CAM), a), 1.0f - a, v->target, a);
        v->look = mix(spline_at(row(ROW_START_LOOK), a), 1.0f - a, v->look, a);
    }
}

void follow_view(cammtx_s *cam, obj_s *body, int old, view_s *v)
{
    float follow = follow_rate();
    int a;
    // Once following, the camera keeps its present bearing round the body instead of swinging
    // behind it; a camera that has just arrived starts behind.
    if (old == MODE_FOLLOW) {
        float d = KaVecXZDist(&cam->pos, &body->pos, nullptr);
        a = KaAtan2D(cam->pos.x - body->pos.x, cam->pos.z - body->pos.z);
        // Nearer than 5 units the camera backs off faster the closer it is, at 2.5 units with the
        // normal rate. From 5 to 7 the rate climbs from 0, so it rests at 5; at 6 it is half. The
        // literals match the starting values of CAMSTOPNEAR and CAMSTOPFAR and have to change with
        // them.
        if (d < CAMSTOPNEAR)
            v->xzrate = (5.0f - d) * follow * 2.0f / 5.0f;
        else if (d < CAMSTOPFAR)
            v->xzrate = (d - 5.0f) * follow / (7.0f - 5.0f);
        else
            v->xzrate = follow;
    } else {
        a = body->yrot + HALF_TURN;
        v->xzrate = follow;
    }
    float up = body->objtop * body->scale;
    v->target = {body->pos.x + KaSin(a) * CAMSTOPNEAR, body->pos.y + up, body->pos.z + KaCos(a) * CAMSTOPNEAR};
    // A following camera checks the ground where it is now, not where it is heading, so that it
    // rises over what lies beneath it.
    kavec_s probe = old == MODE_FOLLOW ? kavec_s{cam->pos.x, v->target.y, cam->pos.z} : v->target;
    float ground = NewShadowMask(&probe, 0.0f, -1);
    if (ground != (float)NO_HEIGHT_FOUND && v->target.y < ground + up)
        v->target.y = ground + up;
}

void ride_view(obj_s *body, view_s *v)
{
    float elapsed, length;
    kagspline_s *spline;
    bool back = false;
    if (Bonus == 1 || Bonus == 3) {
        elapsed = bonus_time, length = bonus_duration, spline = bonus_pCAM;
    } else if (Death == 1 || Death == 3) {
        elapsed = death_time, length = death_duration, spline = death_pCAM, back = Death == 3;
    } else {
        elapsed = gempath_time, length = gempath_duration, spline = gempath_pCAM, back = GemPath == 3;
    }
    // A ride of no length is over before it starts.
    float f = length != 0.0f ? om_ee_fdiv(elapsed, length) : 1.0f;
    // State 3 of the death and gem routes runs their spline from end to start.
    if (back)
        f = 1.0f - f;
    // Eases both ends of the ride: the sine runs from a quarter to three quarters of a turn, so f
    // of 0, 0.25, 0.5 and 1 gives about 0, 0.15, 0.5 and 1.
    float u = 0.5f - 0.5f * KaSin(om_ee_s32(f * 32768.0f + 16384.0f));
    // Cleared before spline_at and read after it as the segment for iVIS, so no other spline
    // lookup may come between.
    iTEMP = 0;
    v->target = spline_at(spline, u);
    v->look = body_centre(body);
    pVIS = spline;
    iVIS = iTEMP;
    v->xzrate = 0.1f;
}

void hub_view(cammtx_s *cam, obj_s *body, int old, view_s *v)
{
    v->look = body_centre(body);
    kavec_s centre = {0.0f, 0.0f, 0.0f};
    // The heading from the body through the hub's centre at the origin, which places the camera on
    // the far side of the centre.
    int a = KaAtan2D(centre.x - body->pos.x, centre.z - body->pos.z);
    // Within 0.9 units of the centre the heading would swing wildly with small steps, so the last
    // one is kept.
    if (KaVecXZDist(&body->pos, &centre, nullptr) + 0.1f < 1.0f)
        a = cam->hubangle;
    if (old == MODE_HUB)
        cam->hubangle = (uint16_t)TurnRot(cam->hubangle, a, at60() ? HUB_TURN_60 : HUB_TURN_50);
    else
        cam->hubangle = (uint16_t)a;
    kavec_s t = {4.0f * KaSin(cam->hubangle), 9.3f, 4.0f * KaCos(cam->hubangle)};
    float dx = v->look.x - t.x, dz = v->look.z - t.z;
    // The added 0.1 keeps the divisor above zero when the look point is directly under the camera.
    float d = KaFsqrt(dx * dx + dz * dz) + 0.1f;
    if (d != 4.0f) {
        // Slides the camera along the line to the look point until 4 units remain: at d 10, f is
        // 0.6. Below 4 it is negative and the camera moves away.
        float f = om_ee_fdiv(d - 4.0f, d);
        t.x += dx * f;
        t.z += dz * f;
    }
    v->target = t;
    v->yaw_shift = 2;
}

void sphere_view(cammtx_s *cam, obj_s *body, view_s *v)
{
    // Two seconds at either rate. After that the camera rises from 2.5 to 5.0 at 2 units a second,
    // taking 1.25 seconds.
    uint32_t early = at60() ? 120 : 100;
    KWYLLCAMHEIGHT = approach(KWYLLCAMHEIGHT, GameTimer.frame < early ? 2.5f : 5.0f, step2());
    float h = KWYLLCAMHEIGHT;
    v->look = body_centre(body);
    v->target = {v->look.x + h, v->look.y + h, v->look.z - h};
    // A one-shot request: the camera jumps to the target, and setting blendtime to its end stops a
    // running blend from pulling it back.
    if (ResetKwyllCamera) {
        ResetKwyllCamera = 0;
        cam->pos = v->target;
        cam->blendtime = cam->blendduration;
    }
}

// The menu transition's progress for the load and save camera.
float loadsave_progress(void)
{
    if (Cursor.wait > 0 && Cursor.wait_start > 0) {
        // wait counts down from wait_start. With 15 of 60 left m is 0.25, which gives 0.75 on the
        // way in and 0.25 on the way out.
        float m = (float)Cursor.wait / (float)Cursor.wait_start;
        return Cursor.next_menu == MENU_LOADSAVE ? 1.0f - m : m;
    }
    return Cursor.menu >= 0 ? 1.0f : 0.0f;
}

// The look point and target of the other modes.
void other_view(cammtx_s *cam, obj_s *body, int mode, const choice_s *c, view_s *v)
{
    // A mode without a case, such as MODE_START, keeps the defaults that MoveGameCamera__retail
    // put in v.
    switch (mode) {
    case MODE_LOGO:
        v->target = {LOGOCAMX, LOGOCAMY, LOGOCAMZ};
        v->aim = false;
        v->pitch = QUARTER_TURN;
        v->yaw = 0;
        break;
    case MODE_PLOP: {
        kagspline_s *s = row(ROW_PLOPCAM);
        // Point 0 of this spline is the camera and point 1 what it looks at.
        v->target = SplinePointAt(s, 0);
        v->look = SplinePointAt(s, 1);
        if (Level == LEVEL_GAMEOVER) {
            static const uint32_t periods[2][3] = {{518, 409, 396}, {622, 491, 476}};
            const uint32_t *p = periods[at60()];
            v->target.x += 0.05f * timer_sine(GlobalTimer.frame, p[0]);
            v->target.y += 0.05f * timer_sine(GlobalTimer.frame, p[1]);
            v->target.z += 0.05f * timer_sine(GlobalTimer.frame, p[2]);
        }
        break;
    }
    case MODE_SMACKO: {
        kagspline_s *s = row(ROW_SMACKO);
        kavec_s p0 = SplinePointAt(s, 0), p1 = SplinePointAt(s, 1);
        v->look = body_centre(body);
        // The step from point 0 to point 1 is used as a fixed offset from the body, so the camera
        // travels with it.
        v->target = {v->look.x + (p1.x - p0.x), v->look.y + (p1.y - p0.y), v->look.z + (p1.z - p0.z)};
        break;
    }
    case MODE_AREA:
        v->target = SplinePointAt(c->area, 0);
        v->look = body_centre(body);
        v->pitch_shift = 3;
        v->yaw_shift = 3;
        break;
    case MODE_MENU_CHARACTER: {
        // Animation time starts at 1, so 1 gives the start of the splines, 16 the middle, and 31
        // or more the end.
        float t = TempAnim.time - 1.0f;
        float f = (t < 30.0f ? t : 30.0f) / 30.0f;
        v->target = spline_at(row(ROW_CAMSPLINE), f);
        v->look = spline_at(row(ROW_LOOKSPLINE), f);
        break;
    }
    case MODE_OVER: {
        kavec_s s = sway();
        v->target = {s.x, 0.5f + s.y, -1.0f + s.z};
        v->aim = false;
        v->pitch = 0;
        v->yaw = 0;
        break;
    }
    case MODE_BOSS:
        v->target = BOSSCAMPOS;
        v->look = body_centre(body);
        break;
    case MODE_BOSS_NEAR: {
        kavec_s a = body_centre(body);
        kavec_s b = c->near ? body_centre(&c->near->obj) : c->near_at;
        // Looks midway between the two bodies, raised by 0.666, to keep both in view.
        v->look = {(a.x + b.x) * 0.5f, (a.y + 0.666f + b.y + 0.666f) * 0.5f, (a.z + b.z) * 0.5f};
        v->target = Level == 23 ? BOSSCAMPOS2 : BOSSCAMPOS;
        if (Level == 25) {
            kavec_s d;
            // On level 25 the camera also moves 3 units toward that midpoint.
            KaVecSub(&d, &v->look, &v->target);
            KaVecNorm(&d, &d);
            KaVecScaleAccum(&v->target, &d, 3.0f);
        }
        break;
    }
    case MODE_TOGGLE: {
        float f = om_ee_fdiv(vtog_time, vtog_duration);
        v->target = spline_at(pVTog->pCAM, f);
        // Without a look spline the default look point on the body stays in force.
        if (pVTog->pLOOK)
            v->look = spline_at(pVTog->pLOOK, f);
        v->xzrate = 0.2f;
        break;
    }
    case MODE_DYING: {
        const CharacterData &d = CData[body->character];
        v->look = body->pos;
        v->look.y += (d.min.y + d.max.y) * body->scale * 0.5f + (body->dead == 3 ? 1.0f : 0.0f);
        kavec_s to;
        // Keeps the direction in which the camera already stands and places it 3 units from the
        // body.
        KaVecSub(&to, &cam->pos, &v->look);
        KaVecNorm(&to, &to);
        v->target = v->look;
        KaVecScaleAccum(&v->target, &to, 3.0f);
        break;
    }
    case MODE_LOADSAVE: {
        float m = loadsave_progress();
        kavec_s s = sway();
        v->target = spline_at(row(ROW_LOADSAVE_CAM), m);
        KaVecAdd(&v->target, &v->target, &s);
        v->look = spline_at(row(ROW_LOADSAVE_LOOK), m);
        pVIS = death_pCAM;
        iVIS = iTEMP;
        break;
    }
    case MODE_SPACE:
        v->target = campos_SPACE;
        v->look = {0.0f, 0.0f, 0.0f};
        break;
    case MODE_FRONTEND: {
        kavec_s s = sway();
        KaVecAdd(&v->target, &cutcampos_FRONTEND, &s);
        v->look = cutcamlook_FRONTEND;
        break;
    }
    case MODE_CREDITS: {
        const CharacterData &d = CData[CREDITS_CHARACTER];
        float h = (d.min.y + d.max.y) * 0.5f;
        v->target = {0.0f, h, -3.0f};
        v->look = {0.0f, h, 0.0f};
        break;
    }
    default:
        break;
    }
}

int blend_angle(int from, int to, float f) { return from + om_ee_s32((float)RotDiff(from, to) * f); }

void install(cammtx_s *cam)
{
    const float *m = cam->mtx.m;
    // Copies the upper three by three part of the four by four matrix, skipping the fourth entry
    // in each row.
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            cam->rot[r * 3 + k] = m[r * 4 + k];
    if (pKaCam) {
        pKaCam->mtx = cam->mtx;
        KaCameraSet(pKaCam);
    }
    // The bearing from the camera to the player; it keeps its last value while no player is in
    // use.
    if (player && player->used)
        cam->playerangle = (uint16_t)KaAtan2D(player->obj.pos.x - cam->pos.x, player->obj.pos.z - cam->pos.z);
}

} // namespace

void MoveGameCamera__retail(cammtx_s *cam, obj_s *body)
{
    pVIS = nullptr;
    // A cutscene matrix lasts for one call. Mode, blend and position are left alone, so the game
    // camera resumes from where it stood.
    cut_on = set_cutscenecammtx;
    if (cut_on) {
        cam->mtx = cutscenecammtx;
        set_cutscenecammtx = 0;
        install(cam);
        return;
    }
    // PLAYERCOUNT is tested first so that player is not read when there is none.
    int tubview = PLAYERCOUNT && VEHICLECONTROL == 1 && player->obj.vehicle == TUB_VEHICLE ? 1 : 0;
    int old = cam->mode;
    cam->mode = MODE_START;
    choice_s choice = {};
    int mode = choose_mode(cam, body, old, &choice);
    cam->mode = (uint8_t)mode;
    if (mode != old) {
        // A reset leaves no mode to blend from: its first view snaps.
        float seconds = old != CAMERA_NO_MODE ? change_blend(old, mode) : 0.0f;
        // Must happen before the view is worked out, since it captures the target and angles of
        // the previous tick.
        if (seconds > 0.0f)
            BlendGameCamera(cam, seconds);
        cam->lookrail = -1;
        cam->lookseg = -1;
    }
    view_s v = {};
    v.target = pos_START ? *pos_START : kavec_s{0.0f, 0.0f, 0.0f};
    v.look = {body->pos.x, body->pos.y + body->objtop * body->scale * 0.5f, body->pos.z};
    v.xzrate = v.yrate = follow_rate();
    v.aim = true;
    v.pitch_shift = 3;
    v.yaw_shift = 4;
    v.tail = true;
    switch (mode) {
    case MODE_FOLLOW:
        follow_view(cam, body, old, &v);
        break;
    case MODE_RAIL:
        rail_view(cam, body, tubview, &v);
        break;
    case MODE_RIDE:
        ride_view(body, &v);
        break;
    case MODE_HUB:
        hub_view(cam, body, old, &v);
        break;
    case MODE_FLYING:
        GliderCam(cam);
        v.tail = false;
        break;
    case MODE_SPHERE:
        if (Level == 21) {
            RumbleCam(cam);
            v.tail = false;
        } else {
            sphere_view(cam, body, &v);
        }
        break;
    default:
        other_view(cam, body, mode, &choice, &v);
        break;
    }
    // The vehicle camera has already written cam->mtx, which the tail would overwrite.
    if (!v.tail) {
        install(cam);
        return;
    }

    // The space and credits views count as changed on every tick, so they snap to their target
    // instead of easing.
    bool changed = mode != old || mode == MODE_SPACE || mode == MODE_CREDITS;
    float tick = tick_seconds();
    if (cam->blendtime < cam->blendduration) {
        cam->blendtime += tick;
        if (cam->blendtime > cam->blendduration)
            cam->blendtime = cam->blendduration;
    }
    // The tick that ends a blend already eases as without one.
    bool blending = cam->blendtime < cam->blendduration;
    float bf = blending ? om_ee_fdiv(cam->blendtime, cam->blendduration) : 0.0f;
    kavec_s t = v.target;
    if (changed && !blending) {
        cam->pos = t;
        // The rates jump too; left alone, they would still carry the previous mode's speed.
        cam->rate[0] = v.xzrate;
        cam->rate[1] = v.yrate;
        cam->rate[2] = v.xzrate;
    } else {
        // During a blend the height follows at a quarter of its rate.
        float want[3] = {v.xzrate, blending ? v.yrate * 0.25f : v.yrate, v.xzrate};
        // The rates themselves change by 0.06 a second at most, so a new mode does not jerk the
        // speed.
        for (int k = 0; k < 3; k++)
            cam->rate[k] = approach(cam->rate[k], want[k], rate_step());
        if (blending) {
            // The blend moves the target from its old place to the new one, and the camera then
            // eases after that moving target.
            t.x = cam->blendpos.x + (t.x - cam->blendpos.x) * bf;
            t.y = cam->blendpos.y + (t.y - cam->blendpos.y) * bf;
            t.z = cam->blendpos.z + (t.z - cam->blendpos.z) * bf;
        }
        cam->pos.x += (t.x - cam->pos.x) * cam->rate[0];
        cam->pos.y += (t.y - cam->pos.y) * cam->rate[1];
        cam->pos.z += (t.z - cam->pos.z) * cam->rate[2];
    }
    // The blended target is stored, so a blend that interrupts another begins where the first had
    // got to.
    cam->target = t;

    int lead = 0;
    // lead is in eighths: 4 turns the view halfway toward the look point and 6, in the tub
    // vehicle, three quarters. 0 means no reduction, so the camera aims straight at it.
    if (mode == MODE_RAIL || mode == MODE_RIDE || mode == MODE_HUB || mode == MODE_AREA || mode == MODE_BOSS)
        lead = level_in(Level, {0, 9, 11, 16}) ? 0 : 4 + 2 * tubview;
    int pitch = v.pitch;
    if (v.aim) {
        float dy = v.look.y - cam->pos.y;
        pitch = -KaAtan2D(dy, KaVecXZDist(&v.look, &cam->pos, nullptr));
        if (lead)
            pitch = pitch * lead / 8;
    }
    cam->curxrot = (uint16_t)(blending ? blend_angle(cam->blendxrot, pitch, bf) : pitch);
    // Cleared after the pitch has used it, so these levels soften the pitch but aim the yaw
    // directly.
    if (Level == 3 || (Level == 29 && GameTimer.seconds < 3.0f))
        lead = 0;
    int yaw = v.yaw;
    if (v.aim) {
        int h = KaAtan2D(v.look.x - cam->pos.x, v.look.z - cam->pos.z);
        if (mode == MODE_BOSS && lead) {
            // Starts from heading 0, so the boss camera covers lead eighths of the way to the
            // player.
            yaw = RotDiff(0, h) * lead / 8;
        } else if (mode == MODE_AREA && lead) {
            kagspline_s *s = choice.area;
            kavec_s mean = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < s->len; i++) {
                kavec_s p = SplinePointAt(s, i);
                KaVecAdd(&mean, &mean, &p);
            }
            // The heading to the mean of the area's points serves as the base that the view turns
            // from.
            KaVecScale(&mean, &mean, 1.0f / (float)s->len);
            int c = KaAtan2D(mean.x - cam->pos.x, mean.z - cam->pos.z);
            yaw = c + RotDiff(c, h) * lead / 8;
        } else {
            yaw = h;
            // A base of 0x1000 and a look heading of 0x3000 with lead 4 give 0x2000. With several
            // candidates the camera aims straight at the look point.
            if (mode == MODE_RAIL && lead && cRPosCOUNT == 1)
                yaw = v.yaw_base + RotDiff(v.yaw_base, h) * lead / 8;
        }
    }
    cam->curyrot = (uint16_t)(blending ? blend_angle(cam->blendyrot, yaw, bf) : yaw);
    cam->curzrot = (uint16_t)(blending ? blend_angle(cam->blendzrot, 0, bf) : 0);
    if (!v.aim) {
        cam->xrot = v.pitch;
        cam->yrot = v.yaw;
    } else if (changed && !blending) {
        cam->xrot = pitch;
        cam->yrot = yaw;
    } else {
        // The angles ease after the blended ones, so a turn is softened even when no blend is
        // running.
        cam->xrot = SeekRot(cam->xrot, cam->curxrot, v.pitch_shift);
        cam->yrot = SeekRot(cam->yrot, cam->curyrot, v.yaw_shift);
    }
    cam->zrot = 0;

    // The shake goes into this copy, so cam->xrot and next tick's easing are free of it.
    int xrot = cam->xrot;
    if (cam->judder > 0.0f) {
        cam->judder -= tick;
        if (cam->judder > 0.0f) {
            // judder is both the seconds left and the strength, so the shake fades as it runs out;
            // 0.5 gives 256 units, about 1.4 degrees.
            int a = om_ee_s32(cam->judder * 2.0f * 256.0f);
            unsigned saved = om_sd_enter();
            // True for two ticks out of every four, which flips the sign of the shake. om_sd_leave
            // must get back what om_sd_enter returned.
            bool low = om_fmod((double)cam->judder, (double)shake_period()) < (double)step2();
            om_sd_leave(saved);
            xrot = low ? cam->xrot - a : cam->xrot + a;
        } else {
            cam->judder = 0.0f;
        }
    }
    KaMtxSetIdentity(&cam->mtx);
    // The rotations are applied before the translation, so the camera turns about its own
    // position.
    KaMtxTranslate(&cam->mtx, &cam->pos);
    KaMtxPreRotateY(&cam->mtx, cam->yrot);
    KaMtxPreRotateX(&cam->mtx, xrot);
    KaMtxPreRotateZ(&cam->mtx, cam->zrot);
    install(cam);
}

void ResetGameCameras(cammtx_s *cams, int n)
{
    om_interp_snap();
    for (int i = 0; i < n; i++) {
        cammtx_s *c = &cams[i];
        // The next tick sees a changed mode with no blend, so the first view after a reset is
        // taken at once. Equal blend times mean that no blend is running.
        c->mode = CAMERA_NO_MODE;
        c->vertical = 0;
        c->railshift = 0.0f;
        c->sideshift = 0.0f;
        c->judder = 0.0f;
        c->blendtime = 0.0f;
        c->blendduration = 0.0f;
    }
}

void BlendGameCamera(cammtx_s *cam, float seconds)
{
    // Takes the last tick's aims rather than the eased position and rotation, so the eased values
    // continue smoothly when the blend begins.
    cam->blendpos = cam->target;
    cam->blendxrot = cam->curxrot;
    cam->blendyrot = cam->curyrot;
    cam->blendzrot = cam->curzrot;
    cam->blendtime = 0.0f;
    cam->blendduration = seconds;
}

void JudderGameCamera(cammtx_s *cam, float strength, kavec_s *source)
{
    if (!(strength > cam->judder))
        return;
    float s = strength;
    if (source) {
        float d = KaVecDist(&player->obj.pos, source, nullptr);
        // A source 10 or more units from the player adds nothing. At 4 units a strength of 0.5
        // becomes 0.3, and without a source it is used in full.
        if (d >= 10.0f)
            return;
        s = strength * om_ee_fdiv(10.0f - d, 10.0f);
    }
    cam->judder = s;
}

void InitCameraTargetMaterial(void)
{
    ctmtl = KaMtlCreate(1);
    ctmtl->diffuse[0] = ctmtl->diffuse[1] = ctmtl->diffuse[2] = 0.5f;
    ctmtl->alpha = 1.0f;
    // Clears bits 0 to 3 and 12 to 15 and sets 0x2000. The cast keeps the inverted mask 64 bits
    // wide, so the upper attribute bits survive.
    kamtl_set_attrib(ctmtl, (kamtl_attrib(ctmtl) & ~(uint64_t)0xF00F) | 0x2000);
    KaMtlUpdate(ctmtl);
}

void DrawMtlLine3D(kamtl_s *material, kavec_s *from, kavec_s *to)
{
    kavtx_tc1_s line[2] = {};
    line[0].pos = *from;
    line[1].pos = *to;
    KaRndrLine3d(line, material, 0);
}

void DrawCameraTarget(kavec_s *point)
{
    // Half lengths, so each of the three crossing lines is 0.5 long. ctmtl must have been created
    // by InitCameraTargetMaterial first.
    static const kavec_s axes[3] = {{0.25f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.25f}};
    for (const kavec_s &a : axes) {
        kavec_s from, to;
        KaVecSub(&from, point, &a);
        KaVecAdd(&to, point, &a);
        DrawMtlLine3D(ctmtl, &from, &to);
    }
}

void AddCross(kavec_s *point, uint32_t colour, float size)
{
    // size is the full length of each line, half of it on either side of the point.
    float h = size * 0.5f;
    const kavec_s &p = *point;
    KaRndrLine3dDbg((int)colour, p.x - h, p.y, p.z, p.x + h, p.y, p.z);
    KaRndrLine3dDbg((int)colour, p.x, p.y - h, p.z, p.x, p.y + h, p.z);
    KaRndrLine3dDbg((int)colour, p.x, p.y, p.z - h, p.x, p.y, p.z + h);
}
