// Logging: level texts, the line format, the ring, redaction, thread names,
// the log file's life and the stdio pipe.
#include <gtest/gtest.h>

#include <pthread.h>
#include <string.h>

#include <regex>

#include "port/host/om_log.h"
#include "tests/port/host/om_test_child.h"

namespace {

// First folder level of each om_test_folder call here: the tests' folders lie below
// $OM_TEST_TMP/test_log, or /tmp/test_log when that variable is unset or empty.
const char *const kTest = "test_log";
std::string g_folder;
// The tests read this file while the log still has it open, so they rely on a line being in the
// file by the time the logging call returns.
std::string g_file;

// The process logs as the program does, into a file of its own, with a
// known home folder.
struct LogEnvironment : ::testing::Environment {
    // Both variables get their known values before om_log_init, so no part of the log can see the
    // real home folder. LogRedact.HomeFolderIsShownAsItIsOnLinux depends on this pair: HOME set,
    // USERPROFILE absent.
    void SetUp() override
    {
        unsetenv("USERPROFILE");
        setenv("HOME", "/home/pat", 1);
        // Static, so that the pointers stay valid after SetUp returns. The two words come back in
        // the header's command line, which HeaderOfAGivenLogFile checks.
        static char arg0[] = "test_log", arg1[] = "--flag";
        static char *argv[] = {arg0, arg1, nullptr};
        om_log_init(2, argv);
        // om_test_folder empties the folder it returns; the process id keeps two runs at the same
        // time from deleting each other's log.
        g_folder = om_test_folder(kTest, "run-" + std::to_string(getpid()));
        g_file = g_folder + "file.log";
        // A fatal failure in a global environment's SetUp makes GoogleTest run none of the tests,
        // which would all be reading a file that does not exist.
        ASSERT_TRUE(om_log_open_file(g_file.c_str())) << SDL_GetError();
    }
};
// Registered during static initialization, before RUN_ALL_TESTS can start; SetUp itself runs only
// then. GoogleTest owns the object and deletes it.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// Reads the whole file again on each call. The newline that ends the file adds no empty line, so
// the result is the last message logged; an empty or missing file gives "".
std::string last_line()
{
    std::vector<std::string> l = om_test_lines(om_test_read(g_file));
    return l.empty() ? "" : l.back();
}

Uint64 g_now;
Uint64 fixed_clock() { return g_now; }

// Holds the log's clock at ms for one scope. The time travels through g_now because the clock is a
// plain function without arguments. Guards do not nest: the end of an inner one sets a null clock
// instead of the outer one's.
struct ClockGuard {
    explicit ClockGuard(Uint64 ms)
    {
        g_now = ms;
        om_log_set_clock(fixed_clock);
    }
    ~ClockGuard() { om_log_set_clock(nullptr); }
};

// ---------------------------------------------------------------- levels

struct Levels {
    // Index c stands for category OM_LOG_FIRST + c, the same index as in om_log_names.
    int channel[OM_LOG_CHANNELS];
    int sdl;
};

// Takes the render category as the sample for SDL's own categories. Levels holds nothing but ints,
// so two snapshots have no padding and can be compared with memcmp.
Levels levels_now()
{
    Levels l;
    for (int c = 0; c < OM_LOG_CHANNELS; c++)
        l.channel[c] = om_log_channel_level(OM_LOG_FIRST + c);
    l.sdl = om_log_channel_level(SDL_LOG_CATEGORY_RENDER);
    return l;
}

// On the scale of SDL's log priorities, so that a level can be compared with what
// SDL_GetLogPriority returns. The gap at 2 is SDL's verbose priority, which has no level text:
// "verbose" is among the refused ones.
enum { T = 1, D = 3, I = 4, W = 5, E = 6 };

struct LevelRow {
    const char *text;
    int others;                       // every channel not listed below
    std::vector<std::pair<int, int>> named; // category, level
    // Stays at W whatever the bare level says; only an "sdl=" item moves it. "debug,error" leaves
    // it at W, "trace,sdl=error" makes it E.
    int sdl;
};

// A bare level sets the channels that no item names, wherever it stands in the text, and is info
// when absent. Of two items for the same target the last wins: "debug,error" gives error. Each
// text starts afresh: the second row puts decomp at trace, and the third, which does not name it,
// expects warn there.
TEST(LogLevels, AcceptedTextsSetEveryChannel)
{
    const LevelRow rows[] = {
        {"info,gfx=debug,decomp=trace", I, {{OM_LOG_GFX, D}, {OM_LOG_DECOMP, T}}, W},
        {"decomp=trace,gfx=debug,info", I, {{OM_LOG_GFX, D}, {OM_LOG_DECOMP, T}}, W},
        {"gfx=debug,warn", W, {{OM_LOG_GFX, D}}, W},
        {"", I, {}, W},
        {"debug,error", E, {}, W},
        {"gfx=debug,gfx=error", I, {{OM_LOG_GFX, E}}, W},
        {"trace,sdl=error", T, {}, E},
        {"stdio=warn,app=trace,port=error,net=debug", I,
         {{OM_LOG_STDIO, W}, {OM_LOG_APP, T}, {OM_LOG_PORT, E}, {OM_LOG_NET, D}}, W},
        // 63 characters, the longest text there is
        {"gfx=debug,gl=debug,audio=debug,load=debug,save=debug,input=warn", I,
         {{OM_LOG_GFX, D}, {OM_LOG_GL, D}, {OM_LOG_AUDIO, D}, {OM_LOG_LOAD, D}, {OM_LOG_SAVE, D}, {OM_LOG_INPUT, W}},
         W},
    };
    for (const LevelRow &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_TRUE(om_log_configure(r.text));
        EXPECT_STREQ(om_log_level_text(), r.text);
        Levels l = levels_now();
        for (int c = 0; c < OM_LOG_CHANNELS; c++) {
            int want = r.others;
            for (auto &n : r.named)
                if (n.first == OM_LOG_FIRST + c)
                    want = n.second;
            EXPECT_EQ(l.channel[c], want) << om_log_names[c];
            // SDL's own threshold is never stricter than debug, since debug messages must still
            // get through to the ring when the file does not want them. A channel at info (4)
            // gives min(4, 3) = 3; one at trace (1) gives 1.
            EXPECT_EQ(SDL_GetLogPriority(OM_LOG_FIRST + c), std::min(want, (int)D)) << om_log_names[c];
        }
        EXPECT_EQ(l.sdl, r.sdl);
        // SDL's application category follows the first channel, not the sdl level.
        EXPECT_EQ(om_log_channel_level(SDL_LOG_CATEGORY_APPLICATION), l.channel[0]);
        EXPECT_EQ(SDL_GetLogPriority(SDL_LOG_CATEGORY_VIDEO), std::min(r.sdl, (int)D));
    }
    // The levels are global to the process. Later tests log at info and expect the line in the
    // file, or log at debug and expect it to stay out.
    ASSERT_TRUE(om_log_configure("info"));
}

// One bad item refuses the whole text, even after a valid one as in "info,,gfx=debug". Names are
// matched by case, spaces are not skipped, and a bare "gfx" or "sdl" is no level. Empty items are
// refused although the empty text as a whole is accepted.
TEST(LogLevels, RefusedTextsChangeNothing)
{
    const char *const refused[] = {
        "info,",           ",info",         "info,,gfx=debug", "=debug",       "gfx=",       "gfx=debug=trace",
        "verbose",         "INFO",          "gfx=Debug",       "video=debug",  "GFX=debug",  ",",
        " info",           "info ",         "sdl",             "gfx",
        // 64 characters
        "gfx=debug,gl=debug,audio=debug,load=debug,save=debug,input=error",
    };
    // Differs from the defaults in the bare level, in a channel and in sdl, so a refused text that
    // reset the levels would be noticed as well as one that was half applied.
    ASSERT_TRUE(om_log_configure("warn,gfx=trace,sdl=error"));
    Levels before = levels_now();
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(om_log_configure(text));
        EXPECT_STREQ(om_log_level_text(), "warn,gfx=trace,sdl=error");
        Levels after = levels_now();
        EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    }
    ASSERT_TRUE(om_log_configure("info"));
}

// ---------------------------------------------------------------- lines

TEST(LogLines, StampThreadChannelAndLevelPrefix)
{
    struct Row {
        Uint64 ms;
        int category, priority;
        const char *line;
    };
    // Minutes do not roll over into hours: 61 * 60000 + 5250 ms is 61 minutes and 5.250 seconds,
    // and 6000000 ms is minute 100, which widens the stamp by a character. Info lines carry no
    // level word. The video category and the number 40 are both shown as sdl.
    const Row rows[] = {
        {61 * 60000 + 5250, OM_LOG_GFX, SDL_LOG_PRIORITY_INFO, "[61:05.250] main    gfx    a 1"},
        {0, OM_LOG_NET, SDL_LOG_PRIORITY_WARN, "[00:00.000] main    net    WARNING: a 1"},
        {59999, OM_LOG_SAVE, SDL_LOG_PRIORITY_ERROR, "[00:59.999] main    save   ERROR: a 1"},
        {6000000, OM_LOG_STDIO, SDL_LOG_PRIORITY_CRITICAL, "[100:00.000] main    stdio  CRITICAL: a 1"},
        {1, SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO, "[00:00.001] main    app    a 1"},
        {2, SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_ERROR, "[00:00.002] main    sdl    ERROR: a 1"},
        {3, 40, SDL_LOG_PRIORITY_ERROR, "[00:00.003] main    sdl    ERROR: a 1"},
    };
    for (const Row &r : rows) {
        ClockGuard clock(r.ms);
        SDL_LogMessage(r.category, (SDL_LogPriority)r.priority, "a %d", 1);
        EXPECT_EQ(last_line(), r.line);
    }
}

TEST(LogLines, LongMessageIsCutTo4094CharactersAndANewline)
{
    std::string msg(5000, 'x');
    SDL_LogInfo(OM_LOG_GAME, "%s", msg.c_str());
    std::string text = om_test_read(g_file);
    // size() - 2 steps over the newline that ends the file, so rfind stops at the one before the
    // last line.
    size_t start = text.rfind('\n', text.size() - 2) + 1;
    std::string line = text.substr(start);
    // The limit counts the whole line, not the message: 4094 characters and the newline. The
    // prefix takes 12 for the stamp, 8 for the thread and 7 for the channel, which leaves 4067 of
    // the 5000 x's.
    EXPECT_EQ(line.size(), 4095u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find("game   xxx"), 20u);
    // The last character before the newline is still message text: the cut leaves no mark.
    EXPECT_EQ(line[4093], 'x');
}

// A message has two destinations. The file takes it by its channel's level, while the ring also
// takes what is below that level, down to debug. A trace message under gfx=debug is below both and
// is lost.
TEST(LogLines, LevelsDecideWhatReachesTheFile)
{
    ASSERT_TRUE(om_log_configure("info,gfx=debug,sdl=error"));
    SDL_LogDebug(OM_LOG_GFX, "gfx debug shown");
    SDL_LogDebug(OM_LOG_APP, "app debug kept in the ring");
    SDL_LogTrace(OM_LOG_GFX, "gfx trace dropped");
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "sdl warning kept in the ring");
    SDL_LogInfo(OM_LOG_APP, "app info shown");
    std::string file = om_test_read(g_file);
    char recent[8192];
    om_log_recent(recent, sizeof recent);
    for (const char *t : {"gfx debug shown", "app info shown"}) {
        EXPECT_NE(file.find(t), std::string::npos) << t;
        EXPECT_NE(strstr(recent, t), nullptr) << t;
    }
    for (const char *t : {"app debug kept in the ring", "sdl warning kept in the ring"}) {
        EXPECT_EQ(file.find(t), std::string::npos) << t;
        EXPECT_NE(strstr(recent, t), nullptr) << t;
    }
    EXPECT_EQ(file.find("gfx trace dropped"), std::string::npos);
    EXPECT_EQ(strstr(recent, "gfx trace dropped"), nullptr);
    ASSERT_TRUE(om_log_configure("info"));
}

// The header is written during SetUp, ahead of whatever the tests log, so its lines stay the first
// four in any test order. No om_log_configure call precedes it: "log: info" is the default level.
TEST(LogLines, HeaderOfAGivenLogFile)
{
    std::vector<std::string> l = om_test_lines(om_test_read(g_file));
    ASSERT_GE(l.size(), 4u);
    EXPECT_TRUE(std::regex_search(l[0], std::regex("^\\[\\d\\d:\\d\\d\\.\\d\\d\\d\\] main    app    Varlodex: Olmrake "
                                                   "0\\.9\\.0 BETA \\(decomp \\S+\\)$")))
        << l[0];
    EXPECT_TRUE(std::regex_search(l[1], std::regex("app    started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d on "
                                                   "Linux, \\d+ CPU threads, \\d+ MB RAM, SDL 2\\.\\d+\\.\\d+$")))
        << l[1];
    EXPECT_TRUE(std::regex_search(l[2], std::regex("app    command line: test_log --flag$"))) << l[2];
    EXPECT_TRUE(std::regex_search(l[3], std::regex("app    log: info$"))) << l[3];
}

// ---------------------------------------------------------------- threads

int log_from_thread(void *text)
{
    SDL_LogInfo(OM_LOG_GAME, "%s", (const char *)text);
    return 0;
}

// A thread made by pthread_create is one SDL never named, which is how the null row gets its case.
void *log_from_pthread(void *text)
{
    log_from_thread(text);
    return nullptr;
}

// The prefix "om_" is taken off a thread's name. When nothing is left of it, or there was no name,
// "thread" is shown.
TEST(LogLines, ThreadNames)
{
    struct Row {
        const char *sdl_name; // null: a thread nobody named
        const char *shown;
    };
    const Row rows[] = {{"om_game", "game"}, {"om_clock", "clock"}, {"worker", "worker"}, {"om_", "thread"},
                        {nullptr, "thread"}};
    for (const Row &r : rows) {
        std::string text = std::string("from ") + (r.sdl_name ? r.sdl_name : "unnamed");
        if (r.sdl_name) {
            SDL_Thread *t = SDL_CreateThread(log_from_thread, r.sdl_name, (void *)text.c_str());
            // Waiting keeps text alive for as long as the thread uses it, and makes sure its line
            // is the last one in the file before the check below.
            SDL_WaitThread(t, nullptr);
        } else {
            pthread_t t;
            pthread_create(&t, nullptr, log_from_pthread, (void *)text.c_str());
            pthread_join(t, nullptr);
        }
        char want[64];
        snprintf(want, sizeof want, "%-7s game   %s", r.shown, text.c_str());
        // Cuts off the stamp "[mm:ss.mmm] ", which is 12 characters while the minutes have two
        // digits.
        EXPECT_EQ(last_line().substr(12), want);
    }
    EXPECT_STREQ(om_log_thread_name(), "main");
}

// ---------------------------------------------------------------- ring

TEST(LogRing, RecentNeverStartsWithAPartialLine)
{
    // Debug lines at the info level: the ring only, as the crash tail sees.
    for (int i = 0; i < 3000; i++)
        SDL_LogDebug(OM_LOG_APP, "ring line %05d %s", i, std::string(60 + i % 50, 'r').c_str());
    std::regex whole("^\\[\\d\\d:\\d\\d\\.\\d\\d\\d\\] main    app    ring line (\\d{5}) r+$");
    // The lines above are 104 to 153 bytes long with their newline, 385,500 bytes in all. That is
    // more than this buffer holds, so even the largest read finds nothing older than them and each
    // line must match the pattern.
    std::vector<char> buf(300 * 1024);
    for (size_t size : {buf.size(), (size_t)OM_LOG_RING_SIZE + 1, (size_t)OM_LOG_RING_SIZE, (size_t)49152,
                        (size_t)1000, (size_t)77}) {
        SCOPED_TRACE(size);
        size_t n = om_log_recent(buf.data(), size);
        // The count leaves out the terminator, which also has to fit, so it stays below the size.
        ASSERT_LT(n, size);
        EXPECT_EQ(strlen(buf.data()), n);
        std::vector<std::string> lines = om_test_lines(std::string(buf.data(), n));
        if (size == 77) { // smaller than one line
            EXPECT_EQ(n, 0u);
            continue;
        }
        ASSERT_FALSE(lines.empty());
        for (const std::string &l : lines)
            ASSERT_TRUE(std::regex_match(l, whole)) << l;
        // 27 is the width of stamp, thread and channel (12 + 8 + 7). The newest line must be there
        // at each size: it is the oldest lines that give way.
        EXPECT_EQ(lines.back().substr(27, 15), "ring line 02999");
        EXPECT_EQ(buf[n - 1], '\n');
        if (size > OM_LOG_RING_SIZE) {
            // Dropping the cut first line costs at most one line of 153 bytes, which the 200 allow
            // for.
            EXPECT_GT(n, (size_t)OM_LOG_RING_SIZE - 200);
        }
    }
    EXPECT_EQ(om_log_recent(buf.data(), 0), 0u);
    // Holds only at the info level, which is why the level tests set it back.
    EXPECT_EQ(om_test_read(g_file).find("ring line"), std::string::npos);
}

TEST(LogRing, BufferThatHoldsExactlyTheLastLines)
{
    SDL_LogDebug(OM_LOG_APP, "first of two");
    SDL_LogDebug(OM_LOG_APP, "second of two");
    char buf[256];
    om_log_recent(buf, sizeof buf);
    std::string all = buf;
    // This line is 27 + 13 + 1 = 41 bytes. A size of 42 holds it with the terminator; a size of 41
    // has room for 40 characters, so the line would be cut and nothing is returned.
    std::string last = all.substr(all.rfind('\n', all.size() - 2) + 1);
    // Exactly the last line fits: it starts right after a newline, so it is kept.
    EXPECT_EQ(om_log_recent(buf, last.size() + 1), last.size());
    EXPECT_EQ(buf, last);
    // One byte short: only a part of it, which is dropped.
    EXPECT_EQ(om_log_recent(buf, last.size()), 0u);
    EXPECT_STREQ(buf, "");
}

// ---------------------------------------------------------------- redaction

TEST(LogRedact, ReplacesWholeOccurrencesOfTheFolder)
{
    struct Row {
        const char *folder, *text, *shown;
    };
    // Case is ignored and both slashes count as equal, in the folder and in the text; a slash that
    // ends the folder is dropped. An occurrence counts only when it is whole: a letter, "-" or "."
    // next to it may belong to a longer name, whereas a space, a comma, "=" before it or a slash
    // after it ends it. The text after the match keeps its own slashes. A folder that is empty, a
    // single character or only slashes replaces nothing.
    const Row rows[] = {
        {"C:\\Users\\Pat", "C:/users/pat/x.txt", "%USERPROFILE%/x.txt"},
        {"C:\\Users\\Pat", "C:\\Users\\Patty", "C:\\Users\\Patty"},
        {"C:\\Users\\Pat", "XC:\\Users\\Pat", "XC:\\Users\\Pat"},
        {"C:\\Users\\Pat\\", "at C:\\USERS\\PAT, C:\\Users\\Pat\\a and C:\\Users\\Pat.",
         "at %USERPROFILE%, %USERPROFILE%\\a and C:\\Users\\Pat."},
        {"/home/pat", "/home/pat/.local/share/olmrake/", "%USERPROFILE%/.local/share/olmrake/"},
        {"/home/pat/", "HOME=/home/pat", "HOME=%USERPROFILE%"},
        {"/home/pat", "/home/patrick/x /data/home/pat/x", "/home/patrick/x /data/home/pat/x"},
        {"/home/pat", "\\home\\Pat\\x", "%USERPROFILE%\\x"},
        {"ab", "ab ab-ab ab", "%USERPROFILE% ab-ab %USERPROFILE%"},
        {"ab", "ab,ab,ab,ab", "%USERPROFILE%,%USERPROFILE%,%USERPROFILE%,%USERPROFILE%"},
        {"ab", "ab", "%USERPROFILE%"},
        {"", "/home/pat", "/home/pat"},
        {"/", "/home/pat", "/home/pat"},
        {"C", "C:\\x", "C:\\x"},
        {"//", "//x", "//x"},
    };
    for (const Row &r : rows) {
        // The result is a new string even when nothing was replaced, and the caller releases it
        // with SDL_free.
        char *out = om_log_redact(r.text, r.folder);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, r.shown) << r.folder << " in " << r.text;
        SDL_free(out);
    }
}

// Linux has no USERPROFILE: the home folder is shown as the real path.
TEST(LogRedact, HomeFolderIsShownAsItIsOnLinux)
{
    // With a null folder the log uses the profile from the environment. USERPROFILE is absent
    // here, and HOME does not stand in for it.
    char *out = om_log_redact("save in /home/pat/saves", nullptr);
    EXPECT_STREQ(out, "save in /home/pat/saves");
    SDL_free(out);
    SDL_LogInfo(OM_LOG_SAVE, "wrote /home/pat/saves/slot1.txt");
    EXPECT_EQ(last_line().substr(12), "main    save   wrote /home/pat/saves/slot1.txt");
}

// ---------------------------------------------------------------- file life

std::string line_text(const std::string &line) { return line.size() > 12 ? line.substr(12) : line; }

// Without a standard error stream, what the program prints comes back as
// stdio lines, all of it before the exit code.
TEST(LogFile, StdioPipeCapturesPrintsBeforeTheExitLine)
{
    std::string dir = om_test_folder(kTest, "pipe");
    // The last argument starts the child without descriptors 1 and 2. Its standard error goes to
    // no file then, so the path stays empty.
    om_test_child_s c = om_test_run({OM_LOG_CHILD, dir, "piped"}, {}, "", true);
    // The child's own return value; the 7 in the log is merely the number it passes to
    // om_log_close.
    EXPECT_EQ(c.exit_code, 0);
    std::vector<std::string> lines = om_test_lines(om_test_read(dir + "olmrake.log"));
    std::vector<std::string> stdio, all;
    for (const std::string &l : lines) {
        all.push_back(line_text(l));
        if (line_text(l).rfind("stdio   stdio  ", 0) == 0)
            stdio.push_back(line_text(l).substr(15));
    }
    // The carriage return of the second print is gone. The write to descriptor 1 ends without a
    // newline, so the final print continues the same line, and that unfinished line still has to
    // be logged at closing.
    EXPECT_EQ(stdio, (std::vector<std::string>{"printed on stdout", "printed on stderr", "written to 1",
                                               "and a last line without endprinted last"}));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "main    app    exit code 7");
}

// A second start keeps the first log as the previous one; the header names
// the data folder; the profile comes from USERPROFILE when it is set.
TEST(LogFile, OpenRotatesAndWritesTheHeader)
{
    std::string dir = om_test_folder(kTest, "rotate");
    std::vector<std::string> env = {"USERPROFILE=/srv/Pat", "HOME=/home/other"};
    // Both runs use the same stderr file. It is truncated at each start, so second.err holds the
    // second run alone.
    om_test_child_s first = om_test_run({OM_LOG_CHILD, dir, "first run"}, env, dir + "stderr.txt");
    EXPECT_EQ(first.exit_code, 0);
    om_test_child_s second =
        om_test_run({OM_LOG_CHILD, dir, "second /srv/pat/x /home/other/y"}, env, dir + "stderr.txt");
    EXPECT_EQ(second.exit_code, 0);
    std::string previous = om_test_read(dir + "olmrake.previous.log");
    std::string log = om_test_read(dir + "olmrake.log");
    EXPECT_NE(previous.find("app    message: first run\n"), std::string::npos);
    // USERPROFILE wins over HOME: /srv/pat is replaced although the variable spells it Pat, and
    // /home/other stays.
    EXPECT_NE(log.find("app    message: second %USERPROFILE%/x /home/other/y\n"), std::string::npos);
    EXPECT_NE(log.find("app    data folder: " + dir + "\n"), std::string::npos);
    // Not piped: the prints stay on their streams, the lines go to both.
    EXPECT_EQ(log.find("stdio  "), std::string::npos);
    EXPECT_NE(second.err.find("printed on stderr"), std::string::npos);
    EXPECT_NE(second.err.find("app    message: second"), std::string::npos);
    EXPECT_NE(log.find("main    app    exit code 7\n"), std::string::npos);
}

TEST(LogFile, OpenFailsInAMissingFolder)
{
    // Only the folder "missing" is created. om_log_open does not make the two below it, so the
    // child leaves with 2; a program that could not be started would give 127.
    std::string dir = om_test_folder(kTest, "missing") + "not/there/";
    om_test_child_s c = om_test_run({OM_LOG_CHILD, dir, "x"}, {}, om_test_folder(kTest, "missing-err") + "e.txt");
    EXPECT_EQ(c.exit_code, 2);
}

} // namespace
