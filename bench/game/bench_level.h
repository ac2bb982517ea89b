// The game benchmarks' level: the terrain benchmark's height field of
// 20,000 polygons, written by the terrain tests' writer and made current,
// with the fuzz host's real heap and assets. Include after defining
// OM_TEST_SERVICES_HEAP and OM_TEST_SERVICES_ASSETS.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#include "tests/fuzz/fuzz_host0.h"

struct BenchTerrainLevel {
    std::vector<uint8_t> buf = std::vector<uint8_t>(16u << 20);
    explicit BenchTerrainLevel(const char *name)
    {
        fuzz_host0::setup(name);
        om_test_services_real_heap();
        om_test_services_real_assets();
        // The units this build lacks are stub sites: they go on.
        om_stub_set_continue(true);
        KaTrigInit();
        std::string out = fuzz_host0::dir + "LEVEL.TER";
        std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tests/gamelib/terrain/terfile.py' fixture bench '" +
                          out + "'";
        if (system(cmd.c_str()) != 0)
            abort();
        void *cursor = (void *)(((uintptr_t)buf.data() + 15) & ~(uintptr_t)15);
        TerrainSetType *set = terraininit(0, &cursor, buf.data() + buf.size(), 0, "level", nullptr, 0);
        if (!set)
            abort();
        TerrainSetCur(set);
    }
};
