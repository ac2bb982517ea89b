// Freshly formatted PS2 memory-card images, built the way the console lays
// them out: 512-byte pages, 2 pages a cluster, 8192 clusters, an indirect
// FAT cluster at 8, FAT clusters 9 to 40, allocatable clusters from 41 and
// the root folder in allocatable cluster 0.
#pragma once

#include <string.h>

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
