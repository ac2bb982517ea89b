// Terrain collision: the terrain file and the terrain set built from it
// (groups, grid cells, platform slots, probe caches, wall splines), the
// swept-sphere hit tests, impact response, ground probes and their debug
// drawing. Queries are single-threaded and not re-entrant: each takes its
// query record TerI from the scratchpad and leaves its answers in the unit's
// globals, which the caller reads right after the call.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kagscn_s;

// One collision polygon, as the file, the console and the host hold it.
// A quad is the triangles (v0, v1, v2) and (v3, v2, v1).
typedef struct {
    float minx, maxx;        // 0
    float miny, maxy;        // 8
    float minz, maxz;        // 16
    struct kavec_s pnts[4];  // 24 relative to the group's pos
    struct kavec_s norm1;    // 72 unit normal of (v0, v1, v2)
    struct kavec_s norm2;    // 84 of (v3, v2, v1); y >= TER_TRIANGLE_Y marks a triangle
    uint8_t surface;         // 96
    uint8_t mask;            // 97 0 = every query; else queries sharing a bit (second layer)
    uint8_t flags;           // 98 TER_POLY_CRUSH
    uint8_t pad;             // 99
} tertype;
OM_LAYOUT(tertype, 100, 4, 100, 4);

// A ground surface type: its grip and what its users read of it.
struct tersurface_s {
    float grip;    // 0: scales the player's friction steps
    int16_t spare; // 4: -1 in every row
    int16_t flags; // 6: TERSURFACE_ bits
};
OM_LAYOUT(struct tersurface_s, 8, 4, 8, 4);

// A layer type (the second surface a body can be inside, such as water).
struct terlayer_s {
    float value;   // 0
    int16_t spare; // 4: -1 in every row
    int16_t flags; // 6: TERLAYER_NONE marks a type that is no layer
};
OM_LAYOUT(struct terlayer_s, 8, 4, 8, 4);

// One grid cell; entry TER_PLATLIST of the set's cells is the platform list.
typedef struct {
    int16_t first;          // 0 into terlist
    int16_t count;          // 2
    float minx, minz;       // 4
    float maxx, maxz;       // 12
} TerrainGroupType;
OM_LAYOUT(TerrainGroupType, 20, 4, 20, 4);

typedef struct {
    int32_t raw; // 0
} PlatStatusType;
OM_LAYOUT(PlatStatusType, 4, 4, 4, 4);

// A platform: a group of type 1 that follows a scene instance's matrix.
typedef struct {
    struct kamtx_s mtx;     // 0 the instance matrix of the previous frame
    struct kamtx_s *curmtx; // 64 the instance's current matrix; NULL = free slot
    int16_t group;          // 68 (host 72)
    int16_t instance;       // 70 (host 74)
    uint8_t flags;          // 72 (host 76) TER_PLAT_ROTATING; 2 = landed on this frame
    uint8_t unused73[3];    // 73 (host 77)
    int16_t timer;          // 76 (host 80) bounce frames left
    int16_t unused78;       // 78 (host 82)
    float push;             // 80 (host 84)
    float offset;           // 84 (host 88)
    float speed;            // 88 (host 92)
    float spring;           // 92 (host 96)
    float damping;          // 96 (host 100)
} TerrainPlatformType;
OM_LAYOUT(TerrainPlatformType, 100, 4, 104, 8);

// A ground-probe cache of a 2 x 2 square: hitdata is a packed run list, a
// header slot {int16 count, int16 group} followed by count polygon pointers;
// a header count of 0 or less ends it.
typedef struct {
    float x;                 // 0 centre of the square
    float unused4;           // 4
    float z;                 // 8
    uint8_t unused12[12];    // 12
    int16_t age;             // 24 0 empty, 8 filled
    int16_t unused26;        // 26
    tertype *hitdata[512];   // 28 (host 32)
} TerrainPollType;
OM_LAYOUT(TerrainPollType, 2076, 4, 4128, 8);

// One collision group of the file (or a platform or pickup instance).
typedef struct {
    struct kavec_s pos;     // 0 polygon coordinates are relative to it
    int16_t *model;         // 12 (host 16) the group's triangle-group run in the loaded file
    float minx, miny, minz; // 16 (host 24) world box for type 0, relative for type 1
    float maxx, maxy, maxz; // 28 (host 36)
    int32_t flags;          // 40 (host 48) bit 0 rotating platform
    int32_t type;           // 44 (host 52) 0 static, 1 platform, -1 free or disabled
    int16_t platid;         // 48 (host 56) the file's instance index, then the platform slot
    int16_t pickid;         // 50 (host 58)
    float radius2;          // 52 (host 60) largest squared vertex distance from pos
} TerrainSituType;
OM_LAYOUT(TerrainSituType, 56, 4, 64, 8);

typedef struct {
    void *ptrid;            // 0 the owner's terrain state; NULL = free
    int16_t platid;         // 4 (host 8)
    int16_t tflags;         // 6 (host 10) bit 0 connected
    int16_t timer;          // 8 (host 12)
    int16_t unused10;       // 10 (host 14)
} TerrainTrackInfoType;
OM_LAYOUT(TerrainTrackInfoType, 12, 4, 16, 8);

enum {
    TER_GROUPS_FILE = 2048, // groups of the file and platform instances
    TER_GROUPS = 2176,      // and the pickup groups behind them
    TER_PLATS = 128,
    TER_TRACKS = 4,
    TER_CELLS = 257,
    TER_GRID = 5,           // the grid is 5 x 5 over the level's X/Z extent
    TER_PLATLIST = 256,     // the cells entry of the platform list
    TER_TERLIST = 4096,
    TER_POLLS = 9,
    TER_POLLS_USED = 8,
    TER_POLL_SLOTS = 512,
    TER_POLL_LAST = 509,    // pointer slots below this hold polygons
};

typedef struct {
    TerrainSituType *terr;                      // 0 TER_GROUPS records
    TerrainPlatformType platdata[TER_PLATS];    // 4 (host 8)
    void *wallinfo;                             // 12804 (host 13320) newest WallSplineType
    TerrainTrackInfoType TrackInfo[TER_TRACKS]; // 12808 (host 13328)
    TerrainGroupType cells[TER_CELLS];          // 12856 (host 13392)
    int32_t lowy;                               // 17996 (host 18532)
    int32_t cellcount;                          // 18000 (host 18536)
    int16_t terlist[TER_TERLIST];               // 18004 (host 18540)
    TerrainPollType pollist[TER_POLLS];         // 26196 (host 26736)
} TerrainSetType;
OM_LAYOUT(TerrainSetType, 44880, 4, 63888, 8);

// A wall spline copied at load: segs is the number of points minus 1; the
// points follow (wall tests use X and Z; the loader stores chunk boxes in Y).
// The next older spline's address is stored in the 8 bytes in front.
typedef struct {
    uint16_t segs;                // 0
    uint16_t spare;               // 2
    struct kavec_s pnts[4096];    // 4 as many as the file gives
} WallSplineType;
OM_LAYOUT(WallSplineType, 49156, 4, 49156, 4);

// Called by the game's main loop: before the scenes move their instances
// (each platform remembers its matrix) and after (platforms follow, bounce).
TerrainSetType *TerrainPlatformOldUpdate(void);
void TerrainPlatformNewUpdate(void);

// The 20-byte header of a triangle group inside a group's run; count
// polygons follow it. A negative id ends the run.
typedef struct {
    int16_t id;       // 0
    int16_t count;    // 2
    float minx, maxx; // 4 relative to the group's pos
    float minz, maxz; // 12
} TerTriGroupType;
OM_LAYOUT(TerTriGroupType, 20, 4, 20, 4);

// One entry of a scan stack: a run header or a candidate polygon.
typedef union {
    struct {
        int16_t count; // > 0 a run, 0 the end, -n a disabled run of n entries
        int16_t group;
        int32_t unused;
    } h;
    tertype *poly;
    const struct kavec_s *wall; // a scan handle's wall segment: its first point, the second follows
} TerScanEntry;

enum {
    TER_HANDLE_ENTRIES = 2048, // the stack of scan handles
    TER_HANDLE_LAST_START = 1948,
    // PlatImpactInfo's answer when no platform was hit: neither a slot nor
    // the -1 of an object bound to no platform, which its callers compare it with.
    TER_NO_PLAT_IMPACT = -2,
    TER_SCAN_ENTRIES = 512,
    TER_SCAN_LAST = 508,     // the last entry a candidate may take
    TER_INFO_SIZE = 4416,
};

// The query record of the query in progress, on the scratchpad. A host-only
// record: nothing converts it.
typedef struct {
    struct kavec_s orgpos;     // 0
    struct kavec_s orgmove;    // 12
    struct kavec_s pos;        // 24
    struct kavec_s move;       // 36
    int16_t creature;          // 48
    int16_t shape;             // 50 1 swept box, else sphere
    float stillthresh;         // 52
    float xzlen;               // 56
    int32_t unused60;          // 60
    uint8_t *owner;            // 64 the caller's two-byte terrain state
    float angx, angy;          // 72 of move, 16-bit angle units
    float len;                 // 80
    float radius, radius2, invradius;                  // 84
    float yscale, yscale2, invyscale, invyscale2;      // 96
    int16_t scanstate;         // 112
    int16_t hitgroup;          // 114 -1 none
    struct kavec_s relstart;   // 116
    struct kavec_s relend;     // 128
    int16_t hitkind;           // 140 TER_HIT_*
    int16_t scanmark;          // 142
    TerScanEntry *platscan;    // 144
    tertype *hitpoly;          // 152
    float hitfrac;             // 160
    float pullback;            // 164
    float skin;                // 168
    struct kavec_s hitnorm;    // 172
    struct kavec_s impactnorm; // 184
    struct kavec_s carrypos;   // 196
    struct kavec_s carrynorm;  // 208
    uint8_t unused220[24];     // 220
    struct kavec_s derot[4];   // 244
    uint8_t unused292[28];     // 292
    TerScanEntry scan[TER_SCAN_ENTRIES]; // 320
} TerTempInfoType;
static_assert(sizeof(void *) == 4 || sizeof(TerTempInfoType) == TER_INFO_SIZE, "TerTempInfoType is 4416 bytes");

// Hit kinds; TER_HIT_START is added when the shape overlapped at the start.
enum {
    TER_HIT_NONE = 0,
    TER_HIT_FACE = 1,
    TER_HIT_EDGE = 2,
    TER_HIT_CORNER = 3,
    TER_HIT_SPHERE = 4,
    TER_HIT_START = 16,
};

enum { TER_POLY_CRUSH = 0x80, TER_PLAT_ROTATING = 1, TER_SPHERES = 16, TER_WALL_POINTS = 64 };

#define TER_NO_GROUND 2000000.0f
#define TER_TRIANGLE_Y 65536.0f
#define TER_NO_BOX 2147483648.0f

// The terrain file's reader context, for its fatal report.
typedef struct {
    const uint8_t *start;
    uint32_t size;
    const char *name;
} om_ter_file_s;

// Unit globals.
extern TerrainSetType *CurTerr;
extern TerTempInfoType *TerI;
extern int32_t situtotal, terraincnt, terlistptr, platinrange, PlatImpactId, curSphereter;
extern int32_t TerrShapeAdjCnt, curPickInst;
extern void *tarkodata;
// The length of the block at tarkodata, for the readers that walk it.
extern uint32_t om_ter_tarko_size;
extern tertype *TerrPoly, *ShadPoly;
extern tertype TerrPolyInfo, PlatImpactTer;
extern tertype ScaleTerrainT1[512], ScaleTerrainT2[512];
extern tertype *ScaleTerrain;
extern TerrainTrackInfoType *CurTrackInfo;
extern int32_t TerrPolyObj, terrhitflags, PlatCrush, plathitid;
extern struct kavec_s PlatImpactNorm;
extern struct kavec4_s SphereData[TER_SPHERES];
extern struct kavec_s WallSplList[TER_WALL_POINTS];
extern int32_t WallSplCount;
extern struct kavec_s ShadNorm, ShadRoofNorm, EShadNorm, EShadRoofNorm;
extern float ShadRoofY, EShadY, EShadRoofY;
extern tertype *ShadRoofPoly, *EShadPoly, *EShadRoofPoly;
extern int16_t castnum, shadhit, castroofnum, shadroofhit, ecastnum, eshadhit, ecastroofnum, eshadroofhit;

// The file and the set.
TerrainSetType *terraininit(int level, void **cursor, void *end, int unused, const char *path,
                            struct kagscn_s *scene, int unused2);
int ReadTerrain(const char *path, int first, void **cursor, TerrainSetType *set);
void om_ter_bad(const om_ter_file_s *file, const char *what, unsigned offset) __attribute__((noreturn));
void TerrainSetCur(TerrainSetType *set);
void noterraininit(void);
void *TarkoDataPtr(void);

// Swept-sphere hit tests.
int HitTerrain(void);
int HitTerrPoly(tertype *poly, int group);
int HitPoly(float start1, float end1, float start2, float end2, tertype *poly);
int CheckCylinder(int a, int b, int *mask, int keep);
int CheckSphere(int vertex);
int CheckSphereTer(struct kavec_s *centre, float extra);
int InsidePolLines(const struct kavec_s *p, const struct kavec_s *a, const struct kavec_s *b,
                   const struct kavec_s *n);
int HitWallSpline__retail(void);
int HitWallSpline(void);
void DerotateMovementVector(void);
void DeRotateTerrain(tertype *poly);
void RotateVec(const struct kavec_s *src, struct kavec_s *dst);

// Impact response.
void TerrainImpactNorm(void);
TerTempInfoType *TerrainImpact__retail(struct kavec_s *newpos, struct kavec_s *momentum, uint8_t *state);
// The port's wrapper of the impact response (port/gameplay/gamelib/om_edges).
TerTempInfoType *TerrainImpact(struct kavec_s *newpos, struct kavec_s *momentum, uint8_t *state);
int TerrainImpactPlatform(uint8_t *state);
void StorePlatImpact(void);
void FullDeflect(const struct kavec_s *n, const struct kavec_s *v, struct kavec_s *out);
void PlatformConnect(void *owner, struct kavec_s *a, struct kavec_s *b, int slot);

// Debug drawing.
void TerrDraw(tertype *poly, int group);
void TerrDrawSitu(tertype *poly, struct kavec_s *pos);
void TerrDrawPlat(tertype *poly, int group);
void SphereDraw(struct kavec_s *centre, float radius, float yscale);

// Probe candidates and the downward cast.
void NewScan(struct kavec_s *p, int mask, int platforms);
void NewScanRot(struct kavec_s *p, int mask);
void NewCast(struct kavec_s *p, float tol);

// The swept-query scan and the ground probes.
void ScanTerrain(int platforms, int mask);
float NewShadow(struct kavec_s *p, float size);
float NewShadowMask(struct kavec_s *p, float size, int mask);
float NewShadowPlat(struct kavec_s *p, float size);
float NewShadowMaskPlat(struct kavec_s *p, float size, int mask);
float NewShadowMaskPlatRot(struct kavec_s *p, float size, int mask);
int ShadowInfo(void);
int EShadowInfo(void);
int ShadowRoofInfo(void);
void ShadowDir(struct kavec_s *out);

// Moving platforms.
int NewPlatInst(struct kamtx_s *m, int id);
int DeletePlatinst(int slot);
int PlatformChecks(int passes, struct kavec_s *momentum);
int TerrainPlatformMoveCheck(struct kavec_s *target, struct kavec_s *outnorm, int slot, int apply, int keepdisabled);
int TerrainPlatformEmbedded(struct kavec_s *momentum);

// Platform and track accessors. PlatImpactInfo hands out the slot of the last
// platform hit and forgets it; TER_NO_PLAT_IMPACT (-2) when there was none
// (slot 0 is a platform like the others).
int FindPlatInst(int id);
void UpdatePlatinst(unsigned slot, struct kamtx_s *m);
void PlatInstRotate(int slot, int on);
void PlatInstBounce(unsigned slot, float push, float spring, float damping);
int PlatInstGetHit(unsigned slot);
int PlatImpactInfo(struct kavec_s *normal, int *surface, int *mask);
void TerrainPlatGetMtx(int slot, struct kamtx_s **previous, struct kamtx_s **current);
int TerrainPlatId(void);
TerrainTrackInfoType *ScanTerrId(void *owner);
TerrainTrackInfoType *AllocTerrId(void);
void OffPlat(void);

// Moving-shape collision. The terrain state is two bytes of the caller's:
// on the ground, standing.
typedef struct {
    float x;      // 0 side-step offset
    float unused; // 4
    float z;      // 8
    float yaw;    // 12 a 16-bit angle
    float w;      // 16 half-width
} TerrShapeType;
OM_LAYOUT(TerrShapeType, 20, 4, 20, 4);

extern TerrShapeType *TerrShape;
extern int32_t testlock;

// The terrain follower as the game calls it; the port's wrapper runs the
// console body.
void NewTerrainScaleY(struct kavec_s *position, struct kavec_s *momentum, uint8_t *owner, int creature, float still,
                      float radius, float scale);
void NewTerrainScaleY__retail(struct kavec_s *position, struct kavec_s *momentum, uint8_t *owner, int creature,
                              float still, float radius, float yscale);
void NewTerrain(struct kavec_s *position, struct kavec_s *momentum, uint8_t *owner, int creature, float still,
                float radius);
int PlatformCrush(void);
void NewTerrAxisFreedom(TerrShapeType *shape, struct kavec_s *position);
int TerrShapeSideStep(void);
void CubeImpact(const struct kamtx_s *m, const struct kamtx_s *previous, const struct kavec_s *n, float half,
                struct kavec_s *out);
void FullReflect(const struct kavec_s *n, const struct kavec_s *v, struct kavec_s *out);

// Scan handles: cached candidates of a swept box for the ray casts of one
// frame, on a stack that NewScanInit empties.
extern TerScanEntry TempScanStack[TER_HANDLE_ENTRIES];
extern int32_t TempStackPtr, TerrPlatDis;
void NewScanInit(void);
TerScanEntry *NewScanHandel(const struct kavec_s *pos, const struct kavec_s *move, int platforms,
                            TerScanEntry *parent, float radius);
TerScanEntry *NewScanHandelFull(const struct kavec_s *pos, const struct kavec_s *move, int platforms, int mask,
                                float radius);
TerScanEntry *NewScanHandelSubset(const TerScanEntry *parent, const struct kavec_s *pos, const struct kavec_s *move,
                                  int mask, float radius);
void NewRaySetDisablePalt(int slot);
void ScanTerrainHandel(int mask, const TerScanEntry *handle);

// Ray casts: the hit kind; the ray is shortened to the hit.
void ScanTerrainPlatform(int group, int mask);
int NewRayCast(const struct kavec_s *start, struct kavec_s *ray, float radius);
int NewRayCastMask(const struct kavec_s *start, struct kavec_s *ray, float radius, int mask);
int NewRayCastSet(const struct kavec_s *start, struct kavec_s *ray, float radius, float pullback, float skin,
                  int platforms);
int NewRayCastSetMask(const struct kavec_s *start, struct kavec_s *ray, float radius, float pullback, float skin,
                      int platforms, int mask);
int NewRayCastSetHandel(const struct kavec_s *start, struct kavec_s *ray, float radius, float pullback, float skin,
                        const TerScanEntry *handle);
int NewRayCastPlatForm(const struct kavec_s *start, struct kavec_s *ray, float radius, float pullback, int slot);
void RayImpact(struct kavec_s *out);
int TerrainTrackBack(const struct kavec_s *p, const struct kavec_s *d, struct kavec_s *out, float radius,
                     float pullback);
