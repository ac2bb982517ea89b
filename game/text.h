// Localised texts and languages.
#pragma once

#include <stddef.h>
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
// The rest of the game's one-line texts, one per language.
#define OM_MORE_TEXTS(X)                                                                                           \
    X(tHIRAGANA) X(tKATAKANA) X(tABC) X(tDEMO) X(tBONUS) X(tENTERINGTIMETRIAL) X(tBESTTIME) X(t2NDBESTTIME)       \
    X(t3RDBESTTIME) X(tNONEWTIME) X(tGO) X(tSOUND) X(tSTERO) X(tMONO) X(tCRYSTALS) X(tGEMS)    \
    X(tRELICS) X(tTIMES) X(tPOWERS) X(tTHUDROVA) X(tCYRAVOLT) X(tDOUBLEJUMP) X(tDRUPEKAST) X(tSPEEDSHOES)         \
    X(tSNEAKSHOES) X(tSELECTALEVELANDPRESSxTOPLAY) X(tPRESSSTARTBUTTON) X(tPRESSANYBUTTON) X(tDELETE)              \
    X(tOVERWRITE) X(tSAVING) X(tDELETING) X(tFAILEDTOLOAD)
#define OM_MORE_TEXT_DECLARE(name) extern const char *name[6];
OM_MORE_TEXTS(OM_MORE_TEXT_DECLARE)
#undef OM_MORE_TEXT_DECLARE
// "%i RELICS REQUIRED": a printf format.
extern const char *tRELICSREQUIRED[6];
// The overwrite question and the controller message: two lines per language.
extern const char *tCONFIRMOVERWRITE[12];
extern const char *tINSERTCONTROLLERINPORT1[12];
// The places of the time tables, six languages a place; the second table's
// forms are three characters long, for the name column.
enum { PLACES = 5 };
extern const char *PlaceName[PLACES * LANGUAGES];
extern const char *PlaceName3[PLACES * LANGUAGES];
// The powers' help texts: seven lines per language (index language x 7 +
// line). The port's three replace the game's for sneaking, fruit firing and
// speed with the inline prompt letters of the bound buttons.
enum { HELP_LINES = 7 };
extern const char *tTHUDROVATEXT[HELP_LINES * LANGUAGES];
extern const char *tCYRAVOLTTEXT[HELP_LINES * LANGUAGES];
extern const char *tDOUBLEJUMPTEXT[HELP_LINES * LANGUAGES];
extern const char *tDRUPEKASTTEXT[HELP_LINES * LANGUAGES];
extern const char *tSPEEDSHOESTEXT[HELP_LINES * LANGUAGES];
extern const char *tSNEAKSHOESTEXT[HELP_LINES * LANGUAGES];
extern const char *om_sneakshoes_text[HELP_LINES * LANGUAGES];
extern const char *om_drupekast_text[HELP_LINES * LANGUAGES];
extern const char *om_speedshoes_text[HELP_LINES * LANGUAGES];
// The six languages' own names.
extern const char *LanguageName[6];

// The powers' and items' messages: per row the character, its 3D-font
// letter, the title and up to seven help lines of the current language.
struct powerdata_s;
extern struct powerdata_s PData[6];

// Switches the game to language 0 to 5 (anything else, or any language on a
// release without the choice, gives 0) and rebinds the powers' texts.
void NewLanguage(int language);
// The length of a double-byte text in letters.
int JStrLen(const char *text);
// Spaces a built text out for the double-byte form (in place, in the size
// bytes it has); other languages keep it as it is.
enum {
    SPACE_ALL = 1,    // after every character
    SPACE_DIGITS = 2, // after every digit
    SPACE_MINUS = 4,  // after every "-"
};
void AddSpacesIntoText(char *text, size_t size, int flags);
