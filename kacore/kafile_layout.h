// The DAT archive header and its directory records.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct KADATFINFO_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct KADATFINFO_s, 16, 4, 16, 4);

struct KADFNODE_s {
    uint8_t raw0[4]; // 0
    char *txt;       // 4 (host 8)
};
OM_LAYOUT(struct KADFNODE_s, 8, 4, 16, 8);

struct kadathdr_s {
    uint8_t raw0[8];             // 0
    struct KADATFINFO_s *finfo;  // 8
    uint8_t raw12[4];            // 12 (host 16)
    struct KADFNODE_s *filetree; // 16 (host 24)
    uint8_t raw20[4];            // 20 (host 32)
    char *leafnames;             // 24 (host 40)
    uint8_t raw28[12];           // 28 (host 48)
    uint8_t data[];              // 40 (host 64): the directory, built when the archive opens
};
OM_LAYOUT(struct kadathdr_s, 40, 4, 64, 8);
