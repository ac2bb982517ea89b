// Fuzz target of the level-object file reader. The input is both the file
// and the script read from it: each byte of the file, read in turn, picks
// the next read (a byte, a short, an int, a float or a run of up to 8 KiB),
// so reads land at every offset, across blocks and past the end. Every
// byte read from inside the file must be the file's byte at that offset
// (past the end the buffer holds what it held before, as on the console).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "gamelib/edfile.h"
#include "tests/fuzz/fuzz_host0.h"

namespace {

void quiet(void *, int, int, const char *) {}

bool same(const uint8_t *data, size_t size, size_t i, uint8_t got)
{
    return i >= size || data[i] == got;
}

uint8_t at(const uint8_t *data, size_t size, size_t i)
{
    return i < size ? data[i] : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_edfile");
        SDL_SetLogOutputFunction(quiet, nullptr);
        allow_printf = 0;
        ready = true;
    }
    if (size == 0 || size > (1u << 18))
        return 0;
    fuzz_host0::file("fz.obj", data, size);
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    if (EdFileOpen("fz.obj", EDFILE_READ) != 1)
        abort();
    size_t pos = 0, op = 0;
    std::vector<uint8_t> run(8192);
    while (pos < size + 64 && op < 4096) {
        uint8_t pick = at(data, size, op++);
        size_t n;
        uint8_t got[4] = {};
        switch (pick % 5) {
        case 0: {
            int v = EdFileReadChar();
            got[0] = (uint8_t)v;
            n = 1;
            break;
        }
        case 1: {
            uint16_t v = (uint16_t)EdFileReadShort();
            memcpy(got, &v, 2);
            n = 2;
            break;
        }
        case 2: {
            int32_t v = EdFileReadInt();
            memcpy(got, &v, 4);
            n = 4;
            break;
        }
        case 3: {
            float v = EdFileReadFloat();
            memcpy(got, &v, 4);
            n = 4;
            break;
        }
        default:
            n = (size_t)pick * 32 + 1;
            EdFileRead(run.data(), (int)n);
            for (size_t i = 0; i < n; i++)
                if (!same(data, size, pos + i, run[i]))
                    abort();
            pos += n;
            continue;
        }
        for (size_t i = 0; i < n; i++)
            if (!same(data, size, pos + i, got[i]))
                abort();
        pos += n;
    }
    if (EdFileClose() != 1)
        abort();
    return 0;
}
