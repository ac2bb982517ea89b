// Float traps on Linux: the unmasked SSE exceptions arrive as SIGFPE. The
// handler reports the instruction; in mode "all" it masks both exceptions in
// the interrupted context's MXCSR and sets the trap flag, so the instruction
// runs again without trapping and the single-step SIGTRAP right after it
// arms the traps again.
#include "port/host/om_fptrap.h"

#include "port/host/sdl3/om_sdl3.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>
#include <xmmintrin.h>

enum { OM_FP_EFLAGS_TF = 0x100, OM_FP_TRAP_SIMD = 19 };
enum { OM_FP_MXCSR_INVALID_FLAG = 0x1 };

static int s_mode = -1; // decided once; -1 before the first enter
static SDL_SpinLock s_once;
static uintptr_t s_seen[OM_FP_SEEN_MAX];
static SDL_AtomicInt s_seen_count;
static struct sigaction s_old_fpe, s_old_trap;
// The program's own file and load address: dladdr names the program by the
// text it was started with (or not at all); reports give its full path.
static char s_self[4096] = "?";
static uintptr_t s_self_base;
// Set on a thread between masking for the step and the SIGTRAP after it, so a
// trace trap that is not ours (a debugger's, another thread's) is passed on.
static __thread int s_stepping;

int om_fp_traps_mode_of(const char *value)
{
    if (!value || !value[0] || !strcmp(value, "0"))
        return OM_FP_OFF;
    if (!strcmp(value, "all"))
        return OM_FP_ALL;
    return OM_FP_FIRST;
}

int om_fp_traps_mode(void) { return s_mode < 0 ? OM_FP_OFF : s_mode; }

void om_fp_stop(void) { _exit(OM_FP_EXIT_CODE); }

// Not ours: hand the signal to whoever had it before us.
static void pass_on(int sig, siginfo_t *info, void *ctx)
{
    const struct sigaction *old = sig == SIGFPE ? &s_old_fpe : &s_old_trap;
    if (old->sa_flags & SA_SIGINFO) {
        if (old->sa_sigaction)
            old->sa_sigaction(sig, info, ctx);
        return;
    }
    if (old->sa_handler == SIG_IGN)
        return;
    if (old->sa_handler != SIG_DFL) {
        old->sa_handler(sig);
        return;
    }
    // The default action, once this handler returns.
    sigaction(sig, old, nullptr);
    raise(sig);
}

static bool seen_before(uintptr_t address)
{
    int n = SDL_GetAtomicInt(&s_seen_count);
    if (n > OM_FP_SEEN_MAX)
        n = OM_FP_SEEN_MAX;
    for (int i = 0; i < n; i++)
        if (s_seen[i] == address)
            return true;
    return false;
}

static void remember(uintptr_t address)
{
    for (;;) {
        int n = SDL_GetAtomicInt(&s_seen_count);
        if (n >= OM_FP_SEEN_MAX)
            return;
        if (SDL_CompareAndSwapAtomicInt(&s_seen_count, n, n + 1)) {
            s_seen[n] = address;
            return;
        }
    }
}

static void report(uintptr_t address, const char *kind)
{
    const char *module = "?";
    uintptr_t base = 0;
    Dl_info dl;
    if (dladdr((void *)address, &dl) && dl.dli_fname) {
        base = (uintptr_t)dl.dli_fbase;
        module = dl.dli_fname[0] && base != s_self_base ? dl.dli_fname : s_self;
    }
    char line[4352];
    int n = snprintf(line, sizeof line, "fp trap: %s at %p (%s+0x%llx)\n", kind, (void *)address, module,
                     (unsigned long long)(address - base));
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    if (n > 0 && write(STDERR_FILENO, line, (size_t)n) < 0) {
    }
}

static void om_fp_trap(int sig, siginfo_t *info, void *ctx)
{
    ucontext_t *uc = (ucontext_t *)ctx;
    mcontext_t *mc = &uc->uc_mcontext;
    if (!mc->fpregs) {
        pass_on(sig, info, ctx);
        return;
    }
    uint32_t *mxcsr = &mc->fpregs->mxcsr;
    if (sig == SIGTRAP) {
        if (s_mode != OM_FP_ALL || !s_stepping || (*mxcsr & OM_FP_STEP_MASK) != OM_FP_STEP_MASK) {
            pass_on(sig, info, ctx);
            return;
        }
        s_stepping = 0;
        *mxcsr &= ~(uint32_t)OM_FP_ARM_CLEAR;
        mc->gregs[REG_EFL] &= ~(greg_t)OM_FP_EFLAGS_TF;
        return;
    }
    bool simd = mc->gregs[REG_TRAPNO] == OM_FP_TRAP_SIMD;
    if (!simd || (info->si_code != FPE_FLTDIV && info->si_code != FPE_FLTINV)) {
        pass_on(sig, info, ctx);
        return;
    }
    uintptr_t address = (uintptr_t)mc->gregs[REG_RIP];
    const char *kind = (*mxcsr & OM_FP_MXCSR_INVALID_FLAG) ? "invalid operation" : "divide by zero";
    if (!seen_before(address)) {
        remember(address);
        report(address, kind);
    }
    if (s_mode == OM_FP_ALL) {
        *mxcsr = (*mxcsr & ~(uint32_t)OM_FP_ARM_CLEAR) | OM_FP_STEP_MASK;
        mc->gregs[REG_EFL] |= OM_FP_EFLAGS_TF;
        s_stepping = 1;
        return;
    }
    om_fp_stop();
}

static void install(void)
{
    ssize_t n = readlink("/proc/self/exe", s_self, sizeof s_self - 1);
    s_self[n > 0 ? n : 0] = '\0';
    if (n <= 0)
        strcpy(s_self, "?");
    Dl_info dl;
    if (dladdr((void *)&om_fp_traps_enter, &dl))
        s_self_base = (uintptr_t)dl.dli_fbase;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = om_fp_trap;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, &s_old_fpe);
    if (s_mode == OM_FP_ALL)
        sigaction(SIGTRAP, &sa, &s_old_trap);
}

void om_fp_traps_enter(void)
{
    SDL_LockSpinlock(&s_once);
    if (s_mode < 0) {
        int mode = om_fp_traps_mode_of(getenv("OLMRAKE_FP_TRAPS"));
        s_mode = mode;
        if (mode != OM_FP_OFF)
            install();
    }
    int mode = s_mode;
    SDL_UnlockSpinlock(&s_once);
    if (mode != OM_FP_OFF)
        _mm_setcsr(_mm_getcsr() & ~(unsigned)OM_FP_ARM_CLEAR);
}
