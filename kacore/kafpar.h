// The engine's line-oriented text parser: a file streamed in 4 KB chunks,
// returned line by line without comment and empty lines, split into words,
// and words dispatched to handlers through a stack of command tables.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

enum {
    KAFPAR_BUFFER_SIZE = 4096,
    KAFPAR_LINE_SIZE = 257,  // 256 characters and the terminator
    KAFPAR_WORD_SIZE = 257,  // 255 characters are kept, see KaFParGetWord
    KAFPAR_WORD_MAX = 255,
    KAFPAR_COMSTACK_SIZE = 8,
};

// The parser's records. Console-memory layouts: each field's console
// offset, then the host offset where it differs.

struct kafparpos_s {
    int32_t line_number;  // 0 of the current line, comment and empty lines counted
    int32_t line_pos;     // 4 where the next word scan starts in the line
    int32_t read_pos;     // 8 file offset of the next character to fetch
    int32_t buffer_start; // 12 file offset of buffer[0]
    int32_t buffer_end;   // 16 file offset of the buffer's last byte
};
OM_LAYOUT(struct kafparpos_s, 20, 4, 20, 4);

struct kafpar_s;

// A command table row; a table ends with a row whose fname is null.
struct kafpcomjmp_s {
    const char *fname;                  // 0 the command word
    void (*func)(struct kafpar_s *par); // 4 (host 8) its handler
};
OM_LAYOUT(struct kafpcomjmp_s, 8, 4, 16, 8);

struct kafpar_s {
    int32_t handle;                                      // 0
    char buffer[KAFPAR_BUFFER_SIZE];                     // 4
    char line[KAFPAR_LINE_SIZE];                         // 4100
    char word[KAFPAR_WORD_SIZE];                         // 4357
    struct kafparpos_s position;                         // 4616
    struct kafpcomjmp_s *comstack[KAFPAR_COMSTACK_SIZE]; // 4636 (host 4640)
    int32_t comdepth;                                    // 4668 (host 4704) top table, -1 when empty
    int32_t filesize;                                    // 4672 (host 4708)
};
OM_LAYOUT(struct kafpar_s, 4676, 4, 4712, 8);

// The line position at which the last word scan of any parser began.
extern int old_line_pos;

kafpar_s *KaFParCreate(const char *name);
kafpar_s *KaFParOpen(int handle);
void KaFParDestroy(kafpar_s *par);
void KaFParClose(kafpar_s *par);
int KaFParGetLine(kafpar_s *par);
int KaFParGetWord(kafpar_s *par);
int KaFParGetInt(kafpar_s *par);
float KaFParGetFloat(kafpar_s *par);
int KaFParUnGetWord(kafpar_s *par);
int KaGetChar(kafpar_s *par);
void KaFParGetPos(kafpar_s *par, kafparpos_s *pos);
void KaFParSetPos(kafpar_s *par, const kafparpos_s *pos);
int KaFParPushCom(kafpar_s *par, kafpcomjmp_s *table);
int KaFParPopCom(kafpar_s *par);
int KaFParInterpretWord(kafpar_s *par);
