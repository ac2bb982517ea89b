// Runs divisions that trap on the game thread, for test_fptrap. Argument:
// "div" 1000 divisions by zero at one instruction, "inv" 1000 invalid
// operations (0/0) at one instruction, "sites" 257 distinct trapping
// instructions in generated code, run twice; "int" an integer division by
// zero, which is not a float trap.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include "port/host/om_game.h"

static const char *s_what;
static volatile float s_zero = 0.0f;
static volatile float s_one = 1.0f;
static volatile int s_int_zero = 0;
static volatile int s_int_seven = 7;

__attribute__((noinline)) static float divide(float a, float b) { return a / b; }

// 257 times "movaps xmm0, xmm2; divss xmm0, xmm1", then "ret":
// f(_, divisor, dividend) divides the dividend at 257 addresses.
typedef float (*sites_fn)(float, float, float);
enum { SITES = 257 };

static sites_fn make_sites(void)
{
    static const unsigned char pair[] = {0x0F, 0x28, 0xC2, 0xF3, 0x0F, 0x5E, 0xC1};
    size_t size = SITES * sizeof pair + 1;
    void *mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return nullptr;
    unsigned char *p = (unsigned char *)mem;
    for (int i = 0; i < SITES; i++, p += sizeof pair)
        memcpy(p, pair, sizeof pair);
    *p = 0xC3;
    if (mprotect(mem, size, PROT_READ | PROT_EXEC) != 0)
        return nullptr;
    return (sites_fn)mem;
}

static int game_main(int, void *)
{
    if (!strcmp(s_what, "sites")) {
        sites_fn f = make_sites();
        if (!f)
            return 1;
        float r1 = f(0.0f, s_zero, s_one);
        float r2 = f(0.0f, s_zero, s_one);
        printf("done %s %s\n", isinf(r1) ? "inf" : "?", isinf(r2) ? "inf" : "?");
        return 0;
    }
    if (!strcmp(s_what, "int")) {
        printf("done %d\n", s_int_seven / s_int_zero);
        return 0;
    }
    float a = !strcmp(s_what, "inv") ? s_zero : s_one;
    int count = 0;
    float r = 0.0f;
    for (int i = 0; i < 1000; i++) {
        r = divide(a, s_zero);
        count++;
    }
    printf("done %d %s\n", count, isinf(r) ? "inf" : isnan(r) ? "nan" : "?");
    return 0;
}

int main(int argc, char **argv)
{
    s_what = argc > 1 ? argv[1] : "div";
    if (!om_game_init(true, 60) || !om_game_start(game_main, 1, nullptr))
        return 1;
    SDL_LockMutex(om_game.mutex);
    while (om_game.state == OM_GAME_RUNNING)
        SDL_WaitCondition(om_game.cond, om_game.mutex);
    SDL_UnlockMutex(om_game.mutex);
    fflush(stdout);
    return om_game_state() == OM_GAME_RETURNED ? 0 : 1;
}
