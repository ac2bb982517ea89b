// Frames as the game thread publishes them, for tests that draw through the
// whole backend frame (om_backend_frame): the screen selected at a small
// game size, a clear, and optionally a screen-space triangle.
#pragma once

#include <stdint.h>

namespace omtest {

// Publishes one frame for a game image of width by height console pixels:
// a target command for the screen, a clear of colour and depth to the grey
// (grey, grey, grey), and, when triangle is set, the red screen-space
// triangle (0, 0), (width, 0), (0, height) below the diagonal's upper left.
// Without target the frame leaves out the target command and draws at the
// game size the frames before it set. The sequence published.
uint64_t publish_screen_frame(int width, int height, bool triangle, uint8_t grey = 0, bool target = true);

// True when the point (x, y) in console pixels lies inside that triangle,
// and its distance from the nearest of its edges in pixels.
bool in_triangle(double x, double y, int width, int height, double *edge_distance);

} // namespace omtest
