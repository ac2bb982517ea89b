// The debug overlay.
#include "port/ui/om_debug.h"

#include <imgui.h>
#include <string.h>
#include <time.h>

#include "port/data/om_paths.h"
#include "port/host/om_log.h"
#include "port/ui/om_ui.h"

// Runs an ImGui overlay over the game from one static registry of panels, toggles and actions.
// Registration fills the table in menu order; om_debug_event takes SDL events, handles F1 and the
// hotkeys and tells whether the event is used up; om_debug_frame draws the bar, the open panels
// and last a prompt. Events and frames do nothing before om_debug_init succeeds, and
// om_debug_shutdown empties the registry too. The widget functions at the end add to the window
// being built, so they belong in a panel or prompt body.
static const char OM_DEBUG_PRODUCT[] = "Varlodex: Olmrake";

// The strings and the context are kept as pointers, not copied, so they have to live as long as
// the registry does.
struct om_debug_entry_rec_s {
    int kind; // OM_DEBUG_PANEL, _TOGGLE, _ACTION
    const char *menu;
    const char *name;
    om_debug_fn fn; // panel: its body; action: the action
    void *context;
    bool open;   // panel: its window is open
    bool placed; // panel: has had its cascade position
    bool focus;  // panel: to the front on the next frame
    bool *value; // toggle
    int hotkey;  // scancode; 0 none
};

// The registry (main thread only, nothing atomic).
struct om_debug_s {
    bool ready;
    bool shown;
    om_debug_entry_rec_s entries[OM_DEBUG_ITEMS];
    int count;
    int placed; // panels given a cascade position so far
    const char *prompt_title;
    om_debug_prompt_fn prompt;
    void *prompt_context;
    Uint32 prompt_serial;
    char *data; // the data folder, a copy; none before init
    // The last time stamp that om_debug_file handed out and its highest
    // suffix, so that calls within one millisecond get distinct names.
    char file_stamp[64];
    int file_suffix;
};
static om_debug_s om_debug;

bool om_debug_init(SDL_Window *window, const char *data_folder)
{
    // A second call changes nothing, not even the window or the data folder.
    if (om_debug.ready)
        return true;
    om_window_s w = {window, window ? SDL_GL_GetCurrentContext() : nullptr};
    if (!om_ui_init(window ? &w : nullptr, OM_UI_STYLE_OVERLAY))
        return false;
    // The overlay is driven by mouse; the keys stay the game's.
    ImGui::GetIO().ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    SDL_free(om_debug.data);
    om_debug.data = data_folder && data_folder[0] ? SDL_strdup(data_folder) : nullptr;
    om_debug.ready = true;
    om_debug.shown = false;
    return true;
}

void om_debug_shutdown(void)
{
    if (om_debug.ready)
        om_ui_shutdown();
    SDL_free(om_debug.data);
    // The serial outlives the reset, so a number remembered from before doesn't match a later
    // prompt.
    Uint32 serial = om_debug.prompt_serial;
    om_debug = {};
    om_debug.prompt_serial = serial;
}

// ---------------------------------------------------------------- registry

static om_debug_entry_rec_s *om_debug_add(int kind, const char *menu, const char *name)
{
    // A full table drops the registration without an error, and the entry then appears in no menu.
    if (om_debug.count == OM_DEBUG_ITEMS)
        return nullptr;
    om_debug_entry_rec_s *e = &om_debug.entries[om_debug.count++];
    *e = {};
    e->kind = kind;
    e->menu = menu;
    e->name = name;
    return e;
}

void om_debug_panel(const char *menu, const char *name, om_debug_fn draw, void *context, bool open)
{
    om_debug_entry_rec_s *e = om_debug_add(OM_DEBUG_PANEL, menu, name);
    if (!e)
        return;
    e->fn = draw;
    e->context = context;
    e->open = open;
}

void om_debug_panel_key(const char *menu, const char *name, int scancode, om_debug_fn draw, void *context)
{
    om_debug_entry_rec_s *e = om_debug_add(OM_DEBUG_PANEL, menu, name);
    if (!e)
        return;
    e->hotkey = scancode;
    e->fn = draw;
    e->context = context;
}

void om_debug_toggle(const char *menu, const char *name, bool *value)
{
    om_debug_entry_rec_s *e = om_debug_add(OM_DEBUG_TOGGLE, menu, name);
    if (e)
        e->value = value;
}

void om_debug_action(const char *menu, const char *name, int scancode, om_debug_fn run, void *context)
{
    om_debug_entry_rec_s *e = om_debug_add(OM_DEBUG_ACTION, menu, name);
    if (!e)
        return;
    e->hotkey = scancode;
    e->fn = run;
    e->context = context;
}

// Gives the caller's own bool, so writing through it changes the same value as the menu's box.
// Both strings must match exactly, and the first of two equal entries wins.
bool *om_debug_toggle_value(const char *menu, const char *name)
{
    for (int i = 0; i < om_debug.count; i++) {
        om_debug_entry_rec_s *e = &om_debug.entries[i];
        if (e->kind == OM_DEBUG_TOGGLE && strcmp(e->menu, menu) == 0 && strcmp(e->name, name) == 0)
            return e->value;
    }
    return nullptr;
}

int om_debug_count(void)
{
    return om_debug.count;
}

// Indexes follow registration order and stay valid until shutdown, since entries are never removed
// one by one. value is null for panels and actions; a bad index leaves entry untouched.
bool om_debug_item(int index, om_debug_entry_s *entry)
{
    if (index < 0 || index >= om_debug.count)
        return false;
    const om_debug_entry_rec_s *e = &om_debug.entries[index];
    *entry = {e->menu, e->name, e->hotkey, e->kind == OM_DEBUG_TOGGLE ? e->value : nullptr};
    return true;
}

bool om_debug_visible(void)
{
    return om_debug.shown;
}

bool om_debug_panel_open(const char *menu, const char *name)
{
    for (int i = 0; i < om_debug.count; i++) {
        const om_debug_entry_rec_s *e = &om_debug.entries[i];
        if (e->kind == OM_DEBUG_PANEL && strcmp(e->menu, menu) == 0 && strcmp(e->name, name) == 0)
            return e->open;
    }
    return false;
}

void om_debug_show(bool shown)
{
    om_debug.shown = shown;
}

// ---------------------------------------------------------------- files

char *om_debug_file(const char *folder, const char *extension)
{
    // Makes up a path without creating the file. The caller owns the string and frees it with
    // SDL_free.
    if (!om_debug.data) {
        SDL_SetError("the overlay has no data folder for %s", folder);
        return nullptr;
    }
    struct timespec now;
    struct tm tm;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &tm)) {
        SDL_SetError("no local time for a file in %s", folder);
        return nullptr;
    }
    char *dir = om_paths_dir(om_debug.data, folder, true);
    if (!dir)
        return nullptr;
    char stamp[64];
    SDL_snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                 tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(now.tv_nsec / 1000000));
    // Two calls within one millisecond (two screenshots in a row) would get
    // one name, and the second file would replace the first: a name handed
    // out before, or one that exists, takes the next suffix instead.
    int suffix = strcmp(stamp, om_debug.file_stamp) == 0 ? om_debug.file_suffix + 1 : 0;
    char *path = nullptr;
    for (;; suffix++) {
        SDL_free(path);
        path = nullptr;
        // Nothing is put between dir and stamp, so dir has to end in a separator.
        int n = suffix == 0 ? SDL_asprintf(&path, "%s%s.%s", dir, stamp, extension)
                            : SDL_asprintf(&path, "%s%s-%d.%s", dir, stamp, suffix, extension);
        if (n < 0) {
            SDL_free(dir);
            SDL_SetError("out of memory for a file name in %s", folder);
            return nullptr;
        }
        if (!SDL_GetPathInfo(path, nullptr))
            break;
    }
    SDL_free(dir);
    SDL_strlcpy(om_debug.file_stamp, stamp, sizeof om_debug.file_stamp);
    om_debug.file_suffix = suffix;
    return path;
}

// ---------------------------------------------------------------- events

// The UI forgets the keys and buttons it saw pressed: the key that showed the
// overlay or a prompt, or a key released while the overlay was hidden, acts
// on nothing.
static void om_debug_release_input(void)
{
    ImGuiIO &io = ImGui::GetIO();
    io.ClearInputKeys();
    for (bool &b : io.MouseDown)
        b = false;
}

static bool om_debug_any_open_panel(void)
{
    for (int i = 0; i < om_debug.count; i++)
        if (om_debug.entries[i].kind == OM_DEBUG_PANEL && om_debug.entries[i].open)
            return true;
    return false;
}

// A registered hotkey: runs its action, or flips its panel. Hidden, a panel
// key shows the overlay with that panel and the panels left open; the key of
// the last open panel hides the overlay with it.
static bool om_debug_hotkey(const SDL_KeyboardEvent *key)
{
    int scancode = key->keysym.scancode;
    for (int i = 0; i < om_debug.count; i++) {
        om_debug_entry_rec_s *e = &om_debug.entries[i];
        // The first entry with the scancode wins. Zero is ruled out by itself, since SDL reports 0
        // for an unknown key, which would otherwise match an entry without a hotkey.
        if (e->kind == OM_DEBUG_TOGGLE || e->hotkey == 0 || e->hotkey != scancode)
            continue;
        // A held key is swallowed without acting, or the panel would flicker open and shut.
        if (key->repeat)
            return true;
        if (e->kind == OM_DEBUG_ACTION) {
            if (e->fn)
                e->fn(e->context);
            return true;
        }
        // Three cases follow. Hidden: the panel opens and the overlay comes up with it. Shown with
        // the panel closed: it opens, open equals shown, and nothing else changes. Shown with the
        // panel open: it closes, and the overlay goes too unless another panel is still open.
        e->open = om_debug.shown ? !e->open : true;
        if (e->open == om_debug.shown)
            return true;
        if (!e->open && om_debug_any_open_panel())
            return true;
        om_debug.shown = e->open;
        om_debug_release_input();
        return true;
    }
    return false;
}

// True means the event is used up and the game should ignore it. F1 and the hotkeys are tested
// before the UI sees the event, so they act even while a text field has the focus.
bool om_debug_event(const SDL_Event *event)
{
    if (!om_debug.ready)
        return false;
    if (event->type == SDL_EVENT_KEY_DOWN) {
        if (event->key.keysym.scancode == SDL_SCANCODE_F1) {
            if (!event->key.repeat) {
                om_debug.shown = !om_debug.shown;
                om_debug_release_input();
            }
            return true;
        }
        if (om_debug_hotkey(&event->key))
            return true;
    }
    if (om_debug.shown || om_debug.prompt) {
        om_ui_event(event);
        ImGuiIO &io = ImGui::GetIO();
        switch (event->type) {
        case SDL_EVENT_MOUSE_MOTION:
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
        case SDL_EVENT_MOUSE_WHEEL:
            // ImGui works the capture flags out when a frame begins, so the answer describes the
            // state of the last frame drawn.
            return io.WantCaptureMouse;
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
        case SDL_EVENT_TEXT_INPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
        }
    }
    // Hidden, the UI still follows the window's state (size, focus, display).
    if (event->type == SDL_WINDOWEVENT)
        om_ui_event(event);
    return false;
}

bool om_debug_wants_keyboard(void)
{
    return om_debug.ready && (om_debug.shown || om_debug.prompt) && ImGui::GetIO().WantCaptureKeyboard;
}

// ---------------------------------------------------------------- prompts

void om_debug_prompt(const char *title, om_debug_prompt_fn body, void *context)
{
    if (!om_debug.ready)
        return;
    om_debug.prompt_title = title;
    om_debug.prompt = body;
    om_debug.prompt_context = context;
    om_debug.prompt_serial++;
    if (!om_debug.shown)
        om_debug_release_input();
}

Uint32 om_debug_prompt_serial(void)
{
    return om_debug.prompt_serial;
}

bool om_debug_prompt_up(void)
{
    return om_debug.prompt != nullptr;
}

static void om_debug_prompt_frame(void)
{
    if (!om_debug.prompt)
        return;
    const char *title = om_debug.prompt_title ? om_debug.prompt_title : "";
    // Opened again whenever it isn't open, so the prompt stays until its body returns false.
    if (!ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // Taken before the body runs: if the body calls om_debug_prompt, serial 4 becomes 5, and the
    // new fields are kept for the next frame instead of being cleared.
    Uint32 serial = om_debug.prompt_serial;
    if (!om_debug.prompt(om_debug.prompt_context)) {
        ImGui::CloseCurrentPopup();
        // A body that put up the next prompt leaves that one up.
        if (om_debug.prompt_serial == serial) {
            om_debug.prompt = nullptr;
            om_debug.prompt_title = nullptr;
            om_debug.prompt_context = nullptr;
        }
    }
    ImGui::EndPopup();
}

// ---------------------------------------------------------------- menus

static const char *om_debug_key_name(int scancode)
{
    return scancode ? SDL_GetScancodeName((SDL_Scancode)scancode) : nullptr;
}

// Whether a menu path lies in the menu of that prefix: the prefix followed
// by "/" or by the path's end.
static bool om_debug_under(const char *path, const char *prefix, size_t n)
{
    // Sound/Voices lies under Sound, Soundtrack doesn't. The comparison succeeds only if path has
    // n characters, so path[n] is within the string.
    return strncmp(path, prefix, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

static void om_debug_item_draw(om_debug_entry_rec_s *e)
{
    if (e->kind == OM_DEBUG_PANEL) {
        char label[80];
        SDL_snprintf(label, sizeof label, "%s...", e->name);
        if (ImGui::MenuItem(label, om_debug_key_name(e->hotkey))) {
            e->open = true;
            e->focus = true;
        }
    } else if (e->kind == OM_DEBUG_TOGGLE) {
        // A toggle registered with a null value is drawn on this shared bool, since Checkbox needs
        // somewhere to write.
        static bool none;
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::Checkbox(e->name, e->value ? e->value : &none);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    } else if (ImGui::MenuItem(e->name, om_debug_key_name(e->hotkey)) && e->fn) {
        // Run in the middle of drawing the menus, between om_ui_begin and om_ui_end, whereas the
        // hotkey runs the same action from the event handler.
        e->fn(e->context);
    }
}

// The entries of the menu at `prefix` ("" for the menu bar), in registration
// order: its own items, and each sub-menu once, where its first entry is.
static void om_debug_menu(const char *prefix)
{
    size_t n = strlen(prefix);
    // For Sound/Voices the first level has n 0 and start 0 and makes the sub-menu Sound; the
    // second has n 5 and start 6, which skips the slash, and makes Sound/Voices; at the third the
    // path is as long as the prefix, so the item is drawn.
    size_t start = n ? n + 1 : 0; // where the next segment begins
    for (int i = 0; i < om_debug.count; i++) {
        om_debug_entry_rec_s *e = &om_debug.entries[i];
        const char *path = e->menu ? e->menu : "";
        if (n && !om_debug_under(path, prefix, n))
            continue;
        if (strlen(path) <= n) {
            om_debug_item_draw(e);
            continue;
        }
        const char *seg = path + start;
        size_t len = strcspn(seg, "/");
        size_t lead = start + len;
        // An earlier entry with the same leading path has already handled this sub-menu along with
        // the entries under it, this one included.
        bool first = true;
        for (int j = 0; j < i && first; j++) {
            const char *other = om_debug.entries[j].menu ? om_debug.entries[j].menu : "";
            first = !om_debug_under(other, path, lead);
        }
        if (!first)
            continue;
        char name[64];
        SDL_snprintf(name, sizeof name, "%.*s", (int)len, seg);
        char sub[512];
        if (lead >= sizeof sub)
            continue;
        memcpy(sub, path, lead);
        sub[lead] = '\0';
        om_ui_push_font(OM_UI_FONT_BOLD, 1.0f);
        bool open = ImGui::BeginMenu(name);
        if (open) {
            om_ui_push_font(OM_UI_FONT_REGULAR, 1.0f);
            om_debug_menu(sub);
            om_ui_pop_font();
            ImGui::EndMenu();
        }
        om_ui_pop_font();
    }
}

// ---------------------------------------------------------------- the frame

// The menu bar: the product, the menus, and the frame rate at the right.
// Returns the bar's height.
static float om_debug_bar(void)
{
    if (!ImGui::BeginMainMenuBar())
        return 0.0f;
    ImGui::TextDisabled("%s", OM_DEBUG_PRODUCT);
    om_debug_menu("");
    char fps[32];
    SDL_snprintf(fps, sizeof fps, "%.0f fps", (double)ImGui::GetIO().Framerate);
    const ImGuiStyle &st = ImGui::GetStyle();
    float x = ImGui::GetWindowWidth() - ImGui::CalcTextSize(fps).x - st.ItemSpacing.x;
    // In a narrow window the menus may reach past x; the rate then follows them instead of being
    // drawn over them.
    if (x > ImGui::GetCursorPosX())
        ImGui::SetCursorPosX(x);
    ImGui::TextUnformatted(fps);
    float height = ImGui::GetWindowHeight();
    ImGui::EndMainMenuBar();
    return height;
}

static void om_debug_panels(float bar)
{
    const ImGuiStyle &st = ImGui::GetStyle();
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The work area leaves out the menu bar; the viewport learns that only
    // at the next frame, so the bar drawn in this one is taken off here too.
    ImVec2 work = vp->WorkPos, size = vp->WorkSize;
    // With a bar of 20 at the top and work.y still 0, a height of 700 becomes 680 starting at 20;
    // once the viewport has caught up, nothing is taken off twice.
    if (work.y < vp->Pos.y + bar) {
        size.y -= vp->Pos.y + bar - work.y;
        work.y = vp->Pos.y + bar;
    }
    float step = 1.5f * ImGui::GetFrameHeight();
    ImVec2 max(size.x - 2.0f * st.WindowPadding.x, size.y - 2.0f * st.WindowPadding.x);
    if (max.x < step)
        max.x = step;
    if (max.y < step)
        max.y = step;
    // Rows per cascade column, about a third of the height: 900 high with a step of 30 gives 10.
    // Panel 12, counted from 0, then lands in column 1, row 2, at 180 across and 60 down.
    int column = (int)(max.y / 3.0f / step);
    if (column < 2)
        column = 1;
    ImVec2 origin(work.x + st.WindowPadding.x, work.y + st.WindowPadding.x);
    for (int i = 0; i < om_debug.count; i++) {
        om_debug_entry_rec_s *e = &om_debug.entries[i];
        if (e->kind != OM_DEBUG_PANEL || !e->open)
            continue;
        char title[128];
        // ImGui takes the window's identity from the part after ###, so equal names in different
        // menus stay separate windows.
        SDL_snprintf(title, sizeof title, "%s###%s/%s", e->name, e->menu, e->name);
        if (!e->placed) {
            int k = om_debug.placed++;
            int col = k / column, row = k % column;
            ImGui::SetNextWindowPos(ImVec2(origin.x + (float)(row + 4 * col) * step, origin.y + (float)row * step));
            e->placed = true;
        }
        if (e->focus) {
            ImGui::SetNextWindowFocus();
            e->focus = false;
        }
        ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), max);
        // The close button clears e->open. End is due whatever Begin returns, unlike the menu and
        // popup calls.
        bool visible = ImGui::Begin(title, &e->open, ImGuiWindowFlags_AlwaysAutoResize);
        // Right and bottom are corrected before left and top, so a window larger than the work
        // area keeps its top left corner in view. In an area from 0 to 800 a width of 300 at 600
        // moves to 500; a width of 900 goes to -100, then 0.
        ImVec2 pos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize(), to = pos;
        if (to.x > work.x + size.x - wsize.x)
            to.x = work.x + size.x - wsize.x;
        if (to.y > work.y + size.y - wsize.y)
            to.y = work.y + size.y - wsize.y;
        if (to.x < work.x)
            to.x = work.x;
        if (to.y < work.y)
            to.y = work.y;
        if (to.x != pos.x || to.y != pos.y)
            ImGui::SetWindowPos(to);
        if (visible && e->fn) {
            ImGui::PushItemWidth(12.0f * ImGui::GetFontSize());
            e->fn(e->context);
            ImGui::PopItemWidth();
        }
        ImGui::End();
    }
}

void om_debug_frame(void)
{
    if (!om_debug.ready || (!om_debug.shown && !om_debug.prompt))
        return;
    om_ui_begin();
    if (om_debug.shown) {
        float bar = om_debug_bar();
        om_debug_panels(bar);
    }
    // Drawn last, so a prompt put up by a menu item or panel in this frame shows at once.
    om_debug_prompt_frame();
    om_ui_end();
}

// ---------------------------------------------------------------- widgets

static void om_debug_wrap_begin(void)
{
    // The wrap width is set in font heights, because a window that sizes itself to its contents
    // gives no width to wrap at. The caller pops it.
    ImGui::PushTextWrapPos(24.0f * ImGui::GetFontSize());
}

void om_debug_text(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    om_debug_wrap_begin();
    // format is read as a printf format, so foreign text has to go in as an argument to %s;
    // om_debug_warning takes plain text.
    ImGui::TextV(format, ap);
    ImGui::PopTextWrapPos();
    va_end(ap);
}

void om_debug_warning(const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.76f, 0.30f, 1.0f));
    om_debug_wrap_begin();
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void om_debug_label(const char *text)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
}

void om_debug_tooltip(const char *text)
{
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", text);
}

// Newer versions of the library draw this themselves (a short line, the
// text, a line to the right edge); this one has no such widget.
void om_debug_heading(const char *text)
{
    const ImGuiStyle &st = ImGui::GetStyle();
    float s = om_ui_scale() > 0.0f ? om_ui_scale() : 1.0f;
    ImVec2 pad(20.0f * s, 3.0f * s);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImVec2 ts = ImGui::CalcTextSize(text, nullptr, true);
    float width = ImGui::GetContentRegionAvail().x;
    if (width < ts.x + 2.0f * pad.x)
        width = ts.x + 2.0f * pad.x;
    float height = ts.y + 2.0f * pad.y;
    // Reserves the space in the layout, which the draw-list calls below don't do; at was read
    // before, since Dummy moves the cursor.
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
    float y = at.y + height * 0.5f, thick = om_ui_heading_line();
    float text_x = at.x + pad.x;
    // At scale 1 with a spacing of 8, the left line runs from 0 to 12 and the text starts at 20; a
    // text 50 wide puts the start of the right line at 78.
    if (text_x - st.ItemSpacing.x > at.x)
        dl->AddLine(ImVec2(at.x, y), ImVec2(text_x - st.ItemSpacing.x, y), line, thick);
    dl->AddText(ImVec2(text_x, at.y + pad.y), ImGui::GetColorU32(ImGuiCol_Text), text,
                text + strlen(text));
    float after = text_x + ts.x + st.ItemSpacing.x;
    if (after < at.x + width)
        dl->AddLine(ImVec2(after, y), ImVec2(at.x + width, y), line, thick);
}

bool om_debug_button(const char *label)
{
    return ImGui::Button(label);
}

bool om_debug_checkbox(const char *label, bool *value)
{
    return ImGui::Checkbox(label, value);
}

bool om_debug_slider(const char *label, float *value, float minimum, float maximum, bool logarithmic)
{
    // No clamp flag is set, so a number typed in with Ctrl+click may lie outside the range;
    // om_debug_slider_int clamps it.
    return ImGui::SliderFloat(label, value, minimum, maximum, "%.3g",
                              logarithmic ? ImGuiSliderFlags_Logarithmic : ImGuiSliderFlags_None);
}

bool om_debug_slider_int(const char *label, int32_t *value, int32_t minimum, int32_t maximum)
{
    return ImGui::SliderScalar(label, ImGuiDataType_S32, value, &minimum, &maximum, "%d",
                               ImGuiSliderFlags_AlwaysClamp);
}

bool om_debug_combo(const char *label, int32_t *index, const char *const *items, int count)
{
    int i = (int)*index;
    bool changed = ImGui::Combo(label, &i, items, count);
    *index = (int32_t)i;
    return changed;
}

bool om_debug_input(const char *label, char *buffer, size_t size)
{
    return ImGui::InputText(label, buffer, size);
}

bool om_debug_filter(const char *hint, char *buffer, size_t size)
{
    // The hint goes into the ID, as the label is the same for each filter; two in one window need
    // different hints.
    ImGui::PushID(hint);
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool changed = ImGui::InputTextWithHint("##filter", hint, buffer, size);
    ImGui::PopID();
    return changed;
}

bool om_debug_list_begin(const char *id, int rows)
{
    float h = (float)rows * ImGui::GetTextLineHeightWithSpacing() + 2.0f * ImGui::GetStyle().WindowPadding.y;
    // BeginChild needs its EndChild even when it returns false, so om_debug_list_end has to follow
    // either way.
    return ImGui::BeginChild(id, ImVec2(20.0f * ImGui::GetFontSize(), h), true);
}

bool om_debug_list_sized(const char *id, int rows, float width)
{
    float h = (float)rows * ImGui::GetFrameHeightWithSpacing() + 2.0f * ImGui::GetStyle().WindowPadding.y;
    return ImGui::BeginChild(id, ImVec2(width * ImGui::GetFontSize(), h), true);
}

void om_debug_list_end(void)
{
    ImGui::EndChild();
}

bool om_debug_selectable(const char *label, bool selected)
{
    return ImGui::Selectable(label, selected);
}

bool om_debug_tree(const char *label, const char *right, bool selected, bool open_now)
{
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanAvailWidth | (selected ? ImGuiTreeNodeFlags_Selected : 0);
    if (open_now)
        ImGui::SetNextItemOpen(true);
    bool open = ImGui::TreeNodeEx(label, flags);
    // Acts on the node just drawn, so it comes after TreeNodeEx, while the open state has to be
    // set before it.
    if (open_now)
        ImGui::SetScrollHereY(0.5f);
    if (right && right[0]) {
        // Has to be taken before the text is added, which becomes the last item; a tooltip called
        // after this then belongs to that text.
        float x = ImGui::GetItemRectMax().x - ImGui::CalcTextSize(right).x - ImGui::GetStyle().FramePadding.x;
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
        ImGui::TextDisabled("%s", right);
    }
    return open;
}

void om_debug_tree_end(void)
{
    // Called only after om_debug_tree returned true, or the ID stack loses a level it needs.
    ImGui::TreePop();
}

void om_debug_enable_begin(bool enabled)
{
    ImGui::BeginDisabled(!enabled);
}

void om_debug_enable_end(void)
{
    ImGui::EndDisabled();
}

void om_debug_indent(bool in)
{
    if (in)
        ImGui::Indent();
    else
        ImGui::Unindent();
}

void om_debug_same_line(float x)
{
    // x is in font heights from the window's left edge, 10 at a font size of 13 being 130; 0 goes
    // straight on after the last item.
    ImGui::SameLine(x * ImGui::GetFontSize());
}
