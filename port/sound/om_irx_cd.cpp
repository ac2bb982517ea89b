// The driver's disc reads: one operation at a time, a seek and then chunks
// of sectors, each completing when the console's drive would have finished
// it, counted in chip cycles. Partial sectors go through a sector buffer; a
// looping file wraps to its first data byte.
#include <string.h>

#include "port/host/om_log.h"
#include "port/sound/om_kasound.h"
#include "port/sound/om_spu2.h"

// Prices a move of the head in chip cycles from where the last operation left it. While idle the
// drive is taken to read on, one sector per OM_CD_AHEAD_EVERY cycles, so a short forward move into
// those sectors is free and *ahead returns how many remain past the target. In the other cases
// *ahead is 0.
uint64_t om_irx_seek_cost(const om_dat_s *archive, uint32_t sector, uint64_t now, uint32_t *ahead)
{
    *ahead = 0;
    if (om_kasound.head_lost || archive != om_kasound.last_archive)
        return OM_CD_FAR_SEEK;
    uint32_t last = om_kasound.last_sector;
    uint32_t d = sector > last ? sector - last : last - sector;
    uint64_t available = (now > om_kasound.last_end ? (now - om_kasound.last_end) / OM_CD_AHEAD_EVERY : 0) + om_kasound.ahead;
    if (d >= OM_CD_NEAR_SECTORS)
        return d > OM_CD_FAR_SECTORS ? OM_CD_FAR_SEEK : OM_CD_SEEK;
    if (sector >= last && available > d) {
        uint64_t cap = OM_CD_AHEAD_MAX;
        *ahead = (uint32_t)((available < cap ? available : cap) - d);
        return 0;
    }
    return OM_CD_NEAR_SEEK;
}

static void om_irx_drive(const om_dat_s *archive, uint32_t sector, uint32_t ahead, uint64_t end)
{
    om_kasound.head_lost = false;
    om_kasound.last_archive = archive;
    om_kasound.last_sector = sector;
    om_kasound.ahead = ahead;
    om_kasound.last_end = end;
    // An end at cycle 0 is stored as 1, so a request never leaves the timer at zero.
    om_kasound.disc_timer = end ? end : 1;
}

// What the drive charges for count sectors from sector now.
static void om_irx_read_time(const om_dat_s *archive, uint32_t sector, uint32_t count)
{
    uint64_t now = om_spu2_cycle();
    uint32_t r;
    uint64_t cost = om_irx_seek_cost(archive, sector, now, &r);
    // Sectors already read ahead are charged at the cheaper rate: with r = 5, a read of 16 pays
    // for 5 cheap and 11 full sectors, while a read of 3 leaves 2 ahead for the next one.
    uint32_t m = count < r ? count : r;
    uint64_t end = now + cost + (uint64_t)m * OM_CD_AHEAD_READ + (uint64_t)(count - m) * OM_CD_SECTOR_READ;
    om_irx_drive(archive, sector + count, r - m, end);
}

// The bytes are in destination on return; only their completion is delayed, through the disc
// timer. A missing archive, a failed seek or a short read gives zeros and still succeeds. Only a
// read error returns 0, and then no drive time has been charged.
int om_irx_cd_read(uint32_t sector, uint32_t count, uint8_t *destination)
{
    om_dat_s *archive = irx.cd.archive;
    int64_t bytes = (int64_t)count * OM_IRX_SECTOR, at = (int64_t)sector * OM_IRX_SECTOR;
    int64_t got = 0;
    if (archive && archive->file && om_vfs_seek(archive->file, at, 0) == at) {
        got = om_vfs_read(archive->file, destination, bytes);
        if (got < 0)
            return 0;
    }
    if (got < bytes)
        memset(destination + got, 0, (size_t)(bytes - got));
    om_irx_read_time(archive, sector, count);
    return 1;
}

// Posts one request and starts only its seek; om_irx_disc_ready then moves the data chunk by
// chunk. A request made while another is running, or with an unlisted loop mode, is dropped
// without calling the handler. A slot that has already ended gets its handler called at once.
void LoadDataFromDisk(int slot, uint32_t length, om_irx_handler_fn handler)
{
    om_irx_slot_s *s = &irx.slot[slot];
    if (s->loop_mode == OM_LOOP_ENDED) {
        irx.cd.slot = slot;
        handler(slot, 1);
        return;
    }
    int completion;
    uint32_t len;
    // A length equal to bytes_left fails this test, so reading exactly to the end takes one of the
    // end-of-file cases.
    if (length < s->bytes_left) {
        completion = OM_CD_END_PLAIN;
        len = length;
    } else if (s->loop_mode == OM_LOOP_LOOPS) {
        completion = OM_CD_END_LOOP;
        len = length;
    } else if (s->loop_mode == OM_IRX_WHOLE) {
        completion = OM_CD_END_PLAIN;
        len = s->bytes_left;
    } else if (s->loop_mode == OM_LOOP_ONCE) {
        completion = OM_CD_END_FILE;
        len = s->bytes_left;
    } else {
        return;
    }
    if (irx.cd.state != 0)
        return;
    om_irx_cd_op_s *op = &irx.cd;
    op->slot = slot;
    op->first_sector = s->first_sector;
    op->file_pos = s->file_pos;
    // dest advances with each chunk, while start keeps the buffer's beginning for the flag patches
    // in cdend10 and cdend12.
    op->dest = op->start = s->fill;
    op->file_size = s->file_size;
    op->to_read = len;
    op->chunk = 0;
    op->bounce = false;
    op->completion = completion;
    op->length = len;
    op->left = s->bytes_left;
    op->handler = handler;
    op->archive = s->archive;
    op->tries = 0;
    op->state = 1;
    irx.disc_idle = 0;
    uint64_t now = om_spu2_cycle();
    uint32_t target = s->first_sector + s->file_pos / OM_IRX_SECTOR, r;
    uint64_t cost = om_irx_seek_cost(s->archive, target, now, &r);
    om_irx_drive(s->archive, target, r, now + cost);
}

void cdend11(void)
{
    om_irx_slot_s *s = &irx.slot[irx.cd.slot];
    s->file_pos += irx.cd.length;
    s->bytes_left -= irx.cd.length;
}

void cdend10(void)
{
    om_irx_slot_s *s = &irx.slot[irx.cd.slot];
    uint32_t left = irx.cd.left, length = irx.cd.length;
    // The file's last two blocks would stop the voice in the middle of the
    // buffer; a looping file goes on past them.
    if (left >= 32) {
        // Byte 1 of a 16-byte block holds its flags, so left - 15 and left - 31 are the flag bytes
        // of the last two blocks before the file's end.
        irx.cd.start[left - 15] = 0;
        irx.cd.start[left - 31] = 0;
    }
    // What was read past the end counts from the first data byte: length 1000 with 400 left
    // resumes 600 bytes into the data. The remainder covers a buffer longer than the whole loop.
    s->file_pos = (length - left) % (s->file_size - OM_IRX_HEADER) + OM_IRX_HEADER;
    s->bytes_left = s->file_size - s->file_pos;
}

void cdend12(void)
{
    om_irx_slot_s *s = &irx.slot[irx.cd.slot];
    uint32_t left = irx.cd.left;
    s->loop_mode = OM_LOOP_ENDED;
    // The voice stops at the end of the file's second-last block.
    if (left >= 32) {
        // 7 sets the end, repeat and loop flags together, making the last block its own loop; 1 is
        // a plain end.
        irx.cd.start[left - 15] = 7;
        irx.cd.start[left - 31] = 1;
    }
}

static void om_irx_complete(void)
{
    switch (irx.cd.completion) {
    case OM_CD_END_LOOP: cdend10(); break;
    case OM_CD_END_PLAIN: cdend11(); break;
    case OM_CD_END_FILE: cdend12(); break;
    default: return;
    }
    // The slot is updated first, so a handler that asks for more data continues from the new
    // position.
    if (irx.cd.handler)
        irx.cd.handler(irx.cd.slot, 1);
}

static const char *om_irx_archive_name(const om_dat_s *archive)
{
    if (archive && archive == irx.global_dat)
        return irx.global_open;
    if (archive && archive == irx.level_dat)
        return irx.level_open;
    return "(no archive)";
}

// Runs when the drive's current step is over: it books the finished chunk, then issues the next
// one. After the seek chunk is still 0, so the first half changes nothing.
void om_irx_disc_ready(void)
{
    om_irx_cd_op_s *op = &irx.cd;
    irx.disc_ready = 0;
    if (op->state == 0) {
        irx.disc_idle = 1;
        return;
    }
    op->state = 2;
    if (op->bounce)
        memcpy(op->dest, op->sector + op->bounce_at, op->chunk);
    op->file_pos += op->chunk;
    op->dest += op->chunk;
    op->to_read -= op->chunk;
    op->chunk = 0;
    op->bounce = false;
    if (op->to_read == 0) {
        // The state must be cleared before the handler runs, or a follow-up LoadDataFromDisk from
        // inside it would be dropped.
        op->state = 0;
        irx.disc_idle = 1;
        om_irx_complete();
        return;
    }
    if (op->file_pos >= op->file_size)
        op->file_pos = OM_IRX_HEADER;
    uint64_t end = (uint64_t)op->file_pos + op->to_read, pos = op->file_pos;
    uint32_t sector = op->first_sector + op->file_pos / OM_IRX_SECTOR, count = 1;
    uint8_t *dst = op->sector;
    // A start inside a sector reads that whole sector into the buffer and takes only the bytes up
    // to the next boundary, the request's end or the file's end, whichever is first.
    if (pos % OM_IRX_SECTOR) {
        uint64_t stop = (pos / OM_IRX_SECTOR + 1) * OM_IRX_SECTOR;
        stop = stop < end ? stop : end;
        stop = stop < op->file_size ? stop : op->file_size;
        op->bounce = true;
        op->bounce_at = (uint32_t)(pos % OM_IRX_SECTOR);
        op->chunk = (uint32_t)(stop - pos);
    } else {
        uint64_t e = end < op->file_size ? end : op->file_size;
        // Whole sectors go straight to dest, and a partial last one is bounced so that nothing is
        // written past the request. With three and a half sectors to go, three are read now and
        // the half at the next tick.
        if (e % OM_IRX_SECTOR && e - pos <= OM_IRX_SECTOR) {
            op->bounce = true;
            op->bounce_at = 0;
            op->chunk = (uint32_t)(e - pos);
        } else {
            op->chunk = (uint32_t)(e / OM_IRX_SECTOR * OM_IRX_SECTOR - pos);
            count = op->chunk / OM_IRX_SECTOR;
            dst = op->dest;
        }
    }
    if (om_irx_cd_read(sector, count, dst)) {
        op->tries = 0;
        return;
    }
    // A chunk whose read fails is read again at the next tick. The console
    // retried for ever, so one unreadable sector hung the client waiting for
    // its sample; after a few tries the chunk reads as zeros, like a short
    // read, and the stream or load goes on.
    if (++op->tries < OM_IRX_READ_TRIES) {
        // With chunk at 0 the next tick copies and advances nothing, and so issues the same read
        // again.
        op->chunk = 0;
        op->bounce = false;
        irx.disc_ready = 1;
        return;
    }
    SDL_LogWarn(OM_LOG_AUDIO, "%s: sectors at byte %llu unreadable after %d tries; they play as silence",
                om_irx_archive_name(op->archive), (unsigned long long)sector * OM_IRX_SECTOR, OM_IRX_READ_TRIES);
    op->tries = 0;
    memset(dst, 0, (size_t)count * OM_IRX_SECTOR);
    // The failed read charged no time, so it is charged here; this also sets the timer for the
    // tick that books the zeroed chunk.
    om_irx_read_time(op->archive, sector, count);
}
