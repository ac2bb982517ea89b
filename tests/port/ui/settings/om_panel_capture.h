// Draws one panel body in the overlay without back ends and keeps the texts
// the frame rendered, one line per row of widgets.
#pragma once

#include <imgui.h>

#include <string>

#include "port/ui/om_debug.h"

struct om_panel_capture_s {
    om_debug_fn body;
    void *context;
    std::string text; // of the last frame
    ImVec2 min, max;  // the last item's box, for clicks
};

// Starts the overlay (its folder below the test's) with the capture as its
// only panel, open and shown.
bool om_panel_capture_start(om_panel_capture_s *capture, const char *test);
void om_panel_capture_stop(void);
// Frames of the overlay; the text is the last frame's.
void om_panel_capture_frames(om_panel_capture_s *capture, int frames);
// Whether the text holds the part.
inline bool om_panel_has(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}
// A press and release of the left button at the middle of the last item.
void om_panel_capture_click(om_panel_capture_s *capture);
