// The debug overlay.
#include "port/ui/om_debug.h"

#include <imgui.h>
#include <string.h>
#include <time.h>

#include "port/data/om_paths.h"
#include "port/host/om_log.h"
#include "port/ui/om_ui.h"

enum { OM_DEBUG_PANEL, OM_DEBUG_TOGGLE, OM_DEBUG_ACTION };

struct om_debug_item_s {
    int kind;
    const char *menu;
    const char *name;
    int scancode; // 0: none
    om_debug_fn fn;
    void *context;
    bool *value;
    bool open;
};

static om_debug_item_s om_debug_items[OM_DEBUG_ITEMS];
static int om_debug_n;
static bool om_debug_on;    // started
static bool om_debug_shown; // F1
static SDL_Window *om_debug_window;
static char *om_debug_data; // the data folder, a copy of any length; none before init

bool om_debug_init(SDL_Window *window, const char *data_folder)
{
    if (om_debug_on)
        return true;
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    om_window_s w = {window, context};
    if (!om_ui_init(&w, OM_UI_STYLE_OVERLAY))
        return false;
    om_debug_window = window;
    SDL_free(om_debug_data);
    om_debug_data = data_folder && data_folder[0] ? SDL_strdup(data_folder) : nullptr;
    om_debug_on = true;
    om_debug_shown = false;
    return true;
}

void om_debug_shutdown(void)
{
    if (om_debug_on)
        om_ui_shutdown();
    om_debug_on = false;
    om_debug_shown = false;
    om_debug_n = 0;
    memset(om_debug_items, 0, sizeof om_debug_items);
    SDL_free(om_debug_data);
    om_debug_data = nullptr;
}

static om_debug_item_s *om_debug_add(int kind, const char *menu, const char *name)
{
    if (om_debug_n == OM_DEBUG_ITEMS)
        return nullptr;
    om_debug_item_s *it = &om_debug_items[om_debug_n++];
    memset(it, 0, sizeof *it);
    it->kind = kind;
    it->menu = menu;
    it->name = name;
    return it;
}

void om_debug_panel(const char *menu, const char *name, om_debug_fn draw, void *context, bool open)
{
    om_debug_item_s *it = om_debug_add(OM_DEBUG_PANEL, menu, name);
    if (!it)
        return;
    it->fn = draw;
    it->context = context;
    it->open = open;
}

void om_debug_panel_key(const char *menu, const char *name, int scancode, om_debug_fn draw, void *context)
{
    om_debug_item_s *it = om_debug_add(OM_DEBUG_PANEL, menu, name);
    if (!it)
        return;
    it->scancode = scancode;
    it->fn = draw;
    it->context = context;
}

void om_debug_toggle(const char *menu, const char *name, bool *value)
{
    om_debug_item_s *it = om_debug_add(OM_DEBUG_TOGGLE, menu, name);
    if (it)
        it->value = value;
}

bool *om_debug_toggle_value(const char *menu, const char *name)
{
    for (int i = 0; i < om_debug_n; i++) {
        om_debug_item_s *it = &om_debug_items[i];
        if (it->kind == OM_DEBUG_TOGGLE && strcmp(it->menu, menu) == 0 && strcmp(it->name, name) == 0)
            return it->value;
    }
    return nullptr;
}

char *om_debug_file(const char *folder, const char *extension)
{
    if (!om_debug_data) {
        SDL_SetError("the overlay has no data folder for %s", folder);
        return nullptr;
    }
    struct timespec now;
    struct tm tm;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &tm)) {
        SDL_SetError("no local time for a file in %s", folder);
        return nullptr;
    }
    char *dir = om_paths_dir(om_debug_data, folder, true);
    if (!dir)
        return nullptr;
    char *path = nullptr;
    int n = SDL_asprintf(&path, "%s%04d%02d%02d-%02d%02d%02d-%03d.%s", dir, tm.tm_year + 1900, tm.tm_mon + 1,
                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(now.tv_nsec / 1000000), extension);
    SDL_free(dir);
    return n < 0 ? nullptr : path;
}

void om_debug_action(const char *menu, const char *name, int scancode, om_debug_fn run, void *context)
{
    om_debug_item_s *it = om_debug_add(OM_DEBUG_ACTION, menu, name);
    if (!it)
        return;
    it->scancode = scancode;
    it->fn = run;
    it->context = context;
}

int om_debug_count(void)
{
    return om_debug_n;
}

bool om_debug_item(int index, om_debug_entry_s *entry)
{
    if (index < 0 || index >= om_debug_n)
        return false;
    const om_debug_item_s *it = &om_debug_items[index];
    *entry = {it->menu, it->name, it->scancode, it->kind == OM_DEBUG_TOGGLE ? it->value : nullptr};
    return true;
}

bool om_debug_visible(void)
{
    return om_debug_shown;
}

// A registered key: opens its panel (and the overlay) or runs its action.
static bool om_debug_key(int scancode)
{
    for (int i = 0; i < om_debug_n; i++) {
        om_debug_item_s *it = &om_debug_items[i];
        if (it->scancode == 0 || it->scancode != scancode)
            continue;
        if (it->kind == OM_DEBUG_PANEL) {
            it->open = !it->open;
            if (it->open)
                om_debug_shown = true;
        } else if (it->kind == OM_DEBUG_ACTION && it->fn) {
            it->fn(it->context);
        }
        return true;
    }
    return false;
}

bool om_debug_event(const SDL_Event *event)
{
    if (!om_debug_on)
        return false;
    if (event->type == SDL_EVENT_KEY_DOWN && !event->key.repeat) {
        if (event->key.keysym.scancode == SDL_SCANCODE_F1) {
            om_debug_shown = !om_debug_shown;
            return true;
        }
        if (om_debug_key(event->key.keysym.scancode))
            return true;
    }
    // Hidden, the overlay draws no frames, so it takes no events either (its
    // queue of typed characters would only grow).
    if (!om_debug_shown)
        return false;
    om_ui_event(event);
    ImGuiIO &io = ImGui::GetIO();
    switch (event->type) {
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
        return io.WantCaptureMouse;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_INPUT:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}

void om_debug_show(bool shown)
{
    om_debug_shown = shown;
}

bool om_debug_wants_keyboard(void)
{
    return om_debug_on && om_debug_shown && ImGui::GetIO().WantTextInput;
}

void om_debug_text(const char *text)
{
    ImGui::TextUnformatted(text);
}

static void om_debug_menu(const char *menu)
{
    if (!ImGui::BeginMenu(menu))
        return;
    for (int i = 0; i < om_debug_n; i++) {
        om_debug_item_s *it = &om_debug_items[i];
        if (strcmp(it->menu, menu) != 0)
            continue;
        if (it->kind == OM_DEBUG_TOGGLE)
            ImGui::MenuItem(it->name, nullptr, it->value);
        else if (it->kind == OM_DEBUG_PANEL)
            ImGui::MenuItem(it->name, it->scancode ? SDL_GetScancodeName((SDL_Scancode)it->scancode) : nullptr,
                            &it->open);
        else if (ImGui::MenuItem(it->name, it->scancode ? SDL_GetScancodeName((SDL_Scancode)it->scancode) : nullptr) &&
                 it->fn)
            it->fn(it->context);
    }
    ImGui::EndMenu();
}

void om_debug_frame(void)
{
    if (!om_debug_on || !om_debug_shown)
        return;
    om_ui_begin();
    if (ImGui::BeginMainMenuBar()) {
        // Each menu once, in the order of its first item.
        for (int i = 0; i < om_debug_n; i++) {
            bool first = true;
            for (int j = 0; j < i && first; j++)
                first = strcmp(om_debug_items[j].menu, om_debug_items[i].menu) != 0;
            if (first)
                om_debug_menu(om_debug_items[i].menu);
        }
        ImGui::Text("  %.0f fps", (double)ImGui::GetIO().Framerate);
        ImGui::EndMainMenuBar();
    }
    for (int i = 0; i < om_debug_n; i++) {
        om_debug_item_s *it = &om_debug_items[i];
        if (it->kind != OM_DEBUG_PANEL || !it->open)
            continue;
        ImGui::SetNextWindowSize(ImVec2(420, 320), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(it->name, &it->open) && it->fn)
            it->fn(it->context);
        ImGui::End();
    }
    om_ui_end();
}
