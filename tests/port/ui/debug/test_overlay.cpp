// The overlay on an interface without back ends: the test sets the display
// size, feeds events and mouse state, and reads the words back from the draw
// lists by the atlas positions of the glyphs they are made of.
#include <gtest/gtest.h>

#include <imgui.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "port/ui/om_debug.h"
#include "port/ui/om_fonts.h"
#include "port/ui/om_ui.h"
#include "tests/port/host/om_test_child.h"

namespace {

const ImVec2 SCREEN(1280.0f, 720.0f);

// ---------------------------------------------------------------- reading words

struct word_s {
    std::string text;
    bool bold;
    float size;            // the font's pixel size
    ImVec2 min, max;       // the glyphs' box
    ImU32 colour;          // of the first glyph
    const ImDrawList *list;
};

struct glyph_s {
    unsigned codepoint;
    bool bold;
    float size;
    float u1, v1;
};

// Every word of the last frame's draw data in drawing order. A glyph quad
// starts with the glyph's top-left atlas position and has its bottom-right
// two vertices on; a gap of a space's width between glyphs is a blank, a
// wider one (or another font, line or list) starts a new word.
std::vector<word_s> words()
{
    std::map<std::pair<float, float>, glyph_s> atlas;
    ImFontAtlas *fonts = ImGui::GetIO().Fonts;
    for (ImFont *f : fonts->Fonts) {
        bool bold = strstr(f->ConfigData->Name, "Bold") != nullptr;
        for (const ImFontGlyph &g : f->Glyphs)
            if (g.Visible)
                atlas[{g.U0, g.V0}] = {g.Codepoint, bold, f->FontSize, g.U1, g.V1};
    }
    std::vector<word_s> out;
    ImDrawData *dd = ImGui::GetDrawData();
    if (!dd)
        return out;
    for (int l = 0; l < dd->CmdListsCount; l++) {
        const ImDrawList *list = dd->CmdLists[l];
        const ImVector<ImDrawVert> &v = list->VtxBuffer;
        word_s *cur = nullptr;
        for (int i = 0; i + 2 < v.Size; i++) {
            auto it = atlas.find({v[i].uv.x, v[i].uv.y});
            if (it == atlas.end() || v[i + 2].uv.x != it->second.u1 || v[i + 2].uv.y != it->second.v1)
                continue;
            const glyph_s &g = it->second;
            ImVec2 a = v[i].pos, b = v[i + 2].pos;
            bool joins = cur && cur->bold == g.bold && cur->size == g.size && fabsf(cur->max.y - b.y) < g.size &&
                         a.x >= cur->max.x - 1.0f && a.x - cur->max.x < 0.5f * g.size;
            if (!joins) {
                out.push_back({"", g.bold, g.size, a, b, v[i].col, list});
                cur = &out.back();
            } else if (a.x - cur->max.x > 0.15f * g.size) {
                cur->text += ' ';
            }
            cur->text += (char)g.codepoint;
            cur->max.x = b.x > cur->max.x ? b.x : cur->max.x;
            cur->max.y = b.y > cur->max.y ? b.y : cur->max.y;
            cur->min.y = a.y < cur->min.y ? a.y : cur->min.y;
            i += 3;
        }
    }
    return out;
}

const word_s *find_word(const std::vector<word_s> &w, const std::string &text)
{
    for (const word_s &x : w)
        if (x.text == text)
            return &x;
    return nullptr;
}

std::vector<std::string> texts(const std::vector<word_s> &w)
{
    std::vector<std::string> t;
    for (const word_s &x : w)
        t.push_back(x.text);
    return t;
}

// ---------------------------------------------------------------- the overlay

struct Overlay : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        dir = om_test_folder("test_overlay", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(om_debug_init(nullptr, dir.c_str())) << SDL_GetError();
        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = SCREEN;
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    void TearDown() override { om_debug_shutdown(); }

    void frame() { om_debug_frame(); }
    // A press and release of the left button at p, a frame each, and frames
    // for any window that the click opens to size itself.
    void click(ImVec2 p)
    {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = p;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        frame();
        frame();
    }
};

SDL_Event key(int scancode, bool repeat = false)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.keysym.scancode = (SDL_Scancode)scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

int g_actions;
void count_action(void *) { g_actions++; }

// Records the window that a panel body is drawn in.
struct seen_s {
    ImVec2 pos, size;
    int frames;
};
void record_window(void *context)
{
    seen_s *s = (seen_s *)context;
    s->pos = ImGui::GetWindowPos();
    s->size = ImGui::GetWindowSize();
    s->frames++;
    ImGui::TextUnformatted("a body wide enough for the title bar's buttons");
}

enum { F2 = 59, F3 = 60, F4 = 61, F12 = 69 };

// A fresh registry of two keyed panels A (F2) and B (F3), an action on F12,
// and an action and a panel that share F4.
void register_keys()
{
    static bool flag;
    om_debug_panel_key("Movement", "A", F2, nullptr, nullptr);
    om_debug_panel_key("Movement", "B", F3, nullptr, nullptr);
    om_debug_action("Debug", "Shot", F12, count_action, nullptr);
    om_debug_toggle("Debug", "Flag", &flag);
    om_debug_action("Debug", "First", F4, count_action, nullptr);
    om_debug_panel_key("Debug", "Second", F4, nullptr, nullptr);
}

// The event filter from a state reached by keys: F1, the panel and action
// keys and their repeats.
TEST_F(Overlay, TheEventFilterShowsHidesAndOpensByItsKeyRules)
{
    static const struct {
        const char *what;
        std::vector<int> before; // keys pressed first, from hidden with nothing open
        int scancode;
        bool repeat;
        bool taken, shown, a, b; // after
        int actions;
    } rows[] = {
        {"F1 shows the bar", {}, 58, false, true, true, false, false, 0},
        {"F1 hides it and keeps the panels", {F2}, 58, false, true, false, true, false, 0},
        {"F1 shows them again", {F2, 58}, 58, false, true, true, true, false, 0},
        {"a held F1 toggles once", {58}, 58, true, true, true, false, false, 0},
        {"hidden, a panel key shows it with the panel", {}, F2, false, true, true, true, false, 0},
        {"...and with the panels left open", {F3, 58}, F2, false, true, true, true, true, 0},
        {"hidden, the key of a panel left open shows it still open", {F2, 58}, F2, false, true, true, true, false, 0},
        {"shown, a panel key opens its panel", {F3}, F2, false, true, true, true, true, 0},
        {"the key of the only open panel hides all", {F2}, F2, false, true, false, false, false, 0},
        {"the key of one of two open panels keeps the bar", {F2, F3}, F2, false, true, true, false, true, 0},
        {"shown with nothing open, a panel key opens it", {58}, F3, false, true, true, false, true, 0},
        {"a held panel key toggles once", {F2}, F2, true, true, true, true, false, 0},
        {"an action key runs it, hidden", {}, F12, false, true, false, false, false, 1},
        {"an action key runs it, shown", {58}, F12, false, true, true, false, false, 1},
        {"a held action key does not run it again", {}, F12, true, true, false, false, false, 0},
        {"another key is the game's while hidden", {}, SDL_SCANCODE_A, false, false, false, false, false, 0},
        {"the first entry on a key has it", {}, F4, false, true, false, false, false, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        om_debug_shutdown();
        ASSERT_TRUE(om_debug_init(nullptr, dir.c_str()));
        register_keys();
        for (int k : r.before) {
            SDL_Event e = key(k);
            om_debug_event(&e);
        }
        g_actions = 0;
        SDL_Event e = key(r.scancode, r.repeat);
        EXPECT_EQ(om_debug_event(&e), r.taken);
        EXPECT_EQ(om_debug_visible(), r.shown);
        EXPECT_EQ(om_debug_panel_open("Movement", "A"), r.a);
        EXPECT_EQ(om_debug_panel_open("Movement", "B"), r.b);
        EXPECT_FALSE(om_debug_panel_open("Debug", "Second"));
        EXPECT_EQ(g_actions, r.actions);
    }
    om_debug_shutdown();
    SDL_Event f1 = key(58);
    EXPECT_FALSE(om_debug_event(&f1)) << "a stopped overlay takes nothing";
}

bool keep_prompt(void *);

// The key or click that shows the overlay or puts up a prompt over the
// hidden overlay is released in the interface, so that it acts on nothing
// there; a prompt over the shown bar leaves the interface's input alone.
TEST_F(Overlay, WhatShowsTheOverlayOrAPromptOverTheGameIsReleasedInTheInterface)
{
    static const struct {
        const char *what;
        bool shown_first;
        int scancode; // 0: a prompt
        bool released;
    } rows[] = {
        {"F1", false, 58, true},
        {"F1 hiding the bar", true, 58, true},
        {"a panel key showing the bar", false, F2, true},
        {"a prompt over the game", false, 0, true},
        {"a prompt over the bar", true, 0, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        om_debug_shutdown();
        ASSERT_TRUE(om_debug_init(nullptr, dir.c_str()));
        register_keys();
        om_debug_show(r.shown_first);
        ImGuiIO &io = ImGui::GetIO();
        io.MouseDown[0] = true;
        io.KeysDown[SDL_SCANCODE_RETURN] = true;
        if (r.scancode) {
            SDL_Event e = key(r.scancode);
            EXPECT_TRUE(om_debug_event(&e));
        } else {
            om_debug_prompt("Question", keep_prompt, nullptr);
        }
        EXPECT_EQ(io.MouseDown[0], !r.released);
        EXPECT_EQ(io.KeysDown[SDL_SCANCODE_RETURN], !r.released);
    }
}

bool keep_prompt(void *) { return true; }

// Shown, the overlay takes the mouse over its windows and the keys while it
// wants them; the game has everything else, and everything while hidden.
TEST_F(Overlay, TheOverlayTakesTheMouseOverItsWindowsAndTheKeysWhenItWantsThem)
{
    seen_s seen = {};
    om_debug_panel("Movement", "Tarko", record_window, &seen, true);
    SDL_Event button = {}, letter = key(SDL_SCANCODE_A), up = {};
    button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    up.type = SDL_EVENT_KEY_UP;
    up.key.keysym.scancode = SDL_SCANCODE_A;
    ImGuiIO &io = ImGui::GetIO();

    io.MousePos = ImVec2(40.0f, 100.0f);
    EXPECT_FALSE(om_debug_event(&button)) << "hidden: the game's";
    om_debug_show(true);
    frame();
    frame();
    ASSERT_GT(seen.frames, 0);
    io.MousePos = ImVec2(seen.pos.x + 10.0f, seen.pos.y + seen.size.y - 10.0f);
    frame();
    EXPECT_TRUE(om_debug_event(&button)) << "over a panel";
    io.MousePos = ImVec2(900.0f, 600.0f);
    frame();
    EXPECT_FALSE(om_debug_event(&button)) << "over the game";
    EXPECT_FALSE(om_debug_event(&letter)) << "no widget wants the keys";
    EXPECT_FALSE(om_debug_wants_keyboard());

    // A modal prompt has the keyboard, with the bar shown or hidden.
    om_debug_prompt("Question", keep_prompt, nullptr);
    frame();
    frame();
    EXPECT_TRUE(om_debug_event(&letter));
    EXPECT_TRUE(om_debug_event(&up));
    om_debug_show(false);
    frame();
    EXPECT_TRUE(om_debug_event(&letter));
    EXPECT_TRUE(om_debug_wants_keyboard());
}

TEST_F(Overlay, AWindowsCloseButtonClosesThePanelAndLeavesTheBarUp)
{
    seen_s seen = {};
    om_debug_panel_key("Movement", "A", F2, record_window, &seen);
    SDL_Event e = key(F2);
    om_debug_event(&e);
    frame();
    frame();
    ASSERT_GT(seen.frames, 0);
    const ImGuiStyle &st = ImGui::GetStyle();
    float fs = ImGui::GetIO().FontDefault->FontSize;
    // The close button: the title bar's last square, a font size wide.
    ImVec2 close(seen.pos.x + seen.size.x - st.FramePadding.x - fs * 0.5f, seen.pos.y + st.FramePadding.y + fs * 0.5f);
    click(close);
    EXPECT_FALSE(om_debug_panel_open("Movement", "A"));
    EXPECT_TRUE(om_debug_visible());
    EXPECT_NE(find_word(words(), "Varlodex: Olmrake"), nullptr) << "the bar is drawn";
}

// The bar: the product name as disabled text in the regular font, the menus
// in the bold one, the frame rate at the right edge; all in the embedded
// fonts at the overlay's 22 pixels.
TEST_F(Overlay, TheBarNamesTheProductTheMenusInBoldAndTheFrameRateAtTheRight)
{
    om_debug_panel("Settings", "Video", nullptr, nullptr, false);
    om_debug_panel("Gameplay", "Camera", nullptr, nullptr, false);
    om_debug_show(true);
    frame();
    std::vector<word_s> w = words();
    ASSERT_EQ(texts(w), (std::vector<std::string>{"Varlodex: Olmrake", "Settings", "Gameplay", "60 fps"}));
    EXPECT_FALSE(w[0].bold);
    EXPECT_EQ(w[0].colour, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    EXPECT_TRUE(w[1].bold);
    EXPECT_TRUE(w[2].bold);
    EXPECT_FALSE(w[3].bold);
    for (const word_s &x : w)
        EXPECT_EQ(x.size, 22.0f) << x.text;
    EXPECT_LT(w[1].min.x, w[2].min.x);
    EXPECT_GT(w[3].max.x, SCREEN.x - ImGui::GetStyle().ItemSpacing.x - 4.0f);
    EXPECT_LE(w[3].max.x, SCREEN.x);
}

// Menus: entries of one menu registered far apart share it, at the place of
// the first; "/" nests; panels read "%s..." with their key; the 65th
// registration is nowhere.
TEST_F(Overlay, MenusGatherTheirEntriesNestAndDropThe65thRegistration)
{
    static bool flags[59];
    // A menu whose name starts with another's is a menu of its own.
    om_debug_panel("Toolsmith", "Anvil", nullptr, nullptr, false);
    om_debug_panel_key("Tools", "Tarko", F2, nullptr, nullptr);
    om_debug_panel("Settings", "Video", nullptr, nullptr, false);
    om_debug_action("Tools/Deep", "Deeper", 0, count_action, nullptr);
    om_debug_panel("Tools", "Late", nullptr, nullptr, false);
    for (bool &f : flags)
        om_debug_toggle("Flags", "Flag", &f);
    EXPECT_EQ(om_debug_count(), OM_DEBUG_ITEMS);
    om_debug_panel("Lost", "Missing", nullptr, nullptr, false);
    EXPECT_EQ(om_debug_count(), OM_DEBUG_ITEMS);
    om_debug_show(true);
    frame();
    std::vector<word_s> bar = words();
    ASSERT_EQ(texts(bar), (std::vector<std::string>{"Varlodex: Olmrake", "Toolsmith", "Tools", "Settings", "Flags", "60 fps"}));

    const word_s *tools = find_word(bar, "Tools");
    click(ImVec2((tools->min.x + tools->max.x) * 0.5f, (tools->min.y + tools->max.y) * 0.5f));
    std::vector<word_s> open = words();
    std::vector<std::string> menu;
    for (const word_s &x : open)
        if (x.list != tools->list)
            menu.push_back(x.text);
    EXPECT_EQ(menu, (std::vector<std::string>{"Tarko...", "F2", "Deep", "Late..."}));
    const word_s *deep = find_word(open, "Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(deep->bold) << "a sub-menu's title is bold";
    EXPECT_FALSE(find_word(open, "Tarko...")->bold);

    // Choosing a panel's item opens it.
    const word_s *tarko = find_word(open, "Tarko...");
    click(ImVec2((tarko->min.x + tarko->max.x) * 0.5f, (tarko->min.y + tarko->max.y) * 0.5f));
    EXPECT_TRUE(om_debug_panel_open("Tools", "Tarko"));
}

// Panels opened for the first time cascade by 1.5 frame heights from the work
// area's corner; after a column's length the next column starts 4 steps to
// the right. A panel opened again stays where it was.
TEST_F(Overlay, NewPanelsCascadeAndStartANewColumnAfterAColumnsLength)
{
    static const int keys[] = {59, 60, 61, 62, 63};
    static const char *const names[] = {"P0", "P1", "P2", "P3", "P4"};
    seen_s seen[5] = {};
    for (int i = 0; i < 5; i++)
        om_debug_panel_key("Panels", names[i], keys[i], record_window, &seen[i]);
    const ImGuiStyle &st = ImGui::GetStyle();
    float step = 1.5f * (ImGui::GetIO().FontDefault->FontSize + 2.0f * st.FramePadding.y);
    // Room for a column of 2: the work height less the padding, over 3 steps.
    om_debug_show(true);
    frame();
    frame();
    float bar = ImGui::GetMainViewport()->WorkPos.y;
    ASSERT_GT(bar, 0.0f) << "the bar is off the work area";
    ImGui::GetIO().DisplaySize = ImVec2(SCREEN.x, bar + 2.0f * st.WindowPadding.x + 6.5f * step);
    for (int i = 0; i < 5; i++) {
        SDL_Event e = key(keys[i]);
        om_debug_event(&e);
        frame();
    }
    frame();
    ImVec2 origin(st.WindowPadding.x, bar + st.WindowPadding.x);
    static const struct {
        int row, column;
    } at[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(seen[i].pos.x, origin.x + (float)(at[i].row + 4 * at[i].column) * step);
        EXPECT_FLOAT_EQ(seen[i].pos.y, origin.y + (float)at[i].row * step);
    }
    // Closed and opened again: where it was, and no new place is taken.
    SDL_Event e = key(keys[1]);
    om_debug_event(&e);
    frame();
    om_debug_event(&e);
    frame();
    frame();
    EXPECT_FLOAT_EQ(seen[1].pos.y, origin.y + step);
}

// A panel dragged partly off the work area is back inside on the next frame.
TEST_F(Overlay, APanelDraggedOffTheWorkAreaIsPushedBackInside)
{
    seen_s seen = {};
    om_debug_panel_key("Movement", "Tarko", F2, record_window, &seen);
    SDL_Event e = key(F2);
    om_debug_event(&e);
    frame();
    frame();
    float top = ImGui::GetMainViewport()->WorkPos.y;
    static const ImVec2 drags[] = {{-150.0f, 300.0f}, {1200.0f, 690.0f}, {400.0f, 2.0f}};
    for (ImVec2 d : drags) {
        SCOPED_TRACE(d.x);
        ImGui::SetWindowPos("Tarko###Movement/Tarko", d);
        frame();
        frame();
        EXPECT_GE(seen.pos.x, 0.0f);
        EXPECT_GE(seen.pos.y, top);
        EXPECT_LE(seen.pos.x + seen.size.x, SCREEN.x);
        EXPECT_LE(seen.pos.y + seen.size.y, SCREEN.y);
    }
}

// ---------------------------------------------------------------- prompts

struct chain_s {
    int calls;
    bool keep;
    const char *next; // a prompt this body opens, then closes itself
};
bool chain_body(void *context)
{
    chain_s *c = (chain_s *)context;
    c->calls++;
    ImGui::TextUnformatted("question");
    if (c->next) {
        static chain_s second = {0, true, nullptr};
        om_debug_prompt(c->next, chain_body, &second);
        return false;
    }
    return c->keep;
}

TEST_F(Overlay, APromptThatOpensAnotherAndClosesLeavesTheNewOneUp)
{
    chain_s first = {0, false, "Second"};
    Uint32 serial = om_debug_prompt_serial();
    om_debug_prompt("First", chain_body, &first);
    EXPECT_EQ(om_debug_prompt_serial(), serial + 1);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(om_debug_prompt_serial(), serial + 2);
    ASSERT_TRUE(om_debug_prompt_up());
    std::vector<word_s> w = words();
    EXPECT_NE(find_word(w, "Second"), nullptr) << "the new prompt is drawn, with the bar hidden";
    EXPECT_EQ(find_word(w, "First"), nullptr);
    EXPECT_EQ(find_word(w, "Varlodex: Olmrake"), nullptr);
    const word_s *q = find_word(w, "question");
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR((q->min.x + q->max.x) * 0.5f, SCREEN.x * 0.5f, 60.0f) << "centred";
    EXPECT_TRUE(om_debug_wants_keyboard()) << "a modal prompt has the keyboard";

    // A body that answers false with no new prompt closes it.
    chain_s last = {0, false, nullptr};
    om_debug_prompt("Last", chain_body, &last);
    frame();
    frame();
    EXPECT_FALSE(om_debug_prompt_up());
    EXPECT_EQ(last.calls, 1);
    frame();
    EXPECT_EQ(find_word(words(), "question"), nullptr);

    // Not ready: refused.
    om_debug_shutdown();
    Uint32 before = om_debug_prompt_serial();
    om_debug_prompt("Nobody", chain_body, &last);
    EXPECT_EQ(om_debug_prompt_serial(), before);
    EXPECT_FALSE(om_debug_prompt_up());
}

// ---------------------------------------------------------------- files

bool exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Calls in one millisecond get distinct names, and a name that is there
// already on disc is never handed out.
TEST_F(Overlay, FileNamesAreNeverReusedWithinAMillisecondOrOverAnExistingFile)
{
    std::regex name(std::regex_replace(dir, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                    "screenshots/\\d{8}-\\d{6}-\\d{3}(-\\d+)?\\.png");
    std::set<std::string> seen;
    for (int i = 0; i < 200; i++) {
        char *p = om_debug_file("screenshots", "png");
        ASSERT_NE(p, nullptr) << SDL_GetError();
        EXPECT_TRUE(std::regex_match(p, name)) << p;
        EXPECT_TRUE(seen.insert(p).second) << p << " twice";
        SDL_free(p);
    }
    // The next two seconds' names exist (another run wrote them): the one
    // handed out carries a suffix.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::string shots = dir + "screenshots/";
    for (int ms = 0; ms < 2000; ms++) {
        struct timespec t = now;
        t.tv_nsec += (long)ms * 1000000L;
        t.tv_sec += t.tv_nsec / 1000000000L;
        t.tv_nsec %= 1000000000L;
        struct tm tm;
        localtime_r(&t.tv_sec, &tm);
        char file[64];
        snprintf(file, sizeof file, "%04d%02d%02d-%02d%02d%02d-%03d.png", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(t.tv_nsec / 1000000));
        FILE *f = fopen((shots + file).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    char *p = om_debug_file("screenshots", "png");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(exists(p)) << p;
    EXPECT_TRUE(std::regex_match(p, std::regex(".*-\\d{3}-\\d+\\.png"))) << p;
    SDL_free(p);

    om_debug_shutdown();
    ASSERT_TRUE(om_debug_init(nullptr, nullptr));
    EXPECT_EQ(om_debug_file("screenshots", "png"), nullptr) << "no data folder";
}

// No settings file of the interface is written, however long it runs.
TEST_F(Overlay, NoInterfaceSettingsFileIsWritten)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    static seen_s seen, video;
    om_debug_panel("Settings", "Video", record_window, &video, true);
    om_debug_panel_key("Movement", "Tarko", F2, record_window, &seen);
    SDL_Event e = key(F2);
    om_debug_event(&e);
    ImGui::GetIO().DeltaTime = 1.0f;
    for (int i = 0; i < 12; i++)
        frame();
    EXPECT_FALSE(exists(dir + "imgui.ini"));
    EXPECT_EQ(chdir(cwd), 0);
}

// ---------------------------------------------------------------- widgets

struct widgets_s {
    float x0;      // the window's content start
    float left;    // and its left edge
    float fs;      // its font size
    bool flag = true;
    float f = 2.0f;
    int32_t i = 5, choice = 1;
    char field[32] = "typed";
    char filter[32] = "";
    int frames = 0;
};
void widget_panel(void *context)
{
    widgets_s *w = (widgets_s *)context;
    w->x0 = ImGui::GetCursorScreenPos().x;
    w->left = ImGui::GetWindowPos().x;
    w->fs = ImGui::GetFontSize();
    om_debug_heading("Heading");
    om_debug_text("wrapped %s", "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron");
    om_debug_warning("warning");
    om_debug_label("label");
    om_debug_same_line(10.0f);
    om_debug_button("button");
    om_debug_tooltip("tip");
    om_debug_checkbox("check", &w->flag);
    om_debug_slider("slider", &w->f, 0.01f, 100.0f, true);
    om_debug_slider_int("count", &w->i, 0, 9);
    static const char *const items[] = {"one", "two", "three"};
    om_debug_combo("combo", &w->choice, items, 3);
    om_debug_input("field", w->field, sizeof w->field);
    om_debug_filter("search", w->filter, sizeof w->filter);
    om_debug_enable_begin(false);
    om_debug_button("disabled");
    om_debug_enable_end();
    om_debug_list_begin("list", 3);
    for (int k = 0; k < 6; k++)
        om_debug_selectable(items[k % 3], k == 1);
    om_debug_indent(true);
    // Opened by a search once: forced open and scrolled into the list's middle.
    if (om_debug_tree("node", "right", true, w->frames == 0)) {
        om_debug_selectable("row", false);
        om_debug_tree_end();
    }
    om_debug_indent(false);
    for (int k = 0; k < 6; k++)
        om_debug_selectable(items[k % 3], false);
    om_debug_list_end();
    w->frames++;
    om_debug_list_sized("sized", 2, 10.0f);
    om_debug_list_end();
}

TEST_F(Overlay, TheWidgetsWrapColourAndAlignAsPanelsNeedThem)
{
    widgets_s w;
    om_debug_panel("Test", "Widgets", widget_panel, &w, true);
    om_debug_show(true);
    for (int k = 0; k < 4; k++)
        frame();
    std::vector<word_s> all = words();
    float right = w.x0;
    for (const word_s &x : all)
        if (x.text.rfind("wrapped", 0) == 0 || x.text.find("omicron") != std::string::npos)
            right = x.max.x > right ? x.max.x : right;
    EXPECT_GT(right, w.x0 + 10.0f * w.fs) << "the text is there";
    EXPECT_LE(right, w.x0 + 24.0f * w.fs) << "wrapped at 24 font sizes";
    const word_s *warn = find_word(all, "warning");
    ASSERT_NE(warn, nullptr);
    EXPECT_EQ(warn->colour, ImGui::GetColorU32(ImVec4(1.0f, 0.76f, 0.30f, 1.0f)));
    ASSERT_NE(find_word(all, "Heading"), nullptr);
    const word_s *button = find_word(all, "button");
    ASSERT_NE(button, nullptr);
    EXPECT_NEAR(button->min.x, w.left + 10.0f * w.fs + ImGui::GetStyle().FramePadding.x, 2.0f)
        << "placed at 10 font sizes";
    const word_s *node = find_word(all, "node"), *right_text = find_word(all, "right");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(right_text, nullptr);
    EXPECT_NEAR(right_text->min.y, node->min.y, 2.0f) << "on the node's line";
    EXPECT_GT(right_text->min.x, node->max.x + 4.0f * w.fs) << "at the right";
    EXPECT_EQ(right_text->colour, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    EXPECT_NE(find_word(all, "row"), nullptr) << "the node was forced open";
    EXPECT_NE(find_word(all, "search"), nullptr) << "the empty filter shows its hint";
}

// ---------------------------------------------------------------- fonts and scale

float font_size(int index, float factor)
{
    om_ui_push_font(index, factor);
    float s = ImGui::GetFont()->FontSize;
    bool bold = strstr(ImGui::GetFont()->ConfigData->Name, "Bold") != nullptr;
    om_ui_pop_font();
    return bold == (index == OM_UI_FONT_BOLD) ? s : -1.0f;
}

// Both embedded fonts at the variant's base size (20 for the setup window,
// 22 for the overlay) times the content scale, and at the pushed factors; a
// scale that is not positive builds at 1; the atlas never owns the data.
TEST(Ui, TheAtlasHoldsBothFontsAtTheBaseSizeTimesTheScaleAndAScaleOf0Is1)
{
    static const struct {
        int variant;
        float scale, expect_scale, base;
    } rows[] = {
        {OM_UI_STYLE_SETUP, 0.0f, 1.0f, 20.0f},   {OM_UI_STYLE_SETUP, -2.0f, 1.0f, 20.0f},
        {OM_UI_STYLE_SETUP, NAN, 1.0f, 20.0f},    {OM_UI_STYLE_SETUP, 1.5f, 1.5f, 20.0f},
        {OM_UI_STYLE_OVERLAY, 0.0f, 1.0f, 22.0f}, {OM_UI_STYLE_OVERLAY, 2.0f, 2.0f, 22.0f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.scale);
        ASSERT_TRUE(om_ui_init(nullptr, r.variant)) << SDL_GetError();
        EXPECT_EQ(om_ui_scale(), 1.0f) << "no display: scale 1";
        om_ui_rescale(r.scale);
        EXPECT_EQ(om_ui_scale(), r.expect_scale);
        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = SCREEN;
        float s = r.expect_scale;
        std::set<std::pair<std::string, float>> sizes;
        for (ImFont *f : io.Fonts->Fonts)
            sizes.insert({strstr(f->ConfigData->Name, "Bold") ? "bold" : "regular", f->FontSize});
        EXPECT_EQ(sizes.count({"regular", floorf(r.base * s + 0.5f)}), 1u);
        EXPECT_EQ(sizes.count({"bold", floorf(r.base * s + 0.5f)}), 1u);
        EXPECT_EQ(io.FontDefault->FontSize, floorf(r.base * s + 0.5f));
        // This version of the library copies data that it is not given to
        // own: what it frees at shut-down is never the program's.
        for (const ImFontConfig &c : io.Fonts->ConfigData) {
            EXPECT_TRUE(c.FontData != om_font_regular && c.FontData != om_font_bold);
            bool bold = strstr(c.Name, "Bold") != nullptr;
            ASSERT_EQ((size_t)c.FontDataSize, bold ? om_font_bold_size : om_font_regular_size);
            EXPECT_EQ(memcmp(c.FontData, bold ? om_font_bold : om_font_regular, (size_t)c.FontDataSize), 0);
        }
        om_ui_begin();
        ImGui::Begin("fonts");
        EXPECT_EQ(font_size(OM_UI_FONT_BOLD, 1.0f), floorf(r.base * s + 0.5f));
        EXPECT_EQ(font_size(OM_UI_FONT_BOLD, 1.35f), floorf(1.35f * r.base * s + 0.5f));
        EXPECT_EQ(font_size(OM_UI_FONT_REGULAR, 1.1f), floorf(1.1f * r.base * s + 0.5f));
        EXPECT_EQ(font_size(OM_UI_FONT_REGULAR, 1.2f), floorf(1.1f * r.base * s + 0.5f)) << "the nearest factor";
        ImGui::End();
        om_ui_end();
        om_ui_shutdown();
    }
    EXPECT_EQ(om_font_regular[0], 0x00);
    EXPECT_EQ(om_font_regular[1], 0x01) << "the TrueType data is the program's, untouched";
}

// The values on which the setup window's style and the overlay's differ,
// the dark theme's own where a variant keeps the library's default.
TEST(Ui, EachStyleVariantTakesItsOwnSizesAndColours)
{
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    const ImVec4 none(-1.0f, -1.0f, -1.0f, -1.0f); // the dark theme's
    static const struct {
        int col;
        ImVec4 setup, overlay;
    } colours[] = {
        {ImGuiCol_WindowBg, {0.078f, 0.110f, 0.188f, 1.0f}, {0.078f, 0.110f, 0.188f, 0.94f}},
        {ImGuiCol_TitleBg, none, {0.051f, 0.075f, 0.141f, 0.94f}},
        {ImGuiCol_TitleBgCollapsed, none, {0.051f, 0.075f, 0.141f, 0.75f}},
        {ImGuiCol_CheckMark, none, {0.910f, 0.459f, 0.102f, 1.0f}},
        {ImGuiCol_SliderGrabActive, none, {0.961f, 0.553f, 0.220f, 1.0f}},
        {ImGuiCol_Button, {0.910f, 0.459f, 0.102f, 1.0f}, {0.141f, 0.188f, 0.322f, 1.0f}},
        {ImGuiCol_ButtonActive, {0.788f, 0.373f, 0.055f, 1.0f}, {0.212f, 0.278f, 0.478f, 1.0f}},
        {ImGuiCol_PlotHistogram, {0.910f, 0.459f, 0.102f, 1.0f}, {0.910f, 0.459f, 0.102f, 1.0f}},
    };
    static const struct {
        float popup_rounding, grab_min, indent;
        ImVec2 window_padding, inner_spacing, item_spacing;
    } sizes[2] = {
        {-1.0f, -1.0f, -1.0f, {28.0f, 24.0f}, {-1.0f, -1.0f}, {10.0f, 10.0f}},
        {4.0f, 8.0f, 20.0f, {12.0f, 10.0f}, {5.0f, 4.0f}, {10.0f, 7.0f}},
    };
    for (int variant : {OM_UI_STYLE_SETUP, OM_UI_STYLE_OVERLAY}) {
        SCOPED_TRACE(variant);
        ASSERT_TRUE(om_ui_init(nullptr, variant)) << SDL_GetError();
        const ImGuiStyle &st = ImGui::GetStyle();
        for (const auto &c : colours) {
            SCOPED_TRACE(ImGui::GetStyleColorName(c.col));
            ImVec4 want = variant == OM_UI_STYLE_OVERLAY ? c.overlay : c.setup;
            if (want.w < 0.0f)
                want = dark.Colors[c.col];
            EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(st.Colors[c.col]), ImGui::ColorConvertFloat4ToU32(want));
        }
        const auto &z = sizes[variant];
        EXPECT_EQ(st.PopupRounding, z.popup_rounding < 0.0f ? dark.PopupRounding : z.popup_rounding);
        EXPECT_EQ(st.GrabMinSize, z.grab_min < 0.0f ? dark.GrabMinSize : z.grab_min);
        EXPECT_EQ(st.IndentSpacing, z.indent < 0.0f ? dark.IndentSpacing : z.indent);
        EXPECT_EQ(st.WindowPadding.x, z.window_padding.x);
        EXPECT_EQ(st.WindowPadding.y, z.window_padding.y);
        EXPECT_EQ(st.ItemInnerSpacing.x, z.inner_spacing.x < 0.0f ? dark.ItemInnerSpacing.x : z.inner_spacing.x);
        EXPECT_EQ(st.ItemInnerSpacing.y, z.inner_spacing.y < 0.0f ? dark.ItemInnerSpacing.y : z.inner_spacing.y);
        EXPECT_EQ(st.ItemSpacing.y, z.item_spacing.y);
        om_ui_shutdown();
    }
}

// The style is rebuilt whole at each scale: back at the first scale it is
// the first style, whatever came between.
TEST(Ui, RescalingAgainAndAgainAccumulatesNoRounding)
{
    ASSERT_TRUE(om_ui_init(nullptr, OM_UI_STYLE_OVERLAY));
    ImGuiStyle first = ImGui::GetStyle();
    EXPECT_EQ(first.WindowPadding.x, 12.0f);
    static const float scales[] = {1.25f, 1.75f, 3.0f, 1.1f};
    for (float sc : scales)
        om_ui_rescale(sc);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, floorf(12.0f * 1.1f));
    om_ui_rescale(1.0f);
    EXPECT_EQ(memcmp(&first, &ImGui::GetStyle(), sizeof first), 0);
    om_ui_shutdown();
}

} // namespace
