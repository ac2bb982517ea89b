// Temporary: the 50/60 Hz mode and the data image land in the next merge.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_vfs.h"
#include "port/host/om_padscript.h"
#include "sdk/om_crt.h"
#include "sdk/sceio.h"

extern int om_hz;
int om_hz_set(int rate);
int om_hz_patch(void);

bool om_image_load(const void *tables, const uint8_t *exe, size_t size, void *stats, char *error, size_t error_size);
bool om_image_load_disc(const void *tables, const char *label, const uint8_t *exe, size_t size, void *stats,
                        char *error, size_t error_size);
