// The settings record, its key table, the text forms of the special values,
// and settings.toml: load with clamping and migrations, save merging into
// the existing document so that keys this version does not know survive.
#include "port/host/om_settings.h"
#include "port/host/om_log.h"
#include "port/host/om_services.h"

#include <errno.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

// Keeps the settings record in step with settings.toml through one table of rows, each giving a
// key's place in the file, its kind, its field's offset and its limits. Loading parses the file
// into a document, offers each value found to the record row by row, then applies two migrations
// that look at the values just read. Saving parses the current file again, puts the record's
// values into that document and replaces the file through a temporary sibling. A file that does
// not parse is renamed aside first, so a load then reports failure while a save goes on from an
// empty document.
const char *const om_settings_windows[3] = {"windowed", "borderless", "fullscreen"};
// The record stores an index into these lists and the file stores the word, so reordering a list
// changes what an index already held in a record means, while renaming a word makes existing files
// fail to match it.
const char *const om_settings_vsyncs[3] = {"off", "on", "adaptive"};
const char *const om_settings_filters[3] = {"retail", "nearest", "bilinear"};
// Used for turning a ratio back into a name. Parsing does not look here, it divides the two
// numbers itself, so a name in this list has to parse to the ratio beside it or a saved value
// would come back different.
const om_settings_aspect_s om_settings_aspects[5] = {
    {"4:3", 4.0f / 3.0f}, {"16:9", 16.0f / 9.0f}, {"16:10", 16.0f / 10.0f}, {"21:9", 21.0f / 9.0f}, {"32:9", 32.0f / 9.0f},
};

// ---------------------------------------------------------------- key table

#define OM_F(field) (uint32_t)offsetof(om_settings_s, field), (uint32_t)sizeof(((om_settings_s *)nullptr)->field)
// The macros fill the same row layout and differ in which columns they leave null. The offset and
// size come from the field itself, so moving a field within the record needs no change here.
#define OM_ROW_B(t, k, field, c) {t, k, nullptr, nullptr, OM_KEY_BOOL, OM_F(field), 0, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, c, false}
// The argument zero is the word the file uses in place of the number 0, such as "refresh" for fps,
// or null when 0 is written as a plain number. A row with such a word needs a range that includes
// 0.
#define OM_ROW_I(t, k, field, lo, hi, zero, c) {t, k, nullptr, nullptr, OM_KEY_INT, OM_F(field), lo, hi, 0, nullptr, zero, nullptr, nullptr, nullptr, nullptr, c, false}
// Here the max column is the number of names, not the last index: three window names give max 3
// and valid indices 0 to 2. The count is taken with sizeof, so names must be a real array and not
// a pointer.
#define OM_ROW_C(t, k, field, names, c) {t, k, nullptr, nullptr, OM_KEY_CHOICE, OM_F(field), 0, (int32_t)(sizeof names / sizeof names[0]), 0, names, nullptr, nullptr, nullptr, nullptr, nullptr, c, false}
// The argument fn is a name stem: om_settings_hud gives the row om_settings_hud_parse and
// om_settings_hud_format, which must both exist with the signatures the table expects.
#define OM_ROW_T(t, k, field, fn, c) {t, k, nullptr, nullptr, OM_KEY_TEXT, OM_F(field), 0, 0, 0, nullptr, nullptr, fn##_parse, fn##_format, nullptr, nullptr, c, false}
// One row covers a whole table of the file. Its max is the number of targets, its field holds
// OM_CONTROL_SLOTS codes for each of them, and "<button>" only shows in the header comment, since
// the real keys come from om_control_targets.
#define OM_ROW_BIND(t, field, n, src, nm, c) {t, "<button>", nullptr, nullptr, OM_KEY_BINDINGS, OM_F(field), 0, n, 0, nullptr, nullptr, nullptr, nullptr, src, nm, c, false}

// Two steps are needed so that OM_PART is replaced by the part's name before it is made a string;
// with # alone the rows would carry the text "OM_PART".
#define OM_STR2(x) #x
#define OM_STR(x) OM_STR2(x)
// The movement rows; OM_PART names the part whose list is being expanded.
#define OM_ROW_MB(k, def, retail, c) {"game", #k, "movement", OM_STR(OM_PART), OM_KEY_BOOL, OM_F(game.movement.OM_PART.k), 0, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, c, false},
// The row ends with its own comma because the OM_MOVE lists expand to a run of rows inside the
// table's braces. The def argument is accepted but not used here; the defaults are set by
// om_settings_part_defaults.
#define OM_ROW_MI(k, lo, hi, def, c) {"game", #k, "movement", OM_STR(OM_PART), OM_KEY_INT, OM_F(game.movement.OM_PART.k), lo, hi, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, c, false},

// The order of the rows is the order in which the file is read, the values are put and the header
// lists the keys. A row's kind must fit its field: bool rows are accessed as one bool, int and
// choice rows are copied as four bytes and need an int32_t, and binding rows need an array of
// uint16_t codes.
const om_settings_key_s om_settings_keys[OM_SETTINGS_KEYS] = {
    OM_ROW_C("video", "window", window, om_settings_windows, "windowed, borderless (desktop resolution) or fullscreen (exclusive)"),
    OM_ROW_T("video", "resolution", resolution, om_settings_resolution, "auto or WxH: window size, or display mode in fullscreen; auto: desktop"),
    OM_ROW_C("video", "vsync", vsync, om_settings_vsyncs, "off, on or adaptive (late frames show at once; on where unsupported)"),
    OM_ROW_I("video", "fps", fps, 0, 1000, "refresh", "refresh (display rate) or a frame cap: 60, 120, 240, ..."),
    OM_ROW_B("video", "interpolation", interpolation, "true: blends frames between game frames, one game frame of delay; false: PS2"),
    OM_ROW_I("video", "scale", scale, 0, 8, "auto", "internal resolution: auto (screen or higher) or 1-8x PS2"),
    OM_ROW_I("video", "msaa", msaa, 0, 16, nullptr, "multisampling: 0 (off), 2, 4 or 8, capped by the GPU"),
    OM_ROW_C("video", "filter", filter, om_settings_filters, "texture filter: retail (PS2, per texture), nearest or bilinear"),
    OM_ROW_B("video", "gems", gems, "true: gems, crystals and relics as cut stone and polished metal; false: PS2"),
    OM_ROW_I("video", "draw_distance", draw_distance, 100, 400, nullptr, "100-400, object draw distance, % of PS2"),
    OM_ROW_I("video", "fog", fog, 0, 100, nullptr, "0-100, fog strength"),
    OM_ROW_B("video", "blur", blur, "true: blur under the fog"),
    OM_ROW_B("video", "haze", haze, "true: heat haze in the fire and underwater levels and over candles"),
    OM_ROW_T("video", "aspect", aspect, om_settings_aspect, "auto (screen or window shape), 4:3, 16:9, 16:10, 21:9, 32:9 or a ratio; PS2: 4:3"),
    OM_ROW_T("video", "hud", hud, om_settings_hud, "HUD area: edges, or a centred aspect"),
    OM_ROW_T("video", "gpu", gpu, om_settings_gpu, "auto (Windows and the driver pick, Olmrake asks for the faster card) or a card name from the Video menu (Windows); next start"),

    OM_ROW_B("game", "hardware_speed", game.hardware_speed, "true: PS2 disc and sound load times"),
    OM_ROW_B("game", "pal_60hz", game.pal_60hz, "true: PAL disc at 60 Hz like the US release; false: 50 Hz, as on PS2; US disc always 60 Hz; next start"),
    OM_ROW_B("game", "retail_menu", game.retail_menu, "true: PS2 logos and title cutscene; false: Olmrake title menu; next start"),
    OM_ROW_B("game", "air_indicator", game.air_indicator, "true: ring under Tarko in the air, where he lands"),
    OM_ROW_B("game", "boss_health", game.boss_health, "true: boss bar split into phases"),
    OM_ROW_B("game", "plinth", game.plinth, "true: new game named PLINTH starts with everything open, as on GameCube and Xbox"),
    OM_ROW_B("game", "hub_minigame", game.hub_minigame, "true: Vostig on the nexarium top floor; X next to him plays the cut loading screen minigame"),
    OM_ROW_B("game", "long_time_names", game.long_time_names, "true: time trial names up to 8 letters; false: 3, as on PS2"),
    OM_ROW_I("game", "camera_stability", game.camera_stability, 0, 100, nullptr, "0-100, share of Tarko's jump the camera ignores; 0: PS2, 100: holds height until landing"),
    {"game", "hub_gem", nullptr, nullptr, OM_KEY_BOOL, OM_F(game.hub_gem), 0, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},

    {"game", "monkey_bar_speed", "movement", nullptr, OM_KEY_INT, OM_F(game.movement.monkey_bar_speed), 100, 500, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     "100-500, Tarko's monkey bar speed, % of PS2; Swiftkin: 335", false},
#define OM_PART tarko
    OM_MOVE_TARKO(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART pemi
    OM_MOVE_PEMI(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART mech
    OM_MOVE_MECH(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART submarine
    OM_MOVE_SUBMARINE(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART jeep
    OM_MOVE_JEEP(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART kwyllsphere
    OM_MOVE_KWYLLSPHERE(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART firefly
    OM_MOVE_FIREFLY(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART plane
    OM_MOVE_PLANE(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART
#define OM_PART spacefighter
    OM_MOVE_SPACEFIGHTER(OM_ROW_MB, OM_ROW_MI)
#undef OM_PART

    OM_ROW_I("audio", "master_volume", master_volume, 0, 100, nullptr, "0-100, on top of the game's music and SFX volumes"),
    OM_ROW_I("audio", "voice_volume", voice_volume, 0, 100, nullptr, "0-100, cutscene and hint voices"),
    OM_ROW_B("discord", "enabled", discord_enabled, "true: level, nexarium or menu on your Discord profile"),
    OM_ROW_B("updates", "check", updates_check, "true: checks GitHub for a newer Olmrake at start, shown in the title menu"),
    OM_ROW_T("log", "level", log_level, om_settings_log,
             "olmrake.log level: trace, debug, info, warn or error, then per-area overrides, e.g. \"info,gfx=debug,decomp=debug\" "
             "(app, game, decomp, gfx, gl, audio, load, save, input, net, port, stdio, sdl)"),
    OM_ROW_B("log", "gl_debug", gl_debug, "true: logs graphics driver warnings and errors; next start"),
    OM_ROW_B("log", "minidump", minidump, "true: minidump to crashes/ on a crash (Windows), for bug reports"),
    OM_ROW_I("input", "left_deadzone", controls.left_deadzone, 0, 90, nullptr, "0-90, left stick deadzone %; the game adds its own"),
    OM_ROW_I("input", "right_deadzone", controls.right_deadzone, 0, 90, nullptr, "0-90, right stick deadzone %"),
    OM_ROW_I("input", "trigger_press", controls.trigger_press, 1, 100, nullptr, "1-100, trigger press point %"),
    OM_ROW_I("input", "rumble", controls.rumble, 0, 100, nullptr, "0-100, rumble strength; the game's Vibration option turns it on and off"),
    OM_ROW_C("input", "prompts", controls.prompts, om_control_prompt_keys,
             "button prompts: auto (last device used), xbox, playstation, nintendo, deck or keyboard"),
    OM_ROW_BIND("pad", controls.pad, OM_CONTROL_PAD_TARGETS, om_controls_pad_source, om_controls_pad_name,
                "gamepad buttons by position: south (cross), east, west, north, leftshoulder, lefttrigger, leftstick, back, start, dpup, ...; [] none"),
    OM_ROW_BIND("keyboard", controls.keys, OM_CONTROL_KEY_TARGETS, om_controls_key_source, om_controls_key_name,
                "keys (\"Space\", \"Left Shift\", \"E\", ...), also left_stick_up, left_stick_down, left_stick_left, left_stick_right and right_stick_*; [] none"),
};

// ---------------------------------------------------------------- record

void om_settings_defaults(om_settings_s *s)
{
    // Clearing the whole record first gives the tails of the text arrays and the padding a known
    // value. Fields are compared by their bytes, so leftovers behind a short text would otherwise
    // count as a difference.
    SDL_zerop(s);
    s->window = 0;
    s->resolution[0] = s->resolution[1] = 0;
    // An index into om_settings_vsyncs, here "on". The neighbouring zeros are first entries of
    // their lists or the special values: resolution 0 by 0, scale 0 and aspect 0 are "auto", fps 0
    // is "refresh".
    s->vsync = 1;
    s->fps = 0;
    s->interpolation = true;
    s->scale = 0;
    s->msaa = 0;
    s->filter = 0;
    s->gems = true;
    s->draw_distance = 400;
    s->fog = 40;
    s->blur = false;
    s->haze = false;
    s->aspect = 0.0f;
    // The HUD uses the same float form as the aspect, but there 0 means "edges" and not "auto".
    // This default is written to the file as "16:9".
    s->hud = 16.0f / 9.0f;
    SDL_strlcpy(s->gpu, "auto", sizeof s->gpu);

    om_settings_game_s *g = &s->game;
    g->hardware_speed = false;
    g->pal_60hz = false;
    g->retail_menu = false;
    for (int part = 0; part < OM_MOVE_PARTS; part++)
        om_settings_part_defaults(&g->movement, part);
    g->air_indicator = true;
    g->boss_health = true;
    g->plinth = true;
    g->hub_minigame = true;
    g->long_time_names = false;
    g->camera_stability = 50;
    g->hub_gem = true;

    s->master_volume = 100;
    s->voice_volume = 100;
    s->discord_enabled = true;
    s->updates_check = true;
    SDL_strlcpy(s->log_level, "info", sizeof s->log_level);
    s->gl_debug = false;
    s->minidump = true;
    om_controls_defaults(&s->controls);
}

static const unsigned char *om_settings_field(const om_settings_s *s, const om_settings_key_s *row)
{
    return (const unsigned char *)s + row->offset;
}

bool om_settings_equal(const om_settings_s *a, const om_settings_s *b)
{
    // Compares field by field through the table and not the whole struct, so padding between
    // fields plays no part, and a field without a row is not noticed.
    for (const om_settings_key_s &row : om_settings_keys)
        if (memcmp(om_settings_field(a, &row), om_settings_field(b, &row), row.size) != 0)
            return false;
    return true;
}

// ---------------------------------------------------------------- text forms

// A ratio "a" or "a:b", either in double quotes, or "auto" (0).
bool om_settings_aspect(const char *text, float *out)
{
    size_t n = strlen(text);
    // Quotes are taken off only as a pair: "16:9" with its quotes is six characters and goes on as
    // the four between them. A lone quote stays and fails the number parse below.
    if (n > 1 && text[0] == '"' && text[n - 1] == '"') {
        text++;
        n -= 2;
    }
    // The text is copied so that it can end at the closing quote; 31 characters and the zero fill
    // the buffer.
    if (n > 31)
        return false;
    char buf[32];
    memcpy(buf, text, n);
    buf[n] = 0;
    if (strcmp(buf, "auto") == 0) {
        *out = 0.0f;
        return true;
    }
    char *end;
    // For 16:9 the first number stops at the colon with a = 16, the second gives b = 9, and the
    // result is about 1.778. A plain 1.85 keeps b = 1. An end pointer that did not move means
    // there was no number, so "16:" is refused.
    double a = SDL_strtod(buf, &end);
    if (end == buf)
        return false;
    double b = 1.0;
    if (*end == ':') {
        const char *second = end + 1;
        b = SDL_strtod(second, &end);
        if (end == second)
            return false;
    }
    // The comparisons are negated so that a NaN fails them too. Text left after the number, a zero
    // or negative side and a ratio above 100 are refused, and out is not written in those cases.
    if (*end != 0 || !(a > 0.0) || !(b > 0.0) || !(a / b <= 100.0))
        return false;
    *out = (float)(a / b);
    return true;
}

const char *om_settings_aspect_name(float value, char *buf, size_t size)
{
    if (value <= 0.0f) {
        SDL_strlcpy(buf, "auto", size);
        return buf;
    }
    for (const om_settings_aspect_s &a : om_settings_aspects) {
        // The tolerance lets a rounded number find its name: 1.778 is about 0.0002 away from 16:9
        // and is shown as "16:9". What matches no entry is printed with four significant digits,
        // so 1.85 stays "1.85".
        if (fabs((double)value - (double)a.ratio) <= 0.001) {
            SDL_strlcpy(buf, a.name, size);
            return buf;
        }
    }
    SDL_snprintf(buf, size, "%.4g", (double)value);
    return buf;
}

bool om_settings_hud(const char *text, float *out)
{
    if (strcmp(text, "edges") == 0 || strcmp(text, "\"edges\"") == 0) {
        *out = 0.0f;
        return true;
    }
    float v;
    // The aspect parser also accepts "auto" and returns 0 for it, but 0 in this field already
    // means edges, so that result is refused here.
    if (!om_settings_aspect(text, &v) || v == 0.0f)
        return false;
    *out = v;
    return true;
}

const char *om_settings_hud_name(float value, char *buf, size_t size)
{
    if (value <= 0.0f) {
        SDL_strlcpy(buf, "edges", size);
        return buf;
    }
    return om_settings_aspect_name(value, buf, size);
}

enum { OM_RESOLUTION_MAX = 16384 };

// Reads one side of a resolution and leaves end at the first character after it, for the caller to
// check. The first character must be a digit, which keeps out the signs and leading blanks that
// strtol would take.
static bool om_settings_dimension(const char *text, char **end, int32_t *out)
{
    if (*text < '0' || *text > '9')
        return false;
    long v = SDL_strtol(text, end, 10);
    if (v < 1 || v > OM_RESOLUTION_MAX)
        return false;
    *out = (int32_t)v;
    return true;
}

// Both sides are read into locals and stored together at the end, so a half valid text such as
// "1920x" leaves the caller's values alone. In "1920x1080" the first number must stop at the x and
// the second at the end of the text.
bool om_settings_resolution(const char *text, int32_t *width, int32_t *height)
{
    if (strcmp(text, "auto") == 0) {
        *width = *height = 0;
        return true;
    }
    char *end;
    int32_t w, h;
    if (!om_settings_dimension(text, &end, &w) || *end != 'x')
        return false;
    if (!om_settings_dimension(end + 1, &end, &h) || *end != 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

const char *om_settings_resolution_name(int32_t width, int32_t height, char *buf, size_t size)
{
    // One side of 0 or less is enough for "auto", so a record with just one side set is written as
    // "auto" as well.
    if (width <= 0 || height <= 0)
        SDL_strlcpy(buf, "auto", size);
    else
        SDL_snprintf(buf, size, "%dx%d", (int)width, (int)height);
    return buf;
}

// The functions from here to the log level give the parsers and formatters the common shape the
// table calls, with the field as an untyped pointer. The caller must pass the field of the
// matching row, since the cast is not checked.
bool om_settings_aspect_parse(const char *text, void *field) { return om_settings_aspect(text, (float *)field); }
const char *om_settings_aspect_format(const void *field, char *buf, size_t size)
{
    return om_settings_aspect_name(*(const float *)field, buf, size);
}
bool om_settings_hud_parse(const char *text, void *field) { return om_settings_hud(text, (float *)field); }
const char *om_settings_hud_format(const void *field, char *buf, size_t size)
{
    return om_settings_hud_name(*(const float *)field, buf, size);
}
bool om_settings_resolution_parse(const char *text, void *field)
{
    int32_t *r = (int32_t *)field;
    return om_settings_resolution(text, &r[0], &r[1]);
}
const char *om_settings_resolution_format(const void *field, char *buf, size_t size)
{
    const int32_t *r = (const int32_t *)field;
    return om_settings_resolution_name(r[0], r[1], buf, size);
}
bool om_settings_gpu_parse(const char *text, void *field)
{
    // A card name is taken as it stands, with no check that such a card exists. It must be at
    // least one character and leave room for the zero, which the copy of n + 1 bytes includes.
    size_t n = strlen(text);
    if (n < 1 || n >= OM_SETTINGS_GPU_SIZE)
        return false;
    memcpy(field, text, n + 1);
    return true;
}
const char *om_settings_gpu_format(const void *field, char *buf, size_t size)
{
    SDL_strlcpy(buf, (const char *)field, size);
    return buf;
}
bool om_settings_log_parse(const char *text, void *field)
{
    // Unlike the card name, an empty text is accepted here. The level and area names are not
    // checked at this point, only the length.
    size_t n = strlen(text);
    if (n >= OM_SETTINGS_LOG_SIZE)
        return false;
    memcpy(field, text, n + 1);
    return true;
}
const char *om_settings_log_format(const void *field, char *buf, size_t size)
{
    SDL_strlcpy(buf, (const char *)field, size);
    return buf;
}

// ---------------------------------------------------------------- the game's volume options

// The game record lives with the game units (the game flow's table gives
// it); its sound options are bytes 11 (effects) and 12 (music), 0..100.
enum { OM_GAME_SFX_VOLUME = 11, OM_GAME_MUSIC_VOLUME = 12 };

static unsigned char *om_options_byte(int index)
{
    // Index 1 is the music volume and any other index the effects volume. The record is fetched
    // through the service table on each call, so the game flow's entry must be filled before a
    // volume is read or set.
    return om_flow_services.game_record() + (index == 1 ? OM_GAME_MUSIC_VOLUME : OM_GAME_SFX_VOLUME);
}

int om_options_volume(int index) { return *om_options_byte(index); }

// Returns the volume after clamping, so a caller that passes 130 gets 100 back and can show what
// was really stored.
int om_options_set_volume(int index, int value)
{
    value = value < 0 ? 0 : value > 100 ? 100 : value;
    *om_options_byte(index) = (unsigned char)value;
    return value;
}

// ---------------------------------------------------------------- one row to and from a document

enum { OM_SETTINGS_TEXT_MAX = 127, OM_SETTINGS_NAME_MAX = 31 };

// Fills the names of the nested tables that hold the row's key and returns how many there are:
// video.fps gives {"video"} and 1, game.movement.tarko.jump_height gives {"game", "movement",
// "tarko"} and 3. The caller's array needs room for three.
static int om_settings_path(const om_settings_key_s *row, const char *parts[3])
{
    int n = 0;
    parts[n++] = row->table;
    if (row->sub)
        parts[n++] = row->sub;
    if (row->part)
        parts[n++] = row->part;
    return n;
}

static bool om_settings_str_is(const om_doc_value_s *v, const char *word)
{
    size_t n = strlen(word);
    // The length is compared first because a document string carries its own length and is not
    // treated as ending in a zero; this also keeps a mere prefix of the word from matching.
    return v->kind == OM_DOC_STR && v->length == n && memcmp(v->text, word, n) == 0;
}

// A string value as C text of at most max bytes; false for longer strings,
// other kinds and strings holding a zero byte.
static bool om_settings_text(const om_doc_value_s *v, char *buf, size_t max)
{
    // The limit does not count the zero added below, so the buffer needs max + 1 bytes. A text
    // with a zero inside is refused because C string functions would see just its first part.
    if (v->kind != OM_DOC_STR || v->length > max || memchr(v->text, 0, v->length))
        return false;
    memcpy(buf, v->text, v->length);
    buf[v->length] = 0;
    return true;
}

// The key's whole name as the file spells it: "video.fps",
// "game.movement.tarko.jump_height".
static void om_settings_key_name(const om_settings_key_s *row, const char *key, char *buf, size_t size)
{
    const char *parts[3];
    int n = om_settings_path(row, parts);
    buf[0] = 0;
    for (int i = 0; i < n; i++) {
        SDL_strlcat(buf, parts[i], size);
        SDL_strlcat(buf, ".", size);
    }
    SDL_strlcat(buf, key, size);
}

// A value of the file as the log shows it: numbers and booleans as written,
// strings quoted (cut at 40 bytes, bytes outside printable ASCII as '?').
static const char *om_settings_value_text(const om_doc_value_s *v, char *buf, size_t size)
{
    // Booleans and arrays return fixed strings and leave buf untouched, so callers must use the
    // returned pointer and not the buffer they passed.
    switch (v->kind) {
    case OM_DOC_INT:
        SDL_snprintf(buf, size, "%lld", (long long)v->number);
        return buf;
    case OM_DOC_BOOL:
        return v->number ? "true" : "false";
    case OM_DOC_STR: {
        size_t n = 0, cut = v->length > 40 ? 40 : v->length;
        // Besides the text there must be room for two quotes, two dots and the ending zero, five
        // bytes in all; six are set aside. With the 64 byte buffers of the callers the full 40
        // bytes fit, and a smaller buffer shortens the text instead.
        if (size < cut + 6)
            cut = size > 6 ? size - 6 : 0;
        buf[n++] = '"';
        for (size_t i = 0; i < cut; i++)
            buf[n++] = v->text[i] >= 32 && v->text[i] < 127 && v->text[i] != '"' ? (char)v->text[i] : '?';
        if (cut < v->length) {
            buf[n++] = '.';
            buf[n++] = '.';
        }
        buf[n++] = '"';
        buf[n] = 0;
        return buf;
    }
    case OM_DOC_ARRAY:
        return "an array";
    default:
        return "?";
    }
}

// The field's value in the form the file would be written with.
static const char *om_settings_field_text(const om_settings_key_s *row, const unsigned char *field, char *buf, size_t size)
{
    int32_t i;
    switch (row->type) {
    case OM_KEY_BOOL:
        return *field ? "true" : "false";
    case OM_KEY_INT:
        memcpy(&i, field, sizeof i);
        if (i == 0 && row->zero)
            SDL_snprintf(buf, size, "\"%s\"", row->zero);
        else
            SDL_snprintf(buf, size, "%d", (int)i);
        return buf;
    case OM_KEY_CHOICE:
        memcpy(&i, field, sizeof i);
        // An index outside the list is pulled to its nearest end before it is used, so a bad value
        // in the record cannot read past the names. om_settings_put does the same when it writes.
        i = i < 0 ? 0 : i >= row->max ? row->max - 1 : i;
        SDL_snprintf(buf, size, "\"%s\"", row->choices[i]);
        return buf;
    case OM_KEY_TEXT: {
        char text[OM_SETTINGS_GPU_SIZE];
        SDL_snprintf(buf, size, "\"%s\"", row->format(field, text, sizeof text));
        return buf;
    }
    default:
        return "?";
    }
}

// Reads one value into the record; a value the field cannot take as given
// (another kind, an unknown name, an invalid text, an integer outside the
// range) is logged once with what the field keeps, so that a typo in the
// file is never silently replaced.
void om_settings_take(const om_settings_key_s *row, const om_doc_value_s *value, om_settings_s *settings)
{
    unsigned char *field = (unsigned char *)settings + row->offset;
    bool taken = false, clamped = false;
    switch (row->type) {
    case OM_KEY_BOOL:
        if (value->kind == OM_DOC_BOOL) {
            *(bool *)field = value->number != 0;
            taken = true;
        }
        break;
    case OM_KEY_INT:
        if (value->kind == OM_DOC_INT) {
            int64_t v = value->number;
            // The clamp is done in 64 bits before the value is narrowed, so a huge number in the
            // file cannot wrap into the range. For fps, 5000 becomes 1000, is stored, and is still
            // logged because it differs from what was given.
            v = v < row->min ? row->min : v > row->max ? row->max : v;
            // The step counts from min and not from 0, and is tested after clamping. A value off
            // the step is not rounded: the field keeps what it had and the value is logged as not
            // taken. A step of 0 turns the test off.
            if (row->step && (v - row->min) % row->step != 0)
                break;
            int32_t n = (int32_t)v;
            memcpy(field, &n, sizeof n);
            taken = true;
            clamped = v != value->number;
        } else if (row->zero && om_settings_str_is(value, row->zero)) {
            // The word for zero is stored as a plain 0, without a range check and without a log
            // line. It is the counterpart of the special case for 0 in om_settings_put.
            int32_t n = 0;
            memcpy(field, &n, sizeof n);
            taken = true;
        }
        break;
    case OM_KEY_CHOICE: {
        char buf[OM_SETTINGS_TEXT_MAX + 1];
        if (!om_settings_text(value, buf, OM_SETTINGS_TEXT_MAX))
            break;
        for (int32_t i = 0; i < row->max; i++) {
            if (strcmp(buf, row->choices[i]) == 0) {
                memcpy(field, &i, sizeof i);
                taken = true;
                break;
            }
        }
        break;
    }
    case OM_KEY_TEXT: {
        char buf[OM_SETTINGS_TEXT_MAX + 1];
        // The parse functions write the field only when they accept the text, so a refused text
        // leaves the earlier value in place for the message below.
        if (om_settings_text(value, buf, OM_SETTINGS_TEXT_MAX))
            taken = row->parse(buf, field);
        break;
    }
    default:
        // Binding rows end here without a message: they have no single value, and om_settings_load
        // hands their targets to om_settings_take_binding.
        return;
    }
    if (taken && !clamped)
        return;
    char name[128], given[64], kept[OM_SETTINGS_GPU_SIZE + 8];
    om_settings_key_name(row, row->key, name, sizeof name);
    const char *was = om_settings_value_text(value, given, sizeof given);
    // The field is read after the attempt, so the message shows the clamped value when one was
    // stored and otherwise the value the field already had.
    const char *now = om_settings_field_text(row, field, kept, sizeof kept);
    if (clamped)
        SDL_LogWarn(OM_LOG_APP, "settings: %s = %s is outside %d to %d; %s kept", name, was, (int)row->min,
                    (int)row->max, now);
    else
        SDL_LogWarn(OM_LOG_APP, "settings: %s = %s is not a value it takes; %s kept", name, was, now);
}

// One binding target from a name or a list of names: up to four distinct
// known codes; a key of another kind leaves the target as it was. What is
// not taken is logged under the target's key.
static void om_settings_take_binding(const om_settings_key_s *row, const char *key, const om_doc_value_s *value,
                                     uint16_t *slots)
{
    char name[64], given[64];
    const om_doc_value_s *names;
    size_t count;
    if (value->kind == OM_DOC_STR) {
        names = value;
        count = 1;
    } else if (value->kind == OM_DOC_ARRAY) {
        names = value->elements;
        count = value->length;
    } else {
        om_settings_key_name(row, key, name, sizeof name);
        SDL_LogWarn(OM_LOG_APP, "settings: %s = %s is not a value it takes; its bindings kept", name,
                    om_settings_value_text(value, given, sizeof given));
        return;
    }
    // Codes are collected apart from the target and copied over it in one go. Slots left at 0 are
    // unused, so a list of "Space", "Space", "E" gives two codes followed by zeros, and an empty
    // list unbinds the target.
    uint16_t codes[OM_CONTROL_SLOTS] = {};
    int n = 0;
    // Once the slots are full the rest of the list is not looked at, so further names are dropped
    // without a log line.
    for (size_t i = 0; i < count && n < OM_CONTROL_SLOTS; i++) {
        char buf[OM_SETTINGS_NAME_MAX + 1];
        // A value that is not a text, or is longer than a name may be, gets code 0 and takes the
        // same path as an unknown name. The upper bound matters because the slots are 16 bits wide
        // and a larger code would be cut to a different one.
        int code = om_settings_text(&names[i], buf, OM_SETTINGS_NAME_MAX) ? row->source(buf) : 0;
        if (code <= 0 || code > 0xFFFF) {
            om_settings_key_name(row, key, name, sizeof name);
            SDL_LogWarn(OM_LOG_APP, "settings: %s: %s is not a name it takes; skipped", name,
                        om_settings_value_text(&names[i], given, sizeof given));
            continue;
        }
        bool seen = false;
        for (int k = 0; k < n; k++)
            seen = seen || codes[k] == code;
        if (!seen)
            codes[n++] = (uint16_t)code;
    }
    memcpy(slots, codes, sizeof codes);
}

static bool om_settings_set(om_doc_s *doc, om_doc_table_s *t, const char *key, om_doc_value_s *v)
{
    return om_doc_set(doc, t, key, v);
}

static bool om_settings_set_str(om_doc_s *doc, om_doc_table_s *t, const char *key, const char *text)
{
    om_doc_value_s v;
    if (!om_doc_str(&v, text, strlen(text)))
        return false;
    return om_settings_set(doc, t, key, &v);
}

// Writes one row into the document, creating what om_settings_take and om_settings_take_binding
// read back. A false return can leave the document partly changed, so the save gives it up without
// writing the file.
bool om_settings_put(om_doc_s *doc, const om_settings_key_s *row, const om_settings_s *settings)
{
    const char *parts[3];
    int n = om_settings_path(row, parts);
    om_doc_table_s *t = om_doc_add_table(doc, parts, n);
    if (!t)
        return false;
    const unsigned char *field = om_settings_field(settings, row);
    om_doc_value_s v;
    switch (row->type) {
    case OM_KEY_BOOL:
        om_doc_bool(&v, *(const unsigned char *)field != 0);
        return om_settings_set(doc, t, row->key, &v);
    case OM_KEY_INT: {
        int32_t i;
        memcpy(&i, field, sizeof i);
        // A 0 goes out as its word, such as "auto" for scale, so that the file reads the way the
        // header explains it.
        if (i == 0 && row->zero)
            return om_settings_set_str(doc, t, row->key, row->zero);
        om_doc_int(&v, i, 0);
        return om_settings_set(doc, t, row->key, &v);
    }
    case OM_KEY_CHOICE: {
        int32_t i;
        memcpy(&i, field, sizeof i);
        i = i < 0 ? 0 : i >= row->max ? row->max - 1 : i;
        return om_settings_set_str(doc, t, row->key, row->choices[i]);
    }
    case OM_KEY_TEXT: {
        char buf[OM_SETTINGS_GPU_SIZE];
        return om_settings_set_str(doc, t, row->key, row->format(field, buf, sizeof buf));
    }
    case OM_KEY_BINDINGS: {
        const uint16_t *slots = (const uint16_t *)field;
        for (int target = 0; target < row->max; target++) {
            const uint16_t *s = &slots[target * OM_CONTROL_SLOTS];
            const char *names[OM_CONTROL_SLOTS];
            int count = 0;
            // The codes of a target are packed from the front, so the first 0 ends them. A code
            // without a name is left out of the list, and a target with no names is written as an
            // empty array, which a later load reads as unbound.
            for (int k = 0; k < OM_CONTROL_SLOTS && s[k]; k++) {
                const char *name = row->name(s[k]);
                if (name)
                    names[count++] = name;
            }
            if (!om_doc_array(&v, (size_t)count))
                return false;
            bool ok = true;
            for (int k = 0; k < count && ok; k++)
                ok = om_doc_str(&v.elements[k], names[k], strlen(names[k]));
            // The array is not yet part of the document here, so it has to be freed by hand, along
            // with the names already stored in it.
            if (!ok) {
                om_doc_value_free(&v);
                return false;
            }
            if (!om_settings_set(doc, t, om_control_targets[target].key, &v))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// ---------------------------------------------------------------- the file

static const char om_settings_file[] = "settings.toml";

enum { OM_SETTINGS_CORRUPT_MAX = 999 };

// Moves a file that does not parse out of the way without ever replacing an
// earlier one: the user's first broken file may hold their only copy of
// their settings. The first goes to "<path>.corrupt", later ones to
// "<path>.corrupt.1" and on. Returns the new path (SDL_free it), or null
// with the error when every name is taken or the rename fails.
static char *om_settings_move_aside(const char *path)
{
    // Tries "settings.toml.corrupt" first, then the numbered names up to 999, which makes a
    // thousand names before it gives up. The existing files are left as they are.
    for (int n = 0; n <= OM_SETTINGS_CORRUPT_MAX; n++) {
        char *to = nullptr;
        int r = n == 0 ? SDL_asprintf(&to, "%s.corrupt", path) : SDL_asprintf(&to, "%s.corrupt.%d", path, n);
        if (r < 0) {
            SDL_OutOfMemory();
            return nullptr;
        }
        // A hard link fails when the name exists, where a rename would
        // replace it; file systems without links fall back to a rename onto
        // a name just seen free.
        if (link(path, to) == 0) {
            // After the link the file has two names, and removing the old one completes the move.
            // If that fails the new name is removed again, so the file stays where it was and the
            // call reports failure. The error text is built before that second unlink, which may
            // change errno.
            if (unlink(path) == 0)
                return to;
            SDL_SetError("%s: %s", path, strerror(errno));
            unlink(to);
            SDL_free(to);
            return nullptr;
        }
        if (errno == EEXIST) {
            SDL_free(to);
            continue;
        }
        // These errors say that a hard link cannot be made here, not that the move is impossible,
        // so the rename is tried. Other errors, such as a folder that cannot be written, end the
        // search at once because another number would not help.
        if (errno == EPERM || errno == ENOTSUP || errno == EXDEV || errno == EMLINK) {
            if (SDL_GetPathInfo(to, nullptr)) {
                SDL_free(to);
                continue;
            }
            if (SDL_RenamePath(path, to))
                return to;
        } else {
            SDL_SetError("%s: %s", to, strerror(errno));
        }
        SDL_free(to);
        return nullptr;
    }
    SDL_SetError("%s.corrupt to %s.corrupt.%d all exist: move some aside", path, path, OM_SETTINGS_CORRUPT_MAX);
    return nullptr;
}

// -1 failure; 0 the file did not parse and was moved aside (the document is
// empty); 1 success, also for a missing file.
static int om_settings_doc(const char *path, om_doc_s *doc)
{
    if (!om_doc_init(doc))
        return -1;
    // A file that is not there leaves the document empty and counts as success: a first load keeps
    // the record as the caller prepared it, and a first save starts from nothing.
    if (!SDL_GetPathInfo(path, nullptr))
        return 1;
    size_t size = 0;
    char *text = (char *)SDL_LoadFile(path, &size);
    if (!text) {
        om_doc_free(doc);
        return -1;
    }
    bool ok = om_doc_parse(doc, text, size);
    SDL_free(text);
    if (ok)
        return 1;
    char error[256];
    // The parse error is copied before anything else runs, because moving the file aside makes SDL
    // calls that can replace the error text.
    SDL_strlcpy(error, SDL_GetError(), sizeof error);
    om_doc_free(doc);
    // The document is started afresh so that nothing the failed parse had already added reaches a
    // save, which goes on with it after a return of 0.
    if (!om_doc_init(doc))
        return -1;
    char *corrupt = om_settings_move_aside(path);
    if (!corrupt) {
        om_doc_free(doc);
        return -1;
    }
    // Skips the folder so that the message names just the file. The new path begins with the old
    // one, so for "data/settings.toml" the offset is 18 - 13 = 5 and the text shown is
    // "settings.toml.corrupt".
    SDL_SetError("%s; moved to %s", error, corrupt + strlen(path) - strlen(om_settings_file));
    SDL_free(corrupt);
    return 0;
}

static const om_doc_value_s *om_settings_lookup(const om_doc_s *doc, const om_settings_key_s *row, const char *key)
{
    const char *parts[3];
    int n = om_settings_path(row, parts);
    const om_doc_table_s *t = om_doc_table(doc, parts, n);
    return t ? om_doc_get(t, key) : nullptr;
}

static bool om_settings_has_part(const om_doc_s *doc, int part)
{
    const char *parts[3] = {"game", "movement", om_settings_parts[part]};
    return om_doc_table(doc, parts, 3) != nullptr;
}

// Files written before the movement parts existed hold the retail game's
// movement: their parts are filled with the retail values, not the new
// defaults.
static void om_settings_migrate_movement(const om_doc_s *doc, om_settings_s *s)
{
    om_movement_s *m = &s->game.movement;
    // A missing part table alone does not prove an old file. A monkey bar speed above 100 shows
    // that the movement was changed from the console's, and then the parts keep the values they
    // have.
    if (m->monkey_bar_speed <= 100 && !om_settings_has_part(doc, OM_MOVE_PART_TARKO))
        om_settings_part_retail(m, OM_MOVE_PART_TARKO);
    const om_move_tarko_s *t = &m->tarko;
    // The switches are copied out after the fill above, so a file without a table for Tarko is
    // judged by the retail values just put in and not by the new defaults.
    const bool switches[] = {t->jump_fall, t->jump_distance, t->air_momentum, t->dash_jump, t->run_speed,
                             t->grip,      t->long_spin,     t->slide,        t->slide_spin, t->edge_grip,
                             t->line_2d,   t->hazard_hitboxes, t->air_jump};
    // One changed setting of Tarko is enough to leave the other parts alone. With none changed,
    // the parts that have no table of their own in the file get the retail values, while a part
    // with a table keeps what was read.
    if (m->monkey_bar_speed > 100)
        return;
    for (bool on : switches)
        if (on)
            return;
    for (int part = OM_MOVE_PART_PEMI; part < OM_MOVE_PARTS; part++)
        if (!om_settings_has_part(doc, part))
            om_settings_part_retail(m, part);
}

// Version 1 files took other defaults for these four keys.
static void om_settings_migrate_version(const om_doc_s *doc, om_settings_s *s)
{
    // The first table is where the version key lives, and the save puts it there too. With no
    // further table the file held none of the keys handled here, so the record's values stand.
    if (doc->count < 2)
        return;
    const om_doc_value_s *v = om_doc_get(doc->tables[0], "version");
    // A missing version, or one that is not an integer, is treated like version 1. A save writes
    // OM_SETTINGS_VERSION under this key, and that number decides whether the changes below are
    // made again on the next load.
    if (v && v->kind == OM_DOC_INT && v->number > 1)
        return;
    // Camera stability and fog are replaced only at exactly 100, so a fog of 70 chosen by the
    // player survives. Blur and haze are switched off whatever the file says.
    if (s->game.camera_stability == 100)
        s->game.camera_stability = 50;
    if (s->fog == 100)
        s->fog = 40;
    s->blur = false;
    s->haze = false;
}

// Fills a record that already holds values: a key missing from the file leaves its field alone, so
// the caller sets the defaults first. The folder must end with its separator, because the file
// name is simply appended. On false the record has not been touched.
bool om_settings_load(om_settings_s *settings, const char *folder)
{
    char *path = nullptr;
    if (SDL_asprintf(&path, "%s%s", folder, om_settings_file) < 0) {
        SDL_OutOfMemory();
        return false;
    }
    om_doc_s doc;
    int r = om_settings_doc(path, &doc);
    SDL_free(path);
    if (r < 0)
        return false;
    if (r == 0) { // moved aside: the record keeps its values
        om_doc_free(&doc);
        return false;
    }
    for (const om_settings_key_s &row : om_settings_keys) {
        if (row.type == OM_KEY_BINDINGS) {
            const char *parts[1] = {row.table};
            const om_doc_table_s *t = om_doc_table(&doc, parts, 1);
            if (!t)
                continue;
            uint16_t *slots = (uint16_t *)((unsigned char *)settings + row.offset);
            // Targets are looked up one by one, so a file that names a few buttons changes just
            // those and the others keep their codes.
            for (int target = 0; target < row.max; target++) {
                const om_doc_value_s *v = om_doc_get(t, om_control_targets[target].key);
                if (v)
                    om_settings_take_binding(&row, om_control_targets[target].key, v, &slots[target * OM_CONTROL_SLOTS]);
            }
            continue;
        }
        const om_doc_value_s *v = om_settings_lookup(&doc, &row, row.key);
        if (v)
            om_settings_take(&row, v, settings);
    }
    // The migrations come after the rows have been read because they test the loaded values, and
    // before the document is freed because they also ask which tables and which version it had.
    om_settings_migrate_movement(&doc, settings);
    om_settings_migrate_version(&doc, settings);
    om_doc_free(&doc);
    return true;
}

// The header of the file: what every key means.
static char *om_settings_comment(void)
{
    size_t cap = 32768, len = 0;
    char *out = (char *)SDL_malloc(cap);
    if (!out)
        return nullptr;
    len += (size_t)SDL_snprintf(out, cap,
                                "Varlodex: Olmrake settings. Keys this version does not know are kept.\n\n"
                                "version: the defaults this file has taken, set by Varlodex: Olmrake");
    for (const om_settings_key_s &row : om_settings_keys) {
        // This test has to come before the lengths are measured: a hidden row may have no comment,
        // as with hub_gem, and strlen would then be given a null pointer.
        if (row.hidden)
            continue;
        const char *parts[3];
        int n = om_settings_path(&row, parts);
        // The spare 8 bytes cover the line break, the colon with its blank and the ending zero.
        // Since the room is checked before a row is written, none of the prints below is cut
        // short, and len can be advanced by their return values.
        size_t need = 8 + strlen(row.key) + strlen(row.comment);
        for (int i = 0; i < n; i++)
            need += strlen(parts[i]) + 1;
        if (len + need >= cap) {
            cap = (len + need) * 2;
            char *p = (char *)SDL_realloc(out, cap);
            if (!p) {
                SDL_free(out);
                return nullptr;
            }
            out = p;
        }
        out[len++] = '\n';
        for (int i = 0; i < n; i++)
            len += (size_t)SDL_snprintf(out + len, cap - len, "%s.", parts[i]);
        len += (size_t)SDL_snprintf(out + len, cap - len, "%s: %s", row.key, row.comment);
    }
    return out;
}

static int om_settings_sync_sys(int fd, const char *path)
{
    (void)path;
    // Returns 0 or the errno of the failed fsync. A negative descriptor means there is nothing to
    // sync and counts as success.
    return fd >= 0 && fsync(fd) ? errno : 0;
}

// Called through a pointer so that the sync step can be exchanged. A replacement returns 0 for
// success or an errno value, which om_settings_replace turns into its error text.
int (*om_settings_sync_fn)(int, const char *) = om_settings_sync_sys;

// Writes the text to a .tmp sibling, pushes it to the disk and renames it
// over the file, so that the old file is only ever replaced whole.
bool om_settings_replace(const char *path, const char *tmp, const char *text, size_t length)
{
    SDL_IOStream *io = SDL_IOFromFile(tmp, "wb");
    if (!io)
        return false;
    bool ok = SDL_WriteIO(io, text, length) == length;
    // The sync is skipped after a failed write, so the error of the write is the one reported. It
    // must come before the close, while the descriptor is still open.
    int sync_error = ok ? om_settings_sync_fn(om_sdl3_io_fd(io), tmp) : 0;
    if (sync_error)
        ok = SDL_SetError("%s: cannot write to the disk: %s", tmp, strerror(sync_error));
    // The close stands first in the expression so that it runs even after a failure. Its own
    // result counts as well, since a failed close can mean that data did not reach the file.
    ok = SDL_CloseIO(io) && ok;
    if (ok && SDL_RenamePath(tmp, path))
        return true;
    char error[256];
    // Removing the temporary file can replace the SDL error, so the first cause is kept and set
    // again afterwards.
    SDL_strlcpy(error, SDL_GetError(), sizeof error);
    SDL_RemovePath(tmp);
    return SDL_SetError("%s", error);
}

bool om_settings_save(const om_settings_s *settings, const char *folder)
{
    char *path = nullptr, *tmp = nullptr, *comment = nullptr, *text = nullptr;
    // Zeroed so that the cleanup at done can tell that no document was opened when one of the
    // first allocations fails.
    om_doc_s doc = {};
    bool ok = false;
    size_t length = 0;
    // The order matters: the temporary name is built from the path, and it lies in the same folder
    // so that the final rename stays within one file system.
    if (SDL_asprintf(&path, "%s%s", folder, om_settings_file) < 0 || SDL_asprintf(&tmp, "%s.tmp", path) < 0 ||
        !(comment = om_settings_comment())) {
        SDL_OutOfMemory();
        goto done;
    }
    // Reads the file as it is now, not as it was at load, so keys added in between are kept as
    // well. A result of 0 is no obstacle: the broken file has been moved aside and a new one is
    // written in its place. With -1 nothing is written.
    if (om_settings_doc(path, &doc) < 0)
        goto done;
    {
        om_doc_value_s version;
        om_doc_int(&version, OM_SETTINGS_VERSION, 0);
        if (!om_doc_set(&doc, doc.tables[0], "version", &version))
            goto done;
        om_settings_s defaults;
        om_settings_defaults(&defaults);
        for (const om_settings_key_s &row : om_settings_keys) {
            // A hidden key appears in the file only while it differs from the default. Back at the
            // default it is removed, and no table is created just to look for it.
            if (row.hidden && memcmp(om_settings_field(settings, &row), om_settings_field(&defaults, &row), row.size) == 0) {
                const char *parts[3];
                int n = om_settings_path(&row, parts);
                om_doc_table_s *t = om_doc_table(&doc, parts, n);
                if (t)
                    om_doc_unset(t, row.key);
                continue;
            }
            if (!om_settings_put(&doc, &row, settings))
                goto done;
        }
    }
    text = om_doc_write(&doc, comment, &length);
    if (!text)
        goto done;
    // Up to this point only the document in memory has changed, so a failure in any step above
    // leaves the settings file unreplaced.
    ok = om_settings_replace(path, tmp, text, length);
done:
    // Success and failure both end here. The pointers start as null and SDL_free accepts null, so
    // it does not matter how far the function got.
    if (doc.tables)
        om_doc_free(&doc);
    SDL_free(text);
    SDL_free(comment);
    SDL_free(tmp);
    SDL_free(path);
    return ok;
}
