// Textures and texture slots: the table of 1024 slots named by handles (slot
// index + 1, 0 for none), creation from a descriptor, BMP reading, queries,
// and the console's graphics-memory bookkeeping that the render code still
// asks for (numbers only: no memory is touched).
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "kaps2/ps2txtr.h"

struct kamtl_s;

struct katex_s {
    uint32_t type;    // 0
    int32_t width;    // 4
    int32_t height;   // 8
    int32_t mmcnt;    // 12: number of levels; 0 and 1 both mean one
    void *bits;       // 16
    int32_t *pal;     // 20 (host 24)
};
OM_LAYOUT(struct katex_s, 24, 4, 32, 8);

struct katexslot_s {
    struct katex_s spec;      // 0
    uint32_t flags;           // 24 (host 32): low 16 bits the reference count, KATEX_INUSE, KATEX_EXTERNAL
    uint8_t raw28[4];         // 28 (host 36)
    struct kaps2tex_s ps2tex; // 32 (host 40)
    uint8_t raw208[16];       // 208 (host 256): the port's
};
OM_LAYOUT(struct katexslot_s, 224, 8, 272, 8);

enum {
    KATEX_MAX = 1024,             // slots of the default table
    KATEX_REFMASK = 0xFFFF,
    KATEX_INUSE = 1u << 16,
    KATEX_EXTERNAL = 1u << 17,    // the pixels and packets are not the slot's to free
    KATEX_GS_PAGE = 256,          // bytes of a graphics-memory page as counted here
    KATEX_GS_PAGES = 16384,       // pages of the 4 MiB
    KATEX_GS_ALIGN = 32,          // reservations and temporary textures start on 32 pages
    KATEX_RESERVE_DEPTH = 256,
    KATEX_BMP_FILEHDR = 14,
    KATEX_BMP_INFOHDR = 40,
    KATEX_BMP_DESC = 32,          // room taken for a descriptor in a caller's buffer
};

extern struct katexslot_s *tinfo;
extern struct katexslot_s *default_tinfo;
extern int tex_allocmax;
extern int tpid;
extern int katex_alloc_cnt;
extern int gs_bottom, gs_botfree, gs_top, gs_ptr, gs_tempaddr;
extern int gst_head, gst_tail, gst_curr;
extern int katex_reserve_stack[KATEX_RESERVE_DEPTH];
extern int katex_reserve_sp;
extern uint16_t sys_mm_k;
extern uint8_t sys_mm_l;
extern int txupload_on, katex_use_path3, katex_display_lod;
// The FRAME register value of the render target set last.
extern uint64_t cur_rt;
// The GS registers the packet writers address.
enum {
    KATEX_GS_CLAMP_1 = 8,
    KATEX_GS_TEX1_1 = 20,
    KATEX_GS_TEXFLUSH = 63,
    KATEX_GS_FRAME_1 = 76,
};

void KaTexInit(void);
void KaTexInitEx(void **buffer, int count);
void KaTexClose(void);
int KaTexCreate(struct katex_s *desc);
int KaTexCreateEx(struct katex_s *desc, void **cursor, void **end);
int KaTexCreateStream(struct katex_s *desc);
int KaTexReadNative(const char *path, void *buffer, int room, int *size);
void KaTexDestroy(int h);
uint32_t KaTexRef(int h);
uint32_t KaTexUnRef(int h);
uint32_t KaTexType(int h);
int KaTexWidth(int h);
int KaTexHeight(int h);
int KaTexHasAlpha(int h);
int KaTexAlphaBits(uint32_t type);
int KaTexPixelSize(uint32_t type);
int KaTexImgSize(uint32_t type, int width, int height);
int KaTexImgSizeMM(uint32_t type, int width, int height, int n);
int KaTexPalSize(uint32_t type);
int KaTexGetSysBuffSize(int count);
struct katex_s *KaTexReadBitmap(const char *path);
struct katex_s *KaTexReadBitmapMM(const char *path, int n);
struct katex_s *KaTexReadBitmapMMEx(const char *path, int n, void **cursor, void **end);
struct katex_s *KaTexReadBitmapMem(const void *image);
int KaTexGetPointers(int h, struct katexslot_s **slot, struct kaps2tex_s **ps2tex);
int KaTexReserve(int size);
int KaTexUnReserve(void);
int KaTexFlushTemp(void);
void KaTexAssignTempAddr(int h);
void KaTexAssignAddr(int h, int addr);
void KaTexCloneTempAddr(int h, int src);
int KaTexGetReqSize(int h, int level);
int KaTexGetTextAddr(int h);
void KaTexPalChange(int h);
// Writes an in-use texture's console record back (header, palette chunk,
// level chunks as each flag asks); returns the bytes written.
int KaTexRecoverNativeData(int h, void *buffer, int size);
int KaTexRecoverNativeDataEx(int h, void *buffer, int size, int header, int palette, int levels);

// Console GS packet writers. The host never sends these packets: each keeps
// the console's checks and hands over to the (stubbed) packet builders, and
// returns the packet end, which stays where it was.
struct rndrstream_s;
uint64_t KaTexGetTex0(int h);
void *KaTexSet(void *packet, int h);
void *KaTexSetPal(void *packet, int h, int palette);
void *KaTexAccomodate(void *packet, int h);
// GS register writes of the console's render-target, depth-buffer and
// material state; each answers the packet's new end.
void *KaTexSetRenderTarget(void *packet, int rt);
void *KaTexSetZBuffer(void *packet, int zb);
void *KaTexWriteMaterialSettings(void *packet, struct kamtl_s *mtl);
// Lays the in-use textures out on debug pages and draws the given page;
// answers the number of texture slots.
int KaTexDisplayTexturePage(int page);
void KaTexAccomodateRS(struct rndrstream_s *rs, int h);
void KaTexPalChangeStreamTemp(int h);
