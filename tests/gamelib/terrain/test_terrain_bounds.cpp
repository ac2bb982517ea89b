// Every bound the terrain file reader checks, held at its limit: the
// largest directory, block, run and wall spline the file may give is read,
// and one step past it (a file one byte short, a count one larger, a block
// one word longer) stops with the reader's message and the offset it names.
// The file sits in a large buffer, so a loosened check reads bytes that are
// there and only the message tells.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/data/om_heap.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_seeds.h"

using terfix::TerrainTest;

namespace {

// A terrain file written by hand: W, the blocks, the directory of 52-byte
// entries (length in 16-bit words, position, type, instance, flags, pickup).
struct Ter {
    struct entry_s {
        int32_t words;
        int16_t type;
    };
    std::string data;
    std::vector<entry_s> dir;
    int32_t w = 0;        // 0: the directory right behind the blocks
    int64_t n = -1;       // the entry count; -1: the entries written
    size_t cut = 0;       // bytes taken off the file's end

    // A block of the given bytes; its offset.
    uint32_t block(int16_t type, const std::string &bytes, int32_t words = -1)
    {
        uint32_t at = 4 + (uint32_t)data.size();
        data += bytes;
        dir.push_back({words < 0 ? (int32_t)(bytes.size() / 2) : words, type});
        return at;
    }
    std::string bytes() const
    {
        std::string f;
        put32(f, (uint32_t)(w ? w : (int32_t)(4 + data.size()) / 2));
        f += data;
        put32(f, (uint32_t)(n < 0 ? dir.size() : (size_t)n));
        for (const entry_s &e : dir) {
            std::string rec(52, '\0');
            memcpy(&rec[0], &e.words, 4);
            memcpy(&rec[16], &e.type, 2);
            f += rec;
        }
        f.resize(f.size() - cut);
        return f;
    }
    static void put32(std::string &s, uint32_t v) { s.append((const char *)&v, 4); }
};

std::string h16(int16_t a, int16_t b)
{
    std::string s(4, '\0');
    memcpy(&s[0], &a, 2);
    memcpy(&s[2], &b, 2);
    return s;
}

// A run header of id 0 and count polygons; its box is empty.
std::string run(int16_t count)
{
    return h16(0, count) + std::string(16, '\0');
}

const std::string kPoly(100, '\0');
const std::string kEnd = std::string("\xff\xff", 2);

// A wall spline block of the given stored point count and points present.
std::string wall(uint16_t count, int points)
{
    std::string s;
    uint32_t magic = 0x12345678;
    s.append((const char *)&magic, 4);
    s.append((const char *)&count, 2);
    s.append(2, '\0');
    for (int i = 0; i < points; i++) {
        float p[3] = {(float)i, 0.0f, (float)(i % 3)};
        s.append((const char *)p, 12);
    }
    return s;
}

std::string at(const char *what, unsigned offset)
{
    char s[160];
    snprintf(s, sizeof s, "gamelib/terrain| terrain <bad.ter>: %s at 0x%x outside the file", what, offset);
    return s;
}

struct case_s {
    std::string file;
    std::string want; // "" : the file loads
};

struct bound_s {
    const char *what;
    case_s (*make)(int p);
};

const bound_s kBounds[] = {
    {"the directory's count word", [](int p) {
         Ter t;
         t.cut = (size_t)p;
         return case_s{t.bytes(), p ? at("directory", 4) : ""};
     }},
    {"the directory's place", [](int p) {
         // The file is 10 bytes: its directory may start at 6, not at 8.
         Ter t;
         t.w = 3 + p;
         std::string f = t.bytes() + std::string(2, '\0');
         return case_s{f, p ? at("directory", 8) : ""};
     }},
    {"the directory's place below the header", [](int p) {
         Ter t;
         t.w = 2 - p;
         return case_s{t.bytes() + (p ? std::string(4, '\0') : ""), p ? at("directory", 2) : ""};
     }},
    {"the directory's entries", [](int p) {
         Ter t;
         t.block(9, "");
         t.block(9, "");
         t.cut = (size_t)p;
         return case_s{t.bytes(), p ? at("directory", 4) : ""};
     }},
    {"the entry count against the entries present", [](int p) {
         Ter t;
         t.block(9, "");
         t.n = 1 + p;
         return case_s{t.bytes(), p ? at("directory", 4) : ""};
     }},
    {"the entry count's limit", [](int p) {
         Ter t;
         for (int i = 0; i < 512 + p; i++)
             t.block(9, "");
         return case_s{t.bytes(), p ? at("directory", 4) : ""};
     }},
    {"a block reaching the file's end", [](int p) {
         Ter t;
         t.block(9, "abcd");
         Ter probe = t;
         // The block runs over the directory to the file's last byte.
         int32_t words = (int32_t)(probe.bytes().size() - 4) / 2;
         t.dir[0].words = words + p;
         return case_s{t.bytes(), p ? at("record", 4) : ""};
     }},
    {"a block's length below zero", [](int p) {
         Ter t;
         t.block(9, "");
         t.dir[0].words = -p;
         return case_s{t.bytes(), p ? at("record", 4) : ""};
     }},
    {"a block's place on a word", [](int p) {
         Ter t;
         t.block(9, std::string(4 - 2 * p, '\0'));
         t.block(9, "");
         return case_s{t.bytes(), p ? at("record", 6) : ""};
     }},
    {"a group of its end header alone", [](int p) {
         Ter t;
         t.block(0, p ? "" : kEnd + std::string(2, '\0'), p ? 0 : 1);
         return case_s{t.bytes(), p ? at("triangle group", 4) : ""};
     }},
    {"a group's end header", [](int p) {
         Ter t;
         t.block(0, run(1) + kPoly + kEnd + std::string(2, '\0'), p ? 60 : 61);
         return case_s{t.bytes(), p ? at("triangle group", 4 + 120) : ""};
     }},
    {"a run's polygons against its block", [](int p) {
         // The run ends with the block: the polygons fit, the end header
         // does not; a block one word shorter cuts the polygon.
         Ter t;
         t.block(0, run(1) + kPoly + kEnd + std::string(2, '\0'), p ? 59 : 60);
         return case_s{t.bytes(), at("triangle group", p ? 4 : 4 + 120)};
     }},
    {"a run's polygon count below zero", [](int p) {
         Ter t;
         t.block(0, h16(0, (int16_t)-p) + std::string(16, '\0') + kEnd + std::string(2, '\0'));
         return case_s{t.bytes(), p ? at("triangle group", 4) : ""};
     }},
    {"a wall spline's points against its block", [](int p) {
         Ter t;
         t.block(2, wall(1, 1), p ? 9 : 10);
         return case_s{t.bytes(), p ? at("wall spline", 4) : ""};
     }},
    {"a wall spline's point count", [](int p) {
         Ter t;
         t.block(2, wall((uint16_t)(2 + p), 2));
         return case_s{t.bytes(), p ? at("wall spline", 4) : ""};
     }},
    {"a wall spline of no points", [](int p) {
         Ter t;
         t.block(2, wall((uint16_t)(1 - p), 1));
         return case_s{t.bytes(), p ? at("wall spline", 4) : ""};
     }},
    {"a wall spline block of its magic alone", [](int p) {
         Ter t;
         t.block(2, wall(1, 1), p ? 2 : 10);
         return case_s{t.bytes(), p ? at("wall spline", 4) : ""};
     }},
};

} // namespace

TEST_F(TerrainTest, EveryBoundHoldsAtItsLimitAndRefusesOnePast)
{
    for (const bound_s &r : kBounds)
        for (int p = 0; p <= 1; p++) {
            case_s c = r.make(p);
            om_seed("terrain", r.what, p, c.file);
            EXPECT_EQ(error("bad", c.file), c.want) << r.what << (p ? ", one past" : ", at the limit");
        }
}

// The groups of a file follow those already stored: the last slot takes
// one, the slot past it none.
TEST_F(TerrainTest, TheGroupSlotsHoldToTheLast)
{
    Ter empty;
    TerrainSetType *set = load("empty", empty.bytes());
    ASSERT_TRUE(set);
    Ter two;
    two.block(0, kEnd + std::string(2, '\0'));
    two.block(0, kEnd + std::string(2, '\0'));
    kafile_host0::file("bad.ter", two.bytes());
    for (int first = TER_GROUPS_FILE - 2; first <= TER_GROUPS_FILE - 1; first++) {
        std::string got = console_image::fatal_of([&] {
            // Far behind the set and the records the world loader keeps after it.
            void *c = base() + (4u << 20);
            EXPECT_EQ(ReadTerrain("bad", first, &c, set), 2);
        });
        EXPECT_EQ(got, first == TER_GROUPS_FILE - 2 ? "" : at("terrain object past terr[0x800]", 8)) << first;
    }
}

// A file must fit the room left in the load buffer, to the byte.
TEST_F(TerrainTest, TheLoadBuffersRoomHoldsTheFileToTheByte)
{
    Ter t;
    t.block(0, run(1) + kPoly + kEnd + std::string(2, '\0'));
    const std::string bytes = t.bytes();
    const size_t sets = 44880 + 121856;
    for (size_t room = bytes.size(); room + 1 >= bytes.size(); room--) {
        om_load_buffer(base(), sets + room);
        std::string got = error("bad", bytes);
        for (om_load_buffer_s &b : om_load_buffers)
            if (b.start == (uintptr_t)base())
                b = om_load_buffer_s{};
        if (room == bytes.size())
            EXPECT_EQ(got, "");
        else
            EXPECT_EQ(got, "gamelib/terrain| terrain <bad.ter>: " + std::to_string(bytes.size()) +
                               " bytes do not fit in the " + std::to_string(room) + " bytes left of the load buffer");
        if (room == 0)
            break;
    }
}

// A level's terrain read again over the same range gives back what the
// last read kept on its side heap (the wall splines' copies): the side
// heaps stay as many, and the sanitizer build's leak check sees any copy
// the release misses, since the set no longer names it.
TEST_F(TerrainTest, ReadingTerrainAgainOverItsRangeGivesBackTheLastReadsWalls)
{
    Ter t;
    t.block(2, wall(3, 3));
    t.block(2, wall(17, 17));
    ASSERT_TRUE(load("walls", t.bytes()));
    const uint32_t sides = om_heap_sides(nullptr);
    ASSERT_TRUE(load("walls", t.bytes()));
    EXPECT_EQ(om_heap_sides(nullptr), sides) << "the first read's side heap went with the second's claim";
    const WallSplineType *w = (const WallSplineType *)CurTerr->wallinfo;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->segs, 16) << "the newest spline is the file's last";
}
