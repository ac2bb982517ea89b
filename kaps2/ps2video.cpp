// kaps2/ps2video on the host: see ps2video.h. On the console an interrupt
// handler counted vblanks and ran the handler lists; here the clock thread
// only counts (om_vblank_count) and the lists run on the game thread when it
// yields (om_vblank_deliver), so a handler never runs beside game code.
#include "kaps2/ps2video.h"

#include "port/host/om_hz.h"

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kasound/kasound.h"
#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"

#include <string.h>

// Calls into families whose own units land later (their headers with them).
int sceGsSyncV(int mode);        // waits for the next vblank; its field parity
void om_capture_vblank(void);    // vblank captures, after the handlers

static const char PS2VIDEO_SRC[] = "ps2video";
enum { PS2VIDEO_SWAP_NOT_LINE = 2337, PS2VIDEO_CREATE_LINE = 463, PS2VIDEO_DESTROY_LINE = 487 };
// The frame length reported for a swap from a handler or with frame-outs ignored.
enum { PS2VIDEO_NOMINAL_FRAME = 50 };
// Graphics memory taken per line of the frame buffers, in bytes.
enum { PS2VIDEO_LINE_BYTES = 1920 };
// The device viewport's depth: the 24-bit Z buffer's top (0x4AFFFFFE).
static const float PS2VIDEO_Z_TOP = 8388607.0f;

// State of the start interrupt, shared by two threads: om_vblank_count sets due bits from the
// clock thread while the game thread masks and unmasks, so each change goes through an atomic
// operation. The end interrupt's word below is plain because om_vblank_count does not touch it.
SDL_AtomicInt om_vbs_intc;
uint32_t om_vbe_intc;
// True while a handler list runs. It stops om_vblank_deliver from nesting, makes the unmask
// functions put off due handlers, and keeps KaPs2ScreenSwap from waiting for a vblank.
bool om_in_vblank;
KaVBlankHandler *om_vbs_list;
KaVBlankHandler *om_vbe_list;
bool om_vbs_handler;
bool om_vbe_handler;
bool om_handlers_installed;
// Nesting depths: the first disable masks the interrupt and the enable that brings the count back
// to 0 unmasks it.
int32_t om_vbs_disable;
int32_t om_vbe_disable;
bool om_auto_screen_swap;
std::atomic<int32_t> kavideo_global_vbcnt;

int32_t PS2_REZ_W;
int32_t PS2_REZ_H;
int32_t PS2_VCNTR_X = 2048;
int32_t PS2_VCNTR_Y = 2048;
int32_t om_video_size;
bool om_progressive_scan;
int32_t om_field_parity;
int32_t om_frame_count;
uint16_t om_swap_time;
int32_t ps2video_novsync;
int32_t ps2video_ignore_frameout;
bool om_iop_initialised;
tbset_s *om_tb_main_set;

// Zero until timeUserReset, so an earlier timeUserRead measures from the start of game time.
static uint64_t s_user_time_ns;

// The device viewport record's fields as this unit fills them.
struct ps2video_viewport_s {
    int32_t x, y, width, height; // 0x00: 12.4 fixed point
    float zmin, zmax;            // 0x10
    float rest[10];              // 0x18: centre, clipping, derived scales
};
// KaPs2GetViewport copies the whole record over the caller's, so its size must stay fixed.
static_assert(sizeof(ps2video_viewport_s) == 64, "device viewport record");

// --- vblank interrupts -------------------------------------------------

static uint32_t vbs_load(void) { return (uint32_t)SDL_GetAtomicInt(&om_vbs_intc); }

// Retries until the word is unchanged between load and swap; a plain store could lose a due bit
// set by the clock thread in between.
static void vbs_or(uint32_t bits)
{
    for (;;) {
        uint32_t w = vbs_load();
        if (SDL_CompareAndSwapAtomicInt(&om_vbs_intc, (int)w, (int)(w | bits)))
            return;
    }
}

// Does nothing while the interrupt is off and adds the edges while it is unmasked. While masked it
// only sets the due bits, so several vblanks fold into one: 3 edges under a mask add 1 to the
// count at the unmask. If the game thread unmasks before the swap, the swap fails and the loop
// counts the edges directly.
void om_vblank_count(void *, Uint32 edges)
{
    for (;;) {
        uint32_t w = vbs_load();
        if (!(w & OM_VB_ON))
            return;
        if (!(w & OM_VB_MASKED)) {
            kavideo_global_vbcnt.fetch_add((int32_t)edges);
            return;
        }
        if (SDL_CompareAndSwapAtomicInt(&om_vbs_intc, (int)w, (int)(w | OM_VB_COUNT_DUE | OM_VB_RUN_DUE)))
            return;
    }
}

static void run_list(KaVBlankHandler *list)
{
    // next is read after the handler returns. list_remove leaves the removed handler's own links
    // alone, so a handler may take itself off the list, but its record must stay valid until it
    // returns.
    for (KaVBlankHandler *h = list; h; h = h->next)
        h->fn();
}

static void run_start(void)
{
    om_in_vblank = true;
    run_list(om_vbs_list);
    om_in_vblank = false;
}

static void run_end(void)
{
    om_in_vblank = true;
    // The swap comes before the end handlers and with om_in_vblank set, so it flips the field
    // parity instead of waiting for a vblank.
    if (om_auto_screen_swap)
        KaPs2ScreenSwap(1);
    run_list(om_vbe_list);
    om_in_vblank = false;
}

// Runs on the game thread for n vblanks already counted. A call from inside a handler returns at
// once without running anything.
void om_vblank_deliver(int n)
{
    if (om_in_vblank)
        return;
    for (int i = 0; i < n; i++) {
        // Numbers the vblanks of the batch oldest first: with a count of 10 and n = 3 they are 8,
        // 9 and 10.
        om_mode_services.dump_vblank((uint32_t)(kavideo_global_vbcnt.load() - n + 1 + i));
        // Loaded afresh for each vblank, since a handler may have masked or removed the interrupt
        // in the previous round.
        uint32_t w = vbs_load();
        if (w & OM_VB_ON) {
            if (w & OM_VB_MASKED)
                vbs_or(OM_VB_RUN_DUE);
            else
                run_start();
        }
        if (om_vbe_intc & OM_VB_ON) {
            if (om_vbe_intc & OM_VB_MASKED)
                om_vbe_intc |= OM_VB_RUN_DUE;
            else
                run_end();
        }
        om_gameplay_services.trace_sound_vblank();
        om_capture_vblank();
    }
    om_ee_schedule();
}

void KaIntAddAllHandlers(void)
{
    // A second call keeps the installed lists. The first empties them, so handlers must be added
    // after it.
    if (om_handlers_installed)
        return;
    om_vbs_list = nullptr;
    om_vbe_list = nullptr;
    om_vbe_intc = OM_VB_ON;
    SDL_SetAtomicInt(&om_vbs_intc, OM_VB_ON);
    om_vbs_handler = true;
    om_vbe_handler = true;
    om_handlers_installed = true;
}

void KaIntRemoveAllHandlers(void)
{
    if (!om_handlers_installed)
        return;
    om_vbs_handler = false;
    om_vbe_handler = false;
    SDL_SetAtomicInt(&om_vbs_intc, 0);
    om_vbe_intc = 0;
    om_vbs_list = nullptr;
    om_vbe_list = nullptr;
    om_handlers_installed = false;
}

// Ascending priority; equal priorities keep their order of insertion.
static void list_insert(KaVBlankHandler **list, KaVBlankHandler *h)
{
    // h must not be on a list already, as its links are overwritten. Adding priority 3 to 1, 3, 5
    // puts it between the old 3 and the 5.
    KaVBlankHandler *head = *list;
    if (!head) {
        h->next = h->prev = nullptr;
        *list = h;
        return;
    }
    if (h->priority < head->priority) {
        h->prev = nullptr;
        h->next = head;
        head->prev = h;
        *list = h;
        return;
    }
    KaVBlankHandler *after = head;
    while (after->next && after->next->priority <= h->priority)
        after = after->next;
    h->prev = after;
    h->next = after->next;
    if (after->next)
        after->next->prev = h;
    after->next = h;
}

static void list_remove(KaVBlankHandler **list, KaVBlankHandler *h)
{
    // h must be on this list: a null prev is taken to mean that it is the head.
    if (h->prev)
        h->prev->next = h->next;
    else
        *list = h->next;
    if (h->next)
        h->next->prev = h->prev;
}

// Unmasks the start interrupt and catches up once for whatever came while it
// was masked; inside a handler the due handlers wait for the next delivery.
static void vbs_unmask(void)
{
    uint32_t in = om_in_vblank ? 1u : 0u;
    // The constant clears bits 1 to 3, the mask and due bits; inside a handler the run-due bit is
    // put back into the kept set.
    uint32_t keep = in * OM_VB_RUN_DUE | 0xFFFFFFF1u;
    uint32_t old;
    // Swapping the whole word hands the due bits to this call exactly once, even if the clock
    // thread sets one meanwhile.
    do {
        old = vbs_load();
    } while (!SDL_CompareAndSwapAtomicInt(&om_vbs_intc, (int)old, (int)(old & keep)));
    // Adds a single vblank however many came under the mask. When the interrupt is off, neither
    // count nor handlers follow.
    if ((old & (OM_VB_ON | OM_VB_COUNT_DUE)) == (OM_VB_ON | OM_VB_COUNT_DUE))
        kavideo_global_vbcnt.fetch_add(1);
    else if (!(old & OM_VB_ON))
        return;
    if ((old & OM_VB_RUN_DUE) && !om_in_vblank) {
        run_start();
        om_ee_schedule();
    }
}

// old is the state from before the caller's change. There is no count to catch up here, since the
// start interrupt alone counts vblanks.
static void vbe_unmask(uint32_t old)
{
    uint32_t in = om_in_vblank ? 1u : 0u;
    om_vbe_intc = old & (in * OM_VB_RUN_DUE | 0xFFFFFFF5u);
    if ((old & (OM_VB_ON | OM_VB_RUN_DUE)) == (OM_VB_ON | OM_VB_RUN_DUE) && !om_in_vblank) {
        run_end();
        om_ee_schedule();
    }
}

void KaDisableVBlankS(void)
{
    if (!om_handlers_installed)
        return;
    if (om_vbs_disable == 0)
        vbs_or(OM_VB_MASKED);
    om_vbs_disable++;
}

void KaEnableVBlankS(void)
{
    if (!om_handlers_installed)
        return;
    // The last enable may run the start handlers before it returns, so the caller's data must be
    // ready for them by then.
    if (--om_vbs_disable == 0)
        vbs_unmask();
}

// A vblank that arrives during the insertion is made up by vbs_unmask, which can call h before
// this function returns; h must be fully set up beforehand.
void KaIntAddVBlankS(KaVBlankHandler *h)
{
    vbs_or(OM_VB_MASKED);
    list_insert(&om_vbs_list, h);
    vbs_unmask();
}

void KaIntRemVBlankS(KaVBlankHandler *h)
{
    vbs_or(OM_VB_MASKED);
    list_remove(&om_vbs_list, h);
    vbs_unmask();
}

void KaDisableVBlankE(void)
{
    if (!om_handlers_installed)
        return;
    if (om_vbe_disable == 0)
        om_vbe_intc |= OM_VB_MASKED;
    om_vbe_disable++;
}

void KaEnableVBlankE(void)
{
    if (!om_handlers_installed)
        return;
    // May run the end handlers at once, and with automatic swapping a screen swap too.
    if (--om_vbe_disable == 0)
        vbe_unmask(om_vbe_intc);
}

void KaIntAddVBlankE(KaVBlankHandler *h)
{
    uint32_t old = om_vbe_intc;
    list_insert(&om_vbe_list, h);
    vbe_unmask(old);
}

void KaIntRemVBlankE(KaVBlankHandler *h)
{
    uint32_t old = om_vbe_intc;
    list_remove(&om_vbe_list, h);
    vbe_unmask(old);
}

void KaDisableVBlank(void)
{
    KaDisableVBlankE();
    KaDisableVBlankS();
}

void KaEnableVBlank(void)
{
    // Start before end, so that overdue start handlers run ahead of overdue end handlers, as in
    // om_vblank_deliver.
    KaEnableVBlankS();
    KaEnableVBlankE();
}

// --- timing bars -------------------------------------------------------

uint16_t om_scanline_time(void)
{
    // Game time in scanlines, cut to 16 bits: it wraps to 0 after 65535, which om_scanline_diff
    // allows for.
    return (uint16_t)(om_game_time_ns() / (uint64_t)om_hz_line_ns());
}

uint32_t om_scanline_diff(int32_t now, int32_t then)
{
    uint32_t d = (uint32_t)now - (uint32_t)then;
    // When now has wrapped below then, the unsigned difference is huge and adding 65535 brings it
    // back into range: now 10 and then 65530 give 15.
    if (d >= 65536u)
        d += 65535u;
    return d;
}

// A null set stands for the main one, which exists only after tbInit.
static tbset_s *set_of(tbset_s *set) { return set ? set : om_tb_main_set; }

tbset_s *tbsetCreate(const tbset_s *settings)
{
    tbset_s *set = (tbset_s *)KaMemAllocFn(TB_SET_SIZE, PS2VIDEO_SRC, PS2VIDEO_CREATE_LINE);
    if (!set)
        return nullptr;
    memset(set, 0, TB_SET_SIZE);
    // Only the settings are copied; the slots of the new set start at zero.
    if (settings)
        memcpy(set->settings, settings->settings, sizeof set->settings);
    return set;
}

void tbsetDestroy(tbset_s *set) { KaMemFreeFn(set, PS2VIDEO_SRC, PS2VIDEO_DESTROY_LINE); }

tbset_s *tbInit(void)
{
    om_tb_main_set = tbsetCreate(nullptr);
    return om_tb_main_set;
}

tbset_s *KaPs2Init(void) { return tbInit(); }

void tbslotReset(tbset_s *set, int slot)
{
    tbset_s *t = set_of(set);
    int s = slot & (TB_SLOTS - 1);
    // Each slot has two values: flips picks the finished one and 1 - flips the one still adding
    // up. With flips 0 the sum is in value 1; the reset makes flips 1, so value 1 becomes the last
    // value and value 0 restarts from zero.
    t->flips[s] = !t->flips[s];
    t->values[s][1 - t->flips[s]] = 0;
}

uint32_t tbslotLastValue(tbset_s *set, int slot)
{
    tbset_s *t = set_of(set);
    // Wraps the slot number into range, which works only while TB_SLOTS is a power of two.
    int s = slot & (TB_SLOTS - 1);
    return t->values[s][t->flips[s]];
}

int tbslotBeginExFn(tbset_s *set, int slot, const char *label)
{
    tbset_s *t = set_of(set);
    int s = slot & (TB_SLOTS - 1);
    int now = om_scanline_time();
    t->begin[s] = now;
    // Keeps the pointer, not a copy, so the label must outlive its use in the set.
    t->labels[s] = label;
    return now;
}

int tbslotBeginFn(tbset_s *set, int slot) { return tbslotBeginExFn(set, slot, nullptr); }

uint32_t tbslotEndFn(tbset_s *set, int slot)
{
    tbset_s *t = set_of(set);
    int s = slot & (TB_SLOTS - 1);
    // Adds to the running value, so several begin and end pairs between two resets sum up; the
    // return value is that sum, not the last interval.
    uint32_t *half = &t->values[s][1 - t->flips[s]];
    *half += om_scanline_diff(om_scanline_time(), t->begin[s]);
    return *half;
}

// --- video -------------------------------------------------------------

void KaPs2InitIOP(void)
{
    if (om_iop_initialised)
        return;
    om_iop_initialised = true;
    kasound_irx_loaded = 1;
}

// Lines per field and whether the mode doubles the height, by video mode.
struct ps2video_mode_s {
    int32_t lines;
    bool doubled;
};
static const ps2video_mode_s s_modes[] = {
    {480, false}, // 0
    {262, false}, // 1
    {262, false}, // 2
    {312, false}, // 3
    {312, true},  // 4
    {262, true},  // 5
    {312, false}, // 6
};
static const ps2video_mode_s s_mode_other = {262, false}; // above 6

void KaPs2InitVideo(int width, int height, int, int, int mode)
{
    // Negative modes also take the fallback entry.
    const ps2video_mode_s &m = mode >= 0 && mode < (int)(sizeof s_modes / sizeof s_modes[0]) ? s_modes[mode] : s_mode_other;
    om_video_size = m.lines;
    om_progressive_scan = m.doubled;
    PS2_VCNTR_X = 2048;
    PS2_VCNTR_Y = 2048;
    PS2_REZ_W = width;
    // In a doubled mode a height of 224 becomes 448, and the viewport and memory figures follow
    // from that.
    PS2_REZ_H = m.doubled ? height * 2 : height;
    om_field_parity = sceGsSyncV(0) == 0 ? 1 : 0;
    om_frame_count = 0;
    KaIntAddAllHandlers();
}

void KaPs2VideoSetPos(int, int) {}
void KaPs2FlushVRam(int) {}

float KaPs2GetRenderWidth(void) { return (float)PS2_REZ_W; }
float KaPs2GetRenderHeight(void) { return (float)PS2_REZ_H; }
float KaPs2GetRenderXCentre(void) { return (float)PS2_VCNTR_X; }
float KaPs2GetRenderYCentre(void) { return (float)PS2_VCNTR_Y; }

void KaPs2GetViewport(kaviewport_s *viewport)
{
    ps2video_viewport_s v;
    memset(&v, 0, sizeof v);
    // The picture is centred on the centre point, in sixteenths of a pixel: 640 x 448 around 2048
    // gives x = (2048 - 320) * 16 = 27648 and y = 29184.
    v.x = (PS2_VCNTR_X - PS2_REZ_W / 2) * 16;
    v.y = (PS2_VCNTR_Y - PS2_REZ_H / 2) * 16;
    v.width = PS2_REZ_W * 16;
    v.height = PS2_REZ_H * 16;
    // The top of the depth range goes into zmin, while zmax stays 0 from the memset.
    v.zmin = PS2VIDEO_Z_TOP;
    memcpy(viewport, &v, sizeof v);
}

int ps2videoGetFreeMem(int *blocks, int *free_bytes)
{
    // Rounded up to units of 64 bytes: 448 lines take 860160 bytes, or 13440 units.
    int b = (PS2_REZ_H * PS2VIDEO_LINE_BYTES + 63) / 64;
    if (blocks)
        *blocks = b;
    // The return value depends on free_bytes: without it the result is the number of blocks, with
    // it the size of those blocks in bytes.
    if (!free_bytes)
        return b;
    *free_bytes = PS2_VRAM_BYTES - b * PS2_VRAM_BLOCK;
    return b * PS2_VRAM_BLOCK;
}

void KaPs2EnableAutoScreenSwap(void) { om_auto_screen_swap = true; }
void KaPs2DisableAutoScreenSwap(void) { om_auto_screen_swap = false; }

bool KaPs2ScreenSwap(int flip)
{
    // Slot 0 times the frame. It is closed before any wait, and not from a handler, which
    // interrupts the frame at an arbitrary point.
    if (!om_in_vblank && om_tb_main_set)
        tbslotEndFn(om_tb_main_set, 0);
    // Scanlines since the end of the last swap, measured before sceGsSyncV so that the wait does
    // not count as frame time.
    uint32_t length = om_scanline_diff(om_scanline_time(), om_swap_time);
    if (om_in_vblank || ps2video_ignore_frameout)
        length = PS2VIDEO_NOMINAL_FRAME;
    if (flip)
        om_frame_count++;
    else
        KaDebugMsgProlog(PS2VIDEO_SRC, PS2VIDEO_SWAP_NOT_LINE)("swap not");
    // A handler must not wait for a vblank, so the parity is flipped by hand; with vsync off it is
    // held at 0.
    if (om_in_vblank)
        om_field_parity = 1 - om_field_parity;
    else if (ps2video_novsync)
        om_field_parity = 0;
    else
        om_field_parity = sceGsSyncV(0);
    bool on_time = true;
    if (flip) {
        // On time means within one field: with 262 lines, 250 passes and 300 does not. Doubled
        // modes always report false, and a call without a flip reports true.
        on_time = length <= (uint32_t)om_video_size && !om_progressive_scan;
        om_game_swap();
        // The port's swap hooks, through the tables of the subsystems above
        // the engine: the live profile, the level steering, the presence.
        om_gameplay_services.swap();
        om_flow_services.level_poll();
        om_flow_services.presence_swap();
    }
    // Taken last, so the next frame's length leaves out this swap's wait and hooks.
    om_swap_time = om_scanline_time();
    return on_time;
}

// --- user timer --------------------------------------------------------

void timeUserReset(void) { s_user_time_ns = om_game_time_ns(); }

// Elapsed nanoseconds in 576 kHz ticks: x 576,000 / 2^9 / (1e9 / 2^9).
uint16_t timeUserRead(void)
{
    uint64_t ns = om_game_time_ns() - s_user_time_ns;
    // Both factors are divided by 2^9 to keep the product small: 1 ms is 1000000 * 1125 / 1953125
    // = 576 ticks. The 16-bit result wraps after 65536 ticks, about 114 ms.
    return (uint16_t)(ns * (576000u >> 9) / 1953125u);
}
