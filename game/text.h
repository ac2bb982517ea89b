// Localised texts and languages.
#pragma once

#include <stdint.h>

// The game's language option: 0 on a release without a language choice.
extern int32_t LANGUAGEOPTION;

// The "LOADING" text of the loading screens, one per language.
extern const char *tLOADING[6];
