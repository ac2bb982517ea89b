// Localised texts and languages.
#pragma once

#include <stdint.h>

// The game's language option: 0 on a release without a language choice.
extern int32_t LANGUAGEOPTION;

// Texts are held in six languages: English, French, German, Italian,
// Spanish, Dutch.
enum { LANGUAGES = 6 };

// The levels' names, six languages a level (44 levels by level id).
extern const char *LevelName[44 * LANGUAGES];

// The "LOADING" text of the loading screens, one per language.
extern const char *tLOADING[6];
// The two words the panel spells out at a checkpoint, one per language (a
// language whose entry is missing spells nothing).
extern const char *tCHECK[6];
extern const char *tPOINT[6];

// Switches the item texts and the default time-trial names to a language.
void NewLanguage(int language);
// The length of a double-byte text in letters.
int JStrLen(const char *text);
