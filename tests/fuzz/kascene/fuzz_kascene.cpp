// Fuzz target of the IFF scene reader. The input is written as the scene
// file and once more as "inc.ka", the file that an include block of the
// corpus names, so that includes (and an include of itself) are read too.
// A damaged scene must end in the engine's fatal error (caught here) or
// load and destroy cleanly; no count may allocate or read past its block.
// What a stopped read leaves allocated is given back after each input, as is
// what a destroyed scene keeps by design (its control points), so that a long
// run's memory stays flat.
#include <stddef.h>
#include <stdint.h>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/kascene.h"
#include "kacore/kamem.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "tests/fuzz/fuzz_host0.h"

namespace {

enum { FZ_SCENE_MAX = 1 << 16 };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_kascene");
        om_stub_set_continue(true);
        KaMtlInit();
        ready = true;
    }
    if (size > FZ_SCENE_MAX)
        return 0;
    fuzz_host0::file("s.ka", data, size);
    fuzz_host0::file("inc.ka", data, size);
    KaMtlRelease__retail();
    KaGobjInit();
    const int first = alloccnt;
    blkcnt = 1;
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        if (kascene_s *scene = KaSceneLoad("s.ka"))
            KaSceneDestroy(scene);
    } catch (const fuzz_host0::fatal_s &) {
        // A stopped read leaves its files open: the game thread would stop.
        for (int h = 1; h <= KAFILE_REAL_FILES; h++)
            if (om_shim_fds[h - 1])
                KaFileClose(h);
    }
    om_game_on_fatal(nullptr);
    KaGobjClose();
    KaMtlRelease__retail();
    // The blocks of this input, newest first; the material system's two
    // defaults live on into the next.
    for (KaMemHeader *h = alloc_list, *older; h && h->id >= first; h = older) {
        older = h->next;
        void *block = h + 1;
        if (block != kamtl_defaultmtl3d && block != kamtl_defaultmtl2d)
            KaMemFreeFn(block, "fuzz_kascene", __LINE__);
    }
    return 0;
}
