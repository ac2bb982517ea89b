// The engine's fatal error report, in two steps: KaErrorProlog remembers the
// source file and line and returns the reporter, which the caller calls with
// a format and its arguments. The reporter logs the message and stops the
// game thread; it never returns.
#pragma once

typedef void (*KaErrorFunction_t)(const char *fmt, ...) __attribute__((noreturn));

extern const char *om_errfile;
extern int om_errline;

KaErrorFunction_t KaErrorProlog(const char *file, int line);
void KaErrorFunction(const char *fmt, ...) __attribute__((noreturn, format(printf, 1, 2)));

// Debug lines, warnings and assertion lines: a prolog records the caller's
// source path and line and returns the printer. Debug lines are numbered and
// go to the game printf (or, when switched, to the error file "ka2.err").
typedef void (*KaDebugMsgFunction_t)(const char *fmt, ...);
typedef int (*KaWarningFunction_t)(const char *fmt, ...);

enum { KAERROR_LINE_MAX = 1023, KAERROR_WARNING_HEAD_MAX = 255 };
// Open modes of the engine file layer used for the error file.
enum { KAERROR_FILE_WRITE = 1, KAERROR_FILE_APPEND = 2, KAERROR_SEEK_END = 2 };

extern const char *errfilepath;
extern const char *errfile;
extern int errline;
extern int errmsg_to_file;
extern int allow_printf;
extern int dbg_msg_cnt;
extern bool err_msg_quiet;

KaDebugMsgFunction_t KaDebugMsgProlog(const char *path, int line);
KaWarningFunction_t KaWarningProlog(const char *path, int line);
void KaDebugMsgFunction(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int KaWarningFunction(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int KaAssertMsg(const char *file, int line, const char *expression);
void KaErrorLogInit(void);
