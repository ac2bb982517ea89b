// Freshly formatted PS2 memory-card images, built the way the console lays
// them out: 512-byte pages, 2 pages a cluster, 8192 clusters, an indirect
// FAT cluster at 8, FAT clusters 9 to 40, allocatable clusters from 41 and
// the root folder in allocatable cluster 0.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "port/host/sdl3/om_sdl3.h"
#include "port/saves/om_mcard.h"

enum { OM_TEST_CARD_SPARE = 8650752, OM_TEST_CARD_PLAIN = 8388608 };

static inline uint8_t *om_test_card_cluster_page(std::vector<uint8_t> &img, uint32_t stride, uint32_t cluster, int page)
{
    return img.data() + (size_t)(cluster * 2 + page) * stride;
}

static inline void om_test_card_put32(std::vector<uint8_t> &img, uint32_t stride, uint32_t cluster, uint32_t index,
                                      uint32_t value)
{
    uint32_t off = index * 4;
    memcpy(om_test_card_cluster_page(img, stride, cluster, (int)(off / 512)) + off % 512, &value, 4);
}

static inline std::vector<uint8_t> om_test_card(bool spare = true)
{
    const uint32_t stride = spare ? 528 : 512;
    std::vector<uint8_t> img(spare ? OM_TEST_CARD_SPARE : OM_TEST_CARD_PLAIN, 0xFF);
    for (size_t p = 0; p < img.size() / stride; p++)
        memset(img.data() + p * stride, 0, 512);
    om_card_super_s sb = {};
    memcpy(sb.magic, OM_CARD_MAGIC, 28);
    memcpy(sb.version, "1.2.0.0", 7);
    sb.page_length = 512;
    sb.pages_per_cluster = 2;
    sb.pages_per_block = 16;
    sb.clusters_per_card = 8192;
    sb.alloc_offset = 41;
    sb.alloc_end = 8192 - 41;
    sb.root_cluster = 0;
    sb.indirect[0] = 8;
    sb.card_type = 2;
    sb.card_flags = spare ? 0x2B : 0x2A;
    memcpy(img.data(), &sb, sizeof sb);
    for (uint32_t j = 0; j < 32; j++)
        om_test_card_put32(img, stride, 8, j, 9 + j);
    for (uint32_t n = 0; n < 32 * 256; n++)
        om_test_card_put32(img, stride, 9 + n / 256, n % 256, n == 0 ? OM_CARD_LAST : OM_CARD_FREED);
    om_card_entry_s dot = {}, dotdot = {};
    dot.mode = 0x8427;
    dot.length = 2;
    strcpy(dot.name, ".");
    dotdot.mode = 0xA426;
    strcpy(dotdot.name, "..");
    memcpy(om_test_card_cluster_page(img, stride, 41, 0), &dot, 512);
    memcpy(om_test_card_cluster_page(img, stride, 41, 1), &dotdot, 512);
    return img;
}

// The FAT entry of allocatable cluster n in a fixture card.
static inline uint32_t om_test_card_fat(const std::vector<uint8_t> &img, uint32_t n, bool spare = true)
{
    uint32_t stride = spare ? 528 : 512, off = (n % 256) * 4, v;
    memcpy(&v, img.data() + (size_t)((9 + n / 256) * 2 + off / 512) * stride + off % 512, 4);
    return v;
}

// Data of allocatable cluster n of a fixture card.
static inline const uint8_t *om_test_card_data(const std::vector<uint8_t> &img, uint32_t n, int page, bool spare = true)
{
    return img.data() + (size_t)((n + 41) * 2 + page) * (spare ? 528 : 512);
}

// Checks a fixture card the way an independent card checker does: every
// chain of the root, its folders and their files holds exactly the clusters
// its length needs and ends with 0xFFFFFFFF, no cluster serves two chains,
// and every cluster marked in use belongs to one. Returns the problems, one
// a line, or "" for a sound card.
static inline std::string om_test_card_check(const std::vector<uint8_t> &img, bool spare = true)
{
    const uint32_t usable = 8192 - 41;
    std::string problems;
    std::vector<bool> owned(usable);
    auto chain = [&](const std::string &what, uint32_t first, uint64_t bytes, std::string *data) {
        uint64_t want = (bytes + 1023) / 1024;
        if (want == 0) {
            if (first != OM_CARD_LAST)
                problems += what + ": chain continues after end of file\n";
            return;
        }
        uint32_t n = first;
        for (uint64_t i = 0;; i++) {
            if (n >= usable)
                return (void)(problems += what + ": cluster outside the card\n");
            if (owned[n])
                return (void)(problems += what + ": cross-linked cluster " + std::to_string(n) + "\n");
            owned[n] = true;
            if (data)
                for (int p = 0; p < 2; p++)
                    data->append((const char *)om_test_card_data(img, n, p, spare), 512);
            uint32_t v = om_test_card_fat(img, n, spare);
            if (!(v & OM_CARD_IN_USE))
                return (void)(problems += what + ": free cluster in its chain\n");
            if (i + 1 == want) {
                if (v != OM_CARD_LAST)
                    problems += what + ": chain continues after end of file\n";
                return;
            }
            if (v == OM_CARD_LAST)
                return (void)(problems += what + ": chain ends before end of file\n");
            n = v & ~OM_CARD_IN_USE;
        }
    };
    auto entries = [](const std::string &bytes, size_t count) {
        std::vector<om_card_entry_s> e(SDL_min(count, bytes.size() / 512));
        memcpy(e.data(), bytes.data(), e.size() * 512);
        return e;
    };
    om_card_entry_s dot;
    memcpy(&dot, om_test_card_data(img, 0, 0, spare), sizeof dot);
    std::string root_bytes;
    chain("/", 0, (uint64_t)dot.length * 512, &root_bytes);
    std::vector<om_card_entry_s> root = entries(root_bytes, dot.length);
    for (size_t i = 2; i < root.size(); i++) {
        const om_card_entry_s &d = root[i];
        if (!(d.mode & OM_CARD_MODE_EXISTS))
            continue;
        std::string name = std::string("/") + std::string(d.name, strnlen(d.name, 32));
        if (!(d.mode & OM_CARD_MODE_FOLDER)) {
            chain(name, d.cluster, d.length, nullptr);
            continue;
        }
        std::string dir_bytes;
        chain(name, d.cluster, (uint64_t)d.length * 512, &dir_bytes);
        std::vector<om_card_entry_s> dir = entries(dir_bytes, d.length);
        for (size_t j = 2; j < dir.size(); j++)
            if (dir[j].mode & OM_CARD_MODE_EXISTS)
                chain(name + "/" + std::string(dir[j].name, strnlen(dir[j].name, 32)), dir[j].cluster,
                      dir[j].length, nullptr);
    }
    uint32_t lost = 0;
    for (uint32_t n = 0; n < usable; n++)
        lost += (om_test_card_fat(img, n, spare) & OM_CARD_IN_USE) && !owned[n];
    if (lost)
        problems += "found " + std::to_string(lost) + " lost clusters\n";
    return problems;
}
