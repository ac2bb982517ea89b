/*
 * Builds a small MIPS executable from an assembly text and a linker script, and fills image tables
 * whose addresses match it. fx_elf writes both texts into the running test's folder, runs the
 * cross tools through fx_run and returns the linked bytes. fx_tables describes the same layout as
 * roots, bounds, seeds and moves, with rows added or left out by fx_opts. The assembly, the
 * script, the tables and the FX_ constants in the header have to change together. The tables are
 * statics shared between calls, so a second fx_tables call rewrites what the first one returned.
 */
#include "om_image_fixture.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "port/data/om_layouts_gen.h"

// The game-state trace reads the cut movie's two flags. The fixture's tests
// hold them here: the movie unit would bring the whole game, and with it the
// program's own record layouts, into links whose units are the fixture's.
int32_t cutmovie = -1;
int32_t cutmovie_hold;
// Likewise the text unit's tables are read by the level steering and the
// save pages; its language switch and two-byte lengths call the time
// tables' wrapper and the font, which would bring the game. Nothing here
// calls them: each fails the running test if it is.
void DefaultTimeTrialNames(int)
{
    ADD_FAILURE() << "DefaultTimeTrialNames is not part of the image fixture";
}
int CombinationCharacterBD(int, int)
{
    ADD_FAILURE() << "CombinationCharacterBD is not part of the image fixture";
    return 0;
}
int CombinationCharacterBC(int, int)
{
    ADD_FAILURE() << "CombinationCharacterBC is not part of the image fixture";
    return 0;
}

uint8_t fx_copy_host[8];
fx_roots_store_s fx_roots_store;
node_s fx_bad_host[1];
node_s fx_many_host[42];
// Indexed by console address minus FX_START: RootNodes at 0x100240 begins at byte 0x140.
uint8_t fx_mirror[FX_SIZE];

// The results of mkdir are ignored, so a folder left by an earlier run is used again with its
// files. One level is made at a time, so OM_TEST_TMP itself must exist. Outside a running test the
// last part is "x.x".
std::string fx_tmp(void)
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/test_image";
    mkdir(dir.c_str(), 0755);
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir += "/" + std::string(t ? t->test_suite_name() : "x") + "." + (t ? t->name() : "x");
    mkdir(dir.c_str(), 0755);
    return dir;
}

// When popen fails, *status is left as it was, which is why callers start it at -1. Otherwise it
// holds the wait status from pclose, to be taken apart with WIFEXITED and WEXITSTATUS, not a plain
// exit code.
std::string fx_run(const std::string &cmd, int *status)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

// Labelled data, pointers between objects, a pointer into .text, an end
// pointer, a microcode package's address and a zero-filled tail (.bss).
static const char fx_source[] = R"(
    .set noreorder
    .section .text,"ax",@progbits
    .globl _start
_start:
    jr $ra
    nop
    .space 0x100 - 8

    .section .vutext,"ax",@progbits
vu_p0: .fill 0x40, 1, 0x11
    .fill 0x40, 1, 0x33
vu_p1: .fill 0x40, 1, 0x22
    .fill 0x40, 1, 0x44

    .section .data,"aw",@progbits
ImgCount: .word 7
ImgDiff:  .word 6
ImgFont:
.ifdef USA
    .ascii "not-the-font-usa"
.else
    .ascii "FONT-PAL-0123456"
.endif
ImgNode:  .word 1, 0, ImgCount
ImgMirror: .word 0x11223344
ImgCopy:  .ascii "COPYCOPY"
Infinity: .word 0, 0x7FF00000
    .org 0x40
RootNodes:
    .word 10, RootNodes + 12, ImgCount
    .word 11, Loose, 0xFFFFFFFF
    .word 12, RootNodes + 36, 0x50
    .org 0x80
Loose:
    .word 20, Loose + 12, ImgCount
    .word 21, 0, vu_p0
BadNode:
    .word 1, _start + 0x10, 0
Texts:
    .asciz "hello"
    .space 6
ImgName:
    .word Texts
.ifdef USA
    .org 0x200
    .ascii "FONT-USA-abcdefg"
.endif
    .section .bss,"aw",@nobits
    .space 16
)";

// The section starts must equal FX_TEXT, FX_VUTEXT and FX_DATA, because the tables hold absolute
// addresses.
static const char fx_script[] = R"(
SECTIONS {
  . = 0x100000;
  .text : { *(.text) }
  . = 0x100100;
  .vutext : { *(.vutext) }
  . = 0x100200;
  .data : { *(.data) }
  .bss : { *(.bss) }
  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.note*) }
}
)";

std::vector<uint8_t> fx_elf(bool usa, std::string *path)
{
    std::string dir = fx_tmp(), name = usa ? "usa" : "pal";
    // The unnamed streams close at the end of their statements, so both files are complete on disk
    // before the assembler runs.
    std::ofstream(dir + "/fx.s") << fx_source;
    std::ofstream(dir + "/fx.ld") << fx_script;
    std::string elf = dir + "/" + name + ".elf";
    int rc = -1;
    std::string log = fx_run("mipsel-linux-gnu-as -EL -mabi=32 -march=mips3 -mno-shared " +
                                 std::string(usa ? "--defsym USA=1 " : "") + "-o " + dir + "/" + name + ".o " + dir +
                                 "/fx.s 2>&1 && mipsel-linux-gnu-ld -static -T " + dir + "/fx.ld -o " + elf + " " +
                                 dir + "/" + name + ".o 2>&1",
                             &rc);
    // A failed build marks the test but does not stop it; if no executable was written, the
    // returned vector is empty.
    EXPECT_EQ(rc, 0) << log;
    if (path)
        *path = elf;
    std::ifstream f(elf, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Both arrays equal what the assembly places at FX_INF and FX_MIRROR, low byte first: the word
// 0x11223344 is stored as 44 33 22 11.
static const uint8_t fx_inf_bytes[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
static const uint8_t fx_mirror_bytes[4] = {0x44, 0x33, 0x22, 0x11};

const om_image_tables_s *fx_tables(const fx_opts &o)
{
    // The programs are 0x40 bytes long but start 0x80 apart, so the filler from 0x100140 to
    // 0x100180 belongs to neither.
    static om_vu_prog_s progs[] = {{"vu_p0", 0x100100, 0x40}, {"vu_p1", 0x100180, 0x40}};
    static std::vector<om_image_root_s> roots;
    static std::vector<om_image_reg_s> reg;
    // Object starts in rising order, together with ends such as 0x100264, where RootNodes's 36
    // bytes stop, and 0x100500, the end of the mirrored range.
    static const uint32_t bounds[] = {0x100000, 0x100100, 0x100200, 0x100204, 0x100208, 0x100218, 0x100224,
                                      0x100228, 0x100230, 0x100238, 0x100240, 0x100264, 0x100280, 0x100298,
                                      0x1002A4, 0x1002B0, 0x1002B4, 0x1002C4, 0x100500};
    static const om_image_seed_s seeds[] = {{"__infinity", FX_INF, 8, fx_inf_bytes},
                                            {"ImgMirror", FX_MIRROR, 4, fx_mirror_bytes}};
    static om_image_move_s moves[] = {{"ImgFont", FX_FONT, FX_USA_FONT}};
    static om_image_disc_s discs[1];
    static om_image_tables_s t;

    // The vector keeps the rows of the previous call, so it is emptied before the options choose
    // new ones.
    roots.clear();
    roots.push_back({"ImgMirror", FX_MIRROR, 4, nullptr, 4, nullptr, 1, OM_ROOT_MIRROR});
    if (o.copied_root)
        roots.push_back({"ImgCopy", FX_COPY, 8, fx_copy_host, 8, nullptr, 1, OM_ROOT_COPIED});
    roots.push_back({"__infinity", FX_INF, 8, nullptr, 8, nullptr, 1, OM_ROOT_MIRROR});
    if (o.unseeded_root)
        roots.push_back({"Texts", FX_TEXTS, 12, nullptr, 12, nullptr, 1, OM_ROOT_MIRROR});
    if (o.converted_root)
        roots.push_back({"RootNodes", FX_ROOTS, 36, fx_roots_host, sizeof fx_roots_host, &om_type_node_s, 3,
                         OM_ROOT_CONVERTED});
    if (o.bad_root)
        roots.push_back({"BadNode", FX_BAD, 12, fx_bad_host, sizeof fx_bad_host, &om_type_node_s, 1,
                         OM_ROOT_CONVERTED});
    // The 42 nodes take 504 bytes and end at 0x1004F8, just inside the mirrored range.
    if (o.many_root)
        roots.push_back({"Many", 0x100300, 42 * 12, fx_many_host, sizeof fx_many_host, &om_type_node_s, 42,
                         OM_ROOT_CONVERTED});
    // An alias has no size and no host storage: 0x100244 is the second word of the first RootNodes
    // record.
    roots.push_back({"D_00100244", 0x100244, 0, nullptr, 0, nullptr, 0, OM_ROOT_ALIAS});
    roots.push_back({"vu_p0", 0x100100, 0x40, nullptr, 0, nullptr, 0, OM_ROOT_VUPROG});

    reg = {{0x100200, 4}, {0x100204, 4}, {0x100208, 16}, {0x100218, 12}, {0x100224, 4}, {0x100228, 8},
           {0x100230, 8}, {0x100240, 36}};
    // Added between the rows for 0x100240 and 0x100280, which keeps the list in rising address
    // order.
    if (o.reg_at_roots_end)
        reg.push_back({0x100264, 8});
    reg.insert(reg.end(), {{0x100280, 24}, {0x100298, 12}, {0x1002A4, 12}, {0x1002B0, 4}});

    // Without usa_moves the row still points at the moves, but its count of 0 hides them.
    discs[0] = {"USA v1.00", moves, o.usa_moves ? 1u : 0u};
    // The data pointers are taken after the last push_back and insert, since a growing vector
    // would move its rows and leave them dangling.
    t = {FX_START, FX_SIZE, fx_mirror, FX_TEXT, FX_VUTEXT, FX_VUTEXT, FX_DATA, progs, 2,
         roots.data(), (uint32_t)roots.size(), om_data_units, om_data_unit_count, reg.data(), (uint32_t)reg.size(),
         bounds, (uint32_t)(sizeof bounds / sizeof bounds[0]), seeds, 2, discs, 1};
    return &t;
}
