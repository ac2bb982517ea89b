// The data image over a fixture executable assembled by the test.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "om_image_fixture.h"
#include "port/data/om_image.h"
#include "port/data/om_layouts_gen.h"

// ImgDiff starts at 5 on the host while the fixture executable holds 6 at its address. The build
// must leave the 5 alone, and the round trip must report exactly that one byte, so changing either
// value breaks several expected texts below.
extern int32_t ImgCount, ImgDiff;
extern uint8_t ImgFont[16];
extern node_s ImgNode;

namespace {

struct Built {
    std::vector<uint8_t> elf;
    om_image_stats_s st{};
    char err[512] = "";
    bool ok = false;
};

// Doesn't assert anything itself, so that a test can also expect the load to fail; callers check
// ok and print err. The loaded image is global state, which is why each test ends its use of it
// with om_image_free before another build.
void build(Built &b, const fx_opts &o = fx_opts())
{
    b.elf = fx_elf(false);
    b.ok = om_image_load(fx_tables(o), b.elf.data(), b.elf.size(), &b.st, b.err, sizeof b.err);
}

std::string capture(void (*fn)(FILE *, void *), void *user)
{
    char *buf = nullptr;
    size_t n = 0;
    FILE *f = open_memstream(&buf, &n);
    fn(f, user);
    // open_memstream brings buf and n up to date only on a flush or close, so the string is made
    // after fclose. The length comes from n, and the buffer is malloc memory that the caller has
    // to free.
    fclose(f);
    std::string s(buf, n);
    free(buf);
    return s;
}

// Goes through memcpy because p may have any alignment. The bytes are taken in host order, so 44
// 33 22 11 reads as 0x11223344 on a little-endian host, which matches the ELF files used here.
uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

// The flattening lays out what an independent ELF reader says each loadable
// segment holds, and zeroes the rest (the .bss tail included).
TEST(ImageFlatten, MatchesPyelftoolsAndZeroesTheTail)
{
    std::string path;
    // fx_elf also hands back the path of the executable on disk, because readelf and the Python
    // reader need a file while om_elf_flatten works on the bytes in memory.
    std::vector<uint8_t> elf = fx_elf(false, &path);
    ASSERT_FALSE(elf.empty());
    std::string segs = fx_run("readelf -lW " + path);
    EXPECT_NE(segs.find("LOAD"), std::string::npos) << segs;
    // The script starts from a zeroed array for 0x100100 to 0x100500 and lays each PT_LOAD
    // segment's file bytes over it, so gaps and .bss stay zero. It prints two fields: the sum of
    // memory size minus file size, then the 0x400 bytes as hex.
    std::string py = "/usr/bin/python3 -c '\n"
                     "from elftools.elf.elffile import ELFFile\n"
                     "start, end = 0x100100, 0x100500\n"
                     "m = bytearray(end - start)\n"
                     "tail = 0\n"
                     "with open(\"" + path + "\", \"rb\") as f:\n"
                     "  e = ELFFile(f)\n"
                     "  for s in e.iter_segments():\n"
                     "    if s[\"p_type\"] != \"PT_LOAD\": continue\n"
                     "    a, d = s[\"p_vaddr\"], s.data()\n"
                     "    tail += s[\"p_memsz\"] - s[\"p_filesz\"]\n"
                     "    for i, b in enumerate(d):\n"
                     "      if start <= a + i < end: m[a + i - start] = b\n"
                     "print(tail, m.hex())\n'";
    std::string out = fx_run(py);
    size_t sp = out.find(' ');
    ASSERT_NE(sp, std::string::npos) << out;
    EXPECT_GT(std::stoul(out.substr(0, sp)), 0u) << "the fixture should have a zero-filled tail";
    // Two hex digits per byte make 2048 characters; taking exactly that many also drops the
    // newline that print adds.
    std::string want = out.substr(sp + 1, 2 * 0x400);
    // The 0xAA fill makes a byte that the flattening never writes show up as a difference. With a
    // zeroed buffer, a forgotten .bss tail would pass unnoticed.
    std::vector<uint8_t> got(0x400, 0xAA);
    ASSERT_EQ(om_elf_flatten(elf.data(), elf.size(), 0x100100, 0x100500, got.data()), nullptr);
    std::string hex;
    char b[3];
    for (uint8_t c : got) {
        snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    EXPECT_EQ(hex, want);
    // Offset 0x108 is address 0x100208, where ImgFont lies. Offset 0x1B4 is 0x1002B4, just behind
    // the four bytes of ImgName at 0x1002B0.
    EXPECT_EQ(memcmp(&got[0x108], "FONT-PAL-0123456", 16), 0);
    EXPECT_EQ(got[0x1B4], 0) << ".bss is zero";
}

TEST(ImageFlatten, RefusesDamagedExecutables)
{
    std::vector<uint8_t> good = fx_elf(false);
    // 52 bytes is the size of a 32-bit ELF header. The reads at 28 (program header offset) and 44
    // (header count) need it, and the "short" case below cuts the file to one byte less.
    ASSERT_GE(good.size(), 52u);
    uint32_t phoff = rd32(&good[28]);
    uint16_t phnum;
    memcpy(&phnum, &good[44], 2);
    uint32_t load = phoff; // the first loadable header
    // Program headers are 32 bytes each and type 1 is PT_LOAD. The cases damage fields relative to
    // the header found here: +4 is the file offset, +8 the address, +16 the size in the file and
    // +20 the size in memory.
    for (uint32_t i = 0; i < phnum; i++)
        if (rd32(&good[phoff + 32 * i]) == 1) {
            load = phoff + 32 * i;
            break;
        }
    auto put32 = [](std::vector<uint8_t> &e, uint32_t at, uint32_t v) { memcpy(&e[at], &v, 4); };
    auto put16 = [](std::vector<uint8_t> &e, uint32_t at, uint16_t v) { memcpy(&e[at], &v, 2); };
    // Each case breaks one thing in a good executable and names the exact text om_elf_flatten must
    // return. Several kinds of damage share a text, so what tells them apart when a check fails.
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        const char *error;
    } cases[] = {
        {"short", [](std::vector<uint8_t> &e) { e.resize(51); }, "not an ELF file"},
        {"magic", [](std::vector<uint8_t> &e) { e[1] = 'e'; }, "not an ELF file"},
        {"64-bit", [](std::vector<uint8_t> &e) { e[4] = 2; }, "not a 32-bit little-endian MIPS ELF"},
        {"big-endian", [](std::vector<uint8_t> &e) { e[5] = 2; }, "not a 32-bit little-endian MIPS ELF"},
        {"machine", [&](std::vector<uint8_t> &e) { put16(e, 18, 3); }, "not a 32-bit little-endian MIPS ELF"},
        {"entry size", [&](std::vector<uint8_t> &e) { put16(e, 42, 16); }, "program headers out of range"},
        {"offset", [&](std::vector<uint8_t> &e) { put32(e, 28, (uint32_t)e.size() + 1); },
         "program headers out of range"},
        {"count", [&](std::vector<uint8_t> &e) { put16(e, 44, 0xFFFF); }, "program headers out of range"},
        {"segment offset", [&](std::vector<uint8_t> &e) { put32(e, load + 4, (uint32_t)e.size() + 1); },
         "segment out of range"},
        {"segment size", [&](std::vector<uint8_t> &e) {
             // Both sizes are raised together. With the file size alone, the segment would be
             // refused for being larger in the file than in memory, and the check against the end
             // of the file would not be what is tested.
             put32(e, load + 16, (uint32_t)e.size());
             put32(e, load + 20, (uint32_t)e.size());
         }, "segment out of range"},
        {"file above memory", [&](std::vector<uint8_t> &e) { put32(e, load + 20, rd32(&e[load + 16]) - 1); },
         "segment out of range"},
        {"wraps", [&](std::vector<uint8_t> &e) { put32(e, load + 8, 0xFFFFFF00u); }, "segment out of range"},
    };
    std::vector<uint8_t> dst(0x400);
    for (const Case &c : cases) {
        // A fresh copy for each case, so that damage from one case can't be the reason the next
        // one is refused.
        std::vector<uint8_t> e = good;
        c.damage(e);
        const char *why = om_elf_flatten(e.data(), e.size(), 0x100100, 0x100500, dst.data());
        // A null result means the executable was accepted. It is turned into "(none)" so that a
        // missed refusal prints as readable text next to the expected error.
        EXPECT_STREQ(why ? why : "(none)", c.error) << c.what;
    }
}

TEST(Image, BuildsTheFixtureAndReportsIt)
{
    Built b;
    build(b);
    // Without a successful load the pointers followed below would not be set, so the test stops
    // here instead of going on.
    ASSERT_TRUE(b.ok) << b.err;
    EXPECT_EQ(memcmp(fx_copy_host, "COPYCOPY", 8), 0);
    EXPECT_EQ(memcmp(ImgFont, "FONT-PAL-0123456", 16), 0) << "the font takes the executable's bytes";
    EXPECT_EQ(ImgDiff, 5) << "other globals keep their own values";
    // The converted roots: pointers into themselves, into a unit global, an
    // end pointer, -1 and a small value.
    EXPECT_EQ(fx_roots_host[0].next, &fx_roots_host[1]);
    // In the executable a node is 12 bytes: a four-byte id and two four-byte pointers. On the host
    // it is 24, with next at 8 and count at 16. The conversion therefore has to rebuild every
    // pointer instead of copying bytes.
    EXPECT_EQ(fx_roots_host[0].count, &ImgCount);
    // The retail word 0xFFFFFFFF must widen to a 64-bit -1. A plain zero extension would give
    // 0x00000000FFFFFFFF, and code that compares the pointer with -1 would no longer match.
    EXPECT_EQ((intptr_t)fx_roots_host[1].count, -1);
    // The retail pointer is FX_ROOTS + 36, one past three 12-byte elements, and becomes one past
    // three 24-byte elements. It is only compared here, since there is nothing to read behind it.
    EXPECT_EQ(fx_roots_host[2].next, fx_roots_host + 3);
    EXPECT_EQ((uintptr_t)fx_roots_host[2].count, 0x50u);
    // The loose pair became an object that only pointers reach.
    node_s *loose = fx_roots_host[1].next;
    // No root or C definition names these bytes; the build made the object while following
    // roots[1].next. Looking up its retail address must give the same host address as that
    // pointer.
    ASSERT_EQ(loose, (node_s *)om_image_host(FX_LOOSE));
    EXPECT_EQ(loose[0].id, 20);
    EXPECT_EQ(loose[0].next, &loose[1]);
    EXPECT_EQ(loose[1].id, 21);
    // The retail value was an address in .vutext. It is now a token for a microcode package, which
    // om_vu_prog resolves; it does not point to an int, whatever the type of count says.
    const om_vu_prog_s *p = om_vu_prog(loose[1].count);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "vu_p0");

    std::string rep = capture([](FILE *f, void *u) { om_image_report((om_image_stats_s *)u, f); }, &b.st);
    // The loose object counts 48 bytes here because its two nodes are measured in host size; the
    // executable holds 24 for them. The two kept values are the -1 and the 0x50 checked above.
    EXPECT_EQ(rep, "roots: 2 mirror, 1 copied, 1 converted, 1 aliases, 1 microcode packages\n"
                   "C definitions at retail addresses: 5\n"
                   "objects only pointers reach: 1 (48 bytes)\n"
                   "data pointers: 6 translated, 2 small values or -1 kept, 0 void pointers to unclaimed bytes\n"
                   "code pointers: 0 (0 to stubs), 1 .vutext addresses made microcode package tokens\n");
    om_image_free();
    // ImgCount itself still exists, but after the free its address is no longer mapped. A lookup
    // has to return null instead of using tables of the image that is gone.
    EXPECT_EQ(om_image_host(FX_COUNT), nullptr);
}

TEST(Image, AFatalPointerEndsTheBuildWithItsPath)
{
    Built b;
    fx_opts o;
    // Adds a root whose next holds 0x100010, an address in .text. The load must fail and name the
    // root and the field, because the bad value alone would not tell a maintainer where it is
    // stored.
    o.bad_root = true;
    build(b, o);
    EXPECT_FALSE(b.ok);
    EXPECT_STREQ(b.err, "BadNode.next: 0x00100010 points into .text, not at data");
    om_image_free();
}

// Objects whose bytes cannot come from the executable as they stand, and
// roots whose elements do not fit their host object: the build refuses them
// before it writes anything.
TEST(Image, RefusesObjectsAndRootsThatDoNotFitTheirHost)
{
    // Both host objects are too small on purpose for the roots below: two nodes are 48 host bytes
    // where three elements need 72, and four bytes stand against the eight retail bytes of
    // ImgCopy.
    static node_s small_nodes[2];
    static uint8_t small_copy[4];
    // ImgNode's element holds pointers; ImgFont is raw on its own but made typed here.
    static const om_data_object exe_node[] = {
        {"ImgNode", FX_NODE, 12, &ImgNode, sizeof ImgNode, &om_type_node_s, 1, OM_DATA_FROM_EXE}};
    // Retail and host size are both 16 here, and the row is refused all the same: without a
    // layout, equal sizes don't show that the bytes mean the same on both sides.
    static const om_data_object exe_untyped[] = {
        {"ImgFont", FX_FONT, 16, ImgFont, sizeof ImgFont, nullptr, 1, OM_DATA_FROM_EXE}};
    static const om_data_unit unit_node = {"game/img", exe_node, 1}, unit_untyped = {"game/img", exe_untyped, 1};
    static const om_data_unit *const units_node[] = {&unit_node}, *const units_untyped[] = {&unit_untyped};
    struct Case {
        const char *what;
        const om_data_unit *const *units; // null: the fixture's own
        om_image_root_s root;              // added to the roots when it has a name
        const char *error;
    } cases[] = {
        {"an exe row over a table of pointers", units_node, {},
         "ImgNode takes its bytes from the executable, but its layout (struct node_s) holds pointers; it needs a "
         "converted root"},
        {"an exe row without a layout", units_untyped, {},
         "ImgFont takes its bytes from the executable, but its host layout is not the retail one"},
        {"a converted root longer than its host array", nullptr,
         {"RootNodes", FX_ROOTS, 36, small_nodes, sizeof small_nodes, &om_type_node_s, 3, OM_ROOT_CONVERTED},
         "RootNodes: 3 elements of struct node_s (72 host bytes) do not fit its host object of 48 bytes"},
        {"a copied root larger than its host object", nullptr,
         {"ImgCopy", FX_COPY, 8, small_copy, sizeof small_copy, nullptr, 1, OM_ROOT_COPIED},
         "ImgCopy: 8 retail bytes do not fit its host object of 4 bytes"},
    };
    std::vector<uint8_t> elf = fx_elf(false);
    for (const Case &c : cases) {
        fx_opts o;
        // The fixture's own copied and converted roots are left out, so the RootNodes and ImgCopy
        // rows added below don't stand next to rows for the same addresses, and the added row is
        // the only one to blame.
        o.converted_root = o.copied_root = false;
        // A copy of the table struct, so that swapping its roots and units leaves the fixture's
        // own tables as they are for later cases. The roots vector behind it has to live until
        // om_image_free at the end of the loop body.
        om_image_tables_s t = *fx_tables(o);
        std::vector<om_image_root_s> roots(t.roots, t.roots + t.nroots);
        if (c.root.name)
            roots.insert(roots.begin(), c.root);
        // Taken only after the insert, which may move the vector's storage and leave an earlier
        // pointer dangling.
        t.roots = roots.data();
        t.nroots = (uint32_t)roots.size();
        if (c.units) {
            t.units = c.units;
            t.nunits = 1;
        }
        // The host objects are recorded or filled with 0x5A before the load and compared after it.
        // That shows the refusal comes before the first write, not halfway through a copy.
        node_s node_before = ImgNode;
        memset(small_copy, 0x5A, sizeof small_copy);
        om_image_stats_s st;
        char err[512] = "";
        EXPECT_FALSE(om_image_load(&t, elf.data(), elf.size(), &st, err, sizeof err)) << c.what;
        EXPECT_STREQ(err, c.error) << c.what;
        EXPECT_EQ(memcmp(&ImgNode, &node_before, sizeof ImgNode), 0) << c.what << ": the host object is untouched";
        for (uint8_t b : small_copy)
            EXPECT_EQ(b, 0x5A) << c.what;
        om_image_free();
    }
}

// Pointer translation towards the host, case by case.
namespace {
// The fatal callback gets only the context and the text, so the jump target and the error buffer
// are file-level variables. This makes translate usable for one call at a time.
jmp_buf rule_jump;
char rule_err[512];
void rule_fatal(om_xctx *, const char *text)
{
    // The text is copied before the jump, because longjmp ends the frames below translate and the
    // text may live in one of them. The callback must not return, since the translation has no
    // result to go on with.
    snprintf(rule_err, sizeof rule_err, "%s", text);
    longjmp(rule_jump, 1);
}

// The host pointer, or "!" and the fatal text.
std::string translate(uint32_t v, const om_xdesc *pointee, void **out)
{
    om_xctx ctx{};
    ctx.fatal = rule_fatal;
    rule_err[0] = 0;
    // setjmp returns 0 on the first pass and 1 after rule_fatal jumps back. On a fatal pointer
    // *out is never assigned, so it keeps what the caller put there.
    if (setjmp(rule_jump))
        return std::string("!") + rule_err;
    *out = om_image_ptr_in(&ctx, v, pointee, "p");
    return "";
}
} // namespace

TEST(Image, PointerRules)
{
    Built b;
    build(b);
    ASSERT_TRUE(b.ok) << b.err;
    // The expected address of a microcode token is taken from the loaded tables: 0x100180 must
    // give the address of progs[1] itself, not a place in the mirror.
    const om_image_tables_s *t = om_image.tables;
    uint8_t *m = fx_mirror;
    uint8_t *roots = (uint8_t *)fx_roots_host;
    // Offsets inside RootNodes are translated by element and field. FX_ROOTS + 20 is element 1,
    // retail field offset 8, so it becomes host 24 + 16 = 40. FX_ROOTS + 17 is element 1, byte 5,
    // in the middle of the next pointer; a byte of a retail pointer has no counterpart on the
    // host, so that case is fatal.
    struct Case {
        uint32_t value;
        const om_xdesc *pointee;
        void *want; // when no error
        const char *error;
    } cases[] = {
        {0x50, &om_type_node_s, (void *)0x50, nullptr},
        {0xFFFFF, &om_type_void, (void *)0xFFFFF, nullptr},
        {0xFFFFFFFF, &om_type_node_s, (void *)-1, nullptr},
        {0x100010, &om_type_void, nullptr, "p: 0x00100010 points into .text, not at data"},
        {0x100180, &om_type_void, (void *)&t->progs[1], nullptr},
        {0x100184, &om_type_void, nullptr, "p: 0x00100184 is vu_p1+0x4, not the start of a microcode package"},
        {0x100150, &om_type_void, nullptr, "p: 0x00100150 lies in .vutext outside every named microcode package"},
        {0x100600, &om_type_void, nullptr, "p: 0x00100600 lies outside the retail image"},
        {0x100500, &om_type_void, m + 0x400, nullptr}, // the range's end counts as inside
        {FX_COUNT + 2, &om_type_s32, (uint8_t *)&ImgCount + 2, nullptr},
        {FX_COUNT, &om_type_node_s, nullptr,
         "p: 0x00100200 is in ImgCount, plain data, but points to struct node_s, which has pointer slots"},
        {FX_ROOTS + 12 + 8, &om_type_void, roots + 24 + 16, nullptr}, // a field of element 1
        {FX_ROOTS + 12 + 5, &om_type_void, nullptr,
         "p: 0x00100251 is RootNodes+0x11, which does not map to the host layout"},
        {FX_ROOTS + 36, &om_type_node_s, roots + 72, nullptr}, // one past the end
        {FX_MIRROR, &om_type_s32, m + (FX_MIRROR - FX_START), nullptr},
        {FX_TEXTS, &om_type_s8, m + (FX_TEXTS - FX_START), nullptr}, // plain pointee: the mirror
        {FX_TEXTS + 1, &om_type_void, m + (FX_TEXTS + 1 - FX_START), nullptr},
        {FX_NODE + 4, &om_type_void, (uint8_t *)&ImgNode + 8, nullptr},
    };
    for (const Case &c : cases) {
        void *got = nullptr;
        // An empty string means success and a fatal text starts with "!", so a refusal can't be
        // mistaken for a translated pointer even if the host address happened to fit.
        std::string r = translate(c.value, c.pointee, &got);
        if (c.error)
            EXPECT_EQ(r, std::string("!") + c.error) << std::hex << c.value;
        else
            EXPECT_TRUE(r.empty() && got == c.want) << std::hex << c.value << " " << r;
    }
    // The two are 0x100500, the end of the range, and FX_TEXTS + 1. FX_TEXTS itself went in as a
    // pointer to s8, so it reaches the mirror without being counted.
    EXPECT_EQ(b.st.unclaimed, 2u) << "only void pointers to unclaimed bytes count";

    // A typed pointer into unclaimed bytes that is not a whole number of
    // elements from its executable object's start begins an object there;
    // a second pointer into it finds that object.
    void *first = nullptr, *second = nullptr;
    uint32_t before = b.st.ptr_objects;
    // The node pointer at 0x1002A8 makes the new object. The next call asks for retail offset 4 in
    // it, the next field, which lies at offset 8 on the host, and must not create a second object.
    ASSERT_EQ(translate(FX_TEXTS + 4, &om_type_node_s, &first), "");
    EXPECT_EQ(b.st.ptr_objects, before + 1);
    ASSERT_EQ(translate(FX_TEXTS + 4 + 4, &om_type_void, &second), "");
    EXPECT_EQ(b.st.ptr_objects, before + 1);
    EXPECT_EQ((uint8_t *)second, (uint8_t *)first + 8);
    uint32_t back = 0;
    ASSERT_TRUE(om_image_ps2(first, &back));
    EXPECT_EQ(back, FX_TEXTS + 4);
    om_image_free();

    // With an executable object starting right where RootNodes ends, a
    // pointer there is no end pointer: it reaches that object's bytes.
    fx_opts o;
    // The object now starts at 0x100264, the same address as the end of RootNodes. A start wins
    // over an end, both for a pointer translated on its own and for the one stored in
    // fx_roots_host[2].next during the build.
    o.reg_at_roots_end = true;
    build(b, o);
    ASSERT_TRUE(b.ok) << b.err;
    void *got = nullptr;
    ASSERT_EQ(translate(FX_ROOTS + 36, &om_type_void, &got), "");
    EXPECT_NE(got, fx_roots_host + 3);
    EXPECT_EQ(got, om_image_host(FX_ROOTS + 36));
    EXPECT_EQ((void *)fx_roots_host[2].next, got);
    ASSERT_TRUE(om_image_ps2(got, &back));
    EXPECT_EQ(back, FX_ROOTS + 36);
    om_image_free();
}

TEST(Image, LookupsBothWays)
{
    Built b;
    build(b);
    ASSERT_TRUE(b.ok) << b.err;
    uint8_t *roots = (uint8_t *)fx_roots_host;
    // room is what is left in host bytes up to the end of the object. Element 1 of RootNodes
    // starts 24 bytes into 72, so 48 remain, and one byte further 47. A room of 0 means that the
    // case skips this check.
    struct Case {
        uint32_t addr;
        void *host; // null: no host address
        uint64_t room;
    } cases[] = {
        {FX_COUNT, &ImgCount, 4},
        {FX_FONT + 3, ImgFont + 3, 13},
        {FX_ROOTS + 12, roots + 24, 48},
        {FX_ROOTS + 13, roots + 25, 47}, // byte 1 of element 1's id
        {FX_MIRROR, fx_mirror + (FX_MIRROR - FX_START), 4},
        {FX_VUTEXT, (void *)&om_image.tables->progs[0], 0},
        {FX_VUTEXT + 4, nullptr, 0},
        {FX_START + FX_SIZE, nullptr, 0}, // the end is outside for lookups
        {FX_TEXT, nullptr, 0},
    };
    for (const Case &c : cases) {
        void *h = om_image_host(c.addr);
        EXPECT_EQ(h, c.host) << std::hex << c.addr;
        if (!h)
            continue;
        // Each address that has a host side must also lead back to the same retail address, so the
        // table checks both directions with one row.
        uint32_t back = 0;
        EXPECT_TRUE(om_image_ps2(h, &back));
        EXPECT_EQ(back, c.addr);
        uint64_t room = 0;
        if (c.room) {
            EXPECT_TRUE(om_image_room(h, &room)) << std::hex << c.addr;
            EXPECT_EQ(room, c.room) << std::hex << c.addr;
        }
    }
    uint32_t back = 0;
    // Host offset 12 is the upper half of element 0's next, which takes eight bytes on the host
    // and four in retail. Reporting some retail address for it would let a caller write half a
    // pointer.
    EXPECT_FALSE(om_image_ps2(roots + 8 + 4, &back)) << "half of a host pointer has no retail address";
    EXPECT_TRUE(om_image_ps2(&ImgNode.count, &back));
    EXPECT_EQ(back, FX_NODE + 8);
    // The end of an object is its retail end, unless the compiler placed
    // another registered global right there: then that one's start wins.
    uint8_t *node_end = (uint8_t *)&ImgNode + sizeof ImgNode;
    EXPECT_TRUE(om_image_ps2(node_end, &back));
    // FX_NODE + 12 is also where ImgMirror begins, so looking that address up would give the
    // mirror and not node_end. The way back is therefore checked only when another object's start
    // was reported.
    if (back != FX_NODE + 12) {
        EXPECT_EQ(om_image_host(back), (void *)node_end) << std::hex << back;
    }

    std::string names;
    // The callback is a plain function pointer, so the lambda captures nothing and the string
    // travels through the user argument.
    om_image_each(
        [](const om_image_each_s *o, void *u) {
            char line[96];
            snprintf(line, sizeof line, "%s %x %u %s %u\n", o->name, (unsigned)o->addr, (unsigned)o->size,
                     o->desc ? o->desc->name : "-", (unsigned)o->count);
            *(std::string *)u += line;
        },
        &names);
    // Sizes are retail sizes, as with RootNodes at 36 for three nodes, and a dash stands for an
    // object without a layout. The objects come in address order, and the one only pointers reach
    // is named after its address.
    EXPECT_EQ(names, "ImgCount 100200 4 - 1\n"
                     "ImgDiff 100204 4 - 1\n"
                     "ImgFont 100208 16 - 1\n"
                     "ImgNode 100218 12 struct node_s 1\n"
                     "ImgMirror 100224 4 - 1\n"
                     "ImgCopy 100228 8 - 1\n"
                     "__infinity 100230 8 - 1\n"
                     "RootNodes 100240 36 struct node_s 3\n"
                     "@00100280 100280 24 struct node_s 2\n"
                     "ImgName 1002b0 4 s8 * 1\n");
    om_image_free();
}

TEST(Image, RoundTripReportsExactlyThePlantedDifference)
{
    Built b;
    build(b);
    ASSERT_TRUE(b.ok) << b.err;
    om_trip_stats_s ts{};
    char err[512] = "";
    char *buf = nullptr;
    size_t n = 0;
    FILE *f = open_memstream(&buf, &n);
    // The round trip turns host objects back into retail bytes and compares them with the
    // executable. Finding a difference is not a failure: it returns true here although ImgDiff
    // differs, so the counts and the text have to be checked too.
    ASSERT_TRUE(om_image_roundtrip(&ts, f, err, sizeof err)) << err;
    om_image_trip_report(&ts, f);
    fclose(f);
    std::string out(buf, n);
    free(buf);
    // The 68 bytes are RootNodes (36), the loose pair (24) and ImgCopy (8). The 40 are ImgCount,
    // ImgDiff and ImgName with 4 each, ImgFont with 16 and ImgNode with 12.
    EXPECT_EQ(out, "  ImgDiff +0x0 (0x00100204): ELF 06 00 00 00, back 05 00 00 00; 1 bytes differ\n"
                   "round trip: 3 image objects (68 bytes), 0 differ\n"
                   "C definitions against the ELF: 5 (40 bytes), 1 differ, 0 without a type; 1 string pointers "
                   "matched by text\n");
    om_image_free();
    EXPECT_FALSE(om_image_roundtrip(&ts, nullptr, err, sizeof err));
    EXPECT_STREQ(err, "no data image loaded");
}

TEST(Image, RoundTripCountsEveryDifferingElement)
{
    Built b;
    build(b);
    ASSERT_TRUE(b.ok) << b.err;
    // Every byte of the loose pair's ids and of the copied root differs.
    node_s *loose = (node_s *)om_image_host(FX_LOOSE);
    // These writes change host objects after the build. Six differences are expected: the two
    // loose nodes, the three root nodes and the copied root, which counts once however many of its
    // bytes differ.
    loose[0].id = loose[1].id = 99;
    memset(fx_copy_host, 0, sizeof fx_copy_host);
    fx_roots_host[0].id = fx_roots_host[1].id = fx_roots_host[2].id = 0;
    om_trip_stats_s ts{};
    char err[512];
    char *buf = nullptr;
    size_t n = 0;
    FILE *f = open_memstream(&buf, &n);
    ASSERT_TRUE(om_image_roundtrip(&ts, f, err, sizeof err)) << err;
    fclose(f);
    std::string out(buf, n);
    free(buf);
    EXPECT_EQ(ts.differ_image, 6u);
    // Element 1 is reported at 0x10024c, which is 0x100240 + 12: the address counts in retail
    // elements even though the change was made in a 24-byte host element.
    EXPECT_NE(out.find("  RootNodes[1] +0x0 (0x0010024c): ELF 0b 00 00 00, back 00 00 00 00; 1 bytes differ\n"),
              std::string::npos)
        << out;
    om_image_free();
}

TEST(Image, RoundTripPrintsFortyDifferencesThenCountsTheRest)
{
    Built b;
    fx_opts o;
    o.many_root = true;
    build(b, o);
    ASSERT_TRUE(b.ok) << b.err;
    // The executable holds zeros for these ids, so setting each to 1 makes every element differ in
    // its first byte.
    for (node_s &n : fx_many_host)
        n.id = 1;
    om_trip_stats_s ts{};
    char err[512];
    char *buf = nullptr;
    size_t n = 0;
    FILE *f = open_memstream(&buf, &n);
    ASSERT_TRUE(om_image_roundtrip(&ts, f, err, sizeof err)) << err;
    fclose(f);
    std::string out(buf, n);
    free(buf);
    EXPECT_EQ(ts.differ_image, 42u);
    EXPECT_EQ(ts.differ_units, 1u);
    size_t lines = 0;
    for (char c : out)
        lines += c == '\n';
    // There are 42 image differences and ImgDiff, 43 in all. Forty get a line and one closing line
    // counts the other 3. Many[39] is the fortieth, at 0x100300 + 39 * 12 = 0x1004d4.
    EXPECT_EQ(lines, 41u);
    std::string tail = "  Many[39] +0x0 (0x001004d4): ELF 00 00 00 00, back 01 00 00 00; 1 bytes differ\n"
                       "  ... and 3 more\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    om_image_free();
}

TEST(Image, OtherDiscs)
{
    std::vector<uint8_t> usa = fx_elf(true);
    om_image_stats_s st;
    char err[512];
    fx_opts o;
    // Both roots take bytes from PAL v1.03, which this executable can't provide; the last case
    // below shows the refusal. They are switched off so that the font and the seeds can be tested
    // alone.
    o.copied_root = o.converted_root = false;

    // The mirror holds only the seeds; the font comes from its moved address.
    memset(fx_mirror, 0xAA, sizeof fx_mirror);
    ASSERT_TRUE(om_image_load_disc(fx_tables(o), "USA v1.00", usa.data(), usa.size(), &st, err, sizeof err)) << err;
    EXPECT_EQ(memcmp(ImgFont, "FONT-USA-abcdefg", 16), 0);
    size_t nonzero = 0;
    for (uint32_t i = 0; i < FX_SIZE; i++)
        nonzero += fx_mirror[i] != 0;
    // The mirror was filled with 0xAA before the load, so this count also proves that the rest was
    // cleared. An infinite double has two nonzero bytes, and all four bytes of 0x11223344 are
    // nonzero.
    EXPECT_EQ(nonzero, 2u + 4u) << "the infinity's two bytes and the seeded word";
    EXPECT_EQ(rd32(fx_mirror + (FX_MIRROR - FX_START)), 0x11223344u);
    om_image_free();

    // A disc row without the move.
    o.usa_moves = false;
    // The font's address in this executable differs from the one in PAL v1.03. Without a row for
    // the move the load has to stop, because reading at the old address would give other bytes
    // without any error.
    EXPECT_FALSE(om_image_load_disc(fx_tables(o), "USA v1.00", usa.data(), usa.size(), &st, err, sizeof err));
    EXPECT_STREQ(err, "ImgFont (retail's bytes from USA v1.00): port/data.toml [discs] has no address for it");
    om_image_free();

    // A label without a row leaves the statistics zero.
    memset(&st, 0xFF, sizeof st);
    // The statistics are filled with 0xFF first, so finding them zero afterwards shows that the
    // failed load cleared them itself.
    EXPECT_FALSE(om_image_load_disc(fx_tables(o), "JP v9", usa.data(), usa.size(), &st, err, sizeof err));
    EXPECT_STREQ(err, "port/data.toml [discs] has no JP v9");
    om_image_stats_s zero{};
    EXPECT_EQ(memcmp(&st, &zero, sizeof st), 0);

    // Copied and converted roots need the executable the tables were made for.
    EXPECT_FALSE(om_image_load_disc(fx_tables(), "USA v1.00", usa.data(), usa.size(), &st, err, sizeof err));
    EXPECT_STREQ(err, "ImgCopy needs the PAL v1.03 ELF's bytes, which USA v1.00 does not have");
    om_image_free();
}

TEST(Image, SeedCheck)
{
    Built b;
    fx_opts o;
    // Adds Texts, a third mirror root without a seed. On PAL the mirror gets its bytes from the
    // executable, so nothing looks wrong there; only this check shows what would be absent with
    // another disc.
    o.unseeded_root = true;
    build(b, o);
    ASSERT_TRUE(b.ok) << b.err;
    int problems = 0;
    // The lambda can't capture, so the number of problems leaves it through the user pointer while
    // the printed text is returned by capture.
    std::string out = capture([](FILE *f, void *u) { *(int *)u = om_image_seed_check(f); }, &problems);
    EXPECT_EQ(problems, 1);
    EXPECT_EQ(out, "  Texts +0x0 (0x001002a4): ELF 68 65 6c 6c, no seed\n"
                   "other discs' mirror: 3 roots, 2 seeded, 1 differ from the ELF\n");
    om_image_free();
}
