// The overlay's fonts, compiled into the program: Atkinson Hyperlegible,
// regular and bold, TrueType, under the SIL Open Font License 1.1. The build
// writes their bytes into a source of the build tree (cmake/om_fonts.cmake).
#pragma once

#include <stddef.h>

extern const unsigned char om_font_regular[];
extern const size_t om_font_regular_size;
extern const unsigned char om_font_bold[];
extern const size_t om_font_bold_size;
