// The program's command line, run as a user runs it: the built program in a
// child process, its exit code and its exact lines on the standard streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "port/host/boot/om_main.h"

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

std::string slurp(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A clean folder for one case; it is also the child's working folder and
// home, so that nothing the program creates lands outside it.
std::string case_dir(const std::string &name)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp ? tmp : "/tmp") + "/test_entry/" + name;
    std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return d;
}

Outcome run(const std::string &dir, const std::vector<std::string> &args)
{
    std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(OM_PROGRAM));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(OM_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

#define PFX "Varlodex: Olmrake: "

const char *const HZ = PFX "--hz takes 50 or 60\n";
const char *const LOADS = PFX "--loads takes a positive number of background loads\n";
const char *const BOOT_CHECK = PFX "--boot-check takes a positive number of vblanks\n";
const char *const EXPORT = PFX "--export-save needs a card and the slots\n";
const char *const SPEED = PFX "--hardware-speed takes on or off\n";
const char *const LOG = PFX "--log takes levels like info or info,gfx=debug,decomp=trace\n";
const char *const ASPECT = PFX "--aspect takes auto, W:H or a ratio\n";
const char *const OVERLAY = PFX "--overlay is for the game window only\n";
const char *const OVERLAYS = PFX "at most 4 --overlay folders\n";

// A usage error: exit code 2 and exactly this one line on standard error.
struct UsageCase {
    const char *what;
    std::vector<std::string> args;
    const char *line;
};

const UsageCase usage_cases[] = {
    // The pass reads left to right and stops at the first error; arguments
    // that are no option of the program are skipped without a word.
    {"unknown arguments are skipped", {"--console", "--bogus", "game.iso", "-x", "--hz", "70"}, HZ},
    {"an error before --version wins", {"--hz", "70", "--version"}, HZ},
    {"--data-dir takes --version as its folder", {"--data-dir", "--version", "--hz", "6"}, HZ},
    {"--hz 050", {"--hz", "050"}, HZ},
    {"--hz 6", {"--hz", "6"}, HZ},
    {"--hz 60x", {"--hz", "60x"}, HZ},
    {"--hz empty", {"--hz", ""}, HZ},
    {"--hardware-speed ON", {"--hardware-speed", "ON"}, SPEED},
    {"--hardware-speed 1", {"--hardware-speed", "1"}, SPEED},
    {"--export-save at the end", {"--export-save"}, EXPORT},
    {"--export-save with one argument", {"--export-save", "card.ps2"}, EXPORT},
    {"--export-save takes two arguments whatever they are", {"--export-save", "card.ps2", "--hz", "--hz", "7"}, HZ},
    {"--frames takes the next argument whatever it is", {"--frames", "--hz", "--hz", "7"}, HZ},
    {"--frames at the end is ignored", {"--log", "loud", "--frames"}, LOG},
    {"--boot-check 0", {"--boot-check", "0"}, BOOT_CHECK},
    {"--boot-check with a word", {"--boot-check", "many"}, BOOT_CHECK},
    {"--boot-check leaves an argument with a dash", {"--boot-check", "-5", "--hz", "7"}, HZ},
    {"--boot-check leaves the next option", {"--boot-check", "--hz", "7"}, HZ},
    {"--boot-check with a count past 32 bits", {"--boot-check", "99999999999", "--hz", "7"}, HZ},
    {"--loads at the end", {"--loads"}, LOADS},
    {"--loads 0", {"--loads", "0"}, LOADS},
    {"--loads takes a dash value and refuses it", {"--loads", "-3"}, LOADS},
    {"--loads with a word", {"--loads", "all"}, LOADS},
    // A count past 32 bits is held at the limit instead of wrapping.
    {"--loads 2^32 does not wrap to 0", {"--loads", "4294967296", "--hz", "7"}, HZ},
    {"--loads 1-2^32 does not wrap to 1", {"--loads", "-4294967295"}, LOADS},
    {"--scene leaves the next option", {"--scene", "--hz", "7"}, HZ},
    {"--scene takes a name", {"--scene", "a\\cold_a\\cold_a.gsc", "--hz", "7"}, HZ},
    {"a fifth --overlay", {"--overlay", "a", "--overlay", "b", "--overlay", "c", "--overlay", "d", "--overlay", "e"}, OVERLAYS},
    {"four overlays are fine", {"--overlay", "a", "--overlay", "b", "--overlay", "c", "--overlay", "d", "--hz", "7"}, HZ},
    // After the pass: the log levels, then the overlay conflicts, then the aspect.
    {"--log with a word that is no level", {"--log", "loud"}, LOG},
    {"--log with an upper-case level", {"--log", "INFO"}, LOG},
    {"--log with an unknown channel", {"--log", "info,video=debug"}, LOG},
    {"--log with an empty item", {"--log", "info,,gfx=debug"}, LOG},
    {"--log with a trailing comma", {"--log", "info,"}, LOG},
    {"--log with an empty name", {"--log", "=debug"}, LOG},
    {"--log longer than 63 characters", {"--log", "info,gfx=debug,gl=debug,audio=debug,load=debug,save=debug,input=debug"}, LOG},
    {"a good --log goes on to the next check", {"--log", "info,gfx=debug,decomp=trace", "--aspect", "wide"}, ASPECT},
    {"--log is checked before the overlays", {"--log", "loud", "--overlay", "a", "--verify"}, LOG},
    {"--overlay with --verify", {"--overlay", "a", "--verify"}, OVERLAY},
    {"--overlay with --check-data", {"--check-data", "--overlay", "a"}, OVERLAY},
    {"--overlay with --import", {"--overlay", "a", "--import", "game.iso"}, OVERLAY},
    {"--overlay with --import-save", {"--overlay", "a", "--import-save", "card.ps2"}, OVERLAY},
    {"--overlay with --export-save", {"--overlay", "a", "--export-save", "card.ps2", "1"}, OVERLAY},
    {"--overlay with --boot-check", {"--overlay", "a", "--boot-check"}, OVERLAY},
    {"--overlay with --check-scenes", {"--overlay", "a", "--check-scenes"}, OVERLAY},
    {"--overlay with --check-disc", {"--overlay", "a", "--check-disc"}, OVERLAY},
    {"--overlay with --scene", {"--overlay", "a", "--scene"}, OVERLAY},
    {"--overlay with --scene-check", {"--overlay", "a", "--scene-check", "x.gsc"}, OVERLAY},
    {"--overlay with --capture", {"--overlay", "a", "--capture", "1,2"}, OVERLAY},
    {"--overlay with --dump", {"--overlay", "a", "--dump", "1"}, OVERLAY},
    {"--overlay is checked before the aspect", {"--overlay", "a", "--verify", "--aspect", "wide"}, OVERLAY},
    {"--aspect with a word", {"--aspect", "wide"}, ASPECT},
    {"--aspect 0:9", {"--aspect", "0:9"}, ASPECT},
    {"--aspect 4:0", {"--aspect", "4:0"}, ASPECT},
    {"--aspect -4:3", {"--aspect", "-4:3"}, ASPECT},
    {"--aspect 101", {"--aspect", "101"}, ASPECT},
    {"--aspect 16:9x", {"--aspect", "16:9x"}, ASPECT},
    {"--aspect 16:", {"--aspect", "16:"}, ASPECT},
    // The text is held in a buffer of 32 bytes: 32 or more characters are refused.
    {"--aspect of 32 characters", {"--aspect", "1.777777777777777777777777777777"}, ASPECT},
    {"--aspect of 33 characters", {"--aspect", "1.7777777777777777777777777777777"}, ASPECT},
    {"--aspect of 32 characters inside quotes", {"--aspect", "\"1.777777777777777777777777777777\""}, ASPECT},
    // A refused aspect is a usage error before any mode starts.
    {"--aspect is refused before a mode runs", {"--aspect", "wide", "--verify"}, ASPECT},
    // The checks that the game modes make last: a refused text is still the
    // one line, without the warnings of what was ignored before it.
    {"a refused --poke after an unknown argument", {"--levle", "5", "--boot-check", "--poke", "x"},
     "--poke: cannot read \"x\"\n"},
    {"a refused --dump-after without --dump", {"--dump-after", "nope", "--boot-check"},
     "--dump-after: cannot read \"nope\"\n"},
};

TEST(Entry, UsageErrorsExitWithTwoAndOneExactLine)
{
    std::string dir = case_dir("usage");
    for (const UsageCase &c : usage_cases) {
        Outcome r = run(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.what;
        EXPECT_EQ(r.err, c.line) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
    // Nothing of a data folder was made: usage errors come before any mode.
    EXPECT_NE(access((dir + "/--version").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/xdg").c_str(), F_OK), 0);
}

// What the program ignores stays no error, but a warning line names it: an
// argument that is no option (a typo), or an option that does nothing in
// the mode chosen. Each case's mode ends at once without a disc.
TEST(Entry, IgnoredArgumentsAreNamedInAWarning)
{
    struct case_s {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> warnings;
    };
    const case_s cases[] = {
        {"a typo and its value", {"--levle", "5", "--check-disc"}, {"not an option, ignored: --levle 5"}},
        {"--console is the log's", {"--console", "--check-disc"}, {}},
        {"--frames as the last argument", {"--levle", "--check-disc", "--frames"},
         {"not an option, ignored: --levle", "--frames without a count, ignored"}},
        {"--dump-after without --dump", {"--dump-after", "Level=3", "--check-disc"},
         {"--dump-after has no effect with --check-disc (it is for --dump)"}},
        {"--capture-after without --capture", {"--capture-after", "Level=3", "--check-disc"},
         {"--capture-after has no effect with --check-disc (it is for --capture)"}},
        {"the boot check's options elsewhere", {"--loads", "3", "--stepped", "--verify"},
         {"--loads has no effect with --verify (it is for --boot-check)",
          "--stepped has no effect with --verify (it is for --boot-check)"}},
        {"a game option in a check", {"--hardware-speed", "on", "--poke", "1:Level=2", "--check-scenes"},
         {"--poke has no effect with --check-scenes (it is for the modes that run the game)",
          "--hardware-speed has no effect with --check-scenes (it is for the modes that run the game)"}},
        {"--capture-dir without --capture", {"--capture-dir", "out", "--dump-dir", "d", "--check-disc"},
         {"--dump-dir has no effect with --check-disc (it is for --dump)",
          "--capture-dir has no effect with --check-disc (it is for --capture)"}},
        {"--setup and --frames elsewhere", {"--setup", "--frames", "2", "--check-disc"},
         {"--frames has no effect with --check-disc (it is for the setup window and --scene)",
          "--setup has no effect with --check-disc (it is for the setup window)"}},
        {"options where they act say nothing", {"--loads", "2", "--stepped", "--hardware-speed", "off", "--boot-check"}, {}},
    };
    std::string dir = case_dir("ignored");
    for (const case_s &c : cases) {
        std::vector<std::string> args = {"--data-dir", dir + "/data"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(dir, args);
        EXPECT_NE(r.code, 0) << c.what; // no disc
        std::string want;
        for (const std::string &w : c.warnings)
            want += PFX "warning: " + w + "\n";
        size_t at = r.err.find(PFX "warning: ");
        std::string got = at == std::string::npos ? "" : r.err.substr(at);
        // The warnings come together, before the mode's own lines.
        size_t end = 0;
        while (got.compare(end, sizeof PFX "warning: " - 1, PFX "warning: ") == 0)
            end = got.find('\n', end) + 1;
        EXPECT_EQ(got.substr(0, end), want) << c.what << "\n" << r.err;
    }
}

TEST(Entry, EveryOptionWithAValueSaysSoWhenItIsLast)
{
    static const char *const options[] = {
        "--import", "--import-save", "--data-dir", "--scene-check", "--capture", "--capture-dir", "--capture-after",
        "--hardware-speed",
        "--dump", "--dump-dir", "--poke", "--dump-after", "--level", "--pad-script", "--aspect", "--hz",
        "--overlay", "--log", "--log-file", "--crash-test",
    };
    std::string dir = case_dir("needs-a-value");
    for (const char *o : options) {
        Outcome r = run(dir, {"--stepped", o});
        EXPECT_EQ(r.code, 2) << o;
        EXPECT_EQ(r.err, std::string(PFX) + o + " needs a value\n") << o;
    }
}

TEST(Entry, VersionPrintsTheBuildIdentityAndExitsAtOnce)
{
    std::string expected = std::string("Varlodex: Olmrake ") + om_build_id + "\n";
    EXPECT_EQ(std::string(om_build_id), std::string("0.9.0 BETA ") + om_build_commit);
    EXPECT_STREQ(om_build_name, "0.9.0 BETA");
    EXPECT_EQ(strlen(om_build_commit), 7u);
    EXPECT_EQ(strspn(om_build_commit, "0123456789abcdef"), 7u) << om_build_commit;

    static const std::vector<std::string> cases[] = {
        {"--version"},
        {"--bogus", "--level", "1", "--version", "--hz", "70"},
        // Options before it have been read, but nothing has run.
        {"--log", "loud", "--aspect", "wide", "--overlay", "a", "--verify", "--version"},
    };
    std::string dir = case_dir("version");
    for (const std::vector<std::string> &args : cases) {
        Outcome r = run(dir, args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(access((dir + "/xdg").c_str(), F_OK), 0);
}

TEST(Entry, LogFileThatCannotBeOpenedNamesThePath)
{
    std::string dir = case_dir("log-file");
    std::string path = dir + "/no/such/folder/olmrake.log";
    Outcome r = run(dir, {"--log-file", path});
    EXPECT_EQ(r.code, 2);
    std::string head = std::string(PFX) + "--log-file " + path + ": ";
    ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
    EXPECT_GT(r.err.size(), head.size() + 1); // the platform's reason follows
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

// Accepted texts go on to a mode, whatever that mode then reports.
TEST(Entry, AcceptedValuesAreNoUsageErrors)
{
    // Modes that end at once without an imported disc.
    static const std::vector<std::string> cases[] = {
        {"--aspect", "16:9", "--check-data"},
        {"--aspect", "\"16:9\"", "--check-data"},
        {"--aspect", "1.7777", "--check-data"},
        {"--aspect", "auto", "--check-data"},
        {"--aspect", "1.77777777777777777777777777777", "--check-data"},       // 31 characters
        {"--aspect", "\"1.77777777777777777777777777777\"", "--check-data"}, // and in quotes
        {"--hz", "50", "--hardware-speed", "off", "--loads", "3", "--boot-check", "--stepped"},
        {"--log", "", "--hz", "60", "--hardware-speed", "on", "--check-data"},
        {"--log", "warn,gfx=debug,sdl=error,gfx=trace", "--check-data"},
        // --setup does not conflict with overlays.
        {"--overlay", "a", "--setup"},
    };
    std::string dir = case_dir("accepted");
    for (const std::vector<std::string> &args : cases) {
        std::vector<std::string> full = {"--data-dir", dir + "/data", "--frames", "1"};
        full.insert(full.end(), args.begin(), args.end());
        Outcome r = run(dir, full);
        // Without a disc the modes themselves end with 2, after saying so.
        EXPECT_TRUE(r.code != 2 || r.err.find("no data image") != std::string::npos) << args[0] << " " << r.err;
        EXPECT_EQ(r.err.find(PFX "--"), std::string::npos) << args[0] << " " << r.err;
        EXPECT_EQ(r.err.find(PFX "at most"), std::string::npos) << args[0] << " " << r.err;
    }
}

// The save import wins over the save export wherever each stands: slots
// that the export would refuse with a usage error are never read.
TEST(Entry, SaveImportWinsOverSaveExport)
{
    std::string dir = case_dir("import-save-first");
    Outcome r = run(dir, {"--data-dir", dir + "/data", "--export-save", dir + "/out.ps2", "0", "--import-save",
                          dir + "/card.ps2"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(PFX "save import failed: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("--export-save"), std::string::npos) << r.err;
}

TEST(Entry, DataFolderGetsItsLayoutBeforeTheFirstMode)
{
    std::string dir = case_dir("layout");
    Outcome r = run(dir, {"--data-dir", dir + "/data/nested", "--frames", "1"});
    EXPECT_NE(r.code, 2) << r.err;
    struct stat st;
    EXPECT_EQ(stat((dir + "/data/nested/import").c_str(), &st), 0);
    EXPECT_EQ(stat((dir + "/data/nested/saves").c_str(), &st), 0);
}

TEST(Entry, DataFolderThatCannotBeMadeFailsWithOne)
{
    std::string dir = case_dir("no-data");
    std::ofstream(dir + "/file") << "in the way";
    Outcome r = run(dir, {"--data-dir", dir + "/file/data"});
    EXPECT_EQ(r.code, 1);
    // The home folder (the case folder) is shown as it is on Linux.
    EXPECT_NE(r.err.find("no data folder: cannot create " + dir + "/file/data/: "), std::string::npos) << r.err;
}

} // namespace
