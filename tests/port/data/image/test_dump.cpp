// Dump lists, pokes, --dump-after and the .omd files, read back by a reader
// written here from the file's format table.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "om_image_fixture.h"
#include "port/data/om_image.h"
#include "port/gameplay/om_trace.h"
#include "port/host/boot/om_dump.h"

// ImgDiff is 5 on the host although the executable holds 6, and the poke test relies on that
// difference.
extern int32_t ImgCount, ImgDiff;
extern uint8_t ImgFont[16];
extern node_s ImgNode;
extern const char *ImgName;

namespace {

// Kept outside load_image, so the executable's bytes outlive the call that loaded them, until the
// next load replaces them.
std::vector<uint8_t> elf;

// Loads the PAL executable with the default options. A failed ASSERT leaves this helper but not
// the test that called it. The tests pair this with om_image_free at their end.
void load_image(void)
{
    elf = fx_elf(false);
    om_image_stats_s st;
    char err[512];
    ASSERT_TRUE(om_image_load(fx_tables(), elf.data(), elf.size(), &st, err, sizeof err)) << err;
    // The game-state trace starts at the first vblank delivered from here.
    cutmovie = 0;
    cutmovie_hold = 1;
}

// --- the reader ------------------------------------------------------------
struct Reloc {
    // offset is the pointer's place in the object's data. target is either an index into objs, or
    // OM_DUMP_EXTERNAL plus an index into ext. target_off counts bytes from the start of that
    // target.
    uint32_t offset, target, target_off;
};
// base is -1 for an object that stands by itself; otherwise it is the index of the object that
// contains it, and addr is then the offset in there. For an image object addr is the console
// address.
struct Obj {
    uint32_t index, kind;
    int32_t base;
    uint32_t addr, n, count;
    // layout is empty for untyped bytes. path tells through which pointer a record was reached,
    // such as "ImgNode.next".
    std::string name, layout, path;
    std::vector<uint8_t> data;
    std::vector<Reloc> relocs;
};
// ok becomes true only when the file was read to its exact end; otherwise error names the first
// check that failed.
struct Omd {
    bool ok = false;
    std::string error;
    int32_t vblank = 0;
    uint32_t absolute = 0;
    std::vector<Obj> objs;
    std::vector<uint64_t> ext;
    uint32_t failed = 0, unplaced = 0, retypes = 0, unmappable = 0;
    // The result points into objs, so it is valid as long as this Omd lives and objs does not
    // grow.
    const Obj *find(const std::string &name) const
    {
        for (const Obj &o : objs)
            if (o.name == name)
                return &o;
        return nullptr;
    }
};

// Reads the header, the objects up to the end mark, the external addresses and four counters. A
// file that cannot be opened gives no bytes and so ends as "magic".
Omd read_omd(const std::string &path)
{
    Omd d;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    size_t at = 0;
    bool short_read = false;
    // short_read stays set once a read runs past the end. From then on need refuses everything, so
    // at may keep growing without a byte being touched.
    auto need = [&](size_t n) {
        if (at + n > b.size())
            short_read = true;
        return !short_read;
    };
    // Gives 0 when the bytes are missing. The copy works at odd positions, which the strings of
    // free length produce, and takes the host's byte order.
    auto u32 = [&]() -> uint32_t {
        uint32_t v = 0;
        if (need(4))
            memcpy(&v, &b[at], 4);
        at += 4;
        return v;
    };
    // A 16-bit length comes first and no terminator follows, so "ImgNode" takes 9 bytes.
    auto text = [&]() -> std::string {
        uint16_t k = 0;
        if (need(2))
            memcpy(&k, &b[at], 2);
        at += 2;
        std::string s;
        if (need(k))
            s.assign((const char *)&b[at], k);
        at += k;
        return s;
    };
    // The 16 bytes are the magic, with its zero byte, and the two words after it, so the header
    // reads below cannot run short.
    if (!need(16) || memcmp(b.data(), "OMPS2V1\0", 8) != 0) {
        d.error = "magic";
        return d;
    }
    at = 8;
    d.vblank = (int32_t)u32();
    d.absolute = u32();
    for (;;) {
        uint32_t index = u32();
        // The end mark stands where the next index would be. A short read has to stop the loop
        // too, because u32 would give 0 for ever.
        if (short_read || index == 0xFFFFFFFFu)
            break;
        Obj o;
        o.index = index;
        o.kind = u32();
        o.base = (int32_t)u32();
        o.addr = u32();
        o.n = u32();
        o.count = u32();
        o.name = text();
        o.layout = text();
        o.path = text();
        // The length is tested before the iterators are formed, so a wrong n cannot build a range
        // past the end.
        if (need(o.n))
            o.data.assign(b.begin() + at, b.begin() + at + o.n);
        at += o.n;
        uint32_t r = u32();
        // Without the short_read test, a damaged count could keep this loop adding empty entries
        // up to four billion times.
        for (uint32_t i = 0; i < r && !short_read; i++) {
            Reloc rl;
            rl.offset = u32();
            rl.target = u32();
            rl.target_off = u32();
            o.relocs.push_back(rl);
        }
        // Relocations and base name objects by position, so the stored index must equal the place
        // in objs.
        if (o.index != d.objs.size()) {
            d.error = "index";
            return d;
        }
        d.objs.push_back(o);
    }
    uint32_t e = u32();
    // Here need both ends the loop and records the shortage: a count of 3 with 16 bytes left reads
    // two values and sets short_read.
    for (uint32_t i = 0; i < e && need(8); i++, at += 8) {
        uint64_t v;
        memcpy(&v, &b[at], 8);
        d.ext.push_back(v);
    }
    d.failed = u32();
    d.unplaced = u32();
    d.retypes = u32();
    d.unmappable = u32();
    // Tested first, because after a short read at has passed the end and the size comparison would
    // report trailing bytes instead.
    if (short_read)
        d.error = "short";
    else if (at != b.size())
        d.error = "trailing bytes";
    else
        d.ok = true;
    return d;
}

// Ends the capture as well as returning its text, so a CaptureStderr call has to come before it
// each time.
std::string slurp_stderr(void)
{
    return testing::internal::GetCapturedStderr();
}

bool exists(const std::string &p)
{
    struct stat s;
    return stat(p.c_str(), &s) == 0;
}

} // namespace

TEST(Poke, ReadsItemsOrSaysWhichItemItCannotRead)
{
    load_image();
    std::string many;
    // Items 0 to 63 are accepted and the 65th, numbered 64, is the one refused: the list holds 64
    // pokes.
    for (int i = 0; i < 65; i++)
        many += (i ? "," : "") + std::to_string(i) + ":ImgCount=" + std::to_string(i);
    // An empty text fails without a message. Otherwise the message quotes the first item that
    // could not be read, even when good items stand before it.
    struct Case {
        std::string text;
        bool ok;
        std::string err;
    } cases[] = {
        {"0:ImgCount=0x10", true, ""},
        {"0:ImgCount=0x10,3:D_00100204+0=012", true, ""},
        {"2:0x100200+8=-1", true, ""},
        {"", false, ""},
        {"0ImgCount=1", false, "--poke: cannot read \"0ImgCount=1\"\n"},
        {"0:ImgCount=1,1:Nope=2", false, "--poke: cannot read \"1:Nope=2\"\n"},
        {"0:ImgCount", false, "--poke: cannot read \"0:ImgCount\"\n"},
        {"0:ImgCount=x", false, "--poke: cannot read \"0:ImgCount=x\"\n"},
        {"0:ImgCount=1;", false, "--poke: cannot read \"0:ImgCount=1;\"\n"},
        {"0:" + std::string(130, 'A') + "=1", false, "--poke: cannot read \"0:" + std::string(130, 'A') + "=1\"\n"},
        {many, false, "--poke: cannot read \"64:ImgCount=64\"\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        bool ok = om_poke_start(c.text.c_str());
        std::string err = slurp_stderr();
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
    // Address 0 stands for a text that cannot be read. Names are case-sensitive, offsets follow C
    // number prefixes (010 is 8), and a plain number need not lie inside the image.
    struct Addr {
        const char *text;
        uint32_t addr;
    } addrs[] = {
        {"ImgCount", FX_COUNT},   {"ImgNode+8", FX_NODE + 8}, {"ImgMirror", FX_MIRROR}, {"D_00100244", 0x100244},
        {"0x400000+8", 0x400008}, {"0x10+0x10", 0x20},       {"imgcount", 0},          {"0x", 0},
        {"ImgCount+", 0},         {"RootNodes+010", FX_ROOTS + 8},
    };
    for (const Addr &a : addrs)
        EXPECT_EQ(om_poke_addr(a.text, strlen(a.text)), a.addr) << a.text;
    om_image_free();
}

// Pokes land at their vblank as one 32-bit store, and only where the host
// object has four bytes in a row for the address.
TEST(Poke, WritesWholeFieldsOnly)
{
    load_image();
    // Only the ImgDiff item waits for t = 2; the others are due at t = 0. RootNodes+12 is the
    // second record's id by the console's 12-byte records, whatever size the host's records have.
    ASSERT_TRUE(om_poke_start("0:ImgCount=0x10,2:ImgDiff=-1,0:ImgNode+8=1,0:ImgFont+14=1,0:0x100600=1,0:ImgNode=9,"
                              "0:RootNodes+12=0x1234"));
    // Entry 1000 lies far beyond the three vblanks delivered here, so no dump file is written
    // meanwhile.
    ASSERT_TRUE(om_dump_start("1000", fx_tmp().c_str(), true));
    int32_t *saved = ImgNode.count;
    uint8_t font[16];
    memcpy(font, ImgFont, 16);
    testing::internal::CaptureStderr();
    om_dump_vblank(50); // the trace's first vblank: t = 0
    std::string err = slurp_stderr();
    EXPECT_EQ(ImgCount, 16);
    EXPECT_EQ(ImgNode.id, 9);
    EXPECT_EQ(fx_roots_host[1].id, 0x1234);
    EXPECT_EQ(ImgNode.count, saved) << "half of a host pointer is never written";
    EXPECT_EQ(memcmp(font, ImgFont, 16), 0) << "nothing is written past an object";
    EXPECT_EQ(ImgDiff, 5);
    // The messages follow the order of the items. ImgNode+8 is 0x100220, a pointer that is wider
    // on the host. ImgFont+14 is 0x100216 and would need bytes 14 to 17 of 16. 0x100600 is past
    // the image's end at 0x100500.
    EXPECT_EQ(err, "--poke: the host object at 0x00100220 has no 4-byte field there\n"
                   "--poke: the host object at 0x00100216 has no 4-byte field there\n"
                   "--poke: no host object at 0x00100600\n");
    om_dump_vblank(51);
    EXPECT_EQ(ImgDiff, 5);
    om_dump_vblank(52);
    EXPECT_EQ(ImgDiff, -1);
    om_image_free();
}

TEST(DumpAfter, NeedsAKnownAddressAndAValue)
{
    load_image();
    // In turn: an unknown name, no equals sign, no value, and a character left over after the
    // number.
    const char *bad[] = {"Nope=1", "ImgCount", "ImgCount=", "ImgCount=1x"};
    for (const char *b : bad) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(om_dump_after(b)) << b;
        EXPECT_EQ(slurp_stderr(), std::string("--dump-after: cannot read \"") + b + "\"\n");
    }
    EXPECT_TRUE(om_dump_after("ImgCount=0x20"));
    om_image_free();
}

TEST(DumpList, ReadsNumbersFromTextOrFile)
{
    std::string dir = fx_tmp();
    // A list is accepted when it starts with numbers, even if a later entry is not one; a bad
    // first entry refuses it.
    EXPECT_TRUE(om_dump_start("300,100,200,200,x,400", dir.c_str(), true));
    EXPECT_FALSE(om_dump_start("x,1", dir.c_str(), true));
    std::string list = dir + "/list.txt";
    // Usable lines start with "frame" or "vblank" and a number, and text after the number is
    // ignored. The indented line, the one without a number and the unknown word give no entry,
    // which leaves 10, 20 and 30.
    std::ofstream(list) << "frame 30\nvblank 10\nframe\nother 5\n  frame 7\nvblank 20 and more\n";
    EXPECT_TRUE(om_dump_start(list.c_str(), dir.c_str(), true));
    // Served in order: entries 10, 20, 30.
    load_image();
    om_dump_vblank(0);
    for (uint32_t a = 1; a <= 30; a++)
        om_dump_vblank(a);
    EXPECT_TRUE(om_dump_finished());
    // Starts at a wrong value, so reading 0 afterwards proves that the call stored it.
    uint32_t failed = 9;
    EXPECT_EQ(om_dump_written(&failed), 3u);
    EXPECT_EQ(failed, 0u);
    EXPECT_TRUE(exists(dir + "/10.omd") && exists(dir + "/20.omd") && exists(dir + "/30.omd"));
    om_image_free();
}

TEST(DumpList, RepeatsWriteOnceAndMissedVblanksArePassed)
{
    std::string dir = fx_tmp();
    load_image();
    ASSERT_TRUE(om_dump_start("3,100,200,200", dir.c_str(), true));
    om_dump_vblank(10); // t = 0
    // The time jumps from t = 0 to t = 8. Entry 3 is dropped rather than written late, since its
    // file would show the state of another vblank.
    om_dump_vblank(18); // t = 8: 3 was never delivered
    EXPECT_FALSE(exists(dir + "/3.omd"));
    // Vblank 210 is t = 200, the last entry. It is listed twice but written once, so the total is
    // 2.
    for (uint32_t a = 19; a <= 210; a++)
        om_dump_vblank(a);
    EXPECT_TRUE(om_dump_finished());
    EXPECT_EQ(om_dump_written(nullptr), 2u);
    EXPECT_TRUE(exists(dir + "/100.omd"));
    EXPECT_TRUE(exists(dir + "/200.omd"));
    Omd d = read_omd(dir + "/200.omd");
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.vblank, 200);
    EXPECT_EQ(d.absolute, 210u);
    om_image_free();
}

TEST(DumpList, AfterAConditionTheNumbersCountFromIt)
{
    std::string dir = fx_tmp();
    load_image();
    ASSERT_TRUE(om_dump_start("0,2", dir.c_str(), true));
    ASSERT_TRUE(om_poke_start("3:ImgCount=32"));
    ASSERT_TRUE(om_dump_after("ImgCount=0x20"));
    // Vblank 100 is t = 0, so the poke lands at 103 and sets ImgCount to 32, which is 0x20.
    // Entries 0 and 2 then count from there, giving 103 and 105.
    for (uint32_t a = 100; a <= 106; a++)
        om_dump_vblank(a);
    EXPECT_EQ(om_dump_written(nullptr), 2u);
    Omd d0 = read_omd(dir + "/0.omd"), d2 = read_omd(dir + "/2.omd");
    ASSERT_TRUE(d0.ok && d2.ok);
    EXPECT_EQ(d0.absolute, 103u) << "the poke at t = 3 met the condition in the same vblank";
    EXPECT_EQ(d2.absolute, 105u);
    om_image_free();
}

// The condition reads a whole 32-bit field: four bytes that run past their
// object (ImgFont is 16 bytes) never meet it and are never read.
TEST(DumpList, AConditionPastItsObjectIsNeverMet)
{
    std::string dir = fx_tmp();
    load_image();
    // With the font cleared, the two bytes that do lie inside it match the wanted 0, so the
    // condition can fail only because the field runs past the object.
    memset(ImgFont, 0, sizeof ImgFont);
    ASSERT_TRUE(om_dump_start("0", dir.c_str(), true));
    ASSERT_TRUE(om_dump_after("ImgFont+14=0"));
    for (uint32_t a = 1; a <= 4; a++)
        om_dump_vblank(a);
    EXPECT_EQ(om_dump_written(nullptr), 0u);
    EXPECT_FALSE(om_dump_finished());
    // Clears the condition that was never met, so that it does not stay for a test run later in
    // the same process.
    om_dump.after_addr = 0;
    om_image_free();
}

TEST(DumpList, AFailedWriteIsCountedAndTheListGoesOn)
{
    // This folder is never created, so opening the file fails while om_dump_start still accepts
    // the name.
    std::string dir = fx_tmp() + "/missing";
    load_image();
    ASSERT_TRUE(om_dump_start("0", dir.c_str(), true));
    testing::internal::CaptureStderr();
    om_dump_vblank(1);
    std::string err = slurp_stderr();
    uint32_t failed = 0;
    EXPECT_EQ(om_dump_written(&failed), 0u);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(err, "dump: vblank 0: " + dir + "/0.omd: cannot write\n");
    // A failed entry counts as served; otherwise the list would never finish.
    EXPECT_TRUE(om_dump_finished());
    om_image_free();
}

// One dump read back: the image's objects in the console layout, the
// superbuffer, a typed record inside it, and an address outside everything.
TEST(DumpFile, ObjectsRelocationsAndExternals)
{
    load_image();
    alignas(16) static uint8_t super[4096];
    for (int i = 0; i < 4096; i++)
        super[i] = (uint8_t)i;
    // The end is one past the last byte, so the superbuffer covers exactly the 4096 bytes of
    // super.
    superbuffer_base = super;
    superbuffer_end = super + sizeof super;
    node_s *inner = (node_s *)(super + 64);
    // Static storage that is part of neither the image nor the superbuffer, so a pointer to it has
    // to be written as an external.
    static node_s outside = {5, nullptr, nullptr};
    *inner = {77, &outside, (int32_t *)(super + 200)};
    // This link is how the dump finds the record and learns its type; without it the bytes at 64
    // would be plain superbuffer data.
    ImgNode.next = inner;

    std::string dir = fx_tmp();
    // The flag decides only whether the superbuffer's own bytes are stored. The typed record
    // inside it and its relocations must come out the same both ways.
    for (bool heap : {true, false}) {
        std::string path = dir + (heap ? "/heap.omd" : "/noheap.omd");
        char err[256];
        ASSERT_TRUE(om_dump_write(path.c_str(), 7, 1234, heap, err, sizeof err)) << err;
        Omd d = read_omd(path);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.vblank, 7);
        EXPECT_EQ(d.absolute, 1234u);
        ASSERT_GE(d.objs.size(), 11u);

        // The superbuffer is object 0 even when its bytes are left out, so base 0 and target 0
        // below refer to it.
        const Obj &sb = d.objs[0];
        EXPECT_EQ(sb.name, "superbuffer");
        EXPECT_EQ(sb.kind, OM_DUMP_KIND_HOST);
        EXPECT_EQ(sb.base, -1);
        EXPECT_EQ(sb.n, heap ? 4096u : 0u);
        if (heap) {
            EXPECT_EQ(memcmp(sb.data.data(), super, 4096), 0);
        }

        // Typed globals come back in the console layout: RootNodes's
        // pointers all have retail addresses, so it equals the executable.
        const Obj *roots = d.find("RootNodes");
        ASSERT_NE(roots, nullptr);
        EXPECT_EQ(roots->kind, OM_DUMP_KIND_IMAGE);
        EXPECT_EQ(roots->addr, FX_ROOTS);
        EXPECT_EQ(roots->layout, "struct node_s");
        EXPECT_EQ(roots->count, 3u);
        ASSERT_EQ(roots->n, 36u);
        // The mirror holds the console bytes from FX_START on, so RootNodes is compared at byte
        // 0x140.
        EXPECT_EQ(memcmp(roots->data.data(), fx_mirror + (FX_ROOTS - FX_START), 36), 0);
        EXPECT_TRUE(roots->relocs.empty());
        const Obj *font = d.find("ImgFont");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->layout, "");
        EXPECT_EQ(std::string(font->data.begin(), font->data.end()), "FONT-PAL-0123456");

        // ImgNode.next points at a typed record in the superbuffer.
        const Obj *node = d.find("ImgNode");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->n, 12u);
        uint32_t w[3];
        memcpy(w, node->data.data(), 12);
        EXPECT_EQ(w[0], 1u);
        EXPECT_EQ(w[1], 0u) << "the relocation's word is zero";
        // A pointer to an image object is written as its console address in the word itself, so
        // node has a relocation for next but none for count.
        EXPECT_EQ(w[2], FX_COUNT);
        ASSERT_EQ(node->relocs.size(), 1u);
        EXPECT_EQ(node->relocs[0].offset, 4u);
        uint32_t ti = node->relocs[0].target;
        ASSERT_LT(ti, d.objs.size());
        EXPECT_EQ(node->relocs[0].target_off, 0u);
        const Obj &rec = d.objs[ti];
        EXPECT_EQ(rec.kind, OM_DUMP_KIND_SUPER);
        EXPECT_EQ(rec.base, 0);
        // An offset into the superbuffer, not an address: inner was placed at super + 64.
        EXPECT_EQ(rec.addr, 64u);
        EXPECT_EQ(rec.layout, "struct node_s");
        EXPECT_EQ(rec.path, "ImgNode.next");
        ASSERT_EQ(rec.n, 12u);
        memcpy(w, rec.data.data(), 12);
        EXPECT_EQ(w[0], 77u);
        // Its next is outside everything; its count is raw superbuffer bytes.
        // ImgName's text is a host string literal, outside too.
        ASSERT_EQ(d.ext.size(), 2u);
        // Externals are kept as full 64-bit host addresses, since a console word could not hold
        // them. ImgName's text comes first here, so outside has index 1.
        EXPECT_EQ(d.ext[0], (uint64_t)(uintptr_t)ImgName);
        EXPECT_EQ(d.ext[1], (uint64_t)(uintptr_t)&outside);
        ASSERT_EQ(rec.relocs.size(), 2u);
        EXPECT_EQ(rec.relocs[0].offset, 4u);
        EXPECT_EQ(rec.relocs[0].target, OM_DUMP_EXTERNAL + 1);
        EXPECT_EQ(rec.relocs[0].target_off, 0u);
        EXPECT_EQ(rec.relocs[1].offset, 8u);
        EXPECT_EQ(rec.relocs[1].target, 0u);
        // count points at super + 200, where no typed record starts, so the relocation names the
        // superbuffer and the byte within it.
        EXPECT_EQ(rec.relocs[1].target_off, 200u);
        EXPECT_EQ(d.failed, 0u);
        EXPECT_EQ(d.unplaced, 0u);
    }
    // These globals outlast the test, so they must not go on pointing at its local buffer and
    // record.
    superbuffer_base = superbuffer_end = nullptr;
    ImgNode.next = nullptr;
    om_image_free();
}

// The program refuses unreadable --poke, --dump-after and --capture-after
// texts with exit code 2 (asked with a dump or a capture, which need no
// imported disc to get that far).
TEST(PokeOption, TheProgramRefusesWhatItCannotRead)
{
    std::string home = fx_tmp();
    // The texts stand in single quotes for the shell. The second case has a poke that can be read,
    // so the refusal must come from --dump-after.
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--dump 5 --poke '0:NoSuchGlobal=1'", "--poke: cannot read \"0:NoSuchGlobal=1\"\n"},
        {"--dump 5 --poke '0:0x400000+8=0x10' --dump-after 'NoSuchGlobal=1'", "--dump-after: cannot read \"NoSuchGlobal=1\"\n"},
        {"--capture 5 --capture-after 'NoSuchGlobal=1'", "--capture-after: cannot read \"NoSuchGlobal=1\"\n"},
        {"--capture 5 --capture-after 'Level'", "--capture-after: cannot read \"Level\"\n"},
        {"--capture 5 --capture-after 'Level=4x'", "--capture-after: cannot read \"Level=4x\"\n"},
    };
    for (const Case &c : cases) {
        int rc = -1;
        // The order of the redirections matters: stderr goes to the pipe first and then stdout is
        // dropped, so out holds messages alone. HOME and the data folder point into the test's own
        // folder, and the SDL drivers need no screen or sound device.
        std::string out = fx_run("cd '" + home + "' && env HOME='" + home + "' XDG_DATA_HOME='" + home +
                                     "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " OM_PROGRAM " " + c.args +
                                     " 2>&1 >/dev/null",
                                 &rc);
        // WIFEXITED is tested first because the exit code means nothing when a signal ended the
        // program.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << c.args << ": " << out;
        // Searches for the message instead of comparing the whole text, so other lines on stderr
        // do no harm.
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}
