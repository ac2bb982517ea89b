// newlib's rand and srand as the console's runtime had them: a 32-bit linear
// congruential state whose low 31 bits are the result.
#include "port/libm/om_libm.h"

#include <stdint.h>

namespace {
uint32_t om_rand_next = 1;
}

extern "C" int om_rand(void)
{
    om_rand_next = om_rand_next * 1103515245u + 12345u;
    return (int)(om_rand_next & 0x7FFFFFFFu);
}

extern "C" void om_srand(unsigned seed)
{
    om_rand_next = seed;
}
