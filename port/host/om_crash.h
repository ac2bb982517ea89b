// Crash reports: fatal signals and the game thread's fatal stop write a
// report (location, stack named from the program's own symbols, state lines,
// the log's last lines) to the log and the standard error stream, and a small
// dump of our own into the data folder's "crashes" folder.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes the program's state lines into the buffer; returns their length.
typedef size_t (*om_crash_state_fn)(char *buffer, size_t size);

void om_crash_install(void);
// Where report lines go: the log file's descriptor (-1 for none) and whether
// they also go to the standard error stream.
void om_crash_sink(int fd, bool to_stderr);
void om_crash_dumps(const char *folder);
void om_crash_on_state(om_crash_state_fn fn);
void om_crash_phase(const char *text, int index, int count);
void om_crash_fatal(const char *message);
[[noreturn]] void om_crash_test(const char *kind);
const char *om_crash_symbol(uintptr_t address, uintptr_t *offset);
// One report line, printf-like; safe in a signal handler (no allocation).
void om_crash_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
