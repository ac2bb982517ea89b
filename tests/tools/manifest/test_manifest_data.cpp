// Manifest data files written by the tool compile into the program's
// manifests, and the result identifies and checks the images they came from.
#include <gtest/gtest.h>

#include <string>

#include "port/data/om_manifest.h"

// The tool's data files, compiled by the same lines as the program's own
// manifests (this test's include folder holds the data files).
namespace fixture {
#include "port/data/om_manifest_tables.inc"
}

TEST(ManifestData, ToolOutputCompilesIntoTheBuiltInManifests)
{
    static const struct {
        const char *image, *label;
        const om_manifest_entry_s *entries;
    } releases[] = {{"pal.iso", "PAL v1.03", fixture::om_disc_entries},
                    {"usa.iso", "USA v1.00", fixture::om_disc_entries_usa100}};
    for (int i = 0; i < 2; i++) {
        const om_manifest_s *m = fixture::om_disc_manifests[i];
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->label, releases[i].label);
        EXPECT_EQ(m->entries, releases[i].entries);
        EXPECT_EQ(m->count, 6u);
        EXPECT_EQ(m->count, m->expected);
        const om_manifest_entry_s *dummy = om_manifest_find(m, "DUMMY.DAT");
        ASSERT_NE(dummy, nullptr);
        EXPECT_EQ(dummy->flags, (uint64_t)OM_MANIFEST_PADDING);
        EXPECT_EQ(dummy->size, 4096u);

        om_disc_s disc;
        ASSERT_TRUE(om_disc_open(&disc, (std::string(OM_FIXTURE_DIR) + "/" + releases[i].image).c_str()));
        om_iso_index_s index;
        ASSERT_TRUE(om_iso_index(&index, &disc));
        EXPECT_EQ(om_verify_identity(&disc, &index, fixture::om_disc_manifests), m) << SDL_GetError();
        EXPECT_TRUE(om_verify_files(&disc, &index, m, true, nullptr, nullptr)) << SDL_GetError();
        om_iso_free(&index);
        om_disc_close(&disc);
    }
    EXPECT_EQ(fixture::om_disc_manifests[2], nullptr);
}
