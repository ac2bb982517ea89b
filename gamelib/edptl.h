// The particle-effect files of the level editor ("Particle Positioner"):
// the effect types they hold and, in a level's own file, the placed
// emitters, which a level start runs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"

struct debinfo_s;
struct edmainreg_s;

// A placed emitter.
struct edppptl_s {
    struct kavec_s pos;      // 0
    int32_t type;            // 12
    int32_t key;             // 16 -1 unused; after a restart the running key
    int16_t rotz, roty;      // 20 effect orientation
    int16_t emitrotz;        // 24 emitter orientation
    int16_t emitroty;        // 26
    int32_t offset;          // 28 phase offset
    char name[16];           // 32
    int32_t trigger;         // 48
    int32_t switchid;        // 52
    float triggervalue;      // 56
    int16_t refrotz;         // 60
    int16_t refroty;         // 62
    float refheight;         // 64
    float restitution;       // 68
    int16_t group;           // 72
};
static_assert(sizeof(struct edppptl_s) == 76, "placed emitter");

enum {
    EDPP_EMITTERS = 256,
    EDPP_VERSIONS = 16,      // versions 0..15 are read
    EDPP_TAG_LEVEL = 1,
    EDPP_TAG_LEVEL2 = 2,
};

extern struct edppptl_s edpp_ptls[EDPP_EMITTERS];
extern int32_t edpp_nextalloc;
extern int32_t edpp_nearest;
extern struct kavec_s edpp_cam_pos;

// 1 when read; 0 when it could not be opened or its version is 16 or more.
int edppLoadEffects(const char *file, int tag);
// 1 when read; 0 when it could not be opened or its version is 1 or less.
int edppMergeEffects(const char *file, int tag);
void FileLoadSingleEffectType__retail(struct debinfo_s *slot, int version, int tag);
// The port's reader: the console one, then the sound ids in the disc's numbering.
void FileLoadSingleEffectType(struct debinfo_s *slot, int version, int tag);
void UpdateTotalPtls(struct debinfo_s *type);
void edppRestartAllEffectsInLevel(void);
void TidyAllEffects(void);
void edppDestroyAllParticles(void);
void edppDestroyAllEffects(void);
void ParticleReset(void);

// The particle positioner's editing half: stub sites, named by its descriptor.
extern struct edmainreg_s edptldesc;
void edppInit(void);
void edppClose(void);
void edppEnter(void);
void edppApply(void);
int edppWrite(void);
int edppRead(void);
int edppProc(void);
void edppRender(void);
