// The file dialogs through stand-in dialog programs on PATH, the directory
// glob, the user folders from a user-dirs file and the clipboard's files.
#include "port/host/sdl3/om_sdl3_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/port/host/om_test_child.h"

namespace {

void write(const std::string &path, const std::string &text, bool executable = false)
{
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        chmod(path.c_str(), 0755);
}

// What one dialog answered: null (an error, with its text), or the list.
struct Answer {
    SDL_sem *done = SDL_CreateSemaphore(0);
    bool list = false;
    std::vector<std::string> files;
    std::string error;
    ~Answer() { SDL_DestroySemaphore(done); }
};

void answered(void *user, const char *const *filelist, int filter)
{
    Answer *a = (Answer *)user;
    EXPECT_EQ(filter, -1);
    a->list = filelist != nullptr;
    if (filelist)
        for (const char *const *f = filelist; *f; f++)
            a->files.push_back(*f);
    else
        a->error = SDL_GetError();
    SDL_SemPost(a->done);
}

struct Dialogs : ::testing::Test {
    std::string dir, old_path;
    void SetUp() override
    {
        dir = om_test_folder("test_sdl3_files", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(dir.empty());
        const char *p = getenv("PATH");
        old_path = p ? p : "";
    }
    void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
};

// The dialog program found first on PATH answers: a chosen path, a cancel
// (exit 1, an empty list), a failure, or no program at all.
TEST_F(Dialogs, TheProgramOnPathAnswersOnItsThread)
{
    static const struct {
        const char *what;
        const char *zenity;  // its script, or null for none
        const char *kdialog; // likewise
        bool list;
        std::vector<std::string> files;
        const char *error;
    } rows[] = {
        {"a chosen path", "#!/bin/sh\necho /home/ann/Floaty.toml\n", nullptr, true, {"/home/ann/Floaty.toml"}, ""},
        {"two paths, a carriage return cut", "#!/bin/sh\nprintf '/a b.toml\\r\\n/c.toml\\n'\n", nullptr, true,
         {"/a b.toml", "/c.toml"}, ""},
        {"cancelled", "#!/bin/sh\nexit 1\n", nullptr, true, {}, ""},
        {"failed", "#!/bin/sh\nexit 5\n", nullptr, false, {}, "zenity ended with status 5"},
        {"kdialog when zenity is missing", nullptr, "#!/bin/sh\necho /k.toml\n", true, {"/k.toml"}, ""},
        {"neither", nullptr, nullptr, false, {}, "neither zenity nor kdialog is installed"},
    };
    int n = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::string bin = dir + "bin" + std::to_string(n++);
        mkdir(bin.c_str(), 0755);
        if (r.zenity)
            write(bin + "/zenity", r.zenity, true);
        if (r.kdialog)
            write(bin + "/kdialog", r.kdialog, true);
        // Only the stand-ins count, not what this machine has installed
        // (their "echo" and "exit" are the shell's own).
        setenv("PATH", bin.c_str(), 1);
        Answer a;
        static const SDL_DialogFileFilter filters[] = {{"Movement profiles (.toml)", "toml"}, {"All files", "*"}};
        SDL_ShowSaveFileDialog(answered, &a, nullptr, filters, 2, "/home/ann/Desktop/Floaty.toml");
        ASSERT_EQ(SDL_SemWaitTimeout(a.done, 20000), 0) << "no answer";
        EXPECT_EQ(a.list, r.list);
        EXPECT_EQ(a.files, r.files);
        EXPECT_NE(a.error.find(r.error), std::string::npos) << a.error;
    }
}

// Two dialogs open at once: the one closed first answers at once, not when
// the other closes (the second program must not hold the first's pipe open).
TEST_F(Dialogs, ADialogClosedFirstAnswersWhileAnotherStaysOpen)
{
    std::string bin = dir + "bin", gate = dir + "gate";
    mkdir(bin.c_str(), 0755);
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // The save dialog answers after a moment; the open dialog waits on the
    // gate the test opens at the end.
    write(bin + "/zenity",
          "#!/bin/sh\n"
          "case \"$*\" in *--save*) sleep 0.5; echo /saved.toml ;; *) read x < '" + gate + "'; echo /open.toml ;; esac\n",
          true);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    Answer saved, opened;
    SDL_ShowSaveFileDialog(answered, &saved, nullptr, nullptr, 0, nullptr);
    SDL_ShowOpenFileDialog(answered, &opened, nullptr, nullptr, 0, nullptr, false);
    int waited = SDL_SemWaitTimeout(saved.done, 5000);
    std::ofstream(gate) << "go\n";
    EXPECT_EQ(waited, 0) << "the save dialog's answer waited for the open dialog";
    ASSERT_EQ(SDL_SemWaitTimeout(opened.done, 20000), 0) << "no answer";
    if (waited != 0)
        SDL_SemWait(saved.done);
    EXPECT_EQ(saved.files, std::vector<std::string>{"/saved.toml"});
    EXPECT_EQ(opened.files, std::vector<std::string>{"/open.toml"});
}

// The dialog's thread blocks signals as every SDL thread does; the program
// it starts must not inherit that, or it could not be stopped or
// interrupted as usual.
TEST_F(Dialogs, TheProgramStartsWithNoSignalsBlocked)
{
    std::string bin = dir + "bin";
    mkdir(bin.c_str(), 0755);
    write(bin + "/zenity", "#!/bin/sh\nsed -n 's/^SigBlk:[[:space:]]*/\\//p' /proc/$$/status\n", true);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    Answer a;
    SDL_ShowOpenFileDialog(answered, &a, nullptr, nullptr, 0, nullptr, false);
    ASSERT_EQ(SDL_SemWaitTimeout(a.done, 20000), 0) << "no answer";
    EXPECT_EQ(a.files, std::vector<std::string>{"/0000000000000000"});
}

std::vector<std::string> args(char **argv)
{
    std::vector<std::string> v;
    for (char **a = argv; a && *a; a++)
        v.push_back(*a);
    SDL_free(argv);
    return v;
}

TEST(DialogArgs, EachProgramGetsTheFiltersAndTheStartingPlace)
{
    static const SDL_DialogFileFilter filters[] = {{"Movement profiles (.toml)", "toml"}, {"Text", "txt;md"},
                                                   {"All files", "*"}};
    EXPECT_EQ(args(om_sdl3_dialog_argv("zenity", true, filters, 3, "/d/Floaty.toml", false)),
              (std::vector<std::string>{"zenity", "--file-selection", "--separator=\n", "--save", "--confirm-overwrite",
                                        "--filename=/d/Floaty.toml", "--file-filter=Movement profiles (.toml) | *.toml",
                                        "--file-filter=Text | *.txt *.md", "--file-filter=All files | *"}));
    EXPECT_EQ(args(om_sdl3_dialog_argv("zenity", false, filters, 0, nullptr, true)),
              (std::vector<std::string>{"zenity", "--file-selection", "--separator=\n", "--multiple"}));
    EXPECT_EQ(args(om_sdl3_dialog_argv("kdialog", false, filters, 3, nullptr, false)),
              (std::vector<std::string>{"kdialog", "--getopenfilename", ".",
                                        "*.toml|Movement profiles (.toml)\n*.txt *.md|Text\n*|All files"}));
}

TEST_F(Dialogs, TheGlobMatchesNamesWithoutRegardToCaseWhenAsked)
{
    for (const char *f : {"a.toml", "B.TOML", "c.Toml", "d.txt", "e.toml.bak"})
        write(dir + f, "x");
    mkdir((dir + "sub.toml").c_str(), 0755);
    auto names = [&](SDL_GlobFlags flags) {
        int count = -1;
        char **list = SDL_GlobDirectory(dir.c_str(), "*.toml", flags, &count);
        std::vector<std::string> v;
        for (int i = 0; list && i < count; i++)
            v.push_back(list[i]);
        EXPECT_TRUE(list && !list[count]) << "null-terminated";
        SDL_free(list);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(names(SDL_GLOB_CASEINSENSITIVE), (std::vector<std::string>{"B.TOML", "a.toml", "c.Toml", "sub.toml"}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"a.toml", "sub.toml"}));
    int count = 5;
    EXPECT_EQ(SDL_GlobDirectory((dir + "missing").c_str(), "*", 0, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(Dialogs, UserFoldersComeFromTheUserDirsFile)
{
    const char *old_home = getenv("HOME"), *old_config = getenv("XDG_CONFIG_HOME");
    std::string home = old_home ? old_home : "", config = old_config ? old_config : "";
    setenv("HOME", (dir + "ann").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "conf").c_str(), 1);
    mkdir((dir + "conf").c_str(), 0755);
    auto folder = [](SDL_Folder f) {
        const char *p = SDL_GetUserFolder(f);
        return std::string(p ? p : "(none)");
    };
    // No file: the desktop is ~/Desktop, the documents are unknown.
    EXPECT_EQ(folder(SDL_FOLDER_HOME), dir + "ann/");
    EXPECT_EQ(folder(SDL_FOLDER_DESKTOP), dir + "ann/Desktop/");
    EXPECT_EQ(folder(SDL_FOLDER_DOCUMENTS), "(none)");
    write(dir + "conf/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                       "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
                                       "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Downloads\\\"\"\n"
                                       "XDG_MUSIC_DIR=\"relative/not/allowed\"\n");
    EXPECT_EQ(folder(SDL_FOLDER_DESKTOP), dir + "ann/Schreibtisch/");
    EXPECT_EQ(folder(SDL_FOLDER_DOCUMENTS), "/srv/docs/");
    EXPECT_EQ(folder(SDL_FOLDER_DOWNLOADS), dir + "ann/My \"Downloads\"/");
    EXPECT_EQ(folder(SDL_FOLDER_MUSIC), "(none)");
    EXPECT_EQ(folder(SDL_FOLDER_COUNT), "(none)");
    setenv("HOME", home.c_str(), 1);
    if (old_config)
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// SDL2 reads only the clipboard's text: file URIs and absolute paths, one a
// line, are its file list.
TEST(ClipboardFiles, UrisAndAbsolutePathsMakeTheFileList)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    static const struct {
        const char *what;
        const char *text;
        const char *list; // null: no file list
    } rows[] = {
        {"GNOME's copied files", "x-special/nautilus-clipboard\ncopy\nfile:///home/ann/a.toml\n",
         "file:///home/ann/a.toml\r\n"},
        {"a copied path", "/home/ann/Fast Kwyll.toml", "file:///home/ann/Fast%20Kwyll.toml\r\n"},
        {"paths and URIs mixed, CRLF", "/a%b.toml\r\nfile:///c.toml\r\n", "file:///a%25b.toml\r\nfile:///c.toml\r\n"},
        {"a profile's text", "[game.movement]\nmonkey_bar_speed = 335\n", nullptr},
        {"a lone slash", "/\n", nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(SDL_SetClipboardText(r.text));
        EXPECT_EQ(SDL_HasClipboardData("text/uri-list"), r.list != nullptr);
        size_t size = 99;
        char *list = (char *)SDL_GetClipboardData("text/uri-list", &size);
        EXPECT_STREQ(list, r.list);
        EXPECT_EQ(size, r.list ? strlen(r.list) : 0u);
        SDL_free(list);
    }
    SDL_Quit();
}

} // namespace
