// The generator refuses tables that would give wrong maps or converters, and
// says which row or field is at fault.
#include <gtest/gtest.h>

#include <fstream>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string tmp_dir(const std::string &name)
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/test_gen";
    mkdir(dir.c_str(), 0755);
    dir += "/" + name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/kacore'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return dir;
}

void put(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// Runs the generator; returns its exit status and its standard error.
int gen(const std::string &dir, std::string *err)
{
    std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tools/gen/om_gen.py' --root '" + dir +
                      "' --units kacore --port-list '" + dir + "/ports.tsv' --addresses '" + dir +
                      "/addr.tsv' --catalogue '" + dir + "/cat.toml' --out '" + dir + "/out' 2>'" + dir + "/err'";
    int rc = system(cmd.c_str());
    std::ifstream f(dir + "/err");
    err->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Case {
    const char *name;
    const char *unit;    // kacore/kafile.cpp
    const char *ports;
    const char *addr;
    const char *header;  // rec.h
    const char *types;   // the catalogue's types
    const char *message; // expected in the error, or null for success
};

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
};

} // namespace

TEST(Gen, RefusesBadTables)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = tmp_dir(c.name);
        put(dir + "/kacore/kafile.cpp", c.unit);
        put(dir + "/ports.tsv", c.ports);
        put(dir + "/addr.tsv", c.addr);
        put(dir + "/rec.h", c.header);
        put(dir + "/cat.toml", std::string("headers = [\"rec.h\"]\ntypes = [") + c.types + "]\n");
        std::string err;
        int rc = gen(dir, &err);
        if (!c.message) {
            EXPECT_EQ(rc, 0) << err;
            continue;
        }
        EXPECT_EQ(rc, 1) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}
