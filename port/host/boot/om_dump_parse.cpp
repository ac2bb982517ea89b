// Reading the dump list, the pokes and the --dump-after condition, before the
// game thread starts. Names are looked up in the loaded image's tables, else in
// the program's own.
#include "port/host/boot/om_dump.h"

#include "port/data/om_image.h"
#include "port/host/boot/om_boot.h"
#include "port/host/om_capture.h"
#include "port/host/sdl3/om_sdl3.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns option text into the shared state that om_dump_vblank serves: om_dump_start fills the
// sorted dump list, om_poke_start the pokes, and om_dump_after the condition that anchors the
// list; om_capture_after fills the same kind of condition in om_cap. Each of these clears its own
// part first, so a refused text leaves that part switched off. Addresses in pokes and conditions
// go through om_poke_addr, where 0 means failure, and numbers through read_dec or read_int, which
// move the text pointer only on success.
enum { OM_POKE_ADDR_MAX = 128, OM_DUMP_LINE = 256 };

om_dump_s om_dump = {{0}, 0, 0, nullptr, true, 0, 0, {}, 0, 0, 0, -1, {0}};

int om_dump_cmp(const void *a, const void *b)
{
    int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
    // Compared and not subtracted, as the difference between 2000000000 and -2000000000 does not
    // fit an int.
    return x < y ? -1 : x > y;
}

// A decimal number at *p (optionally signed); false when there is none.
static bool read_dec(const char **p, int32_t *out)
{
    char *end;
    errno = 0;
    long v = strtol(*p, &end, 10);
    // strtol would skip leading blanks, so the first character is tested as well. errno catches
    // overflow of long, and the bounds matter where long is wider than 32 bits.
    if (end == *p || (**p != '-' && **p != '+' && (**p < '0' || **p > '9')) || errno || v < INT32_MIN ||
        v > INT32_MAX)
        return false;
    *out = (int32_t)v;
    *p = end;
    return true;
}

// An integer with an optional base prefix (decimal, 0x hex, leading 0 octal);
// the low 32 bits are kept.
static bool read_int(const char **p, uint32_t *out)
{
    const char *s = *p;
    bool neg = false;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    // The sign is already consumed, so a digit must follow: strtoull would otherwise accept a
    // second sign or blanks. Base 0 reads 010 as 8, and -1 ends up as 0xFFFFFFFF.
    if (*s < '0' || *s > '9')
        return false;
    char *end;
    unsigned long long v = strtoull(s, &end, 0);
    *out = (uint32_t)(neg ? 0 - v : v);
    *p = end;
    return true;
}

bool om_dump_start(const char *list, const char *folder, bool heap)
{
    om_dump.count = om_dump.next = 0;
    SDL_SetAtomicInt(&om_dump.finished, 0);
    om_dump.heap = heap;
    free(om_dump.folder);
    om_dump.folder = nullptr;
    if (!list || !folder)
        return false;
    size_t n = strlen(folder);
    bool sep = n > 0 && folder[n - 1] == '/';
    om_dump.folder = (char *)malloc(n + 2);
    if (!om_dump.folder)
        return false;
    memcpy(om_dump.folder, folder, n);
    if (!sep)
        om_dump.folder[n++] = '/';
    om_dump.folder[n] = 0;
    // The argument is first tried as a file name and read as text only when no such file opens.
    // From a file, just the lines beginning with one of the two words count; in text, the first
    // item that is not a number ends the list, so 60,120,x keeps 60 and 120.
    if (FILE *f = fopen(list, "rb")) {
        char line[OM_DUMP_LINE];
        static const char *const words[] = {"frame ", "vblank "};
        while (fgets(line, sizeof line, f) && om_dump.count < OM_DUMP_LIST_MAX) {
            for (const char *w : words) {
                size_t k = strlen(w);
                if (strncmp(line, w, k) != 0)
                    continue;
                const char *p = line + k;
                int32_t v;
                if (read_dec(&p, &v))
                    om_dump.list[om_dump.count++] = v;
            }
        }
        fclose(f);
    } else {
        const char *p = list;
        int32_t v;
        while (om_dump.count < OM_DUMP_LIST_MAX && read_dec(&p, &v)) {
            om_dump.list[om_dump.count++] = v;
            if (*p != ',')
                break;
            p++;
        }
    }
    // om_dump_vblank walks the list with one forward index and skips a repeat by looking at the
    // entry before it, so ascending order is required.
    qsort(om_dump.list, om_dump.count, sizeof om_dump.list[0], om_dump_cmp);
    return om_dump.count > 0;
}

static bool name_in(const om_image_root_s *roots, uint32_t nroots, const om_data_unit *const *units,
                    uint32_t nunits, const char *name, uint32_t *addr)
{
    for (uint32_t i = 0; i < nroots; i++)
        if (strcmp(roots[i].name, name) == 0) {
            *addr = roots[i].addr;
            return true;
        }
    for (uint32_t u = 0; u < nunits; u++) {
        const om_data_unit *unit = units[u];
        if (!unit)
            continue;
        for (uint32_t j = 0; j < unit->count; j++)
            if (strcmp(unit->objects[j].name, name) == 0) {
                *addr = unit->objects[j].retail_addr;
                return true;
            }
    }
    return false;
}

// The loaded image's names; before the image is built, the program's roots
// and unit data maps.
static bool name_addr(const char *name, uint32_t *addr)
{
    const om_image_tables_s *t = om_image.tables ? om_image.tables : om_boot_image_tables;
    return t && name_in(t->roots, t->nroots, t->units, t->nunits, name, addr);
}

uint32_t om_poke_addr(const char *text, size_t len)
{
    if (len >= OM_POKE_ADDR_MAX)
        return 0;
    char buf[OM_POKE_ADDR_MAX];
    memcpy(buf, text, len);
    buf[len] = 0;
    uint32_t offset = 0;
    if (char *plus = strchr(buf, '+')) {
        *plus = 0;
        const char *p = plus + 1;
        if (*p == '-' || *p == '+' || !read_int(&p, &offset) || *p)
            return 0;
    }
    uint32_t addr = 0;
    // A D_ name is itself an address in hexadecimal and is not looked up. With 0x100+8 the result
    // is 0x108; a base address of 0 is refused whatever the offset.
    if (strncmp(buf, "D_", 2) == 0 || strncmp(buf, "0x", 2) == 0) {
        const char *h = buf + 2;
        char *end;
        if (!*h || strchr("+- ", *h))
            return 0;
        unsigned long long v = strtoull(h, &end, 16);
        if (*end || v > 0xFFFFFFFFu)
            return 0;
        addr = (uint32_t)v;
    } else {
        if (!name_addr(buf, &addr))
            return 0;
    }
    return addr ? addr + offset : 0;
}

bool om_poke_start(const char *text)
{
    om_dump.npokes = 0;
    if (!text || !*text)
        return false;
    const char *p = text;
    for (;;) {
        const char *item = p;
        int32_t vblank;
        uint32_t value;
        // The = is found before the name is parsed, because om_poke_addr needs the length. Since
        // eq must lie beyond the colon, eq - p below cannot be negative.
        const char *eq = strchr(p, '=');
        bool ok = om_dump.npokes < OM_POKE_MAX && read_dec(&p, &vblank) && *p == ':' && eq && eq > p;
        uint32_t addr = 0;
        if (ok) {
            p++;
            addr = om_poke_addr(p, (size_t)(eq - p));
            p = eq + 1;
            ok = addr && read_int(&p, &value) && (*p == ',' || !*p);
        }
        // One bad item discards the whole text, including the items already read. After a comma
        // another item is required, so a trailing comma is refused too.
        if (!ok) {
            fprintf(stderr, "--poke: cannot read \"%s\"\n", item);
            fflush(stderr);
            om_dump.npokes = 0;
            return false;
        }
        om_dump.pokes[om_dump.npokes++] = {vblank, addr, value, 0};
        if (!*p)
            return true;
        p++;
    }
}

// "NAME[+OFFSET]=VALUE", as --poke names a global: false, said for the
// option on the standard error stream, when it cannot be read.
static bool read_condition(const char *option, const char *text, uint32_t *addr, uint32_t *value)
{
    const char *eq = text ? strchr(text, '=') : nullptr;
    *addr = eq ? om_poke_addr(text, (size_t)(eq - text)) : 0;
    const char *p = eq ? eq + 1 : nullptr;
    // A zero address is tested first: without an = sign p is null and must not reach read_int.
    if (!*addr || !read_int(&p, value) || *p) {
        fprintf(stderr, "%s: cannot read \"%s\"\n", option, text ? text : "");
        fflush(stderr);
        return false;
    }
    return true;
}

bool om_dump_after(const char *text)
{
    om_dump.after_addr = 0;
    om_dump.anchor = -1;
    uint32_t addr, value = 0;
    if (!read_condition("--dump-after", text, &addr, &value))
        return false;
    // While after_addr is set, list entries count from the vblank where the condition first held:
    // met at 500, entry 20 is dumped at 520.
    om_dump.after_addr = addr;
    om_dump.after_value = value;
    return true;
}

bool om_capture_after(const char *text)
{
    om_cap.after_addr = 0;
    om_cap.anchored = false;
    uint32_t addr, value = 0;
    if (!read_condition("--capture-after", text, &addr, &value))
        return false;
    om_cap.after_addr = addr;
    om_cap.after_value = value;
    return true;
}
