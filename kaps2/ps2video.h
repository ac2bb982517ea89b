// kaps2/ps2video: the engine's video unit on the host. The clock thread only
// counts vblank edges; the game thread runs the vblank handler lists when it
// yields, swaps the screen and measures frame parts in scanlines.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

// The clock's shared state needs the host's runtime; the console reading of
// the record layouts is freestanding and sees the records only.
#if __STDC_HOSTED__
#include <atomic>

#include "port/host/sdl3/om_sdl3.h"
#endif

// A vblank handler record, owned by its caller and linked in place.
// Console-memory layout: each field's console offset, then the host offset.
struct KaVBlankHandler {
    struct KaVBlankHandler *next; // 0
    struct KaVBlankHandler *prev; // 4 (host 8)
    void (*fn)(void);             // 8 (host 16)
    int32_t priority;             // 12 (host 24) lower runs first
};
OM_LAYOUT(struct KaVBlankHandler, 16, 4, 32, 8);

// Interrupt words: on, masked, a count is due, handlers are due.
enum { OM_VB_ON = 1, OM_VB_MASKED = 2, OM_VB_COUNT_DUE = 4, OM_VB_RUN_DUE = 8 };

enum { TB_SLOTS = 16, TB_SET_SIZE = 512, TB_SETTINGS_SIZE = 64 };

// A timing-bar set: per slot two halves of scanline counts, the half that
// holds the last completed value, the begin time and a label.
struct tbset_s {
    uint32_t values[TB_SLOTS][2];     // 0x000
    int32_t begin[TB_SLOTS];          // 0x080: scanline times (16-bit values)
    uint8_t settings[TB_SETTINGS_SIZE]; // 0x0C0
    int32_t flips[TB_SLOTS];          // 0x100: 0 or 1
    const char *labels[TB_SLOTS];     // 0x140
};
static_assert(sizeof(tbset_s) <= TB_SET_SIZE, "timing-bar set");

enum { PS2_VRAM_BYTES = 4194304, PS2_VRAM_BLOCK = 256 };

extern uint32_t om_vbe_intc;
extern bool om_in_vblank;
extern KaVBlankHandler *om_vbs_list;
extern KaVBlankHandler *om_vbe_list;
extern bool om_vbs_handler;
extern bool om_vbe_handler;
extern bool om_handlers_installed;
extern int32_t om_vbs_disable;
extern int32_t om_vbe_disable;
extern bool om_auto_screen_swap;

extern int32_t PS2_REZ_W;
extern int32_t PS2_REZ_H;
extern int32_t PS2_VCNTR_X;
extern int32_t PS2_VCNTR_Y;
extern int32_t om_video_size;
extern bool om_progressive_scan;
extern int32_t om_field_parity;
extern int32_t om_frame_count;
extern uint16_t om_swap_time;
extern int32_t ps2video_novsync;
extern int32_t ps2video_ignore_frameout;
extern bool om_iop_initialised;
extern tbset_s *om_tb_main_set;

#if __STDC_HOSTED__
// The start interrupt's word (OM_VB_*), shared with the clock thread, and the
// vblank count.
extern SDL_AtomicInt om_vbs_intc;
extern std::atomic<int32_t> kavideo_global_vbcnt;

// The vblank clock's callback (clock thread).
void om_vblank_count(void *user, Uint32 edges);
#endif
// The delivery of due vblanks (game thread, from om_game_yield).
void om_vblank_deliver(int count);

void KaIntAddAllHandlers(void);
void KaIntRemoveAllHandlers(void);
void KaIntAddVBlankS(KaVBlankHandler *h);
void KaIntRemVBlankS(KaVBlankHandler *h);
void KaIntAddVBlankE(KaVBlankHandler *h);
void KaIntRemVBlankE(KaVBlankHandler *h);
void KaEnableVBlankS(void);
void KaDisableVBlankS(void);
void KaEnableVBlankE(void);
void KaDisableVBlankE(void);
void KaEnableVBlank(void);
void KaDisableVBlank(void);

tbset_s *KaPs2Init(void);
tbset_s *tbInit(void);
tbset_s *tbsetCreate(const tbset_s *settings);
void tbsetDestroy(tbset_s *set);
void tbslotReset(tbset_s *set, int slot);
uint32_t tbslotLastValue(tbset_s *set, int slot);
int tbslotBeginFn(tbset_s *set, int slot);
int tbslotBeginExFn(tbset_s *set, int slot, const char *label);
uint32_t tbslotEndFn(tbset_s *set, int slot);

void KaPs2InitIOP(void);
void KaPs2InitVideo(int width, int height, int, int, int mode);
void KaPs2VideoSetPos(int x, int y);
void KaPs2FlushVRam(int);
float KaPs2GetRenderWidth(void);
float KaPs2GetRenderHeight(void);
float KaPs2GetRenderXCentre(void);
float KaPs2GetRenderYCentre(void);
struct kaviewport_s;
void KaPs2GetViewport(kaviewport_s *viewport);
int ps2videoGetFreeMem(int *blocks, int *free_bytes);
void KaPs2EnableAutoScreenSwap(void);
void KaPs2DisableAutoScreenSwap(void);
bool KaPs2ScreenSwap(int flip);
void timeUserReset(void);
uint16_t timeUserRead(void);

// Scanline time (game time in lines, 16 bits) and the unit's difference rule.
uint16_t om_scanline_time(void);
uint32_t om_scanline_diff(int32_t now, int32_t then);

// Called by the game's main loop.
void KaPs2VideoScreenDump(const char *path, int flag, float gamma, int index);
