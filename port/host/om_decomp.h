// The console game's own printf: its debug text goes to the log at debug
// level on the decomp channel, collected into whole lines per thread.
#pragma once

enum { OM_DECOMP_FORMAT_MAX = 2047, OM_DECOMP_LINE_MAX = 1023 };

// Returns the length of the formatted text as vsnprintf gives it, also when
// it was cut to OM_DECOMP_FORMAT_MAX characters.
int om_decomp_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
