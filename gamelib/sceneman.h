// The scene manager's scenes, cutscenes, scripts and instances.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct KaSceneCutscene {
    char *name;                // 0
    struct KAGCUTSCENE_s *def; // 4 (host 8)
    uint8_t raw8[4];           // 8 (host 16)
    void *instances;           // 12 (host 24)
};
OM_LAYOUT(struct KaSceneCutscene, 16, 4, 32, 8);

struct KaSceneData {
    char *name;                        // 0
    struct kagscn_s *gscene;           // 4 (host 8)
    int16_t *terrain;                  // 8 (host 16)
    void *specialterrain;              // 12 (host 24)
    struct KATRIGGERSYS_s *triggers;   // 16 (host 32)
    uint8_t raw20[4];                  // 20 (host 40)
    struct KaSceneCutscene *cutscenes; // 24 (host 48)
    uint8_t raw28[4];                  // 28 (host 56)
    struct KaSceneScript *scripts;     // 32 (host 64)
};
OM_LAYOUT(struct KaSceneData, 36, 4, 72, 8);

struct KaSceneInstance {
    struct KaSceneInstance *next;         // 0
    struct KaSceneInstance *prev;         // 4 (host 8)
    uint8_t raw8[4];                      // 8 (host 16)
    struct KaSceneData *data;             // 12 (host 24)
    struct kagscn_s *gscene;              // 16 (host 32)
    struct instKATRIGGERSYS_s *triggers;  // 20 (host 40)
    uint8_t raw24[8];                     // 24 (host 48)
    struct instKAGCUTSCENE_s **cutscenes; // 32 (host 56)
};
OM_LAYOUT(struct KaSceneInstance, 36, 4, 64, 8);

struct KaSceneScript {
    struct KaSceneScript *next; // 0
    char *name;                 // 4 (host 8)
    void *commands;             // 8 (host 16)
};
OM_LAYOUT(struct KaSceneScript, 12, 4, 24, 8);

// Runs the instance's script of that name (the scene manager has no body in
// this program: a stub that reports and returns 0).
int KaSceneInstanceRunScript(struct KaSceneInstance *instance, const char *name);
