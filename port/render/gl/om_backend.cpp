// The OpenGL backend's frame: the newest packet (blended with the one drawn
// before it), the GPU jobs, the output rectangle, scale and multisampling,
// the screen surface, the frame's transient uploads, the command loop and
// the present. The set-up, options and screenshots are om_besetup.cpp's.
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_blend.h"

#include <string.h>

#include "port/host/om_crash.h"
#include "port/host/om_log.h"
#include "port/render/gl/om_becmd.h"
#include "port/render/gl/om_gem.h"
#include "port/render/gl/om_shader.h"
#include "port/render/om_skin.h"
#include "port/render/gl/om_surface.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"

// Turns a frame packet into GL draws. om_backend_frame takes the packets, runs the pending GPU
// jobs so that objects have their GL names, then settles output rectangle, scale and samples from
// the game size. It binds the screen surface, uploads the packet's transient arrays and walks its
// commands, and finally copies and presents the surface. Everything meets in the one om_be record,
// so the order matters: uploads count rects in command order and the command loop counts them
// again the same way. Buffers kept there are made on first use and reused until
// om_be_frame_release.
om_be_s om_be;

// Bytes of one quad, four vertices, in the rect and the sprite vertex layouts.
enum { OM_BE_RECT_BYTES = 4 * OM_VU_MESH_STRIDE, OM_BE_SPRITE_BYTES = 4 * OM_VU_SPRITE_STRIDE };

// ---------------------------------------------------------------- frame geometry

om_be_out_s om_be_output(int32_t win_w, int32_t win_h, int32_t game_w)
{
    // A window without height keeps this full rectangle, which avoids dividing by zero below.
    om_be_out_s out = {0, 0, win_w, win_h};
    if (win_h > 0) {
        // 640 game pixels stand for a 4:3 picture and other widths scale the aspect in proportion,
        // whatever the game height.
        float aspect = (float)game_w * 1.3333334f / 640.0f;
        float own = (float)win_w / (float)win_h;
        float diff = own - aspect;
        if (diff < 0)
            diff = -diff;
        // Within one percent of the wanted aspect the picture fills the window, so a rounding
        // difference leaves no thin bars. Otherwise one side shrinks: 1920 by 1080 with game width
        // 640 gives own 1.78 against 1.33, so w becomes 1440 and x becomes 240.
        if (diff > aspect * 0.01f) {
            if (own > aspect)
                out.w = (int32_t)((float)win_h * aspect + 0.5f);
            else
                out.h = (int32_t)((float)win_w / aspect + 0.5f);
        }
    }
    out.x = (win_w - out.w) / 2;
    out.y = (win_h - out.h) / 2;
    return out;
}

// Turns the option into a whole scale from 1 to 8, then lowers it until both surface sides fit the
// texture limit. The limit is tested on the power-of-two surface size, not on the game size,
// because that is what gets allocated.
int32_t om_be_pick_scale(int32_t option, int32_t out_h, int32_t game_h, uint32_t surf_w, uint32_t surf_h,
                         int32_t max_tex)
{
    int32_t s = option;
    // Auto rounds up, so that the scaled image has at least the output's height: 1080 over 512
    // gives 1591 / 512 = 3. An unknown game height counts as scale 1.
    if (s == 0)
        s = game_h > 0 ? (out_h + game_h - 1) / game_h : 1;
    if (s < 1)
        s = 1;
    if (s > 8)
        s = 8;
    // The product is taken in 64 bits so that it can't wrap. A 1024 wide surface at scale 8 needs
    // 8192 texels; with a limit of 4096 the loop stops at 4. Scale 1 is returned without a test.
    for (; s >= 2; s--)
        if ((int64_t)surf_w * s <= max_tex && (int64_t)surf_h * s <= max_tex)
            return s;
    return 1;
}

// Rounds the wish down to a power of two within the GL limit: 6 wished with a limit of 8 gives 4.
// A result of 1 is reported as 0, so callers see either no multisampling or at least 2 samples.
int32_t om_be_pick_samples(int32_t option, int32_t max_samples)
{
    int32_t cap = option < max_samples ? option : max_samples;
    int32_t n = 1;
    while (n * 2 <= cap)
        n *= 2;
    return n < 2 ? 0 : n;
}

int32_t om_be_present_level(int32_t img_w, int32_t img_h, int32_t out_w, int32_t out_h)
{
    // Both halved sizes shrink as l grows, so the last level that passes is the smallest image
    // still covering the output. 5120 by 4096 into 1440 by 1080 passes at level 1 (2560 by 2048)
    // and fails at level 2 (1280 wide), so 1 is chosen. An image smaller than the output stays at
    // level 0.
    int32_t level = 0;
    for (int32_t l = 1; l <= 12; l++)
        if ((img_w >> l) >= out_w && (img_h >> l) >= out_h)
            level = l;
    return level;
}

// Smallest power of two not below v: 640 gives 1024, 512 stays 512, zero or less gives 1. The
// signed 64-bit comparison keeps a negative v from turning into a huge unsigned number.
static uint32_t om_be_pow2(int32_t v)
{
    uint32_t p = 1;
    while ((int64_t)p < v)
        p <<= 1;
    return p;
}

// ---------------------------------------------------------------- GPU jobs

static void om_be_job_mesh(om_mesh *mesh)
{
    GLuint vao, bufs[2];
    om_glGenVertexArrays(1, &vao);
    om_glGenBuffers(2, bufs);
    // The vertex array must be bound before the index buffer, since GL stores the element binding
    // inside it. It is unbound again at the end so that a later element binding can't alter this
    // mesh.
    om_glBindVertexArray(vao);
    om_glBindBuffer(GL_ARRAY_BUFFER, bufs[0]);
    om_glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)mesh->vertex_count * OM_VU_MESH_STRIDE, mesh->vertices,
                    GL_STATIC_DRAW);
    om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufs[1]);
    // 12 bytes a triangle: three 32-bit indices.
    om_glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)mesh->triangle_count * 12, mesh->indices, GL_STATIC_DRAW);
    om_vu_attribs();
    om_glBindVertexArray(0);
    mesh->vertex_array = vao;
    mesh->vertex_buffer = bufs[0];
    mesh->index_buffer = bufs[1];
}

// Expands each sprite to four vertices and six indices in temporary memory, uploads them and
// stores the GL names in the set. If memory runs out it returns before any GL object is made and
// leaves the set's names as they were.
static void om_be_job_sprites(om_sprite_set *set)
{
    // An empty set still asks for one sprite's room, because an allocation of zero bytes may
    // return null and would look like a failure.
    size_t n = set->count ? set->count : 1;
    om_vert_s *verts = (om_vert_s *)SDL_malloc(n * OM_BE_SPRITE_BYTES);
    uint32_t *idx = (uint32_t *)SDL_malloc(n * 6 * sizeof(uint32_t));
    if (!verts || !idx) {
        SDL_free(verts);
        SDL_free(idx);
        return;
    }
    static const float corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    static const uint32_t quad[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t i = 0; i < set->count; i++) {
        const om_sprite *sp = &set->sprites[i];
        // The four vertices share the sprite's position, colour and size; only u and v differ and
        // tell which corner a vertex is. The size travels in s and t, not in the position.
        for (int c = 0; c < 4; c++) {
            om_vert_s *v = &verts[i * 4 + c];
            v->x = sp->x;
            v->y = sp->y;
            v->z = sp->z;
            v->w = 0;
            v->u = corner[c][0];
            v->v = corner[c][1];
            v->s = sp->size_x;
            v->t = sp->size_y;
            v->r = sp->r;
            v->g = sp->g;
            v->b = sp->b;
            v->a = sp->a;
        }
        // Two triangles per quad, shifted by four vertices a sprite: sprite 1 gets 4, 5, 6, 5, 7,
        // 6.
        for (int k = 0; k < 6; k++)
            idx[i * 6 + k] = quad[k] + 4 * i;
    }
    GLuint vao, bufs[2];
    om_glGenVertexArrays(1, &vao);
    om_glGenBuffers(2, bufs);
    om_glBindVertexArray(vao);
    om_glBindBuffer(GL_ARRAY_BUFFER, bufs[0]);
    om_glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)set->count * OM_BE_SPRITE_BYTES, verts, GL_STATIC_DRAW);
    om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufs[1]);
    om_glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)set->count * 24, idx, GL_STATIC_DRAW);
    om_vu_sprite_attribs();
    om_glBindVertexArray(0);
    SDL_free(verts);
    SDL_free(idx);
    set->vertex_array = vao;
    set->buffers[0] = bufs[0];
    set->buffers[1] = bufs[1];
}

// Uploads the skin's vertices and triangles like a mesh. Deltas, when there are some, go into a
// buffer texture, 16 bytes or one RGBA32F texel each, so that a shader can fetch them by index;
// without them the delta names stay untouched.
static void om_be_job_skin(om_skin_mesh *sk)
{
    GLuint vao, bufs[2];
    om_glGenVertexArrays(1, &vao);
    om_glGenBuffers(2, bufs);
    om_glBindVertexArray(vao);
    om_glBindBuffer(GL_ARRAY_BUFFER, bufs[0]);
    om_glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)sk->vertex_count * OM_VU_SKIN_STRIDE, sk->vertices, GL_STATIC_DRAW);
    om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufs[1]);
    om_glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)sk->triangle_count * 12, sk->triangles, GL_STATIC_DRAW);
    om_vu_skin_attribs();
    om_glBindVertexArray(0);
    sk->vertex_array = vao;
    sk->vertex_buffer = bufs[0];
    sk->index_buffer = bufs[1];
    if (sk->delta_count) {
        GLuint buf, tex;
        om_glGenBuffers(1, &buf);
        om_glBindBuffer(GL_TEXTURE_BUFFER, buf);
        om_glBufferData(GL_TEXTURE_BUFFER, (GLsizeiptr)sk->delta_count * 16, sk->deltas, GL_STATIC_DRAW);
        om_glGenTextures(1, &tex);
        om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_DELTAS);
        om_glBindTexture(GL_TEXTURE_BUFFER, tex);
        om_glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buf);
        // Unit 0 is made active again, as the other texture code here also leaves it.
        om_glActiveTexture(GL_TEXTURE0);
        sk->delta_buffer = buf;
        sk->delta_texture = tex;
    }
}

static void om_be_job_skin_free(om_skin_mesh *sk)
{
    // A skin without deltas or one not uploaded may hold zeros here; GL ignores the name 0 when
    // deleting.
    GLuint bufs[3] = {sk->vertex_buffer, sk->index_buffer, sk->delta_buffer};
    om_glDeleteVertexArrays(1, &sk->vertex_array);
    om_glDeleteBuffers(3, bufs);
    om_glDeleteTextures(1, &sk->delta_texture);
    sk->vertex_array = sk->vertex_buffer = sk->index_buffer = sk->delta_buffer = sk->delta_texture = 0;
    // The skin's own data goes before the struct that points to it; sk is gone after this.
    om_vif_skin_free(sk);
    SDL_free(sk);
}

// Upload jobs write the new GL names into the object itself, where the draws find them. Free jobs
// delete the GL names first, then the object's contents, then the object, since each step reads
// from what the next one releases; the pointer is dead afterwards. A null object or an unknown
// kind does nothing.
void om_be_job(const om_job_s *job)
{
    void *o = job->object;
    if (!o)
        return;
    switch (job->kind) {
    case OM_JOB_UPLOAD_MESH:
        om_be_job_mesh((om_mesh *)o);
        break;
    case OM_JOB_UPLOAD_TEX:
        om_vu_texture(&((om_tex *)o)->gl, (om_tex *)o);
        break;
    case OM_JOB_UPLOAD_SPRITES:
        om_be_job_sprites((om_sprite_set *)o);
        break;
    case OM_JOB_UPLOAD_SKIN:
        om_be_job_skin((om_skin_mesh *)o);
        break;
    case OM_JOB_FREE_MESH: {
        om_mesh *m = (om_mesh *)o;
        om_glDeleteVertexArrays(1, &m->vertex_array);
        om_glDeleteBuffers(1, &m->vertex_buffer);
        om_glDeleteBuffers(1, &m->index_buffer);
        om_vif_free(m);
        SDL_free(m);
        break;
    }
    case OM_JOB_FREE_TEX: {
        om_tex *t = (om_tex *)o;
        om_vu_texture_free(&t->gl);
        om_tex_free(t);
        SDL_free(t);
        break;
    }
    case OM_JOB_FREE_SPRITES: {
        om_sprite_set *s = (om_sprite_set *)o;
        om_glDeleteVertexArrays(1, &s->vertex_array);
        om_glDeleteBuffers(2, s->buffers);
        om_vif_sprites_free(s);
        SDL_free(s);
        break;
    }
    case OM_JOB_FREE_SKIN:
        om_be_job_skin_free((om_skin_mesh *)o);
        break;
    case OM_JOB_FREE_HOST:
        SDL_free(o);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- transient uploads

static int16_t om_be_texcoord(float v)
{
    // Fixed point with 4096 as 1.0, so the range is about -8 to 8: 0.5 gives 2048 and 8.0 is held
    // at 32767. Fractions are cut towards zero.
    float f = v * 4096.0f;
    // Written as a negated comparison so that a NaN lands here too, instead of reaching the
    // integer conversion, which is undefined for it.
    if (!(f > -32768.0f))
        return -32768;
    if (f > 32767.0f)
        return 32767;
    return (int16_t)(int32_t)f;
}

// Makes room for count rects in the CPU staging block and the index buffer. Capacity only grows
// here, and the index pattern doesn't depend on the frame, so a frame with fewer rects uses the
// front of what is there.
static bool om_be_rect_room(uint32_t count)
{
    if (count <= om_be.rect_cap)
        return true;
    uint8_t *mem = (uint8_t *)SDL_realloc(om_be.rect_mem, (size_t)count * OM_BE_RECT_BYTES);
    uint32_t *idx = (uint32_t *)SDL_malloc((size_t)count * 6 * sizeof(uint32_t));
    if (!mem || !idx) {
        // A successful realloc has already given up the old block, so the new pointer must be kept
        // even when the indices failed. rect_cap stays as it was and the next frame tries again.
        if (mem)
            om_be.rect_mem = mem;
        SDL_free(idx);
        return false;
    }
    om_be.rect_mem = mem;
    static const uint32_t quad[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t i = 0; i < count; i++)
        for (int k = 0; k < 6; k++)
            idx[i * 6 + k] = quad[k] + 4 * i;
    if (!om_be.rect_vao) {
        om_glGenVertexArrays(1, &om_be.rect_vao);
        om_glGenBuffers(1, &om_be.rect_vbo);
        om_glGenBuffers(1, &om_be.rect_ibo);
    }
    // Binding the vertex array first makes the index buffer part of it, so that drawing rects
    // needs no separate element binding.
    om_glBindVertexArray(om_be.rect_vao);
    om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, om_be.rect_ibo);
    om_glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)count * 24, idx, GL_STATIC_DRAW);
    om_glBindVertexArray(0);
    SDL_free(idx);
    om_be.rect_cap = count;
    return true;
}

// Replaces a frame's vertex data, making the objects on first use. Respecifying the whole store
// lets the driver keep the old one for draws still running. Vertex array and buffer are left bound
// on purpose, so that the caller can set attributes against them.
static void om_be_stream(GLuint *vao, GLuint *vbo, const void *data, size_t bytes)
{
    if (!*vao) {
        om_glGenVertexArrays(1, vao);
        om_glGenBuffers(1, vbo);
    }
    om_glBindVertexArray(*vao);
    om_glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    om_glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes, data, GL_STREAM_DRAW);
}

// The same for data that shaders read through a buffer texture. The texture stays bound to its
// unit for the frame's draws, and format sets the texel size: one float for weights, four for
// joints.
static void om_be_texbuf(GLuint *buf, GLuint *tex, int unit, GLenum format, const void *data, size_t bytes)
{
    if (!*buf) {
        om_glGenBuffers(1, buf);
        om_glGenTextures(1, tex);
    }
    om_glBindBuffer(GL_TEXTURE_BUFFER, *buf);
    om_glBufferData(GL_TEXTURE_BUFFER, (GLsizeiptr)bytes, data, GL_STREAM_DRAW);
    om_glActiveTexture(GL_TEXTURE0 + unit);
    om_glBindTexture(GL_TEXTURE_BUFFER, *tex);
    om_glTexBuffer(GL_TEXTURE_BUFFER, format, *buf);
    om_glActiveTexture(GL_TEXTURE0);
}

void om_be_upload(const om_packet_s *frame)
{
    const om_cmd_s *cmds = om_packet_cmds(frame);
    uint32_t rects = 0;
    // The comparison adds 1 for a rect and 0 for other kinds.
    for (uint32_t i = 0; i < frame->commands.count; i++)
        rects += cmds[i].kind == OM_CMD_RECT;
    // Cleared first, so a frame without rects or without memory for them doesn't claim the
    // vertices of an earlier frame.
    om_be.rects_ok = 0;
    if (rects && om_be_rect_room(rects)) {
        om_mesh_vertex *v = (om_mesh_vertex *)om_be.rect_mem;
        // Vertices are packed in command order with no gaps, so the third rect command owns
        // vertices 8 to 11. om_be_commands numbers rects in the same order; skipping one in only
        // one of the two loops would shift all later rects.
        for (uint32_t i = 0; i < frame->commands.count; i++) {
            if (cmds[i].kind != OM_CMD_RECT)
                continue;
            const om_cmd_rect_s *r = &cmds[i].rect;
            const float xs[2] = {(float)r->left, (float)r->right}, ys[2] = {(float)r->top, (float)r->bottom};
            const int16_t us[2] = {om_be_texcoord(r->u0), om_be_texcoord(r->u1)};
            const int16_t vs[2] = {om_be_texcoord(r->v0), om_be_texcoord(r->v1)};
            uint8_t rgba[4];
            // The colour's bytes are taken in memory order as red, green, blue, alpha.
            memcpy(rgba, &r->colour, 4);
            for (int c = 0; c < 4; c++, v++) {
                memset(v, 0, sizeof *v);
                // Bit 0 of c picks right over left and bit 1 bottom over top, so c = 2 is the
                // bottom left corner. This matches the 0, 1, 2, 1, 3, 2 index pattern.
                v->x = xs[c & 1];
                v->y = ys[c >> 1];
                v->s = us[c & 1];
                v->t = vs[c >> 1];
                v->r = rgba[0];
                v->g = rgba[1];
                v->b = rgba[2];
                v->a = rgba[3];
            }
        }
        om_glBindVertexArray(om_be.rect_vao);
        om_glBindBuffer(GL_ARRAY_BUFFER, om_be.rect_vbo);
        om_glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)rects * OM_BE_RECT_BYTES, om_be.rect_mem, GL_STREAM_DRAW);
        om_vu_attribs();
        om_be.rects_ok = 1;
    }
    if (frame->verts.count) {
        om_be_stream(&om_be.vert_vao, &om_be.vert_vbo, frame->verts.data, (size_t)frame->verts.count * OM_VERT_SIZE);
        om_vu_sprite_attribs();
    }
    if (frame->ptls.count)
        om_be_stream(&om_be.ptl_vao, &om_be.ptl_vbo, frame->ptls.data, (size_t)frame->ptls.count * OM_PTL_SIZE);
    // Unbound before the index upload below, which counts on no vertex array being bound.
    om_glBindVertexArray(0);
    if (frame->weights.count)
        om_be_texbuf(&om_be.weight_buf, &om_be.weight_tex, OM_VU_UNIT_WEIGHTS, GL_R32F, frame->weights.data,
                     (size_t)frame->weights.count * sizeof(float));
    if (frame->joints.count)
        om_be_texbuf(&om_be.joint_buf, &om_be.joint_tex, OM_VU_UNIT_POOL, GL_RGBA32F, frame->joints.data,
                     (size_t)frame->joints.count * OM_JOINT_SIZE);
    if (frame->indices.count) {
        // A buffer is a buffer: fill it through the array target, since the
        // element target is a vertex array's and none is bound.
        if (!om_be.frame_ibo)
            om_glGenBuffers(1, &om_be.frame_ibo);
        om_glBindBuffer(GL_ARRAY_BUFFER, om_be.frame_ibo);
        om_glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)frame->indices.count * 4, frame->indices.data, GL_STREAM_DRAW);
    }
}

// ---------------------------------------------------------------- command loop

static void om_be_deferred_draw(const om_packet_s *frame, const om_cmd_s *cmd)
{
    if (cmd->kind == OM_CMD_SKIN)
        om_be_skin(frame, cmd);
    else
        om_be_draw(frame, cmd);
}

// Draws the waiting gem draws now, through om_be_deferred_draw, which picks the skin or the plain
// path by command kind. The same packet that queued them must be passed, since the draws read
// their data from it.
void om_be_flush(const om_packet_s *frame)
{
    if (om_be.deferred.count)
        om_gem_flush(&om_be.deferred, frame, om_be_deferred_draw, om_be_copy_forget);
}

void om_be_commands(const om_packet_s *frame)
{
    const om_cmd_s *cmds = om_packet_cmds(frame);
    uint32_t n = frame->commands.count, rects = 0;
    for (uint32_t i = 0; i < n; i++) {
        const om_cmd_s *cmd = &cmds[i];
        uint8_t kind = cmd->kind;
        // Records the command's position before it runs, so that a crash report can name it; a
        // kind beyond the table gets a plain word instead of an out-of-range read.
        om_crash_phase(kind < OM_CMD_KINDS ? om_be_cmd_names[kind] : "command", (int)i, (int)n);
        // The test comes before the command is drawn, so that waiting gems land beneath a command
        // that must follow them. The view index is checked against the packet's count before the
        // view is read; an index out of range counts as no panel view.
        if (om_be.deferred.count &&
            om_gem_breaks(&om_be.deferred, kind,
                          cmd->view < frame->views.count && om_be_panel_view(&om_packet_views(frame)[cmd->view])))
            om_be_flush(frame);
        switch (kind) {
        case OM_CMD_DRAW:
        case OM_CMD_OT:
            om_be_draw(frame, cmd);
            break;
        case OM_CMD_SKIN:
            om_be_skin(frame, cmd);
            break;
        case OM_CMD_CLEAR:
            om_be_clear(frame, cmd);
            break;
        case OM_CMD_RECT:
            // The running number selects the rect's four vertices in the upload, so it must
            // advance on every rect command.
            om_be_rect(frame, cmd, rects++);
            break;
        case OM_CMD_SPRITES:
            om_be_sprites(frame, cmd);
            break;
        case OM_CMD_VERTS:
            om_be_verts(frame, cmd);
            break;
        case OM_CMD_PTLS:
            om_be_ptls(frame, cmd);
            break;
        case OM_CMD_WAVES:
            om_be_waves(frame, cmd);
            break;
        case OM_CMD_TARGET:
            om_be_target(cmd);
            break;
        case OM_CMD_VOLUMES:
            om_be_volumes(cmd);
            break;
        default:
            break;
        }
    }
    // Gems still waiting at the end are drawn here, while their packet is still the current one.
    om_be_flush(frame);
}

// ---------------------------------------------------------------- the frame

static void om_be_game_size(const om_packet_s *newest)
{
    // Takes the size from the first command that targets the screen. Without a packet or such a
    // command the last known size stays, so the output rectangle doesn't jump.
    if (!newest)
        return;
    const om_cmd_s *cmds = om_packet_cmds(newest);
    for (uint32_t i = 0; i < newest->commands.count; i++) {
        int32_t id;
        // Copied as raw bits and read as a signed id. The value means something only for target
        // commands, which is why the kind is tested along with it.
        memcpy(&id, &cmds[i].target.surface, 4);
        if (cmds[i].kind == OM_CMD_TARGET && id == OM_PS2TX_SCREEN) {
            om_be.game_w = (int32_t)cmds[i].target.width;
            om_be.game_h = (int32_t)cmds[i].target.height;
            return;
        }
    }
}

// The screen drawn into at the frame's samples, made the current target
// with the game size; the viewport is the game image at the surface's top.
static void om_be_screen_bind(om_be_surf_s *screen)
{
    if (om_be.samples >= 2) {
        om_be_ms(screen, nullptr);
        screen->ms_drawing = 1;
    } else {
        // With multisampling off, samples left from an earlier frame are resolved into the plain
        // surface before their storage is freed, or that drawing would be lost.
        om_be_resolve(screen);
        om_be_ms_free(screen);
    }
    screen->shared = 0;
    om_glBindFramebuffer(GL_FRAMEBUFFER, om_be_surf_fbo(screen));
    if (screen->ms_drawing)
        screen->unresolved = 1;
    int32_t s = screen->scale, gw = om_be_game_width(), gh = om_be_game_height();
    // GL counts rows from the bottom, so the image's top needs an offset: 448 game lines in a 512
    // line surface at scale 3 start at row 192 and end at 1536.
    om_glViewport(0, (screen->height - gh) * s, gw * s, gh * s);
    om_be.target = screen;
    om_be.target_w = gw;
    om_be.target_h = gh;
    om_be.dst_alpha = 1;
    om_vu_alpha_writes(true);
}

// The end of a drawn frame: the screen resolved and copied into the -3
// surface, the other frame buffer that the game may sample.
static void om_be_screen_finish(void)
{
    om_be_surf_s *screen = om_be_screen();
    if (!screen)
        return;
    // The copy below reads the plain framebuffer, so the samples must be resolved into it first.
    om_be_resolve(screen);
    om_be_surf_s *back = om_be_surf_get(OM_PS2TX_BACK);
    if (!back)
        return;
    om_be_surf_make(back, OM_PS2TX_BACK, screen->width, screen->height);
    int32_t w = screen->width * screen->scale, h = screen->height * screen->scale;
    om_glBindFramebuffer(GL_READ_FRAMEBUFFER, screen->fbo);
    om_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back->fbo);
    // Source and destination use their own scales, since the two surfaces may differ; nearest
    // filtering keeps an equal-size copy exact.
    om_glBlitFramebuffer(0, 0, w, h, 0, 0, back->width * back->scale, back->height * back->scale,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

static void om_be_present(int win_w, int win_h, const om_be_out_s *out)
{
    om_crash_phase("present", 0, 0);
    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The whole window is cleared, which paints the bars around the output black and leaves a
    // black window if there is nothing to present.
    om_glViewport(0, 0, win_w, win_h);
    om_glClearColor(0, 0, 0, 1);
    om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    om_be_surf_s *screen = om_be_screen();
    if (!screen || !screen->colour || !om_be.present_prog)
        return;
    om_be_resolve(screen);
    // Resolving works on framebuffers, so the window is bound again before drawing.
    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int32_t s = screen->scale, gw = om_be_game_width(), gh = om_be_game_height();
    int32_t level = om_be_present_level(gw * s, gh * s, out->w, out->h);
    om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_SURF);
    om_glBindTexture(GL_TEXTURE_2D, screen->colour);
    // Smaller levels are built only when the image is at least twice the output in both
    // directions; otherwise level 0 is read directly.
    if (level >= 1)
        om_glGenerateMipmap(GL_TEXTURE_2D);
    om_glActiveTexture(GL_TEXTURE0);
    om_glViewport(out->x, out->y, out->w, out->h);
    om_glDisable(GL_DEPTH_TEST);
    om_glDisable(GL_BLEND);
    om_glUseProgram(om_be.present_prog);
    // Left, bottom, right and top of the game image in texels of the chosen level. The casts bind
    // before the shifts, so scaling comes first: 640 by 448 in a 512 line surface at scale 3 gives
    // 0, 192, 1920, 1536 at level 0, and half of each at level 1.
    om_glUniform4i(om_be.u_rect, 0, (int32_t)(((int64_t)screen->height - gh) * s) >> level, (gw * s) >> level,
                   (int32_t)(screen->height * s) >> level);
    om_glUniform1i(om_be.u_level, level);
    // The vertex shader builds the corners from the vertex number alone, but a core profile still
    // requires a bound vertex array to draw.
    om_glBindVertexArray(om_be.present_vao);
    om_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    om_glBindVertexArray(0);
}

const om_packet_s *om_backend_frame(int width, int height, double render_time)
{
    const om_packet_s *previous = nullptr;
    const om_packet_s *newest = om_packet_take_pair(&previous);
    const om_packet_s *frame = newest;
    // 1.0 stands for the newest packet unblended. Blending needs a render time of zero or more,
    // and a failed blend falls back to the newest packet.
    float x = 1.0f;
    if (render_time >= 0 && newest && om_interp_redraws(newest)) {
        x = om_interp_t(previous, newest, render_time);
        const om_packet_s *blended = om_interp_blend(previous, newest, x);
        if (blended)
            frame = blended;
    }

    // Jobs run before any drawing, because the packet's commands refer to objects whose GL names
    // the uploads fill in. The job array is handed over by address along with its capacity and
    // kept for later frames.
    uint32_t njobs = om_gpu_take(newest ? newest->sequence : 0, &om_be.jobs, &om_be.job_cap);
    for (uint32_t i = 0; i < njobs; i++) {
        uint32_t kind = om_be.jobs[i].kind;
        om_crash_phase(kind < OM_JOB_KINDS ? om_be_job_names[kind] : "job", (int)i, (int)njobs);
        om_be_job(&om_be.jobs[i]);
    }

    // Size, output, scale and samples depend on each other in this order: the scale needs the
    // output height and the surface size, which both come from the game size.
    om_be_game_size(newest);
    int32_t gw = om_be_game_width(), gh = om_be_game_height();
    om_be_out_s out = om_be_output(width, height, gw);
    uint32_t surf_w = om_be_pow2(gw), surf_h = om_be_pow2(gh);
    om_be.scale = om_be_pick_scale(om_be.options.scale, out.h, gh, surf_w, surf_h, om_be.max_tex);
    om_be.samples = om_be_pick_samples(om_be.options.msaa, om_be.max_samples);

    // GL clears obey the write masks, so masks left by other drawing would make the clears below
    // incomplete.
    om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    om_glDepthMask(GL_TRUE);
    om_be_surf_s *screen = om_be_surf_get(OM_PS2TX_SCREEN);
    if (!screen) {
        om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        om_glViewport(0, 0, width, height);
        om_glClearColor(0, 0, 0, 1);
        om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        om_be_surf_make(screen, OM_PS2TX_SCREEN, (int32_t)surf_w, (int32_t)surf_h);
        // The same packet at the same blend position would give the same picture, so it is only
        // presented again. That still follows a changed window size. A frame implies a newest
        // packet, so reading its sequence needs no test.
        if (frame && !(newest->sequence == om_be.drawn_seq && x == om_be.drawn_x)) {
            om_be.frames++;
            om_be_screen_bind(screen);
            om_glEnable(GL_DEPTH_TEST);
            om_glPolygonMode(GL_FRONT_AND_BACK, om_be.wireframe ? GL_LINE : GL_FILL);

            om_crash_phase("upload the frame's rects, verts, particles and palettes", 0, 0);
            om_be_upload(frame);
            om_be_commands(frame);
            // Filled polygons are restored before the present, or its quad would appear as lines
            // too.
            om_glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            om_be_screen_finish();
            om_be.drawn_seq = newest->sequence;
            om_be.drawn_x = x;
            // The commands may have changed the write masks, and the present clears the window.
            om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            om_glDepthMask(GL_TRUE);
        }
        om_be_present(width, height, &out);
    }

    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Asked once, after the first frame that was really drawn, because reading the error state can
    // force the driver to wait.
    if (!om_be.checked && om_be.frames > 0) {
        om_be.checked = 1;
        GLenum err = om_glGetError();
        if (err != GL_NO_ERROR)
            SDL_LogError(OM_LOG_GL, "OpenGL error 0x%04X by the first frame", (unsigned)err);
    }
    om_crash_phase("between frames", 0, 0);
    // The packet as published is returned, even when a blended one was drawn.
    return newest;
}

// ---------------------------------------------------------------- present program

const char *const om_be_present_vs =
    "#version 330 core\n"
    "uniform ivec4 u_rect;\n"
    "out vec2 v_pos;\n"
    "void main() {\n"
    "    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
    "    gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);\n"
    "    v_pos = mix(vec2(u_rect.xy), vec2(u_rect.zw), c);\n"
    "}\n";

// Fetches ignore the texture's own filter, so the result doesn't depend on sampler state. Half a
// texel is taken off because texel centres lie at .5: position 10.25 becomes 9.75, a quarter of
// texel 9 and three quarters of texel 10. At equal sizes the fraction is 0 and texels are copied
// unchanged. Clamping keeps unused surface rows out of the edges.
const char *const om_be_present_fs =
    "#version 330 core\n"
    "uniform sampler2D u_surf;\n"
    "uniform ivec4 u_rect;\n"
    "uniform int u_level;\n"
    "in vec2 v_pos;\n"
    "out vec4 o_col;\n"
    "vec4 texel(ivec2 p) {\n"
    "    p = clamp(p, u_rect.xy, u_rect.zw - 1);\n"
    "    return texelFetch(u_surf, p, u_level);\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = v_pos - 0.5;\n"
    "    vec2 f = fract(p);\n"
    "    ivec2 i = ivec2(floor(p));\n"
    "    vec4 a = mix(texel(i), texel(i + ivec2(1, 0)), f.x);\n"
    "    vec4 b = mix(texel(i + ivec2(0, 1)), texel(i + ivec2(1, 1)), f.x);\n"
    "    o_col = vec4(mix(a, b, f.y).rgb, 1.0);\n"
    "}\n";

// Returns a compiled shader, or 0 with the log as the SDL error. The log is read before the shader
// is deleted, since it goes with it.
static GLuint om_be_stage(GLenum type, const char *src)
{
    GLuint sh = om_glCreateShader(type);
    om_glShaderSource(sh, 1, &src, nullptr);
    om_glCompileShader(sh);
    GLint ok = 0;
    om_glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        om_glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        om_glDeleteShader(sh);
        SDL_SetError("present: %s", log);
        return 0;
    }
    return sh;
}

GLuint om_be_present_program(void)
{
    GLuint vs = om_be_stage(GL_VERTEX_SHADER, om_be_present_vs);
    // The fragment stage is skipped when the vertex stage failed, so the first error text survives
    // and only one shader can be left to delete.
    GLuint fs = vs ? om_be_stage(GL_FRAGMENT_SHADER, om_be_present_fs) : 0;
    if (!fs) {
        if (vs)
            om_glDeleteShader(vs);
        return 0;
    }
    GLuint prog = om_glCreateProgram();
    om_glAttachShader(prog, vs);
    om_glAttachShader(prog, fs);
    // Deleting an attached shader only marks it; GL keeps it until the program is deleted, so
    // there is nothing more to track.
    om_glDeleteShader(vs);
    om_glDeleteShader(fs);
    om_glLinkProgram(prog);
    GLint ok = 0;
    om_glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        om_glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        om_glDeleteProgram(prog);
        SDL_SetError("present: %s", log);
        return 0;
    }
    om_glUseProgram(prog);
    // A sampler's unit is stored in the program, so setting it once, with the program in use, is
    // enough.
    om_glUniform1i(om_glGetUniformLocation(prog, "u_surf"), OM_VU_UNIT_SURF);
    om_glUseProgram(0);
    return prog;
}

// ---------------------------------------------------------------- release

static void om_be_delete_buffer(GLuint *name)
{
    // Zeroing the name matters as much as deleting it: the upload code takes 0 as not yet made, so
    // the object is built again on next use and a second release does nothing.
    if (*name)
        om_glDeleteBuffers(1, name);
    *name = 0;
}

static void om_be_delete_texture(GLuint *name)
{
    if (*name)
        om_glDeleteTextures(1, name);
    *name = 0;
}

static void om_be_delete_vao(GLuint *name)
{
    if (*name)
        om_glDeleteVertexArrays(1, name);
    *name = 0;
}

// Gives back the frame's GL objects and CPU blocks; the GL context must still be current. The
// render surfaces and the present program aren't touched here.
void om_be_frame_release(void)
{
    om_be_delete_texture(&om_be.zpal);
    om_be_delete_vao(&om_be.rect_vao);
    om_be_delete_buffer(&om_be.rect_vbo);
    om_be_delete_buffer(&om_be.rect_ibo);
    om_be_delete_buffer(&om_be.frame_ibo);
    om_be_delete_buffer(&om_be.joint_buf);
    om_be_delete_texture(&om_be.joint_tex);
    om_be_delete_buffer(&om_be.weight_buf);
    om_be_delete_texture(&om_be.weight_tex);
    om_be_delete_vao(&om_be.vert_vao);
    om_be_delete_buffer(&om_be.vert_vbo);
    om_be_delete_vao(&om_be.ptl_vao);
    om_be_delete_buffer(&om_be.ptl_vbo);
    SDL_free(om_be.jobs);
    om_be.jobs = nullptr;
    om_be.job_cap = 0;
    // Capacity is zeroed together with the pointer. A stale rect_cap would make om_be_rect_room
    // report room and the upload write through null.
    SDL_free(om_be.rect_mem);
    om_be.rect_mem = nullptr;
    om_be.rect_cap = 0;
}
