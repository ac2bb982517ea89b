// DMA tags, GIF tags and GS registers; kaps2/ps2dma, the console packet
// builders the engine still writes its chains with, and the scratchpad.
// Nothing built here is sent anywhere: the port's own code reads the bytes
// back (render streams, particle drawing). Game thread only.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

// A source-chain tag of the console's DMA controller.
struct alignas(16) DmaTag {
    uint32_t tag;     // 0: bits 0-15 quadwords after the tag, bits 28-30 its id
    uint32_t addr;    // 4: address word (particle sets: byte offset to the next set)
    uint32_t data[2]; // 8: two data words, vector-unit interface codes
};
OM_LAYOUT(struct DmaTag, 16, 16, 16, 16);

struct GifTag {
    int64_t raw[2]; // 0
};
OM_LAYOUT(struct GifTag, 16, 8, 16, 8);

struct GsZbufReg {
    int64_t raw; // 0
};
OM_LAYOUT(struct GsZbufReg, 8, 8, 8, 8);

struct KaPs2GsReg {
    int64_t raw[2]; // 0
};
OM_LAYOUT(struct KaPs2GsReg, 16, 8, 16, 8);

// Tag ids (bits 28-30 of the first word) and the count field.
enum {
    DMATAG_ID_SHIFT = 28,
    DMATAG_ID_MASK = 0x70000000u,
    DMATAG_QWC_MASK = 0xFFFFu,
    DMATAG_CNT = 1,
    DMATAG_NEXT = 2,
    DMATAG_REF = 3,
    DMATAG_CALL = 5,
    DMATAG_RET = 6,
    DMATAG_BYTES = 16,
};

// The vector-unit interface's DIRECT code; bit 31 asks for an interrupt.
enum : uint32_t { VIF_DIRECT = 0x50000000u, VIF_IRQ = 0x80000000u };

// A particle set: a RET tag, a GIF tag, 32 particles and a closing word.
enum {
    PTLSET_PARTICLES = 32,
    PTLSET_PARTICLE_BYTES = 32,
    PTLSET_QWC = 66,                 // quadwords after the tag
    PTLSET_FIRST = 32,               // the first particle
    PTLSET_END = 1056,               // the closing word
    PTLSET_BYTES = 1072,
};
static const uint32_t PTLSET_VIF1 = 0x6C418000u;          // tag data word 3
static const uint64_t PTLSET_GIFTAG_LO = 0x9002400000008020ull;
static const uint64_t PTLSET_GIFTAG_HI = 0x0000000535353531ull;
static const uint32_t PTLSET_CLOSE = 0x17000000u;

// A particle effect list: a RET tag over one quadword of the effect's
// values, a RET tag over the corners and 64 entries of the look by age.
enum {
    PTLFX_HEAD_QWC = 1,
    PTLFX_BODY_TAG = 32,
    PTLFX_BODY_QWC = 132,
    PTLFX_CORNERS = 48,
    PTLFX_ENTRIES = 96,
    PTLFX_NENTRIES = 64,
    PTLFX_ENTRY_BYTES = 32,
    PTLFX_END = 2144,
    PTLFX_BYTES = 2160,
};
static const uint32_t PTLFX_VIF0 = 0x11000000u;      // data word 2 of both tags
static const uint32_t PTLFX_HEAD_VIF1 = 0x6C01003Cu; // data word 3 of the first
static const uint32_t PTLFX_BODY_VIF1 = 0x6C83003Du; // and of the second
static const uint32_t PTLFX_CLOSE = 0x14000302u;

// The console's on-chip scratchpad: a stack of blocks, each followed by an
// 8-byte link to the top before it.
enum { OM_SCRATCH_BYTES = 65536, OM_SCRATCH_LAST_LINK = 0xFFF8 };

extern struct DmaTag *om_dmatag_curr; // the last tag written, completed by vpDmaTag_Close
extern uint32_t *om_direct_curr;      // the open DIRECT word
extern uint8_t om_scratch[OM_SCRATCH_BYTES];
extern uint8_t *om_scratch_ptr; // the top of the scratchpad stack

// Tags. Each writes 16 bytes at at, remembers them as om_dmatag_curr and
// returns at + 16. The host never follows an address word: a host address
// keeps its low 32 bits there.
void *vpDmaTag_Cnt(void *at);
void *vpDmaTag_CntEx(void *at, uint32_t w2, uint32_t w3);
void *vpDmaTag_Next(void *at, const void *address);
void *vpDmaTag_RefEx(void *at, const void *address, uint32_t w2, uint32_t w3);
void *vpDmaTag_Call(void *at, const void *address);
void *vpDmaTag_CallEx(void *at, const void *address, uint32_t w2, uint32_t w3);
void *vpDmaTag_Ret(void *at);
void *vpDmaTag_RetEx(void *at, uint32_t w2, uint32_t w3);
// Copy a tag to at (the second with its address word replaced) and return
// at + 16; om_dmatag_curr stays.
void *vpDmaTag_Copy(void *at, const void *tag);
void *vpDmaTag_RepointCopy(void *at, const void *tag, const void *address);
// Pads a word-aligned end with zero words to the next 16-byte boundary and
// writes the quadwords from the last tag to there (the tag not counted)
// into its count; returns the padded end.
void *vpDmaTag_Close(void *end);

// DIRECT blocks: a header word whose low 16 bits count the quadwords after it.
void *vtBeginDirect(void *at, int flag);
void *vtCloseDirect(void *end);

// GIF packets: no host body (stubs that report their first call and give no
// packet, so their callers stop writing). On the console, begin writes a GIF
// tag for the primitive (0 for none) and the register list (nreg registers,
// 4 bits each) at at and answers where the data goes; close stores the loop
// count and answers the end.
void *gsBeginGifPacket(void *at, int prim, int nreg, uint64_t regs);
void *gsCloseGifPacket(void *end);

// The console render, face-on and skin streams of a geometry object read
// from a node scene: no host body (stubs that report their first call and
// build nothing); the port draws from its own decoded meshes.
struct kagobj_s;
int KaPs2CreateRenderStream(struct kagobj_s *gobj);
int KaPs2CreateFaceOn(struct kagobj_s *gobj);
int KaPs2CreateSkin(struct kagobj_s *gobj);

// Particles. The builders return buf and store the bytes used in *size.
void *CreateDmaParticleSet(void *buf, int *size);
void *CreateDmaPartEffectList(void *buf, int *size);
// sets: an array of n set pointers, chained in array order (NEXT tags with
// the byte offset to the next set), the last one ending the chain (RET).
// The offset word has 32 bits: sets are carved from one buffer.
void LinkDmaParticalSets(void *sets, int n);

// Scratchpad blocks, released in reverse order; a block is not cleared.
void *KaScratchAlloc32(uint32_t size);
void *KaScratchRelease(void);

// The vector units need no set-up on the host.
void KaPs2InitVU(void);
