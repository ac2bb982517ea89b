// The data image's fixture: a small MIPS executable assembled and linked at
// test time, and image tables that describe it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "port/data/om_image.h"
#include "img/records.h"

// Fixture layout (retail addresses).
enum : uint32_t {
    FX_TEXT = 0x100000,
    FX_VUTEXT = 0x100100,
    FX_DATA = 0x100200,
    FX_START = 0x100100, // the data range the mirror holds
    FX_SIZE = 0x400,
    FX_COUNT = 0x100200,
    FX_DIFF = 0x100204,
    FX_FONT = 0x100208,
    FX_NODE = 0x100218,
    FX_MIRROR = 0x100224,
    FX_COPY = 0x100228,
    FX_INF = 0x100230,
    FX_ROOTS = 0x100240, // node_s[3]
    FX_LOOSE = 0x100280, // node_s[2] that only pointers reach
    FX_BAD = 0x100298,   // node_s whose next points into .text
    FX_TEXTS = 0x1002A4, // "hello"
    FX_NAME = 0x1002B0,  // a pointer to it
    FX_USA_FONT = 0x100400,
};

// Host storage of the fixture's copied and converted roots.
extern uint8_t fx_copy_host[8];
// RootNodes's host storage, with room after it so that no other object
// starts at its host end (an end pointer there would read as that object's start).
struct fx_roots_store_s {
    node_s nodes[3];
    uint8_t gap[16];
};
extern fx_roots_store_s fx_roots_store;
#define fx_roots_host (fx_roots_store.nodes)
extern node_s fx_bad_host[1];
extern node_s fx_many_host[42]; // over the zero bytes from 0x100300
extern uint8_t fx_mirror[FX_SIZE];

// A folder of its own below $OM_TEST_TMP for the running test.
std::string fx_tmp(void);
// Assembles and links the fixture executable; the USA one moves the font.
std::vector<uint8_t> fx_elf(bool usa, std::string *path = nullptr);
// Runs a command; its standard output.
std::string fx_run(const std::string &cmd, int *status = nullptr);

struct fx_opts {
    bool bad_root = false;       // add a converted root over the node that points into .text
    bool reg_at_roots_end = false; // an executable object starts where RootNodes ends
    bool usa_moves = true;       // the USA disc row has its move
    bool copied_root = true;     // the kind 1 root (other discs cannot build it)
    bool converted_root = true;  // the kind 2 root
    bool unseeded_root = false;  // a mirror root without a seed over nonzero bytes
    bool many_root = false;      // a converted root of 42 nodes over zero bytes
};

// Tables over the fixture executable; built per call from the options.
const om_image_tables_s *fx_tables(const fx_opts &o = fx_opts());
