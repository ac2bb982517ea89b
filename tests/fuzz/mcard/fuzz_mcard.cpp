// Fuzz target of the memory-card writer. The input is a whole card image
// (small cards of a few dozen clusters work best). Whatever its bytes:
// reading never changes the image; a write that reports success leaves a
// card that still opens, whose written files read back as written, whose
// other files read as before, and which a second identical write leaves
// byte for byte the same (a write that loses or moves clusters is not).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/host/sdl3/om_sdl3.h"
#include "port/saves/om_mcard.h"

namespace {

const char fz_folder[] = "BESLES-59147";
const int64_t fz_time = 1700000000ll * 1000000000;

struct fz_file_s {
    const char *folder, *name;
    bool ok, missing;
    std::string bytes;
};

fz_file_s fz_read(const std::vector<uint8_t> &img, const char *folder, const char *name)
{
    fz_file_s f = {folder, name, false, false, {}};
    size_t n = 0;
    uint8_t *b = om_ps2card_file(img.data(), img.size(), folder, name, &n, &f.missing);
    if (b) {
        f.ok = true;
        f.bytes.assign((const char *)b, n);
        SDL_free(b);
    }
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!size || size > (1u << 20))
        return 0;
    std::vector<uint8_t> img(data, data + size);
    std::string icon(100, 'i'), sys(964, 's'), marker(4, '\0'), slots(4144, '\0');
    for (size_t i = 0; i < slots.size(); i++)
        slots[i] = (char)(i * 131 + 7);
    const om_card_file_s files[] = {
        {"tarko.ico", icon.data(), icon.size(), 1},
        {"icon.sys", sys.data(), sys.size(), 1},
        {fz_folder, marker.data(), marker.size(), 1},
        {"BESLES-59147slot00", slots.data(), slots.size(), 0},
        {"empty", "", 0, 0},
    };
    const int count = (int)(sizeof files / sizeof files[0]);

    std::vector<fz_file_s> before;
    for (const om_card_file_s &f : files)
        before.push_back(fz_read(img, fz_folder, f.name));
    before.push_back(fz_read(img, "OTHER", "keep"));
    if (memcmp(img.data(), data, size))
        abort(); // reading wrote to the image

    if (!om_ps2card_put(img.data(), img.size(), fz_folder, files, count, fz_time)) {
        if (!*SDL_GetError())
            abort();
        // The read-back check is the last guard: a card that reaches it is
        // one the writer itself should have refused or written right.
        if (strstr(SDL_GetError(), "back as written"))
            abort();
        return 0;
    }
    om_card_s card;
    if (!om_card_open(&card, img.data(), img.size()))
        abort(); // the write unformatted the card
    om_card_close(&card);
    for (int i = 0; i <= count; i++) {
        const fz_file_s &was = before[i];
        fz_file_s now = fz_read(img, was.folder, was.name);
        std::string want;
        if (i < count && (!files[i].keep || was.missing))
            want.assign((const char *)files[i].data, (size_t)files[i].size);
        else if (was.ok)
            want = was.bytes;
        else
            continue; // a kept file that did not read before
        if (!now.ok || now.bytes != want)
            abort();
    }

    std::vector<uint8_t> once = img;
    if (!om_ps2card_put(img.data(), img.size(), fz_folder, files, count, fz_time) || img != once)
        abort();
    return 0;
}
