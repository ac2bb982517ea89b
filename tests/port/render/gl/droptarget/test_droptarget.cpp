// Dropped and pasted files: the text/uri-list lines as a table, the choice of
// the first accepted file, and drops and pastes through a window on SDL's
// offscreen driver (drops pushed as SDL's X11 and Wayland drivers send them).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "port/render/gl/om_droptarget.h"

namespace {

// The length check comes first, as path + n - 5 would point before the start of a shorter string.
// The comparison is case-sensitive.
bool toml_only(const char *path)
{
    size_t n = strlen(path);
    return n >= 5 && strcmp(path + n - 5, ".toml") == 0;
}

// Accepts every path, so that a null result must come from the parsing and not from the filter.
bool anything(const char *) { return true; }

// The scheme matches in any case, and the host may be empty, localhost or this machine's own name.
// Escapes are decoded once: "100%25.toml" gives "100%.toml", whose percent sign is then left
// alone. Cut or non-hex escapes are refused, and so is %00, which would end the C string early. A
// lone carriage return at the end is dropped.
TEST(UriList, FileUrisBecomeLocalPathsAndEverythingElseIsRefused)
{
    char host[256] = "";
    // One byte less than the buffer: the array starts zeroed, so its last byte still ends the
    // string if the name is cut.
    gethostname(host, sizeof host - 1);
    std::string own = std::string("file://") + host + "/srv/own.toml";
    struct Row {
        std::string line;
        const char *path; // null: refused
    } rows[] = {
        {"file:///home/ann/My%20Profiles/fast.toml", "/home/ann/My Profiles/fast.toml"},
        {"file:///tmp/%C3%A9t%C3%A9.toml", "/tmp/\xC3\xA9t\xC3\xA9.toml"},
        {"file:///tmp/100%25.toml", "/tmp/100%.toml"},
        {"file:///tmp/a%2fb", "/tmp/a/b"},
        {"FILE:///tmp/x", "/tmp/x"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {own, "/srv/own.toml"},
        {"file:/tmp/x", "/tmp/x"},
        {"file:///tmp/x\r", "/tmp/x"},
        {"file://elsewhere.example/tmp/x", nullptr},
        {"file://", nullptr},
        {"file:relative/x", nullptr},
        {"file:///tmp/bad%2", nullptr},
        {"file:///tmp/bad%zz", nullptr},
        {"file:///tmp/cut%00.toml", nullptr},
        {"https://example.com/fast.toml", nullptr},
        {"smb://server/share/fast.toml", nullptr},
        {"/tmp/plain/path.toml", nullptr},
        {"# file:///tmp/commented.toml", nullptr},
        {"", nullptr},
    };
    for (const Row &r : rows) {
        char *path = om_droptarget_uri_path(r.line.c_str(), r.line.size());
        if (r.path)
            EXPECT_STREQ(path, r.path) << r.line;
        else
            EXPECT_EQ(path, nullptr) << r.line << " gave " << path;
        // The path is allocated for the caller, who frees it with SDL_free; a null from a refused
        // line may be passed too.
        SDL_free(path);
    }
    // Only the given length is read.
    const char two[] = "file:///a.toml\r\nfile:///b.toml";
    char *first = om_droptarget_uri_path(two, 14);
    EXPECT_STREQ(first, "/a.toml");
    SDL_free(first);
}

// Lines that are no local file are skipped, and the rest go decoded to the filter until it accepts
// one. In the first row the comment and the https line drop out, notes.txt fails the filter,
// "fast%20one.toml" passes as "fast one.toml", and second.toml is not chosen.
TEST(UriList, TheFirstFileTheFilterAcceptsIsChosen)
{
    struct Row {
        const char *what;
        const char *list;
        om_droptarget_filter_fn filter;
        const char *path;
    } rows[] = {
        {"several lines, a comment, other schemes",
         "# dragged from the file manager\r\nhttps://example.com/a.toml\r\nfile:///tmp/notes.txt\r\n"
         "file:///tmp/fast%20one.toml\r\nfile:///tmp/second.toml\r\n",
         toml_only, "/tmp/fast one.toml"},
        {"bare line feeds, a last line without its end", "file:///tmp/a.txt\nfile:///tmp/b.toml", toml_only,
         "/tmp/b.toml"},
        {"GNOME's header lines", "x-special/nautilus-clipboard\ncopy\nfile:///home/ann/p.toml\n", anything,
         "/home/ann/p.toml"},
        {"nothing accepted", "file:///tmp/a.txt\r\nfile:///tmp/b.png\r\n", toml_only, nullptr},
        {"no file URIs", "# only a comment\r\nhttp://x/y.toml\r\n", anything, nullptr},
        {"empty", "", anything, nullptr},
    };
    for (const Row &r : rows) {
        char *path = om_droptarget_list(r.list, r.filter);
        if (r.path)
            EXPECT_STREQ(path, r.path) << r.what;
        else
            EXPECT_EQ(path, nullptr) << r.what;
        SDL_free(path);
    }
    // A missing list or filter gives null. The second call has a valid URI, so there the absent
    // filter is the reason.
    EXPECT_EQ(om_droptarget_list(nullptr, anything), nullptr);
    EXPECT_EQ(om_droptarget_list("file:///a", nullptr), nullptr);
}

// ---------------------------------------------------------------- on a window

class Drop : public ::testing::Test {
protected:
    SDL_Window *window = nullptr;
    // The registered event type, 0 until SetUp has one.
    Uint32 type = 0;
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("drop", 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        type = SDL_RegisterEvents(1);
        ASSERT_NE(type, (Uint32)-1);
        // Discards what starting SDL and making the window queued, so that a test begins with an
        // empty queue.
        drain();
    }
    void TearDown() override
    {
        // The target is stopped before the queue is emptied and the window destroyed, so nothing
        // is posted after the last drain, which also frees strings still waiting.
        om_droptarget_stop();
        drain();
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // Every event in the queue, the drop events' strings kept and freed.
    struct Seen {
        Uint32 type;
        Sint32 code;
        std::string text;
    };
    // Returns the events of interest in queue order and leaves the queue empty. Strings are copied
    // before they are freed, so the result owns what it holds.
    std::vector<Seen> drain()
    {
        std::vector<Seen> seen;
        SDL_Event e;
        // SDL_PeepEvents does not pump the video driver, so this sees what is already in the
        // queue.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            Seen s = {e.type, 0, ""};
            if (e.type == SDL_EVENT_DROP_FILE || e.type == SDL_EVENT_DROP_TEXT) {
                s.text = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
            } else if (type && e.type == type) {
                // The target's own event carries the code given at the start and, in data1, an
                // allocated path that belongs to whoever takes the event. The type is tested for 0
                // first because SetUp may drain before one is registered.
                s.code = e.user.code;
                s.text = e.user.data1 ? (const char *)e.user.data1 : "";
                SDL_free(e.user.data1);
            }
            // Other events, such as those of the window or a drop's begin and complete, are
            // removed but not reported, so the tests' counts leave them out. SDL_EVENT_USER + 100
            // is the marker of the test that queues an event before the start.
            if (e.type == SDL_EVENT_DROP_FILE || e.type == SDL_EVENT_DROP_TEXT || e.type == type ||
                e.type == SDL_EVENT_USER + 100)
                seen.push_back(s);
        }
        return seen;
    }
    // Answers whether the event was queued, which is false when a filter takes it out or its type
    // is disabled.
    bool push(Uint32 kind, const char *file = nullptr)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = kind;
        // Duplicated with SDL's allocator because the receiver releases it with SDL_free.
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        e.drop.windowID = SDL_GetWindowID(window);
        // As SDL2's drivers do: a drop event that a filter takes out of the
        // queue is the filter's to free.
        return SDL_PushEvent(&e);
    }
    // SDL2's drop sender: a drop starts with a begin event unless the window
    // is still dropping; when the begin is not queued, the drop ends there
    // and its files are never sent; the window stops dropping only when the
    // complete event is queued.
    bool dropping = false;
    void drop(std::initializer_list<const char *> files)
    {
        // While the last complete event was not queued, dropping stays true and no new begin is
        // sent. A target that kept begin events out of the queue would therefore get no files at
        // all.
        if (!dropping && !push(SDL_EVENT_DROP_BEGIN))
            return;
        dropping = true;
        // The results are not looked at: a file that stays out of the queue does not end the drop.
        for (const char *f : files)
            push(SDL_EVENT_DROP_FILE, f);
        if (push(SDL_EVENT_DROP_COMPLETE))
            dropping = false;
    }
};

// Files are filtered one by one, and a drop posts a single event for the first that passes.
TEST_F(Drop, OfThreeFilesOnlyTheThirdPassesAndItIsPostedWithTheCode)
{
    ASSERT_TRUE(om_droptarget_start(window, toml_only, type, 2));
    drop({"/tmp/a.txt", "/tmp/b.png", "/tmp/c.toml"});
    std::vector<Seen> seen = drain();
    ASSERT_EQ(seen.size(), 1u) << "SDL's own drop events stay out of the queue";
    EXPECT_EQ(seen[0].type, type);
    EXPECT_EQ(seen[0].code, 2);
    EXPECT_EQ(seen[0].text, "/tmp/c.toml");

    // A second drop on the same target shows that the first left it ready, and that two passing
    // files still make one event.
    drop({"/tmp/one.toml", "/tmp/two.toml"});
    seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "/tmp/one.toml") << "the first that passes";
}

TEST_F(Drop, RejectedFilesAndDroppedTextPostNothing)
{
    ASSERT_TRUE(om_droptarget_start(window, toml_only, type, 2));
    drop({"/tmp/a.txt", "/tmp/b.png"});
    // Pushed by hand, as drop() sends files and no text.
    push(SDL_EVENT_DROP_BEGIN);
    push(SDL_EVENT_DROP_TEXT, "some text");
    push(SDL_EVENT_DROP_COMPLETE);
    EXPECT_TRUE(drain().empty());
    // A drop cut short (a begin without its end) leaves nothing behind for
    // the next one.
    push(SDL_EVENT_DROP_BEGIN);
    push(SDL_EVENT_DROP_FILE, "/tmp/stale.toml");
    // The stale file would pass the filter and this one does not, so any event posted here would
    // have to come from the drop that was cut short. The pushes above bypass drop(), so it sends a
    // begin of its own.
    drop({"/tmp/new.txt"});
    EXPECT_TRUE(drain().empty());
}

TEST_F(Drop, StartingKeepsWaitingEventsAndStoppingGivesSDLsDropsBack)
{
    SDL_Event waiting;
    SDL_zero(waiting);
    // A type that drain() reports although it has nothing to do with drops.
    waiting.type = SDL_EVENT_USER + 100;
    ASSERT_TRUE(SDL_PushEvent(&waiting));
    ASSERT_TRUE(om_droptarget_start(window, toml_only, type, 2));
    std::vector<Seen> seen = drain();
    ASSERT_EQ(seen.size(), 1u) << "an event queued before the start is still there";
    EXPECT_EQ(seen[0].type, (Uint32)SDL_EVENT_USER + 100);
    // With a target in place, dropped text is switched off at SDL's event level.
    EXPECT_FALSE(SDL_EventEnabled(SDL_EVENT_DROP_TEXT));

    // A second start replaces the first target.
    ASSERT_TRUE(om_droptarget_start(window, anything, type, 5));
    // The first target's filter would refuse this file, so one event with code 5 shows that both
    // the filter and the code were replaced.
    drop({"/tmp/a.txt"});
    seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 5);

    om_droptarget_stop();
    EXPECT_TRUE(SDL_EventEnabled(SDL_EVENT_DROP_FILE));
    EXPECT_TRUE(SDL_EventEnabled(SDL_EVENT_DROP_TEXT));
    drop({"/tmp/a.txt"});
    seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, (Uint32)SDL_EVENT_DROP_FILE) << "SDL's drop events again";
    om_droptarget_stop(); // twice is harmless
}

// Each row lacks exactly one of the three and has the other two, so each check is tested alone.
TEST_F(Drop, NoTargetWithoutAnEventTypeAFilterOrAWindow)
{
    struct Row {
        SDL_Window *window;
        om_droptarget_filter_fn filter;
        Uint32 type;
    } rows[] = {{window, toml_only, 0}, {window, nullptr, type}, {nullptr, toml_only, type}};
    for (const Row &r : rows) {
        // Cleared first, so the message checked below comes from this call and not from an earlier
        // failure.
        SDL_ClearError();
        EXPECT_FALSE(om_droptarget_start(r.window, r.filter, r.type, 2));
        EXPECT_STRNE(SDL_GetError(), "") << "the reason is left for the caller's warning";
    }
    // This file would pass toml_only, so its arrival as SDL's own event shows that the failed
    // starts left no target behind.
    drop({"/tmp/c.toml"});
    std::vector<Seen> seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, (Uint32)SDL_EVENT_DROP_FILE) << "SDL's drops untouched";
}

TEST_F(Drop, ThePastedFileListGoesThroughTheSameFilter)
{
    ASSERT_EQ(SDL_SetClipboardText("x-special/nautilus-clipboard\ncopy\nfile:///tmp/notes.txt\n"
                                   "file:///home/ann/Fast%20Kwyll.toml\n"),
              0);
    // Text that holds file URIs is offered as a file list too, while no other type is made up for
    // it.
    EXPECT_TRUE(SDL_HasClipboardData("text/uri-list"));
    EXPECT_FALSE(SDL_HasClipboardData("image/png"));
    char *path = om_droptarget_clipboard(window, toml_only);
    EXPECT_STREQ(path, "/home/ann/Fast Kwyll.toml");
    SDL_free(path);
    EXPECT_EQ(om_droptarget_clipboard(window, nullptr), nullptr);
    EXPECT_EQ(om_droptarget_clipboard(nullptr, toml_only), nullptr);

    ASSERT_EQ(SDL_SetClipboardText("[game.movement]\nenabled = true\n"), 0);
    EXPECT_FALSE(SDL_HasClipboardData("text/uri-list")) << "text that is no file list";
    // The filter accepts every path, so null means that the text held no file.
    EXPECT_EQ(om_droptarget_clipboard(window, anything), nullptr);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    size_t size = 1;
    EXPECT_EQ(SDL_GetClipboardData("text/uri-list", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

} // namespace
