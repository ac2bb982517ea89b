// Game cutscenes and cached scenes.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct csc_s {
    void *obj;  // 0
    char *path; // 4 (host 8)
    char *name; // 8 (host 16)
};
OM_LAYOUT(struct csc_s, 12, 4, 24, 8);

struct csccache_s {
    char *path; // 0
    void *obj;  // 4 (host 8)
};
OM_LAYOUT(struct csccache_s, 8, 4, 16, 8);

struct cutscenedesc_s {
    char *gscname;   // 0
    char *cutname;   // 4 (host 8)
    uint8_t raw8[8]; // 8 (host 16)
};
OM_LAYOUT(struct cutscenedesc_s, 16, 4, 24, 8);

struct scenecache_s {
    char *path;  // 0
    void *scene; // 4 (host 8)
};
OM_LAYOUT(struct scenecache_s, 8, 4, 16, 8);

// Called by the game's main loop.
void InitCutScenes(void);
void PlayCutMovie(int movie);
void UpdateCutMovie(void);
void DrawCutMovie(void);
void CloseCutMovie(int flag);
void NewCut(int cut);
void UpdateGameCut(void);
void DrawGameCut(void);
void GetSpaceCut(int level_left, int target);

// The cut movie to play before the next level starts (-1 none, 0 the
// opening movie), and the movie's hold flag that the game-state trace
// watches.
extern int32_t cutmovie;
extern int32_t cutmovie_hold;

// Called by the level load and the loading screens.
int LoadCutMovie(int id);
void StartCutMovie(void);
void InitGameCut(void);
