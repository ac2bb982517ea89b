// Crash reports. Fatal signals (on an alternate stack, so that a stack
// overflow still gets its first line), aborts and the game thread's fatal
// stop write a short report: what and where, the stack with names from the
// program's own ELF symbol table, the state lines, the renderer's phase, the
// dump written and the log's last lines. Everything from the signal to the
// last line works on static buffers: no allocation, no lock but the report's
// own; the formatter, the module lookup and the date are our own for that
// reason.
#include "port/host/om_crash.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "port/host/om_log.h"

// Prepares ahead of time what a report will need. om_crash_install loads the symbol table, records
// the program's extent and hooks the signals, while setters put the dump folder, outputs, state
// callback and phase into one static record. A fault then passes from om_crash_signal through the
// cause, the stack walk, the dump and om_crash_tail, each line going out as soon as it is
// formatted. The record's buffers are shared, so reports run under om_crash_lock; the signal paths
// keep that lock and restore the previous action, while om_crash_fatal releases it and returns.
enum {
    OM_CRASH_LINE_MAX = 1022,
    OM_CRASH_WHERE_SIZE = 512,
    OM_CRASH_STATE_SIZE = 8192,
    OM_CRASH_TAIL_SIZE = 49152,
    OM_CRASH_CAUSE_SIZE = 96,
    OM_CRASH_FRAMES = 24,
    OM_CRASH_WALK_MAX = 64,
    OM_CRASH_PATH_MAX = 259,
    OM_CRASH_ALT_STACK = 65536,
    OM_CRASH_SYMS_MAX = 16777216,
    OM_CRASH_STRTAB_MAX = 268435455,
    OM_CRASH_SYMS_FIRST = 4096,
    OM_CRASH_NAMES_FIRST = 65536,
    OM_CRASH_SYM_REACH = 1048576,
    OM_CRASH_LOCK_RETRY_MS = 10,
    OM_CRASH_DUMPS_KEPT = 2,
    OM_CRASH_MODULE_NAME = 64,
    OM_CRASH_MAPS_LINE = 1024,
    // A fault this close to the stack pointer is the stack running out.
    OM_CRASH_OVERFLOW_REACH = 65536,
    OM_CRASH_TEST_EXIT = 3,
};

// ---------------------------------------------------------------- dump file
// olmrake-YYYYMMDD-hhmmss.dmp: this header, then stack_size bytes of the
// faulting thread's stack from stack_address up. Registers in the order of
// <sys/ucontext.h>'s gregs (REG_R8 .. REG_CR2).
static const char OM_CRASH_DUMP_MAGIC[8] = {'O', 'M', 'C', 'R', 'A', 'S', 'H', '1'};
// The red zone is the 128 bytes below the stack pointer that x86-64 code may use without moving
// the pointer, so the saved stack begins that far down.
enum { OM_CRASH_DUMP_VERSION = 1, OM_CRASH_DUMP_REGS = 23, OM_CRASH_DUMP_STACK_MAX = 262144, OM_CRASH_RED_ZONE = 128 };
// Written to disk as it lies in memory, so field order and sizes are the file format. The fields
// leave no padding: 23 registers of 8 bytes from 0x38 end at 0xF0, and the two stack fields bring
// the header to 0x100.
struct om_crash_dump_s {
    char magic[8];                       // 0x00 OM_CRASH_DUMP_MAGIC
    uint32_t version;                    // 0x08 OM_CRASH_DUMP_VERSION
    uint32_t header_size;                // 0x0C sizeof(om_crash_dump_s)
    int32_t signal;                      // 0x10 signal number
    int32_t code;                        // 0x14 si_code
    uint64_t address;                    // 0x18 si_addr
    uint64_t time;                       // 0x20 seconds since 1970-01-01 UTC
    uint64_t thread;                     // 0x28 kernel thread id
    uint64_t base;                       // 0x30 the program's load address
    uint64_t regs[OM_CRASH_DUMP_REGS];   // 0x38 general registers
    uint64_t stack_address;              // 0xF0 address of the first stack byte
    uint64_t stack_size;                 // 0xF8 stack bytes after the header
};
static_assert(sizeof(om_crash_dump_s) == 0x100, "dump header layout");
static_assert(NGREG == OM_CRASH_DUMP_REGS, "x86-64 register set");

// Eight bytes per function. The array is sorted by address for om_crash_symbol's binary search;
// the name is an offset, not a pointer, because the name block can move while it grows.
struct om_crash_sym_s {
    uint32_t address; // relative to the program's base
    uint32_t name;    // offset into the names
};

static const int om_crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
enum { OM_CRASH_SIGNALS = sizeof om_crash_signals / sizeof om_crash_signals[0] };

static struct {
    om_crash_sym_s *syms;
    size_t count;
    char *names;
    uintptr_t base;
    uintptr_t lo, hi; // the program's mapped extent
    char module[OM_CRASH_MODULE_NAME];
    struct sigaction previous[OM_CRASH_SIGNALS];
    int fd;
    bool to_stderr;
    om_crash_state_fn state;
    const char *phase;
    int phase_index, phase_count;
    SDL_AtomicInt lock;
    SDL_threadID holder;
    volatile sig_atomic_t test;
    // Ends with a separator, ready for the file name. Empty means that no dumps are written.
    char dump_folder[OM_CRASH_PATH_MAX + 1];
    char dump_shown[OM_CRASH_PATH_MAX + 1];
    char dump_name[64];
    bool dumped;
    long utc_offset;
    bool installed;
    char line[OM_CRASH_LINE_MAX + 2];
    char where[OM_CRASH_WHERE_SIZE];
    char state_text[OM_CRASH_STATE_SIZE];
    char tail[OM_CRASH_TAIL_SIZE];
} om_crash = {};

// Static memory, because after a stack overflow the thread's own stack has no room left for a
// handler.
alignas(16) static char om_crash_alt_stack[OM_CRASH_ALT_STACK];

// ---------------------------------------------------------------- formatting
// A printf subset that touches nothing but the buffer: flags "-0", width and
// precision (digits or *), lengths hh h l ll z j t, conversions d i u x X o c
// s p %.

struct om_crash_out_s {
    char *buf;
    size_t size;
    size_t len;
};

// Drops the character when one byte is left for the terminator, so overlong text is cut and not
// written past the end: a size of 4 holds three characters.
static void om_crash_put(om_crash_out_s *o, char c)
{
    if (o->len + 1 < o->size)
        o->buf[o->len++] = c;
}

static void om_crash_pad(om_crash_out_s *o, char c, int n)
{
    for (int i = 0; i < n; i++)
        om_crash_put(o, c);
}

// Returns the number of characters stored, not the length the full text would have had, as
// vsnprintf does. om_crash_line relies on this when it adds the results up to a position in its
// buffer. A size of 0 writes nothing, not even a terminator.
static size_t om_crash_vformat(char *buf, size_t size, const char *fmt, va_list ap)
{
    om_crash_out_s o = {buf, size, 0};
    if (size == 0)
        return 0;
    for (const char *f = fmt; *f; f++) {
        if (*f != '%') {
            om_crash_put(&o, *f);
            continue;
        }
        f++;
        bool left = false, zero = false;
        for (;; f++) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else if (*f != '+' && *f != ' ' && *f != '#')
                break;
        }
        int width = 0, prec = -1;
        if (*f == '*') {
            width = va_arg(ap, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            f++;
        }
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        if (*f == '.') {
            f++;
            // A dot without digits is precision 0. -1 stands for no precision, and a negative
            // value passed through * counts as none too.
            prec = 0;
            if (*f == '*') {
                prec = va_arg(ap, int);
                f++;
            }
            while (*f >= '0' && *f <= '9')
                prec = prec * 10 + (*f++ - '0');
        }
        // h needs no record, since arguments shorter than int arrive as int. z, j and t are 64
        // bits wide on this platform, like ll.
        int longs = 0;
        for (;; f++) {
            if (*f == 'l')
                longs++;
            else if (*f == 'z' || *f == 'j' || *f == 't')
                longs = 2;
            else if (*f != 'h')
                break;
        }
        // Filled from the last digit to the first. Octal is the longest case, with 22 digits for
        // 64 bits; a pointer takes 16 and the two characters of 0x.
        char digits[24];
        int nd = 0;
        bool negative = false;
        const char *str = nullptr;
        size_t slen = 0;
        switch (*f) {
        case '%':
            om_crash_put(&o, '%');
            continue;
        case 'c':
            digits[0] = (char)va_arg(ap, int);
            str = digits;
            slen = 1;
            break;
        case 's':
            str = va_arg(ap, const char *);
            if (!str)
                str = "(null)";
            // Tests the precision before reading, so %.*s works on text without a terminator at
            // that point, such as one line inside a larger buffer.
            while ((prec < 0 || slen < (size_t)prec) && str[slen])
                slen++;
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'p': {
            unsigned long long v;
            bool is_signed = *f == 'd' || *f == 'i';
            if (*f == 'p')
                v = (uintptr_t)va_arg(ap, void *);
            else if (is_signed) {
                long long s = longs >= 2 ? va_arg(ap, long long) : longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
                negative = s < 0;
                // Negates as unsigned, because the lowest long long has no positive counterpart;
                // this way its magnitude comes out as 2^63.
                v = negative ? 0ULL - (unsigned long long)s : (unsigned long long)s;
            } else {
                v = longs >= 2 ? va_arg(ap, unsigned long long)
                    : longs == 1 ? va_arg(ap, unsigned long)
                                 : va_arg(ap, unsigned int);
            }
            unsigned base = *f == 'o' ? 8 : (*f == 'x' || *f == 'X' || *f == 'p') ? 16 : 10;
            const char *set = *f == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            do {
                digits[nd++] = set[v % base];
                v /= base;
            } while (v);
            if (*f == 'p') {
                digits[nd++] = 'x';
                digits[nd++] = '0';
            }
            break;
        }
        default:
            // An unknown conversion ends the text here: the type of its argument is not known, so
            // later ones could not be fetched. This also catches a % at the very end, where going
            // on would step past the format's terminator.
            return o.len < size ? (buf[o.len] = '\0', o.len) : 0;
        }
        if (str) {
            int pad = width > (int)slen ? width - (int)slen : 0;
            if (!left)
                om_crash_pad(&o, ' ', pad);
            for (size_t i = 0; i < slen; i++)
                om_crash_put(&o, str[i]);
            if (left)
                om_crash_pad(&o, ' ', pad);
        } else {
            int zeros = prec > nd ? prec - nd : 0;
            int body = nd + zeros + (negative ? 1 : 0);
            int pad = width > body ? width - body : 0;
            // Zero padding goes between sign and digits: %05d of -42 has a body of 3, so the 2
            // missing places become zeros and -0042 comes out. A precision or left alignment
            // switches it off, as in C.
            if (zero && !left && prec < 0) {
                zeros += pad;
                pad = 0;
            }
            if (!left)
                om_crash_pad(&o, ' ', pad);
            if (negative)
                om_crash_put(&o, '-');
            om_crash_pad(&o, '0', zeros);
            while (nd > 0)
                om_crash_put(&o, digits[--nd]);
            if (left)
                om_crash_pad(&o, ' ', pad);
        }
    }
    buf[o.len] = '\0';
    return o.len;
}

static size_t om_crash_format(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    size_t n = om_crash_vformat(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

// ---------------------------------------------------------------- output

static void om_crash_writev(int fd, struct iovec *iov, int count)
{
    while (writev(fd, iov, count) < 0 && errno == EINTR) {
    }
}

// One call hands over all pieces of a line together. Both outputs can use the same array, since
// writev leaves it unchanged.
static void om_crash_emit(struct iovec *iov, int count)
{
    if (om_crash.to_stderr)
        om_crash_writev(2, iov, count);
    if (om_crash.fd >= 0)
        om_crash_writev(om_crash.fd, iov, count);
}

// Formats in the shared line buffer, so the reports call it with their lock held. om_crash_where
// has a buffer of its own, which is why its result can be an argument here.
void om_crash_line(const char *fmt, ...)
{
    char *line = om_crash.line;
    Uint64 ms = om_log_ms();
    // At 83456 ms this gives [01:23.456]. Minutes are not wrapped into hours.
    size_t n = om_crash_format(line, OM_CRASH_LINE_MAX + 1, "[%02llu:%02llu.%03llu] ", (unsigned long long)(ms / 60000),
                               (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms % 1000));
    va_list ap;
    va_start(ap, fmt);
    n += om_crash_vformat(line + n, OM_CRASH_LINE_MAX + 1 - n, fmt, ap);
    va_end(ap);
    // Takes the terminator's place. The text ends at 1022 characters at most, so the newline fits
    // even on a line that was cut.
    line[n++] = '\n';
    struct iovec iov = {line, n};
    om_crash_emit(&iov, 1);
}

// ---------------------------------------------------------------- symbols

static bool om_crash_read(int fd, uint64_t offset, void *buf, size_t size)
{
    char *p = (char *)buf;
    while (size > 0) {
        ssize_t r = pread(fd, p, size, (off_t)offset);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        size -= (size_t)r;
        offset += (uint64_t)r;
    }
    return true;
}

static int om_crash_cmp(const void *a, const void *b)
{
    uint32_t x = ((const om_crash_sym_s *)a)->address, y = ((const om_crash_sym_s *)b)->address;
    return x < y ? -1 : x > y;
}

static int om_crash_strcmp(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

// Keeps the program's functions from its .symtab: name, and address
// relative to the load address (a position-independent program's symbol
// values are those offsets already).
static void om_crash_symbols(int fd)
{
    Elf64_Ehdr eh;
    // A mismatch leaves the table empty, and reports then show module and offset instead of
    // function names.
    if (!om_crash_read(fd, 0, &eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0)
        return;
    Elf64_Shdr *sh = (Elf64_Shdr *)malloc(sizeof(Elf64_Shdr) * eh.e_shnum);
    Elf64_Sym *syms = nullptr;
    char *strtab = nullptr;
    om_crash_sym_s *keep = nullptr;
    char *names = nullptr;
    // Everything down to count and strsize is declared before the first goto, since C++ does not
    // allow a jump over an initialised variable.
    size_t kept = 0, cap = OM_CRASH_SYMS_FIRST, names_len = 0, names_cap = OM_CRASH_NAMES_FIRST;
    const Elf64_Shdr *symtab = nullptr;
    uint64_t count = 0, strsize = 0;
    if (!sh || !om_crash_read(fd, eh.e_shoff, sh, sizeof(Elf64_Shdr) * eh.e_shnum))
        goto done;
    for (int i = 0; i < eh.e_shnum && !symtab; i++)
        if (sh[i].sh_type == SHT_SYMTAB && sh[i].sh_link < eh.e_shnum)
            symtab = &sh[i];
    if (!symtab)
        goto done;
    count = symtab->sh_size / sizeof(Elf64_Sym);
    strsize = sh[symtab->sh_link].sh_size;
    if (count == 0 || count > OM_CRASH_SYMS_MAX || strsize < 1 || strsize > OM_CRASH_STRTAB_MAX)
        goto done;
    syms = (Elf64_Sym *)malloc(count * sizeof(Elf64_Sym));
    strtab = (char *)malloc(strsize);
    keep = (om_crash_sym_s *)malloc(cap * sizeof *keep);
    names = (char *)malloc(names_cap);
    if (!syms || !strtab || !keep || !names || !om_crash_read(fd, symtab->sh_offset, syms, count * sizeof *syms) ||
        !om_crash_read(fd, sh[symtab->sh_link].sh_offset, strtab, strsize))
        goto done;
    // The file decides what the table's last byte is; forcing a terminator keeps strlen inside the
    // block for any st_name below strsize.
    strtab[strsize - 1] = '\0';
    for (uint64_t i = 0; i < count; i++) {
        const Elf64_Sym &s = syms[i];
        // Keeps functions defined in an executable section. The e_shnum test also drops special
        // section indexes, which lie beyond the table, and the last test makes sure that the
        // address fits its 32-bit field.
        if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_shndx >= eh.e_shnum ||
            !(sh[s.st_shndx].sh_flags & SHF_EXECINSTR) || s.st_name >= strsize || s.st_value > UINT32_MAX)
            continue;
        const char *name = strtab + s.st_name;
        size_t len = strlen(name);
        if (len == 0 || name[0] == '.')
            continue;
        if (kept == cap) {
            om_crash_sym_s *grown = (om_crash_sym_s *)realloc(keep, cap * 2 * sizeof *keep);
            if (!grown)
                goto done;
            keep = grown;
            cap *= 2;
        }
        while (names_len + len + 1 > names_cap) {
            char *grown = (char *)realloc(names, names_cap * 2);
            if (!grown)
                goto done;
            names = grown;
            names_cap *= 2;
        }
        keep[kept].address = (uint32_t)s.st_value;
        keep[kept].name = (uint32_t)names_len;
        memcpy(names + names_len, name, len + 1);
        names_len += len + 1;
        kept++;
    }
    if (kept > 1)
        qsort(keep, kept, sizeof *keep, om_crash_cmp);
    // Ownership passes to the static record, which keeps the arrays for later reports. Clearing
    // the locals stops the shared exit below from freeing them; on an earlier exit it frees
    // whatever had been allocated.
    om_crash.syms = keep;
    om_crash.names = names;
    om_crash.count = kept;
    keep = nullptr;
    names = nullptr;
done:
    free(sh);
    free(syms);
    free(strtab);
    free(keep);
    free(names);
}

static int om_crash_program(struct dl_phdr_info *info, size_t, void *)
{
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD)
            continue;
        uintptr_t a = info->dlpi_addr + p.p_vaddr;
        if (a < lo)
            lo = a;
        if (a + p.p_memsz > hi)
            hi = a + p.p_memsz;
    }
    om_crash.base = info->dlpi_addr;
    om_crash.lo = lo;
    om_crash.hi = hi;
    return 1; // the first object is the program itself
}

const char *om_crash_symbol(uintptr_t address, uintptr_t *offset)
{
    if (om_crash.count == 0 || address < om_crash.base)
        return nullptr;
    uintptr_t off = address - om_crash.base;
    // Counts the symbols at or below the offset; the last of them is the candidate. With symbols
    // at 0x100 and 0x200, offset 0x150 ends with lo = 1, so entry 0 is taken and the distance is
    // 0x50.
    size_t lo = 0, hi = om_crash.count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (om_crash.syms[mid].address <= off)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return nullptr;
    const om_crash_sym_s &s = om_crash.syms[lo - 1];
    // Symbol sizes are not kept, so distance is the test: beyond 1 MiB the address is not credited
    // to the function before it.
    if (off - s.address > OM_CRASH_SYM_REACH)
        return nullptr;
    if (offset)
        *offset = off - s.address;
    return om_crash.names + s.name;
}

// ---------------------------------------------------------------- modules
// The mapping that holds an address, read from /proc/self/maps with plain
// system calls (the loader's own lists need its lock).

struct om_crash_map_s {
    uintptr_t start, end, base;
    char name[OM_CRASH_MODULE_NAME];
};

static uintptr_t om_crash_hex(const char **p)
{
    uintptr_t v = 0;
    for (;; (*p)++) {
        char c = **p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return v;
        v = v * 16 + (uintptr_t)d;
    }
}

static const char *om_crash_basename(const char *path)
{
    const char *b = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            b = p + 1;
    return b;
}

// One line: "start-end perms offset dev inode path".
static bool om_crash_map_line(const char *line, uintptr_t address, uintptr_t *file_base, char *file, size_t file_size,
                              om_crash_map_s *out)
{
    const char *p = line;
    uintptr_t start = om_crash_hex(&p);
    if (*p++ != '-')
        return false;
    uintptr_t end = om_crash_hex(&p);
    int field = 0;
    uintptr_t offset = 0;
    while (*p && field < 4) { // perms, offset, dev, inode
        while (*p == ' ')
            p++;
        if (field == 1)
            offset = om_crash_hex(&p);
        while (*p && *p != ' ')
            p++;
        field++;
    }
    while (*p == ' ')
        p++;
    const char *path = p;
    // A named mapping with offset 0 is taken as the beginning of a file's image. Its path and
    // start are kept across calls, because later lines of the same file need them.
    if (offset == 0 && *path) {
        *file_base = start;
        size_t n = strlen(path);
        if (n >= file_size)
            n = file_size - 1;
        memcpy(file, path, n);
        file[n] = '\0';
    }
    if (address < start || address >= end)
        return false;
    out->start = start;
    out->end = end;
    // Uses the file's first mapping when the path matches. Start minus offset can differ from it:
    // a segment at base + 0x3000 with file offset 0x2000 would give base + 0x1000. That form
    // serves for mappings with no such first line.
    out->base = *path && strcmp(path, file) == 0 ? *file_base : start - offset;
    size_t n = strlen(om_crash_basename(path));
    if (n >= sizeof out->name)
        n = sizeof out->name - 1;
    memcpy(out->name, om_crash_basename(path), n);
    out->name[n] = '\0';
    return true;
}

static bool om_crash_map(uintptr_t address, om_crash_map_s *out)
{
    // Static, so that these 6 KiB do not come out of the handler's 64 KiB stack. Calls must not
    // overlap, which the report lock ensures.
    static char block[4096];
    static char line[OM_CRASH_MAPS_LINE];
    static char file[OM_CRASH_MAPS_LINE];
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t len = 0;
    uintptr_t file_base = 0;
    file[0] = '\0';
    bool found = false;
    for (;;) {
        ssize_t r = read(fd, block, sizeof block);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        // A line may straddle two blocks: line and len live across reads, and a line is parsed
        // when its newline arrives.
        for (ssize_t i = 0; i < r && !found; i++) {
            if (block[i] != '\n') {
                if (len + 1 < sizeof line)
                    line[len++] = block[i];
                continue;
            }
            line[len] = '\0';
            len = 0;
            found = om_crash_map_line(line, address, &file_base, file, sizeof file, out);
        }
        if (found)
            break;
    }
    close(fd);
    return found;
}

// ---------------------------------------------------------------- locations

// A return address is looked up one byte back, so that a call at the very
// end of a function is shown in that function; the offsets shown are those
// of the address itself.
static const char *om_crash_where(uintptr_t address, bool is_return)
{
    char *w = om_crash.where;
    uintptr_t look = is_return ? address - 1 : address;
    if (look >= om_crash.lo && look < om_crash.hi) {
        uintptr_t off;
        // off belongs to the byte looked up, so the step back is added again when printing. For a
        // function from 0x1000 to 0x1050, return address 0x1050 is looked up as 0x104f and shown
        // as +0x50.
        const char *sym = om_crash_symbol(look, &off);
        if (sym)
            om_crash_format(w, OM_CRASH_WHERE_SIZE, "%s+0x%llx (%s+0x%llx)", sym,
                            (unsigned long long)(off + (address - look)), om_crash.module,
                            (unsigned long long)(address - om_crash.base));
        else
            om_crash_format(w, OM_CRASH_WHERE_SIZE, "%s+0x%llx", om_crash.module,
                            (unsigned long long)(address - om_crash.base));
        return w;
    }
    om_crash_map_s m;
    // An address in a mapping without a name, or in no mapping at all, is shown in absolute form
    // after a question mark.
    if (om_crash_map(look, &m) && m.name[0])
        om_crash_format(w, OM_CRASH_WHERE_SIZE, "%s+0x%llx", m.name, (unsigned long long)(address - m.base));
    else
        om_crash_format(w, OM_CRASH_WHERE_SIZE, "?+0x%llx", (unsigned long long)address);
    return w;
}

// ---------------------------------------------------------------- stacks
// libgcc's unwinder walks through the signal frame into the interrupted
// code; with glibc's lock-free _dl_find_object it allocates nothing.

struct om_crash_walk_s {
    uintptr_t ip[OM_CRASH_WALK_MAX];
    bool exact[OM_CRASH_WALK_MAX]; // the frame was interrupted, not a call
    int n;
};

static om_crash_walk_s om_crash_walked;

static _Unwind_Reason_Code om_crash_unwind(struct _Unwind_Context *ctx, void *arg)
{
    om_crash_walk_s *w = (om_crash_walk_s *)arg;
    int before = 0;
    // before is set when the address is that of an interrupted instruction, which must not be
    // moved back one byte as a return address is.
    uintptr_t ip = _Unwind_GetIPInfo(ctx, &before);
    if (ip == 0 || w->n == OM_CRASH_WALK_MAX)
        return _URC_END_OF_STACK;
    w->ip[w->n] = ip;
    w->exact[w->n] = before != 0;
    w->n++;
    return _URC_NO_REASON;
}

static void om_crash_stack(const om_crash_walk_s *w, int from)
{
    om_crash_line("stack:");
    // The first frame shown is looked up as it stands; those after it count as return addresses
    // unless a signal interrupted them. An address of 0 ends the list.
    for (int i = from, shown = 0; i < w->n && shown < OM_CRASH_FRAMES && w->ip[i]; i++, shown++)
        om_crash_line("  %s", om_crash_where(w->ip[i], i != from && !w->exact[i]));
}

// The stack of the caller of this function.
__attribute__((noinline)) static void om_crash_here(void)
{
    om_crash_walked.n = 0;
    _Unwind_Backtrace(om_crash_unwind, &om_crash_walked);
    // Index 0 is this function itself. Inlining would remove that frame, and the caller would be
    // skipped instead.
    om_crash_stack(&om_crash_walked, 1);
}

// The stack of an interrupted context: the walk from the handler, from the
// frame of the faulting instruction on.
static void om_crash_stack_at(uintptr_t ip)
{
    om_crash_walked.n = 0;
    _Unwind_Backtrace(om_crash_unwind, &om_crash_walked);
    int from = 0;
    // The walk begins in the handler's own frames; the faulting address marks where the
    // interrupted code starts.
    while (from < om_crash_walked.n && om_crash_walked.ip[from] != ip)
        from++;
    if (from == om_crash_walked.n) { // no way through the signal frame
        om_crash_walked.ip[0] = ip;
        om_crash_walked.n = 1;
        from = 0;
    }
    om_crash_stack(&om_crash_walked, from);
}

// ---------------------------------------------------------------- report lock

// False when this thread already holds the lock: a crash inside a report.
static bool om_crash_lock(void)
{
    // A crash on another thread waits its turn by polling. After a report from om_crash_signal or
    // om_crash_abort the lock stays taken, so that wait lasts until the process ends.
    SDL_threadID me = SDL_ThreadID();
    for (;;) {
        if (SDL_CompareAndSwapAtomicInt(&om_crash.lock, 0, 1)) {
            om_crash.holder = me;
            return true;
        }
        if (om_crash.holder == me)
            return false;
        SDL_Delay(OM_CRASH_LOCK_RETRY_MS);
    }
}

static void om_crash_unlock(void)
{
    // Cleared while the lock is still held; afterwards the store could wipe out the next holder's
    // id.
    om_crash.holder = 0;
    SDL_SetAtomicInt(&om_crash.lock, 0);
}

// ---------------------------------------------------------------- tail

static void om_crash_tail(void)
{
    if (om_crash.state) {
        size_t n = om_crash.state(om_crash.state_text, sizeof om_crash.state_text);
        if (n >= sizeof om_crash.state_text)
            n = sizeof om_crash.state_text - 1;
        om_crash.state_text[n] = '\0';
        for (const char *p = om_crash.state_text; *p;) {
            const char *nl = strchr(p, '\n');
            size_t len = nl ? (size_t)(nl - p) : strlen(p);
            if (len > 0)
                om_crash_line("%.*s", (int)len, p);
            p += len + (nl ? 1 : 0);
        }
    }
    if (om_crash.phase) {
        // The index counts from 0 and is shown from 1: index 2 with a count of 5 prints as 3 of 5.
        if (om_crash.phase_count != 0)
            om_crash_line("gpu: %s, %u of %u", om_crash.phase, (unsigned)(om_crash.phase_index + 1),
                          (unsigned)om_crash.phase_count);
        else
            om_crash_line("gpu: %s", om_crash.phase);
    }
    if (om_crash.dumped)
        om_crash_line("minidump: %s%s", om_crash.dump_shown, om_crash.dump_name);
    om_crash_line("last log lines:");
    size_t n = om_log_recent(om_crash.tail, sizeof om_crash.tail);
    char indent[] = "  ";
    for (size_t at = 0; at < n;) {
        const char *p = om_crash.tail + at;
        const char *nl = (const char *)memchr(p, '\n', n - at);
        size_t len = nl ? (size_t)(nl - p) + 1 : n - at;
        // Log lines go out straight from the buffer, without the report's time stamp or length
        // limit. The third piece adds a newline just when the last line has none.
        struct iovec iov[3] = {{indent, 2}, {(void *)p, len}, {(void *)"\n", nl ? 0u : 1u}};
        om_crash_emit(iov, 3);
        at += len;
    }
}

// ---------------------------------------------------------------- dumps

// Local time from the offset taken when dumps were set up (localtime is not
// safe inside a signal handler).
static void om_crash_civil(int64_t t, unsigned f[6])
{
    int64_t days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        days--;
    }
    // Counts days from 1 March of year 0, which puts the leap day at a year's end and gives
    // 400-year eras of 146097 days. The first day of 1970 is day 719468: era 4, year 369 of the
    // era, day 306, month index 10, so 1 January.
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year and belong to the next calendar year: 4 *
    // 400 + 369 + 1 = 1970.
    f[0] = (unsigned)(yoe + era * 400 + (m <= 2));
    f[1] = (unsigned)m;
    f[2] = (unsigned)d;
    f[3] = (unsigned)(secs / 3600);
    f[4] = (unsigned)(secs / 60 % 60);
    f[5] = (unsigned)(secs % 60);
}

static void om_crash_note_utc_offset(void)
{
    time_t now = time(nullptr);
    struct tm tm;
    if (localtime_r(&now, &tm))
        om_crash.utc_offset = tm.tm_gmtoff;
}

static void om_crash_dump(int sig, const siginfo_t *si, const ucontext_t *uc)
{
    om_crash.dumped = false;
    if (!om_crash.dump_folder[0])
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned f[6];
    om_crash_civil((int64_t)ts.tv_sec + om_crash.utc_offset, f);
    om_crash_format(om_crash.dump_name, sizeof om_crash.dump_name, "olmrake-%04u%02u%02u-%02u%02u%02u.dmp", f[0], f[1],
                    f[2], f[3], f[4], f[5]);
    static char path[OM_CRASH_PATH_MAX + 1], tmp[OM_CRASH_PATH_MAX + 8];
    // The formatter cuts silently, so a result at the limit is taken as too long and no dump is
    // written.
    if (om_crash_format(path, sizeof path, "%s%s", om_crash.dump_folder, om_crash.dump_name) >= OM_CRASH_PATH_MAX)
        return;
    // The data is written under this name and renamed at the end, so an interrupted dump does not
    // appear as a .dmp file.
    om_crash_format(tmp, sizeof tmp, "%s.tmp", path);

    static om_crash_dump_s h;
    memset(&h, 0, sizeof h);
    memcpy(h.magic, OM_CRASH_DUMP_MAGIC, sizeof h.magic);
    h.version = OM_CRASH_DUMP_VERSION;
    h.header_size = sizeof h;
    h.signal = sig;
    h.code = si->si_code;
    h.address = (uintptr_t)si->si_addr;
    h.time = (uint64_t)ts.tv_sec;
    h.thread = (uint64_t)syscall(SYS_gettid);
    h.base = om_crash.base;
    for (int i = 0; i < OM_CRASH_DUMP_REGS; i++)
        h.regs[i] = (uint64_t)uc->uc_mcontext.gregs[i];
    uintptr_t sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
    om_crash_map_s m;
    if (om_crash_map(sp, &m)) {
        // Starts 128 bytes below the stack pointer unless the mapping begins sooner, and takes at
        // most 256 KiB from there toward the older frames. If no mapping holds the pointer, both
        // fields stay 0 and the file is the header alone.
        uintptr_t from = sp - m.start > OM_CRASH_RED_ZONE ? sp - OM_CRASH_RED_ZONE : m.start;
        uintptr_t to = m.end - from > OM_CRASH_DUMP_STACK_MAX ? from + OM_CRASH_DUMP_STACK_MAX : m.end;
        h.stack_address = from;
        h.stack_size = to - from;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    bool ok = write(fd, &h, sizeof h) == (ssize_t)sizeof h;
    for (uint64_t done = 0; ok && done < h.stack_size;) {
        // The kernel reads the stack itself: an unreadable page makes write fail, where copying it
        // in our own code would fault again.
        ssize_t w = write(fd, (const char *)(uintptr_t)h.stack_address + done, h.stack_size - done);
        if (w < 0 && errno == EINTR)
            continue;
        ok = w > 0;
        done += ok ? (uint64_t)w : 0;
    }
    // The call stands before ok in the condition, so the file is flushed and, on the next line,
    // closed even after a failed write.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp, path) == 0)
        om_crash.dumped = true;
    else
        unlink(tmp);
}

struct om_crash_names_s {
    char **names;
    size_t count, cap;
};

static SDL_EnumerationResult om_crash_collect(void *user, const char *, const char *name)
{
    om_crash_names_s *l = (om_crash_names_s *)user;
    size_t n = strlen(name);
    // The prefix has 8 characters and the suffix 4, so a minimum of 12 keeps the two from
    // overlapping and the suffix test inside the name.
    if (n < 12 || strncmp(name, "olmrake-", 8) != 0 || strcmp(name + n - 4, ".dmp") != 0)
        return SDL_ENUM_CONTINUE;
    if (l->count == l->cap) {
        size_t cap = l->cap ? l->cap * 2 : 16;
        char **grown = (char **)SDL_realloc(l->names, cap * sizeof *grown);
        if (!grown)
            return SDL_ENUM_FAILURE;
        l->names = grown;
        l->cap = cap;
    }
    char *copy = SDL_strdup(name);
    if (!copy)
        return SDL_ENUM_FAILURE;
    l->names[l->count++] = copy;
    return SDL_ENUM_CONTINUE;
}

// The names hold the date and time: in byte order the newest come last.
static void om_crash_prune(const char *folder)
{
    om_crash_names_s l = {nullptr, 0, 0};
    SDL_EnumerateDirectory(folder, om_crash_collect, &l);
    if (l.count > 1)
        qsort(l.names, l.count, sizeof *l.names, om_crash_strcmp);
    size_t flen = strlen(folder);
    for (size_t i = 0; i < l.count; i++) {
        // With five dumps, indexes 0 to 2 are removed and 3 and 4 stay. A dump written later in
        // the run comes on top of these.
        if (i + OM_CRASH_DUMPS_KEPT < l.count) {
            size_t size = flen + strlen(l.names[i]) + 1;
            char *path = (char *)SDL_malloc(size);
            if (path) {
                SDL_snprintf(path, size, "%s%s", folder, l.names[i]);
                SDL_RemovePath(path);
                SDL_free(path);
            }
        }
        SDL_free(l.names[i]);
    }
    SDL_free(l.names);
}

void om_crash_dumps(const char *folder)
{
    // Cleared first, so an early return below leaves dumps off; a null folder is thus a way to
    // switch them off.
    om_crash.dump_folder[0] = '\0';
    om_crash.dump_shown[0] = '\0';
    if (!folder || !SDL_CreateDirectory(folder))
        return;
    size_t n = strlen(folder);
    bool ends = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
    char with[OM_CRASH_PATH_MAX + 2];
    if (n + (ends ? 0 : 1) > OM_CRASH_PATH_MAX)
        return;
    SDL_snprintf(with, sizeof with, "%s%s", folder, ends ? "" : strchr(folder, '\\') ? "\\" : "/");
    char *shown = om_log_redact(with, nullptr);
    SDL_strlcpy(om_crash.dump_shown, shown ? shown : with, sizeof om_crash.dump_shown);
    SDL_free(shown);
    om_crash_note_utc_offset();
    om_crash_prune(with);
    // Set last, since a non-empty folder is what enables om_crash_dump; by now the path to show
    // and the time offset are ready.
    SDL_strlcpy(om_crash.dump_folder, with, sizeof om_crash.dump_folder);
}

// ---------------------------------------------------------------- handlers

static int om_crash_slot(int sig)
{
    int i = 0;
    while (i < OM_CRASH_SIGNALS - 1 && om_crash_signals[i] != sig)
        i++;
    return i;
}

// Lets the signal take the course it would have taken without us: the
// previous action again, and a fault re-raised when the instruction will
// not repeat it (a signal sent by kill).
static void om_crash_pass(int sig, const siginfo_t *si)
{
    sigaction(sig, &om_crash.previous[om_crash_slot(sig)], nullptr);
    // Returning from a real fault runs the same instruction again, now under the previous action.
    // A sent signal, whose code is 0 or less, would be lost without the raise.
    if (si->si_code <= 0)
        raise(sig);
}

// A SIGSEGV near the stack pointer counts as an overflow: with the pointer at 0x7ffc0000, a fault
// at 0x7ffbfff8 is 8 bytes away. Address 0x10 is far off and is reported as an access violation.
// The flag also makes the caller leave out the stack walk and the dump.
static void om_crash_cause(char *out, size_t size, int sig, const siginfo_t *si, const ucontext_t *uc, bool *overflow)
{
    uintptr_t addr = (uintptr_t)si->si_addr;
    uintptr_t sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
    *overflow = sig == SIGSEGV && (addr > sp ? addr - sp : sp - addr) < OM_CRASH_OVERFLOW_REACH;
    // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
    greg_t err = uc->uc_mcontext.gregs[REG_ERR];
    if (*overflow)
        om_crash_format(out, size, "stack overflow");
    else if (sig == SIGSEGV)
        om_crash_format(out, size, "access violation %s 0x%llx",
                        (err & 0x10) ? "executing" : (err & 0x2) ? "writing" : "reading", (unsigned long long)addr);
    else if (sig == SIGILL)
        om_crash_format(out, size, "illegal instruction");
    else if (sig == SIGFPE && si->si_code == FPE_INTDIV)
        om_crash_format(out, size, "integer divide by zero");
    else
        om_crash_format(out, size, "signal SIG%s, code %d, address 0x%llx", sigabbrev_np(sig), si->si_code,
                        (unsigned long long)addr);
}

static void om_crash_signal(int sig, siginfo_t *si, void *context)
{
    // Kept for the interrupted code, in case the previous action lets it go on.
    int saved = errno;
    const ucontext_t *uc = (const ucontext_t *)context;
    // A fault inside this thread's own report gets no second report, which could fault the same
    // way without end.
    if (!om_crash_lock()) {
        om_crash_pass(sig, si);
        errno = saved;
        return;
    }
    char cause[OM_CRASH_CAUSE_SIZE];
    bool overflow;
    om_crash_cause(cause, sizeof cause, sig, si, uc, &overflow);
    uintptr_t ip = (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
    // Goes out first and in one line, so that cause and place are known even if the walk or the
    // dump faults in turn.
    om_crash_line("CRASH: %s at %s on thread %s", cause, om_crash_where(ip, false), om_log_thread_name());
    om_crash.dumped = false;
    if (!overflow) {
        om_crash_stack_at(ip);
        om_crash_dump(sig, si, uc);
    }
    om_crash_tail();
    if (om_crash.test)
        _exit(OM_CRASH_TEST_EXIT);
    om_crash_pass(sig, si);
    errno = saved;
}

// After the report the abort goes on as it would have; a crash test ends
// with the crash handlers' exit code instead.
static void om_crash_abort(int sig, siginfo_t *, void *)
{
    int saved = errno;
    if (om_crash_lock()) {
        om_crash_line("CRASH: abort on thread %s", om_log_thread_name());
        om_crash.dumped = false;
        om_crash_here();
        om_crash_tail();
        if (om_crash.test)
            _exit(OM_CRASH_TEST_EXIT);
    }
    // No raise is needed here, since abort() ends the process even when a handler returns.
    sigaction(sig, &om_crash.previous[om_crash_slot(sig)], nullptr);
    errno = saved;
}

void om_crash_fatal(const char *message)
{
    // Redacting hands back allocated memory, so this entry is for ordinary code, not for a signal
    // handler. The text is prepared before the lock is taken and freed on both ways out.
    char *shown = om_log_redact(message ? message : "", nullptr);
    if (!om_crash_lock()) {
        SDL_free(shown);
        return;
    }
    om_crash_line("FATAL: %s on thread %s", shown ? shown : message ? message : "", om_log_thread_name());
    om_crash.dumped = false;
    om_crash_here();
    om_crash_tail();
    // Unlike the signal paths, this one returns to running code, so the lock has to be free for a
    // later report.
    om_crash_unlock();
    SDL_free(shown);
}

// ---------------------------------------------------------------- set-up

void om_crash_install(void)
{
    // A second run would save our own handlers as the previous actions, and a signal passed on
    // would come straight back to them.
    if (om_crash.installed)
        return;
    om_crash.installed = true;
    om_crash.fd = -1;
    om_crash.to_stderr = true;
    dl_iterate_phdr(om_crash_program, nullptr);
    char exe[OM_CRASH_PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    SDL_strlcpy(om_crash.module, n > 0 ? om_crash_basename(exe) : "?", sizeof om_crash.module);
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        om_crash_symbols(fd);
        close(fd);
    }
    om_crash_note_utc_offset();
    // The unwinder sets itself up on its first walk: not inside a handler.
    om_crash_walked.n = 0;
    _Unwind_Backtrace(om_crash_unwind, &om_crash_walked);

    stack_t alt = {};
    alt.ss_sp = om_crash_alt_stack;
    alt.ss_size = sizeof om_crash_alt_stack;
    // Applies to the calling thread, so the thread that runs this is the one whose handlers get
    // the stack.
    sigaltstack(&alt, nullptr);
    for (int i = 0; i < OM_CRASH_SIGNALS; i++) {
        struct sigaction sa = {};
        sa.sa_sigaction = om_crash_signals[i] == SIGABRT ? om_crash_abort : om_crash_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // Apart from the signal being handled nothing is blocked, so a different fault during a
        // report still reaches the handler, where om_crash_lock recognises it.
        sigemptyset(&sa.sa_mask);
        sigaction(om_crash_signals[i], &sa, &om_crash.previous[i]);
    }
}

void om_crash_sink(int fd, bool to_stderr)
{
    // The descriptor stays the caller's: it is written to here, not closed, and a negative one
    // switches the file output off.
    om_crash.fd = fd;
    om_crash.to_stderr = to_stderr;
}

// The callback also runs inside a signal handler, so it must not allocate or take a lock that the
// interrupted code may hold.
void om_crash_on_state(om_crash_state_fn fn) { om_crash.state = fn; }

void om_crash_phase(const char *text, int index, int count)
{
    // The pointer is kept, not the text, so the string has to stay valid until another phase
    // replaces it. Null leaves the line out of the report, and a count of 0 leaves out the
    // numbers.
    om_crash.phase = text;
    om_crash.phase_index = index;
    om_crash.phase_count = count;
}

// Cold as a whole, so that the compiler does not split off its paths under
// another name: reports of a test name this function.
__attribute__((cold, noinline)) void om_crash_test(const char *kind)
{
    // Set before anything can crash: the handlers look at it to end with exit code 3 instead of
    // passing the signal on.
    om_crash.test = 1;
    if (!kind)
        kind = "";
    SDL_LogInfo(OM_LOG_APP, "crash test: %s", kind);
    SDL_LogDebug(OM_LOG_APP, "crash test: a debug line the report's last lines hold");
    if (strcmp(kind, "fatal") == 0) {
        om_crash_fatal("crash test");
        exit(1);
    }
    if (strcmp(kind, "abort") == 0)
        abort();
    // Any kind not handled above, an empty one included, ends in a write to address 0x10. volatile
    // keeps the compiler from dropping it.
    volatile uintptr_t where = 0x10;
    *(volatile int *)where = 1;
    _exit(OM_CRASH_TEST_EXIT);
}
