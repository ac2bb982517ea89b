// Temporary: the 50/60 Hz mode and the data image land in the next merge.
#include "port/host/zz_pending_f13.h"

int om_hz = 50;

int om_hz_set(int rate)
{
    om_hz = rate == 60 ? 60 : 50;
    return om_hz;
}

int om_hz_patch(void)
{
    return 0;
}

bool om_image_load(const void *, const uint8_t *, size_t, void *, char *error, size_t error_size)
{
    if (error_size)
        error[0] = '\0';
    return true;
}

bool om_image_load_disc(const void *tables, const char *, const uint8_t *exe, size_t size, void *stats,
                        char *error, size_t error_size)
{
    return om_image_load(tables, exe, size, stats, error, error_size);
}
