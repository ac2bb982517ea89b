// Fuzz target of the texture-animation assembler and processor. The input's
// first byte chooses the form of the rest (bit 0 clear: script text; set: a
// program file) and its second the signals set each frame. Two environments
// of the program, on an eight-entry texture table, run a few frames. Damaged
// scripts and programs must end in the engine's fatal error (caught here) or
// run; a frame must always end, and no table or code read may leave its
// array.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ka3d/kamtl.h"
#include "ka3d/katexanm.h"
#include "port/host/om_game.h"
#include "tests/fuzz/fuzz_host0.h"

namespace {

enum {
    FZ_TA_MAX = 1 << 16,
    FZ_TA_ARENA = KATEXANIM_PROG_HEADER + 2 * 65536 + FZ_TA_MAX, // the assembler's code length is 16 bits
    FZ_TA_TIDS = 8,
    FZ_TA_FRAMES = 16,
};

alignas(16) uint8_t g_arena[FZ_TA_ARENA];
alignas(16) kamtl_s g_mtl[2];

// The assembler's parser holds the script open while it runs; a fatal error
// leaves it open. The shim hands out the lowest free descriptor, so the one
// it will take is known beforehand.
int next_handle(const char *name)
{
    int h = KaFileOpen(name, 0);
    if (h)
        KaFileClose(h);
    return h;
}

katexanimprog_s *program(const uint8_t *data, size_t size, bool image)
{
    void *free = g_arena;
    const char *name = image ? "p.bin" : "a.txt";
    fuzz_host0::file(name, data, size);
    if (image)
        return KaTexAnimProgRead(&free, name);
    int h = next_handle(name);
    try {
        return KaTexAnimProgReadScript(&free, name);
    } catch (const fuzz_host0::fatal_s &) {
        if (h)
            KaFileClose(h);
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_texanm");
        ready = true;
    }
    if (size < 2 || size - 2 > FZ_TA_MAX)
        return 0;
    KaTexAnimProgSysInit();
    memset(nta_labels, 0, sizeof nta_labels);
    om_game_on_fatal(fuzz_host0::on_fatal);
    katexanimprog_s *p = program(data + 2, size - 2, data[0] & 1);
    if (p) {
        // Exactly the table's entries on the heap: a read outside it is seen.
        std::vector<int16_t> tids(FZ_TA_TIDS);
        for (int i = 0; i < FZ_TA_TIDS; i++)
            tids[i] = (int16_t)(100 + i);
        memset(g_mtl, 0, sizeof g_mtl);
        katexanim_s anims[2] = {};
        for (int i = 0; i < 2; i++) {
            anims[i].env = KaTexAnimEnvCreate(nullptr, &g_mtl[i], tids.data(), FZ_TA_TIDS, p);
            anims[i].succ = i == 0 ? &anims[1] : nullptr;
        }
        KaTexAnimAddList(&anims[0]);
        try {
            for (int f = 0; f < FZ_TA_FRAMES; f++) {
                uint32_t s = data[1];
                KaTexAnimSetSignals((s << (f % 24)) | (f & 1 ? s >> 3 : 0));
                KaTexAnimProcess();
                // The current index may be any number; the material only
                // ever shows an entry of the table.
                for (int i = 0; i < 2; i++)
                    if (g_mtl[i].tid && (g_mtl[i].tid < 100 || g_mtl[i].tid >= 100 + FZ_TA_TIDS))
                        abort();
            }
        } catch (const fuzz_host0::fatal_s &) {
        }
        KaTexAnimRemoveList(&anims[0]);
        for (katexanim_s &a : anims)
            KaTexAnimEnvDestroy(a.env);
    }
    om_game_on_fatal(nullptr);
    return 0;
}
