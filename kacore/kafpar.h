// The engine's line-oriented text parser: a file streamed in 4 KB chunks,
// returned line by line without comment and empty lines, split into words,
// and words dispatched to handlers through a stack of command tables.
#pragma once

#include <cstddef>

enum {
    KAFPAR_BUFFER_SIZE = 4096,
    KAFPAR_LINE_SIZE = 257,  // 256 characters and the terminator
    KAFPAR_WORD_SIZE = 257,  // 255 characters are kept, see KaFParGetWord
    KAFPAR_WORD_MAX = 255,
    KAFPAR_COMSTACK_SIZE = 8,
};

struct kafparpos_s {
    int line_number;   // 0: of the current line, comment and empty lines counted
    int line_pos;      // 4: where the next word scan starts in the line
    int read_pos;      // 8: file offset of the next character to fetch
    int buffer_start;  // 12: file offset of buffer[0]
    int buffer_end;    // 16: file offset of the buffer's last byte
};
static_assert(sizeof(kafparpos_s) == 20, "parser position is 20 bytes");

struct kafpar_s;

// A command table row; a table ends with a row whose fname is null.
struct kafpcomjmp_s {
    const char *fname;             // 0: the command word
    void (*func)(kafpar_s *par);   // 8: its handler
};
static_assert(sizeof(kafpcomjmp_s) == 16, "command row is 16 bytes");

struct kafpar_s {
    int handle;                                  // 0
    char buffer[KAFPAR_BUFFER_SIZE];             // 4
    char line[KAFPAR_LINE_SIZE];                 // 4100
    char word[KAFPAR_WORD_SIZE];                 // 4357
    kafparpos_s position;                        // 4616
    kafpcomjmp_s *comstack[KAFPAR_COMSTACK_SIZE];// 4640
    int comdepth;                                // 4704: top table, -1 when empty
    int filesize;                                // 4708
};
static_assert(offsetof(kafpar_s, position) == 4616, "kafpar_s position");
static_assert(offsetof(kafpar_s, comstack) == 4640, "kafpar_s comstack");
static_assert(sizeof(kafpar_s) == 4712, "kafpar_s is 4712 bytes on the host");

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
