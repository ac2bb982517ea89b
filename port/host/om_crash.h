// Crash reports: fatal signals and the game thread's fatal stop write a
// report (location, stack named from the program's own symbols, state lines,
// the log's last lines) to the log and the standard error stream, and a small
// dump of our own into the data folder's "crashes" folder.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Describes the program's state for a report: writes lines into buf (at most
// size - 1 characters, terminated) and returns their length. Called inside a
// signal handler: it must not allocate or take locks.
typedef size_t (*om_crash_state_fn)(char *buf, size_t size);

// Reads the program's symbol table and installs the handlers of SIGSEGV,
// SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack. Once only.
void om_crash_install(void);
// Where report lines go: the log file's descriptor (-1 for none) and whether
// they also go to the standard error stream.
void om_crash_sink(int fd, bool to_stderr);
// With a folder: dumps go there and all but the two newest old ones are
// removed. Null: no dumps.
void om_crash_dumps(const char *folder);
void om_crash_on_state(om_crash_state_fn fn);
// What the renderer is doing; the text is held by pointer.
void om_crash_phase(const char *text, int index, int count);
// The game thread's fatal stop: a FATAL report, then returns.
void om_crash_fatal(const char *message);
// "fatal", "abort", or any other kind (a write to address 0x10).
[[noreturn]] void om_crash_test(const char *kind);
// The program symbol holding the address and the offset into it, or null.
const char *om_crash_symbol(uintptr_t address, uintptr_t *offset);
// One report line, printf-like; safe in a signal handler (no allocation).
// Knows the integer, character, string and pointer conversions, no floats.
void om_crash_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
