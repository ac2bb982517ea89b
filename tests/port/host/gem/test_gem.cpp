/*
 * Checks the table that maps an object's address to its look: the first add for an object wins, a
 * null object is ignored, and a reset empties the list by its count alone.
 */
#include "port/host/om_gem.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

om_gem_look_s find(const void *object)
{
    om_gem_look_s look;
    // Junk first, so a zero look must have been written by om_gem_find and cannot be left over
    // from the stack.
    memset(&look, 0xAA, sizeof look);
    EXPECT_EQ(om_gem_find(&look, object), &look);
    return look;
}

bool is_zero(const om_gem_look_s &look)
{
    static const unsigned char zero[OM_GEM_LOOK_SIZE] = {};
    return memcmp(&look, zero, sizeof look) == 0;
}

} // namespace

TEST(Gem, AddFindAndReset)
{
    int objects[66];
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    om_gem_reset();
    om_gem_add(&objects[0], 3, 0x81, red);
    om_gem_add(&objects[0], 9, 0x02, blue); // the first look stays
    om_gem_look_s look = find(&objects[0]);
    EXPECT_EQ(look.kind, 3);
    EXPECT_EQ(look.flags, 0x81);
    EXPECT_EQ(look.pad[0], 0);
    EXPECT_EQ(look.pad[1], 0);
    EXPECT_EQ(look.colour[0], 1.0f);
    EXPECT_EQ(look.colour[2], 0.0f);
    EXPECT_EQ(om_gem.count, 1);

    EXPECT_TRUE(is_zero(find(nullptr)));
    om_gem_add(nullptr, 1, 1, red);
    EXPECT_EQ(om_gem.count, 1);

    om_gem_reset();
    EXPECT_TRUE(is_zero(find(&objects[0]))); // still in the table, no longer listed
    EXPECT_EQ(om_gem.looks[0].kind, 3);

    // 65 objects for 64 places: the last one, objects[64], is dropped and the earlier ones keep
    // their looks.
    for (int i = 0; i < 65; i++)
        om_gem_add(&objects[i], (uint8_t)i, 0, blue);
    EXPECT_EQ(om_gem.count, 64);
    EXPECT_TRUE(is_zero(find(&objects[64])));
    EXPECT_EQ(find(&objects[63]).kind, 63);
    EXPECT_EQ(find(&objects[63]).colour[2], 1.0f);
}
