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

// The hubs' names, six languages a hub (hubs 0 to 5).
extern const char *HubName[6 * LANGUAGES];

// The "LOADING" text of the loading screens, one per language.
extern const char *tLOADING[6];
// The two words the panel spells out at a checkpoint, one per language (a
// language whose entry is missing spells nothing).
extern const char *tCHECK[6];
extern const char *tPOINT[6];

// The menus' texts, one per language (English, French, German, Italian,
// Spanish, Dutch); a language the release does not fill is null.
#define OM_MENU_TEXTS(X)                                                                                           \
    X(tNEWGAME, "NEW GAME") X(tLOADGAME, "LOAD GAME") X(tLANGUAGE, "LANGUAGE") X(tRESUME, "RESUME")                \
    X(tOPTIONS, "OPTIONS") X(tQUIT, "QUIT") X(tNEXARIUM, "NEXARIUM") X(tRESTARTTRIAL, "RESTART TRIAL")             \
    X(tRESTARTRACE, "RESTART RACE") X(tVIBRATION, "VIBRATION") X(tON, "ON") X(tOFF, "OFF")                         \
    X(tSOUNDOPTIONS, "SOUND OPTIONS") X(tADJUSTSCREEN, "ADJUST SCREEN") X(tSURROUND, "SURROUND")                   \
    X(tSFXVOLUME, "FX VOLUME") X(tMUSICVOLUME, "MUSIC VOLUME") X(tHORIZONTAL, "HORIZONTAL")                        \
    X(tVERTICAL, "VERTICAL") X(tDONE, "DONE") X(tYES, "YES") X(tNO, "NO") X(tCONTINUE, "CONTINUE")                 \
    X(tGAMEOVER, "GAME OVER") X(tLOAD, "LOAD") X(tSAVE, "SAVE") X(tSAVEGAME, "SAVE GAME")                          \
    X(tDELETEGAME, "DELETE GAME") X(tEXIT, "EXIT") X(tCONFIRMLOAD, "CONFIRM LOAD?")                                \
    X(tCONFIRMSAVE, "CONFIRM SAVE?") X(tCONFIRMDELETE, "CONFIRM DELETE?") X(tGAMELOADED, "GAME LOADED")            \
    X(tGAMESAVED, "GAME SAVED") X(tFAILEDTOSAVE, "FAILED TO SAVE") X(tGAMEDELETED, "GAME DELETED")                 \
    X(tFAILEDTODELETE, "FAILED TO DELETE") X(tNODATAAVAILABLE, "NO DATA AVAILABLE") X(tCANCEL, "CANCEL")           \
    X(tPRESSxTOCONTINUE, "PRESS x TO CONTINUE") X(tEMPTY, "EMPTY")
#define OM_MENU_TEXT_DECLARE(name, english) extern const char *name[6];
OM_MENU_TEXTS(OM_MENU_TEXT_DECLARE)
#undef OM_MENU_TEXT_DECLARE
// The overwrite question: two lines per language.
extern const char *tCONFIRMOVERWRITE[12];
// The six languages' own names.
extern const char *LanguageName[6];

// The powers' and items' messages: per row the character, its 3D-font
// letter, the title and up to seven help lines of the current language.
struct powerdata_s;
extern struct powerdata_s PData[6];

// Switches the item texts to language 0 to 5 (anything else gives 0).
void NewLanguage(int language);
// The length of a double-byte text in letters.
int JStrLen(const char *text);
// Spaces a built text out for the double-byte release (in place); other
// languages keep it as it is.
void AddSpacesIntoText(char *text, int flags);
