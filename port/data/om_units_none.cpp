// Empty unit maps and an empty type catalogue for links that do not include
// the generated ones (tests of one layer, tools). They are weak: the
// program's generated maps, and a test's own fixture maps, take their place.
#include "port/data/om_units.h"
#include "port/data/om_xlayout.h"

extern const om_xdesc *const om_type_catalogue[];
extern const uint32_t om_type_catalogue_count;

__attribute__((weak)) extern const om_funcmap_unit *const om_funcmap_units[] = {nullptr};
__attribute__((weak)) extern const uint32_t om_funcmap_unit_count = 0;
__attribute__((weak)) extern const om_data_unit *const om_data_units[] = {nullptr};
__attribute__((weak)) extern const uint32_t om_data_unit_count = 0;
__attribute__((weak)) extern const om_xdesc *const om_type_catalogue[] = {nullptr};
__attribute__((weak)) extern const uint32_t om_type_catalogue_count = 0;
