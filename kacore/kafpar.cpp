// The engine's text parser. Lines and words longer than their buffers are
// cut (the rest of the line or word is skipped), where the console's parser
// wrote past them.

#include "kacore/kafpar.h"

#include <cstring>

#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/host/om_host.h"
#include "port/host/om_sd.h"

// Reads text from an engine file handle through a buffer in the parser record, gathers one line at
// a time and splits it into words, numbers or commands. Characters flow from the buffer to the
// line, and from the line to the current word, which the number readers and the command lookup
// then use. A line must be fetched before its words are scanned, and a word scanned before it is
// interpreted. The variable here is shared by all parsers, so just the latest word scan can be
// undone.
int old_line_pos;

enum { KAFPAR_END = -1, KAFPAR_LINE_MAX = KAFPAR_LINE_SIZE - 1 };

// The next character of the text (0 to 255), or KAFPAR_END.
static int ka_fetch(kafpar_s *par)
{
    kafparpos_s *pos = &par->position;
    // buffer_end is the file position of the last buffered byte, inclusive. After a first fill of
    // 100 bytes, buffer_start is 0 and buffer_end 99, so position 100 asks for a refill.
    if (pos->read_pos > pos->buffer_end) {
        if (pos->buffer_end + 1 >= par->filesize)
            return KAFPAR_END;
        int last = pos->buffer_end > 0 ? pos->buffer_end : 0;
        int want = par->filesize - last;
        if (want > KAFPAR_BUFFER_SIZE)
            want = KAFPAR_BUFFER_SIZE;
        int got = KaFileRead(par->handle, par->buffer, want);
        if (got <= 0)
            return KAFPAR_END;
        pos->buffer_start = pos->buffer_end + 1;
        pos->buffer_end += got;
    }
    int at = pos->read_pos - pos->buffer_start;
    if (at < 0 || at >= KAFPAR_BUFFER_SIZE)
        return KAFPAR_END;
    pos->read_pos++;
    // The cast keeps bytes of 128 and up positive, so byte 255 can't be taken for KAFPAR_END.
    return (unsigned char)par->buffer[at];
}

static kafpar_s *ka_fpar_make(int handle)
{
    kafpar_s *par = (kafpar_s *)KaMemAllocFn((int)sizeof(kafpar_s), "kafpar.c", __LINE__);
    if (!par)
        return nullptr;
    memset(par, 0, sizeof *par);
    par->handle = handle;
    par->position.read_pos = 0;
    par->position.buffer_start = 0;
    // An empty buffer ends just before position 0, which makes the first fetch read from the file.
    par->position.buffer_end = -1;
    par->position.line_number = -1;
    par->comdepth = -1;
    par->filesize = KaFileOpenSize(handle);
    return par;
}

// The parser takes over the handle it opens here, so pair this with KaFParDestroy, which closes
// it; KaFParClose frees just the record.
kafpar_s *KaFParCreate(const char *name)
{
    int handle = KaFileOpen(name, 0);
    if (!handle)
        return nullptr;
    kafpar_s *par = ka_fpar_make(handle);
    if (!par)
        KaFileClose(handle);
    return par;
}

// The handle stays the caller's, also when the record cannot be had.
kafpar_s *KaFParOpen(int handle)
{
    return ka_fpar_make(handle);
}

void KaFParDestroy(kafpar_s *par)
{
    int handle = par->handle;
    KaMemFreeFn(par, "kafpar.c", __LINE__);
    KaFileClose(handle);
}

void KaFParClose(kafpar_s *par)
{
    KaMemFreeFn(par, "kafpar.c", __LINE__);
}

int KaFParGetLine(kafpar_s *par)
{
    kafparpos_s *pos = &par->position;
    int len = 0;
    pos->line_pos = 0;
    pos->line_number++;
    for (;;) {
        int c = ka_fetch(par);
        if (c == KAFPAR_END || c == 0)
            break;
        if (c == '\r') {
            ka_fetch(par);  // the line feed of a CR LF pair
            c = '\n';
        }
        if (c == '\n') {
            if (len > 0)
                break;
            pos->line_number++;
            continue;
        }
        // A semicolon opens a comment only as the line's first character; after even one space it
        // is ordinary text.
        if (c == ';' && len == 0) {
            for (;;) {
                int d = ka_fetch(par);
                if (d == KAFPAR_END || d == 0 || d == '\n')
                    break;
                if (d == '\r') {
                    ka_fetch(par);
                    break;
                }
            }
            pos->line_pos = 0;
            pos->line_number++;
            continue;
        }
        // A full line drops the rest of its characters.
        if (len < KAFPAR_LINE_MAX)
            par->line[len++] = (char)c;
    }
    par->line[len] = 0;
    return len;
}

static bool ka_separator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

// Scans the next word into par->word; returns its length.
static int ka_scan_word(kafpar_s *par)
{
    kafparpos_s *pos = &par->position;
    // Saved before separators are skipped, so undoing returns to exactly where this scan began.
    old_line_pos = pos->line_pos;
    int n = 0;
    bool quoted = false;
    for (;;) {
        char c = par->line[pos->line_pos];
        if (c == 0)
            break;
        if (!quoted && ka_separator(c)) {
            if (n > 0)
                break;  // the position stays on the separator
            pos->line_pos++;
            continue;
        }
        pos->line_pos++;
        // Quotes are dropped and may hold separators: "a b",c gives the word a b, then c.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (n < KAFPAR_WORD_MAX)
            par->word[n++] = c;
    }
    par->word[n] = 0;
    return n;
}

int KaFParGetWord(kafpar_s *par)
{
    return ka_scan_word(par);
}

// Returns 0 both for a missing word and for one without leading digits; 12ab gives 12.
int KaFParGetInt(kafpar_s *par)
{
    if (!ka_scan_word(par))
        return 0;
    const char *s = par->word;
    // Spaces and tabs can lead a word only when it was quoted.
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    // Wrapping arithmetic: an overlong number gives its low 32 bits instead
    // of undefined behaviour.
    unsigned value = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        value = value * 10u + (unsigned)(*s - '0');
    return (int)(negative ? 0u - value : value);
}

float KaFParGetFloat(kafpar_s *par)
{
    if (!ka_scan_word(par))
        return 0.0f;
    return om_sd_to_f32(om_host_atof(par->word));
}

// Call this before fetching another line, as the saved position belongs to the line that was
// scanned. The text in par->word stays.
int KaFParUnGetWord(kafpar_s *par)
{
    par->position.line_pos = old_line_pos;
    return par->position.line_pos;
}

// Takes from the file stream, not from the current line; 0 stands for both the end and a zero
// byte.
int KaGetChar(kafpar_s *par)
{
    int c = ka_fetch(par);
    return c == KAFPAR_END ? 0 : c;
}

void KaFParGetPos(kafpar_s *par, kafparpos_s *pos)
{
    *pos = par->position;
}

void KaFParSetPos(kafpar_s *par, const kafparpos_s *pos)
{
    kafparpos_s *p = &par->position;
    p->read_pos = pos->read_pos;
    // A line position past the current line's end would scan beyond it.
    int len = (int)strlen(par->line);
    p->line_pos = pos->line_pos < 0 ? 0 : pos->line_pos > len ? len : pos->line_pos;
    if (p->read_pos < p->buffer_start || p->read_pos > p->buffer_end)
        p->buffer_end = p->read_pos - 1;
}

// Stores the pointer without copying, so the table must outlive its time on the stack. Returns the
// new depth, 0 for the first table, or -1 when full.
int KaFParPushCom(kafpar_s *par, kafpcomjmp_s *table)
{
    if (par->comdepth >= KAFPAR_COMSTACK_SIZE - 1)
        return -1;
    par->comstack[++par->comdepth] = table;
    return par->comdepth;
}

int KaFParPopCom(kafpar_s *par)
{
    if (par->comdepth > -1)
        par->comdepth--;
    return par->comdepth;
}

static bool ka_same_word(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// Searches only the top table, ignoring ASCII case, up to the row with a null fname; the first
// match wins.
int KaFParInterpretWord(kafpar_s *par)
{
    if (par->comdepth < 0)
        return 0;
    for (kafpcomjmp_s *row = par->comstack[par->comdepth]; row->fname; row++) {
        if (ka_same_word(row->fname, par->word)) {
            // The row isn't touched after the call, so a handler may push or pop tables.
            row->func(par);
            return 1;
        }
    }
    return 0;
}
