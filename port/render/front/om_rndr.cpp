// port/render/front/om_rndr: see om_rndr.h.
#include "port/render/front/om_rndr.h"

#include <math.h>
#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kastream.h"
#include "kamath/kamtx.h"
#include "port/render/om_key.h"

// Expands engine quads and strips into triangle vertices of world-space commands. Each function
// reserves its exact vertex total from the stream first and then fills it, so the counting and the
// writing must agree.
static const uint32_t kBlock = KARNDR_STRIP_BLOCK;

int (*om_rndr_clip)(const kavec_s *min, const kavec_s *max, const kamtx_s *local) = KaCameraClipTestExtents;

// Texture values travel as whole numbers x4096 in world-space vertices.
static float om_rndr_whole4096(float value)
{
    // Truncates toward zero: 0.3 becomes 1228, not 1229.
    return truncf(value * 4096.0f);
}

om_drawrec_s *om_rndr_quads(rndrstream_s *stream, const om_evtx_s *vtx, int count)
{
    // Vertices beyond the last full four are dropped: 10 make two quads, or 12 output vertices.
    uint32_t quads = count > 0 ? (uint32_t)count / 4 : 0;
    om_vert_s *out;
    om_drawrec_s *rec = om_rndr_verts(stream, OM_VERTS_WORLD, quads * 6, &out);
    for (uint32_t q = 0; q < quads; q++) {
        om_vert_s corner[4];
        for (int c = 0; c < 4; c++) {
            const om_evtx_s *e = &vtx[q * 4 + c];
            om_vert_s *o = &corner[c];
            o->x = e->pos.x;
            o->y = e->pos.y;
            o->z = e->pos.z;
            o->w = 0.0f;
            o->u = om_rndr_whole4096(e->u);
            o->v = om_rndr_whole4096(e->v);
            o->s = o->t = 0.0f;
            memcpy(&o->r, &e->colour, 4);
        }
        out = om_rndr_quad(out, corner);
    }
    return rec;
}

om_drawrec_s *om_rndr_strip(const om_evtx_s *vtx, int count, const kamtx_s *m, rndrstream_s *stream)
{
    uint32_t n = count > 0 ? (uint32_t)count : 0;
    uint32_t tris = 0;
    for (uint32_t at = 0; at < n; at += kBlock) {
        uint32_t block = n - at < kBlock ? n - at : kBlock;
        // Shorter blocks must be skipped, as the unsigned block - 2 would wrap for one vertex.
        // With 50 vertices the blocks of 42 and 8 give 40 + 6 = 46 triangles.
        if (block >= 3)
            tris += block - 2;
    }
    KaRndrSetLocalMtx(m ? m : &kamtx_identity);
    om_ik_saved_s saved;
    if (m)
        om_interp_begin(&saved, m, stream->mtl);
    om_vert_s *out;
    om_drawrec_s *rec = om_rndr_verts(stream, OM_VERTS_WORLD, tris * 3, &out);
    for (uint32_t at = 0; at < n; at += kBlock) {
        uint32_t block = n - at < kBlock ? n - at : kBlock;
        // Restarting k per block keeps triangles from spanning two blocks. Vertices keep strip
        // order, so the winding alternates from one triangle to the next.
        for (uint32_t k = 0; k + 2 < block; k++)
            for (uint32_t c = 0; c < 3; c++) {
                const om_evtx_s *e = &vtx[at + k + c];
                out->x = e->pos.x;
                out->y = e->pos.y;
                out->z = e->pos.z;
                out->w = e->w;
                out->u = om_rndr_whole4096(e->u);
                out->v = om_rndr_whole4096(e->v);
                out->s = om_rndr_whole4096(e->s);
                out->t = om_rndr_whole4096(e->t);
                memcpy(&out->r, &e->colour, 4);
                out++;
            }
    }
    // Tests m as the begin call did, so saved is read only when it was filled.
    if (m)
        om_interp_end(&saved);
    return rec;
}
