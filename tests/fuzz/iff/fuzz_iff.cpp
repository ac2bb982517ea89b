// Fuzzes the IFF block reader over a memory file of the input: a loader that
// walks every block, reads part of some bodies (sometimes past their end) and
// descends into others. A damaged tree must end in the engine's fatal error
// (caught here), never in a loop, an overrun or undefined behaviour.

#include <stdint.h>
#include <string.h>

#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/host/om_game.h"
#include "port/host/sdl3/om_sdl3.h"

namespace {

struct fatal_s {};

void on_fatal(const char *)
{
    throw fatal_s{};
}

void quiet(void *, int, int, const char *) {}

uint8_t g_scratch[512];

// Bit 0 of an id's first byte: the body holds blocks; its second byte: how
// many body bytes the loader reads first. A child may run past its parent's
// end (a file cut short reads so), and the parent's end then seeks back over
// bytes the child took: each such level doubles the work. The game's loaders
// nest a few levels, never a file's worth, so the walk stops at 10.
void walk(int h, int depth)
{
    while (int id = KaFileBeginBlkRead(h, 0)) {
        uint8_t b[4];
        memcpy(b, &id, 4);
        KaFileRead(h, g_scratch, b[1] * 2);
        if ((b[0] & 1) && depth < 10)
            walk(h, depth + 1);
        KaFileEndBlkRead(h);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        SDL_SetLogOutputFunction(quiet, nullptr);
        om_game_on_fatal(on_fatal);
        allow_printf = 0;
        ready = true;
    }
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    int h = KaMemFileOpen(bytes.data(), (int)size, 0);
    if (!h)
        return 0;
    blkcnt = 1;
    try {
        while (KaFilePos(h) < (int)size) {
            int id = KaFileBeginBlkRead(h, 0);
            uint8_t b[4];
            memcpy(b, &id, 4);
            KaFileRead(h, g_scratch, b[1] * 2);
            if (b[0] & 1)
                walk(h, 1);
            KaFileEndBlkRead(h);
        }
    } catch (const fatal_s &) {
    }
    KaMemFileClose(h);
    return 0;
}
