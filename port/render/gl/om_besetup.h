// The GL backend's entry points besides the frame: set-up once the window's
// context exists, shutdown before it goes, the video options, the read-back
// of the scale and samples the last frame used, the Debug menu entries, and
// writing the last drawn screen as a PNG file (screenshots and the host's
// frame captures). Main thread only, with the GL context current.
#pragma once

#include <stdint.h>

#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_gl.h"

struct om_settings_s;


// The set-up's values (options, GL limits, the present program, the
// wireframe switch) are fields of the backend state om_be, which the frame
// reads.

// Reads the GL limits, builds the shader set and the present program and
// gives the texture slots their surface maker. False with "vu: shader: %s",
// "vu: program: %s" or "present: %s" set.
bool om_backend_init(void);
// Deletes every GL object of the backend and the shader set, frees its
// memory and zeroes its state (options included).
void om_backend_shutdown(void);
// Stores the block and passes the filter on; used from the next frame.
void om_backend_set_options(const om_be_options_s *options);
// The video keys of the settings as an options block.
om_be_options_s om_be_options_from(const struct om_settings_s *settings);
// The internal scale and the sample count (0 off) of the last frame.
int om_backend_scale(void);
int om_backend_msaa(void);
// "Wireframe" and "Screenshot" (F12) in the overlay's "Debug" menu.
void om_backend_debug_menu(void);
// Writes the last drawn screen as an RGB PNG: the game image at the
// internal scale, top row first. False with the reason set ("nothing drawn
// yet" before the first frame).
bool om_backend_save(const char *path);
// The Screenshot action: a time-stamped file in the data folder's
// "screenshots", logged on the gfx channel.
void om_be_screenshot(void);

// The frame's own GL objects and memory (rect, index, joint, weight,
// immediate-vertex and particle buffers, the depth palette, the GPU job
// array, the rect scratch), released by shutdown (om_backend.cpp).
void om_be_frame_release(void);
