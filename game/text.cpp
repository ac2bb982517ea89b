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

#include "game/font3d.h"
#include "game/game.h"

#include <string.h>

// The menus' English texts; the other languages are the release's data.
#define OM_MENU_TEXT_DEFINE(name, english) const char *name[6] = {english};
OM_MENU_TEXTS(OM_MENU_TEXT_DEFINE)
#undef OM_MENU_TEXT_DEFINE
const char *tCONFIRMOVERWRITE[12] = {"DO YOU WISH TO", "OVERWRITE PREVIOUS DATA?"};
const char *tINSERTCONTROLLERINPORT1[12] = {"INSERT CONTROLLER IN", "CONTROLLER PORT 1"};

// The other texts: their English rows where they are known, the rest the
// release's data.
#define OM_MORE_TEXT_DEFINE(name) const char *name[6];
OM_MORE_TEXTS(OM_MORE_TEXT_DEFINE)
#undef OM_MORE_TEXT_DEFINE
// A printf format.
const char *tRELICSREQUIRED[6] = {"%i RELICS REQUIRED"};
#define EN(text) text, nullptr, nullptr, nullptr, nullptr, nullptr
const char *PlaceName[PLACES * LANGUAGES] = {EN("1ST"), EN("2ND"), EN("3RD"), EN("4TH"), EN("5TH")};
#undef EN
const char *PlaceName3[PLACES * LANGUAGES] = {
    "1ST", "1 :", "1. ", "1\xF8 ", "1\xF8 ", "1E ", //
    "2ND", "2 :", "2. ", "2\xF8 ", "2\xF8 ", "2E ", //
    "3RD", "3 :", "3. ", "3\xF8 ", "3\xF8 ", "3E ", //
    "4TH", nullptr, nullptr, nullptr, nullptr, nullptr, //
    "5TH", nullptr, nullptr, nullptr, nullptr, nullptr,
};
const char *tTHUDROVATEXT[HELP_LINES * LANGUAGES];
const char *tCYRAVOLTTEXT[HELP_LINES * LANGUAGES];
const char *tDOUBLEJUMPTEXT[HELP_LINES * LANGUAGES];
const char *tDRUPEKASTTEXT[HELP_LINES * LANGUAGES];
const char *tSPEEDSHOESTEXT[HELP_LINES * LANGUAGES];
const char *tSNEAKSHOESTEXT[HELP_LINES * LANGUAGES];

// The port's help texts: the game's words, with the printed button names
// replaced by the prompt letters ("u" L2, "q" L1, "v" R2, "o" circle), so that
// the help shows the player's own bound buttons.
const char *om_sneakshoes_text[HELP_LINES * LANGUAGES] = {
    // English
    "TO SNEAK ALONG SUSPENDED NITRO", "CRATES HOLD u WHILE MOVING", "", "", "", "", "",
    // French
    "POUR MARCHER SUR LES CAISSES DE", "NITRO SUSPENDUES SUR LA POINTE", "DES PIEDS MAINTIENS u", "EN AVAN\x80" "ANT", "", "", "",
    // German
    "UM \x9A" "BER H\x8E" "NGENDE NITROKISTEN", "ZU SCHLEICHEN,", "HALTEN SIE W\x8E" "HREND DES LAUFENS", "ODER GEHENS DIE u-TASTE", "", "", "",
    // Italian
    "PER CAMMINARE SULLE CASSE DI", "NITRO SOSPESE TIENI PREMUTO u", "MENTRE TI MUOVI", "", "", "", "",
    // Spanish
    "PARA PASAR SIGILOSAMENTE SOBRE", "LAS CAJAS DE NITRO COLGANTES", "MANT\x90" "N u MIENTRAS TE MUEVES", "", "", "", "",
    // Dutch
    "OM OVER HANGENDE NITROKRATTEN", "TE SLUIPEN, HOUD u INGEDRUKT", "TERWIJL JE BEWEEGT", "", "", "", "",
};
const char *om_drupekast_text[HELP_LINES * LANGUAGES] = {
    // English
    "TO FIRE FRUIT AT A TARGET", "HOLD q TO RAISE THE GUN, AIM", "WITH THE DIRECTIONAL BUTTONS,", "THEN PRESS o TO FIRE", "", "", "",
    // French
    "POUR TIRER DES FRUITS SUR UNE", "CIBLE, MAINTIENS q POUR LEVER", "LE CANON, VISE AVEC LES TOUCHES", "DIRECTIONNELLES PUIS APPUIE", "SUR o POUR TIRER", "", "",
    // German
    "UM FR\x9A" "CHTE AUF EIN ZIEL ZU", "SCHIESSEN, HALTEN SIE q, UM DIE", "KANONE ZU HEBEN, ZIELEN SIE MIT", "DEN RICHTUNGSTASTEN UND", "DR\x9A" "CKEN SIE o ZUM SCHIESSEN", "", "",
    // Italian
    "PER SPARARE FRUTTA A UN", "BERSAGLIO TIENI PREMUTO q PER", "ALZARE IL CANNONE, MIRA CON I", "TASTI DIREZIONALI, POI PREMI", "o PER SPARARE", "", "",
    // Spanish
    "PARA DISPARAR FRUTA A UN", "OBJETIVO, MANT\x90" "N q PARA ALZAR", "EL CA\xA5\xE0" "N, APUNTA CON LOS", "BOTONES DE DIRECCI\xE0" "N Y", "PULSA o PARA DISPARAR", "", "",
    // Dutch
    "OM FRUIT OP EEN DOEL TE", "SCHIETEN, HOUD q INGEDRUKT OM", "HET KANON OP TE HEFFEN, RICHT", "MET DE RICHTINGSTOETSEN EN", "DRUK OP o OM TE SCHIETEN", "", "",
};
const char *om_speedshoes_text[HELP_LINES * LANGUAGES] = {
    // English
    "TO RUN FASTER", "HOLD v WHILE RUNNING", "", "", "", "", "",
    // French
    "POUR COURIR PLUS VITE,", "MAINTIENS v EN COURANT", "", "", "", "", "",
    // German
    "UM SCHNELLER ZU LAUFEN,", "HALTEN SIE BEIM LAUFEN DIE", "v-TASTE", "", "", "", "",
    // Italian
    "PER CORRERE PI\xEB" " VELOCE,", "TIENI PREMUTO v MENTRE CORRI", "", "", "", "", "",
    // Spanish
    "PARA CORRER M\xB5" "S R\xB5" "PIDO,", "MANT\x90" "N v MIENTRAS CORRES", "", "", "", "", "",
    // Dutch
    "OM SNELLER TE RENNEN,", "HOUD v INGEDRUKT TIJDENS", "HET RENNEN", "", "", "", "",
};

// "ESPA\xa5OL": the tilde letter in the font's code page.
const char *LanguageName[6] = {"ENGLISH", "FRANCAIS", "DEUTSCH", "ITALIANO", "ESPA\xa5OL", "NEDERLANDS"};
powerdata_s PData[6];

// The hubs' English names; the other languages are the release's data.
#define EN(text) text, nullptr, nullptr, nullptr, nullptr, nullptr
const char *HubName[6 * LANGUAGES] = {EN("EARTH"), EN("WATER"), EN("FIRE"), EN("WEATHER"), EN("SPACE"), EN("BONUS")};
#undef EN

// ---------------------------------------------------------------- languages

void NewLanguage(int language)
{
    unsigned wanted = (unsigned)language;
    unsigned l = LANGUAGEOPTION && wanted < LANGUAGES ? wanted : 0;
    Game.language = (uint8_t)l;
    // The powers in their table's order, each with its name and help lines.
    const struct {
        const char **name;
        const char **help;
    } rows[6] = {
        {tSNEAKSHOES, om_sneakshoes_text}, {tDOUBLEJUMP, tDOUBLEJUMPTEXT}, {tCYRAVOLT, tCYRAVOLTTEXT},
        {tDRUPEKAST, om_drupekast_text},   {tSPEEDSHOES, om_speedshoes_text}, {tTHUDROVA, tTHUDROVATEXT},
    };
    for (int i = 0; i < 6; i++) {
        PData[i].name = (char *)rows[i].name[l];
        PData[i].text = (char **)&rows[i].help[l * HELP_LINES];
    }
    DefaultTimeTrialNames(0);
}

// ---------------------------------------------------------------- the double-byte form

enum { SPACES_WORK = 264 };

void AddSpacesIntoText(char *text, size_t size, int flags)
{
    if (Game.language != 99 || !text || size == 0)
        return;
    // Spacing can double a text: the result is cut where it would no longer
    // fit the caller's buffer (or the work buffer), never written past it.
    char work[SPACES_WORK];
    const size_t room = size < sizeof work ? size : sizeof work;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < room)
            work[n++] = c;
    };
    for (const char *p = text; *p; p++) {
        char c = *p;
        put(c);
        bool digit = c >= '0' && c <= '9', minus = c == '-';
        if (flags & SPACE_ALL)
            put(' ');
        else if (flags & SPACE_DIGITS) {
            if (digit || ((flags & SPACE_MINUS) && minus))
                put(' ');
        } else if ((flags & SPACE_MINUS) && minus)
            put(' ');
    }
    work[n] = 0;
    memcpy(text, work, n + 1);
}

int JStrLen(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    int n = 0;
    while (p[0] && p[1]) {
        if (p[2] == 'B' && ((p[3] == 'D' && CombinationCharacterBD(p[0], p[1])) ||
                            (p[3] == 'C' && CombinationCharacterBC(p[0], p[1]))))
            p += 4;
        else
            p += 2;
        n++;
    }
    return n;
}
