// Fuzzes the bounded RNC decoder: separate buffers of exact sizes (so ASan
// sees any overrun), and the in-place layout where the stream lies at the
// end of the output buffer. Where the checked decoder accepts a stream, the
// engine's unchecked decoder must give the same bytes.
//
// Input: two bytes of output room (little-endian), one mode byte, then the
// stream.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kacore/kafile.h"
#include "kacore/rnc.h"
#include "port/data/om_rnc.h"

// KaPPGetSize's and KaPPLoadBuffer's file and load calls, linked but never
// reached here; the decoders are linked without the runtime, so their load
// table is defined here.
#include "port/host/om_services.h"
int KaFileOpenSize(int) { return 0; }
int KaFileRead(int, void *, int) { return 0; }
int KaFileSeek(int, int, int) { return 0; }
static int load_packed(int, int, void *, int) { return 0; }
// The GNU spelling, part of the function's type as the table's slot needs.
__attribute__((noreturn)) static void load_fail(const char *, unsigned, unsigned) { abort(); }
om_archive_services_s om_archive_services = [] {
    om_archive_services_s t = {};
    t.load_packed = load_packed;
    t.load_fail = load_fail;
    return t;
}();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    size_t room = data[0] | (size_t)data[1] << 8;
    bool in_place = data[2] & 1;
    const uint8_t *stream = data + 3;
    size_t n = size - 3;

    if (!in_place) {
        uint8_t *in = (uint8_t *)malloc(n ? n : 1);
        uint8_t *out = (uint8_t *)malloc(room ? room : 1);
        memcpy(in, stream, n);
        int r = om_rnc_unpack(in, in + n, out, out + room);
        if (r != -1 && (r < 0 || (size_t)r > room))
            abort();
        if (r >= 0) {
            // The engine decoder reads the same codes and stops at the same
            // end mark: same bytes, no wider reach.
            uint8_t *file = (uint8_t *)malloc(OM_RNC_HEADER_SIZE + n);
            memset(file, 0, OM_RNC_HEADER_SIZE);
            memcpy(file + OM_RNC_HEADER_SIZE, stream, n);
            uint8_t *out2 = (uint8_t *)malloc(r ? (size_t)r : 1);
            KaPPUnpack(file, out2);
            if (memcmp(out, out2, (size_t)r) != 0)
                abort();
            free(out2);
            free(file);
        }
        free(out);
        free(in);
    } else {
        size_t total = room + OM_RNC_INPLACE_SLACK;
        if (n > total)
            return 0;
        uint8_t *buf = (uint8_t *)malloc(total);
        memset(buf, 0, total);
        memcpy(buf + total - n, stream, n);
        int r = om_rnc_unpack(buf + total - n, buf + total, buf, buf + room);
        if (r != -1 && (r < 0 || (size_t)r > room))
            abort();
        free(buf);
    }
    return 0;
}
