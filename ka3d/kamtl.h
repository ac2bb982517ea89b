// Materials.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/karndr.h"

// A material effect's parameter: a number, or an address that the console
// code fills in and that is never translated.
union kafx_u {
    uint32_t value; // 0
    void *ptr;      // 0
};
OM_LAYOUT(union kafx_u, 4, 4, 8, 8);

// The attribute word: 64 bits kept as two words, so that the record keeps the
// console's 4-byte alignment at offset 364. w0 holds bits 0-31, w1 bits 32-63.
struct kamtlattrib_s {
    uint32_t w0; // 0
    uint32_t w1; // 4
};
OM_LAYOUT(struct kamtlattrib_s, 8, 4, 8, 4);

// The state area's layout, as byte offsets into the record.
enum {
    KAMTL_STATE_SIZE = 288,   // bytes 0-287: state block, colour, VU attribute block
    KAMTL_COLOUR_OFS = 16,    // diffuse and alpha x 128.0, four floats
    KAMTL_VUATTR_OFS = 32,    // the VU attribute block (texture animation)
    KAMTL_UVSCROLL_OFS = 68,  // U and V scroll x4096, two ints (the block's tenth and eleventh words)
    KAMTL_DISC_RECORD = 84,   // bytes of the older scene files' material record
    KAMTL_PRIORITY_NEW = 32767,
    KAMTL_MPG_LIT = 61,       // microprogram numbers
    KAMTL_MPG_XFORMUV = 62,
    KAMTL_MPG_UNLIT = 60,
    KAMTL_MPG_UVANIM = 124,
};

// The attribute word's fields as this unit reads and writes them.
#define KAMTL_ATTRIB_NEW 0x133FD00010ull
#define KAMTL_A_ALPHAMODE 0x0000000Full   // bits 0-3, 0 opaque
#define KAMTL_A_FILTER_SHIFT 4            // bits 4-5, 2 mipmapped
#define KAMTL_A_FILTER (3ull << 4)
#define KAMTL_A_MPG_SHIFT 6               // bits 6-7, 1 the UV-transform microprogram
#define KAMTL_A_NOZWRITE (1ull << 14)
#define KAMTL_A_NOZTEST (1ull << 15)
#define KAMTL_A_LIGHT_SHIFT 16            // bits 16-17, lighting mode
#define KAMTL_A_LIGHT (3ull << 16)
#define KAMTL_A_COLOURVAR (1ull << 18)
#define KAMTL_A_AFAIL_SHIFT 32            // bits 32-33
#define KAMTL_A_AFAIL (3ull << 32)
#define KAMTL_A_ZSORT (1ull << 35)
#define KAMTL_A_DISC (1ull << 36)

struct kamtl_s {
    om_u128 state;                // 0: the state block (16 bytes)
    uint8_t area16[272];          // 16: colour x128, VU attribute block, cleared words
    uint16_t inuse : 1;           // 288, bit 0
    uint16_t pool : 1;            // 288, bit 1: a slot of the pool
    uint16_t heap : 1;            // 288, bit 2: a block of the engine heap
    uint16_t zupd : 1;            // 288, bit 3: depth writes on
    uint16_t flag4 : 1;           // 288, bit 4
    uint16_t mode : 8;            // 288, bits 5 to 12
    uint8_t raw290[2];            // 290
    struct rndrstream_s rs;       // 292 (host 296)
    union variptr_u vuattr;       // 348 (host 384)
    struct kamtl_s *snext;        // 352 (host 392)
    struct kamtl_s *slast;        // 356 (host 400)
    struct kamtl_s *next;         // 360 (host 408)
    struct kamtlattrib_s attrib;  // 364 (host 416)
    uint32_t attribx[3];          // 372 (host 424): the disc record's bytes 12 to 23
    float diffuse[3];             // 384 (host 436)
    union kafx_u fx1;             // 396 (host 448)
    union kafx_u fx2;             // 400 (host 456)
    union kafx_u fx3;             // 404 (host 464)
    union kafx_u fx4;             // 408 (host 472)
    uint32_t prealpha;            // 412 (host 480): the disc record's bytes 72 to 75
    float alpha;                  // 416 (host 484)
    int32_t tid;                  // 420 (host 488)
    int32_t priority;             // 424 (host 492)
    int16_t mm_k;                 // 428 (host 496)
    uint8_t mm_l;                 // 430 (host 498)
    uint8_t uvmode;               // 431 (host 499): low nibble U mode, high nibble V mode
    float uval;                   // 432 (host 500)
    float vval;                   // 436 (host 504)
    float ufreq;                  // 440 (host 508)
    float vfreq;                  // 444 (host 512)
    void *callback;               // 448 (host 520)
    uint8_t cbbytes[8];           // 452 (host 528): [1] water type, [2] forced-material entry
    union variptr_u callbackdata; // 460 (host 536)
};
OM_LAYOUT(struct kamtl_s, 464, 16, 544, 16);

struct kamtlrect_s {
    uint8_t raw0[36];    // 0
    struct kamtl_s *mtl; // 36 (host 40)
};
OM_LAYOUT(struct kamtlrect_s, 40, 4, 48, 8);

// ---- the unit -----------------------------------------------------------------

// Called by loaders for each material read, with its texture handle; 0 lets
// the loader update the material.
typedef int (*KaMtlReadEventFn)(struct kamtl_s *mtl, int tid);

extern struct kamtl_s *smlist;     // the sorted list's head
extern struct kamtl_s *mtl_store;  // the pool, or none
extern int mtl_allocmax;           // pool slots; 0 = materials come from the heap
extern int mtl_allocix;            // the pool slot used last
extern struct kamtl_s *kamtl_defaultmtl3d;
extern struct kamtl_s *kamtl_defaultmtl2d;
extern KaMtlReadEventFn KaMtlReadEvent;
extern int kamtl_lighting_disabled;
extern int kamtl_force_colour;
extern int kamtl_force_lit;
extern int kamtl_force_mipmap;
extern int kamtl_force_mtlsize;
extern float sinetime;             // the animation clock, seconds

// The attribute word as one 64-bit value.
static inline uint64_t kamtl_attrib(const struct kamtl_s *m)
{
    return (uint64_t)m->attrib.w1 << 32 | m->attrib.w0;
}
static inline void kamtl_set_attrib(struct kamtl_s *m, uint64_t a)
{
    m->attrib.w0 = (uint32_t)a;
    m->attrib.w1 = (uint32_t)(a >> 32);
}

void KaMtlInit(void);
void KaMtlInitEx(void **freeptr, int count);
void KaMtlClose(void);
void KaMtlRelease__retail(void);
struct kamtl_s *KaMtlCreate(int count);
struct kamtl_s *KaMtlAlloc(void);
void KaMtlCreateDefault(void);
void KaMtlAdd(struct kamtl_s *mtl);
void KaMtlInsert(struct kamtl_s *mtl);
void KaMtlRemove(struct kamtl_s *mtl);
void KaMtlDestroy(struct kamtl_s *mtl);
void KaMtlUpdateEx(struct kamtl_s *mtl, int flags);
void KaMtlUpdate(struct kamtl_s *mtl);
void KaMtlUpdateAll(void);
struct kamtl_s *KaMtlIterate(int first);
void KaMtlAnimate(float dt);
struct kamtl_s *KaMtlRead(int file);
int KaMtlWrite(int file, struct kamtl_s *mtl);
int KaMtlValid(struct kamtl_s *mtl);
int KaMtlGetZupd(struct kamtl_s *mtl);
struct kamtl_s *KaMtlGetStateBlockDma(struct kamtl_s *mtl);
int KaMtlGetSysBuffSize(int count);
KaMtlReadEventFn KaMtlReadEventSetHandler(KaMtlReadEventFn handler);
int KaMtlReadEventDefault(struct kamtl_s *mtl, int tid);
int KaMtlDisplayMtl(int n);

// The state area: the state block, the colour x128 and the VU attribute
// block, with vuattr pointed at the latter; keep leaves the block's old
// animation bytes. Returns 1.
int CreateStateBlock(struct kamtl_s *mtl, int keep);
// Moves every listed material's draw records, in list order, onto the
// material-sorted stream.
void KaMtlBuildRenderList(void);
