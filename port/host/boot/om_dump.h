// State dumps and pokes: the dump list, 32-bit pokes into the game's globals
// and the --dump-after condition, all served per delivered vblank on the game
// thread (om_dump_vblank, called by the vblank delivery before the handlers);
// and the ".omd" writer, which converts every global and every record reachable
// from them back to the console layout with pointers as relocations.
#pragma once

#include "port/data/om_heap.h"

#include <stddef.h>
#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_DUMP_LIST_MAX = 512,
    OM_POKE_MAX = 64,
};

// The ".omd" format (little-endian).
#define OM_DUMP_MAGIC "OMPS2V1" // followed by a zero byte: 8 bytes
enum : uint32_t {
    OM_DUMP_KIND_IMAGE = 0, // a global or root of the data image
    OM_DUMP_KIND_SUPER = 1, // a range inside the game's superbuffer
    OM_DUMP_KIND_HOST = 2,  // memory without a console address
    OM_DUMP_EXTERNAL = 0x80000000u, // relocation target: + index into the external addresses
    OM_DUMP_END = 0xFFFFFFFFu,      // after the last object
};


// The dump list and pokes, shared by the parsers and the per-vblank service.
typedef struct om_poke_s {
    int32_t vblank;
    uint32_t addr;
    uint32_t value;
    uint8_t applied;
} om_poke_s;

typedef struct om_dump_s {
    int32_t list[OM_DUMP_LIST_MAX]; // sorted ascending, repeats allowed
    uint32_t count, next;
    char *folder; // ends in a separator
    bool heap;
    uint32_t written, failed;
    om_poke_s pokes[OM_POKE_MAX];
    uint32_t npokes;
    uint32_t after_addr, after_value; // --dump-after; address 0: none
    int32_t anchor;                   // -1 until the condition is met
    SDL_AtomicInt finished;
} om_dump_s;

extern om_dump_s om_dump;

bool om_dump_start(const char *list, const char *folder, bool heap);
bool om_poke_start(const char *text);
bool om_dump_after(const char *text);
uint32_t om_poke_addr(const char *text, size_t len);
void om_dump_vblank(uint32_t absolute);
bool om_dump_finished(void);
uint32_t om_dump_written(uint32_t *failed);
bool om_dump_write(const char *path, int32_t vblank, uint32_t absolute, bool heap, char *err, size_t errsize);
int om_dump_cmp(const void *a, const void *b);


// The game's superbuffer (null start when the game has none).
extern unsigned char *superbuffer_base;
extern unsigned char *superbuffer_end;
