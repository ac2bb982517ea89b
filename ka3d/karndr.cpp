// ka3d/karndr: the engine's draw calls. On the console each call built VU1
// packets in the stream buffers; the port turns each into draw records on the
// same render streams and keys every record inside a scope of the drawn
// object, so that the main thread can blend one frame's commands into the
// next. Game thread only.
#include "ka3d/karndr.h"

#include <string.h>

#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kagscn.h"
#include "ka3d/kagobj.h"
#include "ka3d/kalight.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kamath/kavec4.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2txtr.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_key.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/front/om_rndr.h"
#include "port/render/front/om_stream.h"

static const char KARNDR_SRC[] = "ka3d\\karndr";

// kDepthMax is 2^23 - 1, which a float holds exactly, so a clamped depth survives the cast to
// float. kTrailSegVerts counts the two quads that KaRndrTrail writes for each pair of neighbouring
// points. kJointsMax covers each value a byte index can take, so the root marker also fits as an
// index into the scale table.
enum {
    kShadowColour = 0x10808080,
    kAlphaOverrideTrail = 0x144,
    kTrailSegVerts = 8,
    kDepthMax = 8388607,
    kFaceonSite = 0x10000, // face-on geometries are keyed after the geometries
    kJointsMax = 256,
};

// The console byte that picks a material's entry of karndr_forced_mtl_table
// (console offset 454), at its host offset.
enum { kMtlSwapByte = 530 };
static_assert(sizeof(kamtl_s) > kMtlSwapByte, "the replacement byte lies inside the material");

// The target command still open, or null. It points into a record already written on a stream, so
// that a depth setting made after KaRndrSetRTarget can still be put into it; close_target clears
// it.
om_cmd_s *om_target;
int om_zbuffer = KARNDR_ZBUF_DEFAULT;
int karndr_pixel_width, karndr_pixel_height, karndr_pixel_p2w, karndr_pixel_p2h;
// KaRndrGScnObj adds the triangles of the objects that pass its clip test, once per object
// whatever the number of material passes; KaRndrGobj adds nothing. KaRndrSwapScreen sets it back
// to 0.
int karndr_tritot_this_frame;
// While set, it stands in for the geometry's own material. KaRndrGScnObj and KaRndrGobjSkin still
// pass it through swap_mtl, whereas KaRndrGobj uses it as it is and skips a geometry that has no
// material of its own.
kamtl_s *karndr_forced_mtl;
// Indexed by one byte of the material, so an index can reach 255. Entry 0 is not read, because a
// byte of 0 means no replacement, and a null entry keeps the material.
kamtl_s **karndr_forced_mtl_table;
// While set, this effect block replaces the one passed to KaRndrParticleGroup, for each group
// drawn.
void *testforcepart;
// Entries 0 to shadstorecnt - 1 are valid. store_shadows appends to them as models are drawn;
// KaRndrShadowInit empties the store, and so does KaRndrShadowStencil when the shadows are not to
// fall.
karndrshadstore_s shadstore[KARNDR_SHADSTORE];
int shadstorecnt;
int KaRndrShadowCnt;
// A life of 0 marks a free slot; KaRndrAddWaterRipple takes the first such slot, so the order of
// the slots says nothing about age.
karndrwaterrip_s KaRndrWaterRipDat[KARNDR_WATERRIPS];
// Off until a level sets it: nothing in this program sets it, and a level of
// 0 would darken the first frame of a level whose floor lies below 0.5.
float KaRndrWaterLevel = -10000.0f;
int KaRndrWaterTint;
karndrwobble_s watertab[KARNDR_WOBBLE_LINES][KARNDR_WOBBLE_ENTRIES];
float waveampx = 64.0f, waveampy = 32.0f;
kavec_s default_light_dir = {0.0f, -0.75f, -0.75f};

// ---------------------------------------------------------------- set-up, scenes and targets

void KaRndrInitEx(int size)
{
    KaRndrStreamInit(size);
    KaFntInit();
    KaRndrOTInit();
    // Goes through the setter rather than writing curlight directly, so that the light fan is
    // built for the default direction as well.
    KaRndrShadowDirCol(&default_light_dir, kShadowColour);
    KaRndrShadowCnt = 0;
    for (int i = 0; i < KARNDR_WATERRIPS; i++)
        KaRndrWaterRipDat[i].life = 0;
}

// A target the port cannot draw into, said once a run.
static bool warned_zbuffer_target;

// Targets from 1 up name texture slots, and the rest name screen surfaces. A texture that is
// missing, unused or not of a render-target type returns null before anything is changed: no
// record is written, and the pixel sizes and om_target keep their values. Otherwise the new target
// command stays open until close_target.
om_cmd_s *KaRndrSetRTarget(rndrstream_s *stream, int target)
{
    om_ps2tx_surf_s surf;
    memset(&surf, 0, sizeof surf);
    int width, height;
    if (target >= 1) {
        // Slots are counted from 1, so target 1 is tinfo[0] and target KATEX_MAX is the last one
        // allowed.
        if (!tinfo || target > KATEX_MAX || target > tex_allocmax)
            return nullptr;
        const katexslot_s *slot = &tinfo[target - 1];
        uint32_t type = slot->spec.type;
        if (!(slot->flags & KATEX_INUSE) || type < KAPS2_TYPE_RT_FIRST || type > KAPS2_TYPE_RT_LAST)
            return nullptr;
        om_ps2tx_surf(&surf, target);
        width = slot->spec.width;
        height = slot->spec.height;
    } else if (target == -2 || target == -4) {
        // The surface stays all zero for these two targets, but the sizes are set and the target
        // record is still written, so the calls that follow find an open command.
        if (!warned_zbuffer_target) {
            warned_zbuffer_target = true;
            SDL_LogWarn(OM_LOG_GFX, "the Z buffer as a target is not drawn");
        }
        width = PS2_REZ_W;
        height = PS2_REZ_H;
    } else {
        // Any other value below 1 falls back to the screen surface, unless it names the back one.
        om_ps2tx_surf(&surf, target == OM_PS2TX_BACK ? OM_PS2TX_BACK : OM_PS2TX_SCREEN);
        width = PS2_REZ_W;
        height = PS2_REZ_H;
    }
    karndr_pixel_width = width;
    karndr_pixel_height = height;
    // The sizes and their powers of two are shared state: KaRndrBeginSceneEx, the UV rectangles
    // and KaRndrShadowStencil read the size of the latest target from here.
    karndr_pixel_p2w = Ps2TxValToPowerOfTwo(width);
    karndr_pixel_p2h = Ps2TxValToPowerOfTwo(height);

    om_drawrec_s *rec = om_rndr_cmd(stream, OM_CMD_TARGET);
    static_assert(sizeof surf >= 8, "the surface value is the descriptor's first 8 bytes");
    // The descriptor is split over two fields: its first 8 bytes go here and its alpha member into
    // surface_word below.
    memcpy(&rec->cmd.target.surface, &surf, 8);
    rec->cmd.target.surface_word = surf.alpha;
    rec->cmd.target.width = (uint32_t)width;
    rec->cmd.target.height = (uint32_t)height;
    // A first value from the setting in force. KaRndrSetZBuffer or KaRndrBeginSceneEx may
    // overwrite it while the command is open.
    rec->cmd.target.default_depth = om_zbuffer == KARNDR_ZBUF_DEFAULT ? 1 : 0;
    om_target = &rec->cmd;
    return om_target;
}

// The open target command takes its depth flag from the setting and closes.
static om_cmd_s *close_target(int setting)
{
    // With no command open this writes nothing and returns null, so closing twice does no harm.
    om_cmd_s *closed = om_target;
    if (closed)
        closed->target.default_depth = setting == KARNDR_ZBUF_DEFAULT ? 1 : 0;
    om_target = nullptr;
    return closed;
}

// The setting goes to two places: om_zbuffer, for targets set later, and the command still open,
// which this call closes. The result is that command, or null if none was open.
om_cmd_s *KaRndrSetZBuffer(int ignored, int setting)
{
    (void)ignored;
    om_zbuffer = setting;
    return close_target(setting);
}

int KaRndrBeginSceneEx(int target, int depth, int ignored)
{
    (void)ignored;
    KaRndrSetRTarget(rndrstream_system, target);
    // The target was opened with the previous depth setting; storing the new one and closing the
    // command brings the record into line with this scene.
    om_zbuffer = depth;
    close_target(depth);
    // Offsets are in sixteenths of a pixel around 0x8000, which is pixel 2048. Half a width of 640
    // is 640 * 8 = 5120, so the left edge is 32768 - 5120 = 27648, or pixel 1728. Masking with ~15
    // keeps the offset on a whole pixel: a width of 641 gives 5128, cut to 5120.
    KaRndrSetXYOffset(0x8000 - ((karndr_pixel_width * 8) & ~15), 0x8000 - ((karndr_pixel_height * 8) & ~15));
    // The scissor's far corner is inclusive, hence the - 1.
    KaRndrSetScissor(0, 0, karndr_pixel_width - 1, karndr_pixel_height - 1);
    return 1;
}

int KaRndrBeginScene(int target)
{
    return KaRndrBeginSceneEx(target, KARNDR_ZBUF_DEFAULT, 0);
}

// Bit 0 builds the material render list and bit 1 flushes the OT. The stream flush comes last and
// runs whatever the flags are, so flags of 0 still flush what the streams hold.
void KaRndrEndSceneEx(int flags)
{
    if (flags & 1)
        KaMtlBuildRenderList();
    if (flags & 2)
        KaRndrOTFlush();
    KaRndrStreamFlush();
}

void KaRndrEndScene(void)
{
    KaRndrEndSceneEx(3);
}

void KaRndrFlush(int flags)
{
    KaRndrEndSceneEx(flags);
}

void KaRndrClear(int flags, uint32_t colour, float depth)
{
    // Without bit 2 the pending material list and OT go out ahead of the clear, so that they are
    // not drawn over the cleared surface. With it, the caller leaves them pending.
    if (!(flags & 4)) {
        KaMtlBuildRenderList();
        KaRndrOTFlush();
    }
    KaRndrStreamFlush();
    om_drawrec_s *rec = om_rndr_cmd(rndrstream_system, OM_CMD_CLEAR);
    rec->cmd.clear.colour = colour;
    // Depth is stored reversed: 0.0 becomes 8388607 and 1.0 becomes 0. A depth of 0.5 gives
    // 4194303.5, cut to 4194303.
    rec->cmd.clear.depth = (int32_t)((1.0f - depth) * 8388607.0f);
    int mode = flags & 3;
    // The low two bits of the flags choose what is cleared. 1 and 2 pass through as they are,
    // while 0 and 3 both mean colour and depth together.
    rec->cmd.clear.mode = (uint8_t)(mode == 1 || mode == 2 ? mode : OM_CLEAR_COLOUR | OM_CLEAR_DEPTH);
}

int KaRndrSwapScreen(int mode)
{
    KaPs2DisableAutoScreenSwap();
    // A mode of -3 asks for the quieter swap: the screen swap is passed false and the wide-screen
    // poll below is skipped. Either way the frame's drawing and the swap of the stream buffers go
    // ahead.
    int result = KaPs2ScreenSwap(mode != -3);
    KaRndrVu1Draw();
    KaRndrSwapStreamBuffers();
    karndr_tritot_this_frame = 0;
    if (mode != -3)
        om_wide_poll();
    return result;
}

void KaRndrTest(void) {}

// ---------------------------------------------------------------- 2D

static kamtl_s *mtl_2d(kamtl_s *mtl)
{
    if (mtl)
        return mtl;
    return kamtl_defaultmtl2d;
}

static void rect_cmd(int left, int top, int w, int h, float lu, float tv, float ru, float bv, uint32_t colour,
                     kamtl_s *mtl)
{
    // The material goes on the stream before the rectangle that uses it. A null material falls
    // back to the default 2D one through mtl_2d.
    KaRndrStreamAddMtl(rndrstream_2d, mtl_2d(mtl));
    om_drawrec_s *rec = om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    om_cmd_rect_s *r = &rec->cmd.rect;
    r->left = left;
    r->top = top;
    // Positions and sizes are sixteenths of a pixel, so right and bottom are the edges one size
    // beyond left and top, not the last pixel covered.
    r->right = left + w;
    r->bottom = top + h;
    r->u0 = lu;
    r->v0 = tv;
    r->u1 = ru;
    r->v1 = bv;
    r->colour = colour;
}

void KaRndrRect2di(int x, int y, int w, int h, uint32_t colour, kamtl_s *mtl)
{
    // Full-width rectangles follow the real screen width; the rest keep the
    // console's 640-pixel layout.
    int centre = KARNDR_CONSOLE_RECT_CX;
    // x and w are in sixteenths of a pixel. With a PS2_REZ_W of 640, a rectangle from x = 0 needs
    // w of at least 10240 to count as full width; one that starts at 16 does not count, even if it
    // reaches the right edge.
    if (x <= 0 && x + w >= PS2_REZ_W * 16)
        centre = PS2_REZ_W / 2;
    int left = (PS2_VCNTR_X - centre) * 16 + x;
    int top = (PS2_VCNTR_Y - PS2_REZ_H / 2) * 16 + y;
    rect_cmd(left, top, w, h, 0.0f, 0.0f, 1.0f, 1.0f, colour, mtl);
}

void KaRndrRectUV2di(int x, int y, int w, int h, float lu, float tv, float ru, float bv, uint32_t colour,
                     kamtl_s *mtl)
{
    // Unlike KaRndrRect2di, the position is taken from the corner of the current render target, so
    // it follows the sizes set by KaRndrSetRTarget and also works for texture targets.
    int left = (PS2_VCNTR_X - karndr_pixel_width / 2) * 16 + x;
    int top = (PS2_VCNTR_Y - karndr_pixel_height / 2) * 16 + y;
    rect_cmd(left, top, w, h, lu, tv, ru, bv, colour, mtl);
}

void KaRndrRectUVStream(rndrstream_s *stream, int x, int y, int w, int h, float lu, float tv, float ru, float bv,
                        uint32_t colour, int depth)
{
    int left = (PS2_VCNTR_X - karndr_pixel_width / 2) * 16 + x;
    int top = (PS2_VCNTR_Y - karndr_pixel_height / 2) * 16 + y;
    // Clamped to the 23-bit depth range: -5 becomes 0 and 9000000 becomes 8388607.
    int z = depth < 0 ? 0 : depth > kDepthMax ? kDepthMax : depth;
    om_vert_s corner[4];
    memset(corner, 0, sizeof corner);
    for (int c = 0; c < 4; c++) {
        om_vert_s *v = &corner[c];
        // Bit 0 of c picks the right edge and bit 1 the bottom one, so the corners run top left,
        // top right, bottom left, bottom right.
        v->x = (float)(c & 1 ? left + w : left);
        v->y = (float)(c & 2 ? top + h : top);
        v->z = (float)z;
        v->w = 1.0f;
        // Texture coordinates are scaled by 4096, so 0.5 is stored as 2048.
        v->u = (c & 1 ? ru : lu) * 4096.0f;
        v->v = (c & 2 ? bv : tv) * 4096.0f;
        memcpy(&v->r, &colour, 4);
    }
    om_vert_s *out;
    // Six vertices make the two triangles of a quad; om_rndr_quad fills them from the four
    // corners.
    om_rndr_verts(stream, OM_VERTS_SCREEN, 6, &out);
    om_rndr_quad(out, corner);
}

void KaRndrRectUV3di(int x, int y, int w, int h, float lu, float tv, float ru, float bv, uint32_t colour, int depth)
{
    KaRndrRectUVStream(rndrstream_3d, x, y, w, h, lu, tv, ru, bv, colour, depth);
}

// ---------------------------------------------------------------- objects

// The material drawn for a geometry: the forced one or its own, then, when
// asked, the entry of the replacement table that its byte selects.
static kamtl_s *swap_mtl(kamtl_s *mtl)
{
    // A null material passes through unchanged, so callers can test for null once, after the swap.
    if (!mtl || !karndr_forced_mtl_table)
        return mtl;
    uint8_t pick = ((const uint8_t *)mtl)[kMtlSwapByte];
    if (pick && karndr_forced_mtl_table[pick])
        return karndr_forced_mtl_table[pick];
    return mtl;
}

// The object's matrix inside a group: its origin offset, then the group's.
static void group_mtx(kamtx_s *out, const kagobj_s *obj, const kamtx_s *m)
{
    kamtx_s t;
    KaMtxSetTranslation(&t, &obj->origin);
    KaMtxMul(out, &t, m);
}

static void draw_faceons(const kagobj_s *obj, uint32_t site)
{
    uint32_t e = kFaceonSite;
    for (const kafaceongeom_s *f = obj->faceon_geom; f; f = f->next, e++) {
        // The key is set, and e counted, before the material test. A geometry that is skipped
        // still uses up its number, so the keys of those after it do not shift from one frame to
        // the next.
        om_interp_at(site, e, 0);
        if (!f->mtl)
            continue;
        // The current 3D stream is global and is left on the last material used; KaRndrRectUV3di
        // draws into whatever stream that is.
        rndrstream_3d = &f->mtl->rs;
        if (f->dmastream) {
            om_drawrec_s *rec = om_rndr_cmd(rndrstream_3d, OM_CMD_SPRITES);
            rec->cmd.m.payload.object = f->dmastream;
        }
    }
}

int KaRndrGScnObj(kagobj_s *objects, const kamtx_s *m)
{
    om_ik_saved_s saved;
    // Opens the key scope for this object. Each om_interp_begin needs its om_interp_end on every
    // way out, and the om_interp_at calls between them name the records that follow.
    om_interp_begin(&saved, m, objects);
    int n = objects->count;
    int result = KARNDR_CLIP_OUT;
    // A count of 0 or 1 draws objects[0] alone with the matrix as given. The origin offset is
    // applied from two objects up.
    for (int i = 0; i < (n > 1 ? n : 1); i++) {
        kagobj_s *obj = &objects[i];
        // The object part of the key counts down to 0: three objects get 2, 1 and 0. KaRndrGobj
        // counts up instead.
        uint32_t remaining = (uint32_t)((n > 1 ? n : 1) - 1 - i);
        kamtx_s local = *m;
        if (n >= 2)
            group_mtx(&local, obj, m);
        int clip = om_rndr_clip(&obj->bbox_min, &obj->bbox_max, &local);
        // Each object's clip result is folded into the group's, with the first one flagged so that
        // it replaces the starting value. A culled object is therefore counted in the result
        // before it is skipped.
        result = om_rndr_clip_combine(result, clip, i == 0);
        if (clip == KARNDR_CLIP_OUT)
            continue;
        karndr_tritot_this_frame += obj->tricount;
        KaRndrSetLocalMtx(&local);
        uint32_t g = 0;
        for (kageom_s *geom = obj->geom; geom; geom = geom->next, g++) {
            kamtl_s *mtl = swap_mtl(karndr_forced_mtl ? karndr_forced_mtl : geom->mtl);
            if (!mtl)
                continue;
            uint32_t p = 0;
            // A material may be a chain of passes; the same geometry is drawn once for each, on
            // that pass's own stream.
            for (kamtl_s *pass = mtl; pass; pass = pass->next, p++) {
                // Object, geometry and pass together make a record's key. g also advances over
                // geometries without a material, so a material that comes or goes does not rename
                // its neighbours.
                om_interp_at(remaining, g, p);
                rndrstream_3d = &pass->rs;
                // A geometry with a triangle stream is handed to the OT batch with its mesh and
                // matrix, and no draw record is written for it here. The rest are drawn directly
                // from their packet, and one with neither draws nothing.
                if (geom->tristream) {
                    om_rndr_ot_batch(&om_local, pass, (struct om_mesh *)geom->dmastream, geom->tristream);
                } else if (geom->dmastream) {
                    om_drawrec_s *rec = om_rndr_cmd(rndrstream_3d, OM_CMD_DRAW);
                    rec->cmd.m.payload.object = geom->dmastream;
                }
            }
        }
        draw_faceons(obj, remaining);
    }
    om_interp_end(&saved);
    return result;
}

// Draws the chain linked by next_gobj. A null chain returns KARNDR_CLIP_OUT. Compared with
// KaRndrGScnObj it ignores triangle streams, adds nothing to the triangle total and numbers its
// objects upwards.
int KaRndrGobj(kagobj_s *gobj, const kamtx_s *m)
{
    om_ik_saved_s saved;
    om_interp_begin(&saved, m, gobj);
    // The origin offset applies to each object of a chain of two or more, the first included; a
    // lone object uses the matrix as given.
    bool grouped = gobj && gobj->next_gobj;
    int result = KARNDR_CLIP_OUT;
    uint32_t i = 0;
    for (kagobj_s *obj = gobj; obj; obj = obj->next_gobj, i++) {
        kamtx_s local = *m;
        if (grouped)
            group_mtx(&local, obj, m);
        int clip = om_rndr_clip(&obj->bbox_min, &obj->bbox_max, &local);
        result = om_rndr_clip_combine(result, clip, i == 0);
        if (clip == KARNDR_CLIP_OUT)
            continue;
        KaRndrSetLocalMtx(&local);
        uint32_t g = 0;
        for (kageom_s *geom = obj->geom; geom; geom = geom->next, g++) {
            if (!geom->mtl)
                continue;
            kamtl_s *mtl = karndr_forced_mtl ? karndr_forced_mtl : swap_mtl(geom->mtl);
            if (!geom->dmastream)
                continue;
            uint32_t p = 0;
            for (kamtl_s *pass = mtl; pass; pass = pass->next, p++) {
                om_interp_at(i, g, p);
                rndrstream_3d = &pass->rs;
                om_drawrec_s *rec = om_rndr_cmd(rndrstream_3d, OM_CMD_DRAW);
                rec->cmd.m.payload.object = geom->dmastream;
            }
        }
        draw_faceons(obj, i);
    }
    om_interp_end(&saved);
    return result;
}

// Does no clip test of its own: the caller passes the model's result, which comes back unchanged.
// KARNDR_CLIP_OUT or a null object returns before any state is touched.
int KaRndrGobjSkin(kagobj_s *gobj, const kamtx_s *m, int ignored1, int ignored2, om_blend_s *weights, int clip)
{
    (void)ignored1;
    (void)ignored2;
    if (clip == KARNDR_CLIP_OUT || !gobj)
        return clip;
    KaRndrSetLocalMtx(m);
    // The weights are set once and serve each geometry and pass below, so they have to be in place
    // before the first skin record.
    om_rndr_blend(weights);
    om_ik_saved_s saved;
    om_interp_begin(&saved, m, gobj);
    uint32_t g = 0;
    for (kageom_s *geom = gobj->geom; geom; geom = geom->next, g++) {
        kamtl_s *mtl = swap_mtl(karndr_forced_mtl ? karndr_forced_mtl : geom->mtl);
        if (!mtl || !geom->skindma)
            continue;
        uint32_t j = 0;
        for (kamtl_s *pass = mtl; pass; pass = pass->next, j++) {
            om_interp_at(g, j, 0);
            rndrstream_3d = &pass->rs;
            om_drawrec_s *rec = om_rndr_cmd(rndrstream_3d, OM_CMD_SKIN);
            rec->cmd.m.payload.object = geom->skindma;
        }
    }
    om_interp_end(&saved);
    return clip;
}

// Shadow casters of a drawn model, while the store has room. A marker past
// the model's joints names no matrix: such a record is not stored.
static void store_shadows(const KAHGOBJ_s *model, const kamtx_s *w, const kamtx_s *joints)
{
    if (!model->shadow || model->noshadow)
        return;
    // The list ends at a marker of 0xFF; other markers are joint numbers.
    for (const KASHADOWDATA_s *s = model->shadow; s->marker != 0xFF; s++) {
        if (shadstorecnt >= KARNDR_SHADSTORE || s->marker >= model->numjoints)
            continue;
        karndrshadstore_s *slot = &shadstore[shadstorecnt++];
        // The joint matrix comes first and the world matrix second, which places the caster in the
        // world. The store holds the finished product, so later changes to the joints do not move
        // it.
        KaMtxMulVU0(&slot->mtx, &joints[s->marker], w);
        slot->shadow = *s;
        // Only the stored copy loses its mesh pointer; the model's own data stays as it was.
        if (s->nshadow_meshes == 0)
            slot->shadow.shadow_meshes = nullptr;
    }
}

// Draws the listed layers of a posed model. For each layer the rigid parts are drawn joint by
// joint, then the skinned ones with a matrix array. The joints must already be in model space and
// number at least numjoints. A model outside the view returns KARNDR_CLIP_OUT and stores no
// shadows; otherwise the result is the OR of its parts' clip values.
int KaHGobjRndrMtxDwa(KAHGOBJ_s *model, const kamtx_s *w, int count, const int *layers, const kamtx_s *joints,
                      om_blend_s **weights)
{
    om_ik_saved_s saved;
    om_interp_begin(&saved, w, model);
    int model_clip = om_rndr_clip(&model->box_min, &model->box_max, w);
    if (model_clip == KARNDR_CLIP_OUT) {
        om_interp_end(&saved);
        return KARNDR_CLIP_OUT;
    }
    store_shadows(model, w, joints);
    int result = 0;
    int nj = model->numjoints;
    // Without a layer list, any positive count draws layer 0 once.
    int draws = layers ? count : (count > 0 ? 1 : 0);
    for (int i = 0; i < draws; i++) {
        int l = layers ? layers[i] : 0;
        // Layer numbers outside the model are skipped, so a list may hold entries such as -1.
        if (l < 0 || l >= model->numlayers || !model->layers)
            continue;
        const KALAYERDATA_s *layer = &model->layers[l];
        kagobj_s **const tables[2] = {layer->gobjs, layer->blend_gobjs};
        for (uint32_t t = 0; t < 2; t++) {
            if (!tables[t])
                continue;
            for (int j = 0; j < nj; j++) {
                if (!tables[t][j])
                    continue;
                // The second part of the key separates the four kinds of part in a layer: 0 and 1
                // for the two joint tables, 2 and 3 for the two skins below.
                om_interp_at((uint32_t)l, t, (uint32_t)j);
                kamtx_s local;
                KaMtxMulVU0(&local, &joints[j], w);
                result |= KaRndrGobj(tables[t][j], &local);
            }
        }
        if (layer->skin_gobj || layer->blend_skin_gobj) {
            kamtx_s *skin = om_rndr_joints((uint32_t)nj);
            // Each skin matrix is the joint's INV_WT entry combined with its posed matrix. The
            // world matrix is left out, because KaRndrGobjSkin gets it separately as the local
            // matrix.
            if (model->INV_WT)
                KaMtxMulArrayVU0(skin, model->INV_WT, joints, nj);
            // The weights are looked up by layer number, not by position in the layer list. This
            // fits the evaluators below, which make one array per layer.
            om_blend_s *lw = weights ? weights[l] : nullptr;
            kagobj_s *const skins[2] = {layer->skin_gobj, layer->blend_skin_gobj};
            for (uint32_t s = 0; s < 2; s++) {
                if (!skins[s])
                    continue;
                om_interp_at((uint32_t)l, 2 + s, 0);
                // The skins reuse the clip result of the whole model's box.
                result |= KaRndrGobjSkin(skins[s], w, 0, 0, lw, model_clip);
            }
        }
    }
    om_interp_end(&saved);
    return result;
}

int KaHGobjRndrMtx(KAHGOBJ_s *model, const kamtx_s *m, int count, const int *layers, const kamtx_s *joints)
{
    return KaHGobjRndrMtxDwa(model, m, count, layers, joints, nullptr);
}

int KaHGobjRndr(KAHGOBJ_s *model, const kamtx_s *m, int count, const int *layers)
{
    // Static, so one pose at a time: each call overwrites it. It has room for 256 joints, and the
    // evaluation writes one matrix for each joint of the model.
    static kamtx_s joints[kJointsMax];
    // No joint posed (the evaluation answers the joints it wrote): nothing
    // to draw them with.
    if (KaHGobjEval(model, 0, nullptr, joints) == 0)
        return 0;
    return KaHGobjRndrMtxDwa(model, m, count, layers, joints, nullptr);
}

// ---------------------------------------------------------------- model evaluation

namespace {

const kavec_s kUnitScale = {1.0f, 1.0f, 1.0f};

inline int joint_byte(const KAJOINTDATA_s *joint, int offset)
{
    // Read as unsigned, so the result is 0 to 255 and can index the 256-entry tables directly.
    return ((const uint8_t *)joint)[offset];
}

// The joint's parent, or the root marker. Joints come parents first; a
// parent that does not come before its joint names a matrix and a scale
// this call has not made yet, so such a joint is placed as a root.
inline int joint_parent(const KAHGOBJ_s *model, int j)
{
    int p = joint_byte(&model->joints[j], KAJOINT_PARENT);
    // For joint 5, a parent byte of 3 is used as it is, while 5 or 7 makes the joint a root.
    return p < j ? p : KAJOINT_ROOT;
}

// The override item of each joint for one call: a later item for the same
// joint replaces an earlier one; an item whose index lies outside the
// model's table, or maps to no joint, steers nothing.
struct eval_items_s {
    const KAJOINTANIM_s *of[kJointsMax];
};

void eval_items(eval_items_s *t, const KAHGOBJ_s *model, int count, const KAJOINTANIM_s *items)
{
    // A null entry means that the joint has no override.
    memset(t->of, 0, sizeof t->of);
    if (count <= 0 || !items || !model->joint_ixs)
        return;
    for (int i = 0; i < count; i++) {
        // Two steps lead to the joint: the item's byte picks an entry of joint_ixs, and that entry
        // is the joint number. With a byte of 3 and joint_ixs[3] = 12, the item steers joint 12.
        // The table keeps a pointer to the caller's item, so the items must last through the
        // evaluation.
        int ix = ((const uint8_t *)&items[i])[KAJOINTANIM_JOINTIX];
        if (ix >= model->numjointixs)
            continue;
        int j = model->joint_ixs[ix];
        if (j != KAJOINT_ROOT)
            t->of[j] = &items[i];
    }
}

// The joint's model-space matrix: the local one for a root, else local x the
// parent's.
inline void eval_place(const KAHGOBJ_s *model, int j, const kamtx_s *local, kamtx_s *out)
{
    // Joints have to be placed in rising order. joint_parent returns either the root marker or a
    // number below j, so out[p] has already been written by then.
    int p = joint_parent(model, j);
    if (p == KAJOINT_ROOT)
        out[j] = *local;
    else
        KaMtxMulVU0(&out[j], local, &out[p]);
}

// The accumulated scale of every joint of one call; the root marker's entry
// is the parent scale of every root.
struct eval_scales_s {
    kavec_s of[kJointsMax];
};

inline void eval_scales(eval_scales_s *s)
{
    // Only the root entry is filled here. The others stay unset until their joint is evaluated, so
    // each joint must write its scale before a child reads it.
    s->of[KAJOINT_ROOT] = kUnitScale;
}

// A joint in its rest pose keeps its parent's scale for its children.
inline void eval_rest(const KAHGOBJ_s *model, int j, eval_scales_s *s, kamtx_s *local)
{
    *local = model->T[j];
    // The scale has to be copied even though the rest matrix does not use it: an animated child
    // further down reads this entry as its parent scale.
    s->of[j] = s->of[joint_parent(model, j)];
}

inline const kaanimdatachunk_s *anim_chunk(const kaanimdata_s *anim, const kaanimtime_s *t)
{
    return anim->nchunks > 0 && anim->chunks ? anim->chunks[t->chunk] : nullptr;
}

// Joint j's curve set in a chunk of an old animation. An animation with
// fewer nodes than the model has joints, or a set of fewer than the nine
// transform channels, leaves the joint in its rest pose rather than be read
// past its end.
inline const kaanimcurveset_s *joint_set(const kaanimdatachunk_s *chunk, int j)
{
    if (!chunk || j >= chunk->numnodes || !chunk->animcurvesets)
        return nullptr;
    const kaanimcurveset_s *set = chunk->animcurvesets[j];
    return set && set->ncurves >= KAANIM_CHANNELS ? set : nullptr;
}

// The same for a new animation: joint j has nine slots there.
inline bool joint_has_set2(const kaanimdata2_s *anim, int j)
{
    return j < anim->nsets && anim->ncurves >= KAANIM_CHANNELS;
}

inline bool joint_needs_full(int setflags, const KAJOINTDATA_s *joint)
{
    // Picks between the two curve routines. Translation, scale or unscale in the set, or a pivot
    // on the joint, needs the full one; the rest can go through the Basic one.
    return (setflags & (KAANIMSET_TRANSLATE | KAANIMSET_SCALE | KAANIMSET_UNSCALE)) ||
           (joint_byte(joint, KAJOINT_FLAGS) & KAJOINT_USE_PIVOT);
}

} // namespace

int KaHGobjEval(KAHGOBJ_s *model, int count, KAJOINTANIM_s *items, kamtx_s *matrices)
{
    int nj = model->numjoints;
    if (nj == 0)
        return 0;
    eval_items_s it;
    eval_items(&it, model, count, items);
    for (int j = 0; j < nj; j++) {
        kamtx_s local = model->T[j];
        if (const KAJOINTANIM_s *item = it.of[j]) {
            // Only the item's rotation and translation steer a rest pose.
            float f[6];
            // The item holds six floats from this offset: three angles in radians, then three
            // translations. They are copied out, since the item is addressed by byte offset.
            memcpy(f, (const char *)item + KAJOINTANIM_ROT, sizeof f);
            kaangvec_s a = {om_ee_s32(f[0] * KAANIM_RAD_TO_ANGLE), om_ee_s32(f[1] * KAANIM_RAD_TO_ANGLE),
                            om_ee_s32(f[2] * KAANIM_RAD_TO_ANGLE)};
            kamtx_s r;
            KaMtxSetRotateXYZVU0(&r, &a);
            kavec_s t = {f[3], f[4], f[5]};
            KaMtxTranslate(&r, &t);
            // The item's rotation and translation come before the rest matrix, so they act in the
            // joint's own frame and the rest pose then carries the result to the parent.
            KaMtxMulVU0(&local, &r, &model->T[j]);
        }
        eval_place(model, j, &local, matrices);
    }
    return nj;
}

int KaHGobjEvalAnim(KAHGOBJ_s *model, kaanimdata_s *anim, float time, int count, KAJOINTANIM_s *items,
                    kamtx_s *matrices)
{
    int nj = model->numjoints;
    if (nj == 0)
        return 0;
    eval_items_s it;
    eval_items(&it, model, count, items);
    eval_scales_s sc;
    eval_scales(&sc);
    kaanimtime_s t;
    // One time serves the whole model: it picks the chunk and is then reused for each joint's
    // curves.
    KaAnimDataCalcTime(anim, time, &t);
    const kaanimdatachunk_s *chunk = anim_chunk(anim, &t);
    for (int j = 0; j < nj; j++) {
        const KAJOINTDATA_s *joint = &model->joints[j];
        kamtx_s local;
        if (const kaanimcurveset_s *set = joint_set(chunk, j)) {
            // The parent's scale is final by now, because parents come first. The apply routines
            // get the address of this joint's own entry to fill for its children.
            kavec_s *ps = &sc.of[joint_parent(model, j)];
            if (joint_needs_full((int)set->flags, joint))
                KaAnimCurveSetApplyToJoint2(set, &t, joint, &sc.of[j], ps, &local, it.of[j]);
            else
                KaAnimCurveSetApplyToJointBasic(set, &t, joint, &sc.of[j], ps, &local, it.of[j]);
        } else {
            eval_rest(model, j, &sc, &local);
        }
        eval_place(model, j, &local, matrices);
    }
    return nj;
}

int KaHGobjEvalAnim2(KAHGOBJ_s *model, kaanimdata2_s *anim, float time, int count, KAJOINTANIM_s *items,
                     kamtx_s *matrices)
{
    int nj = model->numjoints;
    if (nj == 0)
        return 0;
    eval_items_s it;
    eval_items(&it, model, count, items);
    eval_scales_s sc;
    eval_scales(&sc);
    kaanimtime_s t;
    KaAnimData2CalcTime(anim, time, &t);
    for (int j = 0; j < nj; j++) {
        const KAJOINTDATA_s *joint = &model->joints[j];
        int p = joint_parent(model, j);
        kamtx_s local;
        if (joint_has_set2(anim, j)) {
            // The curves of all joints lie in one flat array, ncurves to a joint. With 9 curves
            // per joint, joint 4 starts at 36, and the type bytes use the same index.
            int first = j * anim->ncurves;
            int flags = (uint8_t)anim->curvesetflags[j];
            const kaanimcurve2_u *slots = &anim->curves[first];
            const char *types = &anim->curveflags[first];
            if (joint_needs_full(flags, joint))
                KaAnimCurve2SetApplyToJoint(slots, types, flags, &t, joint, &sc.of[j], &sc.of[p], &local, it.of[j]);
            else
                KaAnimCurve2SetApplyToJointBasic(slots, types, flags, &t, joint, &sc.of[j], &sc.of[p], &local,
                                                 it.of[j]);
            // The local matrix is already made, so the root keeps its own scale while its children
            // start again from a scale of 1. Joints with a parent ignore this flag.
            if (p == KAJOINT_ROOT && (flags & KAANIMSET_ROOTSCALE))
                sc.of[j] = kUnitScale;
        } else {
            eval_rest(model, j, &sc, &local);
        }
        eval_place(model, j, &local, matrices);
    }
    return nj;
}

int KaHGobjEvalAnimBlend(KAHGOBJ_s *model, kaanimdata_s *anima, float timea, kaanimdata_s *animb, float timeb,
                         float weight, int count, KAJOINTANIM_s *items, kamtx_s *matrices)
{
    int nj = model->numjoints;
    if (nj == 0)
        return 0;
    eval_items_s it;
    eval_items(&it, model, count, items);
    eval_scales_s sc;
    eval_scales(&sc);
    kaanimtime_s ta, tb;
    KaAnimDataCalcTime(anima, timea, &ta);
    KaAnimDataCalcTime(animb, timeb, &tb);
    const kaanimdatachunk_s *ca = anim_chunk(anima, &ta), *cb = anim_chunk(animb, &tb);
    for (int j = 0; j < nj; j++) {
        const kaanimcurveset_s *sa = joint_set(ca, j), *sb = joint_set(cb, j);
        kamtx_s local;
        // Both animations must have curves for the joint. If just one has them the joint goes to
        // its rest pose; it does not follow the other animation alone.
        if (sa && sb)
            KaAnimCurveSetApplyBlendToJoint2(sa, &ta, sb, &tb, weight, &model->joints[j], &sc.of[j],
                                             &sc.of[joint_parent(model, j)], &local, it.of[j]);
        else
            eval_rest(model, j, &sc, &local);
        eval_place(model, j, &local, matrices);
    }
    return nj;
}

int KaHGobjEvalAnimBlend2(KAHGOBJ_s *model, kaanimdata2_s *anima, float timea, kaanimdata2_s *animb, float timeb,
                          float weight, int count, KAJOINTANIM_s *items, kamtx_s *matrices)
{
    int nj = model->numjoints;
    if (nj == 0)
        return 0;
    eval_items_s it;
    eval_items(&it, model, count, items);
    eval_scales_s sc;
    eval_scales(&sc);
    kaanimtime_s ta, tb;
    KaAnimData2CalcTime(anima, timea, &ta);
    KaAnimData2CalcTime(animb, timeb, &tb);
    for (int j = 0; j < nj; j++) {
        int p = joint_parent(model, j);
        kamtx_s local;
        if (joint_has_set2(anima, j) && joint_has_set2(animb, j)) {
            // Each animation has its own stride, so the same joint may start at different places
            // in the two curve arrays.
            int fa = j * anima->ncurves, fb = j * animb->ncurves;
            int flagsa = (uint8_t)anima->curvesetflags[j];
            KaAnimCurve2SetApplyBlendToJoint2(&anima->curves[fa], &anima->curveflags[fa], flagsa, &ta,
                                              &animb->curves[fb], &animb->curveflags[fb],
                                              (uint8_t)animb->curvesetflags[j], &tb, weight, &model->joints[j],
                                              &sc.of[j], &sc.of[p], &local, it.of[j]);
            // The first animation's flags alone decide whether the root's scale is kept from its
            // children, whatever the weight.
            if (p == KAJOINT_ROOT && (flagsa & KAANIMSET_ROOTSCALE))
                sc.of[j] = kUnitScale;
        } else {
            eval_rest(model, j, &sc, &local);
        }
        eval_place(model, j, &local, matrices);
    }
    return nj;
}

namespace {

static_assert(KASTREAM_RECORD >= 4 * sizeof(void *), "a stream unit holds four weight-array pointers");

// The weight channels of one old animation at one time.
struct dwa_old_s {
    kaanimtime_s t;
    const kaanimdatachunk_s *chunk = nullptr;
    explicit dwa_old_s(const kaanimdata_s *anim, float time)
    {
        // With no animation the chunk stays null and count() returns 0. The time is left unset,
        // which is harmless while callers ask for values below count() only.
        if (!anim)
            return;
        KaAnimDataCalcTime(anim, time, &t);
        chunk = anim_chunk(anim, &t);
    }
    const kaanimcurveset_s *set(int v) const
    {
        return chunk && v < chunk->numnodes && chunk->animcurvesets ? chunk->animcurvesets[v] : nullptr;
    }
    int count(int v) const
    {
        const kaanimcurveset_s *s = set(v);
        return s && s->ncurves > 0 ? s->ncurves : 0;
    }
    float value(int v, int k) const
    {
        const kaanimcurveset_s *s = set(v);
        // A channel without a curve takes its constant. v and k must be in range, as count()
        // reports it, since nothing is tested here.
        return s->set[k] ? KaAnimCurveCalcVal2(s->set[k], &t) : s->constants[k];
    }
};

// The same for a new animation.
struct dwa_new_s {
    kaanimtime_s t;
    const kaanimdata2_s *anim;
    explicit dwa_new_s(const kaanimdata2_s *a, float time) : anim(a)
    {
        if (anim)
            KaAnimData2CalcTime(anim, time, &t);
    }
    int count(int v) const { return anim && v < anim->nsets && anim->ncurves > 0 ? anim->ncurves : 0; }
    float value(int v, int k) const
    {
        int i = v * anim->ncurves + k;
        // Channel k of set v sits at v * ncurves + k, the layout that the joint curves of a new
        // animation use too.
        return KaAnimCurve2CalcVal(&anim->curves[i], &t, (int8_t)anim->curveflags[i]);
    }
};

// One weight array a layer: the set that the layer's table entry names (set
// 0 without a table), an empty array for a set the animation lacks, none for
// a negative entry.
template <class A> om_blend_s **eval_dwa(int nlayers, const int16_t *layers, const A &a)
{
    int n = layers ? nlayers : 1;
    // A stream unit takes four pointers, so the count is rounded up: 5 layers need (5 + 3) / 4 = 2
    // units. This table and the weight arrays come from the stream allocator and are not freed
    // here.
    om_blend_s **out = (om_blend_s **)KaRndrStreamAlloc((n + 3) / 4);
    for (int i = 0; i < n; i++) {
        int v = layers ? layers[i] : 0;
        if (v < 0)
            continue;
        int c = a.count(v);
        om_blend_s *b = KaRndrCreateBlendShapeDeformerWeightsArray(c);
        float *w = om_blend_weights(b);
        for (int k = 0; k < c; k++)
            w[k] = a.value(v, k);
        out[i] = b;
    }
    return out;
}

// Two animations' weights mixed; a channel one of them lacks counts as 0.
template <class A>
om_blend_s **eval_dwa_blend(int nlayers, const int16_t *layers, const A &a, const A &b, float weight)
{
    int n = layers ? nlayers : 1;
    om_blend_s **out = (om_blend_s **)KaRndrStreamAlloc((n + 3) / 4);
    float iw = 1.0f - weight;
    for (int i = 0; i < n; i++) {
        int v = layers ? layers[i] : 0;
        if (v < 0)
            continue;
        int ca = a.count(v), cb = b.count(v);
        // The longer of the two sets gives the size, so no channel of either animation is lost.
        int c = ca > cb ? ca : cb;
        om_blend_s *arr = KaRndrCreateBlendShapeDeformerWeightsArray(c);
        float *w = om_blend_weights(arr);
        for (int k = 0; k < c; k++) {
            float x = k < ca ? a.value(v, k) : 0.0f;
            float y = k < cb ? b.value(v, k) : 0.0f;
            // With weight 0.25, values of 0.8 and 0.4 give 0.8 * 0.75 + 0.4 * 0.25 = 0.7. If the
            // second animation lacks the channel, the result is 0.6.
            w[k] = x * iw + y * weight;
        }
        out[i] = arr;
    }
    return out;
}

} // namespace

om_blend_s **KaHGobjEvalDwa(int nlayers, const int16_t *layers, kaanimdata_s *anim, float time)
{
    // Null means no weights, which KaHGobjRndrMtxDwa accepts. Without a layer table nlayers
    // matters only for this test against 0: one array, for set 0, is made.
    if (!anim || nlayers == 0)
        return nullptr;
    return eval_dwa(nlayers, layers, dwa_old_s(anim, time));
}

om_blend_s **KaHGobjEvalDwa2(int nlayers, const int16_t *layers, kaanimdata2_s *anim, float time)
{
    if (!anim || nlayers == 0)
        return nullptr;
    return eval_dwa(nlayers, layers, dwa_new_s(anim, time));
}

om_blend_s **KaHGobjEvalDwaBlend(int nlayers, const int16_t *layers, kaanimdata_s *anima, float timea,
                                 kaanimdata_s *animb, float timeb, float weight)
{
    // One missing animation is allowed and counts as weights of 0. With the second one null and a
    // weight of 0.25, the first one's weights come out at three quarters.
    if ((!anima && !animb) || nlayers == 0)
        return nullptr;
    return eval_dwa_blend(nlayers, layers, dwa_old_s(anima, timea), dwa_old_s(animb, timeb), weight);
}

om_blend_s **KaHGobjEvalDwaBlend2(int nlayers, const int16_t *layers, kaanimdata2_s *anima, float timea,
                                  kaanimdata2_s *animb, float timeb, float weight)
{
    if ((!anima && !animb) || nlayers == 0)
        return nullptr;
    return eval_dwa_blend(nlayers, layers, dwa_new_s(anima, timea), dwa_new_s(animb, timeb), weight);
}

// ---------------------------------------------------------------- immediate geometry

int KaRndrStreamQuad3dClip(const void *vtx, int count, int ignored, rndrstream_s *stream)
{
    (void)ignored;
    om_rndr_quads(stream, (const om_evtx_s *)vtx, count);
    return 1;
}

int KaRndrStreamTriStrip3dClip(const void *vtx, int count, const kamtx_s *m, rndrstream_s *stream)
{
    om_rndr_strip((const om_evtx_s *)vtx, count, m, stream);
    return 1;
}

static bool trail_break(const om_trailpt_s *p)
{
    // An exact comparison is enough, because a break is a fixed marker stored in a.x, not a
    // computed position.
    return p->a.x == (float)OM_TRAIL_BREAK;
}

// A trail colour word with its top byte halved as a signed byte.
static uint32_t trail_halve(uint32_t word)
{
    // The halving is signed and rounds towards zero: a top byte of 0x7F (127) becomes 0x3F (63),
    // and 0x80 (-128) becomes 0xC0 (-64). The sign matters, since KaRndrTrail chooses its vertex
    // colours by it.
    int8_t top = (int8_t)(word >> 24);
    return (word & 0x00FFFFFFu) | ((uint32_t)(uint8_t)(int8_t)(top / 2) << 24);
}

static void trail_vertex(om_evtx_s *v, const kavec_s *p, uint32_t colour)
{
    v->pos = *p;
    v->colour = colour;
}

static kavec_s trail_lerp(const kavec_s *from, const kavec_s *to)
{
    // A quarter of the way from the first point to the second; it gives the inner edge of each of
    // the trail's two bands.
    kavec_s r = {from->x + (to->x - from->x) * 0.25f, from->y + (to->y - from->y) * 0.25f,
                 from->z + (to->z - from->z) * 0.25f};
    return r;
}

void KaRndrTrail(int newest, const void *points, int ring)
{
    static om_evtx_s vtx[KARNDR_TRAIL_VTX];
    // trail_vertex writes only position and colour, so the clear gives the other vertex fields a
    // known value on each call.
    memset(vtx, 0, sizeof vtx);
    if (ring < 2 || !points)
        return;
    const om_trailpt_s *pts = (const om_trailpt_s *)points;
    // The mask wraps indices only if ring is a power of two. With ring 8, index 20 is slot 4, and
    // -1 is slot 7 thanks to the unsigned cast.
    const uint32_t mask = (uint32_t)ring - 1;
    // The walk runs from the newest point back over ring - 1 points: with ring 8 and newest 20 it
    // covers 20 down to 14. The remaining slot is only looked at to see whether it is a break.
    const int last = newest - ring + 2;
    int nverts = 0;
    const om_trailpt_s *prev = nullptr; // the newer point, when live
    uint32_t prev_word = 0;
    bool prev_first = false; // the newer point began its run
    for (int i = newest; i >= last; i--) {
        const om_trailpt_s *t = &pts[(uint32_t)i & mask];
        if (trail_break(t)) {
            prev = nullptr;
            continue;
        }
        // The first live point after a break only starts a run: a segment needs two points. Its
        // word of 0 lets that end of the trail fade out.
        if (!prev) {
            prev = t;
            prev_word = 0;
            prev_first = true;
            continue;
        }
        uint32_t word = 0;
        bool older_break = trail_break(&pts[(uint32_t)(i - 1) & mask]);
        // Strength tapers towards the ends. The oldest point of a run keeps a word of 0, its
        // neighbours by the start or by a break get half the colour's strength, and those between
        // get the full word.
        if (i != last && !older_break) {
            word = t->colour;
            if (prev_first || trail_break(&pts[(uint32_t)(i - 2) & mask]))
                word = trail_halve(word);
        }
        // When the vertex array is full, further segments are dropped while the walk goes on.
        if (nverts + kTrailSegVerts <= KARNDR_TRAIL_VTX) {
            const om_trailpt_s *nn = prev;
            int32_t wn = (int32_t)prev_word, wt = (int32_t)word;
            om_evtx_s *v = &vtx[nverts];
            kavec_s p;
            // A segment is two quads: v[0] to v[3] run from the a edge a quarter of the way to b,
            // and v[4] to v[7] from the b edge back towards a. A positive word such as 0x10000000
            // gives 0x10FFFFFF on the a edge, 0x00FFFFFF on its inner edge, then 0x10000000 on the
            // b edge and 0 on the last.
            trail_vertex(&v[0], &nn->a, wn < 0 ? (uint32_t)-wn : (uint32_t)wn + 0xFFFFFFu);
            trail_vertex(&v[1], &t->a, wt < 0 ? (uint32_t)-wt : (uint32_t)wt + 0xFFFFFFu);
            p = trail_lerp(&nn->a, &nn->b);
            trail_vertex(&v[2], &p, wn < 0 ? 0u : 0xFFFFFFu);
            p = trail_lerp(&t->a, &t->b);
            trail_vertex(&v[3], &p, wt < 0 ? 0u : 0xFFFFFFu);
            trail_vertex(&v[4], &nn->b, wn < 0 ? 0xFFFFFu - (uint32_t)wn : (uint32_t)wn);
            trail_vertex(&v[5], &t->b, wt < 0 ? 0xFFFFFFu - (uint32_t)wt : (uint32_t)wt);
            p = trail_lerp(&nn->b, &nn->a);
            trail_vertex(&v[6], &p, wn < 0 ? 0xFFFFFFu : 0u);
            p = trail_lerp(&t->b, &t->a);
            trail_vertex(&v[7], &p, wt < 0 ? 0xFFFFFFu : 0u);
            nverts += kTrailSegVerts;
        }
        prev = t;
        prev_word = word;
        prev_first = false;
    }
    // Leaves before the effects stream is linked, so an empty trail adds nothing to it.
    if (nverts == 0)
        return;
    rndrstream_s *fx = rndrstream_fx;
    KaRndrStreamLink(fx);
    KaRndrStreamAddMtl(fx, KaLightAddMat);
    KaRndrSetLocalMtx(&kamtx_identity);
    KaRndrStreamFxMPG(1);
    om_drawrec_s *rec = om_rndr_quads(fx, vtx, nverts);
    // Set on the finished record, so the trail blends in its own way while sharing the material
    // with other users.
    rec->cmd.alpha_override = kAlphaOverrideTrail;
    // Ends the trail's part of the stream with a tag that points just past itself and moves the
    // free pointer there, as decal_close does for the decals.
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
}

void KaRndrParticleGroup(DmaTag *sets, void *fx, kamtl_s *mtl, const kamtx_s *m, int ignored, float time)
{
    (void)ignored;
    uint8_t *e = (uint8_t *)(testforcepart ? testforcepart : fx);
    if (!e || !sets)
        return;
    uint32_t time_bits;
    memcpy(&time_bits, &time, 4);
    // The time is written into the caller's effect block, and the same bits go into the particle
    // list below.
    memcpy(e + 28, &time_bits, 4);

    const uint8_t *list[KARNDR_PTL_SETS];
    int n = 0;
    const uint8_t *set = (const uint8_t *)sets;
    // Walks the chained sets. A tag's address is added to the current set, so it is a byte
    // distance and not a pointer. The first set whose tag is not of the NEXT kind is still drawn
    // and ends the chain; the walk also stops at KARNDR_PTL_SETS.
    while (set && n < KARNDR_PTL_SETS) {
        list[n++] = set;
        const DmaTag *tag = (const DmaTag *)set;
        if (((tag->tag & DMATAG_ID_MASK) >> DMATAG_ID_SHIFT) != DMATAG_NEXT)
            break;
        set += tag->addr;
    }

    KaRndrSetLocalMtx(m);
    KaRndrStreamAddMtl(rndrstream_ptl, mtl);
    om_ik_saved_s saved;
    // Keyed by the set chain and the effect block together, so two groups that share an effect
    // stay apart.
    om_interp_begin(&saved, sets, e);
    om_ptllist_s *pl;
    om_ptl_s *ptls;
    om_rndr_particles(rndrstream_ptl, (uint32_t)n * PTLSET_PARTICLES, &pl, &ptls);
    om_interp_end(&saved);

    memset(pl, 0, sizeof *pl);
    memcpy(&pl->word5, e + 20, 4);
    pl->time = time_bits;
    memcpy(pl->rows, e + PTLFX_CORNERS, sizeof pl->rows);
    memcpy(pl->entries, e + PTLFX_ENTRIES, sizeof pl->entries);
    // Particles are copied set by set into one run: set i starts at i * PTLSET_PARTICLES. The
    // record then no longer depends on the chained sets.
    for (int i = 0; i < n; i++)
        memcpy(&ptls[i * PTLSET_PARTICLES], list[i] + PTLSET_FIRST, PTLSET_PARTICLES * PTLSET_PARTICLE_BYTES);
}

om_blend_s *KaRndrCreateBlendShapeDeformerWeightsArray(int n)
{
    // Room is counted in stream units: 5 weights need (5 + 10) / 4 = 3. The weights themselves are
    // left for the caller to fill.
    om_blend_s *b = (om_blend_s *)KaRndrStreamAlloc((n + 10) / 4);
    // The count field in bits 16 and up holds n + 1: for n = 5 it is 0x00060000, and the whole
    // word is 0x60060063. The count member holds plain n.
    b->unpack = (((uint32_t)n << 16) + 0x10000u) | 0x60000063u;
    b->count = (uint32_t)n;
    return b;
}

// ---------------------------------------------------------------- shadows, footprints and ripples

enum {
    // Both mask limits are squared, to compare without a square root: 20 * 20 = 400 and 1000 *
    // 1000 = 1000000.
    kMaskNearest = 400,      // a mask farther than 20 units away turns the shadows off
    kMaskSearch = 1000000,   // masks 1000 units or more away are not looked at
    kWobbleStep2 = 3700,
    kWobbleScale = 1111,
    kWobbleBase = 2111,
    kShadowInitSkip = 20,    // leading bytes of the random buffer that are not read
    kHazeSpeedScale = 5,
    kHazeSpeedBase = 256,
    kWaterSpeedScale = 8,
    kWaterSpeedBase = 128,
};

static const uint32_t kStencilColour = 0x80202020u;
static const float kMaskRaise = 0.01f; // decals float a little above the ground
static const float kStencilLightY = -0.2f;
// Mask points with a smaller w are at or behind the eye, where the division by w would throw them
// far off the screen or mirror them.
static const float kMaskProjectMinW = 0.25f;

KaRndrShadType KaRndrShadPolDat[KARNDR_SHADPOLS];
karndrfoot_s KaRndrFootData[KARNDR_FOOTPRINTS];
// A running count of footprints, not a slot: the slot is this number modulo KARNDR_FOOTPRINTS.
// KaRndrInitWorld leaves it alone, since any starting slot will do.
uint32_t KaRndrFootFree;
int KaRndrWaterRipCnt;
karndrwobble_s Hazetab[KARNDR_WOBBLE_LINES][KARNDR_WOBBLE_ENTRIES];
// Pointers to splines, not copies, so the scenes they came from must stay loaded until
// KaRndrInitWorld empties the list.
kagspline_s *KaRndrShadMasks[KARNDR_SHADMASKS];
int KaRndrShadMaskCount;
// Left, top, right and bottom in sixteenths of a pixel, measured from the corner of the render
// target.
float KaRndrShadBox[4];
kavec_s curlight;
uint32_t curlightcol;
kavec_s lightfan[KARNDR_LIGHTFAN];
int karndr_shadowson = 1;
int testflipold = 1;
float testmultl = 4.0f;
uint32_t testfootcol;

// The wobble speeds of one table, entry by entry, all lines of an entry
// first. The caller gives KARNDR_SHADOWINIT_BYTES random bytes; a shorter
// buffer (the old 2048-byte table) is never read past: the reads wrap round
// to its start, so every line still gets varied speeds.
static void wobble_fill(karndrwobble_s (*table)[KARNDR_WOBBLE_ENTRIES], int lines, const uint8_t *buffer, int size,
                        int *at, int scale, int base)
{
    for (int i = 0; i < KARNDR_WOBBLE_ENTRIES; i++)
        for (int k = 0; k < lines; k++) {
            karndrwobble_s *e = &table[k][i];
            int b[2];
            for (int &v : b) {
                // The read position wraps: with a 2048-byte buffer, position 2050 reads byte 2. No
                // buffer counts as zeros, which gives each entry the base speed.
                v = buffer && size > 0 ? buffer[*at % size] : 0;
                (*at)++;
            }
            e->angle_x = e->angle_y = 0;
            // Bytes run from 0 to 255, so haze speeds lie between 256 and 255 * 5 + 256 = 1531,
            // and water speeds between 128 and 255 * 8 + 128 = 2168. Both fit 16 bits and neither
            // can be 0, so no line stands still.
            e->speed_x = (uint16_t)(b[0] * scale + base);
            e->speed_y = (uint16_t)(b[1] * scale + base);
        }
}

void KaRndrShadowInit(const uint8_t *buffer, int size)
{
    // Line k belongs to screen row 16 k; the tables hold 33 lines, which a
    // screen taller than 512 rows would overrun.
    int lines = KaPower2(PS2_REZ_H) / 16 + 1;
    if (lines > KARNDR_WOBBLE_LINES)
        lines = KARNDR_WOBBLE_LINES;
    // Shared by both fills, so the water table goes on reading where the haze table stopped and
    // the two get different speeds.
    int at = kShadowInitSkip;
    wobble_fill(Hazetab, lines, buffer, size, &at, kHazeSpeedScale, kHazeSpeedBase);
    wobble_fill(watertab, lines, buffer, size, &at, kWaterSpeedScale, kWaterSpeedBase);
    shadstorecnt = 0;
}

void KaRndrInitWorld(void)
{
    KaRndrShadMaskCount = 0;
    for (karndrfoot_s &f : KaRndrFootData)
        f.life = 0;
}

int KaRndrSplineSearch(kagscn_s *scene)
{
    // Finds are appended, so several scenes can be searched in turn. The room left is passed on,
    // and the count is clamped to it before it moves the total.
    int room = KARNDR_SHADMASKS - KaRndrShadMaskCount;
    if (room <= 0)
        return 0;
    int n = KaSplineFindAllSub(scene, "stencil", &KaRndrShadMasks[KaRndrShadMaskCount], room);
    if (n < 0)
        n = 0;
    if (n > room)
        n = room;
    KaRndrShadMaskCount += n;
    return n;
}

int KaRndrAddShadow(kavec_s *position, float size, int alpha, int angle_x, int angle_y, int angle_z)
{
    // A full table or a position that fails the camera's clip test adds nothing, and the unchanged
    // count is returned.
    if (KaRndrShadowCnt >= KARNDR_SHADPOLS || KaCameraClipTestPoints(position, 1, nullptr) != 0)
        return KaRndrShadowCnt;
    // This raises the caller's own vector, so adding the same vector again lifts it by another
    // 0.01. The angles below are cut to 16 bits, which drops whole multiples of 65536.
    position->y += kMaskRaise;
    KaRndrShadType *s = &KaRndrShadPolDat[KaRndrShadowCnt++];
    s->pos = *position;
    s->size = size;
    s->alpha = (uint16_t)alpha;
    s->angle_x = (uint16_t)angle_x;
    s->angle_y = (uint16_t)angle_y;
    s->angle_z = (uint16_t)angle_z;
    return KaRndrShadowCnt;
}

// The effects stream set up for world-space decals in the material: linked,
// the identity local matrix and the alternate microprograms.
static void decal_stream(kamtl_s *mtl)
{
    KaRndrStreamLink(rndrstream_fx);
    KaRndrStreamAddMtl(rndrstream_fx, mtl);
    KaRndrSetLocalMtx(&kamtx_identity);
    KaRndrStreamFxMPG(1);
}

static void decal_close(void)
{
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
}

void KaRndrShadPolys(kamtl_s *mtl)
{
    if (KaRndrShadowCnt > 0) {
        decal_stream(mtl);
        KaRndrStreamQuadShad(rndrstream_fx);
        decal_close();
    }
    // Emptied each time, drawn or not, so shadows have to be added again for each frame.
    KaRndrShadowCnt = 0;
}

// Rotation about X by a, as the light fan and the ground tilt turn vectors.
static void rotate_x(kavec_s *v, int a)
{
    float c = KaCos(a), s = KaSin(a);
    // Both results are computed before either is stored, because each needs the old y and z. A
    // quarter turn takes (0, 1, 0) to (0, 0, 1).
    float y = v->y * c - v->z * s, z = v->z * c + v->y * s;
    v->y = y;
    v->z = z;
}

void KaRndrAddFootPrint(uint16_t angle, float half_width, float half_length, int opacity, const kavec_s *position,
                        const kavec_s *normal, int tex, int colour)
{
    float c = KaCos(angle), s = KaSin(angle), w = half_width, l = half_length;
    // The print's rectangle, flat on the ground and turned by angle. At angle 0 the corners are
    // (w, l), (-w, l), (w, -l) and (-w, -l) in x and z.
    kavec_s corner[4] = {
        {c * w + s * l, 0.0f, -s * w + c * l},
        {s * l - c * w, 0.0f, c * l + s * w},
        {c * w - s * l, 0.0f, -s * w - c * l},
        {-s * l - c * w, 0.0f, -c * l + s * w},
    };
    // Finds the tilt that carries straight up onto the ground normal. f is the lean in the YZ
    // plane; undoing it leaves the normal in the XY plane, where g measures the rest. The matrix
    // then applies the two in reverse, Z before X. A normal of (0, 1, 0) gives 0 for both and
    // leaves the corners flat.
    int f = KaAtan2D(normal->z, normal->y);
    kavec_s n = *normal;
    rotate_x(&n, -f);
    int g = KaAtan2D(n.x, n.y);
    kamtx_s m;
    KaMtxSetIdentity(&m);
    KaMtxRotateZ(&m, -g);
    KaMtxRotateX(&m, f);

    // The table is a ring: once it is full, each new print overwrites the oldest.
    int slot = (int)(KaRndrFootFree % KARNDR_FOOTPRINTS);
    karndrfoot_s *fp = &KaRndrFootData[slot];
    for (int k = 0; k < 4; k++) {
        kavec_s t;
        KaVecMtxRotate(&t, &corner[k], &m);
        KaVecAdd(&fp->corner[k], &t, position);
    }
    fp->opacity = (uint16_t)opacity;
    fp->tex = (uint8_t)(tex * 4);
    fp->colour = (uint32_t)colour;
    fp->life = KARNDR_FOOT_FRESH;
    KaRndrFootFree++;
    // The oldest footprints still fresh start fading.
    for (int k = 1; k <= KARNDR_FOOT_FADE_AHEAD; k++) {
        // The slots just after the new one hold the oldest prints. Taking their life below
        // KARNDR_FOOT_FRESH starts the fade before their slot is needed, and prints already fading
        // are left as they are.
        karndrfoot_s *old = &KaRndrFootData[(slot + k) % KARNDR_FOOTPRINTS];
        if (old->life >= KARNDR_FOOT_FRESH)
            old->life = KARNDR_FOOT_FRESH - 1;
    }
}

void KaRndrAddWaterRipple(kavec_s *position, int life, int colour, float start_size, float end_size)
{
    // With no free slot the ripple is dropped and the caller's position stays as it was; otherwise
    // that position is raised in place.
    for (karndrwaterrip_s &r : KaRndrWaterRipDat) {
        if (r.life != 0)
            continue;
        position->y += kMaskRaise;
        r.pos = *position;
        r.start_size = r.size = start_size;
        r.end_size = end_size;
        r.colour = (uint32_t)colour;
        // No colour until the first KaRndrWaterRippleUpdate works one out, so a ripple does not
        // flash at full strength.
        r.cur_colour = 0;
        r.life = r.total_life = (uint16_t)life;
        return;
    }
}

void KaRndrWaterRippleUpdate(int ticks)
{
    for (karndrwaterrip_s &r : KaRndrWaterRipDat) {
        if (r.life == 0)
            continue;
        int left = (int)r.life - ticks;
        if (left <= 0) {
            r.life = 0;
            continue;
        }
        r.life = (uint16_t)left;
        // The share of life left, from 1 at the start down to 0. total_life cannot be 0 here,
        // since it was set together with a life that is not.
        float g = om_ee_fdiv((float)left, (float)r.total_life);
        // Runs from start_size to end_size as g falls: sizes 2 and 6 with g = 0.75 give 6 + (2 -
        // 6) * 0.75 = 3.
        r.size = r.end_size + (r.start_size - r.end_size) * g;
        // Fades in over the first quarter of the life, out over the rest.
        float k = g > 0.75f ? (1.0f - g) * 4.0f : om_ee_fdiv(g * 4.0f, 3.0f);
        // The fade scales the top byte alone. At g = 0.9, k is 0.1 * 4 = 0.4, so a top byte of 128
        // becomes 51. Both halves of the fade reach 1 at g = 0.75, so there is no jump between
        // them.
        uint32_t alpha = (uint32_t)om_ee_s32((float)(r.colour >> 24) * k) & 0xFF;
        r.cur_colour = (r.colour & 0x00FFFFFFu) | alpha << 24;
    }
}

void KaRndrWaterRip(kamtl_s *mtl)
{
    int list[KARNDR_WATERRIPS];
    int n = 0;
    for (int i = 0; i < KARNDR_WATERRIPS; i++) {
        karndrwaterrip_s *r = &KaRndrWaterRipDat[i];
        // Collects slot numbers of live ripples in view, so the stream call gets a dense list
        // although the table has gaps.
        if (r->life != 0 && KaCameraClipTestPoints(&r->pos, 1, nullptr) == 0)
            list[n++] = i;
    }
    KaRndrWaterRipCnt = n;
    if (n == 0)
        return;
    decal_stream(mtl);
    KaRndrStreamQuadWRip(rndrstream_fx, list, n);
    decal_close();
}

void KaRndrShadowOnOff(int on)
{
    karndr_shadowson = on;
}

void KaRndrShadowDirCol(kavec_s *direction, int colour)
{
    curlight = *direction;
    curlightcol = (uint32_t)colour;
    // The light fan has to be rebuilt after the direction changes; KaRndrShadowStencil does the
    // same when it replaces the light.
    KaRndrShadowLightFan();
}

void KaRndrWaterLevelTint(float level, int tint)
{
    KaRndrWaterLevel = level;
    KaRndrWaterTint = tint;
}

float RotateCyl(kavec_s *v, float a, float b)
{
    // Turns the vector about X by a, then about Y by b, in place, and returns the new z. Fractions
    // of an angle unit are dropped. With a = 0 and b a quarter turn, (0, 0, 1) becomes (1, 0, 0).
    int ia = om_ee_s32(a), ib = om_ee_s32(b);
    float ca = KaCos(ia), sa = KaSin(ia), cb = KaCos(ib), sb = KaSin(ib);
    float y = v->y * ca - v->z * sa;
    float z = v->z * ca + v->y * sa;
    float x = v->x * cb + z * sb;
    float z2 = z * cb - v->x * sb;
    v->x = x;
    v->y = y;
    v->z = z2;
    return z2;
}

// The reverse of RotateCyl: turning (0, 0, 1) by this pitch and yaw points it along v. Pitch is
// taken against the horizontal length, so v need not be a unit vector, and it is negative for a
// vector that points up.
void DeRotateVectorAngles(const kavec_s *v, float *pitch, float *yaw)
{
    *yaw = (float)KaAtan2D(v->x, v->z);
    *pitch = (float)KaAtan2D(-v->y, KaFsqrt(v->x * v->x + v->z * v->z));
}

void KaRndrAnglesZX(const kavec_s *v, kavec_s *out)
{
    // Undoes the lean about X first, then measures what is left about Z, the same two steps as in
    // KaRndrAddFootPrint. out->y is not written.
    int x = KaAtan2D(v->z, v->y);
    kavec_s r = *v;
    rotate_x(&r, -x);
    out->x = (float)x;
    out->z = (float)-KaAtan2D(r.x, r.y);
}

// The signed distance of a homogeneous point inside one clip plane: plane
// 2k is axis k = w, 2k + 1 axis k = -w.
static float clip_inside(const kavec4_s *v, int plane)
{
    const float c[3] = {v->x, v->y, v->z};
    // The size of w is used, so a point with negative w is measured against the same box. For x =
    // 3 and w = 2, plane 0 gives 2 - 3 = -1, outside, and plane 1 gives 2 + 3 = 5, inside.
    float w = v->w < 0.0f ? -v->w : v->w;
    return plane & 1 ? w + c[plane >> 1] : w - c[plane >> 1];
}

float ClipLinePoint(kavec4_s *a, const kavec4_s *b, kavec4_s *p, const kavec4_s *q)
{
    for (int plane = 0; plane < 6; plane++) {
        float dp = clip_inside(p, plane);
        if (dp >= 0.0f)
            continue;
        float dq = clip_inside(q, plane);
        // Both ends outside the plane: no crossing to move to.
        if (dq <= 0.0f)
            continue;
        // The share of the way from p to q at which the distance reaches 0: dp = -1 and dq = 3
        // give -1 / -4 = 0.25. The same t is used for a and b, so the two lines stay matched. Both
        // a and p are changed in place, and later planes test the moved p.
        float t = dp / (dp - dq);
        KaVec4Lerp(p, q, p, t);
        KaVec4Lerp(a, b, a, t);
    }
    return p->w < 0.0f ? -p->w : p->w;
}

// A mask point: each starts with x, y, z.
static kavec_s mask_point(const kagspline_s *s, int i)
{
    kavec_s p;
    memcpy(&p, s->pts + (ptrdiff_t)i * s->ptsize, sizeof p);
    return p;
}

void KaRndrShadowStencil(int replay, const kavec_s *position)
{
    static uint16_t cursin, cursin2;
    float area_w = (float)(karndr_pixel_width * 16), area_h = (float)(karndr_pixel_height * 16);
    // The box starts as the whole target, so with no masks or no stored casters the shadows are
    // not limited. A 640-pixel width is 10240 here.
    KaRndrShadBox[0] = KaRndrShadBox[1] = 0.0f;
    KaRndrShadBox[2] = area_w;
    KaRndrShadBox[3] = area_h;
    if (KaRndrShadMaskCount == 0 || shadstorecnt == 0)
        return;

    const kagspline_s *mask = nullptr;
    float best = (float)kMaskSearch;
    for (int i = 0; i < KaRndrShadMaskCount; i++) {
        const kagspline_s *s = KaRndrShadMasks[i];
        if (!s || s->len < 1 || !s->pts)
            continue;
        kavec_s p0 = mask_point(s, 0);
        // Distance is measured on the ground plane to the mask's first point; height plays no
        // part.
        float dx = position->x - p0.x, dz = position->z - p0.z;
        float d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            mask = s;
        }
    }
    // No mask near enough to matter: the shadows fall with the current light.
    if (!mask)
        return;
    // The nearest mask decides. At 15 units the square is 225 and the mask is used; at 30 it is
    // 900 and the stored casters are dropped. At 1200 units no mask is picked at all and the
    // return above has already been taken.
    if (best > (float)kMaskNearest) {
        shadstorecnt = 0;
        return;
    }

    // A replayed frame leaves the angles alone, so it shows the same flicker as before. The step
    // of cursin swings between 1000 and 3222, so it runs forward at an uneven pace, and the 16-bit
    // casts wrap both angles.
    if (!replay) {
        cursin2 = (uint16_t)(cursin2 + kWobbleStep2);
        cursin = (uint16_t)(cursin + om_ee_s32(KaSin(cursin2) * (float)kWobbleScale + (float)kWobbleBase));
    }

    // The mask's outline is its points from the third on; its first point
    // stands off that outline's centre towards the light. Fewer than three
    // points, or a first point on the centre, give no outline and no
    // direction: no shadow this frame.
    int n = mask->len;
    if (n < 3 || mask->ptsize < (int)sizeof(kavec_s)) {
        shadstorecnt = 0;
        return;
    }
    kavec_s p0 = mask_point(mask, 0), p1 = mask_point(mask, 1);
    float gx = 0.0f, gz = 0.0f;
    for (int i = 2; i < n; i++) {
        kavec_s p = mask_point(mask, i);
        gx += p.x;
        gz += p.z;
    }
    gx = om_ee_fdiv(gx, (float)(n - 2));
    gz = om_ee_fdiv(gz, (float)(n - 2));
    float ox = p0.x - gx, oz = p0.z - gz;
    float olen = KaFsqrt(ox * ox + oz * oz);
    // Written as a negated test so that a result that is not a number would also be turned away.
    if (!(olen > 0.0f)) {
        shadstorecnt = 0;
        return;
    }
    ox = om_ee_fdiv(ox, olen);
    oz = om_ee_fdiv(oz, olen);
    float wob = KaCos(cursin2) * 0.5f + KaSin(cursin);
    // The light runs from a point 2 units beyond p0, away from the outline, to the position. wob
    // lies within 1.5 either way, so the source sways along the line of p0 and p1 by at most 1.5 *
    // 0.15 = 0.225 of their distance.
    float dx = position->x - p0.x - 2.0f * ox - (p0.x - p1.x) * wob * 0.15f;
    float dz = position->z - p0.z - 2.0f * oz - (p0.z - p1.z) * wob * 0.15f;
    float dlen = KaFsqrt(dx * dx + dz * dz);
    if (dlen > 0.0f) {
        // Scaled to a horizontal length of 2. With the fixed y of -0.2 the light drops 1 unit for
        // each 10 it travels, which makes long, low shadows. A zero length is left as it is, to
        // avoid dividing by it.
        dx = om_ee_fdiv(dx, dlen) * 2.0f;
        dz = om_ee_fdiv(dz, dlen) * 2.0f;
    }

    // Starts inside out, with the minimum at the far edges and the maximum at 0, so that any point
    // on the target replaces them.
    float box[4] = {area_w, area_h, 0.0f, 0.0f};
    // The same corner that KaRndrBeginSceneEx uses for its offset; taking it away turns projected
    // positions into positions on the target.
    float left = (float)(32768 - ((8 * karndr_pixel_width) & ~15));
    float top = (float)(32768 - ((8 * karndr_pixel_height) & ~15));
    const kamtx_s *m = KaCameraGetVPCSMtx();
    for (int i = 2; i < n; i++) {
        kavec_s p = mask_point(mask, i);
        kavec4_s h = {p.x, p.y, p.z, 1.0f}, o;
        KaVec4MtxTransformH(&o, &h, m);
        if (!(o.w > kMaskProjectMinW))
            continue;
        float x = om_ee_fdiv(o.x, o.w) - left, y = om_ee_fdiv(o.y, o.w) - top;
        if (x < box[0])
            box[0] = x;
        if (y < box[1])
            box[1] = y;
        if (x > box[2])
            box[2] = x;
        if (y > box[3])
            box[3] = y;
    }
    memcpy(KaRndrShadBox, box, sizeof box);
    // A side still at its starting value means that no point was projected or that the outline
    // lies wholly off that side. If each point has x below 0, box[2] stays 0 and the casters are
    // dropped. Otherwise the mask's light replaces the current one.
    if (box[2] != 0.0f && box[0] != area_w && box[3] != 0.0f && box[1] != area_h) {
        curlight.x = dx;
        curlight.y = kStencilLightY;
        curlight.z = dz;
        curlightcol = kStencilColour;
        KaRndrShadowLightFan();
    } else {
        shadstorecnt = 0;
    }
}

void KaRndrFx(int replay, kavec_s *position)
{
    KaLgtArcLaserDraw(replay);
    // Has to come before KaRndrShadow: it sets the box and the light, and may empty the caster
    // store. It runs even while shadows are switched off, so the flicker keeps its pace.
    KaRndrShadowStencil(replay, position);
    KaLightFxSetup();
    KaLightProcessSpot(replay);
    KaLightFogDraw(replay);
    if (karndr_shadowson)
        KaRndrShadow();
    KaRndrWater();
    txupload_on = 1;
}

// The debug lines of the terrain, creatures and level lights are not drawn.
void KaRndrLine3dDbg(int colour, float x0, float y0, float z0, float x1, float y1, float z1)
{
    (void)colour;
    (void)x0;
    (void)y0;
    (void)z0;
    (void)x1;
    (void)y1;
    (void)z1;
}

void KaRndrLine3dDbgFlush(void) {}

void KaRndrStarfield(void)
{
    // The file tag and line go to the prolog, which returns the function that takes the message.
    KaErrorProlog(KARNDR_SRC, __LINE__)("unsupported guff");
}

void KaRndrClose(void) {}
void KaRndrFogColour(void) {}
void KaRndrFogDistance(void) {}
void KaRndrFogMode(void) {}

int KaRndrQuad3d(void)
{
    // Draws nothing and answers 1, the value that the immediate-geometry calls above return as
    // well.
    return 1;
}
