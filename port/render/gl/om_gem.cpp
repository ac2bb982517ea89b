// The gem pass of the GL backend: the choice between the usual draw and the
// gem look, the deferred list, and the gem draw itself.
#include "port/render/gl/om_gem.h"

#include <math.h>
#include <string.h>

#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_becmd.h"
#include "port/render/gl/om_gl.h"
#include "port/render/om_skin.h"

// The order of the tests matters: a look without a gem kind is settled first, then a hidden part,
// so neither takes a slot in the list. A part with the usual role but a gem kind is still
// deferred, and the usual draw is chosen for it only at the flush.
int om_gem_choose(om_gem_deferred_s *d, bool option, const om_gem_look_s *look, bool panel, uint32_t index)
{
    if (!option || !look || look->kind == OM_GEM_NONE)
        return OM_GEM_DRAW_USUAL;
    if (look->flags == OM_GEM_ROLE_HIDDEN)
        return OM_GEM_DRAW_HIDE;
    // Panel gems are never deferred, and neither is anything chosen while a flush runs, which is
    // how a deferred command gets its real answer the second time round. A full list also falls
    // through: with 512 waiting, the next gem is drawn at once instead of being lost.
    if (!d->flushing && d->count < OM_GEM_DEFERRED_MAX && !panel) {
        d->index[d->count++] = index;
        return OM_GEM_DRAW_DEFER;
    }
    return look->flags == OM_GEM_ROLE_USUAL ? OM_GEM_DRAW_USUAL : OM_GEM_DRAW_GEM;
}

// Only asks; the caller must flush before it carries out the command, or the waiting gems would be
// drawn after it.
bool om_gem_breaks(const om_gem_deferred_s *d, uint32_t kind, bool panel)
{
    if (!d->count)
        return false;
    switch (kind) {
    case OM_CMD_CLEAR:
    case OM_CMD_RECT:
    case OM_CMD_TARGET:
    case OM_CMD_VOLUMES:
        return true;
    // Waves never break, not even in a panel view, so this case has to stay apart from the
    // default.
    case OM_CMD_WAVES:
        return false;
    default:
        return panel;
    }
}

void om_gem_flush(om_gem_deferred_s *d, const om_packet_s *frame,
                  void (*draw)(const om_packet_s *frame, const om_cmd_s *command), void (*forget)(void))
{
    // Set before the first draw: a draw that comes back through om_gem_choose must not append,
    // because the loop below reads the count afresh on each turn and would run on into the new
    // entries.
    d->flushing = 1;
    // Drops a copy taken earlier in the frame, which would lack what was drawn since. The first
    // gem then takes a new one and the rest of the flush shares it.
    if (forget)
        forget();
    const om_cmd_s *cmds = om_packet_cmds(frame);
    for (uint32_t i = 0; i < d->count; i++) {
        // The indices were taken from this frame's commands; one past its
        // end would mean a list left over from another frame.
        if (d->index[i] < frame->commands.count)
            draw(frame, &cmds[d->index[i]]);
    }
    // The list is emptied before deferring is allowed again, so the next gem starts at slot 0.
    d->count = 0;
    d->flushing = 0;
    // The copy made during the flush does not show the gems just drawn, so later draws must not
    // reuse it.
    if (forget)
        forget();
}

// ---------------------------------------------------------------- view

// Inverse of a row-major 4x4 matrix by cofactors; false when singular.
static bool om_gem_invert(double out[16], const float m[16])
{
    // The products of three elements and their differences are worked out in double, to lose less
    // precision than the float input would.
    double a[16];
    for (int i = 0; i < 16; i++)
        a[i] = m[i];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first row times the first column of the cofactors gives the determinant. For a diagonal
    // of 2, 4, 5, 1, inv[0] is 20 and det is 40, so out[0] becomes 20 / 40 = 0.5.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero counts as singular; the finite test also stops overflow and NaN input.
    // The output is untouched on failure.
    if (det == 0.0 || !isfinite(det))
        return false;
    for (int i = 0; i < 16; i++)
        out[i] = inv[i] / det;
    return true;
}

// The row vector (x, y, z, w) times the inverse, divided by its w.
static bool om_gem_unproject(double out[3], const double inv[16], double x, double y, double z, double w)
{
    double r[4];
    for (int j = 0; j < 4; j++)
        r[j] = x * inv[j] + y * inv[4 + j] + z * inv[8 + j] + w * inv[12 + j];
    // Written as a negated comparison so that a NaN w fails too; a plain "less than" test would
    // let it through.
    if (!(fabs(r[3]) >= 1e-12))
        return false;
    for (int j = 0; j < 3; j++)
        out[j] = r[j] / r[3];
    return true;
}

// The unit vector from b to a. A difference of (0, 0, 4) has len2 16 and k 0.25, giving (0, 0, 1);
// equal points give a zero vector instead of a division by zero.
static void om_gem_axis(float out[3], const double a[3], const double b[3])
{
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double k = len2 > 0.0 ? 1.0 / sqrt(len2) : 1.0;
    for (int j = 0; j < 3; j++)
        out[j] = (float)(d[j] * k);
}

bool om_gem_view_make(om_gem_view *out, const float world[16], const float m[16], const om_gem_look_s *look,
                      bool panel, const int32_t viewport[4])
{
    double inv[16];
    if (!om_gem_invert(inv, m))
        return false;
    // The eye is the point whose clip x, y and w are all zero, hence the row (0, 0, 1, 0). In an
    // orthographic view its w comes out as zero and the unprojection fails.
    double eye[3], q[3], qx[3], qy[3];
    // Qx and Qy share the screen plane with Q; a view that sends them to
    // infinity is as unusable as one that sends Q there.
    if (!om_gem_unproject(eye, inv, 0, 0, 1, 0) || !om_gem_unproject(q, inv, 0, 0, 0.5, 1) ||
        !om_gem_unproject(qx, inv, 0.5, 0, 0.5, 1) || !om_gem_unproject(qy, inv, 0, 0.5, 0.5, 1))
        return false;
    // Nothing is written to the view until every unprojection has succeeded, so a false return
    // leaves it as it was.
    memcpy(out->world, world, sizeof out->world);
    memcpy(out->vp, m, sizeof out->vp);
    for (int j = 0; j < 3; j++)
        out->eye[j] = (float)eye[j];
    // Three unit vectors in world space: along clip x, along clip y, and from the eye to the
    // middle of the screen.
    om_gem_axis(out->cam, qx, q);
    om_gem_axis(out->cam + 3, qy, q);
    om_gem_axis(out->cam + 6, q, eye);
    memcpy(out->tint, look->colour, sizeof out->tint);
    out->gem[0] = look->kind;
    out->gem[1] = look->flags;
    out->gem[2] = panel ? 1 : 0;
    for (int j = 0; j < 4; j++)
        out->viewport[j] = (float)viewport[j];
    return true;
}

// ---------------------------------------------------------------- draw

// The colour copy of the current target behind this draw: one per target
// and frame drawn, unless a flush forgot it.
static GLuint om_gem_backdrop(void)
{
    // A null target never matches, so it cannot pick up a remembered copy.
    if (om_be.target && om_be.backdrop_surf == om_be.target && om_be.backdrop_frame == om_be.frames)
        return om_be.colour_copy.colour;
    om_be_surf_s *copy = om_be_copy_colour();
    return copy ? copy->colour : 0;
}

bool om_be_gem(const om_packet_s *frame, const om_cmd_s *cmd, int program, const om_gem_look_s *look,
               uint32_t index_count, size_t index_offset)
{
    // Must come before the view is indexed on the next line.
    if (cmd->view >= frame->views.count)
        return false;
    const bool panel = om_be_panel_view(&om_packet_views(frame)[cmd->view]);
    kamtx_s m;
    om_be_clip(frame, cmd, &m);
    GLint viewport[4] = {0, 0, 0, 0};
    om_glGetIntegerv(GL_VIEWPORT, viewport);
    om_gem_view view;
    // Leaves before the backdrop is fetched or the program set up, since the caller then draws the
    // usual way.
    if (!om_gem_view_make(&view, cmd->m.local, m.m, look, panel, viewport))
        return false;

    const GLuint backdrop = om_gem_backdrop();
    om_vu1init_s init;
    om_be_object(frame, cmd, program, &init);
    om_be_mtl_s mat;
    om_be_material(&mat, frame, cmd->mtl_index, false);
    // The gem writes its own opaque colour; the material's blend would
    // mix it with the very backdrop it refracts.
    mat.m.state.blend = 0;
    mat.m.dst = NULL;
    om_mtl_pass passes[OM_MTL_PASSES_MAX];
    om_vu_use(program, (const float(*)[4])&init, &mat.m, passes);
    om_vu_gem(program, &view);

    // Set after om_vu_use so that these values hold for the draw whatever the material asked for.
    // The gem writes depth as well as colour, and none of this is put back here.
    om_glDepthFunc(GL_LEQUAL);
    om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    om_glDepthMask(GL_TRUE);
    om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_DST);
    om_glBindTexture(GL_TEXTURE_2D, backdrop);
    if (program == OM_VU_SKNGEM) {
        const om_skin_mesh *skin = (const om_skin_mesh *)cmd->m.payload.object;
        const bool deltas = skin && skin->delta_count && skin->delta_texture;
        // Without a delta texture the weight count is passed as 0, to match the texture left
        // unbound below.
        om_vu_skin(program, (int)cmd->first, (int)cmd->first_weight, deltas ? (int)cmd->weight_count : 0);
        if (deltas) {
            om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_DELTAS);
            om_glBindTexture(GL_TEXTURE_BUFFER, skin->delta_texture);
        }
    }
    om_glActiveTexture(GL_TEXTURE0);
    // The offset is in bytes, passed as a pointer as GL expects: with 32-bit indices, starting at
    // index 300 means 1200.
    om_glDrawElements(GL_TRIANGLES, (GLsizei)index_count, GL_UNSIGNED_INT, (const void *)index_offset);
    return true;
}
