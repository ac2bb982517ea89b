// The user interface on Dear ImGui.
#include "port/ui/om_ui.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "port/host/om_log.h"

enum { OM_UI_FONT_PX = 13, OM_UI_TITLE_PX = 26 };

static bool om_ui_on;
static ImFont *om_ui_title;

// Pixels per window unit: above 1 on high-density displays.
static float om_ui_scale(SDL_Window *window)
{
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    float s = w > 0 ? (float)pw / (float)w : 1.0f;
    return s < 1.0f ? 1.0f : s;
}

static void om_ui_style(int style, float scale)
{
    ImGuiStyle &st = ImGui::GetStyle();
    ImGui::StyleColorsDark(&st);
    if (style == OM_UI_STYLE_OVERLAY) {
        st.WindowRounding = 4.0f;
        st.FrameRounding = 2.0f;
        st.Colors[ImGuiCol_WindowBg].w = 0.92f;
    } else {
        st.WindowPadding = ImVec2(18.0f, 16.0f);
        st.FramePadding = ImVec2(10.0f, 6.0f);
        st.ItemSpacing = ImVec2(10.0f, 10.0f);
        st.WindowRounding = 6.0f;
        st.FrameRounding = 4.0f;
        st.Colors[ImGuiCol_WindowBg] = ImVec4(0.09f, 0.12f, 0.22f, 1.0f);
        st.Colors[ImGuiCol_Button] = ImVec4(0.20f, 0.36f, 0.62f, 1.0f);
        st.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.28f, 0.46f, 0.76f, 1.0f);
    }
    st.ScaleAllSizes(scale);
}

bool om_ui_init(om_window_s *window, int style)
{
    if (om_ui_on)
        return SDL_SetError("the interface is already running");
    IMGUI_CHECKVERSION();
    if (!ImGui::CreateContext())
        return SDL_SetError("no interface context");
    ImGuiIO &io = ImGui::GetIO();
    // Window positions are not remembered between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    float scale = om_ui_scale(window->window);
    ImFontConfig body;
    body.SizePixels = OM_UI_FONT_PX * scale;
    io.Fonts->AddFontDefault(&body);
    ImFontConfig title;
    title.SizePixels = OM_UI_TITLE_PX * scale;
    om_ui_title = io.Fonts->AddFontDefault(&title);
    om_ui_style(style, scale);
    if (!ImGui_ImplSDL2_InitForOpenGL(window->window, window->context)) {
        ImGui::DestroyContext();
        return SDL_SetError("the interface could not use the window");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        return SDL_SetError("the interface could not use OpenGL 3.3");
    }
    om_ui_on = true;
    return true;
}

void om_ui_shutdown(void)
{
    if (!om_ui_on)
        return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    om_ui_title = nullptr;
    om_ui_on = false;
}

bool om_ui_running(void)
{
    return om_ui_on;
}

void *om_ui_title_font(void)
{
    return om_ui_title;
}

void om_ui_event(const SDL_Event *event)
{
    if (om_ui_on)
        ImGui_ImplSDL2_ProcessEvent(event);
}

void om_ui_begin(void)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void om_ui_end(void)
{
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}
