// The engine file layer over a private host0 folder, for fuzz drivers whose
// code under test takes file names: each input is written to one file there.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/data/om_vfs.h"
#include "port/host/sdl3/om_sdl3.h"
#include "sdk/sceio.h"

namespace fuzz_host0 {

// The engine's fatal error, thrown out of the code under test by on_fatal
// (handed to om_game_on_fatal around each input) and caught by the driver.
struct fatal_s {};

inline void on_fatal(const char *)
{
    throw fatal_s{};
}

inline void quiet(void *, int, int, const char *) {}

inline om_vfs_s vfs;
inline std::string dir;

// Once per process: a fresh folder below $OM_TEST_TMP (or /tmp) as device 0,
// and the engine's and SDL's logs silenced.
inline void setup(const char *who)
{
    if (!dir.empty())
        return;
    const char *base = getenv("OM_TEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/" + who + "-XXXXXX";
    if (base)
        system(("mkdir -p '" + std::string(base) + "'").c_str());
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        abort();
    dir = std::string(name.data()) + "/";
    vfs.host0 = SDL_strdup(dir.c_str());
    om_test_services_files();
    om_shim_file_init(&vfs);
    KaErrorLogInit();
    kafile_buffering_enabled = 0;
    kafile_try_packed = 0;
    curr_dat = nullptr;
    KaFileInitEx(0, 0);
    kafile_deviceid = 0;
    working_dir[0] = '\0';
    SDL_SetLogOutputFunction(quiet, nullptr);
    allow_printf = 0;
}

// Writes the bytes as the file the engine finds under `name` (upper case on
// the device).
inline void file(const char *name, const void *bytes, size_t size)
{
    std::string path = dir;
    for (const char *c = name; *c; c++)
        path += (*c >= 'a' && *c <= 'z') ? (char)(*c - 'a' + 'A') : *c;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(bytes, 1, size, f) != size)
        abort();
    fclose(f);
}

} // namespace fuzz_host0
