// The level-object file reader: one open file at a time, moved between the
// file and a 4096-byte buffer in whole blocks, handing out little-endian
// values that may start at any byte and straddle two blocks. The editors'
// save half (writing) shares the buffer.
#pragma once

#include <stdint.h>

enum {
    EDFILE_BLOCK = 4096,
    EDFILE_MEDIA_ENGINE = 1, // the engine file layer; any other value is no media
    EDFILE_READ = 0,
    EDFILE_WRITE = 1,
};

extern uint8_t edfile_buffer[EDFILE_BLOCK];
extern int32_t edfile_buffer_pointer;
extern int32_t edfile_handle; // -1 while no file is open
extern int32_t edfile_write_flag;
extern int32_t edfile_media;
extern uint8_t edfile_lock[8];

// EdFileClose resets the media select: every open is preceded by
// EdFileSetMedia(EDFILE_MEDIA_ENGINE).
void EdFileSetMedia(int media);
int EdFileOpen(const char *name, int mode);
int EdFileClose(void);
void EdFileRead(void *dest, int length);
void EdFileWrite(const void *src, int length);
float EdFileReadFloat(void);
int32_t EdFileReadInt(void);
uint32_t EdFileReadUnsignedInt(void);
int EdFileReadShort(void); // zero-extended
int EdFileReadChar(void);  // 0..255
void EdFileWriteFloat(float value);
void EdFileWriteInt(int32_t value);
void EdFileWriteUnsignedInt(uint32_t value);
void EdFileWriteShort(int value);
void EdFileWriteChar(int value);
void EdFileResetBuffers(void);
void EdFileFillBuffer(void);
void EdFileFlushBuffer(void);
