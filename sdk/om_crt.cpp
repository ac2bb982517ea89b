// The console's C runtime pieces and compiler helpers.
#include "sdk/om_crt.h"

#include "port/libm/om_libm.h"

#include <string.h>

// The console runtime library's random generator (newlib's srand).

om_reent_s om_reent;
extern "C" {
om_reent_s *_impure_ptr = &om_reent;

int *__errno(void)
{
    return &_impure_ptr->errno_value;
}
}

void om_newlib_init(void)
{
    memset(&om_reent, 0, sizeof om_reent);
    om_srand(1);
}

// The runtime library's tolower in its C locale: ASCII letters only.
char *om_strlwr(char *text)
{
    for (char *p = text; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');
    return text;
}

// Truncates toward zero; the one overflowing quotient wraps as on the console.
int64_t om_divdi3(int64_t a, int64_t b)
{
    if (b == -1)
        return (int64_t)(0 - (uint64_t)a);
    return a / b;
}

// Widened bit by bit, so that the result does not depend on the caller's
// float mode (the game thread treats denormal inputs as zero).
uint64_t fptodp(float value)
{
    uint32_t b;
    memcpy(&b, &value, sizeof b);
    uint64_t sign = (uint64_t)(b >> 31) << 63;
    uint32_t exp = (b >> 23) & 0xFF, man = b & 0x7FFFFF;
    if (exp == 0xFF) {
        uint64_t m = (uint64_t)man << 29;
        if (man)
            m |= 1ull << 51; // a NaN comes out quiet, as the hardware widens it
        return sign | 0x7FF0000000000000ull | m;
    }
    if (exp == 0) {
        if (!man)
            return sign;
        int k = 22;
        while (!(man & (1u << k)))
            k--;
        uint64_t e = (uint64_t)(k - 149 + 1023);
        uint64_t m = ((uint64_t)man << (52 - k)) & 0xFFFFFFFFFFFFFull;
        return sign | e << 52 | m;
    }
    return sign | (uint64_t)(exp - 127 + 1023) << 52 | (uint64_t)man << 29;
}
