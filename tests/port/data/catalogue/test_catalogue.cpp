// The generated descriptors and converters of the whole record-layout
// catalogue against the expected table (catalogue_rows.txt): the list and its
// order, every size, flag and span, every field name, pointee and path, round
// trips of random records both ways, the hooks' refusals and the bit fields.
#include "port/data/om_layouts_gen.h"
#include "port/data/om_xhook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <setjmp.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// --- the expected table ---------------------------------------------------------

struct Span {
    // Offsets in the console and the host record, written in the table as "4>8". Both count from
    // the start of the record that owns the span, so a nested record adds its own base on top.
    uint32_t ro = 0, ho = 0;
    char kind = 'b'; // b bytes, p pointers, f code pointer, a integer or address, n nested, h hook, w whole type
    uint32_t count = 1; // bytes: the length; pointers and nested records: the elements
    bool array = false; // nested: elements go on the path with their index
    std::string type, name;
    // Element sizes of a hook span on each side. 4 and 8 stand unless the table writes others
    // after the word, as in "hook8/16".
    uint32_t hook_re = 4, hook_he = 8;
    // A mask's offset counts from the start of the console record, not of the span. Bytes of the
    // span with no entry keep all eight bits.
    std::vector<std::pair<uint32_t, uint8_t>> masks; // bit-field bytes: console offset, bits kept
};

// One line of the table. The kind decides which flags the descriptor must have and which tests
// convert the record; the spans stay in table order, because they are compared with the descriptor
// by index.
struct Row {
    std::string name, kind;
    // Size and alignment, first for the console (rs, ra), then for the host (hs, ha).
    uint32_t rs = 0, ra = 0, hs = 0, ha = 0;
    std::vector<Span> spans;
};

// Cuts at each literal occurrence of sep and keeps empty pieces. The result has at least one
// element, even for an empty string, so callers may read index 0 unchecked.
std::vector<std::string> split(const std::string &s, const std::string &sep)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t k = s.find(sep, at);
        out.push_back(s.substr(at, k == std::string::npos ? std::string::npos : k - at));
        if (k == std::string::npos)
            return out;
        at = k + sep.size();
    }
}

// Reads one span: offsets, then a word whose start gives the kind, then what that kind needs. "4>8
// p118 kaanimdata_s anmdata" gives ro 4, ho 8, kind p, count 118. Types are read up to the next
// blank, so the table writes them without "struct "; desc_name puts the prefix back.
Span parse_span(const std::string &text)
{
    std::istringstream in(text);
    std::string where, what;
    in >> where >> what;
    Span s;
    size_t gt = where.find('>');
    s.ro = (uint32_t)std::stoul(where.substr(0, gt));
    s.ho = (uint32_t)std::stoul(where.substr(gt + 1));
    std::string rest = what.substr(1);
    s.kind = what[0];
    // The whole-word kinds are tested before the one-letter ones, since their remaining letters
    // are not a number and must not reach stoul.
    if (what.rfind("fn", 0) == 0) {
        s.kind = 'f';
        in >> s.name;
    } else if (what.rfind("addr", 0) == 0) {
        s.kind = 'a';
        in >> s.name;
    } else if (what.rfind("hook", 0) == 0) {
        s.kind = 'h';
        // A bare "hook" keeps the default sizes; with "hook8/16" the text after the fourth letter
        // splits into 8 and 16.
        if (what.size() > 4) {
            std::vector<std::string> rh = split(what.substr(4), "/");
            s.hook_re = (uint32_t)std::stoul(rh[0]);
            s.hook_he = (uint32_t)std::stoul(rh[1]);
        }
        in >> s.name;
    } else if (what == "whole") {
        s.kind = 'w';
    } else if (s.kind == 'b') {
        s.count = (uint32_t)std::stoul(rest);
        std::string m;
        // Each further word is one mask: its first character is dropped, then come a decimal
        // offset and a hexadecimal byte. Offset 12 with 07 keeps the low three bits of console
        // byte 12.
        while (in >> m) {
            std::vector<std::string> om = split(m.substr(1), ":");
            s.masks.push_back({(uint32_t)std::stoul(om[0]), (uint8_t)std::stoul(om[1], nullptr, 16)});
        }
    } else if (s.kind == 'p' || s.kind == 'n') {
        // Any text after the letter marks an array. "n" and "n[1]" both hold one record, but only
        // the second puts "[0]" on the path, which is why a count alone would not do.
        s.array = !rest.empty();
        s.count = rest.empty() ? 1 : rest == "[1]" ? 1 : (uint32_t)std::stoul(rest);
        in >> s.type >> s.name;
    }
    return s;
}

// Reads the table on the first call and keeps it for the whole run. Pointers to its rows stay
// valid because the vector is not changed afterwards. A file that cannot be opened gives an empty
// table, which the size check of the first test reports.
const std::vector<Row> &rows()
{
    static std::vector<Row> all = [] {
        std::vector<Row> out;
        std::ifstream f(OM_SOURCE_DIR "/tests/port/data/catalogue/catalogue_rows.txt");
        std::string line;
        while (std::getline(f, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            // Columns are name, kind, console size/alignment, host size/alignment and, if there
            // are any, the spans. The blanks belong to the separators, so they must be written
            // exactly.
            std::vector<std::string> c = split(line, " | ");
            Row r;
            r.name = c[0];
            r.kind = c[1];
            sscanf(c[2].c_str(), "%u/%u", &r.rs, &r.ra);
            sscanf(c[3].c_str(), "%u/%u", &r.hs, &r.ha);
            // The fifth column may be missing; such a row has no spans, and the descriptor must
            // then have none either.
            if (c.size() > 4)
                for (const std::string &s : split(c[4], "; "))
                    r.spans.push_back(parse_span(s));
            out.push_back(r);
        }
        return out;
    }();
    return all;
}

// Linear search by exact descriptor name; null when the table has no such row, which desc_name
// uses to try its prefixes.
const Row *row_named(const std::string &name)
{
    for (const Row &r : rows())
        if (r.name == name)
            return &r;
    return nullptr;
}

// A type of the table ("kaspline_s*", "GameSound", "s8") -> its descriptor name.
std::string desc_name(const std::string &type)
{
    // The stars are taken off first, because the row that decides the prefix is that of the base
    // type, not of the pointer.
    size_t stars = 0;
    std::string base = type;
    while (!base.empty() && base.back() == '*') {
        base.pop_back();
        stars++;
    }
    std::string n = base;
    // The bare name is tried first, so a typedef or primitive wins over a struct or union of the
    // same name. If none matches, the base stays as written.
    for (const char *pre : {"", "struct ", "union "})
        if (row_named(pre + base)) {
            n = pre + base;
            break;
        }
    // Only the first star gets a blank before it: "kaspline_s**" becomes "struct kaspline_s **",
    // provided the table has a row "struct kaspline_s".
    for (size_t i = 0; i < stars; i++)
        n += n.back() == '*' ? "*" : " *";
    return n;
}

// Looks a descriptor up by name in a map built once from the catalogue. Returns null for an
// unknown name, so callers assert before they use it.
const om_xdesc *desc_of(const std::string &name)
{
    static std::map<std::string, const om_xdesc *> by = [] {
        std::map<std::string, const om_xdesc *> m;
        for (uint32_t i = 0; i < om_type_catalogue_count; i++)
            m[om_type_catalogue[i]->name] = om_type_catalogue[i];
        return m;
    }();
    auto it = by.find(name);
    return it == by.end() ? nullptr : it->second;
}

// Throws instead of returning null, so a span that names a type without a row ends the test with
// that type's name.
const Row &row_of_type(const std::string &type)
{
    const Row *r = row_named(desc_name(type));
    if (!r)
        throw std::runtime_error("no row for " + type);
    return *r;
}

// --- a recording, one-to-one conversion context ---------------------------------

struct Ctx {
    om_xctx ctx{};
    // Where fatal jumps to. It is valid only while the call of run that set it is still active.
    jmp_buf back;
    std::string error;
    std::vector<std::string> calls;
    // Two maps kept as each other's inverse: to_host and to_retail enter every new pair in both,
    // so a value that went one way comes back unchanged the other way.
    std::unordered_map<uint32_t, uint64_t> r2h;
    std::unordered_map<uint64_t, uint32_t> h2r;
    // First candidate for the next made-up console value; to_retail moves it past numbers already
    // in use.
    uint32_t next = 0x100;
    uint64_t addr_result = 0; // when nonzero, what addr_in returns
};

// Finds the recording context from the library's one, through the user pointer that setup stored.
Ctx *of(om_xctx *c) { return (Ctx *)c->user; }

std::string path(om_xctx *c, const char *field)
{
    char buf[OM_XFATAL_TEXT];
    om_xpath(c, field, buf, sizeof buf);
    return buf;
}

// A console value seen before returns its partner. A new one gets 0xAB in the bits above 32, so
// 0x1000 becomes 0xAB00001000 and a converter that dropped the upper half of a host pointer would
// be noticed.
uint64_t to_host(Ctx *x, uint32_t v)
{
    auto it = x->r2h.find(v);
    if (it != x->r2h.end())
        return it->second;
    uint64_t h = 0xAB00000000ull | v;
    x->r2h[v] = h;
    x->h2r[h] = v;
    return h;
}

// The reverse lookup. A host value without a partner, such as a random one, gets a small unused
// number, from which to_host later finds the full 64 bits again.
uint32_t to_retail(Ctx *x, uint64_t h)
{
    auto it = x->h2r.find(h);
    if (it != x->h2r.end())
        return it->second;
    // Numbers that to_host has already paired must be skipped, or one console value would stand
    // for two host values and the round trip would return the wrong one.
    while (x->r2h.count(x->next))
        x->next++;
    uint32_t v = x->next++;
    x->r2h[v] = h;
    x->h2r[h] = v;
    return v;
}

// Logs the path and the pointee's descriptor name, "-" for a null descriptor, before mapping the
// value.
void *ptr_in(om_xctx *c, uint32_t v, const om_xdesc *d, const char *field)
{
    of(c)->calls.push_back("P " + path(c, field) + " " + (d ? d->name : "-"));
    return (void *)(uintptr_t)to_host(of(c), v);
}
// Writes the same text as ptr_in, so one list of expected calls serves both directions.
uint32_t ptr_out(om_xctx *c, const void *p, const om_xdesc *d, const char *field)
{
    of(c)->calls.push_back("P " + path(c, field) + " " + (d ? d->name : "-"));
    return to_retail(of(c), (uint64_t)(uintptr_t)p);
}
// Adds "signed" only when the converter passes a nonzero sign, so the compared log also checks
// that argument.
uint64_t addr_in(om_xctx *c, uint32_t v, int sign, const char *field)
{
    of(c)->calls.push_back("A " + path(c, field) + (sign ? " signed" : ""));
    return of(c)->addr_result ? of(c)->addr_result : to_host(of(c), v);
}
// There is no sign argument in this direction; the word is added so that the line equals the one
// addr_in logs for a signed field.
uint32_t addr_out(om_xctx *c, uint64_t v, const char *field)
{
    of(c)->calls.push_back("A " + path(c, field) + " signed");
    return to_retail(of(c), v);
}
// Code addresses share the value maps with data pointers, but are logged with their own letter and
// no pointee.
om_hostfn code_in(om_xctx *c, uint32_t a, const char *field)
{
    of(c)->calls.push_back("F " + path(c, field));
    return (om_hostfn)(uintptr_t)to_host(of(c), a);
}
uint32_t code_out(om_xctx *c, om_hostfn f, const char *field)
{
    of(c)->calls.push_back("F " + path(c, field));
    return to_retail(of(c), (uint64_t)(uintptr_t)f);
}
// Keeps a copy of the text and jumps back into run, so the converter does not go on after a
// refusal. The calls logged up to that point remain for the test to compare.
void fatal(om_xctx *c, const char *text)
{
    of(c)->error = text;
    longjmp(of(c)->back, 1);
}

// Must run before the first conversion. The user pointer refers to x itself, so a Ctx must not be
// copied or moved after this.
void setup(Ctx &x)
{
    x.ctx.ptr_in = ptr_in;
    x.ctx.ptr_out = ptr_out;
    x.ctx.addr_in = addr_in;
    x.ctx.addr_out = addr_out;
    x.ctx.code_in = code_in;
    x.ctx.code_out = code_out;
    x.ctx.fatal = fatal;
    x.ctx.user = &x;
}

// Runs f and returns the fatal message, or an empty string if it finished. Only the error is
// reset: the call log, the value maps and the path depth carry over, so a test that reuses a
// context clears what it needs to.
template <typename F> std::string run(Ctx &x, F f)
{
    x.error.clear();
    // setjmp gives 0 on the way in and 1 when fatal jumps back, so f is not started a second time.
    if (setjmp(x.back) == 0)
        f();
    return x.error;
}

// --- what a row implies -----------------------------------------------------------

bool converted(const Row &r) { return r.kind == "conv" || r.kind == "pointer" || r.kind == "fnptr"; }

// The callbacks a conversion of a record whose every pointer slot is nonzero
// makes, in order, below the path prefix.
void expected_calls(const Row &r, const std::string &prefix, std::vector<std::string> &out)
{
    for (const Span &s : r.spans) {
        // "-" stands for an element without a name of its own; its value is reported under the
        // path of the record itself.
        std::string at = s.name == "-" ? prefix : prefix + "." + s.name;
        switch (s.kind) {
        case 'p':
            // A pointer array makes one call per element, all with the same path: the index is not
            // part of it. Three pointers named x under R give "R.x" three times.
            for (uint32_t i = 0; i < s.count; i++)
                out.push_back("P " + at + " " + desc_name(s.type));
            break;
        case 'f':
            out.push_back("F " + at);
            break;
        case 'a':
            out.push_back("A " + at + " signed");
            break;
        // Nested records add their own calls in place, so the list follows span order at every
        // depth. The index goes on the path only where the table marks an array.
        case 'n': {
            const Row &sub = row_of_type(s.type);
            for (uint32_t i = 0; i < s.count; i++)
                expected_calls(sub, s.array ? at + "[" + std::to_string(i) + "]" : at, out);
            break;
        }
        // Plain bytes hand nothing to the context. Hook and whole spans add nothing to the list
        // either.
        default:
            break;
        }
    }
}

// Fills every pointer slot of a console record with a distinct nonzero word.
void fill_slots(const Row &r, uint8_t *rec, uint32_t &next)
{
    for (const Span &s : r.spans) {
        // These kinds take 4-byte words on the console side: one per element for pointers, a
        // single one for the others.
        if (s.kind == 'p' || s.kind == 'f' || s.kind == 'a' || s.kind == 'h' || s.kind == 'w') {
            for (uint32_t i = 0; i < (s.kind == 'p' ? s.count : 1); i++) {
                // The counter is shared with the nested calls, so the words differ across the
                // whole record: from 0x1000, three pointers get 0x1000, 0x1001 and 0x1002, and the
                // next record goes on from there.
                uint32_t v = next++;
                memcpy(rec + s.ro + 4 * i, &v, 4);
            }
        } else if (s.kind == 'n') {
            const Row &sub = row_of_type(s.type);
            // Console elements lie sub.rs bytes apart; the host size would be the wrong step here.
            for (uint32_t i = 0; i < s.count; i++)
                fill_slots(sub, rec + s.ro + i * sub.rs, next);
        }
    }
}

// The bits of each byte that a conversion carries (0 for padding; bit fields
// keep their members' bits), in the console (retail) or the host layout.
void carried(const Row &r, bool retail, uint8_t *mask)
{
    // Records of these kinds count as carried whole, padding included, so their spans are not
    // looked at. For the rest, mask must come in zeroed: bytes that no span covers are left alone
    // and so count as padding.
    if (r.kind == "plain" || r.kind == "prim") {
        memset(mask, 0xFF, retail ? r.rs : r.hs);
        return;
    }
    for (const Span &s : r.spans) {
        uint32_t off = retail ? s.ro : s.ho;
        switch (s.kind) {
        case 'b':
            memset(mask + off, 0xFF, s.count);
            // Mask offsets are console record offsets, so they are first made relative to the
            // span. For a span 8>16, a mask at 12 lands on console byte 12 and on host byte 20.
            for (auto &m : s.masks)
                mask[off + (m.first - s.ro)] = m.second;
            break;
        case 'p':
            memset(mask + off, 0xFF, (retail ? 4 : 8) * s.count);
            break;
        case 'f':
        case 'a':
            memset(mask + off, 0xFF, retail ? 4 : 8);
            break;
        // Both the step and the nested mask must belong to the same layout, hence the choice
        // between rs and hs and the flag passed down.
        case 'n': {
            const Row &sub = row_of_type(s.type);
            for (uint32_t i = 0; i < s.count; i++)
                carried(sub, retail, mask + off + i * (retail ? sub.rs : sub.hs));
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

// Position matters as well as content: entry i of the catalogue must have the name of row i.
TEST(Catalogue, ListsEveryDescriptorOnceInItsOrder)
{
    // Both size checks are assertions because the loop below indexes the table with the
    // catalogue's count.
    ASSERT_EQ(rows().size(), 306u) << "catalogue_rows.txt is unreadable or incomplete";
    ASSERT_EQ(om_type_catalogue_count, rows().size());
    for (uint32_t i = 0; i < om_type_catalogue_count; i++)
        EXPECT_EQ(om_type_catalogue[i]->name, rows()[i].name) << "at position " << i;

    // The groups of the catalogue and how many each holds.
    std::map<std::string, int> groups;
    const std::vector<std::string> prims = {"u8", "s8", "u16", "s16", "u32", "s32",
                                            "u64", "s64", "u128", "f32", "f64"};
    // Sorts each name into one group. The star is looked at first, since "struct x *" also begins
    // with "struct " but counts as a pointer.
    for (uint32_t i = 0; i < om_type_catalogue_count; i++) {
        const om_xdesc *d = om_type_catalogue[i];
        std::string n = d->name;
        std::string g;
        if (n.back() == '*')
            g = "pointer";
        else if (std::find(prims.begin(), prims.end(), n) != prims.end())
            g = "primitive";
        else if (n == "void" || n == "fnptr")
            g = n;
        else if (n.rfind("struct ", 0) == 0)
            g = "struct";
        else if (n.rfind("union ", 0) == 0)
            g = "union";
        else
            g = "typedef";
        groups[g]++;
        // Structs and unions are counted a second time by their flags, so a record that changes
        // from converted to plain shows even if the totals stay the same.
        if (g == "struct" || g == "union")
            groups[g + " flags " + std::to_string(d->flags)]++;
    }
    // The groups without "flags" add up to the 306 entries: 18 + 252 + 7 + 16 + 11 + 1 + 1. The
    // flag counts add up to their own group: 141 + 102 + 5 + 4 = 252 and 3 + 3 + 1 = 7.
    std::map<std::string, int> want = {
        {"typedef", 18},          {"struct", 252},         {"struct flags 0", 141}, {"struct flags 1", 102},
        {"struct flags 2", 5},    {"struct flags 4", 4},   {"union", 7},            {"union flags 0", 3},
        {"union flags 1", 3},     {"union flags 4", 1},    {"pointer", 16},         {"primitive", 11},
        {"void", 1},              {"fnptr", 1},
    };
    EXPECT_EQ(groups, want);
}

TEST(Catalogue, SizesFlagsAndSpans)
{
    // Several kinds share a value: primitives count as plain, and pointers and the function
    // pointer have no flag, like converted records.
    const std::map<std::string, uint32_t> flags = {{"plain", 1}, {"conv", 0}, {"hook", 4}, {"opaque", 2},
                                                   {"pointer", 0}, {"prim", 1}, {"fnptr", 0}};
    for (const Row &r : rows()) {
        SCOPED_TRACE(r.name);
        const om_xdesc *d = desc_of(r.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->retail_size, r.rs);
        EXPECT_EQ(d->retail_align, r.ra);
        EXPECT_EQ(d->host_size, r.hs);
        EXPECT_EQ(d->host_align, r.ha);
        EXPECT_EQ(d->flags, flags.at(r.kind));
        // Must hold before the loop, which reads the descriptor's spans by the row's index.
        ASSERT_EQ(d->span_count, r.spans.size());
        for (size_t i = 0; i < r.spans.size(); i++) {
            SCOPED_TRACE("span " + std::to_string(i));
            const Span &s = r.spans[i];
            const om_xspan &g = d->spans[i];
            EXPECT_EQ(g.retail_off, s.ro);
            EXPECT_EQ(g.host_off, s.ho);
            switch (s.kind) {
            // A byte run is described as one element of its full length, not as many elements of
            // one byte.
            case 'b':
                EXPECT_EQ(g.kind, (uint32_t)OM_XSPAN_BYTES);
                EXPECT_EQ(g.retail_elem, s.count);
                EXPECT_EQ(g.host_elem, s.count);
                EXPECT_EQ(g.count, 1u);
                break;
            // Pointers, code pointers, addresses, hooks and whole-type spans share one span kind
            // in the descriptor. What tells them apart is the call they make, which the conversion
            // tests below check.
            case 'p':
            case 'f':
            case 'a':
            case 'h':
            case 'w':
                EXPECT_EQ(g.kind, (uint32_t)OM_XSPAN_POINTER);
                EXPECT_EQ(g.retail_elem, s.kind == 'h' ? s.hook_re : 4u);
                EXPECT_EQ(g.host_elem, s.kind == 'h' ? s.hook_he : 8u);
                EXPECT_EQ(g.count, s.count);
                EXPECT_EQ(g.nested, nullptr);
                break;
            // The element sizes must equal those of the nested descriptor, as they are the steps
            // from one array element to the next in each layout.
            case 'n': {
                EXPECT_EQ(g.kind, (uint32_t)OM_XSPAN_NESTED);
                ASSERT_NE(g.nested, nullptr);
                EXPECT_EQ(g.nested->name, desc_name(s.type));
                EXPECT_EQ(g.retail_elem, g.nested->retail_size);
                EXPECT_EQ(g.host_elem, g.nested->host_size);
                EXPECT_EQ(g.count, s.count);
                break;
            }
            }
        }
        if (r.kind == "plain") { // primitives have no converters, plain records do
            EXPECT_NE(d->to_host, nullptr);
            EXPECT_NE(d->to_retail, nullptr);
        } else if (r.kind == "opaque") {
            EXPECT_EQ(d->to_host, nullptr);
            EXPECT_EQ(d->to_retail, nullptr);
        }
    }
}

// Every pointer, code pointer and integer-or-address field hands its value to
// the context with its field name and pointee, below the path of the nested
// records (with their indices) that hold it; both directions alike.
TEST(Catalogue, FieldNamesPointeesAndPaths)
{
    for (const Row &r : rows()) {
        // Plain records and primitives have no pointer to report, and hooked and opaque ones
        // refuse, so neither can be checked this way.
        if (!converted(r))
            continue;
        SCOPED_TRACE(r.name);
        const om_xdesc *d = desc_of(r.name);
        std::vector<uint8_t> retail(r.rs), host(r.hs), back(r.rs);
        // The seed comes from the record's sizes, so a row gets the same bytes in each run,
        // whatever rows come before it.
        std::mt19937 rng(r.rs * 31 + r.hs);
        for (uint8_t &b : retail)
            b = (uint8_t)rng();
        uint32_t next = 0x1000;
        // Goes after the random fill and overwrites the slots. A null pointer makes no call, so a
        // slot left at 0 would be missing from the log.
        fill_slots(r, retail.data(), next);
        std::vector<std::string> want;
        expected_calls(r, "R", want);

        Ctx x;
        setup(x);
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, d, host.data(), retail.data(), "R"); }), "");
        EXPECT_EQ(x.calls, want);
        // run does not empty the log; without this the second comparison would still hold the
        // first direction's calls.
        x.calls.clear();
        // Reads the host record just made, whose slots hold nonzero mapped values, so the same
        // calls are due in the same order.
        ASSERT_EQ(run(x, [&] { om_xr(&x.ctx, d, back.data(), host.data(), "R"); }), "");
        EXPECT_EQ(x.calls, want);
    }
}

// Random records go to the other layout and back, both ways: everything the
// spans carry comes back; padding comes back as 0, bit fields as their members.
TEST(Catalogue, RandomRecordsRoundTripBothWays)
{
    // One generator with a fixed seed runs through all rows: runs repeat, but adding or moving a
    // row changes the bytes of those after it.
    std::mt19937 rng(20261221);
    for (const Row &r : rows()) {
        if (!converted(r) && r.kind != "plain" && r.kind != "prim")
            continue;
        SCOPED_TRACE(r.name);
        const om_xdesc *d = desc_of(r.name);
        std::vector<uint8_t> rmask(r.rs), hmask(r.hs);
        carried(r, true, rmask.data());
        carried(r, false, hmask.data());
        for (int round = 0; round < 3; round++) {
            // The outputs start as 0xEE, so a byte the converter fails to write is not mistaken
            // for a zeroed one.
            std::vector<uint8_t> retail(r.rs), host(r.hs, 0xEE), back(r.rs, 0xEE);
            for (uint8_t &b : retail)
                b = (uint8_t)rng();
            // In the last round each byte is cleared three times out of four, so about a third of
            // the 4-byte words are 0 (0.75 to the fourth power is 0.32). Wholly random words would
            // almost never be null.
            if (round == 2)
                for (uint8_t &b : retail) // many zero words: null pointers and code addresses
                    b = rng() % 4 ? 0 : b;
            Ctx x;
            setup(x);
            ASSERT_EQ(run(x, [&] { om_x_elem(&x.ctx, d, host.data(), retail.data(), "R", 0); }), "");
            for (uint32_t i = 0; i < r.hs; i++) {
                if (!hmask[i]) {
                    ASSERT_EQ(host[i], 0) << "host padding byte " << i;
                }
            }
            ASSERT_EQ(run(x, [&] { om_xr_elem(&x.ctx, d, back.data(), host.data(), "R", 0); }), "");
            // The expected byte is the original cut down to the carried bits: unchanged for data,
            // 0 for padding, members only for bit fields.
            for (uint32_t i = 0; i < r.rs; i++)
                ASSERT_EQ(back[i], retail[i] & rmask[i]) << "console byte " << i;

            // The other way starts from random host bytes, so the pointers are arbitrary 64-bit
            // values, and the context must hand out console numbers and recall them.
            std::vector<uint8_t> h(r.hs), rt(r.rs, 0xEE), h2(r.hs, 0xEE);
            for (uint8_t &b : h)
                b = (uint8_t)rng();
            // A fresh context, so no pair left from the first direction can answer for this one.
            Ctx y;
            setup(y);
            ASSERT_EQ(run(y, [&] { om_xr_elem(&y.ctx, d, rt.data(), h.data(), "R", 0); }), "");
            for (uint32_t i = 0; i < r.rs; i++) {
                if (!rmask[i]) {
                    ASSERT_EQ(rt[i], 0) << "console padding byte " << i;
                }
            }
            ASSERT_EQ(run(y, [&] { om_x_elem(&y.ctx, d, h2.data(), rt.data(), "R", 0); }), "");
            for (uint32_t i = 0; i < r.hs; i++)
                ASSERT_EQ(h2[i], h[i] & hmask[i]) << "host byte " << i;
        }
    }
}

// Every hooked field stops the conversion with its own message, naming the
// field, after the spans that come before it; opaque types refuse by name.
TEST(Catalogue, HookedFieldsAndOpaqueTypesRefuse)
{
    struct Case {
        const char *type;
        const char *message;
        std::vector<std::string> before; // callbacks made before the refusal
    };
    const Case cases[] = {
        {"struct eduiitem_s",
         "R.data: editor-only, not in the retail data image",
         {"P R.next struct eduiitem_s", "P R.prev struct eduiitem_s"}},
        {"struct eduimenu_s",
         "R.titlebuf: editor-only, not in the retail data image",
         {"P R.head struct eduiitem_s", "P R.tail struct eduiitem_s", "P R.current struct eduiitem_s",
          "P R.cursor struct eduiitem_s", "P R.font void", "F R.cancel", "P R.title s8",
          "P R.child struct eduimenu_s", "P R.parent struct eduimenu_s"}},
        {"struct kadathdr_s",
         "R.data: a .DAT directory, built when its archive opens",
         {"P R.finfo struct KADATFINFO_s", "P R.filetree struct KADFNODE_s", "P R.leafnames s8"}},
        {"union kaanimcurve2_u", "R: needs its curve flags (the .cut loader converts it)", {}},
        {"struct SkinDmaTag", "R: struct SkinDmaTag cannot be converted (opaque)", {}},
        {"struct _sceDmaTag", "R: struct _sceDmaTag cannot be converted (opaque)", {}},
        {"struct kaivec4_s", "R: struct kaivec4_s cannot be converted (opaque)", {}},
        {"struct kaivec_s", "R: struct kaivec_s cannot be converted (opaque)", {}},
        {"struct katexanimprog_s", "R: struct katexanimprog_s cannot be converted (opaque)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const om_xdesc *d = desc_of(c.type);
        ASSERT_NE(d, nullptr);
        // The fill is nonzero so that the pointers before the hooked field are not null and make
        // their calls, in either direction.
        std::vector<uint8_t> retail(d->retail_size + 8, 0x11), host(d->host_size + 8, 0x22);
        for (bool to_host : {true, false}) {
            Ctx x;
            setup(x);
            std::string err = run(x, [&] {
                if (to_host)
                    om_x(&x.ctx, d, host.data(), retail.data(), "R");
                else
                    om_xr(&x.ctx, d, retail.data(), host.data(), "R");
            });
            EXPECT_EQ(err, c.message);
            // Equal logs show that the spans ahead of the hook were converted in order and that
            // nothing followed the refusal.
            EXPECT_EQ(x.calls, c.before);
        }
    }

    // The item's second union is never reached through the converter; its
    // hook refuses on its own as well.
    Ctx x;
    // The hook is called directly, with no outer conversion to put the root on the path, so it is
    // entered by hand. The index -1 prints no brackets: the message says "R.u".
    setup(x);
    x.ctx.path[0] = {"R", -1};
    x.ctx.depth = 1;
    uint8_t a[384] = {}, b[384] = {};
    EXPECT_EQ(run(x, [&] { om_xh_eduiitem_s__2(a, b, &x.ctx); }), "R.u: editor-only, not in the retail data image");
    EXPECT_EQ(run(x, [&] { om_xhr_eduiitem_s__2(a, b, &x.ctx); }), "R.u: editor-only, not in the retail data image");
}

// Bytes that hold bit fields carry only their members' bits, in both directions.
TEST(Catalogue, BitFieldBytesCarryOnlyTheirMembers)
{
    struct Case {
        const om_xdesc *d;
        uint32_t ro, ho, width; // the unit's console and host offsets, 1 or 2 bytes
        uint32_t in, out;
    };
    // 0xFF shows which bits survive: 0x07 is three of them, 0x1FFF thirteen of sixteen. The 0xFE
    // rows clear just the kept bit, so the result must be 0 although the seven other bits are set.
    const Case cases[] = {
        {&om_type_KATRIGGER_s, 12, 16, 1, 0xFF, 0x07},       {&om_type_kamtl_s, 288, 288, 2, 0xFFFF, 0x1FFF},
        {&om_type_katexanim_s, 14, 26, 1, 0xFF, 0x01},       {&om_type_katexanim_s, 14, 26, 1, 0xFE, 0x00},
        {&om_type_katexanimenv_s, 232, 244, 1, 0xFF, 0x01},  {&om_type_katexanimenv_s, 232, 244, 1, 0xFE, 0x00},
        {&om_type_instKATRIGGERSYS_s, 20, 40, 1, 0xFF, 0x01}, {&om_type_instKATRIGGERSYS_s, 20, 40, 1, 0xFE, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.d->name);
        std::vector<uint8_t> retail(c.d->retail_size), host(c.d->host_size, 0xEE), back(c.d->retail_size, 0xEE);
        memcpy(retail.data() + c.ro, &c.in, c.width);
        Ctx x;
        setup(x);
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, c.d, host.data(), retail.data(), "R"); }), "");
        // Cleared first because the copy fills only the low one or two bytes; the upper ones would
        // otherwise spoil the comparison.
        uint32_t got = 0;
        memcpy(&got, host.data() + c.ho, c.width);
        EXPECT_EQ(got, c.out);
        ASSERT_EQ(run(x, [&] { om_xr(&x.ctx, c.d, back.data(), host.data(), "R"); }), "");
        got = 0;
        memcpy(&got, back.data() + c.ro, c.width);
        EXPECT_EQ(got, c.out);
    }
    // kamtl_s: the byte at 431 holds two four-bit fields, copied whole.
    std::vector<uint8_t> retail(464), host(544);
    // The two halves, 0xA and 0x5, differ, so a lost or swapped field would show. The byte moves
    // from console 431 to host 499.
    retail[431] = 0xA5;
    Ctx x;
    setup(x);
    ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_kamtl_s, host.data(), retail.data(), "R"); }), "");
    EXPECT_EQ(host[499], 0xA5);
}

// Checks pointer arrays inside nested arrays, where the steps differ between the layouts, by
// giving each slot its own value and looking for it at its host offset.
TEST(Catalogue, TerrainSetHoldsItsPlatformsAndPolls)
{
    const Row &r = row_of_type("TerrainSetType");
    std::vector<uint8_t> retail(r.rs), host(r.hs);
    EXPECT_EQ(om_type_TerrainSetType.host_size, 63888u);
    // A platform takes 100 bytes on the console and 104 on the host. The pointer of platform 1
    // moves from 4 + 100 + 64 = 168 to 8 + 104 + 64 = 176.
    for (uint32_t i = 0; i < 128; i++) { // each platform's curmtx
        uint32_t v = 0x00500000 + i * 64;
        memcpy(retail.data() + 4 + i * 100 + 64, &v, 4);
    }
    // A poll is 28 bytes and 512 pointers: 28 + 2048 = 2076 on the console, 32 + 4096 = 4128 on
    // the host. Nine of them from host offset 26736 end at 63888, the size checked above. Values
    // step by 8 within a poll and 4096 between polls, so no two are equal.
    for (uint32_t k = 0; k < 9; k++)
        for (uint32_t j = 0; j < 512; j++) {
            uint32_t v = 0x00600000 + k * 4096 + j * 8;
            memcpy(retail.data() + 26196 + k * 2076 + 28 + 4 * j, &v, 4);
        }
    uint32_t track = 0x00700000; // TrackInfo[2].ptrid only; the others stay null
    memcpy(retail.data() + 12808 + 2 * 12, &track, 4);
    Ctx x;
    setup(x);
    ASSERT_EQ(run(x, [&] { om_x_elem(&x.ctx, &om_type_TerrainSetType, host.data(), retail.data(), "S", 0); }), "");
    for (uint32_t i = 0; i < 128; i++) {
        uint64_t p;
        memcpy(&p, host.data() + 8 + i * 104 + 64, 8);
        EXPECT_EQ(p, 0xAB00000000ull | (0x00500000 + i * 64)) << "platform " << i;
    }
    for (uint32_t k = 0; k < 9; k++)
        for (uint32_t j = 0; j < 512; j++) {
            uint64_t p;
            memcpy(&p, host.data() + 26736 + k * 4128 + 32 + 8 * j, 8);
            ASSERT_EQ(p, 0xAB00000000ull | (0x00600000 + k * 4096 + j * 8)) << "poll " << k << " slot " << j;
        }
    // Null pointers make no call, so the one filled track must be the only one in the log, with
    // its index on the path.
    int tracks = 0;
    for (const std::string &c : x.calls)
        if (c.find("TrackInfo") != std::string::npos) {
            EXPECT_EQ(c, "P S[0].TrackInfo[2].ptrid void");
            tracks++;
        }
    EXPECT_EQ(tracks, 1);
    // A null must stay 0. Had it gone through the context, it would read 0xAB00000000.
    uint64_t p0;
    memcpy(&p0, host.data() + 13328, 8);
    EXPECT_EQ(p0, 0u); // TrackInfo[0].ptrid
}

// The blocks share one context, so those that compare the call log empty it first.
TEST(Catalogue, Examples)
{
    Ctx x;
    setup(x);

    // The game record is plain: a copy of its 1036 bytes both ways.
    {
        std::vector<uint8_t> a(1036), b(1036), c(1036);
        for (size_t i = 0; i < a.size(); i++)
            a[i] = (uint8_t)(i * 13 + 7);
        EXPECT_EQ(om_type_game_s.flags, (uint32_t)OM_XDESC_PLAIN);
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_game_s, b.data(), a.data(), "G"); }), "");
        ASSERT_EQ(run(x, [&] { om_xr(&x.ctx, &om_type_game_s, c.data(), b.data(), "G"); }), "");
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
    }

    // creatcmd_s's argument converts as its opcode says: a number never reaches
    // the context, an int global's address goes to ptr_in, both ways.
    {
        // The first byte is the opcode and bytes 4 to 7 the argument, 0x00400100 in little-endian
        // order. In the host record the argument sits at offset 8, widened to 64 bits.
        uint8_t retail[12] = {116, 0, 0, 0, 0x00, 0x01, 0x40, 0x00, 9, 9, 9, 9}, host[24], back[12];
        x.calls.clear();
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_creatcmd_s, host, retail, "C"); }), "");
        EXPECT_EQ(x.calls, std::vector<std::string>{});
        int64_t i;
        memcpy(&i, host + 8, 8);
        EXPECT_EQ(i, 0x400100);
        // The same argument bytes under another opcode: now the value is an address and must reach
        // the context as a pointer to s32.
        retail[0] = 93; // AI_POKE_INT
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_creatcmd_s, host, retail, "C"); }), "");
        EXPECT_EQ(x.calls, std::vector<std::string>{"P C.i s32"});
        ASSERT_EQ(run(x, [&] { om_xr(&x.ctx, &om_type_creatcmd_s, back, host, "C"); }), "");
        EXPECT_EQ(memcmp(back, retail, 12), 0);
    }

    // NEWBUGGY's first nested record would be the 33rd path level.
    {
        std::vector<uint8_t> retail(900), host(976);
        for (int i = 0; i < OM_XPATH_MAX; i++)
            x.ctx.path[i] = {"L", -1};
        x.ctx.depth = OM_XPATH_MAX;
        // The converter is called directly on a path that is already full, so entering the nested
        // record has to be refused, not written past the end of the path array.
        std::string err = run(x, [&] { om_type_NEWBUGGY.to_host(host.data(), retail.data(), &x.ctx); });
        EXPECT_NE(err.find(".L.draw: nested too deep"), std::string::npos) << err;
        EXPECT_EQ(err.substr(err.size() - strlen("draw: nested too deep")), "draw: nested too deep");
        // The refusal left the path full, and run does not reset it. The conversions below use the
        // same context and need it empty again.
        x.ctx.depth = 0;
    }

    // A widened union: the 4 console bytes in the low half, the high half 0.
    {
        uint8_t retail[4] = {0xDE, 0xAD, 0xBE, 0xEF}, host[8], back[4];
        // With the buffer at 0xEE, the zeros expected in the high half can only come from the
        // converter.
        memset(host, 0xEE, sizeof host);
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_kafx_u, host, retail, "F"); }), "");
        EXPECT_EQ(memcmp(host, retail, 4), 0);
        EXPECT_EQ(memcmp(host + 4, "\0\0\0\0", 4), 0);
        ASSERT_EQ(run(x, [&] { om_xr(&x.ctx, &om_type_kafx_u, back, host, "F"); }), "");
        EXPECT_EQ(memcmp(back, retail, 4), 0);
    }

    // shaddata_s: the slot's 4 bytes land in the first half of host bytes 8 to 15.
    {
        // The two halves move apart: console bytes 4 to 7 go to host bytes 8 to 11, and 12 to 15
        // must be written as 0.
        uint8_t retail[8] = {1, 2, 3, 4, 5, 6, 7, 8}, host[16];
        memset(host, 0xEE, sizeof host);
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_shaddata_s, host, retail, "S"); }), "");
        EXPECT_EQ(memcmp(host + 8, retail + 4, 4), 0);
        EXPECT_EQ(memcmp(host + 12, "\0\0\0\0", 4), 0);
    }

    // A CharacterModel with anmdata slot 5 null: 117 values to ptr_in, named anmdata, no index.
    {
        std::vector<uint8_t> retail(2440), host(4880);
        for (uint32_t i = 0; i < 118; i++) {
            // Slot 5 alone is null, so 118 slots give 117 calls; the others hold distinct values.
            uint32_t v = i == 5 ? 0 : 0x00800000 + 4 * i;
            memcpy(retail.data() + 4 + 4 * i, &v, 4);
        }
        x.calls.clear();
        ASSERT_EQ(run(x, [&] { om_x(&x.ctx, &om_type_CharacterModel, host.data(), retail.data(), "M"); }), "");
        EXPECT_EQ(x.calls, std::vector<std::string>(117, "P M.anmdata struct kaanimdata_s"));
        uint64_t p;
        // Slot 5 lies at 8 + 5 * 8 = 48 in the host record, and must hold a real 0, not a mapped
        // value.
        memcpy(&p, host.data() + 8 + 5 * 8, 8);
        EXPECT_EQ(p, 0u);
    }

    // SPACEANIM's console bytes 4 to 7 are padding: 0 after a conversion to retail.
    {
        // Neither buffer holds a zero beforehand, so zeros in the padding show that the converter
        // clears it and does not copy host bytes there.
        std::vector<uint8_t> host(168, 0x5A), retail(128, 0xEE);
        ASSERT_EQ(run(x, [&] { om_xr(&x.ctx, &om_type_SPACEANIM, retail.data(), host.data(), "A"); }), "");
        EXPECT_EQ(memcmp(retail.data() + 4, "\0\0\0\0", 4), 0);
    }
}

// --- the data maps' pointer descriptors --------------------------------------

namespace {

// What the two callbacks below leave behind: the descriptor of the latest call and the number of
// calls. No value maps are needed, as each descriptor converts a single pointer.
struct PtrRec {
    const om_xdesc *pointee = nullptr;
    uint32_t calls = 0;
};

void *ptrdesc_in(om_xctx *c, uint32_t v, const om_xdesc *d, const char *)
{
    PtrRec *r = (PtrRec *)c->user;
    r->pointee = d;
    r->calls++;
    return (void *)(uintptr_t)(0xAB00000000ull | v);
}

// Adds 1 to the low 32 bits, so the result differs from the original console value and shows that
// it came from this callback: 0xAB00123450 gives 0x00123451.
uint32_t ptrdesc_out(om_xctx *c, const void *p, const om_xdesc *d, const char *)
{
    PtrRec *r = (PtrRec *)c->user;
    r->pointee = d;
    r->calls++;
    return (uint32_t)(uintptr_t)p + 1;
}

} // namespace

// Each pointer of the data maps is one 4-byte console pointer and one 8-byte
// host pointer, converted through its pointee's descriptor both ways; 0 and
// null pass without a call. (The descriptors of the records that no unit
// defines yet join this table with their units.)
TEST(Catalogue, DataMapPointerDescriptorsConvertThroughTheirPointees)
{
    // A pointer to a pointer names the inner pointer's descriptor as its pointee, so just one
    // level is taken off: om_rt_p_p_s8 leads to om_rt_p_s8.
    struct Row {
        const om_xdesc *desc, *pointee;
    } rows[] = {
        {&om_rt_p_GameSound, &om_type_GameSound},
        {&om_rt_p_o_KaDiscardable, &om_rt_o_KaDiscardable},
        {&om_rt_p_o_KaExternalMemory, &om_rt_o_KaExternalMemory},
        {&om_rt_p_o_KaHighBlock, &om_rt_o_KaHighBlock},
        {&om_rt_p_o_KaMemHeader, &om_rt_o_KaMemHeader},
        {&om_rt_p_o_KaTexAnimList, &om_rt_o_KaTexAnimList},
        {&om_rt_p_o_PickupTerrType, &om_rt_o_PickupTerrType},
        {&om_rt_p_RailPosition, &om_type_RailPosition},
        {&om_rt_p_o_TerTempInfoType, &om_rt_o_TerTempInfoType},
        {&om_rt_p_r_TerrShapeType, &om_rt_r_TerrShapeType},
        {&om_rt_p_TerrainSetType, &om_type_TerrainSetType},
        {&om_rt_p_TerrainTrackInfoType, &om_type_TerrainTrackInfoType},
        {&om_rt_p_o__sceDmaTag, &om_rt_o__sceDmaTag},
        {&om_rt_p_o_chunkctrl_s, &om_rt_o_chunkctrl_s},
        {&om_rt_p_f32, &om_type_f32},
        {&om_rt_p_o_kacvtspline_s, &om_rt_o_kacvtspline_s},
        {&om_rt_p_o_kafont_s, &om_rt_o_kafont_s},
        {&om_rt_p_o_kalsthdr_s, &om_rt_o_kalsthdr_s},
        {&om_rt_p_o_kasplinecfg_s, &om_rt_o_kasplinecfg_s},
        {&om_rt_p_o_ottri_s, &om_rt_o_ottri_s},
        {&om_rt_p_s16, &om_type_s16},
        {&om_rt_p_s32, &om_type_s32},
        {&om_rt_p_s8, &om_type_s8},
        {&om_rt_p_p_s8, &om_rt_p_s8},
        {&om_rt_p_o_singledebriskey_s, &om_rt_o_singledebriskey_s},
        {&om_rt_p_CharacterModel, &om_type_CharacterModel},
        {&om_rt_p_KAGCUTLOCFNDATA_s, &om_type_KAGCUTLOCFNDATA_s},
        {&om_rt_p_KAGCUTSCENE_s, &om_type_KAGCUTSCENE_s},
        {&om_rt_p_KAHGOBJ_s, &om_type_KAHGOBJ_s},
        {&om_rt_p_KAJOINTANIM_s, &om_type_KAJOINTANIM_s},
        {&om_rt_p_cammtx_s, &om_type_cammtx_s},
        {&om_rt_p_crate_s, &om_type_crate_s},
        {&om_rt_p_cratecube_s, &om_type_cratecube_s},
        {&om_rt_p_crategroup_s, &om_type_crategroup_s},
        {&om_rt_p_creature_s, &om_type_creature_s},
        {&om_rt_p_csc_s, &om_type_csc_s},
        {&om_rt_p_debchunk_s, &om_type_debchunk_s},
        {&om_rt_p_debdma_s, &om_type_debdma_s},
        {&om_rt_p_debinfo_s, &om_type_debinfo_s},
        {&om_rt_p_debkeydatatype_s, &om_type_debkeydatatype_s},
        {&om_rt_p_edmainreg_s, &om_type_edmainreg_s},
        {&om_rt_p_eduiitem_s, &om_type_eduiitem_s},
        {&om_rt_p_eduimenu_s, &om_type_eduimenu_s},
        {&om_rt_p_game_s, &om_type_game_s},
        {&om_rt_p_instKAGCUTSCENE_s, &om_type_instKAGCUTSCENE_s},
        {&om_rt_p_instKATRIGGERSYS_s, &om_type_instKATRIGGERSYS_s},
        {&om_rt_p_kaanimdata_s, &om_type_kaanimdata_s},
        {&om_rt_p_kacamera_s, &om_type_kacamera_s},
        {&om_rt_p_kadathdr_s, &om_type_kadathdr_s},
        {&om_rt_p_r_kafileaddr_s, &om_rt_r_kafileaddr_s},
        {&om_rt_p_kagobj_s, &om_type_kagobj_s},
        {&om_rt_p_kagscn_s, &om_type_kagscn_s},
        {&om_rt_p_kagspline_s, &om_type_kagspline_s},
        {&om_rt_p_kainstance_s, &om_type_kainstance_s},
        {&om_rt_p_kalight_s, &om_type_kalight_s},
        {&om_rt_p_kamtl_s, &om_type_kamtl_s},
        {&om_rt_p_p_kamtl_s, &om_rt_p_kamtl_s},
        {&om_rt_p_kamtx_s, &om_type_kamtx_s},
        {&om_rt_p_kapad_s, &om_type_kapad_s},
        {&om_rt_p_kapadrec_s, &om_type_kapadrec_s},
        {&om_rt_p_kaspecial_s, &om_type_kaspecial_s},
        {&om_rt_p_katex_s, &om_type_katex_s},
        {&om_rt_p_o_katexanimprog_s, &om_rt_o_katexanimprog_s},
        {&om_rt_p_katexslot_s, &om_type_katexslot_s},
        {&om_rt_p_kavec_s, &om_type_kavec_s},
        {&om_rt_p_kavtx_tc1_s, &om_type_kavtx_tc1_s},
        {&om_rt_p_ldata_s, &om_type_ldata_s},
        {&om_rt_p_obj_s, &om_type_obj_s},
        {&om_rt_p_qubbo_s, &om_type_qubbo_s},
        {&om_rt_p_rndrstream_s, &om_type_rndrstream_s},
        {&om_rt_p_visidata_s, &om_type_visidata_s},
        {&om_rt_p_vtog_s, &om_type_vtog_s},
        {&om_rt_p_tertype, &om_type_tertype},
        {&om_rt_p_u32, &om_type_u32},
        {&om_rt_p_u8, &om_type_u8},
        {&om_rt_p_o_visidat_s, &om_rt_o_visidat_s},
        {&om_rt_p_void, &om_type_void},
    };
    // Fixes the length of the table, so a row cannot drop out unnoticed; the number has to change
    // along with the rows.
    EXPECT_EQ(sizeof rows / sizeof rows[0], 77u);
    for (const Row &r : rows) {
        const om_xdesc &d = *r.desc;
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.retail_size, 4u);
        EXPECT_EQ(d.retail_align, 4u);
        EXPECT_EQ(d.host_size, 8u);
        EXPECT_EQ(d.host_align, 8u);
        ASSERT_EQ(d.span_count, 1u);
        EXPECT_EQ(d.spans[0].kind, 1u);
        EXPECT_EQ(d.spans[0].retail_elem, 4u);
        EXPECT_EQ(d.spans[0].host_elem, 8u);

        PtrRec rec;
        om_xctx ctx{};
        ctx.ptr_in = ptrdesc_in;
        ctx.ptr_out = ptrdesc_out;
        ctx.user = &rec;
        uint32_t retail = 0x00123450;
        // Junk in all eight bytes, so a converter that wrote only the low half would fail the
        // comparison.
        uint64_t host = 0x5A5A5A5A5A5A5A5Aull;
        d.to_host(&host, &retail, &ctx);
        EXPECT_EQ(host, 0xAB00123450ull);
        EXPECT_EQ(rec.pointee, r.pointee);
        // Forgets the first direction's pointee, so the check after to_retail cannot pass on an
        // old value.
        rec.pointee = nullptr;
        retail = 0;
        d.to_retail(&retail, &host, &ctx);
        EXPECT_EQ(retail, 0x00123451u);
        EXPECT_EQ(rec.pointee, r.pointee);
        EXPECT_EQ(rec.calls, 2u);

        // The null cases, each into a buffer full of junk: the 0 has to be written, not merely
        // left in place, and the call count must stay at 2.
        retail = 0;
        host = 0x5A5A5A5A5A5A5A5Aull;
        d.to_host(&host, &retail, &ctx);
        EXPECT_EQ(host, 0u);
        host = 0;
        retail = 0x5A5A5A5A;
        d.to_retail(&retail, &host, &ctx);
        EXPECT_EQ(retail, 0u);
        EXPECT_EQ(rec.calls, 2u);
    }
}
