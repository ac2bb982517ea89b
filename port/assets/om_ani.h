// port/assets/om_ani: old-format animation files (a console memory image whose
// records point at each other by 32-bit console addresses) turned into host
// records on the file's side heap. The floats and names stay in the loaded
// image; only the record tree is rebuilt. The tree conversion is shared with
// the level-scene loader, which resolves its stored values its own way
// through a reader of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ka3d/kaanim.h"
#include "port/data/om_heap.h"

typedef struct om_ani_file_s om_ani_file_s;

struct om_ani_file_s {
    // where points at a stored 32-bit value; the result is the image bytes it
    // addresses, at least size bytes of them, or null for a stored 0.
    const void *(*at)(om_ani_file_s *reader, const void *where, uint64_t size);
    // A zeroed host record filed under key, the image bytes it stands for.
    void *(*new_rec)(om_ani_file_s *reader, uint64_t size, size_t align, const void *key);
    int names; // resolve node_names; clear: keep the stored value
    const uint8_t *image;
    uint32_t size;
    uint32_t base; // a stored address A lies at image offset A - base
    const char *name;
    om_heap_side_s *side;
    void *user; // the scene loader's own state
};

// The console header in front of the root record.
enum { OM_ANI_HEADER = 12, OM_ANI_ROOT = 16 };

kaanimdata_s *om_anim_data(om_ani_file_s *reader, const void *console);
const void *om_ani_at(om_ani_file_s *reader, const void *where, uint64_t size);
void *om_ani_new(om_ani_file_s *reader, uint64_t size, size_t align, const void *key);
[[noreturn]] void om_ani_bad(om_ani_file_s *reader, uint32_t offset);

// The loader's body of the animation unit's buffer load.
kaanimdata_s *KaAnimDataLoadBuff(const char *path, void **cursor, void *end);
