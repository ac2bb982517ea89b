// PlayStation 2 memory-card images (.ps2, as PCSX2 writes them): reading a
// file out of a folder and writing files into one, on the whole image in
// memory. Superblock, indirect FAT, 512-byte directory entries and the ECC of
// each page's spare area follow the console's card file system.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define OM_CARD_MAGIC "Sony PS2 Memory Card Format "

enum {
    OM_CARD_MIN_SIZE = 340,
    OM_CARD_ENTRY = 512,
    OM_CARD_NAME = 32,
    OM_CARD_INDIRECT = 32,
    OM_CARD_MODE_EXISTS = 0x8000,
    OM_CARD_MODE_FOLDER = 0x0020,
    OM_CARD_MODE_FILE = 0x0010,
    OM_CARD_NEW_FOLDER = 0x8427,
    OM_CARD_NEW_FILE = 0x8497,
    OM_CARD_FLAG_ECC = 0x01,
};
#define OM_CARD_IN_USE 0x80000000u
#define OM_CARD_LAST 0xFFFFFFFFu
#define OM_CARD_FREED 0x7FFFFFFFu

// The superblock at the start of page 0 (the fields this layer uses).
struct om_card_super_s {
    char magic[28];                     // 0
    uint8_t version[12];                // 28
    uint16_t page_length;               // 40
    uint16_t pages_per_cluster;         // 42
    uint16_t pages_per_block;           // 44
    uint16_t unused;                    // 46
    uint32_t clusters_per_card;         // 48
    uint32_t alloc_offset;              // 52
    uint32_t alloc_end;                 // 56
    uint32_t root_cluster;              // 60
    uint32_t backup_blocks[2];          // 64
    uint32_t unused2[2];                // 72
    uint32_t indirect[OM_CARD_INDIRECT]; // 80
    uint32_t bad_blocks[32];            // 208
    uint8_t card_type;                  // 336
    uint8_t card_flags;                 // 337
    uint8_t unused3[2];                 // 338
};
static_assert(sizeof(om_card_super_s) == 340, "card superblock");

struct om_card_stamp_s {
    uint8_t zero, second, minute, hour, day, month; // 0
    uint16_t year;                                  // 6
};
static_assert(sizeof(om_card_stamp_s) == 8, "card time stamp");

struct om_card_entry_s {
    uint16_t mode;          // 0
    uint16_t unused;        // 2
    uint32_t length;        // 4
    om_card_stamp_s created; // 8
    uint32_t cluster;       // 16
    uint32_t index;         // 20
    om_card_stamp_s modified; // 24
    uint8_t unused2[32];    // 32
    char name[OM_CARD_NAME]; // 64
    uint8_t unused3[416];   // 96
};
static_assert(sizeof(om_card_entry_s) == OM_CARD_ENTRY, "card directory entry");

struct om_card_s {
    uint8_t *image;
    size_t size;
    uint32_t page_length, stride, pages_per_cluster, cluster_bytes;
    uint32_t clusters, alloc_offset, usable, root;
    uint32_t indirect[OM_CARD_INDIRECT];
    uint8_t flags;
    bool spare;
    uint32_t cursor;
    uint8_t *work;
    // The absolute FAT cluster of every run of cluster_bytes / 4 allocatable
    // clusters, read through the indirect FAT once at open and checked to lie
    // between the superblock and the allocatable clusters.
    uint32_t *fat;
    uint32_t fat_count;
    // One byte per usable cluster, set for the clusters that some file or
    // folder of the card reads through, whatever their FAT entries say; the
    // allocator passes them by. Null: the FAT alone decides.
    uint8_t *taken;
};

struct om_card_file_s {
    const char *name;
    const void *data;
    uint64_t size;
    uint8_t keep; // leave an existing file as it is
};

bool om_ps2card_is_card(const void *bytes, size_t size);
bool om_card_open(om_card_s *card, uint8_t *image, size_t size);
void om_card_close(om_card_s *card);
uint8_t *om_card_read(om_card_s *card, uint32_t first, size_t count);
uint8_t *om_ps2card_file(const uint8_t *image, size_t size, const char *folder, const char *file, size_t *out_size,
                         bool *not_found);
bool om_ps2card_put(uint8_t *image, size_t size, const char *folder, const om_card_file_s *files, int count,
                    int64_t time_ns);
bool om_card_put_chain(om_card_s *card, uint32_t *first, const void *data, size_t length);
void om_card_page_written(om_card_s *card, uint32_t page);
// The three ECC bytes of one 128-byte chunk.
void om_card_ecc(const uint8_t *chunk, uint8_t out[3]);
