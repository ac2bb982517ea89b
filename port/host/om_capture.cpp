// Vblank captures: the list and the hand-over. See om_capture.h.
#include "port/host/om_capture.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/host/om_services.h"
#include "port/host/om_clock.h"
#include "game/main.h"
#include "port/flow/om_level.h"
#include "port/data/om_image.h"
#include "port/gameplay/om_trace.h"
#include "port/host/boot/om_boot.h"
#include "port/host/boot/om_dump.h"
#include "port/host/om_hz.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_sceneview.h"
#include "port/saves/om_saves.h"
#include "port/ui/om_debug.h"

// Holds one list of wanted vblanks and makes the game thread wait while the main thread saves
// their pictures. om_capture_start fills the list and creates the mutex and condition before the
// other calls have any effect. On the game thread each vblank is matched against the list for
// tracing, and a published packet near a listed vblank blocks that thread. The main thread reads
// the offer with om_capture_wanted and ends the wait with om_capture_release. Only the offered
// sequence and its vblank are guarded by the mutex; the end of the list is signalled through an
// atomic.
om_cap_s om_cap;

#define OM_CAPTURE_LINE "frame "

int om_capture_cmp(const void *a, const void *b)
{
    int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
    // Comparing instead of subtracting keeps values far apart from overflowing.
    return x < y ? -1 : x > y ? 1 : 0;
}

// A decimal number at *p (an optional sign and at least one digit), held to
// 32 bits; *p moves past it. False when there is none.
static bool om_capture_number(const char **p, int32_t *out)
{
    char *end = nullptr;
    long long v = strtoll(*p, &end, 10);
    // strtoll would skip a leading blank or accept a plus, so these are refused here: "10, 20"
    // yields only 10.
    if (end == *p || **p == ' ' || **p == '\t' || **p == '+')
        return false;
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    *p = end;
    return true;
}

static void om_capture_add(int32_t v)
{
    // Numbers beyond the list's capacity are dropped silently.
    if (om_cap.count < OM_CAPTURE_MAX)
        om_cap.list[om_cap.count++] = v;
}

// Lines that begin with "frame " add their number; one without a number ends
// the scan.
static void om_capture_scan_file(const char *text)
{
    for (const char *line = text; line && *line;) {
        const char *next = strchr(line, '\n');
        if (strncmp(line, OM_CAPTURE_LINE, sizeof OM_CAPTURE_LINE - 1) == 0) {
            const char *p = line + sizeof OM_CAPTURE_LINE - 1;
            int32_t v;
            if (!om_capture_number(&p, &v))
                return;
            om_capture_add(v);
        }
        line = next ? next + 1 : nullptr;
    }
}

// Numbers separated by single commas, up to the first item that is not one.
static void om_capture_scan_text(const char *text)
{
    const char *p = text;
    for (;;) {
        int32_t v;
        const char *q = p;
        // The item must end at a comma or the end of the text, so "10,20x,30" keeps only 10, and a
        // trailing comma does no harm.
        if (!om_capture_number(&q, &v) || (*q != ',' && *q != '\0'))
            return;
        om_capture_add(v);
        if (*q == '\0')
            return;
        p = q + 1;
    }
}

// The vblank relative to where the captures count from: the trace's start,
// or the vblank at which --capture-after's global first took its value
// (which may come before the trace starts: a loading screen).
static bool om_capture_relative(uint32_t vblank, int32_t *relative)
{
    if (!om_cap.after_addr)
        return om_gameplay_services.trace_vblank(vblank, relative);
    // The anchor is taken once; later changes of the global no longer matter. Until the value
    // matches there is no relative vblank, and callers do nothing.
    if (!om_cap.anchored) {
        const uint8_t *h = (const uint8_t *)om_data_services.image_field(om_cap.after_addr, 4);
        uint32_t v;
        if (!h)
            return false;
        memcpy(&v, h, 4);
        if (v != om_cap.after_value)
            return false;
        om_cap.anchored = true;
        // The matching vblank itself becomes 0. With an anchor of 1000, vblank 1012 gives 12, and
        // the unsigned subtraction stays right when the counter wraps.
        om_cap.anchor = vblank;
    }
    *relative = (int32_t)(vblank - om_cap.anchor);
    return true;
}

bool om_capture_start(const char *text)
{
    om_cap.count = 0;
    om_cap.anchored = false;
    om_cap.wanted = 0;
    om_cap.wanted_vblank = 0;
    SDL_SetAtomicInt(&om_cap.finished, 0);
    // A repeated start reuses the mutex and condition.
    if (!om_cap.mutex)
        om_cap.mutex = SDL_CreateMutex();
    if (!om_cap.cond)
        om_cap.cond = SDL_CreateCondition();
    if (!text)
        return false;
    SDL_PathInfo info;
    void *file = nullptr;
    // Text that names no file, or a file that fails to load, is read as a comma-separated list.
    if (SDL_GetPathInfo(text, &info) && info.type == SDL_PATHTYPE_FILE)
        file = SDL_LoadFile(text, nullptr);
    if (file)
        om_capture_scan_file((const char *)file);
    else
        om_capture_scan_text(text);
    SDL_free(file);
    // Later code relies on this order: repeats lie side by side and the last entry is the largest.
    SDL_qsort(om_cap.list, (size_t)om_cap.count, sizeof om_cap.list[0], om_capture_cmp);
    return om_cap.count > 0 && om_cap.mutex && om_cap.cond;
}

void om_capture_vblank(void)
{
    int32_t t;
    if (om_cap.count == 0 || !om_capture_relative((uint32_t)om_video_services.vblank_count(), &t))
        return;
    // Only the first of equal entries matches, so a list of 5, 5, 9 traces vblank 5 once.
    for (int i = 0; i < om_cap.count; i++)
        if (om_cap.list[i] == t && (i == 0 || om_cap.list[i - 1] != t))
            om_gameplay_services.trace_frame(t);
    // The extra vblank leaves room for a packet just after the last listed one: with 120 last, the
    // flag is set from 122 on. The 64-bit sum cannot overflow at the largest entry.
    if ((int64_t)t > (int64_t)om_cap.list[om_cap.count - 1] + 1)
        SDL_SetAtomicInt(&om_cap.finished, 1);
}

void om_capture_published(uint64_t sequence, int32_t vblank_count)
{
    int32_t c;
    if (om_cap.count == 0 || !om_cap.mutex || !om_capture_relative((uint32_t)vblank_count, &c))
        return;
    bool near = false;
    for (int i = 0; i < om_cap.count && !near; i++) {
        int64_t d = om_cap.list[i];
        // A listed vblank of 100 accepts packets from 97 to 101.
        near = d - OM_CAPTURE_BEFORE <= c && c <= d + OM_CAPTURE_AFTER;
    }
    if (!near)
        return;
    SDL_LockMutex(om_cap.mutex);
    om_cap.wanted = sequence;
    om_cap.wanted_vblank = c;
    uint64_t start = om_time_now_ms();
    // The wait gives up the mutex, so the main thread can clear the offer. Rechecking the sequence
    // covers early wake-ups, and the short steps let the total time be checked.
    while (om_cap.wanted == sequence && om_time_now_ms() - start <= OM_CAPTURE_TIMEOUT_MS)
        SDL_WaitConditionTimeout(om_cap.cond, om_cap.mutex, OM_CAPTURE_STEP_MS);
    // The offer still stands, so the wait timed out; it is withdrawn to keep the main thread from
    // being handed it after the game has moved on.
    if (om_cap.wanted == sequence) {
        fprintf(stderr, "capture: the frame of vblank %d was not saved\n", (int)c);
        fflush(stderr);
        om_cap.wanted = 0;
    }
    SDL_UnlockMutex(om_cap.mutex);
}

uint64_t om_capture_wanted(int32_t *vblank)
{
    if (!om_cap.mutex)
        return 0;
    SDL_LockMutex(om_cap.mutex);
    uint64_t s = om_cap.wanted;
    // The vblank is from the latest offer even when 0 is returned, so it counts only with a
    // nonzero sequence.
    if (vblank)
        *vblank = om_cap.wanted_vblank;
    SDL_UnlockMutex(om_cap.mutex);
    return s;
}

void om_capture_release(void)
{
    if (!om_cap.mutex)
        return;
    SDL_LockMutex(om_cap.mutex);
    om_cap.wanted = 0;
    SDL_BroadcastCondition(om_cap.cond);
    SDL_UnlockMutex(om_cap.mutex);
}

bool om_capture_finished(void)
{
    return SDL_GetAtomicInt(&om_cap.finished) != 0;
}
