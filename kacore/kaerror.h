// The engine's fatal error report, in two steps: KaErrorProlog remembers the
// source file and line and returns the reporter, which the caller calls with
// a format and its arguments. The reporter logs the message and stops the
// game thread; it never returns.
#pragma once

typedef void (*KaErrorFunction_t)(const char *fmt, ...) __attribute__((noreturn));

extern const char *om_errfile;
extern int om_errline;

KaErrorFunction_t KaErrorProlog(const char *file, int line);
[[noreturn]] void KaErrorFunction(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
