// Serving the dump list, the pokes and the --dump-after condition per
// delivered vblank, on the game thread inside vblank delivery.
#include "port/host/boot/om_dump.h"

#include "port/data/om_image.h"
#include "port/gameplay/om_trace.h"
#include "port/host/sdl3/om_sdl3.h"

#include <stdio.h>
#include <string.h>

void om_dump_vblank(uint32_t absolute)
{
    if (om_dump.npokes == 0 && om_dump.count == 0)
        return;
    int32_t t;
    if (!om_trace_vblank(absolute, &t))
        return;
    for (uint32_t i = 0; i < om_dump.npokes; i++) {
        om_poke_s *k = &om_dump.pokes[i];
        if (k->applied || k->vblank > t)
            continue;
        k->applied = 1;
        // One 32-bit store, and only where the host object has 4 bytes for it:
        // a store past the object, or into half of a host pointer, would
        // corrupt whatever the host keeps there.
        uint8_t *h = (uint8_t *)om_image_host(k->addr);
        if (!h) {
            fprintf(stderr, "--poke: no host object at 0x%08x\n", (unsigned)k->addr);
            fflush(stderr);
            continue;
        }
        if (!om_image_field(k->addr, 4)) {
            fprintf(stderr, "--poke: the host object at 0x%08x has no 4-byte field there\n", (unsigned)k->addr);
            fflush(stderr);
            continue;
        }
        memcpy(h, &k->value, 4);
    }
    if (om_dump.after_addr) {
        if (om_dump.anchor == -1) {
            // Read only where the four bytes are one host field: a shorter
            // object ends before them.
            const uint8_t *h = (const uint8_t *)om_image_field(om_dump.after_addr, 4);
            uint32_t v;
            if (h) {
                memcpy(&v, h, 4);
                if (v == om_dump.after_value)
                    om_dump.anchor = t;
            }
        }
        if (om_dump.anchor == -1)
            return;
        t -= om_dump.anchor;
    }
    while (om_dump.next < om_dump.count && om_dump.list[om_dump.next] <= t) {
        uint32_t i = om_dump.next++;
        if (om_dump.list[i] != t || (i > 0 && om_dump.list[i - 1] == t))
            continue;
        char err[OM_XFATAL_TEXT];
        char *path = nullptr;
        if (SDL_asprintf(&path, "%s%d.omd", om_dump.folder ? om_dump.folder : "", (int)t) < 0 || !path) {
            om_dump.failed++;
            fprintf(stderr, "dump: vblank %d: %s\n", (int)t, "out of memory");
            continue;
        }
        if (om_dump_write(path, t, absolute, om_dump.heap, err, sizeof err)) {
            om_dump.written++;
        } else {
            om_dump.failed++;
            fprintf(stderr, "dump: vblank %d: %s\n", (int)t, err);
            fflush(stderr);
        }
        SDL_free(path);
    }
    if (om_dump.count && om_dump.next == om_dump.count)
        SDL_SetAtomicInt(&om_dump.finished, 1);
}

bool om_dump_finished(void)
{
    return SDL_GetAtomicInt(&om_dump.finished) != 0;
}

uint32_t om_dump_written(uint32_t *failed)
{
    if (failed)
        *failed = om_dump.failed;
    return om_dump.written;
}
