// kaps2/ps2dma on the host: see ps2dma.h. The builders write the console's
// bytes exactly, because the render streams and the particle drawing read
// them back; only the scratchpad moves from on-chip memory to a plain array.
#include "kaps2/ps2dma.h"

#include "kacore/kaerror.h"
#include "kamath/katrig.h"

#include <string.h>

// Writes DMA tags, DIRECT blocks and particle packets into memory the caller supplies, and runs a
// small stack allocator over om_scratch. A tag or DIRECT header is written with a zero count and
// remembered in a global; the matching close measures back from the end of the data and fills the
// count in, so opening, writing data and closing must happen in that order. The particle builders
// write finished counts and leave those globals alone. LinkDmaParticalSets later turns separate
// sets into one chain.
static const char PS2DMA_SRC[] = "kaps2\\ps2dma";
enum { PS2DMA_SCRATCH_LINE = 0 };

DmaTag *om_dmatag_curr;
uint32_t *om_direct_curr;
alignas(16) uint8_t om_scratch[OM_SCRATCH_BYTES];
uint8_t *om_scratch_ptr = om_scratch;

// The low 32 bits of a host address: what a console address word can hold.
static uint32_t ps2dma_addr(const void *address)
{
    return (uint32_t)(uintptr_t)address;
}

static void ps2dma_put(void *at, uint32_t word0, uint32_t addr, uint32_t w2, uint32_t w3)
{
    // The address must be 16-byte aligned, as DmaTag requires. All four words are written, so
    // nothing old remains in the tag.
    DmaTag *t = (DmaTag *)at;
    t->tag = word0;
    t->addr = addr;
    t->data[0] = w2;
    t->data[1] = w3;
}

static void *ps2dma_tag(void *at, uint32_t id, uint32_t addr, uint32_t w2, uint32_t w3)
{
    // The count field starts at 0; vpDmaTag_Close fills it. A new tag takes over om_dmatag_curr,
    // so the one before must be closed first if it has data.
    ps2dma_put(at, id << DMATAG_ID_SHIFT, addr, w2, w3);
    om_dmatag_curr = (DmaTag *)at;
    return (uint8_t *)at + DMATAG_BYTES;
}

void *vpDmaTag_Cnt(void *at)
{
    return ps2dma_tag(at, DMATAG_CNT, 0, 0, 0);
}

void *vpDmaTag_CntEx(void *at, uint32_t w2, uint32_t w3)
{
    return ps2dma_tag(at, DMATAG_CNT, 0, w2, w3);
}

void *vpDmaTag_Next(void *at, const void *address)
{
    return ps2dma_tag(at, DMATAG_NEXT, ps2dma_addr(address), 0, 0);
}

void *vpDmaTag_RefEx(void *at, const void *address, uint32_t w2, uint32_t w3)
{
    return ps2dma_tag(at, DMATAG_REF, ps2dma_addr(address), w2, w3);
}

void *vpDmaTag_Call(void *at, const void *address)
{
    return ps2dma_tag(at, DMATAG_CALL, ps2dma_addr(address), 0, 0);
}

void *vpDmaTag_CallEx(void *at, const void *address, uint32_t w2, uint32_t w3)
{
    return ps2dma_tag(at, DMATAG_CALL, ps2dma_addr(address), w2, w3);
}

void *vpDmaTag_Ret(void *at)
{
    return ps2dma_tag(at, DMATAG_RET, 0, 0, 0);
}

void *vpDmaTag_RetEx(void *at, uint32_t w2, uint32_t w3)
{
    return ps2dma_tag(at, DMATAG_RET, 0, w2, w3);
}

void *vpDmaTag_Copy(void *at, const void *tag)
{
    // memmove allows the source tag and the destination to overlap.
    memmove(at, tag, DMATAG_BYTES);
    return (uint8_t *)at + DMATAG_BYTES;
}

void *vpDmaTag_RepointCopy(void *at, const void *tag, const void *address)
{
    // Id, count and both data words come from the source tag; the address word alone changes.
    memmove(at, tag, DMATAG_BYTES);
    ((DmaTag *)at)->addr = ps2dma_addr(address);
    return (uint8_t *)at + DMATAG_BYTES;
}

void *vpDmaTag_Close(void *end)
{
    uint32_t *w = (uint32_t *)end;
    // Padding goes a word at a time, so the end must be 4-byte aligned: an end at 0x24 gets three
    // zero words and becomes 0x30.
    while ((uintptr_t)w & (DMATAG_BYTES - 1))
        *w++ = 0;
    // With no tag open the console wrote the count to address 0; here the
    // chain is only padded.
    if (om_dmatag_curr) {
        // The 1 taken off is the tag itself: a tag at 0x100 with a padded end at 0x140 counts 4 -
        // 1 = 3.
        uint32_t qwc = (uint32_t)(((uint8_t *)w - (uint8_t *)om_dmatag_curr) / DMATAG_BYTES) - 1;
        // The id bits stay, and the count is cut to 16 bits so that a large one cannot spill into
        // them.
        om_dmatag_curr->tag = (om_dmatag_curr->tag & ~(uint32_t)DMATAG_QWC_MASK) | (qwc & DMATAG_QWC_MASK);
    }
    return w;
}

void *vtBeginDirect(void *at, int flag)
{
    uint32_t *w = (uint32_t *)at;
    *w = VIF_DIRECT | (flag ? (uint32_t)VIF_IRQ : 0u);
    // The data begins in the very next word, with no padding added here.
    om_direct_curr = w;
    return w + 1;
}

void *vtCloseDirect(void *end)
{
    // As with a tag, a close without an open block has nothing to count.
    if (om_direct_curr) {
        // The 4 bytes taken off are the header word: from 0x0C to 0x50 there are 64 bytes of data,
        // 4 quadwords. A partial quadword is not counted. The count is ORed in, so a block should
        // be closed once.
        uint32_t qwc = (uint32_t)(((uint8_t *)end - (uint8_t *)om_direct_curr - 4) / 16);
        *om_direct_curr |= qwc & 0xFFFFu;
    }
    return end;
}

static void ps2dma_put32(uint8_t *p, uint32_t v)
{
    // memcpy writes the word through a byte pointer without alignment or aliasing trouble.
    memcpy(p, &v, 4);
}

static void ps2dma_putf(uint8_t *p, float f)
{
    memcpy(p, &f, 4);
}

static uint32_t ps2dma_bits(float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

void *CreateDmaParticleSet(void *buf, int *size)
{
    // The buffer needs PTLSET_BYTES, 1072: the 16-byte tag and the 66 quadwords it counts.
    uint8_t *b = (uint8_t *)buf;
    // The builders' tags are complete as written: a chain the caller has
    // open (om_dmatag_curr) stays its to close.
    ps2dma_put(b, DMATAG_RET << DMATAG_ID_SHIFT | PTLSET_QWC, 0, 0, PTLSET_VIF1);
    memcpy(b + 16, &PTLSET_GIFTAG_LO, 8);
    memcpy(b + 24, &PTLSET_GIFTAG_HI, 8);
    for (int i = 0; i < PTLSET_PARTICLES; i++) {
        uint8_t *p = b + PTLSET_FIRST + i * PTLSET_PARTICLE_BYTES;
        static const float fresh[8] = {0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 128.0f};
        memcpy(p, fresh, sizeof fresh);
    }
    // The closing word follows the last particle, at 32 + 32 * 32 = 1056; zeros fill the rest of
    // its quadword.
    ps2dma_put32(b + PTLSET_END, PTLSET_CLOSE);
    memset(b + PTLSET_END + 4, 0, PTLSET_BYTES - PTLSET_END - 4);
    *size = PTLSET_BYTES;
    return buf;
}

void *CreateDmaPartEffectList(void *buf, int *size)
{
    uint8_t *b = (uint8_t *)buf;
    ps2dma_put(b, DMATAG_RET << DMATAG_ID_SHIFT | PTLFX_HEAD_QWC, 0, PTLFX_VIF0, PTLFX_HEAD_VIF1);
    ps2dma_put32(b + 20, 0); // the rest of this quadword is the game's
    // This tag follows the first one's single quadword, at 16 + 16 = 32. Its 132 quadwords run
    // from 48 to the end at 2160.
    ps2dma_put(b + PTLFX_BODY_TAG, DMATAG_RET << DMATAG_ID_SHIFT | PTLFX_BODY_QWC, 0, PTLFX_VIF0,
               PTLFX_BODY_VIF1);
    // Read in pairs, these are the corners of a rectangle 144 by 112.
    static const uint32_t corners[8] = {56, 72, 200, 72, 56, 184, 200, 184};
    memcpy(b + PTLFX_CORNERS, corners, sizeof corners);
    // The default look: entry i is turned by i / 128 of a turn and grows
    // with i; the low bytes of its first four words carry the colour.
    const float scale = 1.0f / 256.0f;
    for (int i = 0; i < PTLFX_NENTRIES; i++) {
        // 0x200 * i is i / 128 of a turn of 0x10000 steps, and 0x4000 more is a quarter turn,
        // which takes the cosine from the same table. The highest index used is 0xBE00.
        float a = KaTrigTable[0x4000 + 0x200 * i];
        float s = KaTrigTable[0x200 * i];
        // From entry 0 to entry 63, c goes from -512 to -1016 and e from 1024 to 2032.
        float c = (float)(-512 - 8 * i);
        float d = (float)(512 + 8 * i);
        float e = (float)(1024 + 16 * i);
        float f = (float)(-1024 - 16 * i);
        uint8_t *p = b + PTLFX_ENTRIES + i * PTLFX_ENTRY_BYTES;
        float w0 = (c * a - d * s) * 640.0f * scale;
        float w1 = c * s + d * a;
        float w2 = e * s * 640.0f * scale;
        float w3 = f * a;
        // Holds at 16 up to entry 48, then falls by one per entry, from 15 at entry 49 to 1 at
        // entry 63.
        uint32_t low3 = i < 49 ? 16u : (uint32_t)(64 - i);
        // The low byte of a float is the least significant part of its fraction, so replacing it
        // hardly moves the value. 128 - i stays between 65 and 128 and fits the byte.
        ps2dma_put32(p + 0, (ps2dma_bits(w0) & ~0xFFu) | (uint32_t)(128 - i));
        ps2dma_put32(p + 4, (ps2dma_bits(w1) & ~0xFFu) | (uint32_t)(80 - i));
        ps2dma_put32(p + 8, ps2dma_bits(w2) & ~0xFFu);
        ps2dma_put32(p + 12, (ps2dma_bits(w3) & ~0xFFu) | low3);
        ps2dma_putf(p + 16, (d * a - d * s) * 640.0f * scale);
        ps2dma_putf(p + 20, d * a + d * s);
    }
    ps2dma_put32(b + PTLFX_END, PTLFX_CLOSE);
    memset(b + PTLFX_END + 4, 0, PTLFX_BYTES - PTLFX_END - 4);
    *size = PTLFX_BYTES;
    return buf;
}

void LinkDmaParticalSets(void *sets, int n)
{
    if (n < 1)
        return;
    uint8_t *const *set = (uint8_t *const *)sets;
    for (int i = 0; i < n; i++) {
        DmaTag *t = (DmaTag *)set[i];
        bool last = i == n - 1;
        uint32_t id = last ? DMATAG_RET : DMATAG_NEXT;
        // Just the id changes, so the count written by CreateDmaParticleSet survives.
        t->tag = (t->tag & ~DMATAG_ID_MASK) | (id << DMATAG_ID_SHIFT);
        // Sets lying back to back are 1072 bytes apart, which is then the word stored here.
        t->addr = last ? 0 : (uint32_t)(set[i + 1] - set[i]);
    }
}

static uintptr_t ps2dma_up(uintptr_t v, uintptr_t to)
{
    // Rounds up to a multiple of to, which must be a power of two: 13 to 8 gives 16.
    return (v + to - 1) & ~(to - 1);
}

void *KaScratchAlloc32(uint32_t size)
{
    uintptr_t top = (uintptr_t)om_scratch_ptr;
    uintptr_t block = ps2dma_up(top, 4);
    // The link goes on the next 8-byte boundary after the block: 10 bytes from offset 0 put it at
    // 16 and the new top at 24. The top therefore stays a multiple of 8.
    uintptr_t slot = ps2dma_up(ps2dma_up(top + size, 4), 8);
    // A link at 0xFFF8 still fits, ending exactly at the 65536 bytes of the array. The test comes
    // before the link is written.
    if (slot > (uintptr_t)om_scratch + OM_SCRATCH_LAST_LINK)
        KaErrorProlog(PS2DMA_SRC, PS2DMA_SCRATCH_LINE)("KaScratchAlloc32: %u bytes overflow the scratchpad", size);
    memcpy((void *)slot, &top, sizeof top);
    om_scratch_ptr = (uint8_t *)slot + 8;
    return (void *)block;
}

void *KaScratchRelease(void)
{
    if (om_scratch_ptr == om_scratch)
        KaErrorProlog(PS2DMA_SRC, PS2DMA_SCRATCH_LINE)("KaScratchRelease: no block to release");
    uintptr_t top;
    // The link sits just below the top and holds the top from before the allocation, so one
    // release undoes the latest allocation.
    memcpy(&top, om_scratch_ptr - 8, sizeof top);
    om_scratch_ptr = (uint8_t *)top;
    return om_scratch_ptr;
}

void KaPs2InitVU(void) {}
