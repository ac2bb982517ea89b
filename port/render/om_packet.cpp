// Frame packets and their four slots. The lock is held only for the index
// swaps (and the job queue's edits); a packet is filled and drawn outside it,
// its contents handed over by the swap alone.
#include "port/render/om_packet.h"

#include <string.h>

om_packet_s om_slots[OM_PACKET_SLOTS];
uint32_t om_building = 0, om_ready = 1, om_drawing = 2, om_drew = 3;
uint64_t om_seq;
uint8_t om_fresh;
SDL_Mutex *om_lock;
SDL_InitState om_lock_init;

void om_lock_take(void)
{
    if (SDL_ShouldInit(&om_lock_init)) {
        om_lock = SDL_CreateMutex();
        // Without a mutex the next caller tries again.
        SDL_SetInitialized(&om_lock_init, om_lock != nullptr);
    }
    if (om_lock)
        SDL_LockMutex(om_lock);
}

void om_lock_give(void)
{
    if (om_lock)
        SDL_UnlockMutex(om_lock);
}

bool om_packet_grow(void **data, uint32_t *capacity, uint32_t count, uint32_t n, size_t size)
{
    uint64_t need = (uint64_t)count + n;
    if (n == 0 || need <= *capacity)
        return true;
    // The counts are 32-bit: an array never holds more than UINT32_MAX elements.
    if (need > UINT32_MAX)
        return false;
    uint64_t cap = *capacity ? (uint64_t)*capacity * 2 : (uint64_t)OM_PACKET_START;
    while (cap <= need - 1)
        cap *= 2;
    if (cap > UINT32_MAX)
        cap = UINT32_MAX;
    if (cap > SIZE_MAX / size)
        return false;
    void *grown = SDL_realloc(*data, (size_t)cap * size);
    if (!grown)
        return false;
    *data = grown;
    *capacity = (uint32_t)cap;
    return true;
}

// n elements of size bytes at the array's end; none when it cannot grow.
static void *om_packet_append(om_packet_array_s *a, uint32_t n, size_t size, uint32_t *first)
{
    if (!om_packet_grow(&a->data, &a->capacity, a->count, n, size))
        return nullptr;
    if (first)
        *first = a->count;
    if (!a->data)
        return nullptr; // n = 0 on an array that never grew: no element to give
    void *at = (uint8_t *)a->data + (size_t)a->count * size;
    a->count += n;
    return at;
}

om_packet_s *om_packet_building(void)
{
    // Only the game thread changes om_building (under the lock, at publish).
    return &om_slots[om_building];
}

om_cmd_s *om_packet_cmd(om_packet_s *p)
{
    om_cmd_s *c = (om_cmd_s *)om_packet_append(&p->commands, 1, sizeof(om_cmd_s), nullptr);
    if (c)
        memset(c, 0, sizeof *c);
    return c;
}

om_view_s *om_packet_view(om_packet_s *p, uint32_t *index)
{
    return (om_view_s *)om_packet_append(&p->views, 1, sizeof(om_view_s), index);
}

om_packet_mtl_s *om_packet_mtl(om_packet_s *p, uint32_t *index)
{
    return (om_packet_mtl_s *)om_packet_append(&p->materials, 1, sizeof(om_packet_mtl_s), index);
}

om_light_s *om_packet_light(om_packet_s *p, uint32_t *index)
{
    return (om_light_s *)om_packet_append(&p->lights, 1, sizeof(om_light_s), index);
}

om_ptllist_s *om_packet_ptllist(om_packet_s *p, uint32_t *index)
{
    return (om_ptllist_s *)om_packet_append(&p->ptllists, 1, sizeof(om_ptllist_s), index);
}

om_zclut_s *om_packet_zclut(om_packet_s *p, uint32_t *index)
{
    return (om_zclut_s *)om_packet_append(&p->zcluts, 1, sizeof(om_zclut_s), index);
}

om_waves_s *om_packet_waves(om_packet_s *p, uint32_t *index)
{
    return (om_waves_s *)om_packet_append(&p->waves, 1, sizeof(om_waves_s), index);
}

uint32_t *om_packet_idx(om_packet_s *p, uint32_t n, uint32_t *first)
{
    return (uint32_t *)om_packet_append(&p->indices, n, sizeof(uint32_t), first);
}

kamtx_s *om_packet_joints(om_packet_s *p, uint32_t n, uint32_t *first)
{
    return (kamtx_s *)om_packet_append(&p->joints, n, sizeof(kamtx_s), first);
}

float *om_packet_weights(om_packet_s *p, uint32_t n, uint32_t *first)
{
    return (float *)om_packet_append(&p->weights, n, sizeof(float), first);
}

om_vert_s *om_packet_verts(om_packet_s *p, uint32_t n, uint32_t *first)
{
    return (om_vert_s *)om_packet_append(&p->verts, n, sizeof(om_vert_s), first);
}

om_ptl_s *om_packet_ptls(om_packet_s *p, uint32_t n, uint32_t *first)
{
    return (om_ptl_s *)om_packet_append(&p->ptls, n, sizeof(om_ptl_s), first);
}

void om_packet_reset(om_packet_s *p)
{
    p->sequence = 0;
    p->vblank_count = 0;
    p->edges = 0;
    p->snap = 0;
    om_packet_array_s *arrays[] = {&p->commands, &p->views, &p->materials, &p->lights,
                                   &p->indices,  &p->joints, &p->weights,  &p->verts,
                                   &p->ptllists, &p->ptls,   &p->zcluts,   &p->waves};
    for (om_packet_array_s *a : arrays)
        a->count = 0;
}

uint64_t om_packet_publish(uint32_t vblank_count)
{
    om_lock_take();
    uint64_t seq = ++om_seq;
    om_packet_s *p = &om_slots[om_building];
    p->sequence = seq;
    p->vblank_count = vblank_count;
    uint32_t was_ready = om_ready;
    om_ready = om_building;
    om_building = was_ready;
    om_fresh = 1;
    om_lock_give();
    // The packet now building is the one that was ready: when nobody took it,
    // it is dropped here, so the newest publish always wins.
    om_packet_reset(&om_slots[om_building]);
    return seq;
}

const om_packet_s *om_packet_take_pair(const om_packet_s **previous)
{
    om_lock_take();
    if (om_fresh) {
        uint32_t drew = om_drew;
        om_drew = om_drawing;
        om_drawing = om_ready;
        om_ready = drew;
        om_fresh = 0;
    }
    const om_packet_s *newest = &om_slots[om_drawing];
    const om_packet_s *prev = &om_slots[om_drew];
    om_lock_give();
    if (previous)
        *previous = prev->sequence ? prev : nullptr;
    return newest->sequence ? newest : nullptr;
}

const om_packet_s *om_packet_take(void)
{
    return om_packet_take_pair(nullptr);
}

uint8_t om_packet_cmd_kind(const om_packet_s *packet, uint32_t i)
{
    return om_packet_cmds(packet)[i].kind;
}
