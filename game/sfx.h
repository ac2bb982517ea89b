// Sound effects.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

typedef struct {
    uint8_t raw0[24];  // 0
    char *path;        // 24
    uint8_t raw28[20]; // 28 (host 32)
} GameSound;
OM_LAYOUT(GameSound, 48, 4, 56, 8);

// Called by the game's main loop.
void InitLocalSfx(GameSound *table, int count);
void GameSfx(int id, struct kavec_s *position);
void GameMusic(int track, int alt);
void UpdateGameSfx(void);
void ResetGameSfx(void);
void PauseGameAudio(int flag);
void ResumeGameAudio(void);

// Called by the level load and the loading screens.
void InitLevelSfxTables(void);
void InitGlobalSfx(void);
void GameSfxLoop(int id, struct kavec_s *position);
void GameAudioUpdate(void);
