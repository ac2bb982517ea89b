// Localised texts and languages: whether the release offers a language
// choice.
#include "game/text.h"

int32_t LANGUAGEOPTION = 1;

// English only here: the languages' own texts are the release's data.
const char *tLOADING[6] = {"LOADING"};
