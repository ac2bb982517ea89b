// The mirror of the PAL v1.03 executable's data range. The tables that fill
// it are the program's own data (port/data/image/om_image_tables.inc,
// compiled by the composition root, which knows the units' host objects).
#include "port/data/om_image.h"

uint8_t om_ps2_mirror[OM_PAL_DATA_SIZE];
