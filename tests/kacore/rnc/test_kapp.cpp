// KaPPGetSize: the unpacked size of packed files, the size of any other
// file, and the handle's position left where it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kacore/kafile.h"
#include "kacore/rnc.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/port/data/rnc/rnc_packer.h"

namespace {

// Writes a fixture file into the host0 folder and opens it through the
// engine file layer.
int open_fixture(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string n = kafile_host0::file(name, std::string(bytes.begin(), bytes.end()));
    return KaFileOpen(n.c_str(), 0);
}

}  // namespace

TEST(KaPPGetSize, PackedPlainAndShortFiles)
{
    kafile_host0::setup("test_kapp");
    std::vector<uint8_t> plain(5000, 'q');
    std::vector<uint8_t> packed = rnc_pack(plain.data(), plain.size());
    std::vector<uint8_t> hundred(100, 7);
    std::vector<uint8_t> method1 = packed;
    method1[3] = 1;
    // The signature alone, too short for the size field.
    std::vector<uint8_t> stub = {'R', 'N', 'C', 2, 0, 0, 1};
    struct {
        const char *name;
        const std::vector<uint8_t> *bytes;
        int size;
    } rows[] = {
        {"packed.rnc", &packed, 5000},
        {"plain.bin", &hundred, 100},
        {"method1.rnc", &method1, (int)method1.size()},
        {"stub.rnc", &stub, 7},
    };
    for (auto &r : rows) {
        int h = open_fixture(r.name, *r.bytes);
        ASSERT_NE(h, 0) << r.name;
        EXPECT_EQ(KaFileSeek(h, 3, 0), 3);
        EXPECT_EQ(KaPPGetSize(h), r.size) << r.name;
        EXPECT_EQ(KaFileSeek(h, 0, 1), 3) << r.name << ": the position moved";
        KaFileClose(h);
    }
}
