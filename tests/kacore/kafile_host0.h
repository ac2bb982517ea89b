// Fixture files for the engine-core tests, served by the real file layer: the
// "host0:" device's folder is a temp folder of the running test case, and the
// engine names its files in upper case there.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "kacore/kafile.h"
#include "port/data/om_vfs.h"
#include "sdk/sceio.h"

namespace kafile_host0 {

inline om_vfs_s vfs;
inline std::string dir;

// Makes $OM_TEST_TMP/<suite>/<fixture>.<case>/ the host0 folder and the
// device 0 the current one; returns the folder (with its separator). The
// fixture is part of the name: programs that share a suite folder run side
// by side under ctest, and two cases of one name would empty each other's.
inline std::string setup(const char *suite)
{
    const char *base = getenv("OM_TEST_TMP");
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::string(base ? base : "/tmp") + "/" + suite + "/" + t->test_suite_name() + "." + t->name() + "/";
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    SDL_free(vfs.host0);
    vfs = {};
    vfs.host0 = SDL_strdup(dir.c_str());
    om_test_services_files();
    om_shim_file_init(&vfs);
    kafile_deviceid = 0;
    working_dir[0] = '\0';
    return dir;
}

inline std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

// Writes bytes as the host file behind the engine name; returns the name.
inline std::string file(const std::string &name, const std::string &bytes)
{
    std::string path = dir + upper(name);
    size_t slash = path.rfind('/');
    EXPECT_EQ(system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f) << path;
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return name;
}

inline std::string read(const std::string &name)
{
    std::string out;
    FILE *f = fopen((dir + upper(name)).c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

} // namespace kafile_host0
