// Terrain files for the tests, written by terfile.py from the format, and
// a terrain set loaded from them through the engine file layer.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#include "tests/port/assets/console_image.h"

namespace terfix {

inline const std::string script = std::string(OM_SOURCE_DIR) + "/tests/gamelib/terrain/terfile.py";

inline std::string slurp(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// Runs terfile.py with the arguments (a JSON level description, when given, on stdin);
// returns what it wrote to OUT.
inline std::string run(const std::string &args, const std::string &out, const std::string &stdin_text = "")
{
    std::string cmd = "/usr/bin/python3 '" + script + "' " + args + " '" + out + "'";
    FILE *p = popen(cmd.c_str(), "w");
    EXPECT_TRUE(p) << cmd;
    if (!p)
        return "";
    fwrite(stdin_text.data(), 1, stdin_text.size(), p);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return slurp(out);
}

// The bytes of a terrain file from a JSON description.
inline std::string spec(const std::string &json, const std::string &tmp)
{
    return run("write -", tmp + "spec.ter", json);
}

// A scene of n enabled instances at the origin.
struct Scene {
    kagscn_s scene{};
    std::vector<kainstance_s> inst;
    explicit Scene(int n = 0) : inst((size_t)(n > 0 ? n : 1))
    {
        for (kainstance_s &i : inst) {
            i = kainstance_s{};
            for (int k = 0; k < 16; k++)
                i.mtx.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
            i.flags.bits = KAINST_ENABLED;
        }
        scene.numinstances = n;
        scene.instances = inst.data();
    }
};

class TerrainTest : public console_image::LoaderTest {
protected:
    std::vector<uint8_t> buf = std::vector<uint8_t>(8u << 20);
    std::string tmp;
    void *cursor = nullptr;

    void SetUp() override
    {
        console_image::LoaderTest::SetUp();
        tmp = kafile_host0::dir;
        static bool trig;
        if (!trig) {
            KaTrigInit();
            trig = true;
        }
        // The hub gem's walls, which every wall-spline test asks first, are a
        // stub site until they are built.
        om_stub_set_continue(true);
        noterraininit();
    }
    uint8_t *base() { return (uint8_t *)(((uintptr_t)buf.data() + 15) & ~(uintptr_t)15); }
    // Loads name.ter (written from bytes) as the set in force.
    TerrainSetType *load(const std::string &name, const std::string &bytes, kagscn_s *scene = nullptr)
    {
        kafile_host0::file(name + ".ter", bytes);
        cursor = base();
        TerrainSetCur((TerrainSetType *)cursor);
        TerrainSetType *set = terraininit(0, &cursor, base() + buf.size() - 16, 0, name.c_str(), scene, 0);
        return set;
    }
    std::string error(const std::string &name, const std::string &bytes, kagscn_s *scene = nullptr)
    {
        return console_image::fatal_of([&] { load(name, bytes, scene); });
    }
};

// A running FNV-1a digest of answers, so a whole run of them can be
// compared with the digest the old code gave.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void *p, size_t n)
    {
        const uint8_t *b = (const uint8_t *)p;
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    void f(float x) { bytes(&x, 4); }
    void v(const kavec_s &x) { f(x.x), f(x.y), f(x.z); }
    void i(int64_t x) { bytes(&x, 8); }
};

} // namespace terfix
