// Triggers, their primitives and their playing instances.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kavec_s;

enum {
    KATRIGGER_POSITION = 1, // kind: fired by a position inside the volume
    KATRIGGER_WEAPON = 2,   // kind: pulled by weapon hits
    KATRIGGER_SPHERE = 1,   // primitive kinds
    KATRIGGER_BOX = 2,
    KATRIGGER_CYLINDER = 3,
    KATRIGGER_LIVE = 0xFF,  // an enable mask with every bit set
    KATRIGGER_PULLED = 1,   // instKATRIGGER_s.state
};

struct KATRIGGER_s {
    char *triggername;             // 0 the script it runs; the key of the name lookups
    int32_t kind;                  // 4 (host 8) KATRIGGER_POSITION, _WEAPON; others fire once live
    int16_t hits;                  // 8 (host 12) weapon amount that pulls it
    uint8_t enable;                // 10 (host 14) initial enable mask
    uint8_t byte11;                // 11 (host 15)
    uint8_t localbox : 1;          // 12 (host 16), bit 0: boxes test in the parent's space
    uint8_t flag1 : 1;             // 12 (host 16), bit 1
    uint8_t resettable : 1;        // 12 (host 16), bit 2
    float radius;                  // 16 (host 20) bounding radius of an attached trigger
    kavec_s min;                   // 20 (host 24) bounding box of a world trigger
    kavec_s max;                   // 32 (host 36)
    int16_t nprims;                // 44 (host 48)
    int16_t parent;                // 46 (host 50) instance of the owner's scene; negative: world space
    struct KATRIGGERPRIM_s *prims; // 48 (host 56)
};
OM_LAYOUT(struct KATRIGGER_s, 52, 4, 64, 8);

struct KATRIGGERPRIM_s {
    int32_t kind; // 0 KATRIGGER_SPHERE, _BOX, _CYLINDER
    void *data;   // 4 (host 8)
};
OM_LAYOUT(struct KATRIGGERPRIM_s, 8, 4, 16, 8);

struct KATRIGGERPRIM_CUBE_s {
    kamtx_s mtx; // 0 takes points into the box's space
    kavec_s min; // 64
    kavec_s max; // 76
};
OM_LAYOUT(struct KATRIGGERPRIM_CUBE_s, 88, 4, 88, 4);

struct KATRIGGERPRIM_CYLINDER_s {
    kavec_s base;  // 0 centre of the base; upright along Y
    float height;  // 12
    float radius;  // 16
};
OM_LAYOUT(struct KATRIGGERPRIM_CYLINDER_s, 20, 4, 20, 4);

struct KATRIGGERPRIM_SPHERE_s {
    kavec_s centre; // 0
    float radius;   // 12
};
OM_LAYOUT(struct KATRIGGERPRIM_SPHERE_s, 16, 4, 16, 4);

struct KATRIGGERSYS_s {
    int32_t word0;                // 0
    int32_t word4;                // 4
    int32_t numtriggers;          // 8
    struct KATRIGGER_s *triggers; // 12 (host 16)
};
OM_LAYOUT(struct KATRIGGERSYS_s, 16, 4, 24, 8);

struct instKATRIGGER_s {
    int16_t weapon; // 0 weapon total so far
    uint8_t enable; // 2 live while every bit is set
    uint8_t state;  // 3 KATRIGGER_PULLED
};
OM_LAYOUT(struct instKATRIGGER_s, 4, 2, 4, 2);

struct instKATRIGGERSYS_s {
    struct instKATRIGGERSYS_s *next;      // 0
    struct instKATRIGGERSYS_s *prev;      // 4 (host 8)
    struct KATRIGGERSYS_s *triggersys;    // 8 (host 16)
    struct instKATRIGGER_s *itriggers;    // 12 (host 24)
    struct KaSceneInstance *scenemanager; // 16 (host 32)
    uint8_t disabled : 1;                 // 20 (host 40), bit 0
};
OM_LAYOUT(struct instKATRIGGERSYS_s, 24, 4, 48, 8);

// The trigger systems of every owner, newest first.
extern struct instKATRIGGERSYS_s *active_triggersys_instances;

void KaTriggerSysInit(void);
// The owner's playing copy of a system, taken at *cursor rounded up to 16
// bytes with its per-trigger state after it (the cursor moves past both);
// 0 without a system, an owner or the owner's scene.
struct instKATRIGGERSYS_s *instKaTriggerSysCreate(struct KATRIGGERSYS_s *system, struct KaSceneInstance *owner,
                                                  void **cursor);
void instKaTriggerSysDestroy(struct instKATRIGGERSYS_s *instance);
void instKaTriggerEnable(struct instKATRIGGERSYS_s *instance);
void instKaTriggerDisable(struct instKATRIGGERSYS_s *instance);
// Sets or clears bit `bit` (1 to 8) of the enable mask of the trigger of
// that name (case not counted).
void instKaTriggerSetFlag(struct instKATRIGGERSYS_s *instance, const char *name, int bit, int on);
void instKaTriggerReset(struct instKATRIGGERSYS_s *instance, const char *name);
// On: runs the trigger's script and marks it pulled; off: runs
// "reset_<name>" and clears it.
void KaTriggerPull(struct instKATRIGGERSYS_s *instance, struct KATRIGGER_s *trigger, struct instKATRIGGER_s *state,
                   int on);
// A position of that radius tested against every live trigger.
void KaTriggerSysUpdate(struct kavec_s *position, float radius);
// 1 when a weapon trigger took the hit.
int WeaponCheckTriggers(struct kavec_s *position, float radius, int amount);
