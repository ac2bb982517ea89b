// Fuzz target of the DAT directory reader. The input is the archive's size
// (u32, little-endian) followed by the directory bytes. Whatever the bytes,
// parsing must not read outside them, and an accepted directory must keep
// every link, listing and search inside its tables.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "port/data/om_dat.h"

typedef struct fz_dat_s {
    const om_dat_s *dat;
    unsigned members;
} fz_dat_s;

static void fz_dat_member(void *arg, int index, const char *path)
{
    fz_dat_s *f = (fz_dat_s *)arg;
    if (index < 0 || (uint32_t)index >= f->dat->file_count || strlen(path) >= OM_DAT_PATH)
        abort();
    int found = om_dat_find(f->dat, path);
    if (found < -1 || found >= (int)f->dat->file_count)
        abort();
    f->members++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t archive = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                       (uint32_t)data[3] << 24;
    om_dat_s dat = {};
    if (om_dat_parse(&dat, data + 4, size - 4, archive)) {
        for (uint32_t i = 0; i < dat.file_count; i++)
            if (dat.files[i].offset < 8 || (uint64_t)dat.files[i].offset + dat.files[i].size > archive)
                abort();
        fz_dat_s f = {&dat, 0};
        om_dat_list(&dat, fz_dat_member, &f);
        // Paths made of the names themselves, valid or not.
        char path[64];
        for (uint32_t i = 1; i < dat.node_count && i < 64; i++) {
            const char *other = dat.nodes[(i * 7) % dat.node_count].name;
            SDL_snprintf(path, sizeof path, "%s\\%s", dat.nodes[i].name, other ? other : "");
            int found = om_dat_find(&dat, path);
            if (found < -1 || found >= (int)dat.file_count)
                abort();
        }
        om_dat_free(&dat);
    } else if (dat.files || dat.nodes || dat.names) {
        abort();
    }
    return 0;
}
