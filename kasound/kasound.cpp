// kasound: the engine's sound unit.
#include "kasound/kasound.h"

#include <string.h>

#include "ka3d/kacamera.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kamath/kamath.h"
#include "kamath/kavec4.h"
#include "port/host/om_decomp.h"
#include "port/host/om_game.h"
#include "sdk/sceio.h"

// Queues sound commands as 16-bit words in one shared packet and sends it to the sound driver over
// a SIF remote call. Callers use thin wrappers or the play, loop and stereo functions, which
// append to senddata; nothing reaches the driver until FlushIOPCommand, which KaSoundUpdate also
// reaches through its status request. Each flush first unpacks the previous reply into the SOUND_
// globals, so voice and transfer status runs one call behind unless it is copied again.
// KaSoundInit has to come first, because it binds the driver, registers the sample table and loads
// the resident samples; KaSoundLocalSet then replaces the table's tail.
static const char KASOUND_SRC[] = "kasound\\kasound";

// Word 0 counts the commands; then each command follows as its id, its argument count and its
// arguments.
uint16_t senddata[KASOUND_PACKET_WORDS];
// Index of the last used word in senddata, without counting word 0 as a command word: a first
// command with 3 arguments fills words 1 to 5 and leaves 5 here, so the next id goes to word 6.
int32_t IOP_Cnt;
// Staging area for arguments: it is filled just before SetIOPCommand, which copies it into the
// packet, so its contents matter only between those two steps.
uint16_t IOPCommandData[KASOUND_PACKET_WORDS];
uint32_t sbuff2[KASOUND_REPLY_BYTES / 4];
sceSifClientData kasound_client_data;

kasound_filename_info_s ADPCM_FileNames[KASOUND_SAMPLES];
// The next free index in ADPCM_FileNames. KaSoundLocalSet moves it back so that a new list
// overwrites the old tail.
int32_t fileinfo_cnt;
// Where the next one-shot voice search starts; KaSoundPlay moves it on after each resident sample.
int32_t SChan = KASOUND_ONESHOT_FIRST;
int32_t Attack = 0, Release = 16;
// Borrowed pointer, read at each 3D calculation. While it is null, listener() points it at the
// camera's position.
kavec_s *KaSoundListenPos;
float kasound_fade_start = 2.0f, kasound_fade_end = 15.0f;
int32_t kasound_dpl_enabled = 1;
int32_t KaSndSteroPitch;
kasound_loop_s KaSndLoopInfo[KASOUND_LOOPS];
// While this is 0, KaSoundPlay, KaSoundUpdate and the loop functions return without queueing
// anything.
int32_t kasound_irx_loaded;
// Nonzero makes TransferAllSpotFX load nothing; the sample table is still built and sent.
int32_t NoSoundPlease;

int32_t SOUND_STREAM_CD_ACCESS, SOUND_STREAM_STATUS;
int32_t SOUND_STREAM_SPU_CHAN[KASOUND_REPLY_STREAMS], SOUND_STREAM_ID[KASOUND_REPLY_STREAMS];
int32_t SOUND_STREAM_SPU_ADDR[KASOUND_REPLY_STREAMS], SOUND_STREAM_PLAY_HALF[KASOUND_REPLY_STREAMS];
int32_t SOUND_STREAM_ENV[KASOUND_REPLY_STREAMS];
int32_t SOUND_SFX_TRANSFER_END, SOUND_CD_STATUS, SOUND_IOP_REQUEST_LOAD = -1, SOUND_SFX_TRANSFER_STATUS;
int32_t SOUND_SHUTOFF_STATUS, SOUND_STEREO_READY_FLAG;
// Two-bit state per voice from the last unpacked reply, 0 meaning silent. SOUND_FindFreeSPUChannel
// and the stream starters also write it locally, and the next unpacking overwrites those marks.
uint8_t SOUND_SPUKeyStatus[KASOUND_VOICES];

// ---- the channel -----------------------------------------------------------

static const char FULL[] = "*** Function:SetIOPCommand - IOP Buffer full ***\n";

// A command is dropped whole when its last word would fall on the packet's
// last word or beyond; what the packet holds already stays and is sent.
int SetIOPCommand(int id, int n)
{
    if (n < 0 || IOP_Cnt + n + 3 > KASOUND_PACKET_LAST) {
        om_decomp_printf(FULL);
        return -1;
    }
    senddata[IOP_Cnt + 1] = (uint16_t)id;
    senddata[IOP_Cnt + 2] = (uint16_t)n;
    memcpy(&senddata[IOP_Cnt + 3], IOPCommandData, (size_t)n * 2);
    // Id and count take two words beside the arguments, so this again names the last used word.
    IOP_Cnt += n + 2;
    senddata[0]++;
    return 0;
}

// A byte string as arguments, the first byte in the low half of the first
// word, the last word padded with zero. The room test counts bytes.
int SetIOPCommandEx(int id, int length, const void *bytes)
{
    if (length < 0 || IOP_Cnt + length + 3 >= KASOUND_PACKET_WORDS) {
        om_decomp_printf(FULL);
        return -1;
    }
    // Rounds up to whole words: 3 bytes make 2 words, the second with a zero high half, and the
    // driver is told the word count, not the byte count.
    int n = (length + 1) / 2;
    senddata[IOP_Cnt + 1] = (uint16_t)id;
    senddata[IOP_Cnt + 2] = (uint16_t)n;
    const uint8_t *b = (const uint8_t *)bytes;
    for (int i = 0; i < n; i++) {
        uint16_t lo = b[2 * i], hi = 2 * i + 1 < length ? b[2 * i + 1] : 0;
        senddata[IOP_Cnt + 3 + i] = (uint16_t)(lo | hi << 8);
    }
    IOP_Cnt += n + 2;
    senddata[0]++;
    return 0;
}

// A text and its NUL.
static int set_text(int id, const char *text)
{
    return SetIOPCommandEx(id, (int)strlen(text) + 1, text);
}

// Arguments keep only their low 16 bits, so a wider value has to be split by the caller, as
// SOUND_AllocateStreamBuffer does.
static int command(int id, int n, const int *args)
{
    for (int i = 0; i < n; i++)
        IOPCommandData[i] = (uint16_t)args[i];
    return SetIOPCommand(id, n);
}

// Counts its arguments from the array it builds, so it needs at least one; commands without
// arguments call SetIOPCommand with 0 directly. Brace initialisation rejects narrowing, which is
// why unsigned values are cast to int at the call. The value is SetIOPCommand's: 0 when queued, -1
// when the packet is full.
#define COMMAND(id, ...)                                                                                              \
    ([&]() {                                                                                                           \
        const int a_[] = {__VA_ARGS__};                                                                               \
        return command(id, (int)(sizeof a_ / sizeof a_[0]), a_);                                                     \
    }())

// The offset is in bytes from the start of the reply.
static int32_t reply_word(int offset)
{
    int32_t v;
    memcpy(&v, (const uint8_t *)sbuff2 + offset, sizeof v);
    return v;
}

// Only copies what sbuff2 holds now. After a flush that waited for its answer, calling this once
// more gives that flush's own reply instead of the one before it.
void SOUND_CopyIOPBuffer(void)
{
    SOUND_STREAM_CD_ACCESS = reply_word(KASOUND_REPLY_CD_ACCESS);
    SOUND_STREAM_STATUS = reply_word(KASOUND_REPLY_STREAM_STATUS);
    for (int i = 0; i < KASOUND_REPLY_STREAMS; i++) {
        SOUND_STREAM_SPU_CHAN[i] = reply_word(KASOUND_REPLY_STREAM_VOICE + 4 * i);
        SOUND_STREAM_ID[i] = reply_word(KASOUND_REPLY_STREAM_ID + 4 * i);
        SOUND_STREAM_SPU_ADDR[i] = reply_word(KASOUND_REPLY_STREAM_ADDR + 4 * i);
        SOUND_STREAM_PLAY_HALF[i] = reply_word(KASOUND_REPLY_STREAM_HALF + 4 * i);
        SOUND_STREAM_ENV[i] = reply_word(KASOUND_REPLY_STREAM_ENV + 4 * i);
    }
    SOUND_SFX_TRANSFER_END = reply_word(KASOUND_REPLY_TRANSFER_END);
    SOUND_CD_STATUS = reply_word(KASOUND_REPLY_CD_STATUS);
    SOUND_IOP_REQUEST_LOAD = reply_word(KASOUND_REPLY_REQUEST_LOAD);
    SOUND_SFX_TRANSFER_STATUS = reply_word(KASOUND_REPLY_TRANSFER_STATUS);
    SOUND_SHUTOFF_STATUS = reply_word(KASOUND_REPLY_SHUTOFF);
    SOUND_STEREO_READY_FLAG = reply_word(KASOUND_REPLY_STEREO_READY);
    // Voice k sits in the word k / 16 at bits 31-2j and 30-2j, j = k mod 16.
    for (int k = 0; k < KASOUND_VOICES; k++) {
        // For voice 17 this reads word 1 with j = 1, so the shift is 28 and bits 29 and 28 are
        // kept.
        uint32_t w = (uint32_t)reply_word(KASOUND_REPLY_KEY_STATUS + 4 * (k / 16));
        SOUND_SPUKeyStatus[k] = (uint8_t)(w >> (30 - 2 * (k % 16)) & 3);
    }
}

// The status globals hold the reply of the call before this one: the reply
// is unpacked before the packet goes.
int FlushIOPCommand(int mode)
{
    SOUND_CopyIOPBuffer();
    // The previous call is still running: the packet is left as it is, so its commands go out with
    // a later flush and new ones are appended behind them.
    if (sceSifCheckStatRpc(&kasound_client_data))
        return -1;
    if (senddata[0] == 0)
        return -2;
    sceSifCallRpc(&kasound_client_data, 0, (unsigned)mode, senddata, KASOUND_PACKET_BYTES, sbuff2, KASOUND_REPLY_BYTES,
                  nullptr, nullptr);
    // Saved before the reset, as the result is the number of words sent after the count word.
    // Failures are negative: -1 for a busy channel, -2 for an empty packet.
    int sent = IOP_Cnt;
    senddata[0] = 0;
    IOP_Cnt = 0;
    return sent;
}

// Sends the caller's own packet instead of senddata. The transfer size is fixed, so packet must
// hold KASOUND_PACKET_BYTES bytes, and the reply lands in the same sbuff2 that the status is
// unpacked from.
int SOUND_SIFTransfer(int function, void *packet, int mode)
{
    sceSifCallRpc(&kasound_client_data, (unsigned)function, (unsigned)mode, packet, KASOUND_PACKET_BYTES, sbuff2,
                  KASOUND_REPLY_BYTES, nullptr, nullptr);
    return reply_word(0);
}

int SOUND_InitIOP(void)
{
    sceSifInitRpc(0);
    // A bind can succeed as a call while the server is not yet registered; the server pointer then
    // stays null. The loop therefore tests the pointer, not the return value, and ends only when
    // it is set.
    for (;;) {
        if (sceSifBindRpc(&kasound_client_data, SCE_SIF_SOUND_SERVER, 0) < 0)
            om_decomp_printf("error: sceSifBindRpc \n");
        if (kasound_client_data.server)
            return 1;
    }
}

// ---- the one-command wrappers ----------------------------------------------

static bool voice_ok(int voice) { return voice >= 0 && voice <= KASOUND_VOICE_MAX; }

// Volumes are signed; the chip takes them clamped and in 15 bits.
static int volume_word(int v)
{
    if (v > KASOUND_VOLUME_MAX)
        v = KASOUND_VOLUME_MAX;
    if (v < -KASOUND_VOLUME_MAX)
        v = -KASOUND_VOLUME_MAX;
    // The mask cuts the two's complement form to 15 bits: -1 goes out as 0x7fff. Clamping has to
    // come first, or a large value would wrap into a different volume.
    return v & KASOUND_VOLUME_MASK;
}

// Release in the high byte, attack in the low one: the starting values 16 and 0 give 4096.
static int envelope(void) { return Release * 256 + Attack; }

// The volumes go out as given, without volume_word's clamp. A result of -1 means a voice out of
// range or a full packet.
int SOUND_SetChannelVolume(int voice, int left, int right)
{
    if (!voice_ok(voice))
        return -1;
    return COMMAND(KASOUND_CMD_VOLUME, voice, left, right);
}

int SOUND_SetChannelPitch(int voice, int pitch)
{
    if (!voice_ok(voice))
        return -1;
    return COMMAND(KASOUND_CMD_PITCH, voice, pitch);
}

int SOUND_GetStatus(int ack) { return COMMAND(KASOUND_CMD_STATUS, ack); }
int SOUND_Pause(void) { return SetIOPCommand(KASOUND_CMD_PAUSE, 0); }
int SOUND_Resume(void) { return SetIOPCommand(KASOUND_CMD_RESUME, 0); }
int SOUND_InitStreamData(void) { return SetIOPCommand(KASOUND_CMD_INIT_STREAMS, 0); }
int SOUND_InitSPU(const char *path) { return set_text(KASOUND_CMD_INIT_SPU, path); }

// The result is that of the last flush, which covers only the records left after those sent along
// the way; an empty list with nothing queued gives -2.
int SOUND_AddSamples(kasound_filename_info_s *list)
{
    transfer_sample_infos(list);
    return FlushIOPCommand(0);
}

int SOUND_SetMaxStreamLimit(int count) { return COMMAND(KASOUND_CMD_STREAM_LIMIT, count); }

int SOUND_AllocateStreamBuffer(int slot, uint32_t address, uint32_t size)
{
    // Address and size are 32 bits wide and travel as two words each, high half first: 0x12345
    // becomes 1 and 0x2345.
    return COMMAND(KASOUND_CMD_STREAM_BUFFER, slot, (int)(address >> 16), (int)(address & 0xffff), (int)(size >> 16),
                   (int)(size & 0xffff));
}

int SOUND_SetSPUWriteAddress(uint32_t address)
{
    return COMMAND(KASOUND_CMD_WRITE_ADDRESS, (int)(address >> 16), (int)(address & 0xffff));
}

int SOUND_CloseStreamBuffer(int slot) { return COMMAND(KASOUND_CMD_CLOSE_STREAM_BUFFER, slot); }
int SOUND_TransferSFX(int id, int index) { return COMMAND(KASOUND_CMD_TRANSFER_SFX, id, index); }

int SOUND_CheckAndStartStereo(int voice_a, int voice_b, int pitch)
{
    return COMMAND(KASOUND_CMD_START_STEREO, voice_a, voice_b, pitch);
}

int SOUND_CancelCheckStereo(void) { return SetIOPCommand(KASOUND_CMD_CANCEL_STEREO, 0); }

int SOUND_SetChannelPitchStereo(int voice, int pitch)
{
    // The highest voice is refused, so voice + 1 is a valid voice as well.
    if (voice < 0 || voice > KASOUND_VOICE_MAX - 1)
        return -1;
    return COMMAND(KASOUND_CMD_PITCH_STEREO, voice, pitch);
}

int SOUND_EnableEffects(int core, int mode, int depth_left, int depth_right, int delay, int feedback)
{
    return COMMAND(KASOUND_CMD_EFFECTS_ON, core, mode, depth_left, depth_right, delay, feedback);
}

int SOUND_DisableEffects(int core) { return COMMAND(KASOUND_CMD_EFFECTS_OFF, core); }

int SOUND_SetEffectMasterVolume(int core, int left, int right)
{
    return COMMAND(KASOUND_CMD_EFFECT_VOLUME, core, left, right);
}

int SOUND_AllChannelEffectsOn(int core) { return COMMAND(KASOUND_CMD_ALL_EFFECTS_ON, core); }
int SOUND_AllChannelEffectsOff(int core) { return COMMAND(KASOUND_CMD_ALL_EFFECTS_OFF, core); }

int SOUND_SetChannelEffectOn(int voice)
{
    if (!voice_ok(voice))
        return -1;
    return COMMAND(KASOUND_CMD_EFFECT_ON, voice);
}

int SOUND_SetChannelEffectOff(int voice)
{
    if (!voice_ok(voice))
        return -1;
    return COMMAND(KASOUND_CMD_EFFECT_OFF, voice);
}

int SOUND_StoreLocalStart(void) { return SetIOPCommand(KASOUND_CMD_STORE_LOCAL, 0); }
int SOUND_RestoreLocalStart(void) { return SetIOPCommand(KASOUND_CMD_RESTORE_LOCAL, 0); }
int SOUND_InitAdpcmLocal(void) { return SetIOPCommand(KASOUND_CMD_INIT_LOCAL, 0); }
void KaSoundSetGlobalDat(const char *name) { set_text(KASOUND_CMD_GLOBAL_DAT, name); }
void KaSoundSetLocalDat(const char *name) { set_text(KASOUND_CMD_LOCAL_DAT, name); }

int SOUND_StopSound(int voice)
{
    if (!voice_ok(voice))
        return -1;
    return COMMAND(KASOUND_CMD_STOP, voice);
}

int SOUND_PlaySFX(int id, int voice, int left, int right, int pitch, int attack, int release)
{
    if (!voice_ok(voice))
        return -1;
    // Release is cut to 8 bits, but attack is added whole and must stay below 256 to keep out of
    // release's byte.
    return COMMAND(KASOUND_CMD_PLAY_SFX, id, voice, left, right, pitch, attack + (release & 0xff) * 256);
}

int SOUND_PlayStream(int id, int slot, int voice, int left, int right, int pitch, int mode, int attack, int release)
{
    if (!voice_ok(voice))
        return -1;
    // Slot in the high byte and voice in the low one: slot 1 with voice 1 gives 0x0101, the form
    // KaSoundPlayStereo passes directly.
    int word = slot << 8 | voice;
    if (slot != KASOUND_ANY_SLOT && word < KASOUND_VOICES)
        SOUND_SPUKeyStatus[word] = 0;
    return COMMAND(KASOUND_CMD_PLAY_STREAM, id, word, left, right, pitch, mode, attack + (release & 0xff) * 256);
}

// ---- the sample lists ------------------------------------------------------

// Every twelfth record the packet goes, so that a list never fills it.
void transfer_sample_infos(kasound_filename_info_s *list)
{
    // An empty name ends the list. Records are appended at fileinfo_cnt, and those queued since
    // the last flush in here stay in the packet, so the caller has to flush afterwards.
    for (int i = 0; list[i].name[0]; i++) {
        // A record costs 22 words plus id and count, so twelve take 288 words. The test runs
        // before the next record is queued, which means a list of exactly twelve causes no flush
        // here.
        if (i > 0 && i % KASOUND_SAMPLES_PER_PACKET == 0)
            FlushIOPCommand(0);
        if (fileinfo_cnt >= KASOUND_SAMPLES)
            KaErrorProlog(KASOUND_SRC, __LINE__)("Too many sample files");
        kasound_filename_info_s *r = &ADPCM_FileNames[fileinfo_cnt];
        *r = list[i];
        static_assert(sizeof *r == 2 * KASOUND_SAMPLE_WORDS, "a sample record is 22 words");
        memcpy(IOPCommandData, r, sizeof *r);
        SetIOPCommand(KASOUND_CMD_SAMPLE, KASOUND_SAMPLE_WORDS);
        fileinfo_cnt++;
    }
}

void init_adpcm(kasound_filename_info_s *list)
{
    SOUND_InitIOP();
    char path[KAFILE_PATH];
    // The path has to reach the driver before the sample records, so it is flushed in a packet of
    // its own.
    KaFileGetCurrentPath(path);
    SOUND_InitSPU(path);
    FlushIOPCommand(0);
    transfer_sample_infos(list);
    SOUND_InitStreamData();
    // The stream buffers lie end to end from KASOUND_STREAM_RAM: buffer 2 starts two buffer sizes
    // above it.
    for (int s = 0; s < KASOUND_STREAMS; s++)
        SOUND_AllocateStreamBuffer(s, KASOUND_STREAM_RAM + (uint32_t)s * KASOUND_STREAM_BUFFER, KASOUND_STREAM_BUFFER);
    SOUND_SetSPUWriteAddress(KASOUND_RESIDENT_RAM);
    SOUND_SetMaxStreamLimit(KASOUND_STREAMS);
    FlushIOPCommand(0);
}

// Serves the messages only: the first record with that id wins, and an unknown id gives a question
// mark instead of null.
static const char *sample_name(int id)
{
    for (int i = 0; i < fileinfo_cnt && i < KASOUND_SAMPLES; i++)
        if (ADPCM_FileNames[i].id == id)
            return ADPCM_FileNames[i].name;
    return "?";
}

// Loads the resident samples 0x1000 + first on into sound RAM, one at a
// time, until the driver reports the end of the list. The console waited for
// each transfer for as long as the driver took; a sample whose disc read
// kept failing held the level load for ever. The wait is bounded in game
// time: such a sample is reported and the next one loaded.
void TransferAllSpotFX(int first)
{
    if (NoSoundPlease)
        return;
    om_decomp_printf("Transfering resident SFX....\n");
    int loaded = 0;
    for (int a = first; a < KASOUND_RESIDENT_MAX; a++) {
        int id = KASOUND_RESIDENT + a;
        // The transfer and a status request share one packet, so the reply already tells how this
        // transfer began. KASOUND_NO_ACK keeps the request from acknowledging a stream refill.
        SOUND_TransferSFX(id, a);
        SOUND_GetStatus(KASOUND_NO_ACK);
        FlushIOPCommand(0);
        // The flush unpacked the older reply before sending; this second copy brings in the answer
        // to the packet just sent, which the tests below depend on.
        SOUND_CopyIOPBuffer();
        // Only a sample given up on below still holds the driver: it refuses
        // every later transfer until that read succeeds, so none can load.
        if (SOUND_SFX_TRANSFER_END == KASOUND_TRANSFER_BUSY) {
            om_decomp_printf("Resident SFX from %x on not loaded: the sound driver is still loading an earlier one\n",
                             id);
            return;
        }
        uint64_t start = om_game_us();
        bool late = false;
        // Each round refreshes both the status and the end code, so the end code tested after the
        // loop belongs to the finished transfer.
        while (SOUND_SFX_TRANSFER_STATUS) {
            if (om_game_us() - start >= KASOUND_DRIVER_WAIT_US) {
                late = true;
                break;
            }
            SOUND_GetStatus(KASOUND_NO_ACK);
            FlushIOPCommand(0);
            SOUND_CopyIOPBuffer();
        }
        if (late) {
            om_decomp_printf("Resident SFX %x (%s) did not finish loading in %d s: going on without it\n", id,
                             sample_name(id), KASOUND_DRIVER_WAIT_US / 1000000);
            continue;
        }
        // A missing file only skips its id, and the count of loaded samples leaves it out; the end
        // of the list stops the whole run.
        if (SOUND_SFX_TRANSFER_END == KASOUND_TRANSFER_MISSING) {
            om_decomp_printf("File Not Found (id %x)\n", id);
            continue;
        }
        if (SOUND_SFX_TRANSFER_END == KASOUND_TRANSFER_LIST_END) {
            om_decomp_printf("End of transfer. Found %d resident SFX\n", loaded);
            return;
        }
        loaded++;
    }
    // Reached only when the ids run up to KASOUND_RESIDENT_MAX without the driver reporting the
    // end of its list.
    om_decomp_printf("Transfered resident SFX....\n");
}

void KaSoundInit(kasound_filename_info_s *list)
{
    if (!kasound_irx_loaded) {
        KaDebugMsgProlog(KASOUND_SRC, __LINE__)("Sound services not available - could not load IRX module");
        return;
    }
    KaSoundInitLoopInfo();
    init_adpcm(list);
    FlushIOPCommand(0);
    TransferAllSpotFX(0);
    // Sent after the shared samples are loaded; KaSoundLocalSet sends the matching restore before
    // each new local list, so moving this earlier would change what that restore goes back to.
    SOUND_StoreLocalStart();
    FlushIOPCommand(0);
}

void KaSoundLocalSet(kasound_filename_info_s *list, int count, int first)
{
    (void)count;
    SOUND_RestoreLocalStart();
    FlushIOPCommand(0);
    // Table entries below first survive and the list overwrites those from first on. The same
    // number starts the transfer: with first = 40 the first record goes to entry 40 and loading
    // begins at id 0x1028.
    fileinfo_cnt = first;
    transfer_sample_infos(list);
    SOUND_InitAdpcmLocal();
    FlushIOPCommand(0);
    TransferAllSpotFX(first);
}

// ---- voices and 3D ---------------------------------------------------------

// The one-shot voices 6 to 23 from current on, wrapping after 23: the first
// silent one, else current itself (its sound is cut off).
int find_free_channel(int current)
{
    for (int i = 0; i < KASOUND_ONESHOTS; i++) {
        // Starting at 22 the search tries 22, 23, 6, 7 and so on. A current below 6 gives a
        // negative remainder, so the bounds test below guards the array index.
        int v = KASOUND_ONESHOT_FIRST + (current - KASOUND_ONESHOT_FIRST + i) % KASOUND_ONESHOTS;
        if (v >= 0 && v < KASOUND_VOICES && SOUND_SPUKeyStatus[v] == 0)
            return v;
    }
    return current;
}

int KaSoundFindFree(int current) { return find_free_channel(current); }

// Returns the first silent voice in the inclusive range, -1 when all are busy, -2 when first is
// too high and -3 when last is too high or below first. A negative first counts as 0.
int SOUND_FindFreeSPUChannel(int first, int last)
{
    if (first > KASOUND_VOICE_MAX)
        return -2;
    if (last > KASOUND_VOICE_MAX || last < first)
        return -3;
    for (int v = first < 0 ? 0 : first; v <= last; v++)
        if (SOUND_SPUKeyStatus[v] == 0) {
            // Reserves the voice, so that a second search before the next unpacked reply does not
            // hand out the same one.
            SOUND_SPUKeyStatus[v] = 3;
            return v;
        }
    return -1;
}

// Gives null outside the table, which callers have to test before reading the id.
static kasound_filename_info_s *sample(int index)
{
    return index >= 0 && index < KASOUND_SAMPLES ? &ADPCM_FileNames[index] : nullptr;
}

// The id chooses the path: from KASOUND_RESIDENT up the sample plays from sound RAM on a one-shot
// voice, below it the sample is streamed.
void KaSoundPlay(int index, int left, int right, int pitch)
{
    kasound_filename_info_s *s = sample(index);
    if (!kasound_irx_loaded || !s)
        return;
    left = volume_word(left);
    right = volume_word(right);
    if (s->id >= KASOUND_RESIDENT) {
        SChan = find_free_channel(SChan);
        COMMAND(KASOUND_CMD_PLAY_SFX, s->id & 0xffff, SChan, left, right, pitch, envelope());
        // Steps to the next one-shot voice with wrap: 6 gives (6 - 5) % 18 + 6 = 7, and 23 gives
        // 18 % 18 + 6 = 6. Without the step, a second sound before the next reply would take the
        // same voice, since its status still reads silent.
        SChan = (SChan - 5) % KASOUND_ONESHOTS + KASOUND_ONESHOT_FIRST;
    } else {
        COMMAND(KASOUND_CMD_PLAY_STREAM, s->id, KASOUND_ANY_SLOT << 8, left, right, pitch, KASOUND_STREAM_MODE,
                envelope());
    }
}

void KaSoundPlayChan(int index, int left, int right, int pitch, int voice)
{
    kasound_filename_info_s *s = sample(index);
    if (!kasound_irx_loaded || !s || !voice_ok(voice))
        return;
    left = volume_word(left);
    right = volume_word(right);
    if (s->id >= KASOUND_RESIDENT) {
        COMMAND(KASOUND_CMD_PLAY_SFX, s->id & 0xffff, voice, left, right, pitch, envelope());
    } else {
        if (voice == 0)
            SOUND_SPUKeyStatus[0] = 0;
        // Multiplying by 257 puts the same number in both bytes, so voice 2 streams through slot 2
        // as 0x0202.
        COMMAND(KASOUND_CMD_PLAY_STREAM, s->id, voice * 257, left, right, pitch, KASOUND_STREAM_MODE, envelope());
    }
}

static kavec_s *listener(void)
{
    // Elements 12 to 14 are the matrix's translation. The pointer is kept, not the values, so the
    // listener follows the camera as it moves.
    if (!KaSoundListenPos)
        KaSoundListenPos = (kavec_s *)&global_camera.mtx.m[12];
    return KaSoundListenPos;
}

// Clamps while still in floating point, because converting a float beyond int's range is
// undefined; the fraction is cut toward zero.
static int clamp_volume(float v)
{
    if (v > KASOUND_VOLUME_MAX)
        v = KASOUND_VOLUME_MAX;
    if (v < -KASOUND_VOLUME_MAX)
        v = -KASOUND_VOLUME_MAX;
    return (int)v;
}

// Full volume up to the fade start, silence at the fade end, nothing beyond
// it; panned by where the camera sees the sound. Behind the camera the pan is
// mirrored, and with surround encoding on the right channel is inverted.
int KaSoundApply3d(kavec_s *position, int *left, int *right)
{
    const kavec_s *l = listener();
    float dx = position->x - l->x, dy = position->y - l->y, dz = position->z - l->z;
    float d = KaFsqrt(dx * dx + dy * dy + dz * dz);
    // Leaves left and right untouched. Running this test first also keeps the fade below from
    // dividing by zero when both distances are equal.
    if (d > kasound_fade_end)
        return 0;
    float gain = 1.0f;
    // With the starting distances 2 and 15, a sound 8.5 away gets 6.5 / 13 = 0.5.
    if (d > kasound_fade_start)
        gain = (kasound_fade_end - d) / (kasound_fade_end - kasound_fade_start);
    kavec4_s p = {position->x, position->y, position->z, 1.0f}, t;
    KaVec4MtxTransformH(&t, &p, KaCameraGetVPCMtx());
    float x = t.x;
    if (t.w != 0.0f)
        x = t.x / t.w;
    int r = *right;
    if (t.w < 0.0f) {
        // Dividing by a negative w has already flipped the sign, and this flips it back: t.x = 2
        // with w = -4 gives -0.5, then 0.5, so the sound stays on the right.
        x = -x;
        if (kasound_dpl_enabled)
            r = -r;
    }
    // The two pan shares add up to 1, so a centred sound gets half on each side. With u = 0.5,
    // gain 0.5 and both volumes 1000, left becomes 125 and right 375.
    float u = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
    *left = clamp_volume((float)*left * ((1.0f - u) * 0.5f * gain));
    *right = clamp_volume(((u + 1.0f) * 0.5f * gain) * (float)r);
    return 1;
}

// Pan and distance are worked out once at the start; a sound out of range is dropped and does not
// begin later if the listener comes closer.
void KaSoundPlay3d(kavec_s *position, int index, int left, int right, int pitch)
{
    if (KaSoundApply3d(position, &left, &right))
        KaSoundPlay(index, left, right, pitch);
}

void KaSoundPlay3dChan(kavec_s *position, int index, int left, int right, int pitch, int voice)
{
    if (KaSoundApply3d(position, &left, &right))
        KaSoundPlayChan(index, left, right, pitch, voice);
}

// ---- loops -----------------------------------------------------------------

void KaSoundInitLoopInfo(void)
{
    // Each slot owns one fixed voice for good, so finding a slot also settles the voice.
    for (int i = 0; i < KASOUND_LOOPS; i++)
        KaSndLoopInfo[i] = {nullptr, 0, (int16_t)(KASOUND_LOOP_VOICE + i), 0, 0, 0};
}

// The slot of that position (also one that has just run out), else the
// highest-numbered free one.
kasound_loop_s *KaSoundFindLoopInfo(kavec_s *position)
{
    // Slots are matched by pointer, not by coordinates, so a caller has to pass the same address
    // every frame to keep its loop. Looking here first also gives a returning position its old
    // voice.
    for (kasound_loop_s &s : KaSndLoopInfo)
        if (s.pos == position)
            return &s;
    for (int i = KASOUND_LOOPS - 1; i >= 0; i--)
        if (KaSndLoopInfo[i].counter == 0) {
            KaSndLoopInfo[i].pos = position;
            // Makes the caller send a full play command. The slot still counts as free until the
            // caller sets its counter.
            KaSndLoopInfo[i].playing = 0;
            return &KaSndLoopInfo[i];
        }
    return nullptr;
}

// A loop lives while the game asks for it every frame (KaSoundUpdate fades
// it out once it does not).
void KaSoundPlay3dLoopSfx(kavec_s *position, int index, int left, int right, int pitch)
{
    kasound_filename_info_s *s = sample(index);
    if (!kasound_irx_loaded || !s)
        return;
    int l = left, r = right;
    // Out of range the counter is not refreshed, so a running loop fades out through KaSoundUpdate
    // instead of stopping at once.
    if (!KaSoundApply3d(position, &l, &r) || s->id < KASOUND_RESIDENT)
        return;
    kasound_loop_s *slot = KaSoundFindLoopInfo(position);
    if (!slot)
        return;
    // A running loop only gets new volume and pitch; another index for the same position has no
    // effect until the loop has run out.
    if (slot->playing) {
        COMMAND(KASOUND_CMD_VOLUME, slot->voice, volume_word(l), volume_word(r));
        COMMAND(KASOUND_CMD_PITCH, slot->voice, pitch);
    } else {
        slot->playing = 1;
        COMMAND(KASOUND_CMD_PLAY_SFX, s->id, slot->voice, volume_word(l), volume_word(r), pitch, envelope());
    }
    slot->counter = KASOUND_LOOP_FRAMES;
    // Stores the volumes as passed in, before pan and distance, because KaSoundUpdate applies
    // those again while fading.
    slot->left = (int16_t)left;
    slot->right = (int16_t)right;
}

// ---- music -----------------------------------------------------------------

static bool both_streams(int a, int b)
{
    kasound_filename_info_s *l = sample(a), *r = sample(b);
    // Resident samples are refused, since the stereo functions send only stream commands.
    return l && r && l->id < KASOUND_RESIDENT && r->id < KASOUND_RESIDENT;
}

// Both voices start silent at pitch 0; the driver gives them the pitch in one
// tick once both stream, so that the two halves stay in step.
void KaSoundPlayStereo(int left_index, int right_index, int left, int right, int pitch)
{
    if (!both_streams(left_index, right_index))
        return;
    om_decomp_printf("****** Playing Stereo ******\n");
    KaSndSteroPitch = pitch;
    SOUND_SPUKeyStatus[0] = 0;
    // The left half plays on voice 0 with no right volume and the right half on voice 1 with no
    // left volume, which gives the full stereo split.
    COMMAND(KASOUND_CMD_PLAY_STREAM, ADPCM_FileNames[left_index].id, 0x0000, volume_word(left), 0, 0,
            KASOUND_STREAM_MODE, envelope());
    COMMAND(KASOUND_CMD_PLAY_STREAM, ADPCM_FileNames[right_index].id, 0x0101, 0, volume_word(right), 0,
            KASOUND_STREAM_MODE, envelope());
    SOUND_CheckAndStartStereo(0, 1, pitch);
}

// The same scheme on slots and voices 2 and 3, so it can run beside the first pair; it leaves the
// pitch reported by KaSoundGetSteroPitch alone.
void KaSoundPlayStereo2(int left_index, int right_index, int left, int right, int pitch)
{
    if (!both_streams(left_index, right_index))
        return;
    om_decomp_printf("****** Playing Stereo 2 ******\n");
    COMMAND(KASOUND_CMD_PLAY_STREAM, ADPCM_FileNames[left_index].id, 0x0202, volume_word(left), 0, 0,
            KASOUND_STREAM_MODE, envelope());
    COMMAND(KASOUND_CMD_PLAY_STREAM, ADPCM_FileNames[right_index].id, 0x0303, 0, volume_word(right), 0,
            KASOUND_STREAM_MODE, envelope());
    SOUND_CheckAndStartStereo(2, 3, pitch);
}

// ---- the frame -------------------------------------------------------------

// The status command acknowledges the stream refill the driver asked for.
static void send_status(int mode)
{
    // Uses the refill request known from the last unpacked reply, as the flush on the next line is
    // what brings in a newer one.
    SOUND_GetStatus(SOUND_IOP_REQUEST_LOAD);
    FlushIOPCommand(mode);
}

// A loop not refreshed holds for 4 frames, fades over 7 and is silent and
// free in the 12th.
void KaSoundUpdate(void)
{
    if (!kasound_irx_loaded)
        return;
    for (kasound_loop_s &s : KaSndLoopInfo) {
        if (!s.counter)
            continue;
        // Counting down from 12, the values 11 to 8 leave the loop alone, 7 to 1 fade it and 0
        // silences it. At 0 playing is cleared too, so a later request starts the sample again.
        s.counter--;
        if (!s.counter)
            s.playing = 0;
        int c = s.counter;
        if (c > KASOUND_LOOP_FADE)
            continue;
        // The fade goes in eighths: a volume of 800 becomes 700 at count 7 and 100 at count 1.
        int l = s.left * c / 8, r = s.right * c / 8;
        // Pan and distance follow the position during the fade, so the vector behind the pointer
        // must stay valid until the counter reaches 0.
        if (s.pos && KaSoundApply3d(s.pos, &l, &r))
            COMMAND(KASOUND_CMD_VOLUME, s.voice, volume_word(l), volume_word(r));
        else
            COMMAND(KASOUND_CMD_VOLUME, s.voice, 0, 0);
    }
    // Runs every frame even without loops, as this flush also carries the commands queued by the
    // other functions since the last one.
    send_status(1);
}

void KaSoundFlushLoops(void)
{
    if (!kasound_irx_loaded)
        return;
    for (kasound_loop_s &s : KaSndLoopInfo) {
        // The next request for this position then sends a play command instead of a mere volume
        // change to a silenced voice.
        s.playing = 0;
        COMMAND(KASOUND_CMD_VOLUME, s.voice, 0, 0);
    }
    send_status(1);
}

// The driver raises its stop flag when it has the request and lowers it
// once everything stopped. On the console the client waited for each edge
// for as long as it took; a driver that never answers would hold the game
// there for ever, so each wait is bounded in game time.
void KaSoundKillAllAudio(void)
{
    if (!kasound_irx_loaded)
        return;
    om_decomp_printf("****** Stopping Sounds ******\n");
    bool late = false;
    uint64_t start = om_game_us();
    for (;;) {
        SetIOPCommand(KASOUND_CMD_KILL_ALL, 0);
        FlushIOPCommand(0);
        // This second flush unpacks the reply to the stop packet sent just before, so the flag
        // tested next already reflects the request.
        send_status(0);
        if (SOUND_SHUTOFF_STATUS)
            break;
        if (om_game_us() - start >= KASOUND_STOP_WAIT_US) {
            late = true;
            break;
        }
        // Paces the polling to one round per vertical blank; the stop command is queued again in
        // each round until the flag rises.
        sceGsSyncV(0);
    }
    // The second wait has its own full time limit, and it is skipped when the first one ran out.
    // It asks only for status and does not repeat the stop command.
    start = om_game_us();
    while (!late && SOUND_SHUTOFF_STATUS) {
        if (om_game_us() - start >= KASOUND_STOP_WAIT_US) {
            late = true;
            break;
        }
        sceGsSyncV(0);
        send_status(0);
    }
    if (late)
        om_decomp_printf("The sound driver did not stop its sounds in %d s: going on\n",
                         KASOUND_STOP_WAIT_US / 1000000);
    om_decomp_printf("****** Stopped Sounds ******\n");
}

int KaSoundStopStream(int voice)
{
    if (!kasound_irx_loaded)
        return 0;
    if (voice < 0)
        return -1;
    return COMMAND(KASOUND_CMD_STOP_STREAM, voice);
}

// A voice out of range reads as 0, the same as a silent one. The value is as old as the last
// unpacked reply.
int KaSoundKeyStatus(int voice) { return voice_ok(voice) ? SOUND_SPUKeyStatus[voice] : 0; }

int KaSoundSetChannelPitch(int voice, int pitch, int stereo)
{
    if (stereo)
        return SOUND_SetChannelPitchStereo(voice, pitch) < 0 ? -1 : 0;
    return SOUND_SetChannelPitch(voice, pitch) < 0 ? -1 : 0;
}

int KaSoundGetSteroPitch(void) { return KaSndSteroPitch; }
// Keeps the pointer, so the vector must outlive its use here; passing null returns to the camera
// at the next 3D calculation.
void KaSoundListener(kavec_s *position) { KaSoundListenPos = position; }
