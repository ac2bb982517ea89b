// Empty unit lists, for tests whose code looks units up but maps none.
#include "port/data/om_units.h"

const om_funcmap_unit *const om_funcmap_units[] = {nullptr};
const uint32_t om_funcmap_unit_count = 0;
const om_data_unit *const om_data_units[] = {nullptr};
const uint32_t om_data_unit_count = 0;
