// What the level-object units share: the sound tables their emitters name
// and the positional sound call, and the game switches.
#pragma once

#include <stdint.h>

#include "game/sfx.h"

struct kavec_s;
struct kagscn_s;

enum {
    EDBITS_SWITCHES = 128,
    EDBITS_SFX_VOLUME = 100,   // percent at start
    EDBITS_GAME_SFX = 2,       // edbits_what_game: sounds through the game's sound call
    // A sound row: the name, then 16-bit pitch and volume.
    EDBITS_ROW_PITCH = 16,
    EDBITS_ROW_VOLUME = 18,
    EDBITS_SOUND_NAME = 15,   // characters of a sound's name that count
    EDBITS_SPECIAL_NAME = 19, // characters of a special's name that a lookup compares
    EDBITS_QSEED = 12345,     // edqseed at start
};

extern GameSound *edSfxGlobalTab;
extern GameSound *edSfxLevelTab;
extern int32_t edSfxGlobalCount; // ids below it are global rows
extern int32_t edSfxAllCount;    // global plus level rows
extern int32_t edbitsSfxVol;
extern uint8_t edbits_what_game;
extern struct kagscn_s *edbits_base_scene;
extern uint8_t object_switches[EDBITS_SWITCHES];
extern int32_t edqseed;

void edbitsRegisterSfx(GameSound *global, GameSound *level, int global_count, int total_count);
void edbitsRegisterBaseScene(struct kagscn_s *scene);
void edbitsSetSoundFxVolume(int percent);
// The sound id of a name (its first 15 characters count; a level row wins
// over a global one), or -1.
int edbitsLookupSoundFX(const char *name);
// The row of a sound id, or null for an id outside the registered tables.
GameSound *edbitsGetSoundName(int id);
void edbitsSoundPlay__retail(struct kavec_s *position, int id);
// The port's wrapper, which every caller uses.
void edbitsSoundPlay(struct kavec_s *position, int id);
// The special of `scene` whose name matches `name` in its first
// EDBITS_SPECIAL_NAME characters, else -1.
int edbits_find_special(const struct kagscn_s *scene, const char *name);
// The index of the base scene's special whose name matches in its first 19
// characters (case counts), or -1 (also with no scene registered).
int edbitsLookupInstance(const char *name);
// The next value of the level objects' own generator (0..65535).
int edqrand(void);
