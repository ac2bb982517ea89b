// The OpenGL backend: draws the newest frame packet into the window.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_gem.h"
#include "port/render/gl/om_gl.h"
#include "port/render/om_gpu.h"
#include "port/render/om_packet.h"
#include "port/render/gl/om_surface.h"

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

// Backend state (main thread), one record for the frame, its surfaces and
// its set-up; zeroed by shutdown.
typedef struct om_be_s {
    om_be_surf_s surfs[OM_BE_SURFACES]; // render surfaces, made on first use
    uint32_t nsurfs;
    om_be_surf_s colour_copy, depth_copy; // scratch copies of the current target
    GLuint zpal;                 // 256x1 RGBA8UI depth palette, made on first use
    om_be_surf_s *target;        // current target, or none (then drawing goes to whatever is bound)
    uint8_t dst_alpha;           // destination alpha is written for it
    int32_t target_w, target_h;  // its draw size, console pixels
    int32_t game_w, game_h;      // the game's render size; 0 counts as 640 by 512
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
    uint8_t *rect_mem;
    uint32_t rect_cap;
    uint8_t rects_ok;            // this frame's rects were uploaded
    bool wireframe;              // the overlay's "Wireframe" toggle
    om_be_options_s options;     // scale 1 and the rest 0 until options are applied
    uint64_t frames;             // frames drawn
    const om_be_surf_s *backdrop_surf; // the backdrop-copy memo: the surface last copied
    uint64_t backdrop_frame;           // and the frames-drawn count then
    om_gem_deferred_s deferred;  // gem draws waiting for the next break point
    int32_t scale, samples;      // chosen for the last frame (scale 0 counts as 1)
    int32_t max_tex, max_samples; // GL limits, read at set-up
    GLuint present_prog, present_vao;
    GLint u_rect, u_level;
    uint8_t checked;             // first-frame error check done
} om_be_s;
extern om_be_s om_be;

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
