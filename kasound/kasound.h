// kasound: the engine's sound unit, the game's only way to make sound. It
// packs requests into the command packet of the sound driver, sends it by
// remote call, chooses the chip's voices, pans and fades sounds in 3D, keeps
// looping sounds alive while the game asks for them, and mirrors the
// driver's status from the replies.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "sdk/scesif.h"

enum { KASOUND_FILENAME = 32 };

// One sample of the sound driver's sample list, as the client sends it.
// The same layout on the console and on the host; each field's offset.
struct kasound_filename_info_s {
    char name[KASOUND_FILENAME]; // 0 NUL-terminated, below the archive root
    int32_t rate;                // 32 sample rate
    int32_t loop;                // 36 0 loops, 1 plays once
    int32_t id;                  // 40 0x1000 and above resident, below streamed; -1 ends a list
};
OM_LAYOUT(struct kasound_filename_info_s, 44, 4, 44, 4);

enum {
    // The command packet: 16-bit words, word 0 the command count; its last
    // word is never used.
    KASOUND_PACKET_WORDS = 1024,
    KASOUND_PACKET_LAST = 1023,
    KASOUND_PACKET_BYTES = 2 * KASOUND_PACKET_WORDS,
    // The driver's status reply.
    KASOUND_REPLY_BYTES = 512,
    KASOUND_SAMPLES = 300,
    KASOUND_SAMPLE_WORDS = 22, // a sample record as command arguments
    KASOUND_SAMPLES_PER_PACKET = 12,
    KASOUND_VOICES = 48,
    KASOUND_VOICE_MAX = 47,
    KASOUND_ONESHOT_FIRST = 6,
    KASOUND_ONESHOT_LAST = 23,
    KASOUND_ONESHOTS = 18,
    KASOUND_LOOPS = 8,
    KASOUND_LOOP_VOICE = 24,  // loop slot n plays on voice 24 + n
    KASOUND_LOOP_FRAMES = 12, // frames a loop lives without a refresh
    KASOUND_LOOP_FADE = 7,    // from this counter on it fades out in eighths
    KASOUND_RESIDENT = 0x1000, // sample ids from here are resident, 0x1000 + index
    KASOUND_RESIDENT_MAX = 1000,
    KASOUND_STREAMS = 5,
    KASOUND_STREAM_BUFFER = 55040,
    KASOUND_STREAM_RAM = 0x5010,   // slot 0's buffer; the others follow
    KASOUND_RESIDENT_RAM = 0x48310, // resident samples from here up
    KASOUND_VOLUME_MAX = 16383,
    KASOUND_VOLUME_MASK = 0x7fff,
    KASOUND_STREAM_MODE = 2, // command 1's mode of a played stream
    KASOUND_NO_ACK = 0xffff, // command 9: no stream refill acknowledged
    KASOUND_ANY_SLOT = 0x80, // command 1: the first idle stream slot
};

// Command ids of the packet.
enum {
    KASOUND_CMD_PLAY_SFX = 0,
    KASOUND_CMD_PLAY_STREAM = 1,
    KASOUND_CMD_VOLUME = 2,
    KASOUND_CMD_PITCH = 3,
    KASOUND_CMD_STOP = 4,
    KASOUND_CMD_STOP_STREAM = 5,
    KASOUND_CMD_TRANSFER_SFX = 6,
    KASOUND_CMD_INIT_SPU = 7,
    KASOUND_CMD_STATUS = 9,
    KASOUND_CMD_PAUSE = 10,
    KASOUND_CMD_RESUME = 11,
    KASOUND_CMD_INIT_STREAMS = 12,
    KASOUND_CMD_STREAM_BUFFER = 13,
    KASOUND_CMD_WRITE_ADDRESS = 14,
    KASOUND_CMD_CLOSE_STREAM_BUFFER = 15,
    KASOUND_CMD_STREAM_LIMIT = 16,
    KASOUND_CMD_START_STEREO = 17,
    KASOUND_CMD_CANCEL_STEREO = 18,
    KASOUND_CMD_EFFECTS_ON = 19,
    KASOUND_CMD_EFFECTS_OFF = 20,
    KASOUND_CMD_EFFECT_VOLUME = 21,
    KASOUND_CMD_ALL_EFFECTS_ON = 22,
    KASOUND_CMD_ALL_EFFECTS_OFF = 23,
    KASOUND_CMD_EFFECT_ON = 24,
    KASOUND_CMD_EFFECT_OFF = 25,
    KASOUND_CMD_SAMPLE = 26,
    KASOUND_CMD_STORE_LOCAL = 27,
    KASOUND_CMD_RESTORE_LOCAL = 28,
    KASOUND_CMD_INIT_LOCAL = 29,
    KASOUND_CMD_GLOBAL_DAT = 30,
    KASOUND_CMD_LOCAL_DAT = 31,
    KASOUND_CMD_PITCH_STEREO = 32,
    KASOUND_CMD_KILL_ALL = 33,
};

// Byte offsets of the reply's 32-bit little-endian fields.
enum {
    KASOUND_REPLY_CD_ACCESS = 0x00,
    KASOUND_REPLY_STREAM_STATUS = 0x04,
    KASOUND_REPLY_STREAM_VOICE = 0x08,
    KASOUND_REPLY_STREAM_ID = 0x18,
    KASOUND_REPLY_STREAM_ADDR = 0x28,
    KASOUND_REPLY_STREAM_HALF = 0x38,
    KASOUND_REPLY_STREAM_ENV = 0x48,
    KASOUND_REPLY_TRANSFER_END = 0x58,
    KASOUND_REPLY_CD_STATUS = 0x5c,
    KASOUND_REPLY_REQUEST_LOAD = 0x60,
    KASOUND_REPLY_TRANSFER_STATUS = 0x68,
    KASOUND_REPLY_SHUTOFF = 0x6c,
    KASOUND_REPLY_STEREO_READY = 0x70,
    KASOUND_REPLY_KEY_STATUS = 0x74, // three words, 16 voices of 2 bits each
    KASOUND_REPLY_STREAMS = 4,
};

// Results of command 6 at 0x58.
enum {
    KASOUND_TRANSFER_STARTED = 0,
    KASOUND_TRANSFER_LIST_END = 1,
    KASOUND_TRANSFER_MISSING = 2,
    KASOUND_TRANSFER_BUSY = 3, // another transfer is still in progress
};

// The longest the client waits for the driver, in game time: to finish a
// resident transfer (a disc read may be retried for a while), and to take and
// to carry out a stop of everything (the driver does both within a tick).
enum { KASOUND_DRIVER_WAIT_US = 10 * 1000 * 1000, KASOUND_STOP_WAIT_US = 1000 * 1000 };

// A loop slot: the caller's position object is the loop's identity.
struct kasound_loop_s {
    struct kavec_s *pos;
    int16_t playing;
    int16_t voice;
    int16_t counter; // frames left; 0 free
    int16_t left;    // the volumes before 3D
    int16_t right;
};

// The channel.
extern uint16_t senddata[KASOUND_PACKET_WORDS];
extern int32_t IOP_Cnt;
extern uint16_t IOPCommandData[KASOUND_PACKET_WORDS];
extern uint32_t sbuff2[KASOUND_REPLY_BYTES / 4];
extern sceSifClientData kasound_client_data;

// The client's state.
extern struct kasound_filename_info_s ADPCM_FileNames[KASOUND_SAMPLES];
extern int32_t fileinfo_cnt;
extern int32_t SChan;
extern int32_t Attack, Release;
extern struct kavec_s *KaSoundListenPos;
extern float kasound_fade_start, kasound_fade_end;
extern int32_t kasound_dpl_enabled;
extern int32_t KaSndSteroPitch;
extern struct kasound_loop_s KaSndLoopInfo[KASOUND_LOOPS];
// Set by KaPs2InitIOP; every sound call of the engine does nothing until then.
extern int32_t kasound_irx_loaded;
extern int32_t NoSoundPlease;

// The driver's status from the reply of the call before the latest.
extern int32_t SOUND_STREAM_CD_ACCESS, SOUND_STREAM_STATUS;
extern int32_t SOUND_STREAM_SPU_CHAN[KASOUND_REPLY_STREAMS], SOUND_STREAM_ID[KASOUND_REPLY_STREAMS];
extern int32_t SOUND_STREAM_SPU_ADDR[KASOUND_REPLY_STREAMS], SOUND_STREAM_PLAY_HALF[KASOUND_REPLY_STREAMS];
extern int32_t SOUND_STREAM_ENV[KASOUND_REPLY_STREAMS];
extern int32_t SOUND_SFX_TRANSFER_END, SOUND_CD_STATUS, SOUND_IOP_REQUEST_LOAD, SOUND_SFX_TRANSFER_STATUS;
extern int32_t SOUND_SHUTOFF_STATUS, SOUND_STEREO_READY_FLAG;
extern uint8_t SOUND_SPUKeyStatus[KASOUND_VOICES];

// The channel: append a command (its arguments in IOPCommandData, or a byte
// string), unpack the last reply, send the packet.
int SetIOPCommand(int id, int n);
int SetIOPCommandEx(int id, int length, const void *bytes);
void SOUND_CopyIOPBuffer(void);
int FlushIOPCommand(int mode);
int SOUND_SIFTransfer(int function, void *packet, int mode);
int SOUND_InitIOP(void);

// The sample lists.
void KaSoundInit(struct kasound_filename_info_s *list);
void init_adpcm(struct kasound_filename_info_s *list);
void transfer_sample_infos(struct kasound_filename_info_s *list);
void TransferAllSpotFX(int first);
void KaSoundLocalSet(struct kasound_filename_info_s *list, int count, int first);
void KaSoundSetGlobalDat(const char *name);
void KaSoundSetLocalDat(const char *name);

// Playing.
struct kavec_s;
void KaSoundPlay(int index, int left, int right, int pitch);
void KaSoundPlayChan(int index, int left, int right, int pitch, int voice);
void KaSoundPlay3d(struct kavec_s *position, int index, int left, int right, int pitch);
void KaSoundPlay3dChan(struct kavec_s *position, int index, int left, int right, int pitch, int voice);
int KaSoundApply3d(struct kavec_s *position, int *left, int *right);
void KaSoundPlay3dLoopSfx(struct kavec_s *position, int index, int left, int right, int pitch);
void KaSoundPlayStereo(int left_index, int right_index, int left, int right, int pitch);
void KaSoundPlayStereo2(int left_index, int right_index, int left, int right, int pitch);

// Called by the game's main loop.
void KaSoundUpdate(void);
void KaSoundFlushLoops(void);
void KaSoundKillAllAudio(void);
int KaSoundStopStream(int voice);
int KaSoundKeyStatus(int voice);
int SOUND_StopSound(int voice);
int KaSoundSetChannelPitch(int voice, int pitch, int stereo);
int KaSoundGetSteroPitch(void);
void KaSoundListener(struct kavec_s *position);
void KaSoundInitLoopInfo(void);
struct kasound_loop_s *KaSoundFindLoopInfo(struct kavec_s *position);
int KaSoundFindFree(int current);
int find_free_channel(int current);
int SOUND_FindFreeSPUChannel(int first, int last);
int SOUND_PlaySFX(int id, int voice, int left, int right, int pitch, int attack, int release);
int SOUND_PlayStream(int id, int slot, int voice, int left, int right, int pitch, int mode, int attack, int release);

// One command each.
int SOUND_SetChannelVolume(int voice, int left, int right);
int SOUND_SetChannelPitch(int voice, int pitch);
int SOUND_GetStatus(int ack);
int SOUND_Pause(void);
int SOUND_Resume(void);
int SOUND_InitStreamData(void);
int SOUND_InitSPU(const char *path);
int SOUND_AddSamples(struct kasound_filename_info_s *list);
int SOUND_SetMaxStreamLimit(int count);
int SOUND_AllocateStreamBuffer(int slot, uint32_t address, uint32_t size);
int SOUND_SetSPUWriteAddress(uint32_t address);
int SOUND_CloseStreamBuffer(int slot);
int SOUND_TransferSFX(int id, int index);
int SOUND_CheckAndStartStereo(int voice_a, int voice_b, int pitch);
int SOUND_CancelCheckStereo(void);
int SOUND_SetChannelPitchStereo(int voice, int pitch);
int SOUND_EnableEffects(int core, int mode, int depth_left, int depth_right, int delay, int feedback);
int SOUND_DisableEffects(int core);
int SOUND_SetEffectMasterVolume(int core, int left, int right);
int SOUND_AllChannelEffectsOn(int core);
int SOUND_AllChannelEffectsOff(int core);
int SOUND_SetChannelEffectOn(int voice);
int SOUND_SetChannelEffectOff(int voice);
int SOUND_StoreLocalStart(void);
int SOUND_RestoreLocalStart(void);
int SOUND_InitAdpcmLocal(void);
