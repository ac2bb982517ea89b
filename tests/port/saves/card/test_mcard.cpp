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

    // Damaged superblocks and FAT maps, each refused when the card opens.
    // The indirect FAT cluster is 8 and its first words name FAT clusters
    // 9, 10, ...; allocatable clusters start at 41.
    const size_t indirect = 8 * 2 * 528;
    const char *geometry = "a PS2 memory card superblock with an unknown geometry";
    const char *fat = "a PS2 memory card FAT entry outside the card";
    struct {
        size_t size;
        size_t offset;
        int width;
        uint32_t value;
        const char *message;
    } cases[] = {
        {OM_TEST_CARD_SPARE - 528, 0, 0, 0, "a PS2 memory card image of 8650224 bytes, but its superblock has 16384 pages of 512 bytes"},
        {OM_TEST_CARD_SPARE, 40, 2, 500, geometry},
        {OM_TEST_CARD_SPARE, 42, 2, 17, geometry},
        {OM_TEST_CARD_SPARE, 52, 4, 8192, geometry}, // allocation offset at the card's end
        {OM_TEST_CARD_SPARE, 0, 1, 'X', "not a formatted PS2 memory card"},
        {339, 0, 0, 0, "not a formatted PS2 memory card"},
        {OM_TEST_CARD_SPARE, 80, 4, 0, fat},          // indirect cluster on the superblock
        {OM_TEST_CARD_SPARE, 80, 4, 41, fat},         // ... among the allocatable clusters
        {OM_TEST_CARD_SPARE, 80, 4, 8192, fat},       // ... past the card
        {OM_TEST_CARD_SPARE, indirect, 4, 0, fat},    // FAT cluster on the superblock
        {OM_TEST_CARD_SPARE, indirect, 4, 8, fat},    // ... on the indirect cluster
        {OM_TEST_CARD_SPARE, indirect + 4, 4, 9, fat}, // ... shared by two runs
        {OM_TEST_CARD_SPARE, indirect + 4, 4, 41, fat},
        {OM_TEST_CARD_SPARE, indirect + 20, 4, 8192, fat},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> img = om_test_card(true);
        memcpy(img.data() + c.offset, &c.value, c.width);
        EXPECT_FALSE(om_card_open(&card, img.data(), c.size)) << c.offset << " " << c.value;
        EXPECT_STREQ(SDL_GetError(), c.message) << c.offset << " " << c.value;
        // Writing must leave such a card as it was.
        std::vector<uint8_t> before = img;
        EXPECT_FALSE(om_ps2card_put(img.data(), c.size, "F", nullptr, 0, 0));
        EXPECT_TRUE(img == before);
    }

    // The allocation end counts at most the clusters after the offset.
    struct {
        uint32_t alloc_end, usable;
    } ends[] = {{100, 100}, {8151, 8151}, {8152, 8151}, {0xFFFFFFFFu, 8151}};
    for (const auto &e : ends) {
        std::vector<uint8_t> img = om_test_card(true);
        memcpy(img.data() + 56, &e.alloc_end, 4);
        ASSERT_TRUE(om_card_open(&card, img.data(), img.size())) << SDL_GetError();
        EXPECT_EQ(card.usable, e.usable) << e.alloc_end;
        om_card_close(&card);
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
        EXPECT_EQ(om_test_card_check(img, spare), "");
        if (!spare)
            continue;
        // empty none + exact 1 + big 3 + the folder's 5 entries 3 + the root's 3 entries 2
        EXPECT_EQ(used_clusters(img), 9u);
        // Shorter rewrite: same first cluster, the rest freed; keep leaves a file.
        std::string small(10, 's');
        ASSERT_TRUE(put(img, "GAME", {{"big", small.data(), small.size(), 0}, {"exact", "x", 1, 1}}));
        EXPECT_EQ(read_file(img, "GAME", "big"), small);
        EXPECT_EQ(read_file(img, "GAME", "exact"), exact);
        EXPECT_EQ(used_clusters(img), 7u);
        EXPECT_EQ(om_test_card_check(img), "");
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

// The superblock's ECC flag decides whether a page written gets its ECC:
// a card with spare areas but the flag clear keeps them as they were.
TEST(Card, OnlyACardWithTheEccFlagGetsEcc)
{
    for (uint8_t flags : {0x2B, 0x2A}) {
        SCOPED_TRACE(flags);
        std::vector<uint8_t> img = om_test_card(true);
        img[337] = flags;
        ASSERT_TRUE(put(img, "GAME", {{"F", "abc", 3, 0}}));
        int with_ecc = 0, untouched = 0;
        for (uint32_t page = 0; page < 16384; page++) {
            const uint8_t *p = img.data() + (size_t)page * 528;
            bool blank = true;
            for (int k = 0; k < 16; k++)
                blank = blank && p[512 + k] == 0xFF;
            untouched += blank;
            uint8_t ecc[3];
            om_card_ecc(p, ecc);
            with_ecc += !blank && !memcmp(p + 512, ecc, 3);
        }
        EXPECT_EQ(read_file(img, "GAME", "F"), "abc");
        if (flags & OM_CARD_FLAG_ECC) {
            EXPECT_GE(with_ecc, 4) << "the file's, the folder's, the root's and the FAT's pages";
        } else {
            EXPECT_EQ(with_ecc, 0);
            EXPECT_EQ(untouched, 16384);
        }
    }
}

// Known answers worked out by hand from the card format's rule: one set
// bit of each weight at scattered indices (column parity and both line
// parities), a byte of even parity, and a dense pattern.
TEST(Card, EccKnownAnswers)
{
    struct {
        int index; // -1: byte i is (i * 37 + 11) & 0xFF
        uint8_t value;
        uint8_t ecc[3];
    } cases[] = {
        {0, 0x00, {0x77, 0x7F, 0x7F}},   {0, 0x01, {0x70, 0x00, 0x7F}},   {64, 0x02, {0x61, 0x40, 0x3F}},
        {9, 0x04, {0x52, 0x09, 0x76}},   {100, 0x08, {0x43, 0x64, 0x1B}}, {127, 0x10, {0x34, 0x7F, 0x00}},
        {42, 0x20, {0x25, 0x2A, 0x55}},  {17, 0x40, {0x16, 0x11, 0x6E}},  {5, 0x80, {0x07, 0x05, 0x7A}},
        {3, 0x03, {0x66, 0x7F, 0x7F}},   {-1, 0, {0x07, 0x5E, 0x21}},
    };
    for (const auto &c : cases) {
        uint8_t chunk[128] = {}, ecc[3];
        if (c.index < 0)
            for (int i = 0; i < 128; i++)
                chunk[i] = (uint8_t)(i * 37 + 11);
        else
            chunk[c.index] = c.value;
        om_card_ecc(chunk, ecc);
        EXPECT_EQ(memcmp(ecc, c.ecc, 3), 0) << c.index << " " << (int)c.value << ": " << (int)ecc[0] << " "
                                           << (int)ecc[1] << " " << (int)ecc[2];
    }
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

// A root whose "." counts fewer than its "." and "..": the new folder would
// land in the ".." slot, where no lookup finds it. The write is refused
// before anything on the card changes.
TEST(Card, ARootThatCountsNoDotDotIsRefusedUntouched)
{
    for (uint32_t count : {1u, 2u}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> img = om_test_card();
        om_card_entry_s dot;
        memcpy(&dot, om_test_card_cluster_page(img, 528, 41, 0), sizeof dot);
        dot.length = count;
        memcpy(om_test_card_cluster_page(img, 528, 41, 0), &dot, sizeof dot);
        const std::vector<uint8_t> was = img;
        bool ok = put(img, "DIR", {{"FILE", "abc", 3, 0}});
        if (count == 1) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(SDL_GetError(), "the PS2 memory card's root has no \"..\" (its \".\" counts 1 entries)");
            EXPECT_TRUE(img == was) << "nothing written";
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(read_file(img, "DIR", "FILE"), "abc");
            EXPECT_EQ(om_test_card_check(img), "");
        }
    }
}

// A card with /O/H, then /S/F and /S/G, each file of two clusters.
struct damaged_s {
    std::vector<uint8_t> img = om_test_card();
    std::string h = std::string(1500, 'h'), f = std::string(1500, 'f'), g = std::string(1500, 'g');
    uint32_t first(const char *name, uint16_t mode = OM_CARD_NEW_FILE)
    {
        return find_entry(img, name, mode)->cluster;
    }
    uint32_t second(const char *name) { return om_test_card_fat(img, first(name)) & ~OM_CARD_IN_USE; }
    void set_fat(uint32_t n, uint32_t value) { om_test_card_put32(img, 528, 9 + n / 256, n % 256, value); }
};

TEST(Card, DamagedChains)
{
    const char *outside = "a PS2 memory card cluster outside the card";
    const char *leaves = "a PS2 memory card cluster chain that loops or leaves the card";
    const char *shorter = "a PS2 memory card file shorter than its size";
    enum { READ, PUT };
    struct {
        const char *what;
        void (*damage)(damaged_s &);
        int op;
        const char *message; // null: the put succeeds and no other file changes
    } cases[] = {
        {"first cluster one past the card", [](damaged_s &d) { find_entry(d.img, "F", OM_CARD_NEW_FILE)->cluster = 8151; },
         READ, outside},
        {"first cluster one past the card", [](damaged_s &d) { find_entry(d.img, "F", OM_CARD_NEW_FILE)->cluster = 8151; },
         PUT, leaves},
        {"link one past the card", [](damaged_s &d) { d.set_fat(d.first("F"), 8151 | OM_CARD_IN_USE); }, READ, outside},
        {"link one past the card", [](damaged_s &d) { d.set_fat(d.first("F"), 8151 | OM_CARD_IN_USE); }, PUT, leaves},
        {"link without the in-use bit", [](damaged_s &d) { d.set_fat(d.first("F"), d.second("F")); }, READ, shorter},
        // The chain ends at that link: G's clusters are not F's to reuse.
        {"link without the in-use bit into G", [](damaged_s &d) { d.set_fat(d.first("F"), d.first("G")); }, PUT, nullptr},
        // Clusters that a file or folder reads through but whose own entry
        // looks free must not go to a new file.
        {"G's last cluster looks free", [](damaged_s &d) { d.set_fat(d.second("G"), OM_CARD_FREED); }, PUT, nullptr},
        {"F's last cluster looks free", [](damaged_s &d) { d.set_fat(d.second("F"), OM_CARD_FREED); }, PUT, nullptr},
        {"another folder's file's last cluster looks free", [](damaged_s &d) { d.set_fat(d.second("H"), OM_CARD_FREED); },
         PUT, nullptr},
        // Past its end a chain is only the FAT's word: a tail that runs
        // into another file's chain is not the root's to free or reuse.
        {"the root's chain runs on into H",
         [](damaged_s &d) {
             uint32_t root_last = om_test_card_fat(d.img, 0) & ~OM_CARD_IN_USE;
             d.set_fat(root_last, d.first("H") | OM_CARD_IN_USE);
         },
         PUT, nullptr},
        {"the root's chain runs on into the first free cluster",
         [](damaged_s &d) {
             uint32_t root_last = om_test_card_fat(d.img, 0) & ~OM_CARD_IN_USE;
             d.set_fat(root_last, (d.second("G") + 3) | OM_CARD_IN_USE); // after /S
         },
         PUT, nullptr},
        // A cluster that two chains run on into: the rewritten F keeps it,
        // so the root's rewrite after it must leave it alone.
        {"F and the root both run on into one cluster",
         [](damaged_s &d) {
             uint32_t x = d.second("G") + 10, root_last = om_test_card_fat(d.img, 0) & ~OM_CARD_IN_USE;
             d.set_fat(x, OM_CARD_LAST);
             d.set_fat(d.second("F"), x | OM_CARD_IN_USE);
             d.set_fat(root_last, x | OM_CARD_IN_USE);
         },
         PUT, nullptr},
        // Two files through the same clusters: rewriting one must not
        // change the other; the root cannot move, so that card is refused.
        {"F starts in G's chain", [](damaged_s &d) { find_entry(d.img, "F", OM_CARD_NEW_FILE)->cluster = d.first("G"); },
         PUT, nullptr},
        {"F starts in the root's chain", [](damaged_s &d) { find_entry(d.img, "F", OM_CARD_NEW_FILE)->cluster = 0; }, PUT,
         "a PS2 memory card whose files share clusters"},
        // The root's "." holds the root's count: it is never the folder.
        {"the root's \".\" is named S",
         [](damaged_s &d) { strcpy(((om_card_entry_s *)om_test_card_data(d.img, 0, 0))->name, "S"); }, PUT, nullptr},
        {"the folder's last cluster looks free",
         [](damaged_s &d) {
             uint32_t s = d.first("S", OM_CARD_NEW_FOLDER);
             d.set_fat(om_test_card_fat(d.img, s) & ~OM_CARD_IN_USE, OM_CARD_FREED);
         },
         PUT, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        damaged_s d;
        ASSERT_TRUE(put(d.img, "O", {{"H", d.h.data(), d.h.size(), 0}}));
        ASSERT_TRUE(put(d.img, "S", {{"F", d.f.data(), d.f.size(), 0}, {"G", d.g.data(), d.g.size(), 0}}));
        c.damage(d);
        if (c.op == READ) {
            EXPECT_EQ(read_file(d.img, "S", "F"), "<null>");
            EXPECT_STREQ(SDL_GetError(), c.message);
            continue;
        }
        // The new file is allocated first, the rewritten F grows after it.
        std::string n(2500, 'n'), f(3000, 'F');
        bool ok = put(d.img, "S", {{"N", n.data(), n.size(), 0}, {"F", f.data(), f.size(), 0}});
        if (c.message) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(SDL_GetError(), c.message);
            continue;
        }
        ASSERT_TRUE(ok) << SDL_GetError();
        const struct {
            const char *folder, *file;
            const std::string &bytes;
        } files[] = {{"S", "N", n}, {"S", "F", f}, {"S", "G", d.g}, {"O", "H", d.h}};
        for (const auto &file : files)
            EXPECT_TRUE(read_file(d.img, file.folder, file.file) == file.bytes) << file.file << " reads back different";
        // The chains this write made are sound for any other card tool too:
        // what is left is the damage to G and H and clusters lost to it.
        std::string problems = om_test_card_check(d.img);
        for (size_t at = 0, end; at < problems.size(); at = end + 1) {
            end = problems.find('\n', at);
            std::string line = problems.substr(at, end - at);
            EXPECT_TRUE(!line.rfind("/S/G:", 0) || !line.rfind("/O/H:", 0) || !line.rfind("found ", 0)) << line;
        }
    }
}

// An empty file owns no cluster; rewriting files to and from empty never
// loses one.
TEST(Card, EmptyFilesOwnNoCluster)
{
    std::vector<uint8_t> img = om_test_card();
    std::string data(3000, 'd');
    ASSERT_TRUE(put(img, "S", {{"E", "", 0, 0}}));
    EXPECT_EQ(find_entry(img, "E", OM_CARD_NEW_FILE)->cluster, OM_CARD_LAST);
    EXPECT_EQ(om_test_card_check(img), "");
    uint32_t used = used_clusters(img);
    struct {
        const std::string *bytes;
        uint32_t used;
    } steps[] = {{&data, used + 3}, {nullptr, used}, {nullptr, used}, {&data, used + 3}, {nullptr, used}};
    for (const auto &st : steps) {
        std::string bytes = st.bytes ? *st.bytes : std::string();
        ASSERT_TRUE(put(img, "S", {{"E", bytes.data(), bytes.size(), 0}})) << SDL_GetError();
        EXPECT_EQ(read_file(img, "S", "E"), bytes);
        EXPECT_EQ(om_test_card_check(img), "");
        EXPECT_EQ(used_clusters(img), st.used);
    }
    EXPECT_EQ(find_entry(img, "E", OM_CARD_NEW_FILE)->cluster, OM_CARD_LAST);
}

// An empty file that an older writer gave a cluster of its own: rewriting
// it reuses or frees that cluster, but a cluster field naming another
// chain's cluster is never followed.
TEST(Card, EmptyFileWithAClusterOfItsOwn)
{
    struct {
        const char *what;
        const char *other; // the cluster field names this file's first cluster
        size_t size;       // the rewrite
    } cases[] = {
        {"rewritten empty", nullptr, 0},
        {"rewritten with data", nullptr, 3000},
        {"naming a one-cluster file, rewritten empty", "X", 0},
        {"naming a one-cluster file, rewritten with data", "X", 3000},
        {"naming the folder's first cluster", "S", 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> img = om_test_card();
        ASSERT_TRUE(put(img, "S", {{"X", "x", 1, 0}, {"E", "e", 1, 0}}));
        om_card_entry_s *e = find_entry(img, "E", OM_CARD_NEW_FILE);
        e->length = 0; // its cluster stays, ending its chain
        if (c.other)
            e->cluster = find_entry(img, c.other, !strcmp(c.other, "S") ? OM_CARD_NEW_FOLDER : OM_CARD_NEW_FILE)->cluster;
        uint32_t used = used_clusters(img) - (c.other ? 0 : 1);
        std::string data(c.size, 'd');
        ASSERT_TRUE(put(img, "S", {{"E", data.data(), data.size(), 0}})) << SDL_GetError();
        EXPECT_EQ(read_file(img, "S", "E"), data);
        EXPECT_EQ(read_file(img, "S", "X"), "x");
        EXPECT_EQ(used_clusters(img), used + (c.size + 1023) / 1024);
        EXPECT_EQ(om_test_card_check(img), c.other ? "found 1 lost clusters\n" : "");
    }
}

// Time stamps are Japan time: 2023-11-14 22:13:20 UTC is the 15th, 07:13:20.
TEST(Card, TimeStampsAreJapanTime)
{
    std::vector<uint8_t> img = om_test_card();
    ASSERT_TRUE(put(img, "S", {{"F", "x", 1, 0}}));
    const om_card_stamp_s want = {0, 20, 13, 7, 15, 11, 2023};
    for (const char *name : {"F", "S"}) {
        om_card_entry_s *e = find_entry(img, name, !strcmp(name, "F") ? OM_CARD_NEW_FILE : OM_CARD_NEW_FOLDER);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(memcmp(&e->created, &want, 8), 0) << name;
        EXPECT_EQ(memcmp(&e->modified, &want, 8), 0) << name;
    }
}

TEST(Card, FullCard)
{
    std::vector<uint8_t> img = om_test_card(false);
    std::vector<char> huge((size_t)8151 * 1024, 'h');
    EXPECT_FALSE(put(img, "F", {{"X", huge.data(), huge.size(), 0}}));
    EXPECT_STREQ(SDL_GetError(), "the PS2 memory card is full");
}

} // namespace
