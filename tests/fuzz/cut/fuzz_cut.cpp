// Fuzz target of the cutscene loader and of what the cutscene player reads of
// its result. The input is a cutscene file. A damaged file must end in the
// engine's fatal error (caught here); an accepted one must let every
// channel of every animation be evaluated at any time, and every array,
// name and state animation be read whole, without reading outside the file
// or misaligned.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "gamelib/gcutscn.h"
#include "ka3d/kaanim.h"
#include "port/host/om_game.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"

namespace {

// Keeps reads from being optimised away.
volatile uint32_t g_sink;

enum { FZ_CUT_MAX = 1 << 20 };

// One load buffer for every input: each load overlaps the last, which frees
// the side heap of the one before. The bytes after the file are poisoned so
// that the sanitizer sees a read past its end.
uint8_t *g_buffer;

void read_bytes(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    uint32_t s = 0;
    for (size_t i = 0; i < n; i++)
        s += b[i];
    g_sink = g_sink + s;
}

void play_anim(const kaanimdata2_s *a)
{
    if (!a)
        return;
    int64_t n = (int64_t)a->nsets * a->ncurves;
    if (a->curvesetflags)
        read_bytes(a->curvesetflags, a->nsets > 0 ? (size_t)a->nsets : 0);
    if (n <= 0 || !a->curves)
        return;
    // Times before, inside and after the animation, and a few odd ones.
    float times[40];
    int nt = 0;
    float len = a->length;
    for (int i = 0; i < 32; i++)
        times[nt++] = -1.0f + (len + 2.0f) * (float)i / 31.0f;
    const float odd[] = {0.0f, 1.0f, 31.999f, 32.0f, 33.0f, 1e9f, -1e9f, __builtin_nanf("")};
    for (float t : odd)
        times[nt++] = t;
    for (int k = 0; k < nt; k++) {
        kaanimtime_s tm;
        KaAnimData2CalcTime(a, times[k], &tm);
        for (int64_t i = 0; i < n; i++) {
            int type = a->curveflags[i];
            if (type == KAANIMKEYTYPE_SMALL)
                continue; // refused by the evaluation itself, fatally
            float v = KaAnimCurve2CalcVal(&a->curves[i], &tm, type);
            uint32_t bits;
            memcpy(&bits, &v, 4);
            g_sink = g_sink + bits;
        }
    }
}

void play_state(const KASTATEANIM_s *s)
{
    // Without its arrays a count bounds nothing that is read.
    if (!s || s->count <= 0 || (!s->times && !s->values))
        return;
    for (int32_t i = 0; i < s->count; i++) {
        if (s->times) {
            uint32_t bits;
            memcpy(&bits, &s->times[i], 4);
            g_sink = g_sink + bits + (uint32_t)(s->times[i] > 0.5f);
        }
        if (s->values)
            g_sink = g_sink + s->values[i];
    }
}

void play(const KAGCUTSCENE_s *c)
{
    if (const KAGCUTCAMSYS_s *cs = c->camdef) {
        for (uint32_t i = 0; cs->cutcams && i < cs->numcams; i++)
            read_bytes(&cs->cutcams[i], sizeof cs->cutcams[i]);
        play_anim(cs->camanim);
        play_state(cs->camchanges);
    }
    if (const KAGCUTLOCATORSYS_s *ls = c->locatordef) {
        for (uint32_t i = 0; ls->locators && i < ls->numlocators; i++)
            play_anim(ls->locators[i].anim);
        for (uint32_t i = 0; ls->types && i < ls->numtypes; i++)
            g_sink = g_sink + (uint32_t)strlen(ls->types[i].name);
    }
    if (const KAGCUTRIGIDSYS_s *rs = c->rigiddef)
        for (uint32_t i = 0; rs->rigids && i < rs->numrigids; i++) {
            const KAGCUTRIGID_s *r = &rs->rigids[i];
            if (r->name)
                g_sink = g_sink + (uint32_t)strlen(r->name);
            play_anim(r->anim);
            play_state(r->visibiltyanim);
        }
    if (const KAGCUTCHARSYS_s *chs = c->chardef)
        for (uint32_t i = 0; chs->chars && i < chs->numchars; i++) {
            const KAGCUTCHAR_s *ch = &chs->chars[i];
            if (ch->name)
                g_sink = g_sink + (uint32_t)strlen(ch->name);
            play_anim(ch->char_anim);
            play_anim(ch->joint_anim);
            play_anim(ch->face_anim);
        }
    if (const KAGCUTTRIGGERSYS_s *ts = c->triggerdef)
        for (int32_t i = 0; ts->triggers && i < ts->numtriggers; i++) {
            if (ts->triggers[i].triggername)
                g_sink = g_sink + (uint32_t)strlen(ts->triggers[i].triggername);
            play_state(ts->triggers[i].enableflag1anim);
        }
    if (c->bounds)
        read_bytes(c->bounds, sizeof *c->bounds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_cut");
        om_test_services_real_heap();
        om_test_services_real_assets();
        g_buffer = new uint8_t[FZ_CUT_MAX + 16];
        ready = true;
    }
    if (size == 0 || size > FZ_CUT_MAX)
        return 0;
    fuzz_host0::file("cut.bin", data, size);
    uint8_t *image = (uint8_t *)(((uintptr_t)g_buffer + 15) & ~(uintptr_t)15);
    ASAN_POISON_MEMORY_REGION(image + size, FZ_CUT_MAX - size);
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        void *cursor = g_buffer;
        KAGCUTSCENE_s *c = KaGCutSceneLoad("cut.bin", &cursor, image + size);
        if (cursor != image + size)
            abort();
        play(c);
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    ASAN_UNPOISON_MEMORY_REGION(image + size, FZ_CUT_MAX - size);
    return 0;
}
