// The OpenGL backend: draws the newest frame packet into the window.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_gl.h"
#include "port/render/om_gpu.h"
#include "port/render/om_packet.h"

#include <stdint.h>

bool om_backend_init(void);
void om_backend_debug_menu(void);
// Draws the newest published packet at that pixel size (render time: the
// vblank clock's time for interpolation, or -1.0); the packet drawn, or null.
const om_packet_s *om_backend_frame(int width, int height, double render_time);
bool om_backend_save(const char *path);
void om_backend_shutdown(void);

// The video options block, copied whole into the backend state.
typedef struct om_be_options_s {
    int32_t scale;  // 0 auto, else 1..8 times the console resolution
    int32_t msaa;   // sample count wish, 0 off
    int32_t filter; // 0 retail, 1 nearest, 2 bilinear
    uint8_t gems;   // gems drawn as cut stone
    uint8_t reserved[3];
} om_be_options_s;
static_assert(sizeof(om_be_options_s) == 16, "the video options are 16 bytes");

// The present program: the screen surface's game image scaled into the
// window, bilinear by hand from four fetches clamped to u_rect (an ivec4 of
// texels at level u_level), its sampler on the surface unit. The stages, and
// the builder: 0 with "present: %s" set.
extern const char *const om_be_present_vs;
extern const char *const om_be_present_fs;
GLuint om_be_present_program(void);

enum { OM_BE_DEFERRED_MAX = 512 };

// Where a frame draws. The render surfaces set these when they switch the
// target; without them the frame draws into the default framebuffer.
typedef struct om_be_target_s {
    void *surface;     // the surface layer's record, or none (the default framebuffer)
    uint8_t dst_alpha; // destination alpha is written
    int32_t width;     // draw size, console pixels
    int32_t height;
    int32_t scale;     // the surface's internal scale
    int32_t surf_height; // the surface's console height (the image sits at its top)
} om_be_target_s;

// Backend state (main thread).
typedef struct om_be_s {
    om_be_target_s target;
    int32_t game_w, game_h;      // the game's render size, 640 by 512 until set
    uint64_t drawn_seq;          // the last drawn frame
    float drawn_x;
    om_job_s *jobs;              // handed to om_gpu_take every frame
    uint32_t job_cap;
    GLuint rect_vao, rect_vbo, rect_ibo;
    GLuint frame_ibo;
    GLuint joint_buf, joint_tex;
    GLuint weight_buf, weight_tex;
    GLuint vert_vao, vert_vbo;
    GLuint ptl_vao, ptl_vbo;
    GLuint zpal;                 // 256x1 RGBA8UI depth palette, made on first use
    uint8_t *rect_mem;
    uint32_t rect_cap;
    uint8_t rects_ok;            // this frame's rects were uploaded
    bool wireframe;
    om_be_options_s options;
    uint64_t frames;             // frames drawn
    const void *backdrop_surf;   // the backdrop copy memo
    uint64_t backdrop_frame;
    uint32_t deferred[OM_BE_DEFERRED_MAX];
    uint32_t ndeferred;
    uint8_t flushing;
    int32_t scale, samples;      // chosen for the last frame
    int32_t max_tex, max_samples;
    GLuint present_prog, present_vao;
    GLint u_rect, u_level;
    uint8_t checked;             // first-frame error check done
} om_be_s;
extern om_be_s om_be;

// ---------------------------------------------------------------- seams
// Frame blending. Null: frames are drawn unblended.
extern bool (*om_be_interp_redraws)(const om_packet_s *newest);
extern float (*om_be_interp_t)(const om_packet_s *previous, const om_packet_s *newest, double time);
extern const om_packet_s *(*om_be_interp_blend)(const om_packet_s *previous, const om_packet_s *newest, float x);

// Render surfaces. Null: the frame draws straight into the default
// framebuffer's output rectangle and every frame is drawn afresh.
typedef struct om_be_surface_ops_s {
    // Finds or adds the screen surface and makes it width by height console
    // pixels at om_be.scale; false when the table is full without one.
    bool (*screen_make)(int32_t width, int32_t height);
    // Binds the screen for drawing at om_be.samples and makes it the
    // current target with the game size (om_be.target); sets the viewport.
    void (*screen_bind)(void);
    // End of a drawn frame: resolve the screen and copy it into the -3 surface.
    void (*screen_finish)(void);
    // Resolves the screen and gives its colour texture (0 for none).
    GLuint (*screen_texture)(void);
    // The colour texture a material samples for a surface id (a copy when it
    // is the current target); 0 when no such surface.
    GLuint (*sample)(int32_t id);
    // A colour copy of the current target (recorded in the backdrop memo);
    // its colour texture.
    GLuint (*colour_copy)(void);
    // The colour copy's texture when the backdrop memo says it holds the
    // current target as drawn this frame, else 0.
    GLuint (*copied)(void);
    // A depth copy of the current target; its depth texture.
    GLuint (*depth_copy)(void);
    void (*target)(const om_packet_s *frame, const om_cmd_s *cmd);  // kind 5
    void (*volumes)(const om_packet_s *frame, const om_cmd_s *cmd); // kind 9
} om_be_surface_ops_s;
extern const om_be_surface_ops_s *om_be_surfaces;

// The gem look: called for meshes and skins when the gem option is on and
// the command has a packet material; true when it drew, deferred or hid the
// command. Null: no gem look.
extern bool (*om_be_gem_path)(const om_packet_s *frame, const om_cmd_s *cmd);

// Decoded skinned meshes, whose record is the skin decoder's.
typedef struct om_be_skin_s {
    const void *vertices; // 64-byte vertices
    uint32_t vertex_count;
    const uint32_t *triangles;
    uint32_t triangle_count;
    const float *deltas;  // four floats each
    uint32_t delta_count;
    uint32_t *gl;         // vertex array, vertex buffer, index buffer, delta buffer, delta texture
} om_be_skin_s;
// Fills out from a skin mesh; false when no skin layer. Null: no skins.
extern bool (*om_be_skin_fields)(void *object, om_be_skin_s *out);
// Frees the skin mesh's arrays (not the record).
extern void (*om_be_skin_release)(void *object);

// ---------------------------------------------------------------- frame steps
typedef struct om_be_out_s {
    int32_t x, y, w, h;
} om_be_out_s;
// The output rectangle in the window for the game width.
om_be_out_s om_be_output(int32_t win_w, int32_t win_h, int32_t game_w);
// The internal scale for the option, output height and surface size.
int32_t om_be_pick_scale(int32_t option, int32_t out_h, int32_t game_h, uint32_t surf_w, uint32_t surf_h,
                         int32_t max_tex);
int32_t om_be_pick_samples(int32_t option, int32_t max_samples);
// The present's mip level: the scaled image halved that often still covers the output.
int32_t om_be_present_level(int32_t img_w, int32_t img_h, int32_t out_w, int32_t out_h);
// Runs one GPU job.
void om_be_job(const om_job_s *job);
// Uploads the frame's transient data.
void om_be_upload(const om_packet_s *frame);
// Draws the frame's commands in order and flushes the deferred draws.
void om_be_commands(const om_packet_s *frame);
void om_be_flush(const om_packet_s *frame);
