// kacore/asmmem: the console's 128-bit block copy.
#include "kacore/asmmem.h"

#include <string.h>

void KaMemCopy128(void *d, const void *s, int n)
{
    if (n > 0)
        memcpy(d, s, (size_t)n * 16);
}
