// A data folder holding an imported fixture disc, checked against a fixture
// manifest that the modes use in place of the built-in ones; and the capture
// of what a mode writes to the standard streams.
#pragma once

#include <functional>
#include <string>

#include "tests/port/data/fixture/om_fixture.h"

struct om_boot_fixture_s {
    fx_manifest_s manifest;
    std::string data; // ends in "/"
    std::string tree; // the disc's files
};

// Builds the disc tree, its ISO image and imports it into <tmp>/data/.
// region: "PAL" or "NTSC"; add, when given, puts more files into the tree
// before the image is made. False (with a gtest failure) when the import fails.
bool om_boot_fixture(om_boot_fixture_s *fx, const std::string &name, const char *region = "PAL",
                     const std::function<void(const std::string &tree)> &add = {});

// Sends descriptors 1 and 2 to files until om_capture_end, which returns
// what each received.
struct om_capture_s {
    int saved_out, saved_err;
    std::string out_path, err_path;
    std::string out, err;
};
void om_capture_begin(om_capture_s *c, const std::string &folder);
void om_capture_end(om_capture_s *c);

// SDL_Quit unloads EGL and the Mesa driver, and with them the globals that
// still point at the driver's one-time allocations: the leak checker would
// report those as leaks of unknown modules. Call once a window is open:
// every library loaded then stays resident.
void om_pin_loaded_libraries(void);
