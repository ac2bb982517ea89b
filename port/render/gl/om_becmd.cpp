// The backend's draw commands. Ranges into the frame's arrays are used as
// the front end wrote them, but a range that does not lie inside its array
// is dropped here rather than read past the end: a packet is outside input
// to the GPU as much as a file is.
#include "port/render/gl/om_becmd.h"

#include <math.h>
#include <string.h>

#include "port/data/om_image.h"
#include "port/host/om_log.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_gem.h"
#include "port/render/om_skin.h"
#include "port/render/gl/om_surface.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"

// The command kinds' names, for the crash reports' phase and the undrawn list.
const char *const om_be_cmd_names[OM_CMD_KINDS] = {
    "draw", "draw ordering table", "clear", "rect", "sprites", "target",
    "skin", "verts", "particles", "volumes", "waves",
};

// Static storage starts zeroed, so both kinds begin with a count of 0. om_be_undrawn appends to it
// and compares packages by address.
om_be_undrawn_s om_be_undrawn_list;

static const om_view_s om_be_no_view = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {1, 1, 1}, 0};

// Gives a usable pointer even for a bad index, so callers read the view without a null test.
static const om_view_s *om_be_view(const om_packet_s *frame, const om_cmd_s *cmd)
{
    if (cmd->view < frame->views.count)
        return &om_packet_views(frame)[cmd->view];
    return &om_be_no_view;
}

// The current target's scale and surface height; without a target surface
// (drawing into whatever framebuffer is bound) scale 1 and the draw height.
static int32_t om_be_target_scale(void)
{
    // A surface scale of zero or less also counts as 1, which keeps the division by the scale in
    // om_be_object finite.
    return om_be.target && om_be.target->scale > 0 ? om_be.target->scale : 1;
}

// The height is in unscaled rows. om_be_clear multiplies by the scale itself, and om_be_object
// turns rows into sixteenths.
static int32_t om_be_target_surf_h(void)
{
    return om_be.target ? om_be.target->height : om_be.target_h;
}

static bool om_be_fits(uint64_t first, uint64_t count, uint32_t size)
{
    // The parameters are 64-bit so that the sum of two 32-bit packet fields cannot wrap: first
    // 0xFFFFFFFF with count 2 is refused instead of becoming 1. An empty range that starts right
    // at the end fits.
    return first + count <= size;
}

const char *om_be_package_name(const void *package)
{
    return package ? ((const om_vu_prog_s *)package)->name : nullptr;
}

// Screen units are sixteenths of a pixel, hence the factor 8: a width of 640 spans 10240 units,
// and 10240 / (8 * 640) = 2, the whole clip range. So x = ox lands on -1 and x = ox + 10240 on +1.
// The y factor is negative because console rows run downwards, and y = oy lands on +1. Depth 0
// goes to +1, and larger console depths move towards -1.
void om_be_gs_screen(kamtx_s *out, int32_t ox, int32_t oy, int32_t w, int32_t h)
{
    memset(out, 0, sizeof *out);
    // A target without a size counts as one pixel, so the divisions below stay finite.
    float fw = (float)(w > 0 ? w : 1), fh = (float)(h > 0 ? h : 1);
    // The depth factor is the console's exact single: -2^-22 with its last bit set.
    uint32_t zbits = 0xB4800001u;
    float z;
    memcpy(&z, &zbits, 4);
    out->m[0] = 1.0f / (8.0f * fw);
    out->m[5] = -1.0f / (8.0f * fh);
    out->m[10] = z;
    out->m[12] = -1.0f - (float)ox / (8.0f * fw);
    out->m[13] = 1.0f + (float)oy / (8.0f * fh);
    out->m[14] = 1.0f;
    out->m[15] = 1.0f;
}

bool om_be_panel_view(const om_view_s *view)
{
    for (int i = 0; i < 16; i++) {
        float want = (i % 5 == 0) ? 1.0f : 0.0f;
        // Written as a negated comparison so that a NaN element fails the test and the view is not
        // taken for a panel. Indices 0, 5, 10 and 15 are the diagonal.
        if (!(fabsf(view->camera.m[i] - want) <= 1e-4f))
            return false;
    }
    return true;
}

void om_be_clip(const om_packet_s *frame, const om_cmd_s *cmd, kamtx_s *out)
{
    const om_view_s *view = om_be_view(frame, cmd);
    kamtx_s gs;
    om_be_gs_screen(&gs, view->offset[0], view->offset[1], om_be.target_w, om_be.target_h);
    // om_vu1init is called here for its matrix product; the rest of vp is dropped.
    om_vu1init_s vp;
    om_vu1init(&vp, &view->view, &gs);
    *out = vp.mtx;
}

// Builds the per-draw block in two steps: local matrix times the clip matrix from om_be_clip, then
// the user values and the lights. The light calls come last because they add to the block
// om_vu1init has filled.
void om_be_object(const om_packet_s *frame, const om_cmd_s *cmd, int program, om_vu1init_s *out)
{
    const om_view_s *view = om_be_view(frame, cmd);
    kamtx_s vp;
    om_be_clip(frame, cmd, &vp);
    kamtx_s local;
    memcpy(local.m, cmd->m.local, sizeof local.m);
    om_vu1init(out, &local, &vp);

    float s = (float)om_be_target_scale();
    // Scale and offset pairs that take a bottom-up target pixel to console screen units. At scale
    // 1 the pixel centre x = 0.5 gives 0.5 * 16 + ox - 8 = ox. With a surface height of 448, the
    // lowest centre y = 0.5 gives -8 + 7168 + oy - 8 = 7152 + oy, which is row 447.
    out->user[0] = 16.0f / s;
    out->user[1] = -16.0f / s;
    out->user[2] = (float)view->offset[0] - 8.0f;
    out->user[3] = 16.0f * (float)om_be_target_surf_h() + (float)view->offset[1] - 8.0f;

    // A negative index means no lights, and one past the array is treated the same way: the block
    // keeps what om_vu1init put there.
    if (cmd->light_index >= 0 && (uint32_t)cmd->light_index < frame->lights.count) {
        const om_light_s *lights = &om_packet_lights(frame)[cmd->light_index];
        // These four programs take their light block through the uv variant, so a new program of
        // that sort has to be added to this test.
        if (program == OM_VU_TRIXUV || program == OM_VU_SKINXUV || program == OM_VU_TRIGLASS ||
            program == OM_VU_SKNGLASS)
            om_vu1init_uv(out, &local, lights);
        else
            om_vu1init_lights(out, &local, lights);
    }
}

// Fills the record from a packet material. The result can point into itself (m.tex to tex), so it
// must stay where it is until the draw is done and must not be copied by value.
void om_be_material(om_be_mtl_s *out, const om_packet_s *frame, int32_t index, bool texoffset)
{
    memset(out, 0, sizeof *out);
    // Set before the index check, so a command without a material in range still draws, with this
    // depth test, a zero diffuse colour and no texture.
    out->m.state.ztest = 2;
    if (index < 0 || (uint32_t)index >= frame->materials.count)
        return;
    const om_packet_mtl_s *pm = &om_packet_mtls(frame)[index];
    // The head holds the GL state first, the diffuse colour at byte 16 and two rows of four floats
    // at byte 32. The first two of those floats are the texture offset, the same ones blend_mtl
    // rewrites for an in-between frame.
    om_glstate_read(&out->m.state, pm->head);
    memcpy(out->m.diffuse, pm->head + 16, 16);
    memcpy(out->m.vu, pm->head + 32, 32);
    out->m.uvoff[0] = out->m.vu[0][0];
    out->m.uvoff[1] = out->m.vu[0][1];
    // The integer scroll is passed on for meshes that ask for it. blend_mtl writes it as the
    // offset times 4096, so 0.25 arrives here as 1024.
    if (texoffset) {
        out->m.uvoff[2] = (float)pm->scroll[0];
        out->m.uvoff[3] = (float)pm->scroll[1];
    }

    int32_t id;
    memcpy(&id, &pm->surface, 4);
    // Surface id 0 means an ordinary texture, or none. With another id the material samples a
    // drawn surface, and if that surface or its copy is missing the texture stays null.
    if (id == 0) {
        out->m.tex = pm->tex ? &pm->tex->gl : nullptr;
        return;
    }
    om_be_surf_s *surf = om_be_surf_sampled(id);
    if (!surf)
        return;
    GLuint name = 0;
    if (surf == om_be.target) {
        // A surface cannot be sampled while it is drawn into: its copy is.
        om_be_surf_s *copy = om_be_copy_colour();
        name = copy ? copy->colour : 0;
    } else {
        om_be_resolve(surf);
        name = surf->colour;
    }
    if (!name)
        return;
    // A surface has one GL texture, so both names are the same. The palette stays 0 from the
    // memset, which keeps om_be_verts from applying a palette override to a surface.
    out->tex.tex = name;
    out->tex.rgba = name;
    out->tex.tcc = pm->surface_word ? 1 : 0;
    out->tex.surface = 1;
    out->m.tex = &out->tex;
}

// The caller binds the vertex array and the element buffer first. The count is in indices and the
// offset in bytes. The init block is handed over as rows of four floats, so its fields have to
// keep that layout.
void om_be_passes(int program, const om_vu1init_s *init, const om_vu_material *m, uint32_t count,
                  uintptr_t offset)
{
    om_mtl_pass passes[OM_MTL_PASSES_MAX];
    int n = om_vu_use(program, (const float(*)[4])init, m, passes);
    for (int i = 0; i < n; i++) {
        om_vu_pass(program, m, &passes[i]);
        om_glDrawElements(GL_TRIANGLES, (GLsizei)count, GL_UNSIGNED_INT, (const void *)offset);
    }
}

// The gem look of a mesh or skin command (option on, a packet material):
// true when it was hidden, deferred or drawn with the look; false when it
// draws the usual way.
static bool om_be_gem_path(const om_packet_s *frame, const om_cmd_s *cmd, int program, uint32_t count,
                           size_t offset)
{
    if (!om_be.options.gems || cmd->mtl_index < 0 || (uint32_t)cmd->mtl_index >= frame->materials.count)
        return false;
    const om_gem_look_s *look = &om_packet_mtls(frame)[cmd->mtl_index].gem;
    bool panel = om_be_panel_view(om_be_view(frame, cmd));
    // The command's position in the frame, found by pointer difference, so cmd must point into
    // this frame's own command array and not at a copy.
    uint32_t index = (uint32_t)(cmd - om_packet_cmds(frame));
    switch (om_gem_choose(&om_be.deferred, true, look, panel, index)) {
    // Hidden and deferred both report the command as dealt with, so the caller does not draw it a
    // second time.
    case OM_GEM_DRAW_HIDE:
    case OM_GEM_DRAW_DEFER:
        return true;
    case OM_GEM_DRAW_GEM:
        return om_be_gem(frame, cmd, program, look, count, offset);
    default:
        return false;
    }
}

// One function for two kinds: a plain draw uses the mesh's own indices in full, while an ordering
// table draw uses a range of the frame's index buffer over the same vertices.
void om_be_draw(const om_packet_s *frame, const om_cmd_s *cmd)
{
    int program = om_vu_program(om_be_package_name(cmd->package));
    const om_mesh *mesh = (const om_mesh *)cmd->m.payload.object;
    if (!mesh || !mesh->vertex_array)
        return;
    if (cmd->kind == OM_CMD_OT && !om_be_fits(cmd->first, cmd->count, frame->indices.count))
        return;
    if (om_be.options.gems) {
        // The gem draw uses the bound vertex array and element buffer.
        om_glBindVertexArray(mesh->vertex_array);
        bool ot = cmd->kind == OM_CMD_OT;
        if (ot)
            om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, om_be.frame_ibo);
        // Offsets are in bytes and indices are 32-bit, so an ordering table that starts at index
        // 300 starts at byte 1200.
        bool done = om_be_gem_path(frame, cmd, OM_VU_GEM, ot ? cmd->count : mesh->triangle_count * 3,
                                   ot ? (size_t)cmd->first * 4 : 0);
        // Put back whether or not the gem path drew, since the return just below would otherwise
        // leave the frame's buffer in the mesh's vertex array.
        if (ot)
            om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->index_buffer);
        if (done)
            return;
    }

    om_vu1init_s init;
    om_be_object(frame, cmd, program, &init);
    om_be_mtl_s m;
    om_be_material(&m, frame, cmd->mtl_index, mesh->texcoord_offset);
    om_glBindVertexArray(mesh->vertex_array);
    if (cmd->kind == OM_CMD_OT) {
        // The element buffer binding belongs to the vertex array: put the
        // mesh's own back so its next plain draw finds it.
        om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, om_be.frame_ibo);
        om_be_passes(program, &init, &m.m, cmd->count, (uintptr_t)cmd->first * 4);
        om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->index_buffer);
    } else {
        om_be_passes(program, &init, &m.m, mesh->triangle_count * 3, 0);
    }
}

// Like om_be_draw, but the vertices are posed from the frame's joints and morph weights. Both
// ranges are checked before anything is bound, and a bad one drops the whole command.
void om_be_skin(const om_packet_s *frame, const om_cmd_s *cmd)
{
    int program = om_vu_skin_program(om_be_package_name(cmd->package));
    const om_skin_mesh *sk = (const om_skin_mesh *)cmd->m.payload.object;
    if (!sk || !sk->vertex_array)
        return;
    if (!om_be_fits(cmd->first, cmd->count, frame->joints.count) ||
        !om_be_fits(cmd->first_weight, cmd->weight_count, frame->weights.count))
        return;
    if (program == OM_VU_NONE) {
        om_be_undrawn(cmd->package, OM_BE_UNDRAWN_SKIN);
        return;
    }
    if (om_be.options.gems) {
        om_glBindVertexArray(sk->vertex_array);
        if (om_be_gem_path(frame, cmd, OM_VU_SKNGEM, sk->triangle_count * 3, 0))
            return;
    }

    om_vu1init_s init;
    om_be_object(frame, cmd, program, &init);
    om_be_mtl_s m;
    om_be_material(&m, frame, cmd->mtl_index, false);
    om_glBindVertexArray(sk->vertex_array);
    om_mtl_pass passes[OM_MTL_PASSES_MAX];
    int n = om_vu_use(program, (const float(*)[4])&init, &m.m, passes);
    // Without deltas the weight count is passed as 0, whatever the command says, so the program
    // has no delta to fetch from an unbound texture.
    bool deltas = sk->delta_count > 0 && sk->delta_texture;
    om_vu_skin(program, (int)cmd->first, (int)cmd->first_weight, deltas ? (int)cmd->weight_count : 0);
    if (deltas) {
        om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_DELTAS);
        om_glBindTexture(GL_TEXTURE_BUFFER, sk->delta_texture);
        // Unit 0 is made active again because later texture binds that name no unit would
        // otherwise land on the delta unit.
        om_glActiveTexture(GL_TEXTURE0);
    }
    // The loop of om_be_passes is repeated here because the joint and delta set-up has to go
    // between om_vu_use and the draw calls.
    for (int i = 0; i < n; i++) {
        om_vu_pass(program, &m.m, &passes[i]);
        om_glDrawElements(GL_TRIANGLES, (GLsizei)(sk->triangle_count * 3), GL_UNSIGNED_INT, nullptr);
    }
}

// Logs a package once per kind. Unnamed packages and unknown kinds are ignored, and when a kind's
// 16 places are taken further packages are dropped without a message. The words follow the order
// of the OM_BE_UNDRAWN values.
void om_be_undrawn(const void *package, int kind)
{
    static const char *const words[OM_BE_UNDRAWN_KINDS] = {"skin", "triangle"};
    const char *name = om_be_package_name(package);
    if (!name || kind < 0 || kind >= OM_BE_UNDRAWN_KINDS)
        return;
    om_be_undrawn_s *u = &om_be_undrawn_list;
    for (uint32_t i = 0; i < u->count[kind]; i++)
        if (u->packages[kind][i] == package)
            return;
    if (u->count[kind] >= OM_BE_UNDRAWN_MAX)
        return;
    u->packages[kind][u->count[kind]++] = package;
    SDL_LogWarn(OM_LOG_GFX, "%s: its %s program is not drawn", name, words[kind]);
}

void om_be_clear(const om_packet_s *frame, const om_cmd_s *cmd)
{
    const om_view_s *view = om_be_view(frame, cmd);
    int32_t s = om_be_target_scale();
    const int32_t *sc = view->scissor;
    om_glEnable(GL_SCISSOR_TEST);
    // The scissor holds inclusive corners with the top row first, while GL counts from the bottom.
    // With height 448, scale 2 and corners (0, 0) to (639, 223), the box starts at y = (448 - 1 -
    // 223) * 2 = 448 and measures 1280 by 448: the upper half.
    om_glScissor(sc[0] * s, (om_be_target_surf_h() - 1 - sc[3]) * s, (sc[2] - sc[0] + 1) * s,
                 (sc[3] - sc[1] + 1) * s);
    // The clear call below names both buffers, so the write masks decide what is really cleared.
    // Alpha is written when colour is and the target keeps destination alpha.
    GLboolean c = (cmd->clear.mode & OM_CLEAR_COLOUR) ? GL_TRUE : GL_FALSE;
    om_glColorMask(c, c, c, c && om_be.dst_alpha ? GL_TRUE : GL_FALSE);
    om_glDepthMask((cmd->clear.mode & OM_CLEAR_DEPTH) ? GL_TRUE : GL_FALSE);
    uint8_t rgba[4];
    memcpy(rgba, &cmd->clear.colour, 4);
    // Console alpha has 128 as one: 64 becomes 0.5, and values above 128 are held at 1.
    float a = rgba[3] / 128.0f;
    om_glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, a < 1.0f ? a : 1.0f);
    // Depth runs the other way in GL: console depth 0 clears to 1.0, the far end, and 8388607
    // (2^23 - 1) clears to 0.0.
    om_glClearDepth(1.0 - (double)cmd->clear.depth / 8388607.0);
    om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    om_glDisable(GL_SCISSOR_TEST);
}

void om_be_rect(const om_packet_s *frame, const om_cmd_s *cmd, uint32_t rect)
{
    // Without this frame's upload the rect buffers hold an older frame's
    // rects, or fewer: the rect is not drawn.
    if (!om_be.rects_ok || rect >= om_be.rect_cap)
        return;
    const om_view_s *view = om_be_view(frame, cmd);
    om_vu1init_s init;
    memset(&init, 0, sizeof init);
    om_be_gs_screen(&init.mtx, view->offset[0], view->offset[1], om_be.target_w, om_be.target_h);
    om_be_mtl_s m;
    om_be_material(&m, frame, cmd->mtl_index, false);
    om_glBindVertexArray(om_be.rect_vao);
    // A rect is two triangles, six 32-bit indices or 24 bytes, so rect 5 starts at byte 120.
    om_be_passes(OM_VU_TRICU, &init, &m.m, 6, (uintptr_t)rect * 24);
}

void om_be_sprites(const om_packet_s *frame, const om_cmd_s *cmd)
{
    const om_sprite_set *set = (const om_sprite_set *)cmd->m.payload.object;
    if (!set || !set->vertex_array)
        return;
    const om_view_s *view = om_be_view(frame, cmd);
    kamtx_s gs;
    om_be_gs_screen(&gs, view->offset[0], view->offset[1], om_be.target_w, om_be.target_h);
    om_vu1init_s vp, init;
    om_vu1init(&vp, &view->view, &gs);
    kamtx_s local;
    memcpy(local.m, cmd->m.local, sizeof local.m);
    om_vu1init(&init, &local, &vp.mtx);
    // Sprites that turn about the vertical get a direction: (c, 0, n) is taken into local space by
    // a dot product with each local axis row, then brought to unit length so the local scale drops
    // out. A zero length gives a zero direction, not a division by zero.
    if (set->face_y) {
        float c = view->face_y[0], n = view->face_y[2], v[3], len = 0;
        for (int i = 0; i < 3; i++) {
            v[i] = c * local.m[i * 4 + 0] + n * local.m[i * 4 + 2];
            len += v[i] * v[i];
        }
        len = sqrtf(len);
        for (int i = 0; i < 3; i++)
            init.zero[i] = len > 0 ? v[i] / len : 0;
    } else {
        // Other sprites get their view factors in clip units, with the divisors of om_be_gs_screen
        // and the same sign change for y.
        init.zero[0] = view->face_y[1] / (8.0f * (float)(om_be.target_w > 0 ? om_be.target_w : 1));
        init.zero[1] = -view->face_y[3] / (8.0f * (float)(om_be.target_h > 0 ? om_be.target_h : 1));
    }
    om_be_mtl_s m;
    om_be_material(&m, frame, cmd->mtl_index, false);
    om_glBindVertexArray(set->vertex_array);
    om_be_passes(set->face_y ? OM_VU_FACEY : OM_VU_FACEON, &init, &m.m, set->count * 6, 0);
}

static uint32_t om_be_word(const uint8_t *bytes, size_t at)
{
    // Copied bytewise because the palette block gives no promise of alignment. The word is in the
    // machine's own byte order.
    uint32_t w;
    memcpy(&w, bytes + at, 4);
    return w;
}

// Draws a range of the frame's immediate vertices. The mode picks the program and transform, and
// then the material is adjusted in turn by alpha, depth palette, destination copy and palette
// override. These edits must come before om_vu_use, which reads the finished material.
void om_be_verts(const om_packet_s *frame, const om_cmd_s *cmd)
{
    if (!cmd->count || !om_be_fits(cmd->first, cmd->count, frame->verts.count))
        return;
    float w = (float)(om_be.target_w > 0 ? om_be.target_w : 1), h = (float)(om_be.target_h > 0 ? om_be.target_h : 1);
    const om_view_s *view = om_be_view(frame, cmd);
    om_vu1init_s init;
    int program;
    if (cmd->vertex_mode == OM_VERTS_SCREEN) {
        program = OM_VU_TRICU;
        memset(&init, 0, sizeof init);
        om_be_gs_screen(&init.mtx, view->offset[0], view->offset[1], om_be.target_w, om_be.target_h);
        // Half a pixel right and down: one pixel is 2 / w in clip space, so 1 / w is half of it.
        init.mtx.m[12] += 1.0f / w;
        init.mtx.m[13] -= 1.0f / h;
    } else if (cmd->vertex_mode == OM_VERTS_CLOUDS) {
        program = OM_VU_FACEON;
        om_be_object(frame, cmd, program, &init);
        init.zero[0] = 1.0f / (8.0f * w);
        init.zero[1] = -1.0f / (8.0f * h);
    } else {
        program = om_vu_program(om_be_package_name(cmd->package));
        om_be_object(frame, cmd, program, &init);
    }

    om_be_mtl_s m;
    om_be_material(&m, frame, cmd->mtl_index, false);
    // Zero means no override, so an alpha state of 0 cannot be asked for this way.
    if (cmd->alpha_override)
        m.m.state.alpha = (uint8_t)cmd->alpha_override;

    // The palette number is one-based, with 0 for none, so number 1 reads entry 0 and the count
    // itself is still valid.
    if (cmd->zclut != 0 && cmd->zclut <= frame->zcluts.count) {
        const uint8_t *z = om_packet_zcluts(frame)[cmd->zclut - 1].bytes;
        om_be_surf_s *dcopy = om_be_copy_depth();
        GLuint depth = dcopy ? dcopy->depth : 0;
        om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_ZPAL);
        // The palette texture is made at first use and then refilled. Nearest filtering is
        // required: an integer texture cannot be filtered linearly, and the default minifying
        // filter expects mipmaps that are not there.
        if (!om_be.zpal) {
            om_glGenTextures(1, &om_be.zpal);
            om_glBindTexture(GL_TEXTURE_2D, om_be.zpal);
            om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 256, 1, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, nullptr);
            om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        om_glBindTexture(GL_TEXTURE_2D, om_be.zpal);
        om_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        om_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, z);
        om_glActiveTexture(GL_TEXTURE0);
        m.zclut.depth = depth;
        m.zclut.pal = om_be.zpal;
        // The 256 RGBA entries take bytes 0 to 1023, and the parameters follow them: four words
        // from 1024, the clear fields from 1040, then two single bytes at 1052 and 1053.
        for (int i = 0; i < 4; i++)
            m.zclut.zclut[i] = om_be_word(z, 1024 + 4 * (size_t)i);
        m.zclut.zclear[0] = z[1041] ? 2 : z[1040];
        m.zclut.zclear[1] = om_be_word(z, 1044);
        m.zclut.zclear[2] = om_be_word(z, 1048);
        m.zclut.zalpha = z[1052];
        m.zclut.zad = z[1053];
        m.m.zclut = &m.zclut;
    }

    if (cmd->frame_grab == 1) {
        // The backdrop copy counts if it was taken from this very target in this frame. When the
        // material already samples it, the same texture serves as the destination and no second
        // copy is made.
        GLuint copied = om_be.target && om_be.backdrop_surf == om_be.target && om_be.backdrop_frame == om_be.frames
                            ? om_be.colour_copy.colour
                            : 0;
        if (m.m.tex && m.m.tex->surface && copied && m.m.tex->tex == copied) {
            m.m.dst = m.m.tex;
        } else {
            om_be_surf_s *ccopy = om_be_copy_colour();
            GLuint name = ccopy ? ccopy->colour : 0;
            if (name) {
                m.dst.tex = name;
                m.dst.rgba = name;
                m.dst.tcc = 1;
                m.dst.surface = 1;
                m.m.dst = &m.dst;
            }
        }
    }

    const om_tex *over = cmd->tex_override;
    // The override swaps the palette when both textures have one. The texture record is copied
    // first, because m.m.tex can point at a record shared with other draws.
    if (over && over->gl.pal && m.m.tex && m.m.tex->pal) {
        m.tex = *m.m.tex;
        m.tex.pal = over->gl.pal;
        m.m.tex = &m.tex;
    }

    om_glBindVertexArray(om_be.vert_vao);
    om_mtl_pass passes[OM_MTL_PASSES_MAX];
    int n = om_vu_use(program, (const float(*)[4])&init, &m.m, passes);
    GLint first = (GLint)cmd->first;
    GLsizei count = (GLsizei)cmd->count;
    // Counting draws change the stencil alone, where the depth test passes. The counters wrap, so
    // 0 less one is 255 and one more brings it back to 0, whatever order the triangles come in.
    if (cmd->stencil == OM_STENCIL_INCR || cmd->stencil == OM_STENCIL_DECR) {
        om_glEnable(GL_STENCIL_TEST);
        om_glStencilFunc(GL_ALWAYS, 0, 0xFF);
        om_glStencilOp(GL_KEEP, GL_KEEP, cmd->stencil == OM_STENCIL_INCR ? GL_INCR_WRAP : GL_DECR_WRAP);
        if (n > 0)
            om_vu_pass(program, &m.m, &passes[0]);
        // The masks are turned off after om_vu_pass so that nothing the pass set-up does to them
        // can let colour or depth through.
        om_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        om_glDepthMask(GL_FALSE);
        om_glDrawArrays(GL_TRIANGLES, first, count);
    } else {
        if (cmd->stencil == OM_STENCIL_MARKED) {
            om_glEnable(GL_STENCIL_TEST);
            // GL compares the reference with the stored value, so this passes where 0x80 <=
            // stencil: 255 is drawn and 1 is not.
            om_glStencilFunc(GL_LEQUAL, 0x80, 0xFF);
            om_glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        }
        for (int i = 0; i < n; i++) {
            om_vu_pass(program, &m.m, &passes[i]);
            om_glDrawArrays(GL_TRIANGLES, first, count);
        }
    }
    om_glDisable(GL_STENCIL_TEST);
}

void om_be_ptls(const om_packet_s *frame, const om_cmd_s *cmd)
{
    if (!cmd->count || !om_be_fits(cmd->first, cmd->count, frame->ptls.count) ||
        cmd->ptllist >= frame->ptllists.count)
        return;
    om_vu1init_s init;
    om_be_object(frame, cmd, OM_VU_PTL, &init);
    init.zero[0] = 1.0f / (8.0f * (float)(om_be.target_w > 0 ? om_be.target_w : 1));
    init.zero[1] = -1.0f / (8.0f * (float)(om_be.target_h > 0 ? om_be.target_h : 1));

    om_be_mtl_s m;
    om_be_material(&m, frame, cmd->mtl_index, false);
    if (cmd->mtl_index >= 0 && (uint32_t)cmd->mtl_index < frame->materials.count) {
        om_tex *tex = om_packet_mtls(frame)[cmd->mtl_index].tex;
        if (tex) {
            // The particle programs need the texture's RGBA form. If it cannot be made the whole
            // command is dropped.
            if (!om_vu_texture_rgba(&tex->gl, tex))
                return;
            if (tex->level_count > 0 && tex->levels[0].width && tex->levels[0].height) {
                // Turns sixteenths of a texel into 0 to 1: at width 64 the factor is 1 / 1024, so
                // 1024 units span the texture. A level with a zero side is passed over, which
                // avoids a division by zero.
                init.zero[2] = 1.0f / (16.0f * (float)tex->levels[0].width);
                init.zero[3] = 1.0f / (16.0f * (float)tex->levels[0].height);
            }
        }
    }

    om_glBindVertexArray(om_be.ptl_vao);
    om_glBindBuffer(GL_ARRAY_BUFFER, om_be.ptl_vbo);
    // The attributes are pointed at the command's first particle, so instance 0 is that particle
    // and the draw call needs no base instance. The buffer must be bound first, since attribute
    // pointers take the bound one.
    om_vu_ptl_attribs((size_t)cmd->first * OM_PTL_SIZE);
    int program = om_vu_particle_program(m.m.tex, &m.m.state);
    om_mtl_pass passes[OM_MTL_PASSES_MAX];
    int n = om_vu_use(program, (const float(*)[4])&init, &m.m, passes);
    om_vu_ptl(program, (const uint32_t(*)[4])&om_packet_ptllists(frame)[cmd->ptllist]);
    for (int i = 0; i < n; i++) {
        om_vu_pass(program, &m.m, &passes[i]);
        // Six vertices make one particle's two triangles, repeated once per particle.
        om_glDrawArraysInstanced(GL_TRIANGLES, 0, 6, (GLsizei)cmd->count);
    }
}

// Draws nothing itself: it hands over wave values for later draws. An index out of range leaves
// the earlier values in force.
void om_be_waves(const om_packet_s *frame, const om_cmd_s *cmd)
{
    if (cmd->first < frame->waves.count)
        om_vu_waves((const float(*)[4])om_packet_wavev(frame)[cmd->first].w);
}
