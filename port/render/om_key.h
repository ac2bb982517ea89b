// Identity keys: every draw command gets a 64-bit key that names what it
// draws, so that the main thread can match a command of one packet with the
// same command of the next and blend between them. A draw call opens a scope
// hashed from its object (or a name the game gives it) and its matrix; sites
// and a running command number refine it inside; repeats of one object in a
// frame are told apart by their occurrence. Game thread only.
#pragma once

#include <stdint.h>

struct om_packet_s;

typedef struct om_ik_s {
    uint64_t key_object;  // names the next drawn object when no slot is set
    uint64_t slot_object; // when not 0, replaces the key object
    uint64_t slot_value;
    uint64_t state;       // 0 outside any scope
    uint32_t site;
    uint32_t cmd_number;  // commands keyed since the site was set
    uint32_t views;       // views set since the last publish
    uint32_t frames;      // frames published
    uint8_t snap;         // the frame being built follows a camera cut
    // The scope bases seen this frame and how often (open addressing, 0 = empty).
    uint64_t *occ_keys;
    uint32_t *occ_counts;
    uint32_t occ_cap;
    uint32_t occ_used;
} om_ik_s;

extern om_ik_s om_ik;

// What a scope saves of the one around it.
typedef struct om_ik_saved_s {
    uint64_t state;
    uint32_t site;
    uint32_t cmd_number;
} om_ik_saved_s;

enum { OM_IK_OCC_START = 1024 };

// The game names the object it is about to draw (creatures, fruit, crates,
// cutscene characters, overlay objects), and clears it after.
void om_interp_key(const void *object);
// Counters and 3D text drawn at fixed places: an object and a value.
void om_interp_slot(const void *object, uint64_t value);
// A draw call's scope, hashed from its matrix and object.
void om_interp_begin(om_ik_saved_s *saved, const void *matrix, const void *object);
void om_interp_end(const om_ik_saved_s *saved);
// A site inside the scope (joint, geometry, material pass).
void om_interp_at(uint32_t a, uint32_t b, uint32_t c);
// The key of a new command of that kind; 0 for kinds never blended.
uint64_t om_interp_cmd(uint32_t kind);
// The identity of a new view of this frame: 1, 2, ...
uint32_t om_interp_view(void);
// The frame being built follows a camera cut.
void om_interp_snap(void);
// At publish: the packet's snap flag; the frame's keys end.
void om_interp_publish(struct om_packet_s *packet);
// Frames published so far.
uint32_t om_interp_frame(void);

// The mixing steps, wrapping on 64 bits.
static inline uint64_t om_ik_combine(uint64_t h, uint64_t v)
{
    return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}
static inline uint64_t om_ik_mix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return x;
}
static inline uint64_t om_ik_nonzero(uint64_t x)
{
    return x ? x : 1;
}
