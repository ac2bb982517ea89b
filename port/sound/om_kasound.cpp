// The sound driver's start and the facts it is told.
#include "port/sound/om_kasound.h"

#include <string.h>

#include "port/sound/om_presets.h"
#include "port/sound/om_spu2.h"
#include "sdk/sceio.h"

om_kasound_s om_kasound;

void om_kasound_init(const om_vfs_s *vfs, om_kasound_time_fn time)
{
    memset(&om_kasound, 0, sizeof om_kasound);
    om_kasound.vfs = vfs;
    om_kasound.time = time;
    om_kasound.head_lost = true;
    // The reverb presets come from the sound library's module on the disc;
    // without them (no disc, or not the library version we know) the chip
    // has none. Then the chip starts from its reset state.
    uint8_t presets[OM_SPU2_PRESETS];
    om_spu2_set_presets(vfs && om_libsd_presets(vfs, presets) ? presets : nullptr);
    om_spu2_init();
}

void om_kasound_cd_moved(void)
{
    om_kasound.head_lost = true;
}

void om_kasound_set_hardware_speed(bool flag)
{
    om_kasound.hardware_speed = flag;
}

bool om_disc_ntsc(void)
{
    const om_vfs_s *vfs = om_shim_file_vfs();
    return vfs && vfs->manifest && vfs->manifest->region && !strcmp(vfs->manifest->region, "NTSC");
}
