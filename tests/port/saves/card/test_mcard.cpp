// Memory-card images: geometry, chains, folders, ECC and damaged images.
#include <gtest/gtest.h>

#include <string>

#include "tests/port/saves/om_card_fixture.h"

namespace {

std::string read_file(const std::vector<uint8_t> &img, const char *folder, const char *file, bool *missing = nullptr)
{
    size_t n = 0;
    bool nf = false;
    uint8_t *b = om_ps2card_file(img.data(), img.size(), folder, file, &n, &nf);
    if (missing)
        *missing = nf;
    std::string s = b ? std::string((char *)b, n) : "<null>";
    SDL_free(b);
    return s;
}

bool put(std::vector<uint8_t> &img, const char *folder, std::initializer_list<om_card_file_s> files)
{
    std::vector<om_card_file_s> f(files);
    return om_ps2card_put(img.data(), img.size(), folder, f.data(), (int)f.size(), 1700000000ll * 1000000000);
}

uint32_t used_clusters(const std::vector<uint8_t> &img)
{
    uint32_t n = 0;
    for (uint32_t c = 0; c < 8192 - 41; c++)
        n += (om_test_card_fat(img, c) & OM_CARD_IN_USE) != 0;
    return n;
}

TEST(Card, Geometry)
{
    om_card_s card;
    std::vector<uint8_t> spare = om_test_card(true), plain = om_test_card(false);
    ASSERT_TRUE(om_card_open(&card, spare.data(), spare.size())) << SDL_GetError();
    EXPECT_TRUE(card.spare);
    EXPECT_EQ(card.stride, 528u);
    EXPECT_EQ(card.usable, 8151u);
    om_card_close(&card);
    ASSERT_TRUE(om_card_open(&card, plain.data(), plain.size()));
    EXPECT_FALSE(card.spare);
    EXPECT_EQ(card.stride, 512u);
    om_card_close(&card);

    struct {
        size_t size;
        size_t offset;
        uint16_t value;
        const char *message;
    } cases[] = {
        {OM_TEST_CARD_SPARE - 528, 0, 0, "a PS2 memory card image of 8650224 bytes, but its superblock has 16384 pages of 512 bytes"},
        {OM_TEST_CARD_SPARE, 40, 500, "a PS2 memory card superblock with an unknown geometry"},
        {OM_TEST_CARD_SPARE, 42, 17, "a PS2 memory card superblock with an unknown geometry"},
        {OM_TEST_CARD_SPARE, 0, 'X', "not a formatted PS2 memory card"},
        {339, 0, 0, "not a formatted PS2 memory card"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> img = om_test_card(true);
        if (c.value)
            memcpy(img.data() + c.offset, &c.value, 2);
        EXPECT_FALSE(om_card_open(&card, img.data(), c.size));
        EXPECT_STREQ(SDL_GetError(), c.message);
    }
}

TEST(Card, FilesRoundTripAndChains)
{
    for (bool spare : {true, false}) {
        std::vector<uint8_t> img = om_test_card(spare);
        std::string big(3000, 'x'), exact(1024, 'e');
        for (size_t i = 0; i < big.size(); i++)
            big[i] = (char)(i * 7);
        ASSERT_TRUE(put(img, "GAME", {{"empty", "", 0, 0}, {"exact", exact.data(), exact.size(), 0},
                                      {"big", big.data(), big.size(), 0}}))
            << SDL_GetError();
        EXPECT_EQ(read_file(img, "GAME", "empty"), "");
        EXPECT_EQ(read_file(img, "GAME", "exact"), exact);
        EXPECT_EQ(read_file(img, "GAME", "big"), big);
        bool missing = false;
        EXPECT_EQ(read_file(img, "GAME", "other", &missing), "<null>");
        EXPECT_TRUE(missing);
        EXPECT_STREQ(SDL_GetError(), "no /GAME/other on the PS2 memory card");
        if (!spare)
            continue;
        // empty 1 + exact 1 + big 3 + the folder's 5 entries 3 + the root's 3 entries 2
        EXPECT_EQ(used_clusters(img), 10u);
        // Shorter rewrite: same first cluster, the rest freed; keep leaves a file.
        std::string small(10, 's');
        ASSERT_TRUE(put(img, "GAME", {{"big", small.data(), small.size(), 0}, {"exact", "x", 1, 1}}));
        EXPECT_EQ(read_file(img, "GAME", "big"), small);
        EXPECT_EQ(read_file(img, "GAME", "exact"), exact);
        EXPECT_EQ(used_clusters(img), 8u);
        // Every page written carries the ECC of its data (the fixture left
        // the spare areas of all other pages at 0xFF).
        om_card_s card;
        ASSERT_TRUE(om_card_open(&card, img.data(), img.size()));
        int checked = 0;
        for (uint32_t page = 0; page < 16384; page++) {
            const uint8_t *p = img.data() + (size_t)page * 528;
            if (p[512] == 0xFF && p[513] == 0xFF)
                continue;
            uint8_t ecc[3];
            for (int j = 0; j < 4; j++) {
                om_card_ecc(p + 128 * j, ecc);
                ASSERT_EQ(memcmp(p + 512 + 3 * j, ecc, 3), 0) << page;
            }
            for (int k = 12; k < 16; k++)
                ASSERT_EQ(p[512 + k], 0) << page;
            checked++;
        }
        EXPECT_GE(checked, 16 + 1); // the data pages and the FAT page
        om_card_close(&card);
    }
}

TEST(Card, EccOfZeros)
{
    uint8_t zeros[128] = {}, ecc[3];
    om_card_ecc(zeros, ecc);
    EXPECT_EQ(ecc[0], 0x77);
    EXPECT_EQ(ecc[1], 0x7F);
    EXPECT_EQ(ecc[2], 0x7F);
}

// The directory entry of that name and mode, found by scanning the pages.
om_card_entry_s *find_entry(std::vector<uint8_t> &img, const char *name, uint16_t mode)
{
    for (size_t page = 0; page < img.size() / 528; page++) {
        om_card_entry_s *e = (om_card_entry_s *)(img.data() + page * 528);
        if (e->mode == mode && !strcmp(e->name, name))
            return e;
    }
    return nullptr;
}

TEST(Card, NamesKindsAndDamage)
{
    std::vector<uint8_t> img = om_test_card();
    ASSERT_TRUE(put(img, "DIR", {{"FILE", "abc", 3, 0}}));
    std::string long_name(32, 'n');
    EXPECT_FALSE(put(img, long_name.c_str(), {}));
    EXPECT_EQ(std::string(SDL_GetError()), long_name + ": not a PS2 memory card folder");
    EXPECT_FALSE(put(img, "DIR", {{long_name.c_str(), "", 0, 0}}));
    EXPECT_EQ(std::string(SDL_GetError()), long_name + ": not a PS2 memory card file");
    ASSERT_TRUE(put(img, "DIR", {{"SUB", "", 0, 0}}));
    find_entry(img, "SUB", OM_CARD_NEW_FILE)->mode = OM_CARD_NEW_FOLDER;
    EXPECT_FALSE(put(img, "DIR", {{"SUB", "", 0, 0}}));
    EXPECT_STREQ(SDL_GetError(), "SUB on the PS2 memory card is a folder");

    // A root entry without the folder bit: reading does not find it, writing refuses.
    find_entry(img, "DIR", OM_CARD_NEW_FOLDER)->mode = OM_CARD_NEW_FILE;
    bool missing = false;
    EXPECT_EQ(read_file(img, "DIR", "FILE", &missing), "<null>");
    EXPECT_TRUE(missing);
    EXPECT_FALSE(put(img, "DIR", {{"FILE", "x", 1, 0}}));
    EXPECT_STREQ(SDL_GetError(), "/DIR on the PS2 memory card is a file");

    // A chain that runs back into itself is refused, never written twice over.
    std::vector<uint8_t> loop = om_test_card();
    std::string two(1500, 'l');
    ASSERT_TRUE(put(loop, "L", {{"F", two.data(), two.size(), 0}}));
    uint32_t first = find_entry(loop, "F", OM_CARD_NEW_FILE)->cluster;
    uint32_t second = om_test_card_fat(loop, first) & ~OM_CARD_IN_USE;
    om_test_card_put32(loop, 528, 9 + second / 256, second % 256, first | OM_CARD_IN_USE);
    std::string bigger(5000, 'b');
    EXPECT_FALSE(put(loop, "L", {{"F", bigger.data(), bigger.size(), 0}}));
    EXPECT_STREQ(SDL_GetError(), "a PS2 memory card cluster chain that loops or leaves the card");

    // A file entry whose length runs past its chain, or past the card.
    std::vector<uint8_t> cut = om_test_card();
    ASSERT_TRUE(put(cut, "S", {{"F", "abc", 3, 0}}));
    om_card_entry_s *f = find_entry(cut, "F", OM_CARD_NEW_FILE);
    f->length = 5000;
    EXPECT_EQ(read_file(cut, "S", "F"), "<null>");
    EXPECT_STREQ(SDL_GetError(), "a PS2 memory card file shorter than its size");
    f->length = 0xFFFFFFF0u;
    EXPECT_EQ(read_file(cut, "S", "F"), "<null>");
    EXPECT_STREQ(SDL_GetError(), "a PS2 memory card file larger than the card");
    f->length = 3;
    f->cluster = 9000;
    EXPECT_EQ(read_file(cut, "S", "F"), "<null>");
    EXPECT_STREQ(SDL_GetError(), "a PS2 memory card cluster outside the card");
    find_entry(cut, "S", OM_CARD_NEW_FOLDER)->length = 100000;
    EXPECT_EQ(read_file(cut, "S", "F"), "<null>");
    EXPECT_STREQ(SDL_GetError(), "a PS2 memory card directory larger than the card");
}

TEST(Card, FullCard)
{
    std::vector<uint8_t> img = om_test_card(false);
    std::vector<char> huge((size_t)8151 * 1024, 'h');
    EXPECT_FALSE(put(img, "F", {{"X", huge.data(), huge.size(), 0}}));
    EXPECT_STREQ(SDL_GetError(), "the PS2 memory card is full");
}

} // namespace
