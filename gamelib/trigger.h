// Triggers, their primitives and their playing instances.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct KATRIGGER_s {
    char *triggername;             // 0
    uint8_t raw4[8];               // 4 (host 8)
    uint8_t flag0 : 1;             // 12 (host 16), bit 0
    uint8_t flag1 : 1;             // 12 (host 16), bit 1
    uint8_t flag2 : 1;             // 12 (host 16), bit 2
    int32_t raw16;                 // 16 (host 20)
    uint8_t raw20[28];             // 20 (host 24)
    struct KATRIGGERPRIM_s *prims; // 48 (host 56)
};
OM_LAYOUT(struct KATRIGGER_s, 52, 4, 64, 8);

struct KATRIGGERPRIM_s {
    uint8_t raw0[4]; // 0
    void *data;      // 4 (host 8)
};
OM_LAYOUT(struct KATRIGGERPRIM_s, 8, 4, 16, 8);

struct KATRIGGERPRIM_CUBE_s {
    int32_t raw[22]; // 0
};
OM_LAYOUT(struct KATRIGGERPRIM_CUBE_s, 88, 4, 88, 4);

struct KATRIGGERPRIM_CYLINDER_s {
    int32_t raw[5]; // 0
};
OM_LAYOUT(struct KATRIGGERPRIM_CYLINDER_s, 20, 4, 20, 4);

struct KATRIGGERPRIM_SPHERE_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct KATRIGGERPRIM_SPHERE_s, 16, 4, 16, 4);

struct KATRIGGERSYS_s {
    uint8_t raw0[12];             // 0
    struct KATRIGGER_s *triggers; // 12 (host 16)
};
OM_LAYOUT(struct KATRIGGERSYS_s, 16, 4, 24, 8);

struct instKATRIGGER_s {
    int16_t raw[2]; // 0
};
OM_LAYOUT(struct instKATRIGGER_s, 4, 2, 4, 2);

struct instKATRIGGERSYS_s {
    struct instKATRIGGERSYS_s *next;      // 0
    struct instKATRIGGERSYS_s *prev;      // 4 (host 8)
    struct KATRIGGERSYS_s *triggersys;    // 8 (host 16)
    struct instKATRIGGER_s *itriggers;    // 12 (host 24)
    struct KaSceneInstance *scenemanager; // 16 (host 32)
    uint8_t active : 1;                   // 20 (host 40), bit 0
};
OM_LAYOUT(struct instKATRIGGERSYS_s, 24, 4, 48, 8);
