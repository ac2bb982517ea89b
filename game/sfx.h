// Sound effects: the game's sound tables, the sample lists sent to the
// engine's sound unit, and the calls the game makes sound with.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

// A sound row.
typedef struct {
    char name[16];        // 0: shown by the editors, not used to play
    uint16_t pitch;       // 16: the chip's pitch word, 4096 = 48 kHz
    uint16_t volume;      // 18: 0..16383
    uint8_t buzz;         // 20: pad buzz ticks started with the sound
    uint8_t rumble;       // 21: pad rumble strength started with the sound
    uint8_t delay;        // 22: frames during which further requests are ignored
    uint8_t counter;      // 23: frames left of the current delay
    char *path;           // 24: below the sound folder, without extension
    uint16_t rate;        // 28 (host 32): 11025, 22050 or 44100
    uint16_t loop;        // 30 (host 34): 0 the stream loops, 1 plays once
    uint8_t kind;         // 32 (host 36): SFX_KIND_*
    uint8_t spare;        // 33 (host 37)
    uint16_t id;          // 34 (host 38): 0x1000 + n resident, below it streamed
    struct kavec_s last;  // 36 (host 40): where it was last played
} GameSound;
OM_LAYOUT(GameSound, 48, 4, 56, 8);

enum { SFX_KIND_EFFECT = 0, SFX_KIND_MUSIC = 1, SFX_KIND_SPEECH = 2 };

enum {
    SFX_GLOBAL = 197,
    SFX_LIST = 300,        // the sample list's records
    SFX_LOCAL_MAX = 102,   // level rows that fit beside the global ones
    SFX_MUSIC_VOLUME = 7167,
    SFX_SPEECH_VOICE = 4,
    SFX_SPEECH_PITCH = 1882,
    SFX_LEVELS = 35,       // the progress levels, each with its own table
};

struct kasound_filename_info_s;

extern struct kasound_filename_info_s SfxInfo[SFX_LIST + 1];
extern GameSound *CurSfxTabLocal;
extern int32_t sfxcount_local;
extern int32_t gamesfx_edbits;
extern int32_t testsfx, testglobalsfx, last_testglobalsfx, soundtestcount;

// The level tables (rows from the data image; empty without a disc).
extern GameSound SfxTabPELVAINE[7], SfxTabRINDQUAY[5], SfxTabFRONTEND[80], SfxTabCREDITS[2];
extern GameSound SfxTabSPACE[29], SfxTabSPACEFre[29], SfxTabSPACEGer[29], SfxTabSPACEIta[29], SfxTabSPACESpa[29],
    SfxTabSPACEDut[29];
extern GameSound SfxTabGAMEOVER[9], SfxTabGAMEOVERFre[9], SfxTabGAMEOVERGer[9], SfxTabGAMEOVERIta[9],
    SfxTabGAMEOVERSpa[9], SfxTabGAMEOVERDut[9];
extern GameSound SfxTabLevel01[13], SfxTabLevel02[7], SfxTabLevel03[4], SfxTabLevel04[5], SfxTabLevel05[9],
    SfxTabLevel06[6], SfxTabLevel07[7], SfxTabLevel08[7], SfxTabLevel09[7], SfxTabLevel10[4], SfxTabLevel11[5],
    SfxTabLevel12[9], SfxTabLevel13[8], SfxTabLevel14[16], SfxTabLevel15[10], SfxTabLevel16[3], SfxTabLevel17[11],
    SfxTabLevel18[21], SfxTabLevel19[13], SfxTabLevel20[5], SfxTabLevel21[17], SfxTabLevel22[18],
    SfxTabLevel23[11], SfxTabLevel24[8], SfxTabLevel25[7], SfxTabLevel26[22], SfxTabLevel27[3], SfxTabLevel28[3],
    SfxTabLevel29[6], SfxTabLevel30[2], SfxTabLevel31[6], SfxTabLevel32[3], SfxTabLevel33[3];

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
