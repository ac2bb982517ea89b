// Services that the check, scene, capture, dump and boot-check modes call in
// families whose own headers are not in this build yet: boot preparation and
// its readers, the saves, the overlay, the game flow, the game-state trace,
// the data image, the 60 Hz patches, the dump list, frame packets, the
// backend and the scene viewer. Each declaration moves to its owner's header
// when that family lands; the bodies until then are the zz_pending_f14.cpp
// stand-ins of each layer.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "port/data/om_manifest.h"
#include "port/data/om_vfs.h"
#include "port/host/om_game.h"
#include "port/render/om_platform.h"

// ---------------------------------------------------------------- boot preparation and readers
int om_boot_prepare(const char *data_folder, bool stepped, bool hardware_speed);
bool om_window_ready(om_window_s *window, const char *data_folder);
void *om_read_elf(const om_vfs_s *vfs, size_t *size);
void *om_read_scene(const om_vfs_s *vfs, const om_manifest_entry_s *entry, size_t *size);
void *om_unpack_rnc(void *buffer, size_t size, size_t *size_out);
void om_check_dat_path(void *names, int index, const char *path);
extern char *om_game_argv[];

// ---------------------------------------------------------------- saves and overlay
void om_saves_finish(void);
void om_autosave_finish(void);
void om_save_worker_shutdown(void);
void om_debug_shutdown(void);

// ---------------------------------------------------------------- game flow
int om_game_main(int argc, void *argv);
struct om_level_arrival_s {
    int32_t level;
    uint32_t reserved; // 0
    uint64_t objects;  // scene GPU objects alive at the arrival
};
int32_t om_level_arrival(void);
bool om_level_arrived(void);
size_t om_level_arrivals(om_level_arrival_s *records, size_t capacity);

// ---------------------------------------------------------------- game-state trace
bool om_trace_vblank(int32_t vblank, int32_t *relative);
void om_trace_frame(int32_t relative);

// ---------------------------------------------------------------- data image and 60 Hz table
struct om_image_tables_s;
extern const om_image_tables_s om_image_tables;
struct om_image_stats_s {
    uint32_t roots[5];
    uint32_t unit_objects;
    uint32_t pointer_objects;
    uint64_t pointer_bytes;
    uint32_t translated;
    uint32_t code_pointers;
    uint32_t code_stubs;
    uint32_t vutext_tokens;
    uint32_t kept_ints;
    uint32_t unclaimed;
};
struct om_image_trip_s {
    uint32_t compared[2]; // image objects, unit objects
    uint32_t differ[2];
    uint64_t bytes[2];
    uint32_t strings_by_text;
    uint32_t untyped;
};
bool om_image_load(const om_image_tables_s *tables, const void *elf, size_t size, om_image_stats_s *stats,
                   char *error, size_t error_size);
bool om_image_load_disc(const om_image_tables_s *tables, const char *label, const void *elf, size_t size,
                        om_image_stats_s *stats, char *error, size_t error_size);
void om_image_free(void);
void om_image_report(const om_image_stats_s *stats, FILE *stream);
bool om_image_roundtrip(om_image_trip_s *trip, FILE *stream, char *error, size_t error_size);
void om_image_trip_report(const om_image_trip_s *trip, FILE *stream);
int om_image_seed_check(FILE *stream);
int om_hz_patch(void);

// ---------------------------------------------------------------- state dumps
bool om_dump_start(const char *list, const char *folder, bool heap);
bool om_dump_finished(void);
unsigned om_dump_written(unsigned *failed);

// ---------------------------------------------------------------- frame packets, backend, scene viewer
struct om_packet_array_s {
    void *data;
    uint32_t count;
    uint32_t capacity;
};
struct om_packet_cmd {
    uint8_t kind; // OM_PACKET_DRAW, OM_PACKET_SKIN, ...
};
enum { OM_PACKET_DRAW = 0, OM_PACKET_SKIN = 6 };
struct om_packet {
    uint64_t sequence; // 1 for the first packet published
    uint32_t vblank_count;
    uint64_t edges;
    uint8_t snap;
    om_packet_array_s commands, views, materials;
};
// The kind of command i of a packet.
uint8_t om_packet_cmd_kind(const om_packet *packet, uint32_t i);
om_packet *om_packet_take(void);
om_packet *om_backend_frame(int width, int height, double render_time);
bool om_backend_save(const char *path);
void om_backend_shutdown(void);
void om_scene_load(const char *path);
int om_scene_main(int argc, void *argv);
int om_view_scene(om_window_s *window, const char *path, Sint32 frames);
