// The reverb presets out of a hand-made sound library module on a folder
// mounted as the disc.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/data/om_vfs.h"
#include "port/sound/om_kasound.h"
#include "port/sound/om_presets.h"
#include "port/sound/om_spu2.h"

namespace {

// The properties of a made-up module. The defaults describe the library the parser accepts, and a
// refusal case changes one of them. In .iopmod the name starts at byte 26, so a 20-letter name
// with its null needs 47 bytes and fits the 48.
struct Module {
    std::string iopmod_name = OM_LIBSD_NAME;
    size_t data_size = OM_LIBSD_DATA;
    size_t iopmod_size = 48;
    const char *data_name = ".data";
    bool big_endian = false;
};

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    memcpy(&v[at], &x, 4);
}

void put16(std::vector<uint8_t> &v, size_t at, uint16_t x)
{
    memcpy(&v[at], &x, 2);
}

// Header, ".iopmod", ".data" (bytes i & 0xFF), the name table, then the
// section table: null, .iopmod, .data, .shstrtab.
std::vector<uint8_t> module(const Module &m)
{
    // Lengths are given because the strings hold nulls. A null at 0, .iopmod at 1 to 7 and its
    // null at 8 put the data section's name at 9. That name is ended by the null which opens the
    // last piece.
    std::string names = std::string("\0.iopmod\0", 9) + m.data_name + std::string("\0.shstrtab\0", 11);
    size_t iopmod_at = 52, data_at = iopmod_at + m.iopmod_size, names_at = data_at + m.data_size;
    // Rounds up to a multiple of 4, so 2401 would become 2404.
    size_t sections_at = (names_at + names.size() + 3) & ~(size_t)3;
    std::vector<uint8_t> f(sections_at + 4 * 40, 0);
    memcpy(f.data(), "\x7F" "ELF", 4);
    f[4] = 1;
    // This byte is the sole difference in a big-endian module; the numbers below are written the
    // same way for both.
    f[5] = m.big_endian ? 2 : 1;
    put32(f, 0x20, (uint32_t)sections_at);
    put16(f, 0x2E, 40);
    put16(f, 0x30, 4);
    put16(f, 0x32, 3);
    // A section too short for the name and its null stays all zero, so the name never spills into
    // the bytes of .data.
    if (m.iopmod_size >= 26 + m.iopmod_name.size() + 1)
        memcpy(&f[iopmod_at + 26], m.iopmod_name.c_str(), m.iopmod_name.size() + 1);
    for (size_t i = 0; i < m.data_size; i++)
        f[data_at + i] = (uint8_t)i;
    memcpy(&f[names_at], names.data(), names.size());
    // The first number is the name's offset in the name table: for ".data" the last row gets 9 + 5
    // + 1 = 15.
    struct {
        uint32_t name, offset, size;
    } s[4] = {{0, 0, 0},
              {1, (uint32_t)iopmod_at, (uint32_t)m.iopmod_size},
              {9, (uint32_t)data_at, (uint32_t)m.data_size},
              {(uint32_t)(9 + strlen(m.data_name) + 1), (uint32_t)names_at, (uint32_t)names.size()}};
    for (int i = 0; i < 4; i++) {
        put32(f, sections_at + i * 40 + 0, s[i].name);
        put32(f, sections_at + i * 40 + 16, s[i].offset);
        put32(f, sections_at + i * 40 + 20, s[i].size);
    }
    return f;
}

TEST(Presets, ModuleChecks)
{
    struct Case {
        const char *name;
        Module m;
        size_t cut;     // bytes kept (0 all)
        bool ok;
    } cases[] = {
        {"the known library", {}, 0, true},
        {"a longer .data", {OM_LIBSD_NAME, 2300}, 0, false},
        {"another module", {"Sound_Device_Librarx"}, 0, false},
        {"short .iopmod", {OM_LIBSD_NAME, OM_LIBSD_DATA, 46}, 0, false},
        {"no .data", {OM_LIBSD_NAME, OM_LIBSD_DATA, 48, ".text"}, 0, false},
        {"big-endian", {OM_LIBSD_NAME, OM_LIBSD_DATA, 48, ".data", true}, 0, false},
        {"section table cut off", {}, 2400, false},
        {"no header", {}, 40, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f = module(c.m);
        // A cut lowers the size handed to the parser while the buffer stays whole, so a refusal
        // shows that the parser went by the size.
        size_t size = c.cut ? c.cut : f.size();
        uint8_t out[OM_SPU2_PRESETS];
        // The fill shows below whether a refused module left the output alone.
        memset(out, 0xEE, sizeof out);
        bool ok = om_libsd_parse("SYS\\LIBSD.IRX", f.data(), size, out);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            // Since byte i of .data is i & 0xFF, the values prove which offset the presets were
            // copied from.
            for (int i = 0; i < OM_SPU2_PRESETS; i++)
                ASSERT_EQ(out[i], (uint8_t)(OM_LIBSD_PRESETS_AT + i)) << i;
        } else {
            EXPECT_STREQ(SDL_GetError(), "SYS\\LIBSD.IRX is not libsd 2.3.10") << c.name;
            EXPECT_EQ(out[0], 0xEE) << c.name;
        }
    }
}

// A folder of its own for one mounted disc. Call put() before mount(), or leave it out for a disc
// without the module; the destructor shuts the mount down even when an assertion leaves the test
// early.
struct Disc {
    std::string root;
    om_vfs_s vfs = {};
    explicit Disc(const char *name)
    {
        const char *tmp = getenv("OM_TEST_TMP");
        root = std::string(tmp ? tmp : "/tmp") + "/test_presets/" + name + "/";
        // Starting from an empty folder keeps a module of an earlier run from turning up on a
        // "missing" disc. EXPECT is used because a fatal assertion cannot return from a
        // constructor.
        EXPECT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + root + "SYS'").c_str()), 0);
    }
    void put(const std::vector<uint8_t> &data)
    {
        FILE *f = fopen((root + "SYS/LIBSD.IRX").c_str(), "wb");
        ASSERT_TRUE(f);
        // Opening for writing has already made a file of 0 bytes, which is what the empty case
        // needs.
        if (!data.empty())
            fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    void mount() { ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, root.c_str())) << SDL_GetError(); }
    ~Disc() { om_vfs_shutdown(&vfs); }
};

TEST(Presets, FromTheDisc)
{
    uint8_t out[OM_SPU2_PRESETS];
    {
        Disc d("good");
        d.put(module({}));
        d.mount();
        ASSERT_TRUE(om_libsd_presets(&d.vfs, out)) << SDL_GetError();
        EXPECT_EQ(out[0], OM_LIBSD_PRESETS_AT);
    }
    {
        Disc d("missing");
        d.mount();
        EXPECT_FALSE(om_libsd_presets(&d.vfs, out));
    }
    {
        Disc d("empty");
        d.put({});
        d.mount();
        EXPECT_FALSE(om_libsd_presets(&d.vfs, out));
        EXPECT_STREQ(SDL_GetError(), "SYS\\LIBSD.IRX: 0 bytes");
    }
    {
        Disc d("large");
        std::vector<uint8_t> f = module({});
        // One byte more than 64 KiB. The front is still a valid module, so the message about the
        // size shows that the size was refused and not the content.
        f.resize(65537);
        d.put(f);
        d.mount();
        EXPECT_FALSE(om_libsd_presets(&d.vfs, out));
        EXPECT_STREQ(SDL_GetError(), "SYS\\LIBSD.IRX: 65537 bytes");
    }
}

// The driver's start hands the disc's presets to the chip; a disc without
// the module, or no disc, leaves the chip none.
TEST(Presets, TheDriversStartGivesThemToTheChip)
{
    // Neither zeros nor the presets, so the checks below can tell that the start wrote here.
    memset(&om_spu2_presets, 0xEE, sizeof om_spu2_presets);
    {
        Disc d("start");
        d.put(module({}));
        d.mount();
        om_kasound_init(&d.vfs, nullptr);
        EXPECT_EQ(((const uint8_t *)&om_spu2_presets)[0], OM_LIBSD_PRESETS_AT);
        EXPECT_EQ(((const uint8_t *)&om_spu2_presets)[OM_SPU2_PRESETS - 1], (uint8_t)(OM_LIBSD_PRESETS_AT + OM_SPU2_PRESETS - 1));
    }
    const uint8_t zero[OM_SPU2_PRESETS] = {};
    // A module that is not the library we know is named in the log, and the
    // chip goes without reverb.
    static std::vector<std::string> lines;
    // The log callback is a lambda without captures, so it can reach the vector only because that
    // is static; a repeated run of the test would find the old lines in it.
    lines.clear();
    SDL_LogOutputFunction before;
    void *before_data;
    SDL_GetLogOutputFunction(&before, &before_data);
    // Messages below a warning would otherwise be counted among the lines.
    SDL_SetLogPriorities(SDL_LOG_PRIORITY_WARN);
    SDL_SetLogOutputFunction([](void *, int, int, const char *m) { lines.push_back(m); }, nullptr);
    {
        Disc d("start-refused");
        d.put(module({OM_LIBSD_NAME, 2300}));
        d.mount();
        om_kasound_init(&d.vfs, nullptr);
        // The chip still held the presets of the good disc before this start, so zeros mean that a
        // refusal clears them.
        EXPECT_EQ(memcmp(&om_spu2_presets, zero, sizeof zero), 0);
    }
    {
        Disc d("start-missing");
        d.mount();
        om_kasound_init(&d.vfs, nullptr);
    }
    // The old callback goes back before the fatal assertion below, which could leave the test with
    // the lambda still installed.
    SDL_SetLogOutputFunction(before, before_data);
    SDL_ResetLogPriorities();
    ASSERT_EQ(lines.size(), 1u) << "a missing module is not worth a line";
    EXPECT_EQ(lines[0], "SYS\\LIBSD.IRX is not libsd 2.3.10");
    // The refused module has already left zeros, so the fill is needed to see the missing module
    // clear them too.
    memset(&om_spu2_presets, 0xEE, sizeof om_spu2_presets);
    {
        Disc d("start-missing");
        d.mount();
        om_kasound_init(&d.vfs, nullptr);
        EXPECT_EQ(memcmp(&om_spu2_presets, zero, sizeof zero), 0);
    }
    memset(&om_spu2_presets, 0xEE, sizeof om_spu2_presets);
    om_kasound_init(nullptr, nullptr);
    EXPECT_EQ(memcmp(&om_spu2_presets, zero, sizeof zero), 0);
}

}    // namespace
