// The scene viewer's window side: see om_sceneui.h.
#include "port/ui/om_sceneui.h"

#include <imgui.h>
#include <stdio.h>

#include "port/data/om_vfs.h"
#include "port/host/om_game.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_display.h"
#include "port/ui/om_debug.h"
#include "sdk/sceio.h"

// Runs the scene viewer: a free-flying camera over one loaded scene, with overlay panels to pick
// scenes, read counts and set the speed. om_view_scene clears the shared om_viewer, registers the
// panels with it as their context and loops. In each frame the events go through om_view_route
// into key states, view angles and speed; om_view_take then adopts a finished load, the camera
// moves, and scene and overlay are drawn and presented. Picking a scene in the panel only requests
// the load, and its result is noticed later by a changed generation number.
enum {
    OM_VIEW_ESCAPE = 41,
    OM_VIEW_TITLE = 512,
};

static const float OM_VIEW_TURN = 0.004f;     // radians a pixel of mouse motion
// Just short of a quarter turn, about 1.571 radians, so the view cannot tip over the vertical.
static const float OM_VIEW_PITCH_MAX = 1.5f;
static const float OM_VIEW_WHEEL = 1.25f;     // speed factor a wheel step
static const float OM_VIEW_FAST = 4.0f;       // with Shift held

om_viewer_s om_viewer;

// The keys that move the camera, by scancode.
static const struct {
    int scancode;
    // Index into the viewer's key states.
    int key;
} om_view_keymap[] = {
    {(int)SDL_SCANCODE_W, OM_VIEW_W},         {(int)SDL_SCANCODE_A, OM_VIEW_A},         {(int)SDL_SCANCODE_S, OM_VIEW_S},
    {(int)SDL_SCANCODE_D, OM_VIEW_D},         {(int)SDL_SCANCODE_Q, OM_VIEW_Q},         {(int)SDL_SCANCODE_E, OM_VIEW_E},
    {(int)SDL_SCANCODE_LSHIFT, OM_VIEW_SHIFT_L}, {(int)SDL_SCANCODE_RSHIFT, OM_VIEW_SHIFT_R},
};

// Returns true when the viewer should end. Other events only change state, which om_view_move
// reads once a frame, so speed does not depend on how often keys repeat.
bool om_view_event(om_viewer_s *v, const SDL_Event *e)
{
    switch (e->type) {
    case SDL_EVENT_QUIT:
        return true;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        if (e->type == SDL_EVENT_KEY_DOWN && (int)e->key.keysym.scancode == OM_VIEW_ESCAPE)
            return true;
        for (const auto &k : om_view_keymap)
            if (k.scancode == (int)e->key.keysym.scancode)
                v->keys[k.key] = e->type == SDL_EVENT_KEY_DOWN;
        return false;
    case SDL_WINDOWEVENT:
        // Keys released while another window had the focus never come back
        // up here: none stays held.
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            SDL_memset(v->keys, 0, sizeof v->keys);
        return false;
    case SDL_EVENT_MOUSE_MOTION:
        // The view turns only while the right button is held. SDL counts downward motion as
        // positive, so it is subtracted: 100 pixels down lower the pitch by 0.4 radians.
        if (e->motion.state & SDL_BUTTON_RMASK) {
            v->cam.yaw += (float)e->motion.xrel * OM_VIEW_TURN;
            float p = v->cam.pitch - (float)e->motion.yrel * OM_VIEW_TURN;
            v->cam.pitch = p < -OM_VIEW_PITCH_MAX ? -OM_VIEW_PITCH_MAX : p > OM_VIEW_PITCH_MAX ? OM_VIEW_PITCH_MAX : p;
        }
        return false;
    case SDL_EVENT_MOUSE_WHEEL: {
        float steps = e->wheel.preciseY != 0.0f ? e->wheel.preciseY : (float)e->wheel.y;
        // Multiplying makes equal steps feel equal at any speed: two steps up give 1.5625 times
        // the speed, one step down 0.8 times. The power also handles fractional steps.
        v->speed *= SDL_powf(OM_VIEW_WHEEL, steps);
        return false;
    }
    default:
        return false;
    }
}

bool om_view_route(om_viewer_s *v, const SDL_Event *e)
{
    // The overlay sees each event first, and the camera gets only what it does not claim, apart
    // from key releases.
    if (!om_debug_event(e))
        return om_view_event(v, e);
    // A key let go while the overlay has the keyboard (typing in the
    // filter) would otherwise stay held and fly the camera on.
    if (e->type == SDL_EVENT_KEY_UP)
        om_view_event(v, e);
    return false;
}

// Moves by the time passed in seconds, so the pace is the same at any frame rate. At speed 10 and
// 0.016 seconds a step is 0.16 units, or 0.64 with Shift.
void om_view_move(om_viewer_s *v, float dt)
{
    const bool *k = v->keys;
    float step = dt * v->speed * (k[OM_VIEW_SHIFT_L] || k[OM_VIEW_SHIFT_R] ? OM_VIEW_FAST : 1.0f);
    // Opposite keys held together cancel out to zero.
    float f = (float)k[OM_VIEW_W] - (float)k[OM_VIEW_S];
    float r = (float)k[OM_VIEW_D] - (float)k[OM_VIEW_A];
    float u = (float)k[OM_VIEW_E] - (float)k[OM_VIEW_Q];
    float right[3], up[3], forward[3];
    om_scene_axes(v->cam.yaw, v->cam.pitch, right, up, forward);
    v->cam.x += step * (f * forward[0] + r * right[0]);
    // Q and E act on the world's y axis alone, whatever the pitch, while W and S follow the view
    // direction and so climb or sink with it.
    v->cam.y += step * (f * forward[1] + r * right[1] + u);
    v->cam.z += step * (f * forward[2] + r * right[2]);
}

// Searches without regard to case by trying each start position. An empty part matches at the
// first character, and the last line covers an empty text.
static bool om_view_contains(const char *text, const char *part)
{
    size_t n = SDL_strlen(part);
    for (; *text; text++)
        if (SDL_strncasecmp(text, part, n) == 0)
            return true;
    return n == 0;
}

// Lists only names ending in .GSC or .GHG in either case; the length test keeps the suffix pointer
// inside the name. A null filter counts as empty and lets every such name through.
bool om_view_listed(const char *name, const char *filter)
{
    size_t n = SDL_strlen(name);
    if (n < 4 || (SDL_strcasecmp(name + n - 4, ".GSC") != 0 && SDL_strcasecmp(name + n - 4, ".GHG") != 0))
        return false;
    return om_view_contains(name, filter ? filter : "");
}

// ---------------------------------------------------------------- panels

static void om_view_reset(om_viewer_s *v)
{
    // Start position, pitch and speed come from the record taken last, so held must be set before
    // this is called.
    v->cam = {v->held.x, v->held.y, v->held.z, 0.0f, v->held.pitch};
    v->speed = v->held.speed;
}

// "nothing to draw" once a record was taken, else "loading".
static bool om_view_nothing(const om_viewer_s *v)
{
    if (v->held.drawable)
        return false;
    ImGui::TextUnformatted(v->held.generation != 0 ? "nothing to draw" : "loading");
    return true;
}

static void om_view_scenes_panel(void *context)
{
    om_viewer_s *v = (om_viewer_s *)context;
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##filter", "filter", v->filter, sizeof v->filter);
    const om_vfs_s *vfs = om_shim_file_vfs();
    // Without a file system or manifest the box is still drawn, just empty.
    const om_manifest_s *m = vfs ? vfs->manifest : nullptr;
    if (ImGui::BeginListBox("scenes", ImVec2(-FLT_MIN, OM_VIEW_ROWS * ImGui::GetTextLineHeightWithSpacing()))) {
        for (uint64_t i = 0; m && i < m->count; i++) {
            const om_manifest_entry_s *e = &m->entries[i];
            if ((e->flags & OM_MANIFEST_PADDING) || !om_view_listed(e->path, v->filter))
                continue;
            // Compares addresses, not text: the line below stores the manifest's own pointer, so
            // the chosen row stays marked. The path is not copied and needs the manifest to stay
            // in place.
            if (ImGui::Selectable(e->path, v->path == e->path)) {
                v->path = e->path;
                // Stays set until om_view_take sees a new generation; until then the panels still
                // describe the previous scene.
                v->loading = true;
                om_scene_load(e->path);
            }
        }
        ImGui::EndListBox();
    }
    if (v->loading)
        ImGui::Text("loading %s", v->path ? v->path : "");
    else if (v->held.generation != 0 && !v->held.drawable)
        ImGui::Text("%s: nothing to draw", v->path ? v->path : "");
}

static void om_view_stats_panel(void *context)
{
    const om_viewer_s *v = (const om_viewer_s *)context;
    if (om_view_nothing(v))
        return;
    ImGui::Text("%u objects", v->held.objects);
    ImGui::Text("%u instances", v->held.instances);
    ImGui::Text("%llu triangles", (unsigned long long)v->held.triangles);
}

static void om_view_camera_panel(void *context)
{
    om_viewer_s *v = (om_viewer_s *)context;
    if (om_view_nothing(v))
        return;
    // The range follows the scene's own speed: a scene speed of 2 gives 0.02 to 200. The
    // logarithmic scale keeps the slow end usable.
    ImGui::SliderFloat("Speed", &v->speed, 0.01f * v->held.speed, 100.0f * v->held.speed, "%.3g",
                       ImGuiSliderFlags_Logarithmic);
    if (ImGui::Button("Reset"))
        om_view_reset(v);
}

// ---------------------------------------------------------------- the loop

// Takes a finished load: the camera goes to its start and the title says
// what is shown.
static void om_view_take(om_viewer_s *v, SDL_Window *window)
{
    om_scene_s rec;
    // A record is taken once, when its generation differs from the held one. One with nothing to
    // draw is taken too, which ends the loading message.
    if (!om_scene_info(&rec) || rec.generation == v->held.generation)
        return;
    v->held = rec;
    v->loading = false;
    om_view_reset(v);
    char title[OM_VIEW_TITLE];
    const char *path = v->path ? v->path : "";
    if (rec.drawable)
        SDL_snprintf(title, sizeof title, "%s (WASD QE, right mouse, wheel; F1 debug overlay)", path);
    else
        SDL_snprintf(title, sizeof title, "%s: nothing to draw", path);
    SDL_SetWindowTitle(window, title);
}

// Runs until quit, until the game leaves its running state or, if frames is above 0, after that
// many frames. Returns 1 only for a fatal state.
int om_view_scene(om_window_s *window, const char *path, Sint32 frames)
{
    om_viewer_s *v = &om_viewer;
    *v = om_viewer_s{};
    v->speed = 1.0f;
    v->path = path;
    om_debug_panel("Scene", "Scenes", om_view_scenes_panel, v, path == nullptr);
    om_debug_panel("Scene", "Stats", om_view_stats_panel, v, false);
    om_debug_panel("Scene", "Camera", om_view_camera_panel, v, false);
    om_backend_debug_menu();
    // With no scene given, the overlay is opened so that one can be picked from the list.
    if (!path) {
        om_debug_show(true);
        SDL_SetWindowTitle(window->window, "Varlodex: Olmrake - scenes (F1)");
    }
    // Taken right before the loop; left at zero, the first time step would cover everything since
    // SDL started.
    v->last_ns = SDL_GetTicksNS();
    for (Sint32 drawn = 0; om_game_state() == OM_GAME_RUNNING;) {
        bool quit = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Quitting is only noted, so the queue is still drained and each event is released.
            if (om_view_route(v, &e))
                quit = true;
            om_sdl3_event_done(&e);
        }
        uint64_t now = SDL_GetTicksNS();
        float dt = (float)(now - v->last_ns) / 1e9f;
        v->last_ns = now;
        // Comes before the movement, so a new scene's first frame starts from its own camera
        // position.
        om_view_take(v, window->window);
        if (v->held.drawable) {
            // Keys typed into an overlay field must not fly the camera.
            if (!om_debug_wants_keyboard())
                om_view_move(v, dt);
            om_scene_set_camera(&v->cam);
        }
        int w = 0, h = 0;
        om_display_size(window->window, &w, &h);
        om_backend_frame(w, h, -1.0);
        om_debug_frame();
        om_platform_present(window);
        drawn++;
        // Tested after presenting, so a limit of 1 shows exactly one frame.
        if (quit || (frames > 0 && drawn >= frames))
            break;
    }
    return om_game_state() == OM_GAME_FATAL ? 1 : 0;
}
