// Disc images: plain ISO images of 2048-byte sectors, raw 2352-byte images in
// Mode 1 or Mode 2 Form 1, and cue sheets naming either. The reader hands out
// the 2048 user-data bytes of each sector.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_DISC_SECTOR = 2048,      // user data of one sector
    OM_DISC_RAW_SECTOR = 2352,  // a stored raw sector
    OM_DISC_RUN = 64,           // raw sectors read per call
    OM_DISC_PVD_SECTOR = 16,    // the primary volume descriptor
    OM_DISC_PROBE_MIN = 40000,  // images shorter than this are never probed for sync
    OM_DISC_CUE_MAX = 65536,    // largest cue sheet read
};

enum om_disc_format_e {
    OM_DISC_ISO = 0,    // 2048-byte sectors
    OM_DISC_MODE1 = 1,  // raw 2352, Mode 1
    OM_DISC_MODE2 = 2,  // raw 2352, Mode 2 Form 1
};

// Raw sector as the reader uses it (2352 bytes): 0-11 sync, 12-14 address,
// 15 mode, Mode 2: 16-23 subheader (18 the submode), user data at the data
// offset. Error detection and correction bytes are not checked.
enum {
    OM_DISC_RAW_MODE = 15,
    OM_DISC_RAW_SUBMODE = 18,
    OM_DISC_SUBMODE_FORM2 = 0x20,
    OM_DISC_MODE1_DATA = 16,
    OM_DISC_MODE2_DATA = 24,
};
extern const uint8_t om_disc_sync[12];

typedef struct om_disc_s {
    SDL_IOStream *io;       // the image file (owned)
    int32_t format;         // om_disc_format_e
    int32_t sector_size;    // 2048 or 2352
    int32_t data_offset;    // 0, 16 or 24
    uint32_t sector_count;  // whole stored sectors in the image
    uint8_t *buffer;        // OM_DISC_RUN raw sectors, raw formats only (owned)
} om_disc_s;

bool om_disc_open(om_disc_s *disc, const char *path);
bool om_disc_read(om_disc_s *disc, uint32_t first, uint32_t count, void *dst);
void om_disc_close(om_disc_s *disc);
const char *om_disc_format_name(int32_t format);
