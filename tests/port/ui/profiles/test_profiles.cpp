// The profile manager over a data folder the test writes: the list and its
// names, saving over a profile's own file, pasting, the file dialogs' and
// drops' answers, and a save that dies half-way.
#include <gtest/gtest.h>
#include <imgui.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "port/gameplay/om_profile.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3_files.h"
#include "port/ui/om_profiles.h"
#include "tests/port/host/om_test_child.h"
#include "tests/port/ui/settings/om_panel_capture.h"
#include "tests/support/om_test_services.h"

namespace {

// The real classification in place of the double's; CopyNamesWhatItCopied expects its "Swiftkin"
// as the name of a full copy.
const char *kind(const om_movement_s *m)
{
    return om_movement_profiles[om_movement_profile(m)];
}

// The temporary stream closes at the end of the statement, so the file is complete before the next
// scan. Binary mode keeps the byte count exact, which the size cap test needs.
void write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns a fresh copy for a test to change. The tests count on its mech aim_speed of 200 and its
// tarko jump_height of 110.
om_movement_s enhanced()
{
    om_settings_s s;
    om_settings_defaults(&s);
    return s.game.movement;
}

// A profile's text from the settings layer.
std::string profile(const char *name, int parts, const om_movement_s &m)
{
    // The settings layer hands over an SDL allocation, so the text is copied into the string and
    // then freed. A null result becomes an empty profile text, not a crash.
    size_t n = 0;
    char *t = om_settings_profile_text(&m, parts, name, &n);
    std::string s(t ? t : "", n);
    SDL_free(t);
    return s;
}

// Keeps the manager's own order, so comparing the result checks the sorting as well as the names.
std::vector<std::string> listed()
{
    std::vector<std::string> v;
    for (int i = 0; i < om_profiles.count; i++)
        v.push_back(om_profiles.entries[i].name);
    return v;
}

struct Profiles : ::testing::Test {
    om_panel_capture_s capture = {};
    om_settings_s settings;
    std::string data, folder;
    SDL_Window *window = nullptr;
    void SetUp() override
    {
        om_test_services_doubles();
        om_profile_services.classify = kind;
        // The clipboard and the window both belong to SDL's video part, so this has to come before
        // either is used.
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("profiles", 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(om_panel_capture_start(&capture, "test_profiles")) << SDL_GetError();
        // The running test's name goes in so that cases do not share files. The result is used as
        // a prefix and has to end in a slash.
        data = om_test_folder("test_profiles_data", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = data + "profiles/";
        mkdir(folder.c_str(), 0755);
        om_settings_defaults(&settings);
        // The manager gets the address of the fixture's own movement block. That is how a loaded
        // or applied profile shows up in settings, and why settings must live until
        // om_profiles_stop.
        om_profiles_start(window, data.c_str(), &settings.game.movement);
    }
    void TearDown() override
    {
        // The manager was started with this window, so it stops before the window goes and before
        // SDL shuts down.
        om_profiles_stop();
        om_panel_capture_stop();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // The manager's user event, as a dialog or the drop target posts it.
    void answer(int code, const char *path, const char *error)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = om_profiles.event;
        e.user.code = code;
        // The event carries heap copies, or null for a part that is absent. They are handed over
        // with the event and not freed here.
        e.user.data1 = path ? SDL_strdup(path) : nullptr;
        e.user.data2 = error ? SDL_strdup(error) : nullptr;
        om_profiles_event(&e);
    }
};

TEST_F(Profiles, TheListHoldsNamedProfilesSortedWithoutCase)
{
    om_movement_s m = enhanced();
    // The ending counts without regard to case, and a profile without a name is listed under its
    // file name. "....toml" and " . .toml" leave only dots and spaces for a name and are dropped,
    // while ".hidden" is kept. A file without a movement table and one that does not parse are
    // dropped too.
    write(folder + "b.toml", profile("bravo", 511, m));
    write(folder + "A.TOML", profile("Alpha", 4, m));
    write(folder + "unnamed file.toml", profile("", 2, m));
    write(folder + "....toml", profile("", 511, m));
    write(folder + " . .toml", profile("", 511, m));
    write(folder + ".hidden.toml", profile("", 511, m));
    write(folder + "notes.txt", profile("Notes", 511, m));
    write(folder + "foreign.toml", "[video]\nfullscreen = true\n");
    write(folder + "broken.toml", "[game.movement\n");
    om_profiles_scan();
    EXPECT_EQ(listed(), (std::vector<std::string>{".hidden", "Alpha", "bravo", "unnamed file"}));
    // Index 1 is "Alpha" in the sorted list; its mask of 4, the Mech only, must come through the
    // scan.
    EXPECT_EQ(om_profiles.entries[1].parts, 4);
}

// The file cap at its edge: a profile padded to 262,144 bytes is read, one
// byte more is not.
TEST_F(Profiles, AProfileFileOfMoreThan262144BytesIsSkipped)
{
    std::string text = profile("Big", 511, enhanced());
    // The 2 stands for the "#" and the newline, so text and pad together are exactly
    // OM_PROFILES_MAX_FILE bytes. The pad is a TOML comment and changes nothing in the profile.
    std::string pad = "#" + std::string(OM_PROFILES_MAX_FILE - text.size() - 2, 'x') + "\n";
    write(folder + "big.toml", text + pad);
    om_profiles_scan();
    EXPECT_EQ(listed(), std::vector<std::string>{"Big"});
    // The extra "#" only lengthens the comment. The text still parses, so nothing but its size can
    // keep it off the list.
    write(folder + "big.toml", text + "#" + pad);
    om_profiles_scan();
    EXPECT_EQ(listed(), std::vector<std::string>{});
}

TEST_F(Profiles, A129thProfileFileIsNotListed)
{
    om_movement_s m = enhanced();
    // Writes one file more than the list can hold. Only the count is checked, not which file is
    // left out.
    for (int i = 0; i < OM_PROFILES_MAX + 1; i++) {
        char name[16];
        SDL_snprintf(name, sizeof name, "p%03d", i);
        write(folder + name + ".toml", profile(name, 511, m));
    }
    om_profiles_scan();
    EXPECT_EQ(om_profiles.count, OM_PROFILES_MAX);
}

// A save that differs only in case goes into the listed profile's own file.
TEST_F(Profiles, ASaveUnderAnotherCaseReplacesThatProfilesOwnFile)
{
    write(folder + "Floaty.toml", profile("Floaty", 511, enhanced()));
    om_profiles_scan();
    // Differs from the default of 110, so the new record can be told from the one on disk.
    settings.game.movement.tarko.jump_height = 130;
    ASSERT_TRUE(om_profiles_write("FLOATY", OM_MOVE_PARTS_ALL, &settings.game.movement));
    EXPECT_FALSE(exists(folder + "FLOATY.toml"));
    // The save goes through a temporary file beside the profile, and none may be left once it has
    // been renamed.
    EXPECT_FALSE(exists(folder + "Floaty.toml.tmp"));
    ASSERT_EQ(om_profiles.count, 1);
    // The list shows the name as it was just typed, although the file keeps the old spelling.
    EXPECT_STREQ(om_profiles.entries[0].name, "FLOATY");
    EXPECT_EQ(om_profiles.entries[0].record.tarko.jump_height, 130);
    // The folder is made for the first save.
    SDL_RemovePath((folder + "Floaty.toml").c_str());
    // SDL_RemovePath removes a folder only when it is empty, so the profile had to go first.
    SDL_RemovePath(folder.c_str());
    ASSERT_TRUE(om_profiles_write("New", OM_MOVE_PARTS_ALL, &settings.game.movement));
    EXPECT_TRUE(exists(folder + "New.toml"));
}

TEST_F(Profiles, PastingTakesTextThenFilesAndSaysSoOnlyForTheButton)
{
    om_movement_s mech = enhanced();
    mech.mech.aim_speed = 444;
    write(data + "shared.toml", profile("Shared", 4, mech));
    // The serial goes up by one for each prompt raised. The test compares it with this starting
    // value, so the number itself does not matter.
    Uint32 prompts = om_debug_prompt_serial();

    ASSERT_TRUE(SDL_SetClipboardText(profile("Texted", 8, mech).c_str()));
    om_profiles_paste(OM_PROFILES_PROMPT_IMPORT);
    EXPECT_EQ(om_debug_prompt_serial(), prompts + 1);
    EXPECT_STREQ(om_profiles.prompt_name, "Texted");
    EXPECT_EQ(om_profiles.prompt_parts, 8);

    // No "[game.movement" in the text: the file it names.
    ASSERT_TRUE(SDL_SetClipboardText((data + "shared.toml").c_str()));
    // The same call with another kind: the kind is passed on to the prompt, and the profile is now
    // read from the file that the clipboard names.
    om_profiles_paste(OM_PROFILES_PROMPT_APPLY);
    EXPECT_EQ(om_debug_prompt_serial(), prompts + 2);
    EXPECT_STREQ(om_profiles.prompt_name, "Shared");
    EXPECT_EQ(om_profiles.prompt_kind, OM_PROFILES_PROMPT_APPLY);
    EXPECT_EQ(om_profiles.prompt_parts, 4);
    EXPECT_EQ(om_profiles.prompt_record.mech.aim_speed, 444);

    // A movement table with no name is "Pasted".
    ASSERT_TRUE(SDL_SetClipboardText("[game.movement.jeep]\nspeed_top = 150\n"));
    om_profiles_paste(OM_PROFILES_PROMPT_IMPORT);
    EXPECT_STREQ(om_profiles.prompt_name, "Pasted");
    EXPECT_EQ(om_profiles.prompt_record.jeep.speed_top, 150);

    ASSERT_TRUE(SDL_SetClipboardText("just words"));
    // Cleared because a line from an earlier step would hide whether this paste stayed silent.
    om_profiles.status[0] = '\0';
    om_profiles_paste(OM_PROFILES_PROMPT_APPLY);
    EXPECT_STREQ(om_profiles.status, "") << "Ctrl+V stays silent";
    om_profiles_paste(OM_PROFILES_PROMPT_IMPORT);
    EXPECT_STREQ(om_profiles.status, "The clipboard holds no movement profile.");
    // Neither of the two failed pastes may raise a prompt, so the count stays at the three good
    // ones.
    EXPECT_EQ(om_debug_prompt_serial(), prompts + 3);
}

// What the dialogs and the drop target answer with the manager's event.
TEST_F(Profiles, TheDialogsAnswersEndAsPromptsOrStatusLines)
{
    write(folder + "Kept.toml", profile("Kept", 511, enhanced()));
    write(data + "mech.toml", profile("Mech Only", 4, enhanced()));
    write(data + "plain.toml", "[video]\n");
    om_profiles_scan();
    // An answer ends as a prompt, as a status line or in silence, and silence is only for a
    // dropped file that is no profile. An export finds "kept" without regard to case but reports
    // the saved spelling, "Kept". It adds ".toml" to "out" and leaves "Loud.TOML" as it is.
    static const struct {
        const char *what;
        const char *export_name;
        int code;
        const char *path; // under the data folder
        const char *error;
        const char *status;
        bool prompt;
    } rows[] = {
        {"export", "kept", OM_PROFILES_EXPORTED, "out", nullptr, "Exported Kept as out.toml.", false},
        {"export keeps .TOML", "Kept", OM_PROFILES_EXPORTED, "Loud.TOML", nullptr, "Exported Kept as Loud.TOML.", false},
        {"export of a deleted one", "Gone", OM_PROFILES_EXPORTED, "gone", nullptr, "Gone is no longer saved.", false},
        {"import of a profile", "", OM_PROFILES_IMPORTED, "mech.toml", nullptr, "", true},
        {"import of another file", "", OM_PROFILES_IMPORTED, "plain.toml", nullptr, "plain.toml is no movement profile.",
         false},
        {"a drop of another file", "", OM_PROFILES_DROPPED, "plain.toml", nullptr, "", false},
        {"a drop of a profile", "", OM_PROFILES_DROPPED, "mech.toml", nullptr, "", true},
        {"no dialog", "", OM_PROFILES_IMPORTED, nullptr, "neither zenity nor kdialog is installed",
         "No file dialog: neither zenity nor kdialog is installed", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        om_profiles.status[0] = '\0';
        // The event carries only the picked path, so the profile to export is remembered here
        // while the dialog is open. "Gone" is the case where it is no longer in the list when the
        // answer comes.
        SDL_strlcpy(om_profiles.export_name, r.export_name, sizeof om_profiles.export_name);
        Uint32 prompts = om_debug_prompt_serial();
        answer(r.code, r.path ? (data + r.path).c_str() : nullptr, r.error);
        EXPECT_STREQ(om_profiles.status, r.status);
        EXPECT_EQ(om_debug_prompt_serial(), prompts + (r.prompt ? 1 : 0));
        if (r.prompt) {
            EXPECT_EQ(om_profiles.prompt_kind, OM_PROFILES_PROMPT_IMPORT);
            EXPECT_STREQ(om_profiles.prompt_name, "Mech Only");
            EXPECT_EQ(om_profiles.prompt_parts, 4);
        }
    }
    char name[OM_PROFILES_NAME];
    om_movement_s m;
    // The exported file holds all nine parts, 511, under the saved name and not under the "kept"
    // that was asked for.
    EXPECT_EQ(om_profiles_load((data + "out.toml").c_str(), &m, name), 511);
    EXPECT_STREQ(name, "Kept");
    EXPECT_TRUE(exists(data + "Loud.TOML"));
    EXPECT_FALSE(exists(data + "gone.toml"));
}

// SDL's own drop event (when the drop target is not there): only a ".toml"
// file that loads raises the import prompt.
TEST_F(Profiles, AnSdlDropTakesOnlyTomlProfiles)
{
    // The same good text goes into three files, so for these only the ending can make the
    // difference. "plain.toml" has the right ending but no movement table.
    std::string text = profile("Mech Only", 4, enhanced());
    write(data + "mech.toml", text);
    write(data + "mech.TOML", text);
    write(data + "mech.txt", text);
    write(data + "plain.toml", "[video]\n");
    static const struct {
        const char *file;
        bool prompt;
    } rows[] = {{"mech.toml", true}, {"mech.TOML", true}, {"mech.txt", false}, {"plain.toml", false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.file);
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_EVENT_DROP_FILE;
        std::string path = data + r.file;
        // The event only points into the local string, which therefore has to live until
        // om_profiles_event returns.
        e.drop.file = path.data();
        Uint32 prompts = om_debug_prompt_serial();
        om_profiles_event(&e);
        EXPECT_EQ(om_debug_prompt_serial(), prompts + (r.prompt ? 1 : 0));
        // A refused drop says nothing, and an accepted one speaks through its prompt alone.
        EXPECT_STREQ(om_profiles.status, "");
    }
}

// Clipboard text is read up to 262,144 bytes; one byte more is no profile.
TEST_F(Profiles, ClipboardTextPastTheCapIsNoProfile)
{
    std::string text = profile("Big", 8, enhanced());
    std::string pad = "#" + std::string(OM_PROFILES_MAX_FILE - text.size() - 2, 'x') + "\n";
    static const struct {
        int extra;
        bool prompt;
    } rows[] = {{0, true}, {1, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.extra);
        // The extra "#" goes in front of the pad and joins its comment, so the longer text is
        // still a valid profile and only the cap can refuse it.
        std::string clip = text + std::string((size_t)r.extra, '#') + pad;
        ASSERT_EQ(clip.size(), (size_t)OM_PROFILES_MAX_FILE + (size_t)r.extra);
        ASSERT_TRUE(SDL_SetClipboardText(clip.c_str()));
        om_profiles.status[0] = '\0';
        Uint32 prompts = om_debug_prompt_serial();
        om_profiles_paste(OM_PROFILES_PROMPT_IMPORT);
        EXPECT_EQ(om_debug_prompt_serial(), prompts + (r.prompt ? 1 : 0));
        EXPECT_STREQ(om_profiles.status, r.prompt ? "" : "The clipboard holds no movement profile.");
    }
}

// The dialog callback copies the first path, or the error, into the event;
// a cancelled dialog posts nothing.
TEST_F(Profiles, ThePickedCallbackPostsTheFirstPathOrTheError)
{
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // SDL's dialog callback gets a list that ends in null: paths for a choice, an empty list for a
    // cancel. A null pointer in place of the list means an error, with its text in SDL_GetError.
    const char *two[] = {"/a.toml", "/b.toml", nullptr};
    const char *none[] = {nullptr};
    // The callback has one pointer for the caller's use, so the event code travels in it as an
    // integer.
    om_profiles_picked((void *)(intptr_t)OM_PROFILES_EXPORTED, two, -1);
    om_profiles_picked((void *)(intptr_t)OM_PROFILES_IMPORTED, none, -1);
    SDL_SetError("zenity ended with status 5");
    om_profiles_picked((void *)(intptr_t)OM_PROFILES_IMPORTED, nullptr, -1);
    std::vector<std::string> got;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // SDL may post events of its own, for the window for example; they do not belong in the
        // comparison.
        if (e.type != om_profiles.event)
            continue;
        got.push_back(std::to_string(e.user.code) + " " + (e.user.data1 ? (char *)e.user.data1 : "-") + " " +
                      (e.user.data2 ? (char *)e.user.data2 : "-"));
        // Whoever takes the event off the queue owns its two strings, and SDL_free accepts null
        // for the absent one.
        SDL_free(e.user.data1);
        SDL_free(e.user.data2);
    }
    // Three calls give only two entries, because the cancelled import in the middle posts none.
    EXPECT_EQ(got, (std::vector<std::string>{"1 /a.toml -", "0 - zenity ended with status 5"}));
}

// A save that dies between writing and renaming leaves the old profile
// whole (it used to be written over in place).
int die(int, const char *)
{
    // SIGKILL cannot be caught, so the process ends right here, after the write and before the
    // rename, with no chance to tidy up.
    raise(SIGKILL);
    return 0;
}

TEST_F(Profiles, ASaveKilledHalfWayLeavesTheOldFileWhole)
{
    std::string old = profile("Floaty", 511, enhanced());
    write(folder + "Floaty.toml", old);
    om_profiles_scan();
    // The save runs in a child so that only the child dies. The replaced sync function is also the
    // child's alone, and the parent keeps the real one.
    pid_t pid = fork();
    if (pid == 0) {
        om_settings_sync_fn = die;
        om_movement_s m = enhanced();
        m.tarko.jump_height = 130;
        om_profiles_write("Floaty", OM_MOVE_PARTS_ALL, &m);
        // Reached only if the save returns without calling the sync function. The parent then sees
        // a normal exit and the signal check fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save went past its flush";
    EXPECT_EQ(om_test_read(folder + "Floaty.toml"), old);
    // Whatever temporary file the dead save left behind must not count as a second profile.
    om_profiles_scan();
    ASSERT_EQ(om_profiles.count, 1);
    EXPECT_EQ(om_profiles.entries[0].record.tarko.jump_height, 110);
}

// Ctrl+V offers a copied profile during play; while a text field of the
// overlay has the keyboard, the paste is the field's.
char field_text[48];
bool focus_field;
void field_panel(void *)
{
    // The focus request goes to the next widget, so it has to stand directly before the input
    // field.
    if (focus_field)
        ImGui::SetKeyboardFocusHere();
    om_debug_input("Field", field_text, sizeof field_text);
}

TEST_F(Profiles, CtrlVAppliesACopiedProfileUnlessATextFieldHasTheKeyboard)
{
    ASSERT_TRUE(SDL_SetClipboardText(profile("Texted", 8, enhanced()).c_str()));
    // Only a fresh press of V with Ctrl or the system key may raise the prompt. The text field,
    // the missing modifier and the key repeat each switch it off on their own.
    static const struct {
        const char *what;
        bool focus;
        SDL_Keymod mod;
        bool repeat;
        bool prompt;
    } rows[] = {
        // First: the prompts the others put up would take the field's focus.
        {"Ctrl+V in a text field", true, KMOD_LCTRL, false, false},
        {"V alone", false, KMOD_NONE, false, false},
        {"a held key's repeat", false, KMOD_LCTRL, true, false},
        {"Ctrl+V in play", false, KMOD_LCTRL, false, true},
        {"the system key", false, KMOD_LGUI, false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // In play the overlay is hidden; the field is in one of its panels.
        focus_field = r.focus;
        om_debug_show(r.focus);
        capture.body = field_panel;
        // ImGui grants a focus request only in a later frame, so one frame would not be enough for
        // the field to have the keyboard.
        om_panel_capture_frames(&capture, 3);
        // The modifier is put into SDL's keyboard state; the event's own mod field stays 0.
        SDL_SetModState(r.mod);
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.keysym.scancode = SDL_SCANCODE_V;
        e.key.keysym.sym = SDLK_v;
        e.key.repeat = r.repeat;
        Uint32 prompts = om_debug_prompt_serial();
        om_profiles_event(&e);
        EXPECT_EQ(om_debug_prompt_serial(), prompts + (r.prompt ? 1 : 0));
        if (r.prompt) {
            EXPECT_EQ(om_profiles.prompt_kind, OM_PROFILES_PROMPT_APPLY);
        }
        // Closed as its Cancel would close it: an open prompt has the keyboard.
        om_debug_prompt("Movement Profiles", [](void *) { return false; }, nullptr);
        // The replacement prompt's body returns false, and it takes drawn frames for that to be
        // seen and the prompt to close before the next row.
        om_panel_capture_frames(&capture, 2);
    }
    // The modifier state belongs to SDL and not to this test, so it is set back at the end.
    SDL_SetModState(KMOD_NONE);
}

// The prompt drawn as a panel body. Its last line holds the kind's buttons
// and then "Cancel" (the last item); `press_at` is the middle of the button
// `press` places before "Cancel", measured as the overlay lays them out.
std::vector<const char *> prompt_buttons;
// An index into prompt_buttons, or -1 when a row only looks at the text and presses nothing.
int prompt_press = -1;
bool prompt_closed;
ImVec2 press_at;
void prompt_body(void *)
{
    if (prompt_closed)
        return;
    // om_profiles_prompt returns false once a button has ended it. The flag then keeps later
    // frames from drawing it again, which would bring back a finished prompt.
    prompt_closed = !om_profiles_prompt(nullptr);
    if (prompt_closed || prompt_press < 0)
        return;
    const ImGuiStyle &st = ImGui::GetStyle();
    // Right after the call the last item is "Cancel", so its left edge is where the walk to the
    // left begins.
    float x = ImGui::GetItemRectMin().x;
    // A button is as wide as its text plus the frame padding on both sides, with one item spacing
    // between two. For "Import", "Import and Load", "Cancel" and a press of 0, the loop takes off
    // the widths of index 1 and then 0 and ends at the left edge of "Import"; a press of 1 stops
    // after "Import and Load".
    for (int i = (int)prompt_buttons.size() - 2; i >= prompt_press; i--)
        x -= st.ItemSpacing.x + ImGui::CalcTextSize(prompt_buttons[i], nullptr, true).x + 2.0f * st.FramePadding.x;
    // Three pixels inside the left edge, so a small rounding difference still hits the button.
    press_at = ImVec2(x + 3.0f, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
}

// Each kind's lines, and what its buttons do to the files and the settings:
// the pending profile covers the Mech only and also carries a hero value
// that must not reach the settings.
TEST_F(Profiles, ThePromptsLinesAndButtons)
{
    // Import writes the file, apply changes only the settings, and "Import and Load" does both and
    // fills the name field. The part line "For Mech." is left out when the profile is itself
    // called "Mech", and for replace and delete.
    static const struct {
        const char *what;
        int kind;
        const char *name;
        bool saved; // a saved profile of that name (the Mech only) exists
        std::vector<const char *> buttons;
        int press; // -1: only look
        std::vector<const char *> shown, hidden;
        bool file_after;
        int file_parts;      // of the file after, when there is one
        int mech_aim;        // the settings' mech aim_speed after
        const char *field;   // the name field after
        const char *status;  // after
    } rows[] = {
        {"import, new", OM_PROFILES_PROMPT_IMPORT, "Mech Only", false, {"Import", "Import and Load"}, -1,
         {"Import Mech Only Movement Profile?", "For Mech."}, {"It replaces"}, false, 0, 200, "", ""},
        {"import named as its part, over a saved one", OM_PROFILES_PROMPT_IMPORT, "Mech", true,
         {"Import", "Import and Load"}, -1, {"Import Mech Movement Profile?", "It replaces the saved Mech."},
         {"For Mech."}, true, 4, 200, "", ""},
        {"import", OM_PROFILES_PROMPT_IMPORT, "Mech Only", false, {"Import", "Import and Load"}, 0, {}, {}, true, 4,
         200, "", "Imported Mech Only."},
        {"import and load", OM_PROFILES_PROMPT_IMPORT, "Mech Only", false, {"Import", "Import and Load"}, 1, {}, {},
         true, 4, 444, "Mech Only", "Loaded Mech Only."},
        {"apply", OM_PROFILES_PROMPT_APPLY, "Mech Only", true, {"Apply"}, -1,
         {"Apply Mech Only Movement Profile?", "For Mech."}, {"It replaces"}, true, 4, 200, "", ""},
        {"apply writes no file", OM_PROFILES_PROMPT_APPLY, "Mech Only", false, {"Apply"}, 0, {}, {}, false, 0, 444, "",
         "Applied Mech Only."},
        {"replace", OM_PROFILES_PROMPT_REPLACE, "Mech Only", true, {"Replace"}, 0,
         {"Replace the saved Mech Only Movement Profile?"}, {"For "}, true, 511, 200, "", "Saved Mech Only."},
        {"delete", OM_PROFILES_PROMPT_DELETE, "Mech Only", true, {"Delete"}, 0,
         {"Delete the Mech Only Movement Profile?"}, {"For "}, false, 0, 200, "", "Deleted Mech Only."},
    };
    // Both values differ from the defaults, 200 and 110, so each row shows which of them reached
    // the settings.
    om_movement_s pending = enhanced();
    pending.mech.aim_speed = 444;
    pending.tarko.jump_height = 130;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::string file = folder + r.name + ".toml";
        // Takes away what the row before left behind, so r.saved alone decides whether the file
        // exists.
        SDL_RemovePath(file.c_str());
        if (r.saved)
            write(file, profile(r.name, 4, enhanced()));
        // The scan comes after the file changes, so the manager's list agrees with the folder when
        // the prompt is drawn.
        om_profiles_scan();
        om_settings_defaults(&settings);
        settings.game.movement.jeep.speed_top = 150; // what a replace saves
        om_profiles.name_field[0] = '\0';
        om_profiles.status[0] = '\0';
        // The pending profile is set straight into the manager, without a paste or a dialog, so
        // that each kind can be tried with the same record.
        SDL_strlcpy(om_profiles.prompt_name, r.name, sizeof om_profiles.prompt_name);
        om_profiles.prompt_kind = r.kind;
        om_profiles.prompt_parts = 4;
        om_profiles.prompt_record = pending;
        prompt_buttons = r.buttons;
        // prompt_body measures back from the last button, so "Cancel" has to be the last entry.
        prompt_buttons.push_back("Cancel");
        prompt_press = r.press;
        prompt_closed = false;
        capture.body = prompt_body;
        // These frames also work out press_at, so they must run before the click.
        om_panel_capture_frames(&capture, 3);
        for (const char *line : r.shown)
            EXPECT_TRUE(om_panel_has(capture.text, line)) << line << " in\n" << capture.text;
        for (const char *line : r.hidden)
            EXPECT_FALSE(om_panel_has(capture.text, line)) << line << " in\n" << capture.text;
        if (r.press >= 0) {
            // Shrinking the rectangle to a single point fixes where the click lands.
            capture.min = capture.max = press_at;
            om_panel_capture_click(&capture);
            EXPECT_TRUE(prompt_closed) << "a button closes the prompt";
        }
        EXPECT_EQ(exists(file), r.file_after);
        if (r.file_after) {
            om_movement_s m;
            char name[OM_PROFILES_NAME];
            EXPECT_EQ(om_profiles_load(file.c_str(), &m, name), r.file_parts);
            // Only a replace leaves a file with all nine parts. It saves the current settings, so
            // the file has the jeep's 150 set above and not the pending record.
            if (r.file_parts == 511) {
                EXPECT_EQ(m.jeep.speed_top, 150);
            }
        }
        EXPECT_EQ(settings.game.movement.mech.aim_speed, r.mech_aim);
        // The pending record has 130 here, but its mask of 4 covers the Mech only, so even a load
        // or an apply must leave the 110.
        EXPECT_EQ(settings.game.movement.tarko.jump_height, 110) << "a part the profile does not cover";
        EXPECT_STREQ(om_profiles.name_field, r.field);
        EXPECT_STREQ(om_profiles.status, r.status);
    }
    capture.body = nullptr;
}

TEST_F(Profiles, PartsTextNamesTheParts)
{
    static const struct {
        // A mask with one bit for each part, named in the order of the bits. 511 has all nine set
        // and gets a phrase of its own; 510 lacks only bit 1, Tarko, and is spelled out.
        int parts;
        const char *text;
    } rows[] = {
        {511, "every character and vehicle"},
        {4, "Mech"},
        {1 | 2 | 256, "Tarko, Pemi, Space Fighter"},
        {510, "Pemi, Mech, Submarine, Jeep, Kwyllsphere, Firefly, Plane, Space Fighter"},
    };
    for (const auto &r : rows) {
        char text[OM_PROFILES_PARTS_TEXT];
        om_profiles_parts_text(r.parts, text);
        EXPECT_STREQ(text, r.text);
    }
}

// Copy names the profile after the name field, else the single part, else
// the block's kind.
TEST_F(Profiles, CopyNamesWhatItCopied)
{
    // The typed name is cleaned before use: the spaces around it go, and so do ":" and "?", which
    // makes "MyJump". With no name typed, mask 4 gives "Mech" and the full mask gives the block's
    // kind, "Swiftkin".
    static const struct {
        const char *field;
        int parts;
        const char *status;
    } rows[] = {
        {"", 4, "Copied Mech (Mech) to the clipboard."},
        {"", 511, "Copied Swiftkin (every character and vehicle) to the clipboard."},
        {"  My:Jump?", 1, "Copied MyJump (Tarko) to the clipboard."},
    };
    for (const auto &r : rows) {
        SDL_strlcpy(om_profiles.name_field, r.field, sizeof om_profiles.name_field);
        ASSERT_TRUE(om_profiles_copy(r.parts));
        EXPECT_STREQ(om_profiles.status, r.status);
        char *text = SDL_GetClipboardText();
        om_movement_s m = enhanced();
        char name[OM_PROFILES_NAME];
        // Reading the clipboard back must give the same mask, which shows that the text holds the
        // parts asked for and no others.
        EXPECT_EQ(om_settings_profile_read(text, strlen(text), &m, name, sizeof name), r.parts);
        SDL_free(text);
    }
}

} // namespace
