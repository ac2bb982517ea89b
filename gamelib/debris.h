// Debris: the game's particle effects. An effect type (debinfo_s) says how
// particles are born, move and look over their life; a running instance is a
// key (debkeydatatype_s) whose index the caller holds in an int (-1 none).
// Particles are written once, at birth, 32 to a chunk; the renderer computes
// where each one is from the particle clock. Timed work runs on two wheels
// of 32 slots: the emitter wheel of keys and the wheel of chunk controls.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kamtl_s;

union debchannel_u {
    int32_t raw; // 0
};
OM_LAYOUT(union debchannel_u, 4, 4, 4, 4);

// One particle; a free slot has birth 0 and rate DEB_RATE_NONE, so it never shows.
struct debpart_s {
    struct kavec_s pos; // 0
    float birth;        // 12 globaltime at birth
    struct kavec_s mom; // 16 units per second
    float rate;         // 28 64 / lifetime
};
OM_LAYOUT(struct debpart_s, 32, 4, 32, 4);

// A particle set as the renderer builds it: its header, then 32 particles.
struct debchunk_s {
    uint8_t head[32];            // 0 the renderer's
    struct debpart_s ptls[32];   // 32
};
OM_LAYOUT(struct debchunk_s, 1056, 4, 1056, 4);

struct debcolkey_s {
    float t, r, g, b; // 0
};
OM_LAYOUT(struct debcolkey_s, 16, 4, 16, 4);

// A type's render table in the renderer's particle-list format.
struct debdma_s {
    int32_t raw[536]; // 0
};
OM_LAYOUT(struct debdma_s, 2144, 4, 2144, 4);

struct debkey_s {
    float t, value; // 0
};
OM_LAYOUT(struct debkey_s, 8, 4, 8, 4);

struct debsound_s {
    int32_t id;     // 0 -1 none
    int32_t when;   // 4 DEB_SND_*
    int16_t repeat; // 8 frames before a mode 3 or 4 sound may play again
    int16_t pad;    // 10
};
OM_LAYOUT(struct debsound_s, 12, 4, 12, 4);

enum { DEB_KEYS_PER_CURVE = 8, DEB_SOUNDS = 4, DEB_COLLPTS = 8 };

// An effect type. Random scales multiply om_rand (0 .. 2^31-1): files store
// the wanted range over 2^31. Angles are 16-bit binary angles.
struct debinfo_s {
    char name[16];                      // 0
    uint8_t source;                     // 16 1 level file, 0 shared file, 5 the level's second file
    int16_t genrate;                    // 18 per emitting frame; -n: one on frames multiple of n
    int16_t totalptls;                  // 20
    int16_t startoffset;                // 22
    int16_t ontime, onrand;             // 24
    int16_t offtime, offrand;           // 28
    int8_t gsort;                       // 32 generator
    int8_t gcode;                       // 33 momentum adjuster
    int8_t mtl;                         // 34 DebMat entry
    int8_t reserved1;                   // 35
    float reserved2;                    // 36
    float nearcut, farcut;              // 40
    float drawcut;                      // 48
    float emitspeed;                    // 52
    struct kavec_s momofs, momrand;     // 56
    struct kavec_s posofs, posrand;     // 80
    struct kavec_s pos2rand, pos2base;  // 104
    struct kavec_s mom2rand, mom2base;  // 128
    float gravity;                      // 152
    float life;                         // 156
    int16_t tick;                       // 160
    int8_t tickmul, tickdiv;            // 162
    float tickrate;                     // 164
    float jibxfreq, jibxamp;            // 168
    float jibyfreq, jibyamp;            // 176
    struct debcolkey_s colgrad[8];      // 184
    struct debkey_s alphagrad[8];       // 312
    float sizemin, sizemax;             // 376
    struct debkey_s widthgrad[8];       // 384
    struct debkey_s heightgrad[8];      // 448
    float rotmin, rotmax;               // 512
    struct debkey_s rotgrad[8];         // 520
    struct debkey_s extragrad1[8];      // 584
    struct debkey_s extragrad2[8];      // 648
    float umin, vmin, umax, vmax;       // 712
    struct debdma_s *DmaDebTypePointer; // 728 the render table; null until first needed
    struct debkey_s collenv[8];         // 732 (host 736) collision radius over the life
    int8_t ncollpts;                    // 796 (host 800)
    int32_t varkey;                     // 800 (host 804) the key of the type's variable shots
    struct debsound_s sounds[4];        // 804 (host 808)
};
OM_LAYOUT(struct debinfo_s, 852, 4, 856, 8);

struct debcollpt_s {
    struct kavec_s vel; // 0
    float time;         // 12 age in seconds; -1 free
};

struct debkeydatatype_s;
struct debchunkctl_s;
typedef struct debpart_s *(*debgen_fn)(struct debkeydatatype_s *key, struct debinfo_s *type);
typedef void (*debmomadj_fn)(struct debkeydatatype_s *key, struct debinfo_s *type, struct debpart_s *p);

// A running effect.
struct debkeydatatype_s {
    struct debchunk_s *chunks[256];       // 0 ring order; chunks[0] null when none
    struct kamtx_s orient;                // 1024 (host 2048) the chunks are drawn with it at pos
    struct kamtx_s emitmtx;               // 1088 (host 2112) generators turn by it
    int16_t nchunks;                      // 1152 (host 2176)
    int16_t type;                         // 1154 (host 2178)
    int16_t active;                       // 1156 (host 2180)
    int16_t nptls;                        // 1158 (host 2182)
    int16_t nexpiring;                    // 1160 (host 2184)
    int16_t nextptl;                      // 1162 (host 2186)
    int16_t wantchunks;                   // 1164 (host 2188) non-zero while emitting
    int16_t wantptls;                     // 1166 (host 2190)
    struct kavec_s pos;                   // 1168 (host 2192)
    struct kavec_s offset;                // 1180 (host 2204)
    debgen_fn genptr;                     // 1192 (host 2216)
    debmomadj_fn gencode;                 // 1196 (host 2224) null: no adjuster
    struct debkeydatatype_s *next;        // 1200 (host 2232) emitter-wheel list
    struct debkeydatatype_s *prev;        // 1204 (host 2240) not used
    int16_t rotor[2];                     // 1208 (host 2248)
    int32_t shots;                        // 1212 (host 2252) on-periods left; 0 endless
    int16_t phase;                        // 1216 (host 2256)
    int16_t delay;                        // 1218 (host 2258)
    struct debcollpt_s collpts[8];        // 1220 (host 2260)
    int16_t nextcollpt;                   // 1348 (host 2388)
    int16_t collwait;                     // 1350 (host 2390)
    int32_t trigger;                      // 1352 (host 2392) 1: follow an object switch
    int32_t switchid;                     // 1356 (host 2396)
    float triggervalue;                   // 1360 (host 2400)
    int16_t refrotz, refroty;             // 1364 (host 2404)
    float refheight;                      // 1368 (host 2408)
    float restitution;                    // 1372 (host 2412)
    int16_t soundwait[4];                 // 1376 (host 2416)
    int16_t group;                        // 1384 (host 2424) render group, 0 all
};
OM_LAYOUT(struct debkeydatatype_s, 1388, 4, 2432, 8);

// What DebrisDraw draws: one entry per group of chained chunks.
struct debrender_s {
    struct debchunk_s *chunk;         // 0 first chunk of the group; null = free
    struct debinfo_s *debinfo;        // 4 (host 8)
    struct debkeydatatype_s *debdata; // 8 (host 16) the key while it emits into the group
    struct kamtx_s mtx;               // 12 (host 24) snapshot once the key has let go
    struct kavec_s pos;               // 76 (host 88)
};
OM_LAYOUT(struct debrender_s, 88, 4, 104, 8);

struct debrissphere_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct debrissphere_s, 16, 4, 16, 4);

struct debtri_s {
    int32_t raw[8]; // 0
};
OM_LAYOUT(struct debtri_s, 32, 4, 32, 4);

// A timed chunk event.
struct debchunkctl_s {
    struct debchunk_s *chunk;      // 0
    int32_t delay;                 // 4 (host 8) frames
    int32_t kind;                  // 8 (host 12) DEB_CTL_*
    struct debkeydatatype_s *key;  // 12 (host 16)
    struct debchunkctl_s *next;    // 16 (host 24) wheel list
    int32_t index;                 // 20 (host 32) particle slot in the chunk
    float time;                    // 24 (host 36) particle age of the event
    int16_t type;                  // 28 (host 40)
    int16_t angle;                 // 30 (host 42)
    float height;                  // 32 (host 44)
    float restitution;             // 36 (host 48)
};
OM_LAYOUT(struct debchunkctl_s, 40, 4, 56, 8);

enum {
    DEB_TYPES = 128,
    DEB_KEYS = 256,
    DEB_CHUNKS = 256,
    DEB_CHUNK_PTLS = 32,
    DEB_CONTROLS = 512,
    DEB_RENDERS = 256,
    DEB_WHEEL = 32,
    DEB_GENS = 11,
    DEB_MOMADJS = 7,
    DEB_MATS = 8,
    DEB_BUFFER = 1 << 20,
    DEB_CHUNK_ROOM = 0x43000,     // the chunks' share of debbuffer
    DEB_SOUND_DONE = 9999,        // a mode 1 or 2 sound played this period
    DEB_FRAMES_PER_SECOND = 60,
};
// Chunk-control kinds.
enum {
    DEB_CTL_UNDRAW = 0,   // the group that this chunk heads stops being drawn
    DEB_CTL_DETACH = 1,   // a variable-shot chunk leaves its key
    DEB_CTL_SOLO = 2,     // chained as a group of one
    DEB_CTL_RELEASE = 3,  // back to the free-chunk stack
    DEB_CTL_IDLE = 4,
    DEB_CTL_BOUNCE = 5,   // one particle on a horizontal plane
    DEB_CTL_REFLECT = 6,  // one particle off a vertical plane
};
// When a type's sound plays.
enum { DEB_SND_ONSTART = 1, DEB_SND_ONLAST = 2, DEB_SND_PERPTL = 3, DEB_SND_WHILEON = 4 };
#define DEB_RATE_NONE 32768.0f

extern struct debinfo_s effecttypes[DEB_TYPES];
extern struct debinfo_s *debtab[DEB_TYPES];
extern int32_t effect_types_used;
extern debgen_fn gensorttab[DEB_GENS];
extern debmomadj_fn gencodetab[DEB_MOMADJS];
extern struct debkeydatatype_s debkeydata[DEB_KEYS];
extern int16_t freedebkeys[DEB_KEYS];
extern int32_t freedebkeyptr;
extern struct debchunk_s *freedebchunks[DEB_CHUNKS];
extern int32_t freedebchkptr;
extern struct debchunkctl_s debris_chunk_controls[DEB_CONTROLS];
extern struct debchunkctl_s *freechunkcontrols[DEB_CONTROLS];
extern int32_t freechunkcontrolsptr;
extern struct debkeydatatype_s *debris_emitter_stack[DEB_WHEEL];
extern int32_t debris_emitter_stack_index;
extern struct debchunkctl_s *debris_chunk_control_stack[DEB_WHEEL];
extern int32_t debris_chunk_control_stack_index;
extern struct debrender_s ParticleChunkRenderStack[DEB_RENDERS];
extern struct debdma_s *DmaDebTypes[DEB_TYPES];
extern int32_t freeDmaDebType;
extern uint8_t debbuffer[DEB_BUFFER];
extern struct kamtl_s *DebMat[DEB_MATS];
extern float globaltime;
extern int32_t globalframes;
extern struct kavec_s *CutoffCameraVec;
extern int32_t debris_render_group;
extern int32_t render_debris_enabled;
extern int32_t debris_sfx;

// Start and stop. Keys are indices; -1 is none and is ignored everywhere.
void AddDebrisEffect(int *key, int type, float x, float y, float z);
void AddFiniteShotDebrisEffect(int *key, int type, const float pos[3], int shots);
void AddVariableShotDebrisEffect(int type, const float pos[3], int count, int16_t rotz, int16_t roty);
void AddVariableShotDebrisEffectMtx(int type, const float pos[3], int count, int16_t rotz, int16_t roty,
                                    const struct kamtx_s *orient);
void AddVariableShotDebrisEffectMtx2(int type, const float pos[3], int count, const struct kamtx_s *emitter,
                                     const struct kamtx_s *orient);
void DebFree(int *key);
void DebFreeInstantly(int *key);
void DebFreeWithoutKey(struct debkeydatatype_s *rec);
int DebAlloc(void);
void DebReAlloc(struct debkeydatatype_s *key, int n);
void DebReAlloc2(struct debkeydatatype_s *key);
void AddDebEff(int key, int arg, int count);

// Setters.
void DebrisOrientation(int key, int16_t rotz, int16_t roty);
void DebrisOrientationMtx(int key, const struct kamtx_s *m);
void DebrisPosOrientationMtx(int key, const struct kamtx_s *m);
void DebrisEmitterOrientation(int key, int16_t rotz, int16_t roty);
void DebrisEmitterOrientationMtx(int key, const struct kamtx_s *m);
void DebrisEmiterPos(int key, float x, float y, float z);
void DebrisReflectionOrientation(int key, int16_t rotz, int16_t roty, float height, float restitution);
void DebrisSetTrigger(int key, int kind, int id, float value);
void DebrisSetGroupID(int key, int16_t group);
void DebrisStartOffset(int key, int offset);
void DebrisOn(int *key);
void DebrisOff(int *key);

// Queries and globals.
float CameraEmitterDistance(const float pos[3]);
void DebrisSetRenderGroup(int group);
// The player position the level objects' distance rules measure from (the
// flying-vehicle levels register their vehicle's); kept by edtools/edmain.
void edppRegisterPointerToGameCharLocation(struct kavec_s *position);

// The per-tick update, and a key's type sounds of one DEB_SND_* mode.
void DebrisDoSounds(struct debkeydatatype_s *key, int mode);

// The generators and momentum adjusters (gensorttab, gencodetab).
struct debpart_s *GenDebIndex(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexSort(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexPos(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexWaterFall(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexWaterFallSplash(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexPosRandTime(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexRadial(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexRadialRotor(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexSpheroid(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexBounceY(struct debkeydatatype_s *k, struct debinfo_s *t);
struct debpart_s *GenDebIndexBounceXZ(struct debkeydatatype_s *k, struct debinfo_s *t);
void GenDebMomAdjFromPos(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p);
void GenDebMomAdjFromPosRev(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p);
void GenDebMomAdjFromSplash(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p);
void GenDebMomAdjFromAshRock(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p);
void GenDebMomAdjFromPosRevTree(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p);
void GenDebMomAdjFromPosAll(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p);

// The render table of a type, built when a generator first needs it.
void GenericDebinfoDmaTypeUpdate(struct debinfo_s *t);
// Index of the first key with a collision point within radius (plus the
// point's envelope) of pos, else -1. The port's wrapper is DebrisCollisionCheck.
int DebrisCollisionCheck__retail(struct kavec_s *position, float radius);

// Called by the game's main loop.
void DebrisSetup(void);
void DebrisRegisterCutoffCameraVec(struct kavec_s *vec);
int LookupDebrisEffect(const char *name);
int DebrisFindAllOfType(int type, struct kavec_s **out, int count, int first, int with_chunks);
void Debris(int flag);
void DebrisDraw(int paused);
int DebrisCollisionCheck(struct kavec_s *position, float radius);
