// The settings record, the key table that moves it to and from text, the
// settings file and the movement profile text.
#pragma once

#include "port/host/om_controls.h"
#include "port/host/om_settings_movement.h"
#include "port/host/om_toml.h"

#include <stddef.h>
#include <stdint.h>

// The game part, copied whole into the game thread's live profile.
struct om_settings_game_s {
    bool hardware_speed;     // 0
    bool pal_60hz;           // 1
    bool retail_menu;        // 2
    om_movement_s movement;  // 4
    bool air_indicator;      // 504
    bool boss_health;        // 505
    bool plinth;             // 506
    bool hub_minigame;       // 507
    bool long_time_names;    // 508
    int32_t camera_stability; // 512: 0..100
    bool hub_gem;            // 516
};
static_assert(sizeof(om_settings_game_s) == 520, "the game part is 520 bytes");

enum { OM_SETTINGS_LOG_SIZE = 64, OM_SETTINGS_GPU_SIZE = 128 };

struct om_settings_s {
    om_settings_game_s game;          // 0
    int32_t master_volume;            // 520: 0..100
    int32_t voice_volume;             // 524: 0..100
    bool discord_enabled;             // 528
    bool updates_check;               // 529
    char log_level[OM_SETTINGS_LOG_SIZE]; // 530: zero-terminated
    bool gl_debug;                    // 594
    bool minidump;                    // 595
    float aspect;                     // 596: 0 = auto
    float hud;                        // 600: 0 = edges
    int32_t window;                   // 604: om_settings_windows
    int32_t resolution[2];            // 608: width, height; 0 x 0 = auto
    int32_t vsync;                    // 616: om_settings_vsyncs
    int32_t fps;                      // 620: 0 = refresh
    bool interpolation;               // 624
    int32_t scale;                    // 628: 0 = auto
    int32_t msaa;                     // 632
    int32_t filter;                   // 636: om_settings_filters
    bool gems;                        // 640
    int32_t draw_distance;            // 644
    int32_t fog;                      // 648
    bool blur;                        // 652
    bool haze;                        // 653
    char gpu[OM_SETTINGS_GPU_SIZE];   // 654: zero-terminated
    om_controls_s controls;           // 784
};
static_assert(sizeof(om_settings_s) == 1124, "the settings record is 1124 bytes");
static_assert(offsetof(om_settings_s, game.movement) == 4 && offsetof(om_settings_s, controls) == 784,
              "settings record layout");

// Key-table row types.
enum { OM_KEY_BOOL, OM_KEY_INT, OM_KEY_CHOICE, OM_KEY_TEXT, OM_KEY_BINDINGS };
enum { OM_SETTINGS_KEYS = 173, OM_SETTINGS_VERSION = 2 };

struct om_settings_key_s {
    const char *table;   // first path part: "video", "game", ...
    const char *key;     // "<button>" for the two binding rows
    const char *sub;     // "movement" or null
    const char *part;    // the movement part's table name, or null
    int32_t type;        // OM_KEY_*
    uint32_t offset;     // the field in om_settings_s
    uint32_t size;
    int32_t min, max;    // integer range; choice 0 and count; bindings 0 and targets
    int32_t step;        // 0: any value in the range
    const char *const *choices;
    const char *zero;    // an integer's word for 0 in the file ("refresh", "auto")
    bool (*parse)(const char *text, void *field);
    const char *(*format)(const void *field, char *buf, size_t size);
    int (*source)(const char *name);  // binding name -> code
    const char *(*name)(int code);    // code -> binding name
    const char *comment; // the settings file's header line
    bool hidden;         // no header line; written only when not the default
};
extern const om_settings_key_s om_settings_keys[OM_SETTINGS_KEYS];

extern const char *const om_settings_windows[3];
extern const char *const om_settings_vsyncs[3];
extern const char *const om_settings_filters[3];
struct om_settings_aspect_s {
    const char *name;
    float ratio;
};
extern const om_settings_aspect_s om_settings_aspects[5];

void om_settings_defaults(om_settings_s *settings);
bool om_settings_equal(const om_settings_s *a, const om_settings_s *b);
// -1 for a row outside the movement area, else its part number.
int om_settings_part(const om_settings_key_s *row);

// Text forms of the special values.
bool om_settings_aspect(const char *text, float *out);
const char *om_settings_aspect_name(float value, char *buf, size_t size);
bool om_settings_hud(const char *text, float *out);
const char *om_settings_hud_name(float value, char *buf, size_t size);
bool om_settings_resolution(const char *text, int32_t *width, int32_t *height);
const char *om_settings_resolution_name(int32_t width, int32_t height, char *buf, size_t size);
bool om_settings_aspect_parse(const char *text, void *field);
const char *om_settings_aspect_format(const void *field, char *buf, size_t size);
bool om_settings_hud_parse(const char *text, void *field);
const char *om_settings_hud_format(const void *field, char *buf, size_t size);
bool om_settings_resolution_parse(const char *text, void *field);
const char *om_settings_resolution_format(const void *field, char *buf, size_t size);
bool om_settings_gpu_parse(const char *text, void *field);
const char *om_settings_gpu_format(const void *field, char *buf, size_t size);
bool om_settings_log_parse(const char *text, void *field);
const char *om_settings_log_format(const void *field, char *buf, size_t size);

// The game's own two sound options (index 0 SFX, 1 music), kept in the game
// record and saved with the game.
int om_options_volume(int index);
int om_options_set_volume(int index, int value);

// settings.toml of the data folder (the folder text ends with a separator).
bool om_settings_load(om_settings_s *settings, const char *folder);
bool om_settings_save(const om_settings_s *settings, const char *folder);
// Pushes the written .tmp file to the disk before it is renamed over
// settings.toml (given its descriptor and path; 0 or an errno value);
// replaceable by tests.
extern int (*om_settings_sync_fn)(int fd, const char *path);
// Writes the text to the .tmp path, pushes it to the disk and renames it
// over the path: the old file is only ever replaced whole.
bool om_settings_replace(const char *path, const char *tmp, const char *text, size_t length);
// One row's value into the record, and one row into a document.
void om_settings_take(const om_settings_key_s *row, const om_doc_value_s *value, om_settings_s *settings);
bool om_settings_put(om_doc_s *doc, const om_settings_key_s *row, const om_settings_s *settings);

// Movement profile text.
char *om_settings_profile_text(const om_movement_s *movement, int mask, const char *name, size_t *length);
int om_settings_profile_read(const char *text, size_t length, om_movement_s *movement, char *name, size_t size);
void om_settings_profile_apply(om_movement_s *dst, const om_movement_s *src, int mask);
void om_settings_profile_name(char *text);
// A profile's text saved as the file at the path, through its ".tmp" sibling
// as the settings file is, so that a crash while saving leaves the old file.
bool om_settings_profile_save(const char *path, const char *text, size_t length);
