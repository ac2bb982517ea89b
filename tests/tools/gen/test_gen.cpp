// The generator refuses tables that would give wrong maps or converters, and
// says which row or field is at fault; it regenerates only what an edit
// touches; and what it declares has the types the units gave.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

namespace {

// Gives a case a fresh tree: whatever an earlier run left under this name is removed, then kacore/
// and game/, the two unit folders that gen() names, are made. The name goes into a shell command
// inside single quotes, so it may hold spaces ("bad row") but no single quote.
std::string tmp_dir(const std::string &name)
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/test_gen";
    // The result is ignored because the folder may be there from an earlier case; the status of
    // the command below is what counts.
    mkdir(dir.c_str(), 0755);
    dir += "/" + name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/kacore' '" + dir + "/game'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return dir;
}

void put(const std::string &path, const std::string &text)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the generator reads it from another process. Old contents are replaced, which lets a
    // step rewrite a file in place.
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so checks for a missing text pass on it
// and checks for a present one fail.
std::string slurp(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the generator over the units of kacore/ and game/; returns its exit
// status and its standard error.
int gen(const std::string &dir, std::string *err, const std::string &mode = "")
{
    // The mode goes in unquoted because it can hold several arguments; a caller quotes the paths
    // inside it. Only standard error is redirected, into the tree itself.
    std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tools/gen/om_gen.py' --root '" + dir +
                      "' --units kacore game --port-list '" + dir + "/ports.tsv' --addresses '" + dir +
                      "/addr.tsv' --catalogue '" + dir + "/cat.toml' --out '" + dir + "/gen/port/data' " + mode +
                      " 2>'" + dir + "/err'";
    int rc = system(cmd.c_str());
    *err = slurp(dir + "/err");
    // A run that did not exit normally gives -1, which matches neither the 0 nor the 1 that the
    // tests expect.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// One set of input tables and the outcome it must have. Each text is written to its file even when
// empty, and the last two fields have defaults so that most rows can stop at the message.
struct Case {
    const char *name;
    const char *unit;    // kacore/kafile.cpp
    // Tab-separated rows: a stub row has unit, reason and declaration, a unit row has unit, reason
    // and the number of stubs.
    const char *ports;
    // Tab-separated rows of kind, unit, name and address; a data row goes on with the size in
    // bytes.
    const char *addr;
    const char *header;  // rec.h
    // Pasted between the brackets of the types list, so each entry brings its own TOML quotes.
    const char *types;   // the catalogue's types
    // Only a part of the error text, looked up anywhere in it.
    const char *message; // expected in the error, or null for success
    // Written after the types line, because a table such as [data_pointers] would otherwise take
    // in the top-level keys that follow it.
    const char *tail = "";  // the rest of the catalogue
    // Written for every case, but named only by the rows whose tail lists it under headers.
    const char *plain = ""; // plain.h, a header read for the host only
};

// Some rows without a message are the accepted neighbours of refused ones: int T[4] passes with 16
// bytes and fails with 12, and a unit may have fewer stub rows than it counts but not more. In the
// overlap row kacore/kafile reaches from 0x100 to 0x200, and C of game/x at 0x180 falls inside.
// The names also serve as folder names, so they hold no slash.
const Case cases[] = {
    {"empty", "", "", "", "", "", nullptr},
    {"two addresses for one function", "int A(void) { return 0; }\n", "",
     "func\tkacore/kafile\tA\t0x100\nfunc\tkacore/kafile\tA\t0x104\n", "", "", "kacore/kafile/A has two addresses"},
    {"two functions at one address", "int A(void) { return 0; }\nint B(void) { return 1; }\n", "",
     "func\tkacore/kafile\tA\t0x100\nfunc\tkacore/kafile\tB\t0x100\n", "", "",
     "have the same retail address 0x00000100"},
    {"overlapping units", "int A(void) { return 0; }\nint B(void) { return 1; }\n",
     "stub\tgame/x\tdead unit\tvoid C(void)\n",
     "func\tkacore/kafile\tA\t0x100\nfunc\tkacore/kafile\tB\t0x200\nfunc\tgame/x\tC\t0x180\n", "", "",
     "the address ranges of kacore/kafile and game/x overlap"},
    {"address of nothing", "", "", "func\tkacore/kafile\tGone\t0x100\n", "", "",
     "names kacore/kafile/Gone, which no unit or port list has"},
    {"bad row", "", "", "func\tkacore/kafile\n", "", "", "addr.tsv:1: expected"},
    {"unknown reason", "", "stub\tgame/x\tno reason\tvoid C(void)\n", "", "", "", "unknown stub reason 'no reason'"},
    {"stub with a body", "int A(void) { return 0; }\n", "stub\tkacore/kafile\tdead unit\tint A(void)\n", "", "", "",
     "kacore/kafile/A has a body; it cannot also be a stub"},
    {"long differs", "", "", "", "struct r_s { long n; };\n", "\"struct r_s\"",
     "r_s.n: long is 4 bytes on the console and 8 on the host"},
    {"union needs a choice", "", "", "", "union u_u { void *p; int i; };\n", "\"union u_u\"",
     "union u_u has members that differ between the layouts"},
    {"unknown type", "", "", "", "", "\"Missing\"", "record type 'Missing' is not defined"},
    {"retail size of a global", "int T[4];\n", "", "data\tkacore/kafile\tT\t0x400\t12\n", "", "",
     "gives kacore/kafile/T 12 bytes; its type has 4 x 4"},
    {"global of the right size", "int T[4];\n", "", "data\tkacore/kafile\tT\t0x400\t16\texe\n", "", "", nullptr},
    {"stub reason differs from its unit row", "", "unit\tgame/x\tdead unit\t2\nstub\tgame/x\teditor unit\tvoid C(void)\n",
     "", "", "", "ports.tsv:2: the stubs of game/x have the reason 'dead unit'"},
    {"more stubs than the unit row counts", "",
     "unit\tgame/x\tdead unit\t1\nstub\tgame/x\tdead unit\tvoid C(void)\nstub\tgame/x\tdead unit\tvoid D(void)\n", "",
     "", "", "ports.tsv:3: game/x has 2 stub rows; its unit row (", },
    {"fewer stubs than the unit row counts", "", "unit\tgame/x\tdead unit\t3\nstub\tgame/x\tdead unit\tvoid C(void)\n",
     "", "", "", nullptr},
    {"unit row without a count", "", "unit\tgame/x\tdead unit\tmany\n", "", "", "", "ports.tsv:1: expected"},
    {"stub of a function another unit defines", "int A(void) { return 0; }\n", "stub\tgame/x\tdead unit\tint A(void)\n", "",
     "", "", "game/x/A is a stub, but kacore/kafile defines it"},
    {"unknown data pointer group", "", "", "", "", "", "[data_pointers] has no group others",
     "[data_pointers]\nothers = [\"u8\"]\n"},
    {"data pointer to a record with no layout", "", "", "", "struct r_s;\n", "", "record type 'r_s' is not defined",
     "[data_pointers]\nrecords = [\"r_s\"]\n"},
    {"plain data pointer that is not plain", "", "", "", "struct p_s { int *q; };\n", "",
     "[data_pointers] plain: struct p_s differs between the layouts",
     "[data_pointers]\nplain = [\"p_s\"]\n"},
    {"host-only plain data pointer with a pointer", "", "", "", "", "",
     "[data_pointers] plain: q_s has a field that is not a fixed-size number",
     "[data_pointers]\nheaders = [\"plain.h\"]\nplain = [\"q_s\"]\n", "struct q_s { int k; long n; };\n"},
    {"host-only plain data pointer", "", "", "", "", "", nullptr,
     "[data_pointers]\nheaders = [\"plain.h\"]\nplain = [\"q_s\"]\n", "struct q_s { int k; short s[2]; double d; };\n"},
    {"pointer to an unlisted pointee", "", "", "", "", "", "[data_pointers] pointers: 's8 *' must be",
     "[data_pointers]\npointers = [\"s8 *\"]\n"},
};

} // namespace

TEST(Gen, RefusesBadTables)
{
    for (const Case &c : cases) {
        // Names the row in any failure below, as all rows share the same lines.
        SCOPED_TRACE(c.name);
        std::string dir = tmp_dir(c.name);
        put(dir + "/kacore/kafile.cpp", c.unit);
        put(dir + "/ports.tsv", c.ports);
        put(dir + "/addr.tsv", c.addr);
        put(dir + "/rec.h", c.header);
        put(dir + "/plain.h", c.plain);
        // The types "Missing" with their quotes become types = ["Missing"], and an empty text
        // becomes an empty list.
        put(dir + "/cat.toml", std::string("headers = [\"rec.h\"]\ntypes = [") + c.types + "]\n" + c.tail);
        std::string err;
        int rc = gen(dir, &err);
        // Leaving here also keeps the null message away from the search below, which needs a real
        // string.
        if (!c.message) {
            EXPECT_EQ(rc, 0) << err;
            continue;
        }
        // Python also exits with 1 on an uncaught exception, so the status alone does not prove a
        // refusal; the message check below does.
        EXPECT_EQ(rc, 1) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// Stubs the port list cannot name yet and stub sites without an address
// are release data: the generator goes on and says what waits for the
// retail unit maps, unit by unit.
TEST(Gen, SaysWhatWaitsForTheRetailUnitMaps)
{
    // Both rows run on the same port list and differ only in the address table.
    struct Row {
        const char *name;
        const char *addr;
        const char *rows_note;  // expected, or null when every stub has its row
        const char *sites_note; // likewise for the addresses
    } rows[] = {
        {"no addresses", "",
         "om_gen: 3 of the 4 stubs that the unit rows count have no stub row: only the retail unit maps name them "
         "(game/x 2, game/y 1)",
         "om_gen: 1 stub sites report the retail address 0"},
        {"the stub at its address", "func\tgame/x\tC\t0x100\n", "(game/x 2, game/y 1)", nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string dir = tmp_dir(r.name);
        put(dir + "/kacore/kafile.cpp", "");
        // The unit rows count 3 + 1 = 4 stubs and one stub row names C, so 3 have no row: 3 - 1 =
        // 2 in game/x and 1 - 0 = 1 in game/y.
        put(dir + "/ports.tsv", "unit\tgame/x\tdead unit\t3\nstub\tgame/x\tdead unit\tvoid C(void)\n"
                                "unit\tgame/y\teditor unit\t1\n");
        // C is the only stub with a row, so giving it an address leaves no stub site at address 0
        // and the second note must vanish.
        put(dir + "/addr.tsv", r.addr);
        put(dir + "/rec.h", "");
        put(dir + "/plain.h", "");
        put(dir + "/cat.toml", "headers = [\"rec.h\"]\ntypes = []\n");
        std::string err;
        // The notes come on standard error although the run succeeds, so the status must be
        // checked apart from the text.
        ASSERT_EQ(gen(dir, &err), 0) << err;
        EXPECT_NE(err.find(r.rows_note), std::string::npos) << err;
        if (r.sites_note)
            EXPECT_NE(err.find(r.sites_note), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("retail address 0"), std::string::npos) << err;
    }
}

namespace {

// Modification time in nanoseconds, 0 for a missing file.
long long mtime(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // Whole seconds would not do, since two runs of the generator can fall within the same second.
    return (long long)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}

// The header step further down repeats these declarations and adds just a comment line, so the
// unit must be parsed again while its map text stays the same.
const char kafile_h[] = "#pragma once\nint KaFileOpen(const char *path);\nextern int KaFileCount;\n";
const char kafile_cpp[] = "#include \"kacore/kafile.h\"\nint KaFileCount;\nint KaFileOpen(const char *) { return 1; }\n";

} // namespace

// An edit reruns the parse of the unit it touches only, and rewrites only the
// outputs whose text changes; a table edit reaches every unit's map without a
// parse.
TEST(Gen, RegeneratesOnlyWhatAnEditTouches)
{
    // All steps work on this one tree, since each needs the outputs that the run before it left.
    std::string dir = tmp_dir("regenerate");
    put(dir + "/kacore/kafile.h", kafile_h);
    put(dir + "/kacore/kafile.cpp", kafile_cpp);
    put(dir + "/game/bug.cpp", "int BugUpdate(void) { return 0; }\nint BugLives;\n");
    put(dir + "/ports.tsv", "");
    put(dir + "/addr.tsv", "");
    put(dir + "/cat.toml", "");
    std::string err;
    // The first run makes every output and is the baseline for the steps.
    ASSERT_EQ(gen(dir, &err), 0) << err;
    // The slash of a unit's name becomes an underscore in its file names. A new time on the scan
    // file stands for a parse of the unit, one on the .cpp file for a rewritten map.
    const std::string units = dir + "/gen/port/data/units/";
    const std::string kmap = units + "om_unit_kacore_kafile.cpp", kscan = units + "kacore_kafile.scan.json";
    const std::string bmap = units + "om_unit_game_bug.cpp", bscan = units + "game_bug.scan.json";
    const std::string index = dir + "/gen/port/data/om_units_index.cpp";
    // mtime() gives 0 for a missing file, and two zeros would pass below as "not rewritten", so
    // the outputs must exist first.
    ASSERT_NE(mtime(kmap), 0);
    ASSERT_NE(mtime(bscan), 0);

    // One edit and which outputs the next run must rewrite: scan and map of each unit, then the
    // index of the units.
    struct Step {
        const char *what;
        const char *file; // rewritten with text
        const char *text;
        bool kacore_parsed, kacore_map, bug_parsed, bug_map, index;
    };
    // The steps build on each other, so their order matters. The body edit keeps the BugCount that
    // the step before added, so only the body differs: bug is parsed again but its map stays. The
    // address step changes bug's map and the index while both scan files stay as they are.
    const Step steps[] = {
        {"nothing changed", nullptr, nullptr, false, false, false, false, false},
        {"a new global in one unit", "/game/bug.cpp", "int BugUpdate(void) { return 0; }\nint BugLives;\nint BugCount;\n",
         false, false, true, true, false},
        {"a body edit", "/game/bug.cpp", "int BugUpdate(void) { return 1; }\nint BugLives;\nint BugCount;\n", false,
         false, true, false, false},
        {"an address for one function", "/addr.tsv", "func\tgame/bug\tBugUpdate\t0x100\n", false, false, false, true,
         true},
        {"a header of one unit", "/kacore/kafile.h", "#pragma once\n// the file layer\nint KaFileOpen(const char *path);"
                                                     "\nextern int KaFileCount;\n", true, false, false, false, false},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        // Taken before the edit and anew for each step, so a step is measured against the state
        // that the one before it left.
        long long k0 = mtime(kscan), km = mtime(kmap), b0 = mtime(bscan), bm = mtime(bmap), ix = mtime(index);
        if (st.file)
            put(dir + st.file, st.text);
        ASSERT_EQ(gen(dir, &err), 0) << err;
        // The comparison works both ways: a needless rewrite fails just as a missing one does.
        EXPECT_EQ(mtime(kscan) != k0, st.kacore_parsed);
        EXPECT_EQ(mtime(kmap) != km, st.kacore_map);
        EXPECT_EQ(mtime(bscan) != b0, st.bug_parsed);
        EXPECT_EQ(mtime(bmap) != bm, st.bug_map);
        EXPECT_EQ(mtime(index) != ix, st.index);
    }
    // BugCount came in with the second step, so the map must still hold it after the later runs.
    EXPECT_NE(slurp(bmap).find("(void *)&BugCount"), std::string::npos);

    // What the build tool reruns a unit's step for: its own source and
    // headers and the tables, not the other units.
    std::string deps_cmd = "--mode unit --unit kacore/kafile --source '" + dir + "/kacore/kafile.cpp' --depfile '" +
                           dir + "/kafile.d'";
    // Runs the step of a single unit, with a dependency file as an extra output.
    ASSERT_EQ(gen(dir, &err, deps_cmd), 0) << err;
    std::string deps = slurp(dir + "/kafile.d");
    // Searching backwards from position 0 tests for a prefix: the rule must begin with the unit's
    // map as its target.
    EXPECT_EQ(deps.rfind(kmap + ": ", 0), 0u) << deps;
    for (const char *want : {"/kacore/kafile.cpp", "/kacore/kafile.h", "/ports.tsv", "/addr.tsv", "/om_layouts.json"})
        EXPECT_NE(deps.find(want), std::string::npos) << want << "\n" << deps;
    // Without a leading slash this also catches the other unit's map, om_unit_game_bug.cpp.
    EXPECT_EQ(deps.find("bug.cpp"), std::string::npos) << deps;
}

// The maps declare every function and global with the type its unit gave it,
// so that a link-time optimised build finds no two declarations that differ.
TEST(Gen, DeclaresWhatTheUnitsDefineWithTheirOwnTypes)
{
    std::string dir = tmp_dir("types");
    // KaFileRead is declared here but the source defines only KaFileRead__retail, and KaFileGone
    // has no body at all.
    put(dir + "/kacore/kafile.h", "#pragma once\n#include <stdint.h>\n"
                                  "typedef struct kafilepos_s { int32_t key, pos; } kafilepos_s;\n"
                                  "extern kafilepos_s *KaFilePos;\n"
                                  "int KaFileOpen(const char *path);\n"
                                  "extern \"C\" int KaFileRead(int fd);\n"
                                  "extern \"C\" int KaFileRead__retail(int fd);\n"
                                  "void KaFileGone(int mode);\n");
    // The hard part is what no header offers: kafilecache_s exists only in this source, yet an
    // array, a pointer and a parameter use it. The extern on KaFileTable gives the const array
    // external linkage, without which another file could not refer to it.
    put(dir + "/kacore/kafile.cpp",
        "#include \"kacore/kafile.h\"\n"
        "struct kafilecache_s { int32_t key; double when; kafilepos_s at; };\n"
        "kafilecache_s KaFileCache[3];\n"   // a record only the unit defines, in an array
        "kafilecache_s *KaFileLast;\n"
        "extern const int16_t KaFileTable[4] = {1, 2, 3, 4};\n"
        "int (*KaFileHook)(int);\n"
        "kafilepos_s *KaFilePos;\n"
        "long long KaFileTotal;\n"          // declared by no header
        "int KaFileOpen(const char *) { return 0; }\n"
        "extern \"C\" int KaFileRead__retail(int fd) { return fd; }\n"
        "int KaFileSum(int x, kafilecache_s *c) { return x + (c ? 1 : 0); }\n"
        "extern \"C\" float KaFileRate(void) { return 1.0f; }\n");
    // KaFileGone has no body in the unit, so the port list has to name it as a stub; it still gets
    // an address below.
    put(dir + "/ports.tsv", "stub\tkacore/kafile\tdead unit\tvoid KaFileGone(int mode)\n");
    // KaFileRead is listed under its plain name, not under the __retail name that the unit
    // defines.
    put(dir + "/addr.tsv", "func\tkacore/kafile\tKaFileOpen\t0x100\nfunc\tkacore/kafile\tKaFileRead\t0x140\n"
                           "func\tkacore/kafile\tKaFileSum\t0x180\nfunc\tkacore/kafile\tKaFileRate\t0x1c0\n"
                           "func\tkacore/kafile\tKaFileGone\t0x200\n");
    put(dir + "/cat.toml", "");
    std::string err;
    ASSERT_EQ(gen(dir, &err), 0) << err;
    // With -flto the objects carry their type information to the link, where -Wodr compares the
    // declarations of both files and -Werror turns a difference into a failure. The link is
    // partial (-r -nostdlib), so a missing main or an undefined function does not matter. The
    // second command appends to err, which keeps the messages of the first.
    std::string cc = "cd '" + dir + "' && g++ -std=c++17 -flto -c -I. -Igen -I'" OM_SOURCE_DIR "' kacore/kafile.cpp "
                     "gen/port/data/units/om_unit_kacore_kafile.cpp 2>err && "
                     "g++ -flto -Wodr -Werror -r -nostdlib kafile.o om_unit_kacore_kafile.o -o all.o 2>>err";
    EXPECT_EQ(system(cc.c_str()), 0) << slurp(dir + "/err");
}
