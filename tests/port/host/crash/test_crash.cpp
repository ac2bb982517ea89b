// Crash reports, read from child processes that crash on purpose.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/ucontext.h>

#include <algorithm>
#include <map>
#include <regex>

#include "port/host/om_crash.h"
#include "port/host/om_log.h"
#include "tests/port/host/om_test_child.h"

namespace {

const char *const kTest = "test_crash";
const char *const kTestSymbol = "_Z13om_crash_testPKc";
const char *const kDebugLine = "crash test: a debug line the report's last lines hold";

struct NmSymbol {
    unsigned long long address, size;
    std::string name;
};

// The child's functions as nm sees them: an independent reading of the
// symbol table that the reports name.
const std::vector<NmSymbol> &nm_symbols()
{
    static std::vector<NmSymbol> syms;
    if (!syms.empty())
        return syms;
    std::string cmd = std::string("nm -S --defined-only '") + OM_CRASH_CHILD + "'";
    FILE *p = popen(cmd.c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) {
        unsigned long long a, s;
        char type, name[4000];
        if (sscanf(line, "%llx %llx %c %3999s", &a, &s, &type, name) == 4 && (type == 't' || type == 'T'))
            syms.push_back({a, s, name});
    }
    if (p)
        pclose(p);
    return syms;
}

// A location "symbol+0xN (crash_child+0xM)" must name a function that nm
// places around offset M, and N must be M's offset into it.
void expect_location(const std::string &where, const std::string &symbol)
{
    std::smatch m;
    ASSERT_TRUE(std::regex_search(where, m, std::regex("^(\\S+)\\+0x([0-9a-f]+) \\(crash_child\\+0x([0-9a-f]+)\\)")))
        << where;
    EXPECT_EQ(m[1].str(), symbol) << where;
    unsigned long long into = std::stoull(m[2].str(), nullptr, 16), at = std::stoull(m[3].str(), nullptr, 16);
    bool found = false;
    for (const NmSymbol &s : nm_symbols())
        if (s.name == symbol && at >= s.address && at < s.address + s.size) {
            found = true;
            EXPECT_EQ(into, at - s.address) << where;
        }
    EXPECT_TRUE(found) << where << " is not inside " << symbol << " by nm";
}

struct Report {
    std::vector<std::string> lines; // without their stamps
};

// The report's lines, from its first "CRASH:" or "FATAL:" line on.
Report report_of(const std::string &text)
{
    Report r;
    bool in = false;
    std::regex stamp("^\\[\\d\\d+:\\d\\d\\.\\d\\d\\d\\] (.*)$");
    for (const std::string &l : om_test_lines(text)) {
        std::smatch m;
        bool stamped = std::regex_match(l, m, stamp);
        std::string body = stamped ? m[1].str() : l;
        if (!in && stamped && (body.rfind("CRASH: ", 0) == 0 || body.rfind("FATAL: ", 0) == 0))
            in = true;
        if (in)
            r.lines.push_back(body);
    }
    return r;
}

bool has_line(const Report &r, const std::string &line)
{
    return std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end();
}

// The frames after "stack:".
std::vector<std::string> frames(const Report &r)
{
    std::vector<std::string> f;
    auto it = std::find(r.lines.begin(), r.lines.end(), "stack:");
    if (it == r.lines.end())
        return f;
    for (++it; it != r.lines.end() && it->rfind("  ", 0) == 0; ++it)
        f.push_back(it->substr(2));
    return f;
}

// The tail's lines after "last log lines:".
std::vector<std::string> tail(const Report &r)
{
    std::vector<std::string> t;
    auto it = std::find(r.lines.begin(), r.lines.end(), "last log lines:");
    if (it != r.lines.end())
        t.assign(it + 1, r.lines.end());
    return t;
}

bool tail_holds(const Report &r, const std::string &text)
{
    for (const std::string &l : tail(r))
        if (l.rfind("  [", 0) == 0 && l.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> dumps_in(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strncmp(e->d_name, "olmrake-", 8) == 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Kind {
    const char *kind;
    int exit_code;
    const char *first; // the first line, up to the location when it has one
    bool at_location;
    bool dump;
};

// Every kind: the first line, a stack through the test function, the state
// lines, the debug line in the tail (and not in the log itself), the exit
// code, and a dump only for a real fault.
TEST(CrashReport, EachKindWritesItsReportAndExitsWithItsCode)
{
    const Kind kinds[] = {
        {"segv", 3, "CRASH: access violation writing 0x10 at ", true, true},
        {"abort", 3, "CRASH: abort on thread main", false, false},
        {"fatal", 1, "FATAL: crash test on thread main", false, false},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        std::string dir = om_test_folder(kTest, std::string("kind-") + k.kind);
        om_test_child_s c = om_test_run({OM_CRASH_CHILD, dir, k.kind}, {}, dir + "stderr.txt");
        EXPECT_EQ(c.exit_code, k.exit_code);
        std::string log = om_test_read(dir + "olmrake.log");
        for (const std::string &where : {log, c.err}) {
            Report r = report_of(where);
            ASSERT_FALSE(r.lines.empty()) << where;
            const std::string &first = r.lines[0];
            if (k.at_location) {
                ASSERT_EQ(first.rfind(k.first, 0), 0u) << first;
                std::string rest = first.substr(strlen(k.first));
                ASSERT_NE(rest.find(" on thread main"), std::string::npos) << first;
                expect_location(rest.substr(0, rest.find(" on thread main")), kTestSymbol);
            } else {
                EXPECT_EQ(first, k.first);
            }
            std::vector<std::string> f = frames(r);
            ASSERT_FALSE(f.empty());
            EXPECT_LE(f.size(), 24u);
            bool through_test = false;
            for (const std::string &frame : f)
                if (frame.rfind(kTestSymbol + std::string("+"), 0) == 0) {
                    expect_location(frame, kTestSymbol);
                    through_test = true;
                }
            EXPECT_TRUE(through_test);
            if (strcmp(k.kind, "abort") == 0) { // through the C library: its file name and offset
                bool libc = false;
                for (const std::string &frame : f)
                    libc = libc || std::regex_match(frame, std::regex("libc\\.so\\.6\\+0x[0-9a-f]+"));
                EXPECT_TRUE(libc);
            }
            EXPECT_TRUE(has_line(r, "state: crash child"));
            EXPECT_TRUE(has_line(r, "game thread: not started, 0 frames, 0 vblanks"));
            EXPECT_TRUE(tail_holds(r, kDebugLine));
            EXPECT_TRUE(tail_holds(r, "crash test: " + std::string(k.kind)));
            bool dump_line = false;
            for (const std::string &l : r.lines)
                dump_line = dump_line || l.rfind("minidump: ", 0) == 0;
            EXPECT_EQ(dump_line, k.dump);
        }
        // The debug line reached the ring, not the log's own lines.
        size_t at = log.find(kDebugLine);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(log.compare(log.rfind('\n', at) + 1, 3, "  ["), 0);
        EXPECT_EQ(dumps_in(dir + "crashes").size(), k.dump ? 1u : 0u);
    }
}

// The dump named in the report holds the registers at the fault and the
// stack bytes from the stack pointer up.
TEST(CrashReport, DumpHoldsTheFaultsRegistersAndStack)
{
    std::string dir = om_test_folder(kTest, "dump");
    om_test_child_s c = om_test_run({OM_CRASH_CHILD, dir, "segv"}, {}, dir + "stderr.txt");
    EXPECT_EQ(c.exit_code, 3);
    std::vector<std::string> names = dumps_in(dir + "crashes");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("olmrake-\\d{8}-\\d{6}\\.dmp")));
    Report r = report_of(om_test_read(dir + "olmrake.log"));
    EXPECT_TRUE(has_line(r, "minidump: " + dir + "crashes/" + names[0]));

    std::string d = om_test_read(dir + "crashes/" + names[0]);
    ASSERT_GE(d.size(), 256u);
    struct Header {
        char magic[8];
        uint32_t version, header_size;
        int32_t signal, code;
        uint64_t address, time, thread, base, regs[23], stack_address, stack_size;
    } h;
    static_assert(sizeof h == 256, "header");
    memcpy(&h, d.data(), sizeof h);
    EXPECT_EQ(std::string(h.magic, 8), "OMCRASH1");
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.header_size, 256u);
    EXPECT_EQ(h.signal, SIGSEGV);
    EXPECT_EQ(h.address, 0x10u);
    EXPECT_GT(h.stack_size, 0u);
    EXPECT_EQ(d.size(), 256u + h.stack_size);
    uint64_t rip = h.regs[REG_RIP] - h.base, rsp = h.regs[REG_RSP];
    EXPECT_LE(h.stack_address, rsp);
    EXPECT_GT(h.stack_address + h.stack_size, rsp);
    bool in_test = false;
    for (const NmSymbol &s : nm_symbols())
        in_test = in_test || (s.name == kTestSymbol && rip >= s.address && rip < s.address + s.size);
    EXPECT_TRUE(in_test);
}

TEST(CrashReport, StartKeepsTheTwoNewestDumps)
{
    std::string dir = om_test_folder(kTest, "prune");
    std::string crashes = dir + "crashes/";
    ASSERT_EQ(system(("mkdir -p '" + crashes + "'").c_str()), 0);
    for (const char *n : {"olmrake-20240102-000000.dmp", "olmrake-20230101-120000.dmp", "olmrake-20240101-235959.dmp",
                          "other.dmp"})
        std::ofstream(crashes + n) << "x";
    om_test_child_s c = om_test_run({OM_CRASH_CHILD, dir, "fatal"}, {}, dir + "stderr.txt");
    EXPECT_EQ(c.exit_code, 1);
    EXPECT_EQ(dumps_in(crashes),
              (std::vector<std::string>{"olmrake-20240101-235959.dmp", "olmrake-20240102-000000.dmp"}));
    EXPECT_EQ(om_test_read(crashes + "other.dmp"), "x");
}

// Dumps off (the minidump setting false): no dump line, no file.
TEST(CrashReport, WithoutDumpsTheReportHasNoDumpLine)
{
    std::string dir = om_test_folder(kTest, "nodump");
    om_test_child_s c = om_test_run({OM_CRASH_CHILD, dir, "segv", "nodump", "phase"}, {}, dir + "stderr.txt");
    EXPECT_EQ(c.exit_code, 3);
    Report r = report_of(om_test_read(dir + "olmrake.log"));
    ASSERT_FALSE(r.lines.empty());
    for (const std::string &l : r.lines)
        EXPECT_NE(l.rfind("minidump: ", 0), 0u) << l;
    EXPECT_TRUE(has_line(r, "gpu: drawing, 3 of 5"));
    EXPECT_TRUE(dumps_in(dir + "crashes").empty());
}

// The stack running out still gets its first line and the tail, on the
// alternate stack; then the signal takes its own course.
TEST(CrashReport, StackOverflowGivesTheFirstLineAndTheTail)
{
    std::string dir = om_test_folder(kTest, "overflow");
    om_test_child_s c = om_test_run({OM_CRASH_CHILD, dir, "overflow"}, {}, dir + "stderr.txt");
    EXPECT_EQ(c.signal, SIGSEGV);
    Report r = report_of(om_test_read(dir + "olmrake.log"));
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0].rfind("CRASH: stack overflow at ", 0), 0u) << r.lines[0];
    EXPECT_NE(r.lines[0].find("child_overflow"), std::string::npos) << r.lines[0];
    EXPECT_FALSE(has_line(r, "stack:"));
    EXPECT_TRUE(has_line(r, "state: crash child"));
    EXPECT_TRUE(tail_holds(r, "crash child: overflow"));
    EXPECT_TRUE(dumps_in(dir + "crashes").empty());
}

// Before any log file the report goes to the standard error stream; a crash
// on another thread names that thread.
TEST(CrashReport, OtherThreadWithoutLogFile)
{
    std::string dir = om_test_folder(kTest, "thread");
    om_test_child_s c = om_test_run({OM_CRASH_CHILD, "-", "thread:segv"}, {}, dir + "stderr.txt");
    EXPECT_EQ(c.exit_code, 3);
    Report r = report_of(c.err);
    ASSERT_FALSE(r.lines.empty()) << c.err;
    EXPECT_NE(r.lines[0].find(" on thread worker"), std::string::npos) << r.lines[0];
    EXPECT_TRUE(tail_holds(r, kDebugLine));
}

// The other fatal signals: the cause, the location in the function that
// faulted, a stack; without the crash test's flag the signal then takes its
// own course.
TEST(CrashReport, OtherSignalsNameTheirCauseAndEndByTheSignal)
{
    struct Row {
        const char *kind;
        int signal;
        const char *cause;
        const char *function;
    };
    const Row rows[] = {
        {"ill", SIGILL, "illegal instruction", "child_ill"},
        {"fpe", SIGFPE, "integer divide by zero", "child_fpe"},
        {"bus", SIGBUS, "signal SIGBUS, code 2, address 0x", "child_bus"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        std::string dir = om_test_folder(kTest, std::string("signal-") + r.kind);
        om_test_child_s c = om_test_run({OM_CRASH_CHILD, dir, r.kind}, {}, dir + "stderr.txt");
        EXPECT_EQ(c.signal, r.signal);
        Report rep = report_of(om_test_read(dir + "olmrake.log"));
        ASSERT_FALSE(rep.lines.empty());
        std::string head = "CRASH: " + std::string(r.cause);
        ASSERT_EQ(rep.lines[0].rfind(head, 0), 0u) << rep.lines[0];
        size_t at = rep.lines[0].find(" at ");
        size_t on = rep.lines[0].rfind(" on thread main");
        ASSERT_NE(at, std::string::npos);
        ASSERT_NE(on, std::string::npos);
        std::string symbol;
        for (const NmSymbol &s : nm_symbols())
            if (s.name.find(r.function) != std::string::npos && s.name.find('.') == std::string::npos)
                symbol = s.name; // the function, not its split-off cold part
        expect_location(rep.lines[0].substr(at + 4, on - at - 4), symbol);
        EXPECT_FALSE(frames(rep).empty());
        EXPECT_TRUE(tail_holds(rep, std::string("crash child: ") + r.kind));
        EXPECT_EQ(dumps_in(dir + "crashes").size(), 1u);
    }
}

int g_inner_calls;

// A report started inside a report on the same thread returns at once
// instead of waiting for the lock it holds itself.
size_t state_that_reports_again(char *buf, size_t size)
{
    g_inner_calls++;
    om_crash_fatal("inner report");
    return (size_t)snprintf(buf, size, "state: outer\n") < size ? strlen(buf) : 0;
}

// FATAL reports redact their message, release the lock for the next one,
// and survive a report from inside themselves.
TEST(CrashFatal, RedactsReleasesTheLockAndIgnoresAReportInsideIt)
{
    setenv("USERPROFILE", "/home/pat", 1);
    static char arg0[] = "test_crash";
    static char *argv[] = {arg0, nullptr};
    om_log_init(1, argv);
    std::string dir = om_test_folder(kTest, "fatal-inproc");
    std::string path = dir + "report.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    om_crash_sink(fd, false);
    om_crash_phase("uploading textures", 0, 0);
    om_crash_fatal("no disc in /home/pat/disc");
    om_crash_on_state(state_that_reports_again);
    om_crash_fatal("second");
    om_crash_on_state(nullptr);
    om_crash_phase(nullptr, 0, 0);
    om_crash_sink(-1, true);
    close(fd);
    std::vector<std::string> fatal;
    for (const std::string &l : report_of(om_test_read(path)).lines)
        if (l.rfind("FATAL: ", 0) == 0 || l.rfind("state: ", 0) == 0 || l.rfind("gpu: ", 0) == 0)
            fatal.push_back(l);
    EXPECT_EQ(fatal, (std::vector<std::string>{"FATAL: no disc in %USERPROFILE%/disc on thread main",
                                               "gpu: uploading textures", "FATAL: second on thread main",
                                               "state: outer", "gpu: uploading textures"}));
    EXPECT_EQ(g_inner_calls, 1);
}

TEST(CrashSymbol, NamesOnlyTheProgramsOwnFunctions)
{
    om_crash_install();
    uintptr_t off = 99;
    const char *name = om_crash_symbol((uintptr_t)&om_crash_install + 3, &off);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "_Z16om_crash_installv");
    EXPECT_EQ(off, 3u);
    EXPECT_EQ(om_crash_symbol((uintptr_t)&strlen, &off), nullptr);
    EXPECT_EQ(om_crash_symbol(0x10, &off), nullptr);
}

} // namespace
