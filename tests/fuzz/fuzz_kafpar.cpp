// Fuzzes the text parser over a file layer of its own that serves the input
// bytes, so the parser is the only code under test. Lines and words longer
// than the parser's buffers must be cut, never written past.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kacore/kafile.h"
#include "kacore/kafpar.h"
#include "kacore/kamem.h"
#include "port/host/om_host.h"
#include "port/host/om_sd.h"

// Serves the fuzz input to the parser as an open file: the KaFile functions below work on g_data,
// g_size and g_pos, which the entry point resets for each input. The entry point then reads line
// by line, pulls words out through four different calls, and aborts if a line or word is longer
// than its limit.
static const uint8_t *g_data;
static size_t g_size, g_pos;

int KaFileOpen(const char *, int) { return 1; }
void KaFileClose(int) {}
int KaFileOpenSize(int) { return (int)g_size; }
int KaFileRead(int, void *dest, int length)
{
    // Clamped to what is left: with 10 bytes, position 8 and length 4, 2 bytes are copied. The
    // subtraction cannot wrap, because g_pos never passes g_size.
    size_t n = g_size - g_pos < (size_t)length ? g_size - g_pos : (size_t)length;
    memcpy(dest, g_data + g_pos, n);
    g_pos += n;
    return (int)n;
}
int KaFileSeek(int, int offset, int origin)
{
    long base = origin == 1 ? (long)g_pos : origin == 2 ? (long)g_size : 0;
    long at = base + offset;
    // A target outside the input leaves the position as it was; the very end is allowed.
    if (at >= 0 && (size_t)at <= g_size)
        g_pos = (size_t)at;
    return (int)g_pos;
}
void *KaMemAllocFn(int size, const char *, int) { return malloc((size_t)size); }
void KaMemFreeFn(void *block, const char *, int) { free(block); }
double om_host_atof(const char *text) { return atof(text); }
float om_sd_to_f32(double a) { return (float)a; }

static int g_hits;
static void on_any(kafpar_s *) { g_hits++; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_data = data;
    g_size = size;
    g_pos = 0;
    kafpar_s *par = KaFParOpen(1);
    kafpcomjmp_s table[] = {{"tex", on_any}, {"WAIT", on_any}, {"", on_any}, {nullptr, nullptr}};
    KaFParPushCom(par, table);
    kafparpos_s mark;
    KaFParGetPos(par, &mark);
    for (int lines = 0; lines < 4096 && KaFParGetLine(par); lines++) {
        if (strlen(par->line) > KAFPAR_LINE_SIZE - 1)
            abort();
        for (int w = 0; w < 300; w++) {
            int len;
            // Adding the line number shifts the pattern, so the first word of successive lines
            // goes through a different call each time.
            switch ((lines + w) % 4) {
            case 0:
                len = KaFParGetWord(par);
                KaFParInterpretWord(par);
                break;
            case 1:
                KaFParGetInt(par);
                len = (int)strlen(par->word);
                break;
            case 2:
                KaFParGetFloat(par);
                len = (int)strlen(par->word);
                break;
            default:
                len = KaFParGetWord(par);
                if (len && w < 2) {
                    KaFParUnGetWord(par);
                    len = KaFParGetWord(par);
                }
            }
            if (len > KAFPAR_WORD_MAX)
                abort();
            if (!len)
                break;
        }
        if (lines == 3)
            KaFParGetPos(par, &mark);
        // The pass counter keeps rising after the rewind, so the jump back to the mark from pass 3
        // happens once at most and cannot loop.
        if (lines == 6 && data[0] & 1)
            KaFParSetPos(par, &mark);
        if (lines % 5 == 4)
            KaGetChar(par);
    }
    KaFParDestroy(par);
    return 0;
}
