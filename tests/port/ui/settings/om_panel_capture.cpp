/*
 * Draws a panel body through the overlay so that tests can read its text and click its last item.
 * Start registers the wrapper with the capture as its context and shows the overlay; each drawn
 * frame then overwrites the text and the item box. A click aims at the box of the latest frame, so
 * frames have to run before it.
 */
#include "tests/port/ui/settings/om_panel_capture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "tests/port/host/om_test_child.h"

static void om_panel_capture_body(void *context)
{
    om_panel_capture_s *c = (om_panel_capture_s *)context;
    ImGui::LogToBuffer();
    c->body(c->context);
    c->min = ImGui::GetItemRectMin();
    c->max = ImGui::GetItemRectMax();
    // Copied before LogFinish, which clears the log buffer.
    c->text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
}

bool om_panel_capture_start(om_panel_capture_s *capture, const char *test)
{
    std::string dir = om_test_folder(test, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (!om_debug_init(nullptr, dir.c_str()))
        return false;
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600.0f, 2400.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    om_debug_panel("Test", "Panel", om_panel_capture_body, capture, true);
    om_debug_show(true);
    return true;
}

void om_panel_capture_stop(void)
{
    om_debug_shutdown();
}

void om_panel_capture_frames(om_panel_capture_s *capture, int frames)
{
    (void)capture;
    for (int i = 0; i < frames; i++)
        om_debug_frame();
}

void om_panel_capture_click(om_panel_capture_s *capture)
{
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2((capture->min.x + capture->max.x) * 0.5f, (capture->min.y + capture->max.y) * 0.5f);
    om_debug_frame();
    // Press and release need a frame each for ImGui to see both.
    io.MouseDown[0] = true;
    om_debug_frame();
    io.MouseDown[0] = false;
    om_debug_frame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}
