// The gem look in the GL backend: meshes whose packet material carries a gem
// look are drawn as cut stone or polished metal over a copy of what was drawn
// behind them. Gems of the 3D scene wait in a deferred list until the scene
// up to the next break point is drawn, so the copy holds everything behind
// them. Main thread only.
//
// The backend's frame loop and draw functions use it like this:
//   - om_be_draw / om_be_skin, with the gem option on and a packet material:
//     om_gem_choose says whether to draw as usual, hide, defer, or call
//     om_be_gem (which may still return false: then draw as usual);
//   - before each command: om_gem_breaks(kind, panel) -> om_gem_flush;
//   - after the frame's last command: om_gem_flush.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/om_gem.h"
#include "port/render/om_packet.h"
#include "port/render/gl/om_shader.h"

// Gem kinds and roles (bytes 0 and 1 of the look).
enum { OM_GEM_NONE = 0, OM_GEM_CRYSTAL = 1, OM_GEM_CLEAR = 2, OM_GEM_COLOUR = 3, OM_GEM_RELIC = 4 };
enum { OM_GEM_ROLE_USUAL = 0, OM_GEM_ROLE_BODY = 1, OM_GEM_ROLE_METAL = 2, OM_GEM_ROLE_HIDDEN = 3 };

enum { OM_GEM_DEFERRED_MAX = 512 };

// The deferred draws, kept in the backend state.
typedef struct om_gem_deferred_s {
    uint32_t index[OM_GEM_DEFERRED_MAX]; // command indices in the frame, in the order deferred
    uint32_t count;
    uint8_t flushing;
} om_gem_deferred_s;

// What a draw function does with a command's gem look.
enum {
    OM_GEM_DRAW_USUAL = 0, // draw it the usual way
    OM_GEM_DRAW_HIDE = 1,  // draw nothing
    OM_GEM_DRAW_DEFER = 2, // appended to the deferred list; draw nothing now
    OM_GEM_DRAW_GEM = 3,   // om_be_gem; when that returns false, the usual way
};

// The choice for command `index` of the frame (option: the video option
// "gems"; look: its packet material's, or null when it has none; panel: its
// view is a panel view, om_be_panel_view). Defers by appending to the list.
int om_gem_choose(om_gem_deferred_s *deferred, bool option, const om_gem_look_s *look, bool panel,
                  uint32_t index);

// True when a command of that kind and view is a break point at which the
// deferred draws must be drawn first: clears, rects, targets and volumes,
// and anything but waves in a panel view. False with nothing deferred.
bool om_gem_breaks(const om_gem_deferred_s *deferred, uint32_t kind, bool panel);

// Draws every deferred command in order through draw(frame, command) and
// empties the list; forget() clears the backdrop-copy memo before and after,
// so the gems of one flush all see the scene without each other.
void om_gem_flush(om_gem_deferred_s *deferred, const om_packet_s *frame,
                  void (*draw)(const om_packet_s *frame, const om_cmd_s *command), void (*forget)(void));

// The gem view of a draw: world is the command's local matrix, m the view's
// world-to-clip matrix (view matrix x GS screen transform), viewport the GL
// viewport. False when m cannot be inverted or its eye lies at infinity
// (an orthographic view).
bool om_gem_view_make(om_gem_view *out, const float world[16], const float m[16], const om_gem_look_s *look,
                      bool panel, const int32_t viewport[4]);

// Draws the command with its gem look: program OM_VU_GEM (meshes) or
// OM_VU_SKNGEM (skins, whose om_skin_mesh is the command's object), the
// given index range of the bound vertex array and element buffer (the
// caller binds the mesh's, or for an ordering-table command the frame's
// index buffer). The vertex uniforms, the material and the backdrop copy
// are the backend's (om_be_object, om_be_material, the colour copy of the
// current target). False, with nothing drawn, when the view cannot be
// inverted or its eye lies at infinity: the caller draws the usual way.
bool om_be_gem(const om_packet_s *frame, const om_cmd_s *command, int program, const om_gem_look_s *look,
               uint32_t index_count, size_t index_offset);
