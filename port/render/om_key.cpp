// Identity keys of the draw commands.
#include "port/render/om_key.h"

#include <string.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_drawcmd.h"
#include "port/render/om_packet.h"

om_ik_s om_ik;

void om_interp_key(const void *object)
{
    om_ik.key_object = (uint64_t)(uintptr_t)object;
}

void om_interp_slot(const void *object, uint64_t value)
{
    om_ik.slot_object = (uint64_t)(uintptr_t)object;
    om_ik.slot_value = value;
}

// Files a key in a table of cap entries (a power of two) that has room.
static uint32_t *om_ik_find(uint64_t *keys, uint32_t *counts, uint32_t cap, uint64_t key, bool *added)
{
    uint32_t i = (uint32_t)(key & (cap - 1));
    while (keys[i] && keys[i] != key)
        i = (i + 1) & (cap - 1);
    *added = !keys[i];
    keys[i] = key;
    return &counts[i];
}

// Doubles the occurrence table (OM_IK_OCC_START at first), re-filing its
// keys; false, the table as it was, when there is no memory.
static bool om_ik_grow(void)
{
    uint64_t cap = om_ik.occ_cap ? (uint64_t)om_ik.occ_cap * 2 : (uint64_t)OM_IK_OCC_START;
    if (cap > 0x80000000ull)
        return false;
    uint64_t *keys = (uint64_t *)SDL_calloc((size_t)cap, sizeof *keys);
    uint32_t *counts = (uint32_t *)SDL_calloc((size_t)cap, sizeof *counts);
    if (!keys || !counts) {
        SDL_free(keys);
        SDL_free(counts);
        return false;
    }
    bool added;
    for (uint32_t i = 0; i < om_ik.occ_cap; i++)
        if (om_ik.occ_keys[i])
            *om_ik_find(keys, counts, (uint32_t)cap, om_ik.occ_keys[i], &added) = om_ik.occ_counts[i];
    SDL_free(om_ik.occ_keys);
    SDL_free(om_ik.occ_counts);
    om_ik.occ_keys = keys;
    om_ik.occ_counts = counts;
    om_ik.occ_cap = (uint32_t)cap;
    return true;
}

// How often the base was seen before in this frame; 0 when the table cannot
// grow (repeats of such a draw may then share a key and blend wrongly).
static uint32_t om_ik_occurrence(uint64_t base)
{
    if ((uint64_t)om_ik.occ_used * 2 >= om_ik.occ_cap && !om_ik_grow())
        return 0;
    bool added;
    uint32_t *count = om_ik_find(om_ik.occ_keys, om_ik.occ_counts, om_ik.occ_cap, base, &added);
    if (added)
        om_ik.occ_used++;
    return (*count)++;
}

void om_interp_begin(om_ik_saved_s *saved, const void *matrix, const void *object)
{
    saved->state = om_ik.state;
    saved->site = om_ik.site;
    saved->cmd_number = om_ik.cmd_number;
    uint64_t a = (uint64_t)(uintptr_t)object;
    if (om_ik.state) {
        // A draw inside a draw: refined by where it happens and what it draws.
        om_ik.state = om_ik_nonzero(om_ik_mix(om_ik_combine(om_ik_mix(om_ik_combine(om_ik.state, om_ik.site)), a)));
    } else {
        uint64_t base;
        if (om_ik.slot_object)
            base = om_ik_nonzero(
                om_ik_mix(om_ik_combine(om_ik_mix(om_ik_combine(2, om_ik.slot_object)), om_ik.slot_value)));
        else
            base = om_ik_nonzero(om_ik_mix(om_ik_combine(
                om_ik_mix(om_ik_combine(om_ik_mix(om_ik_combine(1, om_ik.key_object)), (uint64_t)(uintptr_t)matrix)),
                a)));
        om_ik.state = om_ik_nonzero(om_ik_mix(om_ik_combine(base, om_ik_occurrence(base))));
    }
    om_ik.site = 0;
    om_ik.cmd_number = 0;
}

void om_interp_end(const om_ik_saved_s *saved)
{
    om_ik.state = saved->state;
    om_ik.site = saved->site;
    om_ik.cmd_number = saved->cmd_number;
}

void om_interp_at(uint32_t a, uint32_t b, uint32_t c)
{
    om_ik.site = (uint32_t)om_ik_mix(om_ik_combine(om_ik_mix(om_ik_combine(a, b)), c));
    om_ik.cmd_number = 0;
}

uint64_t om_interp_cmd(uint32_t kind)
{
    // Clears, rectangles, targets, shadow volumes and wave tables are drawn
    // as they are, never blended.
    static const bool unkeyed[OM_CMD_KINDS] = {false, false, true, true, false, true,
                                               false, false, false, true, true};
    if (!om_ik.state || (kind < OM_CMD_KINDS && unkeyed[kind]))
        return 0;
    uint64_t key = om_ik_nonzero(om_ik_mix(
        om_ik_combine(om_ik_mix(om_ik_combine(om_ik_mix(om_ik_combine(om_ik.state, om_ik.site)), om_ik.cmd_number)),
                      kind)));
    om_ik.cmd_number++;
    return key;
}

uint32_t om_interp_view(void)
{
    return ++om_ik.views;
}

void om_interp_snap(void)
{
    om_ik.snap = 1;
}

void om_interp_publish(om_packet_s *packet)
{
    packet->snap = om_ik.snap;
    om_ik.frames++;
    om_ik.snap = 0;
    om_ik.views = 0;
    if (om_ik.occ_used) {
        memset(om_ik.occ_keys, 0, (size_t)om_ik.occ_cap * sizeof *om_ik.occ_keys);
        memset(om_ik.occ_counts, 0, (size_t)om_ik.occ_cap * sizeof *om_ik.occ_counts);
        om_ik.occ_used = 0;
    }
}

uint32_t om_interp_frame(void)
{
    return om_ik.frames;
}
