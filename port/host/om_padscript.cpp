// Pad scripts and recorded pad input (see om_padscript.h).
#include "port/host/om_padscript.h"

#include <string.h>

#include "port/flow/om_level.h"
#include "kaps2/ps2ctl.h"
#include "port/data/om_vfs.h"
#include "port/host/om_services.h"

// Turns a --pad-script value into console pad reports. The start call picks the sweep, a script
// file or a recording and passes its text or bytes to a loader, which leaves a step list or a
// copied recording in om_padscript; the read call then builds one report at a time from that state
// and moves it on. Each loader first stops what ran before, so a failed load leaves nothing
// running. The state has no lock, so loading has to be over before the game thread starts reading.
// Level steering and disc access go through the service tables, whose entries must be set by then.
const om_pad_name_s om_pad_names[16] = {
    {"l2", OM_PAD_L2},         {"r2", OM_PAD_R2},         {"l1", OM_PAD_L1},       {"r1", OM_PAD_R1},
    {"triangle", OM_PAD_TRIANGLE}, {"circle", OM_PAD_CIRCLE}, {"cross", OM_PAD_CROSS}, {"square", OM_PAD_SQUARE},
    {"select", OM_PAD_SELECT}, {"l3", OM_PAD_L3},         {"r3", OM_PAD_R3},       {"start", OM_PAD_START},
    {"up", OM_PAD_UP},         {"right", OM_PAD_RIGHT},   {"down", OM_PAD_DOWN},   {"left", OM_PAD_LEFT},
};

// The 19 steps last 445 reads in all; read 446 is the first step again, because scripts loop.
const char om_pad_sweep[] = "60 cross 128 0\n10 square 128 0\n40 cross 255 0\n10 circle 128 0\n40 cross 0 0\n"
                            "10 triangle 128 0\n20 r1 128 255\n20 l1\n30 r2 128 0 255 128\n30 l2 128 0 0 128\n"
                            "15 square 255 128\n15 cross|square 128 0 128 0\n15 circle 0 128 128 255\n20 up\n"
                            "20 right\n20 down\n20 left\n10 l3|r3\n40 - 128 255\n";

// The title level that the level steering loads as a level of its own
// (id 44) has no row of its own: it is row 35.
enum { LEVEL_TITLE_AS_LEVEL = 44, LEVEL_TITLE_ROW = 35 };

// The script state: a script or a recording, never both.
static struct {
    // Set last by both loaders, once the steps or the recording are in place; while it is 0 the
    // read call supplies nothing.
    Uint8 running;
    om_pad_step_s *steps;
    Sint32 step_count;
    Sint32 step;
    // Reads already served from the current step; back to 0 when the step changes, so it stays
    // below that step's count between calls.
    Sint32 reads_done;
    Uint8 *recording;
    Sint32 frames;
    Sint32 next_frame;
} om_padscript;

void om_pad_script_stop(void)
{
    // Freeing null does nothing and the state is zeroed afterwards, so stopping twice, or before
    // any start, is harmless.
    SDL_free(om_padscript.steps);
    SDL_free(om_padscript.recording);
    SDL_zero(om_padscript);
}

static bool script_blank(char c)
{
    // Carriage return counts as blank, so script files with CRLF line ends parse like those with
    // LF.
    return c == ' ' || c == '\t' || c == '\r';
}

// A decimal number that is the whole token, at most max.
static bool script_number(const char *tok, size_t len, Sint32 max, Sint32 *out)
{
    if (len == 0)
        return false;
    Sint64 v = 0;
    for (size_t i = 0; i < len; i++) {
        if (tok[i] < '0' || tok[i] > '9')
            return false;
        v = v * 10 + (tok[i] - '0');
        // Checking after each digit keeps v far inside 64 bits however long the token is; with max
        // 255, "256" is refused at its last digit.
        if (v > max)
            return false;
    }
    *out = (Sint32)v;
    return true;
}

// "-", or names joined by "|" (a trailing "|" is accepted).
static bool script_buttons(const char *tok, size_t len, Uint16 *out)
{
    *out = 0;
    if (len == 1 && tok[0] == '-')
        return true;
    size_t i = 0;
    while (i < len) {
        size_t start = i;
        while (i < len && tok[i] != '|')
            i++;
        size_t n = i - start;
        const om_pad_name_s *hit = nullptr;
        // The length must match as well as the letters, or "l" would pass as a prefix of "left".
        // No name has length 0, so an empty piece finds no hit.
        for (const om_pad_name_s &b : om_pad_names)
            if (SDL_strlen(b.name) == n && SDL_strncasecmp(b.name, tok + start, n) == 0)
                hit = &b;
        if (!hit)
            return false; // unknown, or empty between two bars
        *out |= hit->bit;
        if (i < len)
            i++; // the bar
    }
    return true;
}

// One step line (comment cut off); false when it is not a step.
static bool script_step(const char *line, size_t len, om_pad_step_s *step)
{
    enum { MAX_TOKENS = 6 };
    // One slot more than a step may use: a seventh token is stored and then refused by the count
    // check, an eighth ends the loop early.
    const char *tok[MAX_TOKENS + 1];
    size_t tlen[MAX_TOKENS + 1];
    int n = 0;
    size_t i = 0;
    while (i < len) {
        while (i < len && script_blank(line[i]))
            i++;
        if (i == len)
            break;
        if (n == MAX_TOKENS + 1)
            return false;
        tok[n] = line + i;
        while (i < len && !script_blank(line[i]))
            i++;
        tlen[n] = (size_t)(line + i - tok[n]);
        n++;
    }
    // Sticks come in whole pairs: "20 l1" leaves both at rest, "40 cross 255 0" moves the left
    // one, and four values set both.
    if (n != 2 && n != 4 && n != 6)
        return false;
    Sint32 reads;
    if (!script_number(tok[0], tlen[0], SDL_MAX_SINT32, &reads) || reads <= 0)
        return false;
    Uint16 buttons;
    if (!script_buttons(tok[1], tlen[1], &buttons))
        return false;
    Sint32 stick[4] = {128, 128, 128, 128};
    for (int k = 2; k < n; k++)
        if (!script_number(tok[k], tlen[k], 255, &stick[k - 2]))
            return false;
    step->reads = reads;
    step->state.buttons = buttons;
    step->state.lx = (Uint8)stick[0];
    step->state.ly = (Uint8)stick[1];
    step->state.rx = (Uint8)stick[2];
    step->state.ry = (Uint8)stick[3];
    // Scripts have no pressure column for L2 and R2, so a held trigger reports full pressure.
    step->state.l2 = (buttons & OM_PAD_L2) ? 255 : 0;
    step->state.r2 = (buttons & OM_PAD_R2) ? 255 : 0;
    return true;
}

bool om_pad_script_parse(const char *text)
{
    om_pad_script_stop();
    om_pad_step_s *steps = (om_pad_step_s *)SDL_malloc(OM_PAD_SCRIPT_MAX_STEPS * sizeof *steps);
    if (!steps)
        return SDL_OutOfMemory(), false;
    Sint32 count = 0;
    int line_no = 0;
    const char *p = text;
    for (;;) {
        line_no++;
        const char *end = SDL_strchr(p, '\n');
        size_t len = end ? (size_t)(end - p) : SDL_strlen(p);
        const char *hash = (const char *)memchr(p, '#', len);
        if (hash)
            len = (size_t)(hash - p);
        size_t k = 0;
        while (k < len && script_blank(p[k]))
            k++;
        // Blank and comment-only lines are skipped but still counted, so the line number in the
        // error matches the file. The step limit is tested before &steps[count] is written.
        if (k < len) {
            if (count == OM_PAD_SCRIPT_MAX_STEPS || !script_step(p, len, &steps[count])) {
                SDL_free(steps);
                return SDL_SetError("pad script line %d: not `<reads> <buttons> [lx ly [rx ry]]`", line_no);
            }
            count++;
        }
        if (!end)
            break;
        p = end + 1;
    }
    if (count == 0) {
        SDL_free(steps);
        return SDL_SetError("pad script without steps");
    }
    om_padscript.steps = steps;
    om_padscript.step_count = count;
    om_padscript.running = 1;
    return true;
}

bool om_pad_script_recording(const void *bytes, size_t size)
{
    om_pad_script_stop();
    if (size < KAPADREC_HEADER)
        return SDL_SetError("pad recording of %zu bytes", size);
    const Uint8 *b = (const Uint8 *)bytes;
    size_t at = offsetof(kapadrec_s, frames);
    // The frame count is put together byte by byte as little-endian, which works for any alignment
    // of the buffer.
    Sint32 n = (Sint32)((Uint32)b[at] | (Uint32)b[at + 1] << 8 | (Uint32)b[at + 2] << 16 | (Uint32)b[at + 3] << 24);
    // Dividing the remaining size avoids an overflow in count times unit. Extra bytes after the
    // last frame are accepted, and so is a count of 0, which plays as idle.
    if (n < 0 || (size_t)n > (size - KAPADREC_HEADER) / KAPADREC_UNIT)
        return SDL_SetError("pad recording of %d frames in %zu bytes", (int)n, size);
    Uint8 *copy = (Uint8 *)SDL_malloc(size);
    if (!copy)
        return SDL_OutOfMemory(), false;
    SDL_memcpy(copy, bytes, size);
    om_padscript.recording = copy;
    om_padscript.frames = n;
    om_padscript.running = 1;
    return true;
}

static bool script_ends_ppd(const char *value)
{
    size_t n = SDL_strlen(value);
    return n >= 4 && SDL_strcasecmp(value + n - 4, ".ppd") == 0;
}

// Judges the text alone: "auto" counts as a recording even where the start call falls back to the
// sweep. Null gives false.
bool om_pad_script_is_recording(const char *value)
{
    return value && (SDL_strcmp(value, "auto") == 0 || script_ends_ppd(value));
}

// The demo recording of a level on the disc, whole; null when it is
// missing, empty or unreadable.
static Uint8 *script_demo(om_vfs_s *vfs, Sint32 level, size_t *size)
{
    Sint32 row = level == LEVEL_TITLE_AS_LEVEL ? LEVEL_TITLE_ROW : level;
    const char *level_path = om_flow_services.level_path(row);
    if (!level_path)
        return nullptr;
    char path[300];
    SDL_snprintf(path, sizeof path, "cdrom0:\\LEVELS\\%s.PPD;1", level_path);
    const om_data_services_s *d = &om_data_services;
    om_vfs_file_s *f = d->vfs_open(vfs, path, 0);
    if (!f)
        return nullptr;
    Uint8 *bytes = nullptr;
    Sint64 n = d->vfs_size(f);
    // The buffer is kept only after a full read; a short read frees it, so the caller gets the
    // whole file or null.
    if (n > 0 && (Uint64)n < SDL_SIZE_MAX && (bytes = (Uint8 *)SDL_malloc((size_t)n)) != nullptr &&
        d->vfs_read(f, bytes, n) != n) {
        SDL_free(bytes);
        bytes = nullptr;
    }
    d->vfs_close(f);
    *size = bytes ? (size_t)n : 0;
    return bytes;
}

bool om_pad_script_start(om_vfs_s *vfs, const char *value, Sint32 level)
{
    om_pad_script_stop();
    if (SDL_strcmp(value, "sweep") == 0)
        return om_pad_script_parse(om_pad_sweep);
    if (SDL_strcmp(value, "auto") == 0) {
        if (level < 0)
            return SDL_SetError("--pad-script auto needs --level");
        size_t size = 0;
        Uint8 *demo = script_demo(vfs, level, &size);
        // A level without a readable demo plays the sweep instead, but a demo that is read and
        // then refused as malformed is an error.
        if (!demo)
            return om_pad_script_parse(om_pad_sweep);
        bool ok = om_pad_script_recording(demo, size);
        SDL_free(demo);
        return ok;
    }
    size_t size = 0;
    // SDL_LoadFile puts a zero byte after the data, which the script parser needs because it takes
    // a C string.
    char *bytes = (char *)SDL_LoadFile(value, &size);
    if (!bytes)
        return false;
    bool ok = script_ends_ppd(value) ? om_pad_script_recording(bytes, size) : om_pad_script_parse(bytes);
    SDL_free(bytes);
    return ok;
}

bool om_pad_script_read(Uint8 report[OM_PAD_REPORT_SIZE])
{
    if (!om_padscript.running)
        return false;
    // Returning before any counter moves means that step 0 or frame 0 is still to come when the
    // level arrives.
    if (om_flow_services.level_arrival() >= 0 && !om_flow_services.level_arrived())
        return false; // the script waits for the --level route's last level
    if (om_padscript.recording) {
        Sint32 i = om_padscript.next_frame;
        if (i < om_padscript.frames) {
            om_padscript.next_frame = i + 1;
            const Uint8 *frame = om_padscript.recording + KAPADREC_HEADER + (size_t)i * KAPADREC_UNIT;
            // The last frame is never replayed: of three frames, reads one and two give frames 0
            // and 1, and the third read is idle. A zero high byte, meaning all eight upper buttons
            // held in the inverted form, also gives an idle report, though the frame is used up.
            if (i + 1 < om_padscript.frames && frame[OM_PAD_R_BUTTONS_HI] != 0) {
                SDL_memcpy(report, frame, OM_PAD_REPORT_SIZE);
                report[OM_PAD_R_STATUS] = 0;
                return true;
            }
        }
        // A finished recording goes on supplying idle reports, so the port stays with it.
        om_pad_frame(&om_pad_idle, report);
        return true;
    }
    const om_pad_step_s *s = &om_padscript.steps[om_padscript.step];
    om_pad_frame(&s->state, report);
    // The report is built before the step moves on, so a step of 60 reads serves exactly 60
    // reports.
    if (++om_padscript.reads_done >= s->reads) {
        om_padscript.reads_done = 0;
        om_padscript.step = (om_padscript.step + 1) % om_padscript.step_count;
    }
    return true;
}
