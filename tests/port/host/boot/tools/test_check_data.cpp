// The data check on fixture discs holding the image fixture's executable and
// the boot's tables set to the fixture's: every failure it finds ends with
// 1, a build that cannot make an image with 2, a whole check with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/data/om_import.h"
#include "port/host/boot/om_boot.h"
#include "port/host/om_hz.h"
#include "port/host/boot/om_tools.h"
#include "tests/port/data/fixture/om_fixture.h"
#include "tests/port/data/image/om_image_fixture.h"
#include "tests/port/host/boot/check/om_run_fork.h"

namespace {

struct disc_s {
    fx_manifest_s manifest;
    std::string data;
};

// A disc of SYSTEM.CNF and the executable, imported under the label.
void make_disc(disc_s *d, const std::string &name, const char *label, bool usa)
{
    std::string dir = fx_tmp("test_check_data/" + name), root = dir + "root/";
    fx_write(root + "SYSTEM.CNF", fx_cnf("SLES_591.47", "1.03", "PAL"));
    std::vector<uint8_t> elf = fx_elf(usa);
    fx_write(root + "SLES_591.47", std::string(elf.begin(), elf.end()));
    fx_manifest(&d->manifest, root, label);
    fx_iso(root, dir + "game.iso");
    d->data = dir + "data/";
    ASSERT_EQ(om_import_disc_with((dir + "game.iso").c_str(), d->data.c_str(), d->manifest.list), 0);
}

TEST(CheckData, FailuresEndWithOneAndAWholeCheckWithZero)
{
    disc_s pal, usa;
    ASSERT_NO_FATAL_FAILURE(make_disc(&pal, "pal", "PAL v1.03", false));
    ASSERT_NO_FATAL_FAILURE(make_disc(&usa, "usa", "USA v1.00", true));
    const std::string hz = "60 Hz table: " + std::to_string(om_hz_patch_count) + " values not retail's\n";
    struct case_s {
        const char *what;
        const disc_s *disc;
        fx_opts opts;
        bool tables;
        int code;
        std::vector<std::string> out; // lines the output holds, in order
        const char *err;              // the start of the standard error
    };
    fx_opts plain, bad, other;
    bad.bad_root = true;
    other.copied_root = false; // the roots that only the PAL v1.03 executable fills
    other.converted_root = false;
    const case_s cases[] = {
        // The fixture keeps one definition that converts back differently.
        {"a definition that does not convert back", &pal, plain, true, 1, {"round trip: "},
         "Varlodex: Olmrake: the data image does not convert back to the ELF\n"},
        {"a root that does not build", &pal, bad, true, 1, {}, "Varlodex: Olmrake: data image: BadNode.next: "},
        {"the other release, without the round trip", &usa, other, true, 0,
         {"USA v1.00: the data image without the PAL v1.03 ELF\n", hz}, ""},
        {"the other release and a root it cannot fill", &usa, plain, true, 1, {},
         "Varlodex: Olmrake: data image: ImgCopy needs the PAL v1.03 ELF's bytes"},
        {"a build without tables", &pal, plain, false, 2, {}, "Varlodex: Olmrake: no data image: this build has no release tables\n"},
    };
    for (const case_s &c : cases) {
        std::string dir = fx_tmp("test_check_data/run");
        om_fork_result_s r = om_fork_run(dir, [&] {
            om_tool_manifests = c.disc->manifest.list;
            om_boot_image_tables = c.tables ? fx_tables(c.opts) : nullptr;
            return om_check_data(c.disc->data.c_str());
        });
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out << r.err;
        size_t at = 0;
        for (const std::string &line : c.out) {
            at = r.out.find(line, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << line << "\n" << r.out;
            if (at == std::string::npos)
                break;
        }
        EXPECT_EQ(r.err.compare(0, strlen(c.err), c.err), 0) << c.what << "\n" << r.err;
        if (c.disc == &usa) {
            EXPECT_EQ(r.out.find("round trip"), std::string::npos) << c.what;
        }
    }
}

} // namespace
