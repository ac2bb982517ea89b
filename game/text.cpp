// Localised texts and languages: whether the release offers a language
// choice.
#include "game/text.h"

int32_t LANGUAGEOPTION = 1;
