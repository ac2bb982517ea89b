// Fuzz target of the buggies' path loader and of the poses drawn from what it
// loaded. The input's first byte sets how much level memory is left (in
// 8-byte steps), the second a buggy's path time; the rest is the path file.
// A file larger than the memory left must end in the game's fatal error
// (caught here) with nothing written; an accepted one must report the whole
// records it holds and pose the buggy inside the positions a record can
// encode, at any path time.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "game/jeep.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_game.h"
#include "tests/fuzz/fuzz_host0.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

const uint8_t GUARD = 0xA5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_buggy");
        KaTrigInit();
        SDL_strlcpy(LevelFileName, "fz", sizeof LevelFileName);
        ready = true;
    }
    if (size < 2 || size > (1u << 16))
        return 0;
    const size_t room = (size_t)data[0] * 8;
    const float when = (float)data[1] * 0.05f - 1.0f;
    const size_t bytes = size - 2;
    fuzz_host0::file("fz.Ai2", data + 2, bytes);
    std::vector<uint8_t> memory(room + 64, GUARD);
    om_game_on_fatal(fuzz_host0::on_fatal);
    bool refused = false;
    void *end = nullptr;
    try {
        end = LoadBuggyPath(memory.data(), memory.data() + room, 2);
    } catch (const fuzz_host0::fatal_s &) {
        refused = true;
    }
    om_game_on_fatal(nullptr);
    for (size_t k = room; k < memory.size(); k++)
        check(memory[k] == GUARD);
    if (refused) {
        check(bytes > room);
        for (size_t k = 0; k < room; k++)
            check(memory[k] == GUARD);
        return 0;
    }
    check(bytes <= room);
    check(BuggyDataMax[2] == (int32_t)(bytes / sizeof(BUGGYDATA)));
    check((uint8_t *)end == memory.data() + bytes);
    ENEMYJEEP &b = EnemyJeep[2];
    memset(&b, 0, sizeof b);
    for (float t : {0.0f, when, 1.0e6f}) {
        b.pathtime = t;
        kamtx_s m;
        const int posed = PoseEnemyJeep(&b, &m);
        check(posed == (BuggyDataMax[2] > 0 ? 1 : 0));
        if (!posed || t < 0.0f)
            continue;
        check(b.pos.x >= -256.0f && b.pos.x <= 256.0f);
        check(b.pos.y >= -2.0f && b.pos.y <= 2.0f);
        check(b.pos.z >= 380.0f - 409.6f && b.pos.z <= 380.0f + 409.6f);
    }
    BuggyDataMax[2] = 0;
    BuggyData[2] = nullptr;
    return 0;
}
