// Known-disc manifests: for each supported release, every file of its disc
// with size and SHA-256; and the checks that identify a disc image against
// them. Every check takes the manifest list to use, so that tests can pass
// manifests made from their own images.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_disc.h"
#include "port/data/om_iso.h"
#include "port/data/om_sha256.h"

enum {
    OM_MANIFEST_PADDING = 1,        // listed and size-checked, never copied or hashed
    OM_MANIFEST_CHUNK = 262144,     // bytes hashed per read during the checks
    OM_MANIFEST_CNF_MAX = 4096,     // largest SYSTEM.CNF read
    OM_MANIFEST_NAMES = 128,        // room of om_verify_names's text
};

typedef struct om_manifest_entry_s {
    const char *path;    // upper case, "/" between folders, no version suffix
    uint64_t size;       // bytes
    const char *sha256;  // 64 lower-case hexadecimal characters
    uint64_t flags;      // OM_MANIFEST_PADDING
} om_manifest_entry_s;

typedef struct om_manifest_s {
    const om_manifest_entry_s *entries; // sorted by path in byte order
    uint64_t count;
    const char *label;    // "PAL v1.03"
    const char *boot;     // boot executable in the disc's root, as SYSTEM.CNF names it
    const char *version;  // VER of SYSTEM.CNF
    const char *region;   // VMODE of SYSTEM.CNF
    int32_t id;
    uint64_t expected;    // entries of the release's disc; count is 0 until the list is filled in
} om_manifest_s;

// Progress of long checks and copies: bytes so far, bytes in all; false stops.
typedef bool (*om_progress_fn)(void *arg, uint64_t done, uint64_t total);

// The built-in manifests, null-terminated, and their entry lists.
extern const om_manifest_s *const om_disc_manifests[];
// The known-disc manifests the modes, the boot and the setup window check the
// imported disc against: the built-in list; tests put fixture lists here.
extern const om_manifest_s *const *om_tool_manifests;
extern const om_manifest_entry_s om_disc_entries[];
extern const om_manifest_entry_s om_disc_entries_usa100[];

// False, with a text naming the release, when the manifest has no file list.
bool om_manifest_listed(const om_manifest_s *manifest);
const om_manifest_entry_s *om_manifest_find(const om_manifest_s *manifest, const char *path);
bool om_verify_digest(const om_manifest_entry_s *entry, const uint8_t digest[OM_SHA256_DIGEST]);
const om_manifest_s *om_verify_identity(om_disc_s *disc, const om_iso_index_s *index,
                                        const om_manifest_s *const *list);
bool om_verify_listing(const om_iso_index_s *index, const om_manifest_s *manifest);
bool om_verify_files(om_disc_s *disc, const om_iso_index_s *index, const om_manifest_s *manifest,
                     bool include_padding, om_progress_fn progress, void *arg);
void om_verify_names(const om_manifest_s *const *list, char text[OM_MANIFEST_NAMES]);
const char *om_cnf_region(const char *serial);
