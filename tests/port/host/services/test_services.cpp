// The start-up check of the service tables: a table with an empty entry is
// named with the entry, whichever of them it is.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "port/host/om_game.h"
#include "tests/support/om_test_services.h"

namespace {

// These two do nothing. They only give the vblank table entries that are not null.
void count(void *, Uint32) {}
void deliver(int) {}

// Brings the tables back to a filled state, the doubles first and then the vblank table by hand.
// The tables are globals and each case leaves a hole in one, so this has to run before the next
// case.
void fill_all()
{
    om_test_services_doubles();
    om_game_vblanks = {count, deliver};
}

TEST(Services, EveryEmptyEntryIsNamed)
{
    // Each row pairs a function that empties one entry with the exact message expected. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers.
    struct {
        void (*clear)();
        const char *message;
    } rows[] = {
        {[] { om_game_vblanks.count = nullptr; }, "service table om_game_vblanks has no count"},
        {[] { om_game_vblanks.deliver = nullptr; }, "service table om_game_vblanks has no deliver"},
        {[] { om_data_services.image_field = nullptr; }, "service table om_data_services has no image_field"},
        {[] { om_data_services.vfs_close = nullptr; }, "service table om_data_services has no vfs_close"},
        {[] { om_data_services.vfs_seek = nullptr; }, "service table om_data_services has no vfs_seek"},
        {[] { om_heap_services.fatal = nullptr; }, "service table om_heap_services has no fatal"},
        {[] { om_heap_services.gpu_queue = nullptr; }, "service table om_heap_services has no gpu_queue"},
        {[] { om_assets_services.load_buffer = nullptr; }, "service table om_assets_services has no load_buffer"},
        {[] { om_archive_services.load_fail = nullptr; }, "service table om_archive_services has no load_fail"},
        {[] { om_sound_services.cd_moved = nullptr; }, "service table om_sound_services has no cd_moved"},
        {[] { om_saves_services.nameentry_type = nullptr; }, "service table om_saves_services has no nameentry_type"},
        {[] { om_presentation_services.font3d_prompts = nullptr; },
         "service table om_presentation_services has no font3d_prompts"},
        {[] { om_flow_services.level_arrival = nullptr; }, "service table om_flow_services has no level_arrival"},
        {[] { om_flow_services.game_record = nullptr; }, "service table om_flow_services has no game_record"},
        {[] { om_flow_services.presence_swap = nullptr; }, "service table om_flow_services has no presence_swap"},
        {[] { om_flow_services.cutscene_route = nullptr; }, "service table om_flow_services has no cutscene_route"},
        {[] { om_gameplay_services.trace_sound_vblank = nullptr; },
         "service table om_gameplay_services has no trace_sound_vblank"},
        {[] { om_gameplay_services.swap = nullptr; }, "service table om_gameplay_services has no swap"},
        {[] { om_wide_services.kept = nullptr; }, "service table om_wide_services has no kept"},
        {[] { om_overlay_services.panel = nullptr; }, "service table om_overlay_services has no panel"},
        {[] { om_overlay_services.text = nullptr; }, "service table om_overlay_services has no text"},
        {[] { om_video_services.vblank_count = nullptr; }, "service table om_video_services has no vblank_count"},
        {[] { om_mode_services.dump_vblank = nullptr; }, "service table om_mode_services has no dump_vblank"},
        {[] { om_world_services.run_script = nullptr; }, "service table om_world_services has no run_script"},
        {[] { om_profile_services.text = nullptr; }, "service table om_profile_services has no text"},
        {[] { om_profile_services.name = nullptr; }, "service table om_profile_services has no name"},
    };
    for (const auto &row : rows) {
        fill_all();
        row.clear();
        // A known text is set first, so a message left by the row before cannot pass for this
        // one's.
        SDL_SetError("untouched");
        EXPECT_FALSE(om_services_ready()) << row.message;
        EXPECT_EQ(std::string(SDL_GetError()), row.message);
    }
}

// An entry added to a table but not to the start-up check would be called
// empty: every entry of every table, found by its place in the record, must
// stop the check and be named under its table.
TEST(Services, NoEntryEscapesTheCheck)
{
    // The walk below treats a table as a plain run of function pointers. That holds only while a
    // table has no other kind of member: a data field of the same size would be taken for an
    // entry.
    typedef void (*entry_fn)(void);
    struct table_s {
        const char *name;
        void *record;
        size_t size;
    };
// The name is made from the variable itself, so it matches the table name in the message. A table
// takes part in this test only if it is listed here.
#define TABLE(t) {#t, &t, sizeof t}
    const table_s tables[] = {
        TABLE(om_game_vblanks),      TABLE(om_data_services),    TABLE(om_sound_services),
        TABLE(om_saves_services),    TABLE(om_flow_services),    TABLE(om_presentation_services),
        TABLE(om_gameplay_services), TABLE(om_overlay_services), TABLE(om_video_services),
        TABLE(om_mode_services),     TABLE(om_world_services),   TABLE(om_profile_services),
        TABLE(om_heap_services),     TABLE(om_assets_services),  TABLE(om_archive_services),
        TABLE(om_scenes_services),
    };
#undef TABLE
    for (const table_s &t : tables) {
        // A size that is not a whole number of pointers means the record holds something else, and
        // the steps below would not land on entries.
        ASSERT_EQ(t.size % sizeof(entry_fn), 0u) << t.name;
        std::string prefix = std::string("service table ") + t.name + " has no ";
        // With 8-byte pointers a table of two entries is 16 bytes, visited at offsets 0 and 8 and
        // reported as entries 0 and 1.
        for (size_t at = 0; at < t.size; at += sizeof(entry_fn)) {
            // Refilling inside the loop leaves one empty entry at a time. Otherwise the check
            // would keep stopping at an earlier hole and the later entries would go untested.
            fill_all();
            memset((char *)t.record + at, 0, sizeof(entry_fn));
            EXPECT_FALSE(om_services_ready()) << t.name << " entry " << at / sizeof(entry_fn);
            // An offset does not tell the field's name, so only the part of the message up to the
            // name is compared.
            EXPECT_EQ(std::string(SDL_GetError()).compare(0, prefix.size(), prefix), 0)
                << t.name << " entry " << at / sizeof(entry_fn) << ": " << SDL_GetError();
        }
    }
}

TEST(Services, FullTablesPassAndEmptyOnesNameTheirFirstEntry)
{
    fill_all();
    // The doubles must satisfy the whole check; if they did not, the failures expected in the
    // other tests would prove nothing.
    EXPECT_TRUE(om_services_ready());
    // Tables that nobody filled: the first entry of the check is named.
    om_game_vblanks = {};
    // Two tables are emptied but one message is expected, which fixes the order: the vblank table
    // is looked at before the data table, and its count before its deliver.
    om_data_services = {};
    EXPECT_FALSE(om_services_ready());
    EXPECT_STREQ(SDL_GetError(), "service table om_game_vblanks has no count");
}

} // namespace
