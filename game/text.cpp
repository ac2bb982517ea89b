// Localised texts and languages: whether the release offers a language
// choice.
#include "game/text.h"

int32_t LANGUAGEOPTION = 1;

// English only here: the languages' own texts are the release's data.
const char *tLOADING[6] = {"LOADING"};

// The special scenes' names; the progress levels' titles are the release's
// data, which the level table's data file gives.
#define NONE6 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
#define NONE35 NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, \
    NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, NONE6, \
    NONE6, NONE6, NONE6, NONE6, NONE6
#define EN(text) text, nullptr, nullptr, nullptr, nullptr, nullptr
const char *LevelName[44 * LANGUAGES] = {NONE35,         EN("TITLES"), EN("AIRSHIP"),   EN("FRONT END"),
                                         EN("GAME OVER"), EN("INTRO"),  EN("SPACE"),     EN("OUTRO"),
                                         EN("TEST ZONE"), EN("CREDITS")};
#undef EN
#undef NONE35
#undef NONE6
// Filled from the disc's texts.
const char *tCHECK[6];
const char *tPOINT[6];

#include "game/game.h"

// The menus' English texts; the other languages are the release's data.
#define OM_MENU_TEXT_DEFINE(name, english) const char *name[6] = {english};
OM_MENU_TEXTS(OM_MENU_TEXT_DEFINE)
#undef OM_MENU_TEXT_DEFINE
const char *tCONFIRMOVERWRITE[12] = {"DO YOU WISH TO", "OVERWRITE PREVIOUS DATA?"};
// "ESPA\xa5OL": the tilde letter in the font's code page.
const char *LanguageName[6] = {"ENGLISH", "FRANCAIS", "DEUTSCH", "ITALIANO", "ESPA\xa5OL", "NEDERLANDS"};
powerdata_s PData[6];

// The hubs' English names; the other languages are the release's data.
#define EN(text) text, nullptr, nullptr, nullptr, nullptr, nullptr
const char *HubName[6 * LANGUAGES] = {EN("EARTH"), EN("WATER"), EN("FIRE"), EN("WEATHER"), EN("SPACE"), EN("BONUS")};
#undef EN
