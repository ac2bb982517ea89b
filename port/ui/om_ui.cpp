// The user interface on Dear ImGui 1.86.
//
// This build of the library bakes each font at one pixel size into the
// atlas and has no style values for a base font size or a display scale. So
// every size that the interface asks for (the factors of om_ui_push_font
// times the variant's base size) is baked for both fonts at the content
// scale, and a new scale rebuilds the atlas and uploads it again.
#include "port/ui/om_ui.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <math.h>

#include "port/host/om_log.h"
#include "port/ui/om_fonts.h"

// The sizes that the interface pushes, as factors of the base font size:
// body text and menu titles, section headings, page titles.
static const float om_ui_factors[] = {1.0f, 1.1f, 1.35f};
enum { OM_UI_FACTORS = (int)(sizeof om_ui_factors / sizeof om_ui_factors[0]) };

struct om_ui_state_s {
    bool running;
    bool backends; // the SDL and OpenGL 3 back ends are started
    bool compact;
    SDL_Window *window;
    ImFont *fonts[2][OM_UI_FACTORS]; // [regular, bold][factor]
    float scale;
    float heading_line;
};
static om_ui_state_s om_ui;

// ---------------------------------------------------------------- style

// A size of the table that keeps the library's default.
#define OM_UI_DEFAULT (-1.0f)

struct om_ui_sizes_s {
    float font;
    ImVec2 window_padding;
    float window_rounding, window_border, child_rounding, popup_rounding;
    ImVec2 frame_padding;
    float frame_rounding;
    ImVec2 item_spacing, item_inner_spacing;
    float indent_spacing, scrollbar_size, grab_min_size, grab_rounding;
    float heading_line; // the separator-text line thickness of newer versions
};

static const om_ui_sizes_s om_ui_sizes[2] = {
    // the setup window
    {20.0f, {28.0f, 24.0f}, 10.0f, 1.0f, 6.0f, OM_UI_DEFAULT, {14.0f, 8.0f}, 6.0f, {10.0f, 10.0f},
     {OM_UI_DEFAULT, OM_UI_DEFAULT}, OM_UI_DEFAULT, OM_UI_DEFAULT, OM_UI_DEFAULT, 6.0f, 2.0f},
    // the overlay
    {22.0f, {12.0f, 10.0f}, 6.0f, 1.0f, 4.0f, 4.0f, {10.0f, 6.0f}, 3.0f, {10.0f, 7.0f}, {5.0f, 4.0f}, 20.0f, 16.0f,
     8.0f, 3.0f, 1.0f},
};

// A colour of the table: per variant, set or left at the dark theme's.
struct om_ui_colour_s {
    int col;
    bool setup_set;
    ImVec4 setup;
    bool overlay_set;
    ImVec4 overlay;
};

#define OM_UI_BOTH(r, g, b, a) true, ImVec4(r, g, b, a), true, ImVec4(r, g, b, a)
#define OM_UI_OVERLAY_ONLY(r, g, b, a) false, ImVec4(), true, ImVec4(r, g, b, a)
#define OM_UI_EACH(r0, g0, b0, a0, r1, g1, b1, a1) true, ImVec4(r0, g0, b0, a0), true, ImVec4(r1, g1, b1, a1)

// Newer versions have a link text colour (TextLink, 1.0 0.702 0.361) that this
// one lacks with the link widget; its navigation cursor colour is called
// NavHighlight here.
static const om_ui_colour_s om_ui_colours[] = {
    {ImGuiCol_Text, OM_UI_BOTH(0.949f, 0.957f, 0.973f, 1.0f)},
    {ImGuiCol_TextDisabled, OM_UI_BOTH(0.553f, 0.592f, 0.678f, 1.0f)},
    {ImGuiCol_WindowBg, OM_UI_EACH(0.078f, 0.110f, 0.188f, 1.0f, 0.078f, 0.110f, 0.188f, 0.94f)},
    {ImGuiCol_ChildBg, OM_UI_BOTH(0.051f, 0.075f, 0.141f, 1.0f)},
    {ImGuiCol_FrameBg, OM_UI_BOTH(0.051f, 0.075f, 0.141f, 1.0f)},
    {ImGuiCol_ScrollbarBg, OM_UI_BOTH(0.051f, 0.075f, 0.141f, 1.0f)},
    {ImGuiCol_PopupBg, OM_UI_BOTH(0.078f, 0.110f, 0.188f, 1.0f)},
    {ImGuiCol_MenuBarBg, OM_UI_BOTH(0.078f, 0.110f, 0.188f, 1.0f)},
    {ImGuiCol_Border, OM_UI_BOTH(0.173f, 0.220f, 0.345f, 1.0f)},
    {ImGuiCol_Separator, OM_UI_BOTH(0.173f, 0.220f, 0.345f, 1.0f)},
    {ImGuiCol_FrameBgHovered, OM_UI_BOTH(0.114f, 0.153f, 0.259f, 1.0f)},
    {ImGuiCol_FrameBgActive, OM_UI_BOTH(0.141f, 0.188f, 0.322f, 1.0f)},
    {ImGuiCol_Header, OM_UI_BOTH(0.141f, 0.188f, 0.322f, 1.0f)},
    {ImGuiCol_HeaderHovered, OM_UI_BOTH(0.180f, 0.235f, 0.400f, 1.0f)},
    {ImGuiCol_HeaderActive, OM_UI_BOTH(0.212f, 0.278f, 0.478f, 1.0f)},
    {ImGuiCol_TitleBg, OM_UI_OVERLAY_ONLY(0.051f, 0.075f, 0.141f, 0.94f)},
    {ImGuiCol_TitleBgActive, OM_UI_OVERLAY_ONLY(0.114f, 0.153f, 0.259f, 1.0f)},
    {ImGuiCol_TitleBgCollapsed, OM_UI_OVERLAY_ONLY(0.051f, 0.075f, 0.141f, 0.75f)},
    {ImGuiCol_CheckMark, OM_UI_OVERLAY_ONLY(0.910f, 0.459f, 0.102f, 1.0f)},
    {ImGuiCol_SliderGrab, OM_UI_OVERLAY_ONLY(0.910f, 0.459f, 0.102f, 1.0f)},
    {ImGuiCol_SliderGrabActive, OM_UI_OVERLAY_ONLY(0.961f, 0.553f, 0.220f, 1.0f)},
    {ImGuiCol_Button, OM_UI_EACH(0.910f, 0.459f, 0.102f, 1.0f, 0.141f, 0.188f, 0.322f, 1.0f)},
    {ImGuiCol_ButtonHovered, OM_UI_EACH(0.961f, 0.553f, 0.220f, 1.0f, 0.180f, 0.235f, 0.400f, 1.0f)},
    {ImGuiCol_ButtonActive, OM_UI_EACH(0.788f, 0.373f, 0.055f, 1.0f, 0.212f, 0.278f, 0.478f, 1.0f)},
    {ImGuiCol_PlotHistogram, OM_UI_BOTH(0.910f, 0.459f, 0.102f, 1.0f)},
    {ImGuiCol_NavHighlight, OM_UI_BOTH(1.0f, 0.824f, 0.247f, 1.0f)},
};

static void om_ui_size(float *field, float value)
{
    if (value != OM_UI_DEFAULT)
        *field = value;
}

static void om_ui_size2(ImVec2 *field, ImVec2 value)
{
    if (value.x != OM_UI_DEFAULT)
        *field = value;
}

// The whole style for scale s, from a fresh default each time, so that
// rescaling again and again accumulates no rounding.
static void om_ui_style(float s)
{
    const om_ui_sizes_s *z = &om_ui_sizes[om_ui.compact ? 1 : 0];
    ImGuiStyle st;
    ImGui::StyleColorsDark(&st);
    om_ui_size2(&st.WindowPadding, z->window_padding);
    om_ui_size(&st.WindowRounding, z->window_rounding);
    om_ui_size(&st.WindowBorderSize, z->window_border);
    om_ui_size(&st.ChildRounding, z->child_rounding);
    om_ui_size(&st.PopupRounding, z->popup_rounding);
    om_ui_size2(&st.FramePadding, z->frame_padding);
    om_ui_size(&st.FrameRounding, z->frame_rounding);
    om_ui_size2(&st.ItemSpacing, z->item_spacing);
    om_ui_size2(&st.ItemInnerSpacing, z->item_inner_spacing);
    om_ui_size(&st.IndentSpacing, z->indent_spacing);
    om_ui_size(&st.ScrollbarSize, z->scrollbar_size);
    om_ui_size(&st.GrabMinSize, z->grab_min_size);
    om_ui_size(&st.GrabRounding, z->grab_rounding);
    for (const om_ui_colour_s &c : om_ui_colours) {
        bool set = om_ui.compact ? c.overlay_set : c.setup_set;
        if (set)
            st.Colors[c.col] = om_ui.compact ? c.overlay : c.setup;
    }
    st.ScaleAllSizes(s);
    ImGui::GetStyle() = st;
    om_ui.heading_line = floorf(z->heading_line * s);
    if (om_ui.heading_line < 1.0f)
        om_ui.heading_line = 1.0f;
}

// ---------------------------------------------------------------- fonts

// Bakes both fonts at every factor for scale s into an empty atlas. The
// embedded data stays the program's: the atlas must not free it.
static bool om_ui_fonts(float s)
{
    ImGuiIO &io = ImGui::GetIO();
    io.Fonts->Clear();
    const om_ui_sizes_s *z = &om_ui_sizes[om_ui.compact ? 1 : 0];
    static const struct {
        const unsigned char *data;
        const size_t *size;
        const char *name;
    } files[2] = {
        {om_font_regular, &om_font_regular_size, "Atkinson Hyperlegible"},
        {om_font_bold, &om_font_bold_size, "Atkinson Hyperlegible Bold"},
    };
    for (int f = 0; f < 2; f++) {
        for (int k = 0; k < OM_UI_FACTORS; k++) {
            ImFontConfig cfg;
            cfg.FontDataOwnedByAtlas = false;
            SDL_snprintf(cfg.Name, sizeof cfg.Name, "%s, %.0fpx", files[f].name,
                         (double)floorf(om_ui_factors[k] * z->font * s + 0.5f));
            // The library reads the data only; its interface wants it writable.
            om_ui.fonts[f][k] =
                io.Fonts->AddFontFromMemoryTTF((void *)files[f].data, (int)*files[f].size,
                                               floorf(om_ui_factors[k] * z->font * s + 0.5f), &cfg);
        }
    }
    io.FontDefault = om_ui.fonts[OM_UI_FONT_REGULAR][0];
    if (!io.Fonts->Build())
        return false;
    for (auto &row : om_ui.fonts)
        for (ImFont *font : row)
            if (!font || !font->IsLoaded())
                return false;
    return true;
}

static float om_ui_normal_scale(float s)
{
    return s > 0.0f && s < 1e6f ? s : 1.0f;
}

float om_ui_display_scale(SDL_Window *window)
{
    // SDL2 knows no content scale: the display's DPI over the 96 of scale 1
    // stands for it.
    int display = window ? SDL_GetWindowDisplayIndex(window) : -1;
    float ddpi = 0.0f;
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0)
        return 1.0f;
    return om_ui_normal_scale(ddpi / 96.0f);
}

// ---------------------------------------------------------------- the context

bool om_ui_init(om_window_s *platform, int compact)
{
    if (om_ui.running)
        return SDL_SetError("Dear ImGui could not start: it is running already");
    IMGUI_CHECKVERSION();
    if (!ImGui::CreateContext())
        return SDL_SetError("Dear ImGui could not start");
    ImGuiIO &io = ImGui::GetIO();
    // No settings file, no log file: window places are not kept between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    om_ui.compact = compact != 0;
    om_ui.window = platform ? platform->window : nullptr;
    // Keyboard and gamepad navigation; a context without a window has
    // neither device (nor the key map that navigation needs).
    if (om_ui.window)
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    om_ui.scale = om_ui_display_scale(om_ui.window);
    bool fonts = om_ui_fonts(om_ui.scale);
    om_ui_style(om_ui.scale);
    if (!fonts) {
        ImGui::DestroyContext();
        om_ui = {};
        return SDL_SetError("Dear ImGui could not start");
    }
    if (om_ui.window) {
        if (!ImGui_ImplSDL2_InitForOpenGL(om_ui.window, platform->context)) {
            ImGui::DestroyContext();
            om_ui = {};
            return SDL_SetError("Dear ImGui could not start");
        }
        if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
            om_ui = {};
            return SDL_SetError("Dear ImGui could not start OpenGL");
        }
        om_ui.backends = true;
    }
    om_ui.running = true;
    SDL_LogInfo(OM_LOG_APP, "interface: %.0f px text at content scale %.2f",
                (double)floorf(om_ui_font_size() * om_ui.scale + 0.5f), (double)om_ui.scale);
    return true;
}

void om_ui_shutdown(void)
{
    if (!om_ui.running)
        return;
    if (om_ui.backends) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext();
    om_ui = {};
}

void om_ui_rescale(float content_scale)
{
    float s = om_ui_normal_scale(content_scale);
    if (!om_ui.running || s == om_ui.scale)
        return;
    ImGuiIO &io = ImGui::GetIO();
    // The texture exists once the OpenGL back end drew its first frame; it
    // makes it itself at that frame otherwise.
    bool upload = om_ui.backends && io.Fonts->TexID != nullptr;
    if (upload)
        ImGui_ImplOpenGL3_DestroyFontsTexture();
    float before = om_ui.scale;
    if (om_ui_fonts(s)) {
        om_ui.scale = s;
    } else {
        SDL_LogWarn(OM_LOG_APP, "interface: no fonts at scale %.2f, staying at %.2f", (double)s, (double)before);
        om_ui_fonts(before);
    }
    om_ui_style(om_ui.scale);
    if (upload)
        ImGui_ImplOpenGL3_CreateFontsTexture();
    SDL_LogInfo(OM_LOG_APP, "interface: %.0f px text at content scale %.2f",
                (double)floorf(om_ui_font_size() * om_ui.scale + 0.5f), (double)om_ui.scale);
}

void om_ui_event(const SDL_Event *event)
{
    if (!om_ui.running)
        return;
    if (om_ui.backends)
        ImGui_ImplSDL2_ProcessEvent(event);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED && om_ui.window &&
        event->window.windowID == SDL_GetWindowID(om_ui.window))
        om_ui_rescale(om_ui_display_scale(om_ui.window));
}

void om_ui_begin(void)
{
    if (om_ui.backends) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
    }
    ImGui::NewFrame();
}

void om_ui_end(void)
{
    ImGui::Render();
    if (om_ui.backends)
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void om_ui_push_font(int index, float factor)
{
    int f = index == OM_UI_FONT_BOLD ? OM_UI_FONT_BOLD : OM_UI_FONT_REGULAR;
    int best = 0;
    for (int k = 1; k < OM_UI_FACTORS; k++)
        if (fabsf(om_ui_factors[k] - factor) < fabsf(om_ui_factors[best] - factor))
            best = k;
    ImGui::PushFont(om_ui.fonts[f][best]);
}

void om_ui_pop_font(void)
{
    ImGui::PopFont();
}

float om_ui_scale(void)
{
    return om_ui.running ? om_ui.scale : 0.0f;
}

float om_ui_font_size(void)
{
    return om_ui_sizes[om_ui.compact ? 1 : 0].font;
}

float om_ui_heading_line(void)
{
    return om_ui.heading_line;
}
