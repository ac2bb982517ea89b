// Hand-made console memory images for the loader tests: records are placed
// at chosen offsets and point at each other by console addresses (base +
// offset), little-endian, as the game's files store them.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "tests/kacore/fatal_catch.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/kacore/kafile_host0.h"

namespace console_image {

struct Image {
    std::string b;
    uint32_t base = 0x00400000;

    uint32_t addr(size_t off) const { return base + (uint32_t)off; }
    size_t size() const { return b.size(); }
    // n zero bytes at the end, 4-aligned first; their offset.
    size_t put(size_t n)
    {
        while (b.size() % 4)
            b.push_back('\0');
        size_t at = b.size();
        b.append(n, '\0');
        return at;
    }
    size_t put_str(const std::string &s)
    {
        size_t at = put(s.size());
        memcpy(&b[at], s.data(), s.size());
        return at;
    }
    Image &w32(size_t off, uint32_t v)
    {
        memcpy(&b[off], &v, 4);
        return *this;
    }
    Image &wf(size_t off, float v)
    {
        memcpy(&b[off], &v, 4);
        return *this;
    }
    Image &w16(size_t off, uint16_t v)
    {
        memcpy(&b[off], &v, 2);
        return *this;
    }
    Image &w8(size_t off, uint8_t v)
    {
        b[off] = (char)v;
        return *this;
    }
    // A stored address of the record at off.
    Image &ptr(size_t field, size_t off) { return w32(field, addr(off)); }
};

// The text of the engine error that fn stops with, after "KaError - <unit>(<line>) : ";
// the unit's name goes first as "<unit>| ".
template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    const std::string head = "KaError - ";
    size_t open = t.find('(');
    size_t k = t.find(") : ");
    if (t.rfind(head, 0) != 0 || open == std::string::npos || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(head.size(), open - head.size()) + "| " + t.substr(k + 4);
}

// The engine file layer over a per-test host0 folder, and a load buffer.
class LoaderTest : public ::testing::Test {
protected:
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 16);

    void SetUp() override
    {
        kafile_host0::setup("test_loaders");
        om_test_services_real_heap();
        om_test_services_real_assets();
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
    }
    uint8_t *start() { return mem.data() + 5; } // not aligned: the loader rounds up
    uint8_t *image() { return (uint8_t *)(((uintptr_t)start() + 15) & ~(uintptr_t)15); }
    uint8_t *end() { return mem.data() + mem.size(); }
};

} // namespace console_image
