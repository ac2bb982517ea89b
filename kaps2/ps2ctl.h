// kaps2/ps2ctl: the engine's controller layer. One pad record per port,
// read once per game frame: the console pad report decoded into a button
// word, integer stick axes and scaled float sticks; the two vibration
// motors; and recording or replaying port 0 for the attract-mode demos
// (the ".PPD" recording format).
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

// Button word bits (1 while held).
enum {
    KAPAD_L2 = 0x0001,
    KAPAD_R2 = 0x0002,
    KAPAD_L1 = 0x0004,
    KAPAD_R1 = 0x0008,
    KAPAD_TRIANGLE = 0x0010,
    KAPAD_CIRCLE = 0x0020,
    KAPAD_CROSS = 0x0040,
    KAPAD_SQUARE = 0x0080,
    KAPAD_SELECT = 0x0100,
    KAPAD_L3 = 0x0200,
    KAPAD_R3 = 0x0400,
    KAPAD_START = 0x0800,
    KAPAD_UP = 0x1000,
    KAPAD_RIGHT = 0x2000,
    KAPAD_DOWN = 0x4000,
    KAPAD_LEFT = 0x8000,
};

// flags
enum {
    KAPAD_ACTUATORS = 0x1, // analogue pad, alignment accepted
    KAPAD_PRESSURE = 0x2,  // pressure mode entered
    KAPAD_VALID = 0x4,     // the last read gave valid input
    KAPAD_DEADZONE = 0x8,  // apply the integer dead zone to axis before scaling
};

enum {
    KAPAD_DMA_AREA = 1280,
    KAPAD_REPORT = 32,
    KAPAD_REPORT_USED = 20,
};

// Pad record: the same layout on the console and on the host; each field's
// offset.
struct alignas(16) kapad_s {
    uint8_t dma_area[KAPAD_DMA_AREA]; //    0: the port-open work area, from the first 64-byte boundary inside
    int32_t port;                     // 1280
    int32_t slot;                     // 1284
    int32_t mode_state;               // 1288: mode machine, 0..9
    int32_t pad_id;                   // 1292: 4 digital, 7 analogue
    int32_t axis[4];                  // 1296: left x, left y, right x, right y
    float left_stick[2];              // 1312
    float left_scale[2];              // 1320
    float left_dead[2];               // 1328
    float right_stick[2];             // 1336
    float right_scale[2];             // 1344
    float right_dead[2];              // 1352
    uint8_t act_direct[6];            // 1360: small motor on, large motor speed, 0...
    uint8_t act_align[6];             // 1366: {0, 1, 0xFF x 4}
    int32_t buttons;                  // 1372
    int32_t buttons_prev;             // 1376
    int32_t buttons_new;              // 1380
    int32_t flags;                    // 1384: KAPAD_*
    uint8_t reserved[12];             // 1388
    uint8_t report[KAPAD_REPORT];     // 1400: raw report of the last read (20 bytes used)
    uint8_t padding[8];               // 1432
};
OM_LAYOUT(struct kapad_s, 1440, 16, 1440, 16);

// Recording modes.
enum { KAPADREC_OFF = 0, KAPADREC_RECORD = 1, KAPADREC_PLAY = 2 };

// One recorded pad read: report bytes 0 to 19 (byte 2 = 0: no valid input).
struct kapadframe_s {
    uint8_t report[KAPAD_REPORT_USED]; // 0
};
OM_LAYOUT(struct kapadframe_s, 20, 1, 20, 1);

// Recording buffer, and the recording file's image of it (little-endian).
// The buffer goes on with further frames; a unit of it is 20 bytes.
struct kapadrec_s {
    int32_t cursor;               //  0: next frame to record or play (a saved file: = frames)
    int32_t mode;                 //  4: KAPADREC_* (a saved file: 1)
    int32_t frames;               //  8: frame count n
    int32_t capacity;             // 12: frames the buffer holds (buffer units - 2)
    struct kapadframe_s frame[1]; // 16: frame i at 16 + 20 i
};
OM_LAYOUT(struct kapadrec_s, 36, 4, 36, 4);

enum {
    KAPADREC_HEADER = 16,
    KAPADREC_UNIT = 20,
    KAPADREC_LOAD_MAX = 960016, // the header and 48000 frames
};

extern kapadrec_s *PadRecInfo;
extern int32_t PadDemoEnd;

kapad_s *KaPs2OpenPad(int32_t port, int32_t slot);
void KaPs2ClosePad(kapad_s *pad);
int32_t KaPs2ReadPad(kapad_s *pad);
void PadUpdateSticks(kapad_s *pad);
int32_t DeadZoneValue(int32_t v);
int32_t KaPs2ApplyDeadZone(int32_t value, int32_t zone);
void KaPs2PadSetMotors(kapad_s *pad, int32_t small_motor, int32_t large_motor);
kapadrec_s *InitPadPlayRecord(const char *name, int32_t mode, int32_t count, void *buffer);
void SavePadRecord(const char *name);
int32_t PadRecPtr(void);
int32_t KaPs2PadDemoEnd(void);
void PadPlayOff(void);
