// Fuzzes the text parser over a memory file of the input, through the engine's
// own file layer and allocator. Lines and words longer than the parser's
// buffers must be cut, never written past.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "kacore/kafile.h"
#include "kacore/kafpar.h"

static int g_hits;
static void on_any(kafpar_s *) { g_hits++; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    // The copy is exactly size bytes long and lives until the function returns, so the memory
    // file's bytes stay in place for as long as the parser reads them.
    std::vector<uint8_t> bytes(data, data + size);
    int h = KaMemFileOpen(bytes.data(), (int)size, 0);
    if (!h)
        return 0;
    kafpar_s *par = KaFParOpen(h);
    if (!par) {
        KaMemFileClose(h);
        return 0;
    }
    kafpcomjmp_s table[] = {{"tex", on_any}, {"WAIT", on_any}, {"", on_any}, {nullptr, nullptr}};
    KaFParPushCom(par, table);
    // Filled once before the first line so that mark holds a real position from the start; the
    // fourth line overwrites it.
    kafparpos_s mark;
    KaFParGetPos(par, &mark);
    for (int lines = 0; lines < 4096 && KaFParGetLine(par); lines++) {
        // A string of KAFPAR_LINE_SIZE - 1 characters still fits, with its terminator in the
        // buffer's last byte.
        if (strlen(par->line) > KAFPAR_LINE_SIZE - 1)
            abort();
        for (int w = 0; w < 300; w++) {
            int len;
            switch ((lines + w) % 4) {
            case 0:
                len = KaFParGetWord(par);
                KaFParInterpretWord(par);
                break;
            case 1:
                KaFParGetInt(par);
                // The number readers' results say nothing about length, so it is measured on the
                // word they leave in the parser.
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
        if (lines == 6 && data[0] & 1)
            KaFParSetPos(par, &mark);
        if (lines % 5 == 4)
            KaGetChar(par);
    }
    KaFParDestroy(par);
    return 0;
}
