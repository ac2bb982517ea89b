// kaps2/ps2ctl: the engine's controller layer (see ps2ctl.h).
#include "kaps2/ps2ctl.h"

#include <string.h>

#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kaps2/ps2video.h"
#include "port/host/om_log.h"
#include "sdk/libpad.h"

// The allocation tag of this unit's records.
static const char ps2ctl_source[] = "ps2ctl.c";

// The buffer belongs to the caller of InitPadPlayRecord. Nothing here frees it, so it must outlive
// all reads up to PadPlayOff.
kapadrec_s *PadRecInfo;
// Goes to 1 when a replay reaches its end, is interrupted by a press or could not be loaded.
// InitPadPlayRecord sets it back to 0; PadPlayOff leaves it as it is.
int32_t PadDemoEnd;

// FLAGS_INPUT gathers the flags that fall when set-up starts again. KAPAD_DEADZONE is left out
// because it is a setting, not a result of set-up.
enum {
    MODE_STATE_READ = 9,
    PAD_ID_DIGITAL = 4,
    PAD_ID_DUALSHOCK = 7,
    MAIN_MODE_ANALOGUE = 1,
    MAIN_MODE_LOCKED = 3,
    FLAGS_INPUT = KAPAD_ACTUATORS | KAPAD_PRESSURE | KAPAD_VALID,
};

// Puts motor 0 in byte 0 and motor 1 in byte 1 of act_direct, the order KaPs2PadSetMotors fills;
// 0xFF leaves a byte unassigned.
static const uint8_t ps2ctl_act_align[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};

// Frame i of a recording buffer (the buffer goes on past the record).
static uint8_t *ps2ctl_frame(kapadrec_s *rec, int32_t i)
{
    // Works in bytes because the struct declares a single frame: frame 3 lies at 16 + 3 * 20 = 76.
    return (uint8_t *)rec + KAPADREC_HEADER + (size_t)i * KAPADREC_UNIT;
}

kapad_s *KaPs2OpenPad(int32_t port, int32_t slot)
{
    KaPs2InitIOP();
    kapad_s *pad = (kapad_s *)KaMemAllocFn((int)sizeof(kapad_s), ps2ctl_source, 154);
    if (!pad)
        return nullptr;
    // Zero also means mode_state 0, so the first reads run the mode set-up, and the integer dead
    // zone starts switched off.
    memset(pad, 0, sizeof *pad);
    pad->port = port;
    pad->slot = slot;
    for (int i = 0; i < 2; i++) {
        // With these defaults a full negative axis of -128 gives -(1.0 + 0.1) + 0.1 = -1.0, so the
        // dead band does not shorten the range.
        pad->left_scale[i] = 1.0f;
        pad->left_dead[i] = 0.1f;
        pad->right_scale[i] = 1.0f;
        pad->right_dead[i] = 0.1f;
    }
    memcpy(pad->act_align, ps2ctl_act_align, sizeof pad->act_align);
    // libpad wants its work area on a 64-byte boundary, while the record promises 16. Rounding up
    // skips at most 63 of the 1280 bytes, for example from 0x1010 to 0x1040.
    uintptr_t area = ((uintptr_t)pad + 63) & ~(uintptr_t)63;
    if (scePadPortOpen(port, slot, (void *)area) == 0) {
        KaMemFreeFn(pad, ps2ctl_source, 184);
        return nullptr;
    }
    return pad;
}

void KaPs2ClosePad(kapad_s *pad)
{
    // The port has to close before the free, since libpad's work area lies inside the record.
    scePadPortClose(pad->port, pad->slot);
    KaMemFreeFn(pad, ps2ctl_source, 132);
}

// One step of the controller's mode set-up.
static void ps2ctl_mode_step(kapad_s *pad)
{
    int32_t port = pad->port, slot = pad->slot;
    // A digital pad goes 0, 1, 2, 3 and back to 0 to be identified again; an analogue one goes 4,
    // 5, 6, then 7 and 8 if it has pressure mode, and ends in 9. Requests finish some time after
    // they are made, so each call takes one step and waiting states are simply entered again on
    // the next read.
    switch (pad->mode_state) {
    case 0: {
        pad->flags &= ~FLAGS_INPUT;
        pad->pad_id = scePadInfoMode(port, slot, InfoModeCurID, 0);
        // No id yet: the state stays 0 and the next read asks again.
        if (pad->pad_id == 0)
            break;
        int32_t ext = scePadInfoMode(port, slot, InfoModeCurExID, 0);
        if (ext > 0)
            pad->pad_id = ext;
        // Pads with other ids go straight to reading, without KAPAD_ACTUATORS, so their sticks
        // stay centred and their motors off.
        pad->mode_state = pad->pad_id == PAD_ID_DUALSHOCK ? 4 : pad->pad_id == PAD_ID_DIGITAL ? 1 : 9;
        break;
    }
    case 1:
        // Index -1 asks for the number of modes in the pad's table; with none there is nothing to
        // switch to and the pad is read as it is.
        pad->mode_state = scePadInfoMode(port, slot, InfoModeIdTbl, -1) != 0 ? 2 : 9;
        break;
    case 2:
        if (scePadSetMainMode(port, slot, MAIN_MODE_ANALOGUE, MAIN_MODE_LOCKED) == 1)
            pad->mode_state = 3;
        break;
    case 3:
        // A failed request goes back one state to be sent again, as it also does in states 5 and
        // 8.
        if (scePadGetReqState(port, slot) == scePadReqStateFaild)
            pad->mode_state = 2;
        if (scePadGetReqState(port, slot) == scePadReqStateComplete)
            pad->mode_state = 0;
        break;
    case 4:
        if (scePadInfoAct(port, slot, InfoActCount, 0) == 0)
            pad->mode_state = 9;
        else if (scePadSetActAlign(port, slot, pad->act_align) != 0)
            pad->mode_state = 5;
        break;
    case 5:
        if (scePadGetReqState(port, slot) == scePadReqStateFaild)
            pad->mode_state = 4;
        if (scePadGetReqState(port, slot) == scePadReqStateComplete)
            pad->mode_state = 6;
        break;
    case 6:
        // Set once the alignment request has completed, because both the stick decoding and the
        // motor calls depend on this flag.
        pad->flags |= KAPAD_ACTUATORS;
        pad->mode_state = scePadInfoPressMode(port, slot) == 1 ? 7 : 9;
        break;
    case 7:
        if (scePadEnterPressMode(port, slot) == 1)
            pad->mode_state = 8;
        break;
    case 8:
        if (scePadGetReqState(port, slot) == scePadReqStateFaild)
            pad->mode_state = 7;
        if (scePadGetReqState(port, slot) == scePadReqStateComplete) {
            pad->flags |= KAPAD_PRESSURE;
            pad->mode_state = 9;
        }
        break;
    default:
        break;
    }
}

// Button word and edges of the report in the record.
static void ps2ctl_decode_buttons(kapad_s *pad)
{
    // The report has a 0 bit for a held button, hence the inversion: bytes 0xFF, 0xBF give 0xFFBF,
    // which becomes 0x0040, KAPAD_CROSS.
    int32_t w = (pad->report[2] * 256 + pad->report[3]) ^ 0xFFFF;
    // Must run before buttons_prev is overwritten: with 0x0040 held before and 0x0840 now, the new
    // press is 0x0800.
    pad->buttons_new = w & ~pad->buttons_prev;
    pad->buttons = pad->buttons_prev = w;
}

static void ps2ctl_decode_axes(kapad_s *pad)
{
    // Bytes 0 to 255 become -128 to 127 across. The vertical axes are reversed, so byte 0 gives
    // 128 and byte 255 gives -127.
    pad->axis[0] = pad->report[6] - 128;
    pad->axis[1] = 128 - pad->report[7];
    pad->axis[2] = pad->report[4] - 128;
    pad->axis[3] = 128 - pad->report[5];
    PadUpdateSticks(pad);
}

static void ps2ctl_read(kapad_s *pad)
{
    // Kept now because scePadRead overwrites the report.
    uint8_t mode_before = pad->report[1];
    if (scePadRead(pad->port, pad->slot, pad->report) == 0) {
        // No data (the host's port 0 always answers once open): a read
        // without input, which a recording keeps as an invalid frame. The
        // console decoded the cleared bytes as every button held.
        pad->report[2] = 0;
        pad->report[3] = 0;
        pad->flags &= ~KAPAD_VALID;
        return;
    }
    ps2ctl_decode_buttons(pad);
    if (pad->flags & KAPAD_ACTUATORS) {
        ps2ctl_decode_axes(pad);
    } else {
        // 0x80 is the centre, so a frame recorded from this report replays with all four axes at
        // 0.
        memset(pad->report + 4, 0x80, 4);
        memset(pad->axis, 0, sizeof pad->axis);
        pad->left_stick[0] = pad->left_stick[1] = 0.0f;
    }
    pad->flags |= KAPAD_VALID;
    // A changed mode byte means the pad switched mode, so set-up starts over. Dropping KAPAD_VALID
    // makes KaPs2ReadPad clear this read's input.
    if (mode_before != 0 && mode_before != pad->report[1]) {
        pad->mode_state = 0;
        pad->flags &= ~FLAGS_INPUT;
        pad->buttons = 0;
    }
}

// Plays frame i of a bounded recording: the last frame repeats and ends it.
static int32_t ps2ctl_play(kapad_s *pad, int32_t prev_on_entry)
{
    kapadrec_s *rec = PadRecInfo;
    pad->flags |= KAPAD_VALID;
    // The live read has already replaced buttons_prev; the value from entry is restored so that
    // edges are measured between recorded frames.
    pad->buttons_prev = prev_on_entry;
    if ((pad->buttons & 0xFFFF) != 0)
        PadDemoEnd = 1; // a live press ends the demo
    int32_t i = rec->cursor;
    // With 100 frames the cursor climbs to 98 and stays there. The 64-bit subtraction keeps a very
    // negative count from overflowing.
    if ((int64_t)i < (int64_t)rec->frames - 2)
        rec->cursor = i + 1;
    else
        PadDemoEnd = 1;
    memcpy(pad->report, ps2ctl_frame(rec, i), KAPAD_REPORT_USED);
    if (pad->report[2] == 0) {
        pad->flags &= ~KAPAD_VALID;
        return 0;
    }
    ps2ctl_decode_buttons(pad);
    ps2ctl_decode_axes(pad);
    return -1;
}

int32_t KaPs2ReadPad(kapad_s *pad)
{
    int32_t prev_on_entry = pad->buttons_prev;
    int state = scePadGetState(pad->port, pad->slot);
    // A pulled pad repeats the whole set-up when it returns, since the new one may be of another
    // kind.
    if (state == scePadStateDiscon) {
        pad->mode_state = 0;
        pad->flags &= ~FLAGS_INPUT;
    } else if (pad->mode_state != MODE_STATE_READ) {
        ps2ctl_mode_step(pad);
    } else if (state == scePadStateFindCTP1 || state == scePadStateStable) {
        ps2ctl_read(pad);
    }
    // Clearing buttons_prev too means that a button already held when input returns counts as a
    // new press.
    if (!(pad->flags & KAPAD_VALID)) {
        pad->buttons_new = pad->buttons = pad->buttons_prev = 0;
        memset(pad->axis, 0, sizeof pad->axis);
        pad->left_stick[0] = pad->left_stick[1] = 0.0f;
        pad->right_stick[0] = pad->right_stick[1] = 0.0f;
        memset(pad->report + 4, 0x80, 4);
        memset(pad->report + 8, 0, 12);
    }
    kapadrec_s *rec = PadRecInfo;
    if (pad->port == 0 && rec) {
        if (rec->mode == KAPADREC_RECORD) {
            // Once the buffer is full, further reads go unrecorded and the cursor stops at
            // capacity.
            if (rec->cursor < rec->capacity) {
                if (!(pad->flags & KAPAD_VALID))
                    pad->report[2] = 0;
                memcpy(ps2ctl_frame(rec, rec->cursor), pad->report, KAPAD_REPORT_USED);
                rec->cursor++;
            }
        } else if (rec->mode == KAPADREC_PLAY) {
            // Playback replaces the live result, which has served to detect a press.
            return ps2ctl_play(pad, prev_on_entry);
        }
    }
    return (pad->flags & KAPAD_VALID) ? -1 : 0;
}

// One stick axis scaled, with the dead band cut out of its range.
static float ps2ctl_stick(float scale, float dead, int32_t axis)
{
    // Adding dead to the scale makes up for the later subtraction: scale 1, dead 0.1 and axis 64
    // give 0.55 - 0.1 = 0.45. Axis 10 gives about 0.086, which would change sign and is held at 0.
    float v = (scale + dead) * (float)axis * (1.0f / 128.0f);
    if (v > 0.0f) {
        v = v - dead;
        if (v < 0.0f)
            v = 0.0f;
    } else if (v < 0.0f) {
        v = v + dead;
        if (v > 0.0f)
            v = 0.0f;
    }
    return v;
}

void PadUpdateSticks(kapad_s *pad)
{
    // The axes are rewritten in place, so calling this twice on one report would apply the dead
    // zone twice.
    if (pad->flags & KAPAD_DEADZONE)
        for (int i = 0; i < 4; i++)
            pad->axis[i] = DeadZoneValue(pad->axis[i]);
    pad->left_stick[0] = ps2ctl_stick(pad->left_scale[0], pad->left_dead[0], pad->axis[0]);
    pad->left_stick[1] = ps2ctl_stick(pad->left_scale[1], pad->left_dead[1], pad->axis[1]);
    pad->right_stick[0] = ps2ctl_stick(pad->right_scale[0], pad->right_dead[0], pad->axis[2]);
    pad->right_stick[1] = ps2ctl_stick(pad->right_scale[1], pad->right_dead[1], pad->axis[3]);
}

// 32..255 onto 0..255 (8160 = 32 x 255), truncating.
int32_t DeadZoneValue(int32_t v)
{
    // 32 gives 0 and 255 gives 255; -100 gives -17340 / 223 = -77.
    if (v >= 32)
        return (255 * v - 8160) / 223;
    if (v <= -32)
        return (255 * v + 8160) / 223;
    return 0;
}

int32_t KaPs2ApplyDeadZone(int32_t value, int32_t zone)
{
    // Takes a raw byte centred on 128: value 200 with zone 32 gives 40 * 255 / 223 = 45. The zone
    // must not be 255, which would divide by zero.
    int32_t c = value - 128;
    if (c > 0)
        return c >= zone ? (c - zone) * 255 / (255 - zone) : 0;
    return c <= -zone ? (c + zone) * 255 / (255 - zone) : 0;
}

void KaPs2PadSetMotors(kapad_s *pad, int32_t small_motor, int32_t large_motor)
{
    if (!(pad->flags & KAPAD_ACTUATORS))
        return;
    // The small motor is just on or off. The large one keeps the low 8 bits of its value, so 256
    // would stop it.
    pad->act_direct[0] = small_motor > 0 ? 1 : 0;
    pad->act_direct[1] = (uint8_t)large_motor;
    scePadSetActDirect(pad->port, pad->slot, pad->act_direct);
}

kapadrec_s *InitPadPlayRecord(const char *name, int32_t mode, int32_t count, void *buffer)
{
    // A buffer already in place is kept and the argument ignored until PadPlayOff.
    if (!PadRecInfo)
        PadRecInfo = (kapadrec_s *)buffer;
    kapadrec_s *rec = PadRecInfo;
    // The count is in 20-byte units, header included; the buffer must have room for all of them.
    size_t bytes = count > 0 ? (size_t)count * KAPADREC_UNIT : 0;
    memset(rec, 0, bytes);
    PadDemoEnd = 0;
    if (mode == KAPADREC_PLAY && name) {
        int32_t room = bytes < (size_t)KAPADREC_LOAD_MAX ? (int32_t)bytes : KAPADREC_LOAD_MAX;
        int32_t loaded = KaFileLoadBuffer(name, rec, room);
        if (loaded == 0) {
            PadDemoEnd = 1;
        } else {
            // The frame count comes from the file: a damaged one must not
            // make playback read past the bytes that were loaded. A file
            // larger than the room loads nothing.
            int64_t held = loaded <= room && loaded >= KAPADREC_HEADER ? (loaded - KAPADREC_HEADER) / KAPADREC_UNIT : -1;
            if (held < 0 || rec->frames > held) {
                SDL_LogWarn(OM_LOG_GAME, "pad recording %s: %d frames in %d bytes, not played", name,
                            (int)rec->frames, (int)loaded);
                // Zeroed frames have byte 2 at 0, so playing them yields no input.
                memset(rec, 0, bytes);
                PadDemoEnd = 1;
            }
        }
    }
    // These fields are set after the load because the file's header has just overwritten them, and
    // its saved cursor stands at the end.
    rec->mode = mode;
    // Of 100 units, 2000 bytes, 98 frames end at byte 16 + 98 * 20 = 1976.
    rec->capacity = count - 2;
    rec->cursor = 0;
    return rec;
}

void SavePadRecord(const char *name)
{
    kapadrec_s *rec = PadRecInfo;
    if (!rec || !name || rec->mode != KAPADREC_RECORD)
        return;
    rec->cursor -= 2; // the last two reads are dropped
    // Reads 0 to 49 leave the cursor at 50 and give 48 frames. The cursor is moved even if the
    // file then fails to open.
    rec->frames = rec->cursor;
    int h = KaFileOpen(name, 1);
    if (!h)
        return;
    // For 48 frames this writes 1000 bytes, though header and frames need 976. On loading, (1000 -
    // 16) / 20 = 49 covers the 48 claimed.
    KaFileWrite(h, rec, KAPADREC_UNIT * (rec->frames + 2));
    KaFileClose(h);
}

int32_t PadRecPtr(void)
{
    return PadRecInfo ? PadRecInfo->cursor : 0;
}

int32_t KaPs2PadDemoEnd(void)
{
    return PadDemoEnd;
}

void PadPlayOff(void)
{
    // Reads are live again from here, and the next InitPadPlayRecord can install another buffer.
    PadRecInfo = nullptr;
}
