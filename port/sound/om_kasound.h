// The sound driver's server. On the console the game's sound commands went
// to a driver on the sound processor, which kept its own time. Here the
// server runs on the game thread inside each remote call: it brings the
// emulated chip and the driver's periodic work (streams, disc reads, chip
// transfers) up to the game's time, runs the packet's commands and copies
// the status reply back. Nothing happens between calls, so the server
// replays every driver tick it missed.
#pragma once

#include <stdint.h>

#include "port/data/om_dat.h"
#include "port/data/om_vfs.h"
#include "port/host/sdl3/om_sdl3.h"

typedef uint64_t (*om_kasound_time_fn)(void);

enum {
    OM_IRX_VOICES = 48,
    OM_IRX_VOICE_MAX = 47,
    OM_IRX_SAMPLES = 300,
    OM_IRX_SAMPLE_BYTES = 44,
    OM_IRX_NAME = 256,              // paths and archive names: 255 characters
    OM_IRX_FULL_NAME = 600,         // data path + file name + suffix
    OM_IRX_STATUS = 512,
    OM_IRX_ARGS = 256,              // argument words a command gets
    OM_IRX_SECTOR = 2048,
    OM_IRX_HEADER = 48,             // a sample file's header, skipped by every read
    OM_IRX_NO_ACK = 0xffff,
    OM_IRX_ANY_SLOT = 0x80,
    OM_IRX_WHOLE = 127,             // command 1's mode (and a slot's loop mode) of a whole-sample load
    OM_IRX_STOP_WAIT = 4010,        // chip cycles between a stop's register writes
    OM_IRX_EXTRA_TICKS = 16,        // ticks a call adds while a resident load is busy and waits are off
    OM_IRX_READ_TRIES = 8,          // failed reads of one chunk before it counts as zeros
};

// Driver time: 36,864,000 chip cycles a second; a tick is 16,666 us, that
// is 614,375.424 cycles, kept exact by counting ticks and multiplying.
#define OM_IRX_TICK_US 16666ull
#define OM_IRX_TICK_CYCLES_E6 614375424000ull   // cycles per tick x 1,000,000
#define OM_IRX_CHIP_HZ 36864000ull

// The drive's timing in chip cycles.
enum {
    OM_CD_FAR_SEEK = 3686400,       // 100 ms: another file, or more than 4,370 sectors
    OM_CD_SEEK = 1105920,           // 30 ms
    OM_CD_NEAR_SEEK = 216037,       // 5.86 ms
    OM_CD_FAR_SECTORS = 4370,
    OM_CD_NEAR_SECTORS = 8,
    OM_CD_SECTOR_READ = 53912,      // 1.4625 ms a sector
    OM_CD_AHEAD_READ = 6192,        // a sector already read ahead
    OM_CD_AHEAD_EVERY = 47720,      // idle cycles per sector read ahead
    OM_CD_AHEAD_MAX = 16,
    OM_CHIP_WORD_CYCLES = 24,       // a 16-bit word into sound RAM
};

// Reply offsets of the status block.
enum {
    OM_IRX_R_CD_ACCESS = 0x00, OM_IRX_R_STREAMS = 0x04, OM_IRX_R_VOICE = 0x08, OM_IRX_R_ID = 0x18,
    OM_IRX_R_ADDR = 0x28, OM_IRX_R_HALF = 0x38, OM_IRX_R_ENV = 0x48, OM_IRX_R_RESULT = 0x58,
    OM_IRX_R_CD_BUSY = 0x5c, OM_IRX_R_REQUEST = 0x60, OM_IRX_R_STAMP = 0x64, OM_IRX_R_TRANSFER = 0x68,
    OM_IRX_R_STOP_ALL = 0x6c, OM_IRX_R_STEREO = 0x70, OM_IRX_R_KEYS = 0x74, OM_IRX_R_SLOTS = 4,
};

// Command 6's result.
enum { OM_IRX_STARTED = 0, OM_IRX_LIST_END = 1, OM_IRX_MISSING = 2, OM_IRX_BUSY = 3 };

// Slot start modes, from the request to the stream.
enum { OM_START_STREAMING = 0, OM_START_KEY_ON = 1, OM_START_STREAM = 2, OM_START_STOPPED = 3, OM_START_WHOLE = 4 };
// Loop modes of a file: loops, plays once, end read (then the whole-sample load, 127).
enum { OM_LOOP_LOOPS = 0, OM_LOOP_ONCE = 1, OM_LOOP_ENDED = 2 };
enum { OM_HALF_WHOLE = 3 };         // the whole file fitted into the first fill

// A sample record as command 26 carries it.
typedef struct om_irx_sample_s {
    char name[32];          // 0x00 below the archive root
    int32_t rate;           // 0x20 0: not resolved
    int32_t loop;           // 0x24 0 loops, 1 once
    int32_t id;             // 0x28 -1 ends the list
} om_irx_sample_s;
static_assert(sizeof(om_irx_sample_s) == OM_IRX_SAMPLE_BYTES, "sample record");

typedef struct om_irx_file_s {
    uint16_t id;
    uint32_t size;          // bytes with the 48-byte header; 0 = not found
    uint32_t first_sector;
    int found;
    om_dat_s *archive;
} om_irx_file_s;

typedef struct om_irx_resident_s {
    int32_t id;
    uint32_t address;
} om_irx_resident_s;

typedef struct om_irx_request_s {
    int voice, left, right, id, pitch, mode, envelope;
} om_irx_request_s;

typedef struct om_irx_slot_s {
    uint32_t buffer_address;    // sound RAM of the double buffer, or the resident write address
    uint8_t *staging;
    uint32_t buffer_size, half_size, buffer_ram;
    uint32_t transfer_length;
    uint8_t *fill;              // where the next disc data goes
    uint32_t fill_room;
    uint8_t *next_data;         // what goes into sound RAM next
    uint8_t *base;              // the host buffer fill and next data run through
    uint32_t file_size, bytes_left, file_pos;
    uint32_t first_sector;
    int found;
    om_dat_s *archive;
    int state;                  // 0 idle, 1 active
    int start_mode, half, voice, loop_mode;
    int left, right, pitch, envelope, sample_id;
    om_irx_request_s request;
    uint32_t play_address;
    int env_level;
} om_irx_slot_s;

typedef void (*om_irx_handler_fn)(int slot, int ok);
enum { OM_CD_END_LOOP = 10, OM_CD_END_PLAIN = 11, OM_CD_END_FILE = 12 };

// The one disc operation the driver runs at a time.
typedef struct om_irx_cd_op_s {
    int slot;
    uint32_t first_sector, file_pos;
    uint8_t *start, *dest;      // where the request's data begins, and where the next chunk goes
    uint32_t file_size, to_read;
    int state;                  // 0 none, 1 seeking, 2 reading
    uint32_t chunk;
    bool bounce;
    uint32_t bounce_at;
    uint8_t sector[OM_IRX_SECTOR];
    int completion;             // OM_CD_END_*
    uint32_t length, left;      // the request and the file's bytes left when it was made
    om_irx_handler_fn handler;
    om_dat_s *archive;
    int tries;                  // failed reads of the chunk now being read
} om_irx_cd_op_s;

typedef struct om_irx_fx_s {
    int mode, depth_l, depth_r, feedback, delay;
    uint32_t end;               // work-area end code
} om_irx_fx_s;

typedef struct om_irx_s {
    om_irx_slot_s slot[OM_IRX_VOICES];
    uint8_t key_status[OM_IRX_VOICES];
    int result;
    int cd_busy;                // a stream refill owns the disc
    int pending;                // slot whose refill waits for the client, -1 none
    int stamp;
    int transfer_busy;
    int stop_all;
    int stereo, stereo_a, stereo_b, stereo_pitch;
    int ack;
    int disc_idle;
    int chip_pending;
    int disc_ready;
    int scan_down;
    int refills;
    int load_index;             // sample record of the resident load in progress
    uint8_t *temp;              // that load's host buffer
    om_irx_resident_s resident[OM_IRX_SAMPLES];
    uint16_t saved_pitch[OM_IRX_VOICES];
    om_irx_cd_op_s cd;
    uint32_t fx_mask[2];
    om_irx_fx_s fx[2];
    char path[OM_IRX_NAME], suffix[4], global_name[OM_IRX_NAME], level_name[OM_IRX_NAME];
    char global_open[OM_IRX_NAME], level_open[OM_IRX_NAME];
    om_dat_s *global_dat, *level_dat;
    om_irx_sample_s samples[OM_IRX_SAMPLES];
    int sample_count;
    om_irx_file_s files[OM_IRX_SAMPLES];
    int files_found;
    int resolved;
    int stream_limit;
    uint32_t write_address;
    int kept_count;
    uint32_t kept_address;
    uint8_t status[OM_IRX_STATUS];
} om_irx_s;

// The clock and the disc drive the server runs on.
typedef struct om_kasound_s {
    const om_vfs_s *vfs;
    om_kasound_time_fn time;
    bool started;
    uint64_t base_us, base_cycle, ticks;
    om_dat_s global_store, level_store;
    // The drive: the archive read last, the sector after it, sectors read
    // ahead and the cycle that read ended.
    bool head_lost;             // the head is no longer where the streams left it
    const om_dat_s *last_archive;
    uint32_t last_sector, ahead;
    uint64_t last_end;
    uint64_t disc_timer, chip_timer;    // chip cycles; 0 = not armed
} om_kasound_s;

extern om_kasound_s om_kasound;
extern om_irx_s irx;
extern SDL_AtomicInt om_irx_instant;
extern float om_irx_skip, om_irx_quiet, om_irx_rise;

void om_kasound_init(const om_vfs_s *vfs, om_kasound_time_fn time);
void om_kasound_cd_moved(void);
// Whether disc and transfer waits keep the console's time; the settings
// code may call it from the main thread.
void om_kasound_set_hardware_speed(bool flag);
void om_kasound_skip(float skip, float quiet, float rise);
om_irx_s *om_kasound_irx(void);
// One remote call of the sound client: its function number, the packet and
// the room for the 512-byte reply, sizes in bytes.
void om_kasound_rpc(int function, const void *send, int send_size, void *receive, int receive_size);

// True when the console file calls' file system holds an imported disc of an
// "NTSC" release.
bool om_disc_ntsc(void);

// Voice programming and sample files.
void SetVoiceData(int voice, int pitch, int left, int right, uint32_t address, int envelope);
void om_irx_key_off(int voice, int wait);
void om_irx_key_on(int voice);
void om_irx_set_pitch(int voice, int pitch);
void InitADPCMFiles(int first);
int om_irx_set_dat(om_dat_s **handle, om_dat_s *storage, char *open_name, const char *name);
// Due timers at chip cycle c: the disc timer raises disc data ready, the
// chip-transfer timer ends the transfer.
void om_irx_timers(uint64_t c);

// Streams and whole-sample loads.
void StreamADPCM(void);
int StartStream(int slot, int voice, int left, int right, int id, int pitch, int mode, int envelope);
void StopStream(int x);
void om_irx_play_stream(const uint16_t *args);
void cdend1(int slot, int ok);
void cdend3(int slot, int ok);
void cdend4(int slot, int ok);
void cdend5(int slot, int ok);
void cdend6(int slot, int ok);

// Disc reads and the drive.
void LoadDataFromDisk(int slot, uint32_t length, om_irx_handler_fn handler);
void om_irx_disc_ready(void);
int om_irx_cd_read(uint32_t sector, uint32_t count, uint8_t *destination);
// The drive's cost of reaching sector on the archive now, and the sectors
// it has read ahead there.
uint64_t om_irx_seek_cost(const om_dat_s *archive, uint32_t sector, uint64_t now, uint32_t *ahead);
void cdend10(void);
void cdend11(void);
void cdend12(void);
