// gamelib/edfile: see edfile.h.
//
// A short read is not reported: bytes past the end of the file are what the
// buffer held (zero for a file shorter than its first block, since the open
// clears it), and the readers trust the counts stored in the data.
#include "gamelib/edfile.h"

#include <string.h>

#include "kacore/kafile.h"

// Buffers sequential file access through one block, for a single open file at a time.
// EdFileSetMedia comes before EdFileOpen, typed reads and writes all pass through EdFileRead and
// EdFileWrite, and EdFileClose writes out the unfinished last block. Reading and writing share the
// buffer and its pointer, so an open file is used in one direction only.
uint8_t edfile_buffer[EDFILE_BLOCK];
// When reading, the offset of the next unread byte; when writing, the number of bytes still
// waiting. It stays below EDFILE_BLOCK between calls.
int32_t edfile_buffer_pointer;
int32_t edfile_handle = -1;
int32_t edfile_write_flag;
int32_t edfile_media;
uint8_t edfile_lock[8];

static bool edfile_live(void)
{
    return edfile_handle != -1 && edfile_media == EDFILE_MEDIA_ENGINE;
}

void EdFileSetMedia(int media)
{
    edfile_media = media;
}

void EdFileResetBuffers(void)
{
    memset(edfile_buffer, 0, sizeof edfile_buffer);
    edfile_buffer_pointer = 0;
    memset(edfile_lock, 0, sizeof edfile_lock);
}

void EdFileFillBuffer(void)
{
    if (!edfile_live())
        return;
    KaFileRead(edfile_handle, edfile_buffer, EDFILE_BLOCK);
    edfile_buffer_pointer = 0;
}

// Writes only the waiting bytes and rewinds, so a following close does not write them again.
void EdFileFlushBuffer(void)
{
    if (!edfile_live() || edfile_buffer_pointer <= 0)
        return;
    KaFileWrite(edfile_handle, edfile_buffer, edfile_buffer_pointer);
    edfile_buffer_pointer = 0;
}

int EdFileOpen(const char *name, int mode)
{
    // Tested before the reset, so a refused second open leaves the current file's buffered data
    // intact.
    if (edfile_handle != -1)
        return 0;
    EdFileResetBuffers();
    edfile_write_flag = 0;
    if (edfile_media != EDFILE_MEDIA_ENGINE)
        return 0;
    int h;
    if (mode == EDFILE_READ) {
        h = KaFileOpen(name, 0);
        // KaFileOpen signals failure with 0, while a closed edfile_handle is -1.
        if (h == 0)
            return 0;
        edfile_handle = h;
        // The first block is loaded here because EdFileRead copies before it refills.
        KaFileRead(h, edfile_buffer, EDFILE_BLOCK);
        edfile_buffer_pointer = 0;
        return 1;
    }
    if (mode != EDFILE_WRITE)
        return 0;
    edfile_write_flag = 1;
    h = KaFileOpen(name, 1);
    if (h == 0)
        return 0;
    edfile_handle = h;
    return 1;
}

int EdFileClose(void)
{
    if (edfile_handle == -1)
        return 0;
    // The flag matters because the pointer is usually above 0 after reading too, and those bytes
    // must not be written back.
    if (edfile_write_flag && edfile_buffer_pointer > 0) {
        if (edfile_media != EDFILE_MEDIA_ENGINE)
            return 0;
        KaFileWrite(edfile_handle, edfile_buffer, edfile_buffer_pointer);
        edfile_buffer_pointer = 0;
    }
    if (edfile_media != EDFILE_MEDIA_ENGINE)
        return 0;
    KaFileClose(edfile_handle);
    edfile_media = 0;
    edfile_handle = -1;
    return 1;
}

// Splits a request at block ends: with 2 bytes left, a 4-byte integer takes those 2, refills, and
// takes 2 more. A length of 0 or less copies nothing.
void EdFileRead(void *dest, int length)
{
    uint8_t *d = (uint8_t *)dest;
    while (length > 0) {
        int n = EDFILE_BLOCK - edfile_buffer_pointer;
        if (n > length)
            n = length;
        memcpy(d, edfile_buffer + edfile_buffer_pointer, (size_t)n);
        d += n;
        length -= n;
        edfile_buffer_pointer += n;
        // The refill is eager: a value that ends the block leaves the next
        // block loaded.
        if (edfile_buffer_pointer >= EDFILE_BLOCK) {
            if (edfile_live())
                EdFileFillBuffer();
            else
                edfile_buffer_pointer = 0;
        }
    }
}

// A block goes out as soon as it is full, so less than one block ever waits for the flush or
// close. With no live file, full blocks are discarded.
void EdFileWrite(const void *src, int length)
{
    const uint8_t *s = (const uint8_t *)src;
    while (length > 0) {
        int n = EDFILE_BLOCK - edfile_buffer_pointer;
        if (n > length)
            n = length;
        memcpy(edfile_buffer + edfile_buffer_pointer, s, (size_t)n);
        s += n;
        length -= n;
        edfile_buffer_pointer += n;
        if (edfile_buffer_pointer >= EDFILE_BLOCK) {
            if (edfile_live())
                KaFileWrite(edfile_handle, edfile_buffer, EDFILE_BLOCK);
            edfile_buffer_pointer = 0;
        }
    }
}

float EdFileReadFloat(void)
{
    float v;
    EdFileRead(&v, 4);
    return v;
}

int32_t EdFileReadInt(void)
{
    int32_t v;
    EdFileRead(&v, 4);
    return v;
}

uint32_t EdFileReadUnsignedInt(void)
{
    uint32_t v;
    EdFileRead(&v, 4);
    return v;
}

// Zero-extended: the bytes FF FF give 65535, not -1.
int EdFileReadShort(void)
{
    uint16_t v;
    EdFileRead(&v, 2);
    return v;
}

// Also unsigned, so FF gives 255.
int EdFileReadChar(void)
{
    uint8_t v;
    EdFileRead(&v, 1);
    return v;
}

void EdFileWriteFloat(float value)
{
    EdFileWrite(&value, 4);
}

void EdFileWriteInt(int32_t value)
{
    EdFileWrite(&value, 4);
}

void EdFileWriteUnsignedInt(uint32_t value)
{
    EdFileWrite(&value, 4);
}

// Keeps the low 16 bits: -1 is stored as FF FF and reads back as 65535.
void EdFileWriteShort(int value)
{
    uint16_t v = (uint16_t)value;
    EdFileWrite(&v, 2);
}

// Keeps the low 8 bits, so 300 is stored as 44.
void EdFileWriteChar(int value)
{
    uint8_t v = (uint8_t)value;
    EdFileWrite(&v, 1);
}
