// gamelib/glutils: see glutils.h.
//
// The work buffer is cleared before every load, so a file shorter than its
// image (or one the load refuses as larger than the buffer) leaves the rest
// of the image transparent black rather than the last image's pixels.
#include "gamelib/glutils.h"

#include <stdint.h>
#include <string.h>

#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"

static uint8_t glutils_work[GLUTILS_WORK];
static const char GLUTILS_SRC[] = "gamelib\\glutils";

// Attribute bit groups: alpha mode, the depth group and bit 34.
static const uint64_t GLUTILS_ALPHA = 0xFull, GLUTILS_DEPTH = 0xF000ull, GLUTILS_BIT34 = 1ull << 34;
// The subtractive blend's alpha mode.
static const uint64_t GLUTILS_SUBTRACT = 3;

static int glutils_texture(const char *file, int width, int height, int room, int mips)
{
    int bytes = width * height * 4;
    memset(glutils_work, 0, (size_t)room);
    int size = KaFileLoadBuffer(file, glutils_work, room);
    if (size > room)
        memset(glutils_work, 0, (size_t)room);
    for (int i = 0; i < bytes; i += 4) {
        uint8_t *p = glutils_work + i;
        uint8_t a = p[0], b = p[1];
        p[0] = p[3];
        p[1] = p[2];
        p[2] = b;
        p[3] = a;
    }
    katex_s desc = {};
    desc.type = GLUTILS_TEX_RGBA32;
    desc.width = width;
    desc.height = height;
    desc.mmcnt = mips;
    desc.bits = glutils_work;
    return KaTexCreate(&desc);
}

static kamtl_s *glutils_material(int tid, int mode, uint64_t depth, int flag, int priority)
{
    kamtl_s *m = KaMtlCreate(1);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    m->alpha = 0.999f;
    m->tid = tid;
    uint64_t a = kamtl_attrib(m) & ~(GLUTILS_ALPHA | GLUTILS_DEPTH);
    a |= ((uint64_t)mode & GLUTILS_ALPHA) | depth;
    if (flag)
        a |= GLUTILS_BIT34;
    kamtl_set_attrib(m, a);
    m->priority = priority;
    KaMtlUpdate(m);
    return m;
}

// Bit 13 set, bits 14-15 from b, bit 12 clear.
static uint64_t glutils_depth_b(int b)
{
    return 0x2000ull | (((uint64_t)b & 3u) << 14);
}

kamtl_s *CreateAlphaBlendTexture256_32(const char *file, int flag, int mode, int priority, int b)
{
    int tid = glutils_texture(file, 256, 256, GLUTILS_WORK, 1);
    return glutils_material(tid, mode, glutils_depth_b(b), flag, priority);
}

kamtl_s *CreateAlphaBlendTexture64(const char *file, int flag, int mode, int priority)
{
    int tid = glutils_texture(file, 64, 64, GLUTILS_WORK64, 0);
    return glutils_material(tid, mode, 0x6000ull, flag, priority);
}

kamtl_s *CreateAlphaBlendTexturewh_32(const char *file, int flag, int mode, int priority, int b, int width,
                                      int height)
{
    int tid = -1;
    if (width > 0 && height > 0 && width <= GLUTILS_WORK / 4 && height <= GLUTILS_WORK / 4 / width)
        tid = glutils_texture(file, width, height, GLUTILS_WORK, 1);
    return glutils_material(tid, mode, glutils_depth_b(b), flag, priority);
}

// A bitmap that cannot be read makes the material without a texture.
kamtl_s *CreateSubtractiveTexture(const char *file)
{
    katex_s *bmp = KaTexReadBitmap(file);
    kamtl_s *m = KaMtlCreate(1);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    m->alpha = 0.999f;
    uint64_t a = kamtl_attrib(m) & ~(GLUTILS_ALPHA | GLUTILS_DEPTH);
    kamtl_set_attrib(m, a | GLUTILS_SUBTRACT | 0x6000ull);
    if (bmp) {
        m->tid = KaTexCreate(bmp);
        // The engine copied the pixels (and the palette behind them).
        KaMemFreeFn(bmp->bits, GLUTILS_SRC, __LINE__);
        KaMemFreeFn(bmp, GLUTILS_SRC, __LINE__);
    }
    KaMtlUpdate(m);
    return m;
}
