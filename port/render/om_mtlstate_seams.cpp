// Weak stand-ins for the neighbours of the material code, alone in this file
// so that the linker takes them only when no unit defines the names (an
// archive member is pulled for undefined names only).
#include "port/render/om_mtlstate.h"

#include "ka3d/karndr.h"

// The stream unit's reset: the record chain and console pointers cleared.
__attribute__((weak)) void KaRndrStreamResetStream(struct rndrstream_s *stream, int full)
{
    stream->base.voidptr = nullptr;
    stream->ptr.voidptr = nullptr;
    stream->t_base.voidptr = nullptr;
    stream->t_ptr.voidptr = nullptr;
    if (full)
        stream->misc_addr.voidptr = nullptr;
}

static struct rndrstream_s om_mtl_sort_standin;
__attribute__((weak)) struct rndrstream_s *rndrstream_mtl_sort = &om_mtl_sort_standin;

__attribute__((weak)) uint32_t KaTexUnRef(int)
{
    return 0;
}

__attribute__((weak)) uint16_t sys_mm_k;
__attribute__((weak)) uint8_t sys_mm_l;
