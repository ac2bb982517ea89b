// The driver tick: streams through a double buffer in sound RAM, the
// whole-sample loads of resident effects, stopping, and the synchronous
// start of stereo pairs. Every disc access of a stream waits for the
// client's acknowledgement, as on the console, and every transfer into
// sound RAM takes the console's time through the chip-transfer timer.
#include <stdlib.h>
#include <string.h>

#include "port/sound/om_kasound.h"
#include "port/sound/om_spu2.h"

// Moves sound streams forward one driver tick at a time. A play command only leaves a request in a
// slot; StreamADPCM later turns it into buffer positions, raises the slot as pending and waits for
// the client's acknowledgement before om_irx_refill reads more data. start_mode carries a slot
// from the first fill through key-on to half-by-half refills, and the cdend handlers advance it
// when a read finishes. The steps share irx, where pending, cd_busy, chip_pending and disc_idle
// hold back new work, so a path that ends early must clear what it raised.
static uint32_t om_voice_address(int voice)
{
    return om_spu2_get_addr(om_spu2_voice_code(SD_VA_NAX, voice));
}

static int om_voice_envelope(int voice)
{
    return om_spu2_get_param(om_spu2_voice_code(SD_VP_ENVX, voice));
}

// Data into sound RAM at once; the driver waits the console's time for it.
static void om_irx_to_ram(uint32_t address, const uint8_t *data, uint32_t length)
{
    if (data)
        om_spu2_voice_trans(address, data, length);
    // The timer is set even without data, because its expiry in om_irx_timers is what clears
    // chip_pending. The length counts as 16-bit words: 4096 bytes wait 2048 times
    // OM_CHIP_WORD_CYCLES.
    om_kasound.chip_timer = om_spu2_cycle() + (uint64_t)(length / 2) * OM_CHIP_WORD_CYCLES;
}

// Steps the staging position past one transfer and wraps it at the buffer's end. In a buffer of
// 8192 bytes two steps of 4096 bring fill back to base and fill_room back to 8192; one step of
// 8192 wraps at once.
static void om_irx_advance_fill(om_irx_slot_s *s, uint32_t by)
{
    s->fill += by;
    if (s->fill >= s->base + s->buffer_size) {
        s->fill = s->base;
        s->fill_room = s->buffer_size;
    } else {
        s->fill_room -= by;
    }
}

static int om_irx_record(int id)
{
    // An id of -1 closes the table, so the search ends there, and asking for -1 itself also gives
    // -1.
    for (int i = 0; i < OM_IRX_SAMPLES; i++)
        if (irx.samples[i].id == id || irx.samples[i].id == -1)
            return irx.samples[i].id == -1 ? -1 : i;
    return -1;
}

void om_irx_play_stream(const uint16_t *a)
{
    // One word carries both numbers: 0x0305 is voice 5 in slot 3.
    int voice = a[1] & 0xFF, slot = a[1] >> 8;
    // Stopping comes before the slot search, so the slot that was playing this voice counts as
    // free again and can be chosen.
    StopStream(voice);
    if (slot == OM_IRX_ANY_SLOT) {
        slot = -1;
        for (int i = 0; i < irx.stream_limit; i++)
            if (!irx.slot[i].state) {
                slot = i;
                break;
            }
    }
    if (slot < 0 || slot >= irx.stream_limit)
        return;
    om_irx_slot_s *s = &irx.slot[slot];
    s->request = om_irx_request_s{voice, (int16_t)a[2], (int16_t)a[3], a[0], a[4], a[5], a[6]};
    s->start_mode = a[5] == OM_IRX_WHOLE ? OM_START_WHOLE : OM_START_STREAM;
    s->state = 1;
}

// Turns a request into the slot's read and buffer positions without starting a disc read. A
// whole-sample load gets a temporary buffer and goes to the current write address; a stream uses
// the slot's staging buffer and its own place in sound RAM. Returns the slot, or -1 after freeing
// it when there is no buffer or the file holds nothing past its header.
int StartStream(int slot, int voice, int left, int right, int id, int pitch, int mode, int envelope)
{
    om_irx_slot_s *s = &irx.slot[slot];
    int rec = om_irx_record(id);
    const om_irx_file_s none = {};
    const om_irx_file_s *f = rec >= 0 ? &irx.files[rec] : &none;
    uint8_t *buffer;
    if (mode == OM_IRX_WHOLE) {
        uint32_t size = f->size;
        free(irx.temp);
        irx.temp = (uint8_t *)malloc(size > OM_IRX_HEADER ? size - OM_IRX_HEADER : 1);
        buffer = irx.temp;
        s->transfer_length = size > OM_IRX_HEADER ? size - OM_IRX_HEADER : 0;
        s->buffer_address = irx.write_address;
    } else {
        buffer = s->staging;
        s->transfer_length = s->buffer_size;
        s->buffer_address = s->buffer_ram;
        s->sample_id = id;
    }
    s->envelope = envelope;
    s->half = 0;
    s->left = left;
    s->right = right;
    s->base = s->fill = s->next_data = buffer;
    s->voice = voice;
    s->fill_room = s->buffer_size;
    s->file_pos = OM_IRX_HEADER;
    s->loop_mode = mode == OM_START_STREAM && rec >= 0 ? irx.samples[rec].loop : mode;
    if (mode != OM_IRX_WHOLE) {
        // A pitch of 1 asks for the sample's own rate. 4096 plays at 48000 Hz, so a rate of 24000
        // gives 2048; rates below 11025 are used as the pitch unchanged.
        if (pitch == 1 && rec >= 0) {
            int rate = irx.samples[rec].rate;
            s->pitch = rate < 11025 ? rate : (int)((int64_t)rate * 4096 / 48000);
        } else {
            s->pitch = pitch == 1 ? 0 : pitch;
        }
    }
    s->first_sector = f->first_sector;
    s->file_size = f->size;
    s->found = f->found;
    s->archive = f->archive;
    if (!buffer || f->size <= OM_IRX_HEADER) {
        // The temporary buffer and transfer_busy belong to the load that just failed. If the flag
        // stayed up, om_cmd_transfer would answer busy to later requests.
        if (mode == OM_IRX_WHOLE) {
            free(irx.temp);
            irx.temp = nullptr;
            s->base = s->fill = s->next_data = nullptr;
            irx.transfer_busy = 0;
        }
        s->state = 0;
        return -1;
    }
    s->bytes_left = f->size - OM_IRX_HEADER;
    if (mode != OM_IRX_WHOLE) {
        int rate = rec >= 0 ? irx.samples[rec].rate : 0;
        if (om_irx_skip > 0) {
            // Converts seconds to whole ADPCM blocks of 28 samples in 16 bytes, so playback starts
            // on a block boundary. Two seconds at 22050 Hz are 1575 blocks, or 25200 bytes. A skip
            // at or beyond the end of the data is ignored and the stream starts from its
            // beginning.
            uint32_t skip = (uint32_t)(int64_t)(om_irx_skip * (float)rate / 28) * 16;
            if (skip < f->size - OM_IRX_HEADER) {
                s->file_pos = skip + OM_IRX_HEADER;
                s->bytes_left = f->size - OM_IRX_HEADER - skip;
            }
        }
        if (om_irx_quiet > 0 || om_irx_rise > 0)
            om_spu2_fade_in(voice, (int32_t)(om_irx_quiet * 48000), (int32_t)(om_irx_rise * 48000));
    }
    return slot;
}

// Takes a voice number below 64, or 64 plus a slot number above that: 5 stops the first running
// slot that plays voice 5, 67 stops slot 3. The slot form goes through om_irx_key_off and lets the
// chip run between writes; the voice form does not advance the chip.
void StopStream(int x)
{
    if (x < 64) {
        for (om_irx_slot_s &s : irx.slot)
            if (s.state && s.voice == x) {
                s.state = 0;
                s.start_mode = OM_START_STOPPED;
                if (x >= 0 && x <= OM_IRX_VOICE_MAX) {
                    // Going through om_irx_set_pitch also zeroes the saved pitch, so a later
                    // resume cannot set the stopped voice moving again.
                    om_irx_set_pitch(x, 0);
                    om_spu2_set_switch(SD_S_KOFF | x / 24, 1u << x % 24);
                    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, x), 0x1FC0);
                    om_spu2_set_switch(SD_S_KOFF | x / 24, 1u << x % 24);
                    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, x), 0x1FC0);
                    irx.key_status[x] = 0;
                }
                return;
            }
        return;
    }
    int n = x & 63;
    if (n > OM_IRX_VOICE_MAX)
        return;
    om_irx_slot_s *s = &irx.slot[n];
    if (!s->state)
        return;
    s->state = 0;
    s->start_mode = OM_START_STOPPED;
    if (s->voice >= 0 && s->voice <= OM_IRX_VOICE_MAX) {
        om_irx_set_pitch(s->voice, 0);
        om_irx_key_off(s->voice, 200);
        irx.key_status[s->voice] = 0;
    }
}

// --- read handlers ---------------------------------------------------------

// The loop flags of a stream's buffer: the first half starts the loop and
// the second half's last block jumps back to the buffer's start.
static void om_irx_half_flags(uint8_t *half, uint32_t size, int which)
{
    if (size < 32)
        return;
    // Byte 1 of each 16-byte block holds its flags: 4 marks the loop start, 2 repeat and 1 the
    // end. With a half of 32 bytes the second block is also the last, so the last block's flag has
    // to be written last.
    half[1] = which == 0 ? 6 : 2;
    half[16 + 1] = 2;
    half[size - 16 + 1] = which == 0 ? 2 : 3;
}

// Ends the first read of a stream, which fills the whole buffer, and hands the slot to the key-on
// step. If the sound ended within this read, its own block flags stay in place and OM_HALF_WHOLE
// tells the refill that no further read is needed.
void cdend1(int slot, int)
{
    om_irx_slot_s *s = &irx.slot[slot];
    irx.chip_pending = 1;
    if (s->loop_mode == OM_LOOP_ENDED) {
        om_irx_to_ram(s->buffer_address, s->fill, s->buffer_size);
        s->half = OM_HALF_WHOLE;
        s->start_mode = OM_START_KEY_ON;
        irx.cd_busy = 0;
        irx.chip_pending = 0;
        return;
    }
    if (s->buffer_size >= 32 && s->staging) {
        s->staging[1] = 6;
        s->staging[16 + 1] = 2;
        s->staging[s->buffer_size - 16 + 1] = 3;
    }
    om_irx_to_ram(s->buffer_address, s->next_data, s->buffer_size);
    // Advancing by the full size wraps fill to base, so the read that follows key-on stages data
    // for the first half.
    om_irx_advance_fill(s, s->buffer_size);
    s->next_data = s->fill;
    s->start_mode = OM_START_KEY_ON;
    irx.cd_busy = 0;
}

void cdend3(int slot, int)
{
    // The slot may have been stopped while the read ran. Only one still at key-on moves to
    // streaming; a stopped one keeps its state.
    if (irx.slot[slot].start_mode == OM_START_KEY_ON)
        irx.slot[slot].start_mode = OM_START_STREAMING;
    irx.cd_busy = 0;
}

// half names the half to be refilled next. It changes only once the data for that half is staged,
// and clearing cd_busy then lets the scan look again.
void cdend4(int slot, int)
{
    irx.slot[slot].half = 1;
    irx.cd_busy = 0;
}

void cdend5(int slot, int)
{
    irx.slot[slot].half = 0;
    irx.cd_busy = 0;
}

// Ends a whole-sample load: copies it to sound RAM, releases the slot and the temporary buffer,
// and opens the way for the next transfer command.
void cdend6(int slot, int)
{
    om_irx_slot_s *s = &irx.slot[slot];
    irx.chip_pending = 1;
    // The sample keeps its own block flags.
    om_irx_to_ram(s->buffer_address, s->next_data, s->transfer_length);
    s->state = 0;
    int rec = irx.load_index;
    // The write address moves by the full file size, header included, although the header is not
    // transferred. The load itself used the address that StartStream had stored in buffer_address.
    if (rec >= 0 && rec < OM_IRX_SAMPLES)
        irx.write_address += irx.files[rec].size;
    free(irx.temp);
    irx.temp = nullptr;
    s->base = s->fill = s->next_data = nullptr;
    irx.transfer_busy = 0;
    irx.disc_idle = 1;
}

// --- the refill ----------------------------------------------------------

static void om_irx_refill(int n)
{
    om_irx_slot_s *s = &irx.slot[n];
    if (!s->state)
        return;
    // Stays raised until the read's handler clears it; the paths below that start no read must
    // clear it themselves, or the scan would stop running.
    irx.cd_busy = 1;
    switch (s->start_mode) {
    case OM_START_STREAM:
        LoadDataFromDisk(n, s->buffer_size, cdend1);
        break;
    case OM_START_KEY_ON:
        // The start address, pitch and envelope must be in the voice before key-on, which starts
        // it from those registers.
        SetVoiceData(s->voice, s->pitch, s->left, s->right, s->buffer_address, s->envelope);
        if (s->voice >= 0 && s->voice <= OM_IRX_VOICE_MAX) {
            om_irx_key_on(s->voice);
            irx.key_status[s->voice] = 1;
        }
        if (s->half == OM_HALF_WHOLE) {
            s->start_mode = OM_START_STREAMING;
            irx.cd_busy = 0;
        } else {
            LoadDataFromDisk(n, s->half_size, cdend3);
        }
        break;
    case OM_START_STREAMING: {
        irx.chip_pending = 1;
        int which = s->half & 1;
        // The half being written is the one the voice has just left. With a buffer at 0x5000 and
        // halves of 0x2000, half 0 goes to 0x5000 and half 1 to 0x7000.
        uint32_t at = s->buffer_address + (uint32_t)which * s->half_size;
        if (s->loop_mode == OM_LOOP_ENDED) {
            om_irx_to_ram(at, s->fill, s->half_size);
            s->half = which ^ 1;
            irx.cd_busy = 0;
            irx.chip_pending = 0;
            break;
        }
        if (s->fill)
            om_irx_half_flags(s->fill, s->half_size, which);
        om_irx_to_ram(at, s->fill, s->half_size);
        om_irx_advance_fill(s, s->half_size);
        s->next_data = s->fill;
        if (s->loop_mode == OM_LOOP_ENDED) {
            s->half = which ^ 1;
            irx.cd_busy = 0;
        } else {
            LoadDataFromDisk(n, s->half_size, which == 0 ? cdend4 : cdend5);
        }
        break;
    }
    default:
        break;
    }
}

// --- the tick ------------------------------------------------------------

static void om_irx_stop_all(void)
{
    irx.cd.state = 0;
    irx.disc_idle = 1;
    irx.disc_ready = 0;
    irx.ack = OM_IRX_NO_ACK;
    irx.chip_pending = 0;
    irx.cd_busy = 0;
    irx.pending = -1;
    for (int i = 0; i < OM_IRX_VOICES; i++) {
        irx.slot[i].state = 0;
        irx.slot[i].start_mode = OM_START_STOPPED;
        irx.slot[i].env_level = 0;
        om_irx_set_pitch(i, 0);
        // The chip runs on between the writes, so each register change takes effect before the
        // next one arrives.
        om_spu2_run_to(om_spu2_cycle() + OM_IRX_STOP_WAIT);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, i), 0x1FC0);
        om_spu2_run_to(om_spu2_cycle() + OM_IRX_STOP_WAIT);
        om_spu2_set_switch(SD_S_KOFF | i / 24, 1u << i % 24);
        om_spu2_run_to(om_spu2_cycle() + OM_IRX_STOP_WAIT);
        irx.key_status[i] = 0;
    }
    irx.result = 0;
    irx.transfer_busy = 0;
    irx.stop_all = 0;
    irx.stereo = irx.stereo_a = irx.stereo_b = irx.stereo_pitch = 0;
}

static bool om_irx_streaming_voice(int voice)
{
    for (const om_irx_slot_s &s : irx.slot)
        if (s.state && s.start_mode == OM_START_STREAMING && s.voice == voice)
            return true;
    return false;
}

static bool om_irx_free_to_look(void)
{
    return !irx.chip_pending && irx.disc_idle && irx.pending < 0;
}

static void om_irx_scan_slot(int i)
{
    om_irx_slot_s *s = &irx.slot[i];
    // Once a slot waits for the client, a disc read runs or a transfer into
    // sound RAM is under way, the rest of the scan waits for a later tick;
    // an ended voice among them is freed then.
    if (!s->state || !om_irx_free_to_look())
        return;
    switch (s->start_mode) {
    case OM_START_STREAM: {
        const om_irx_request_s &r = s->request;
        if (StartStream(i, r.voice, r.left, r.right, r.id, r.pitch, r.mode, r.envelope) >= 0) {
            if (s->voice >= 0 && s->voice <= OM_IRX_VOICE_MAX)
                irx.key_status[s->voice] = 2;
            irx.pending = i;
            // Nothing is moving into sound RAM yet, but the raised flag keeps the whole-sample
            // loads of step 7 from starting ahead of this stream's first read.
            irx.chip_pending = 1;
        }
        break;
    }
    case OM_START_KEY_ON:
        irx.pending = i;
        break;
    case OM_START_STREAMING: {
        uint32_t mid = s->buffer_address + s->half_size;
        // The half that is due can be overwritten only after the voice has left it: half 0 once
        // the play address is past the middle, half 1 once it has wrapped below it.
        if ((s->half == 1 && s->play_address < mid) || (s->half == 0 && s->play_address > mid))
            irx.pending = i;
        // An envelope of zero means the voice has ended. If the slot was made pending just above,
        // step 4 of the next tick withdraws that request.
        if (s->voice >= 0 && s->voice <= OM_IRX_VOICE_MAX && om_voice_envelope(s->voice) == 0) {
            om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, s->voice), 0);
            om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, s->voice), 0);
            om_spu2_set_switch(SD_S_KOFF | s->voice / 24, 1u << s->voice % 24);
            s->state = 0;
        }
        break;
    }
    default:
        break;
    }
}

void StreamADPCM(void)
{
    // 1. Stop all, or the stereo start.
    if (irx.stop_all) {
        om_irx_stop_all();
    } else if (irx.stereo && om_irx_streaming_voice(irx.stereo_a) && om_irx_streaming_voice(irx.stereo_b)) {
        // Both pitches are written without the chip running in between, so the two voices change
        // speed at the same cycle. The request waits until both are streaming.
        if (irx.stereo_a <= OM_IRX_VOICE_MAX)
            om_irx_set_pitch(irx.stereo_a, irx.stereo_pitch);
        if (irx.stereo_b <= OM_IRX_VOICE_MAX)
            om_irx_set_pitch(irx.stereo_b, irx.stereo_pitch);
        irx.stereo = 0;
    }
    // 2. Where the voices are.
    for (om_irx_slot_s &s : irx.slot)
        if (s.state && s.voice >= 0 && s.voice <= OM_IRX_VOICE_MAX) {
            s.play_address = om_voice_address(s.voice);
            s.env_level = om_voice_envelope(s.voice);
        }
    // 3. The disc.
    if (irx.disc_ready)
        om_irx_disc_ready();
    // 4. A pending slot that went idle.
    if (irx.pending >= 0 && !irx.slot[irx.pending].state) {
        irx.pending = -1;
        irx.ack = OM_IRX_NO_ACK;
    }
    // 5. The acknowledged refill, or 6. the scan.
    if (irx.pending >= 0 && irx.ack == irx.pending && irx.stamp == irx.refills) {
        // The stamp must still equal the refill counter, which moves on below, so one
        // acknowledgement pays for one refill and the next needs a fresh scan.
        om_irx_refill(irx.pending);
        irx.pending = -1;
        irx.ack = OM_IRX_NO_ACK;
        irx.refills++;
    } else if (!irx.cd_busy) {
        irx.stamp = irx.refills;
        int limit = irx.stream_limit;
        // The first slot in need takes the single pending place, so the direction turns every
        // tick: with four slots 0, 1, 2, 3, then 3, 2, 1, 0.
        for (int k = 0; k < limit; k++)
            om_irx_scan_slot(irx.scan_down ? limit - 1 - k : k);
    }
    // 7. Whole-sample loads.
    for (int i = 0; i < irx.stream_limit; i++) {
        om_irx_slot_s *s = &irx.slot[i];
        // These loads look at neither pending nor the acknowledgement; an idle disc and chip are
        // enough.
        if (irx.chip_pending || !irx.disc_idle)
            break;
        if (s->state != 1 || s->start_mode != OM_START_WHOLE)
            continue;
        const om_irx_request_s &r = s->request;
        if (StartStream(i, r.voice, r.left, r.right, r.id, r.pitch, OM_IRX_WHOLE, r.envelope) >= 0)
            LoadDataFromDisk(i, s->transfer_length, cdend6);
    }
    // 8.
    irx.scan_down ^= 1;
}
