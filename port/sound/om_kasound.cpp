// The sound driver's server: start-up, the time sync, the packet's commands
// and the status reply. Streams are in om_irx_stream.cpp, disc reads in
// om_irx_cd.cpp.
#include "port/sound/om_kasound.h"

#include <stdlib.h>
#include <string.h>

#include "port/host/om_log.h"
#include "port/sound/om_presets.h"
#include "port/sound/om_spu2.h"
#include "sdk/sceio.h"

// Runs the driver from the client's packets. Each om_kasound_rpc call first brings the chip and
// the driver ticks up to the present, then walks the packet through the command table, and finally
// copies out the status block. Commands either write chip registers at once or leave requests in
// irx for StreamADPCM to carry out in a later tick. Ticks do not run until the command that
// initialises the streams has started the clock, and commands that need sample files hold back
// until InitADPCMFiles has found one.
om_kasound_s om_kasound;
om_irx_s irx;
// Nonzero lets the disc and chip timers expire at once. It is atomic so that it may be changed
// while another thread is inside om_irx_sync.
SDL_AtomicInt om_irx_instant;
// Read by StartStream, so a change affects streams that start afterwards, not those already
// playing and not whole-sample loads.
float om_irx_skip, om_irx_quiet, om_irx_rise;

// Leaves the pointers as they are, so the caller has to clear irx afterwards or they would be
// freed a second time.
static void om_irx_free_buffers(void)
{
    for (om_irx_slot_s &s : irx.slot)
        free(s.staging);
    free(irx.temp);
    if (irx.global_dat)
        om_dat_close(irx.global_dat);
    if (irx.level_dat)
        om_dat_close(irx.level_dat);
}

void om_kasound_init(const om_vfs_s *vfs, om_kasound_time_fn time)
{
    // Must run before the memset, which wipes the only pointers to the old buffers and archives.
    // On the first call the globals are still zero and nothing is freed.
    om_irx_free_buffers();
    memset(&irx, 0, sizeof irx);
    memset(&om_kasound, 0, sizeof om_kasound);
    om_kasound.vfs = vfs;
    om_kasound.time = time;
    om_kasound.head_lost = true;
    irx.pending = -1;
    irx.ack = OM_IRX_NO_ACK;
    irx.disc_idle = 1;
    irx.fx[0].end = irx.fx[1].end = 0xFFFFF;
    for (int i = 0; i < OM_IRX_VOICES; i++)
        irx.slot[i].voice = i;
    // The reverb presets come from the sound library's module on the disc;
    // without them (no disc, or a library version whose tables we do not
    // know) the chip has none and the game plays without reverb. Then the
    // chip starts from its reset state.
    uint8_t presets[OM_SPU2_PRESETS];
    bool have = false;
    // A disc without the module says nothing; one whose module is refused
    // says why.
    om_vfs_file_s *module = vfs ? om_vfs_open(vfs, OM_LIBSD_FILE, OM_VFS_READ) : nullptr;
    if (module) {
        om_vfs_close(module);
        have = om_libsd_presets(vfs, presets);
        if (!have)
            SDL_LogWarn(OM_LOG_AUDIO, "%s", SDL_GetError());
    }
    om_spu2_set_presets(have ? presets : nullptr);
    om_spu2_init();
}

void om_kasound_cd_moved(void)
{
    om_kasound.head_lost = true;
}

void om_kasound_set_hardware_speed(bool flag)
{
    // The flag is stored inverted: hardware speed on means the waits are kept.
    SDL_SetAtomicInt(&om_irx_instant, !flag);
}

void om_kasound_skip(float skip, float quiet, float rise)
{
    om_irx_skip = skip;
    om_irx_quiet = quiet;
    om_irx_rise = rise;
}

om_irx_s *om_kasound_irx(void)
{
    return &irx;
}

bool om_disc_ntsc(void)
{
    const om_vfs_s *vfs = om_shim_file_vfs();
    return vfs && vfs->manifest && vfs->manifest->region && !strcmp(vfs->manifest->region, "NTSC");
}

// --- voices --------------------------------------------------------------

void om_irx_set_pitch(int voice, int pitch)
{
    om_spu2_set_param(om_spu2_voice_code(SD_VP_PITCH, voice), (uint16_t)pitch);
    // Remembers the pitch for om_cmd_resume, which writes this table back to every voice. The
    // index is not checked here, so callers must pass a voice in range.
    irx.saved_pitch[voice] = (uint16_t)pitch;
}

void om_irx_key_on(int voice)
{
    // Each core has 24 voices: voice 30 is bit 6 of core 1.
    om_spu2_set_switch(SD_S_KON | voice / 24, 1u << voice % 24);
}

void SetVoiceData(int voice, int pitch, int left, int right, uint32_t address, int envelope)
{
    if (voice < 0 || voice >= OM_IRX_VOICES)
        return;
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, voice), (uint16_t)left);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, voice), (uint16_t)right);
    om_irx_set_pitch(voice, pitch);
    // The envelope word holds the attack in its low byte and the release in
    // its high byte; decay and sustain level stay at their maximum, the
    // sustain rate at 0x7F.
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, voice), (uint16_t)(envelope * 256 + 255));
    // An envelope of 0x0A0F gives 0x0FFF for the first register, after the cut to 16 bits, and
    // 0x1FCA for this one.
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, voice), (uint16_t)(((unsigned)envelope >> 8 & 0xFFFF) | 0x1FC0));
    om_spu2_set_addr(om_spu2_voice_code(SD_VA_SSA, voice), address);
}

// Releases a voice and then sets release rate 0, the fastest. A nonzero wait runs the chip before
// and after that second write, so the key-off is taken in first; a wait of 200 is 2010 cycles each
// time. With 0 the chip does not advance.
void om_irx_key_off(int voice, int wait)
{
    if (voice < 0 || voice >= OM_IRX_VOICES)
        return;
    om_spu2_set_switch(SD_S_KOFF | voice / 24, 1u << voice % 24);
    uint16_t adsr2 = om_spu2_voice_code(SD_VP_ADSR2, voice);
    if (wait == 0) {
        om_spu2_set_param(adsr2, 0x1FC0);
        return;
    }
    om_spu2_run_to(om_spu2_cycle() + (uint64_t)wait * 10 + 10);
    om_spu2_set_param(adsr2, 0x1FC0);
    om_spu2_run_to(om_spu2_cycle() + (uint64_t)wait * 10 + 10);
}

// --- sample files ----------------------------------------------------------

int om_irx_set_dat(om_dat_s **handle, om_dat_s *storage, char *open_name, const char *name)
{
    // An archive already open under this name is kept. If an earlier attempt failed, the handle is
    // null and the same name is tried again.
    if (*handle) {
        if (!strcmp(open_name, name))
            return 0;
        // Entries in irx.files point to this storage, so they must be resolved again after a
        // switch, as InitADPCMFiles does right after this call.
        om_dat_close(*handle);
        *handle = nullptr;
    }
    SDL_strlcpy(open_name, name, OM_IRX_NAME);
    // An empty name is a way to close the archive without opening another. It is not an error, and
    // neither is a failed open: the handle then stays null.
    if (!*name || !om_kasound.vfs)
        return 0;
    char path[OM_IRX_FULL_NAME];
    SDL_snprintf(path, sizeof path, "%s%s%s", irx.path, name, irx.suffix);
    if (om_dat_open(storage, om_kasound.vfs, path))
        *handle = storage;
    else
        SDL_LogWarn(OM_LOG_AUDIO, "sound archive %s: %s", path, SDL_GetError());
    return 0;
}

// Looks up the sample records from first onward in an archive and notes where each file lies. Zero
// selects the global archive and resolves everything; a higher start selects the level archive and
// leaves the records below it alone.
void InitADPCMFiles(int first)
{
    om_dat_s *dat;
    if (first == 0) {
        om_irx_set_dat(&irx.global_dat, &om_kasound.global_store, irx.global_open, irx.global_name);
        dat = irx.global_dat;
    } else {
        om_irx_set_dat(&irx.level_dat, &om_kasound.level_store, irx.level_open, irx.level_name);
        // The global archive stands in only when no level archive is open; a sample absent from an
        // open level archive is not searched for there.
        dat = irx.level_dat ? irx.level_dat : irx.global_dat;
        if (first >= OM_IRX_SAMPLES)
            return;
    }
    if (first < 0)
        return;
    for (int i = first; i < OM_IRX_SAMPLES && irx.samples[i].id != -1; i++) {
        const om_irx_sample_s *r = &irx.samples[i];
        om_irx_file_s *f = &irx.files[i];
        // Records dropped by om_cmd_restore_local carry rate 0. They are passed over without
        // ending the walk, which only an id of -1 or the table's end does.
        if (r->rate == 0)
            continue;
        // The record's name may fill its whole field without a terminator, so it is copied into
        // one byte more.
        char name[sizeof r->name + 1];
        memcpy(name, r->name, sizeof r->name);
        name[sizeof r->name] = 0;
        char full[OM_IRX_FULL_NAME];
        SDL_snprintf(full, sizeof full, "%s%s%s", irx.path, name, irx.suffix);
        int member = dat ? om_dat_find(dat, name) : -1;
        if (member >= 0 && !SDL_strncmp(full, "cdrom0:", 7)) {
            irx.files_found++;
            *f = om_irx_file_s{(uint16_t)r->id, dat->files[member].size, dat->files[member].offset / OM_IRX_SECTOR, 1,
                               dat};
            // One found file is enough to let the play, stream, stop-stream and transfer commands
            // through.
            irx.resolved = 1;
        } else {
            // Size 0 marks the file as absent: om_cmd_transfer then answers OM_IRX_MISSING and
            // StartStream returns -1.
            f->size = 0;
        }
    }
}

// --- timers and the time sync -------------------------------------------

void om_irx_timers(uint64_t c)
{
    if (om_kasound.disc_timer && om_kasound.disc_timer <= c) {
        om_kasound.disc_timer = 0;
        // A read may have been dropped while its timer ran; with no read state left the expiry has
        // no effect.
        if (irx.cd.state != 0)
            irx.disc_ready = 1;
    }
    if (om_kasound.chip_timer && om_kasound.chip_timer <= c) {
        om_kasound.chip_timer = 0;
        irx.chip_pending = 0;
    }
}

static void om_irx_check_timers(uint64_t c)
{
    // The largest possible time makes every running timer due. A timer at zero is off and stays
    // off.
    om_irx_timers(SDL_GetAtomicInt(&om_irx_instant) ? UINT64_MAX : c);
}

// Replays every driver tick since the last call at its own chip cycle, then
// runs the chip to the exact microsecond of now.
static void om_irx_sync(void)
{
    if (!om_kasound.time || !om_kasound.started)
        return;
    uint64_t now = om_kasound.time();
    if (now >= om_kasound.base_us) {
        uint64_t elapsed = now - om_kasound.base_us;
        uint64_t target = elapsed / OM_IRX_TICK_US;
        while (om_kasound.ticks < target) {
            om_kasound.ticks++;
            // Computed from the tick count rather than added up step by step, so rounding does not
            // build up over a long session.
            uint64_t c = om_kasound.base_cycle + om_kasound.ticks * OM_IRX_TICK_CYCLES_E6 / 1000000;
            om_spu2_run_to(c);
            // Timers are checked between the chip and the tick, so the tick sees reads and
            // transfers that finished by this cycle.
            om_irx_check_timers(c);
            StreamADPCM();
        }
        om_spu2_run_to(om_kasound.base_cycle + elapsed * OM_IRX_CHIP_HZ / 1000000);
        om_irx_check_timers(om_spu2_cycle());
    }
    // With the waits off a resident load is driven by extra ticks, which is
    // what makes level loads fast.
    if (SDL_GetAtomicInt(&om_irx_instant))
        for (int i = 0; i < OM_IRX_EXTRA_TICKS && irx.transfer_busy; i++) {
            // These ticks are not counted in om_kasound.ticks, so the regular timeline is
            // undisturbed. The loop ends as soon as the load clears transfer_busy, or at the fixed
            // limit if it does not.
            StreamADPCM();
            om_irx_check_timers(om_spu2_cycle());
        }
}

// --- commands ------------------------------------------------------------

static int om_irx_voice_ok(unsigned v)
{
    return v <= OM_IRX_VOICE_MAX;
}

// Reads text packed into argument words. It stops at a zero byte, at the words actually given, or
// one byte short of the output size, so the result is terminated in each case.
static void om_irx_text(const uint16_t *a, int n, char out[OM_IRX_NAME])
{
    int len = 0;
    int max = 2 * (n < OM_IRX_ARGS ? n : OM_IRX_ARGS);
    const uint8_t *b = (const uint8_t *)a;
    while (len < max && len < OM_IRX_NAME - 1 && b[len])
        len++;
    memcpy(out, b, (size_t)len);
    out[len] = 0;
}

static void om_put32(int at, int32_t v)
{
    // Copying bytes allows any offset, aligned or not.
    memcpy(irx.status + at, &v, 4);
}

static void om_irx_status(void)
{
    memset(irx.status, 0, sizeof irx.status);
    uint32_t access = 0, streams = 0;
    // Two bits per slot: a read in state 2 for slot 3 gives 2 shifted by 6, which is 128.
    if (irx.cd.state && irx.cd.slot >= 0 && irx.cd.slot < OM_IRX_R_SLOTS)
        access = (uint32_t)irx.cd.state << (2 * irx.cd.slot);
    for (int i = 0; i < OM_IRX_R_SLOTS; i++) {
        const om_irx_slot_s *s = &irx.slot[i];
        streams |= (uint32_t)(s->state & 1) << i;
        om_put32(OM_IRX_R_VOICE + 4 * i, s->voice);
        om_put32(OM_IRX_R_ID + 4 * i, s->sample_id);
        om_put32(OM_IRX_R_ADDR + 4 * i, (int32_t)s->play_address);
        om_put32(OM_IRX_R_HALF + 4 * i, s->half);
        om_put32(OM_IRX_R_ENV + 4 * i, s->env_level);
    }
    om_put32(OM_IRX_R_CD_ACCESS, (int32_t)access);
    om_put32(OM_IRX_R_STREAMS, (int32_t)streams);
    om_put32(OM_IRX_R_RESULT, irx.result);
    om_put32(OM_IRX_R_CD_BUSY, irx.cd_busy);
    om_put32(OM_IRX_R_REQUEST, irx.pending);
    om_put32(OM_IRX_R_STAMP, irx.stamp);
    om_put32(OM_IRX_R_TRANSFER, irx.transfer_busy);
    om_put32(OM_IRX_R_STOP_ALL, irx.stop_all);
    om_put32(OM_IRX_R_STEREO, irx.stereo);
    for (int w = 0; w < 3; w++) {
        uint32_t bits = 0;
        for (int k = 0; k < 16; k++)
            bits |= (uint32_t)(irx.key_status[16 * w + k] & 3) << (30 - 2 * k);
        // The first voice of a word sits in its top two bits. Voice 17 is the second one of word 1
        // and lands at bit 28.
        om_put32(OM_IRX_R_KEYS + 4 * w, (int32_t)bits);
    }
}

// Starts a resident sample, finding its address by id in the table that om_cmd_transfer fills. The
// words are id, voice, left and right volume, pitch and envelope.
static void om_cmd_play(const uint16_t *a, int)
{
    if (!irx.resolved)
        return;
    uint32_t address = 0xFFFFFFFFu;
    for (const om_irx_resident_s &r : irx.resident)
        if ((r.id & 0xFFFF) == a[0]) {
            address = r.address;
            break;
        }
    SetVoiceData(a[1], a[4], a[2], a[3], address, a[5]);
    if (om_irx_voice_ok(a[1]))
        om_irx_key_on(a[1]);
}

static void om_cmd_stream(const uint16_t *a, int)
{
    if (irx.resolved)
        om_irx_play_stream(a);
}

static void om_cmd_volume(const uint16_t *a, int)
{
    if (!om_irx_voice_ok(a[0]))
        return;
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, a[0]), a[1]);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, a[0]), a[2]);
}

static void om_cmd_pitch(const uint16_t *a, int)
{
    if (om_irx_voice_ok(a[0]))
        om_irx_set_pitch(a[0], a[1]);
}

static void om_cmd_stop(const uint16_t *a, int)
{
    om_irx_key_off(a[0], 200);
}

static void om_cmd_stop_stream(const uint16_t *a, int)
{
    if (irx.resolved)
        StopStream(a[0]);
}

// Queues the load of one sample into sound RAM and reports the outcome in irx.result. Only one
// load runs at a time, because its address is the shared write address, which moves on when the
// load ends. The work itself is done by step 7 of the tick.
static void om_cmd_transfer(const uint16_t *a, int)
{
    if (!irx.resolved) {
        irx.result = OM_IRX_LIST_END;
        return;
    }
    if (irx.transfer_busy) {
        irx.result = OM_IRX_BUSY;
        return;
    }
    int id = a[0], index = a[1], i = 0;
    for (; i < OM_IRX_SAMPLES && irx.samples[i].id != -1 && irx.samples[i].id != id; i++)
        ;
    if (i == OM_IRX_SAMPLES || irx.samples[i].id == -1) {
        irx.result = OM_IRX_LIST_END;
        return;
    }
    if (irx.files[i].size == 0) {
        irx.result = OM_IRX_MISSING;
        return;
    }
    irx.load_index = i;
    if (index < OM_IRX_SAMPLES) {
        irx.transfer_busy = 1;
        // The entry is written before the data arrives; transfer_busy in the status tells the
        // client when the load is over.
        irx.resident[index] = om_irx_resident_s{id, irx.write_address};
        // Ends the resident list behind the new entry, so entries are expected in rising order:
        // filling index 2 closes the list at index 3.
        if (index != OM_IRX_SAMPLES - 1)
            irx.resident[index + 1].id = -1;
        // The load runs on the last stream slot; without one it cannot run.
        int slot = irx.stream_limit - 1;
        if (slot >= 0) {
            StopStream(slot);
            om_irx_slot_s *s = &irx.slot[slot];
            s->request = om_irx_request_s{slot, 0, 0, id, 0, OM_IRX_WHOLE, 0};
            s->state = 1;
            s->start_mode = OM_START_WHOLE;
        } else {
            irx.transfer_busy = 0;
        }
    }
    irx.result = OM_IRX_STARTED;
}

static void om_cmd_init_spu(const uint16_t *a, int n)
{
    om_irx_text(a, n, irx.path);
    // File names on the disc path need the version suffix of the ISO 9660 format; for other paths
    // it stays empty.
    SDL_strlcpy(irx.suffix, SDL_strncmp(irx.path, "cdrom0:", 7) ? "" : ";1", sizeof irx.suffix);
    om_spu2_init();
    om_spu2_set_core_attr(SD_C_SPDIF_MODE | 0, 0x800);
    for (int c = 0; c < 2; c++) {
        om_spu2_set_param(SD_P_MVOLL | c, 0x3fff);
        om_spu2_set_param(SD_P_MVOLR | c, 0x3fff);
    }
    irx.fx_mask[0] = irx.fx_mask[1] = 0;
}

// Takes the client's acknowledgement and builds the status block. The block is a snapshot:
// commands later in the same packet do not show in it, and a packet without this command returns
// the previous one.
static void om_cmd_status(const uint16_t *a, int)
{
    irx.ack = a[0];
    // 2 marks a stream that waits for its first data. Its envelope is not consulted, so it stays 2
    // until key-on or a stop; the others become 1 or 0 as the envelope runs or has ended.
    for (int v = 0; v < OM_IRX_VOICES; v++)
        if (irx.key_status[v] != 2)
            irx.key_status[v] = om_spu2_get_param(om_spu2_voice_code(SD_VP_ENVX, v)) != 0;
    om_irx_status();
}

// Holds the voices by giving them pitch 0 instead of keying them off. Their play addresses stand
// still, so streaming slots do not ask for refills either. The pitch is read from the chip before
// it is overwritten.
static void om_cmd_pause(const uint16_t *, int)
{
    for (int v = 0; v < OM_IRX_VOICES; v++) {
        uint16_t code = om_spu2_voice_code(SD_VP_PITCH, v);
        irx.saved_pitch[v] = om_spu2_get_param(code);
        om_spu2_set_param(code, 0);
    }
}

static void om_cmd_resume(const uint16_t *, int)
{
    for (int v = 0; v < OM_IRX_VOICES; v++)
        om_spu2_set_param(om_spu2_voice_code(SD_VP_PITCH, v), irx.saved_pitch[v]);
}

// A disc read still running into a stream buffer that is about to be freed
// would write into freed memory at its next step; the slot is idle or being
// reset, so its read is dropped as a stop-all drops it.
static void om_irx_drop_read_into(int slot)
{
    if (irx.cd.state && irx.cd.slot == slot) {
        irx.cd.state = 0;
        irx.disc_idle = 1;
        irx.disc_ready = 0;
    }
}

// Returns every slot to idle with no buffer, resolves the global samples and starts the driver's
// clock. Stream buffers have to be set up again after it.
static void om_cmd_init_streams(const uint16_t *, int)
{
    irx.files_found = 0;
    irx.transfer_busy = 0;
    irx.stereo = irx.stereo_a = irx.stereo_b = irx.stereo_pitch = 0;
    for (int i = 0; i < OM_IRX_VOICES; i++) {
        om_irx_slot_s *s = &irx.slot[i];
        if (s->staging)
            om_irx_drop_read_into(i);
        free(s->staging);
        s->staging = nullptr;
        s->state = 0;
        s->start_mode = OM_START_STOPPED;
        s->half = 0;
        s->voice = i;
        s->left = s->right = 0;
    }
    InitADPCMFiles(0);
    // Only the first call sets the time base. A later one keeps it, since the tick count and chip
    // cycle are measured from that moment.
    if (!om_kasound.started) {
        om_kasound.started = true;
        om_kasound.base_us = om_kasound.time ? om_kasound.time() : 0;
        om_kasound.ticks = 0;
        om_kasound.base_cycle = om_spu2_cycle();
    }
}

// Gives a slot its staging memory and its place in sound RAM. A slot that already has a buffer
// ignores the command; the buffer must be closed first.
static void om_cmd_stream_buffer(const uint16_t *a, int)
{
    if (a[0] > OM_IRX_VOICE_MAX || irx.slot[a[0]].staging)
        return;
    // Sizes and addresses come as two words, high one first: 1 and 0x8000 make 0x18000 bytes, with
    // halves of 0xC000.
    uint32_t size = (uint32_t)a[3] << 16 | a[4];
    // A buffer beyond sound RAM cannot be a stream's double buffer; refusing
    // it keeps a bad packet from asking for gigabytes.
    if (size > OM_SPU2_RAM) {
        SDL_LogWarn(OM_LOG_AUDIO, "stream slot %d: a buffer of %u bytes is larger than sound RAM", a[0], size);
        return;
    }
    om_irx_slot_s *s = &irx.slot[a[0]];
    // At least one byte is requested, because a null staging pointer means that the slot has no
    // buffer.
    s->staging = (uint8_t *)calloc(size ? size : 1, 1);
    if (!s->staging)
        return;
    s->buffer_size = size;
    s->half_size = size / 2;
    s->buffer_ram = (uint32_t)a[1] << 16 | a[2];
}

static void om_cmd_write_address(const uint16_t *a, int)
{
    irx.write_address = (uint32_t)a[0] << 16 | a[1];
}

// Refused while the slot is in use, since the refill still reads from and writes to this memory.
static void om_cmd_close_stream_buffer(const uint16_t *a, int)
{
    if (a[0] > OM_IRX_VOICE_MAX || irx.slot[a[0]].state)
        return;
    om_irx_drop_read_into(a[0]);
    free(irx.slot[a[0]].staging);
    irx.slot[a[0]].staging = nullptr;
}

// The limit is a count: 4 opens slots 0 to 3. The last of them also carries whole-sample loads,
// and at 0 neither streams nor such loads can start.
static void om_cmd_stream_limit(const uint16_t *a, int)
{
    if (a[0] <= OM_IRX_VOICE_MAX)
        irx.stream_limit = a[0];
}

// Only notes the pair. The tick sets the pitch on both voices once each of them is streaming, and
// then clears the request.
static void om_cmd_start_stereo(const uint16_t *a, int)
{
    irx.stereo = 1;
    irx.stereo_a = a[0];
    irx.stereo_b = a[1];
    irx.stereo_pitch = a[2];
}

static void om_cmd_cancel_stereo(const uint16_t *, int)
{
    irx.stereo = 0;
}

// The driver's reverb switch of a core. Two cores that both use reverb
// need two work areas: the second one set up ends below the first.
static void SOUND_EnableEffects(int core, int mode, int depth_l, int depth_r, int delay, int feedback)
{
    if (core < 0 || core > 1)
        return;
    const om_irx_fx_s *other = &irx.fx[core ^ 1];
    // A core gets the upper end of the work area unless the other core has a reverb mode active
    // there; then its own area ends 0x20000 lower, at 0xDFFFF.
    uint32_t end = other->mode && other->end == 0xFFFFF ? 0xDFFFF : 0xFFFFF;
    irx.fx[core] = om_irx_fx_s{mode, depth_l, depth_r, feedback, delay, end};
    // The effect's return volume goes to zero before the work area and the mode change, so the
    // change is not heard.
    om_spu2_set_param(SD_P_EVOLL | core, 0);
    om_spu2_set_param(SD_P_EVOLR | core, 0);
    om_spu2_set_addr(SD_A_EEA | core, end);
    om_spu2_effect_attr_s attr = {mode | 0x100, (int16_t)depth_l, (int16_t)depth_r, delay, feedback};
    om_spu2_set_effect_attr(core, &attr);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | core, 1);
}

static void om_cmd_effects_on(const uint16_t *a, int)
{
    SOUND_EnableEffects(a[0], a[1], (int16_t)a[2], (int16_t)a[3], a[4], a[5]);
}

static void om_cmd_effects_off(const uint16_t *a, int)
{
    if (a[0] > 1)
        return;
    // Setting mode 0 records the core as unused, which gives the upper work area back to the other
    // core's next set-up. The call also turns the effect on, so the switch-off must follow it.
    SOUND_EnableEffects(a[0], 0, 0, 0, 0, 0);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | a[0], 0);
}

static void om_cmd_effect_volume(const uint16_t *a, int)
{
    if (a[0] > 1)
        return;
    om_spu2_set_param(SD_P_EVOLL | a[0], a[1]);
    om_spu2_set_param(SD_P_EVOLR | a[0], a[2]);
}

// Writes the stored mask to the left and right sends together. The registers take all 24 voices of
// a core at once, so fx_mask must be updated first.
static void om_irx_write_mask(int core)
{
    om_spu2_set_switch(SD_S_VMIXEL | core, irx.fx_mask[core]);
    om_spu2_set_switch(SD_S_VMIXER | core, irx.fx_mask[core]);
}

static void om_cmd_all_effects(const uint16_t *a, bool on)
{
    if (a[0] > 1)
        return;
    irx.fx_mask[a[0]] = on ? 0xFFFFFF : 0;
    om_irx_write_mask(a[0]);
}

static void om_cmd_all_effects_on(const uint16_t *a, int)
{
    om_cmd_all_effects(a, true);
}

static void om_cmd_all_effects_off(const uint16_t *a, int)
{
    om_cmd_all_effects(a, false);
}

static void om_cmd_voice_effect(const uint16_t *a, bool on)
{
    if (!om_irx_voice_ok(a[0]))
        return;
    int core = a[0] / 24;
    // Voice 30 is core 1 with bit 0x40; the other voices of that core keep their setting.
    uint32_t bit = 1u << a[0] % 24;
    irx.fx_mask[core] = on ? irx.fx_mask[core] | bit : irx.fx_mask[core] & ~bit;
    om_irx_write_mask(core);
}

static void om_cmd_effect_on(const uint16_t *a, int)
{
    om_cmd_voice_effect(a, true);
}

static void om_cmd_effect_off(const uint16_t *a, int)
{
    om_cmd_voice_effect(a, false);
}

// Appends one record to the sample table from the raw argument words. A short record leaves the
// remaining fields zero, and a full table ignores the command.
static void om_cmd_sample(const uint16_t *a, int n)
{
    if (irx.sample_count >= OM_IRX_SAMPLES)
        return;
    om_irx_sample_s *r = &irx.samples[irx.sample_count++];
    memset(r, 0, sizeof *r);
    memcpy(r, a, (size_t)(2 * n < OM_IRX_SAMPLE_BYTES ? 2 * n : OM_IRX_SAMPLE_BYTES));
}

// Marks the present end of the sample table and of used sound RAM. Samples added afterwards count
// as the level's own: om_cmd_init_local resolves them and om_cmd_restore_local drops them.
static void om_cmd_store_local(const uint16_t *, int)
{
    irx.kept_count = irx.sample_count;
    irx.kept_address = irx.write_address;
}

static void om_cmd_restore_local(const uint16_t *, int)
{
    irx.sample_count = irx.kept_count;
    irx.write_address = irx.kept_address;
    // The dropped records are disabled by rate 0, which InitADPCMFiles skips.
    for (int i = irx.sample_count; i < OM_IRX_SAMPLES; i++)
        irx.samples[i].rate = 0;
}

static void om_cmd_init_local(const uint16_t *, int)
{
    InitADPCMFiles(irx.kept_count);
}

static void om_cmd_global_dat(const uint16_t *a, int n)
{
    // Only the name is stored. The archive is opened when om_cmd_init_streams next resolves the
    // samples, so this command has to come first.
    om_irx_text(a, n, irx.global_name);
}

static void om_cmd_local_dat(const uint16_t *a, int n)
{
    om_irx_text(a, n, irx.level_name);
}

static void om_cmd_pitch_stereo(const uint16_t *a, int)
{
    if (!om_irx_voice_ok(a[0]))
        return;
    om_irx_set_pitch(a[0], a[1]);
    // The pair is a voice and the one after it. The last voice has no neighbour, and writing one
    // would run past saved_pitch.
    if (a[0] != OM_IRX_VOICE_MAX)
        om_irx_set_pitch(a[0] + 1, a[1]);
}

static void om_cmd_kill_all(const uint16_t *, int)
{
    // Carried out at the start of the next tick, so commands that follow in the same packet still
    // run and their streams are stopped with the rest.
    irx.stop_all = 1;
}

typedef void (*om_irx_command_fn)(const uint16_t *args, int n);
// By command id; id 8 has no command.
static const om_irx_command_fn om_irx_commands[] = {
    om_cmd_play, om_cmd_stream, om_cmd_volume, om_cmd_pitch, om_cmd_stop, om_cmd_stop_stream,
    om_cmd_transfer, om_cmd_init_spu, nullptr, om_cmd_status, om_cmd_pause, om_cmd_resume,
    om_cmd_init_streams, om_cmd_stream_buffer, om_cmd_write_address, om_cmd_close_stream_buffer,
    om_cmd_stream_limit, om_cmd_start_stereo, om_cmd_cancel_stereo, om_cmd_effects_on, om_cmd_effects_off,
    om_cmd_effect_volume, om_cmd_all_effects_on, om_cmd_all_effects_off, om_cmd_effect_on, om_cmd_effect_off,
    om_cmd_sample, om_cmd_store_local, om_cmd_restore_local, om_cmd_init_local, om_cmd_global_dat,
    om_cmd_local_dat, om_cmd_pitch_stereo, om_cmd_kill_all,
};
static_assert(SDL_arraysize(om_irx_commands) == 34, "commands 0 to 33");

// The packet: a count, then per command its id, n and n argument words.
// A command whose length is negative or runs past the packet ends the walk.
static void om_irx_walk(const uint16_t *w, int words)
{
    int count = (int16_t)w[0];
    if (count <= 0)
        return;
    // Handlers read fixed positions without looking at their count, so the block starts out zeroed
    // instead of holding stray stack contents.
    uint16_t args[OM_IRX_ARGS];
    memset(args, 0, sizeof args);
    int at = 1;
    for (int c = 0; c < count; c++) {
        if (at + 2 > words)
            break;
        int id = w[at], n = (int16_t)w[at + 1];
        // The length is compared with the words left after the header. The packet 1, 9, 1, 5 has
        // one command: id 9 with the single argument 5, which acknowledges slot 5.
        if (n < 0 || words - (at + 2) < n)
            break;
        memcpy(args, w + at + 2, 2 * (size_t)(n < OM_IRX_ARGS ? n : OM_IRX_ARGS));
        if (id < (int)SDL_arraysize(om_irx_commands) && om_irx_commands[id])
            om_irx_commands[id](args, n);
        // Steps over all n words, even those beyond OM_IRX_ARGS that were not copied and those of
        // an id without a handler, so the next command is still found.
        at += n + 2;
    }
}

void om_kasound_rpc(int function, const void *send, int send_size, void *receive, int receive_size)
{
    // The ticks that are due must run before the commands, so that register writes land at the
    // present time and not in the middle of older ticks.
    om_irx_sync();
    if (function == 0 && send && send_size >= 6)
        om_irx_walk((const uint16_t *)send, send_size / 2);
    // The client receives the last status built, whatever the function number was, cut to the size
    // of its buffer.
    if (receive && receive_size > 0)
        memcpy(receive, irx.status, (size_t)(receive_size < OM_IRX_STATUS ? receive_size : OM_IRX_STATUS));
}
