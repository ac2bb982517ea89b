// GIF packet writers that write, for tests that read back what the engine
// writes through them: begin puts a 16-byte tag at the position (bit 46 set
// with a primitive, the primitive in bits 47-57, the register count in bits
// 60-63, the register list in the second word) and answers where the data
// goes; close counts the loops of the open tag from the data written.
#include <stdint.h>
#include <string.h>

#include "kaps2/ps2dma.h"

static uint8_t *gif_open;
static int gif_nreg;

void *gsBeginGifPacket(void *at, int prim, int nreg, uint64_t regs)
{
    uint64_t lo = (uint64_t)(prim ? 1 : 0) << 46 | (uint64_t)prim << 47 | (uint64_t)nreg << 60;
    memcpy(at, &lo, 8);
    memcpy((uint8_t *)at + 8, &regs, 8);
    gif_open = (uint8_t *)at;
    gif_nreg = nreg;
    return (uint8_t *)at + 16;
}

void *gsCloseGifPacket(void *end)
{
    uint64_t lo;
    memcpy(&lo, gif_open, 8);
    lo |= (uint64_t)(((uint8_t *)end - gif_open - 16) / (16 * gif_nreg));
    memcpy(gif_open, &lo, 8);
    return end;
}
