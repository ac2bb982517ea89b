// Both RNC decoders against hand-built bit streams, against streams written
// code by code with the tests' packer, and against Debian's `ancient`, an
// RNC decoder no one here wrote.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kacore/rnc.h"
#include "port/data/om_rnc.h"
#include "tests/port/data/rnc/rnc_packer.h"

namespace {

// Checks that the decoders turn packed RNC streams back into the expected bytes and refuse damaged
// ones. Streams are typed as raw bytes, built by rnc_asm from tokens, or written by the packer,
// which keeps the matching plain bytes. unpack passes both ends of both buffers and expects -1 for
// bad input; ka_unpack gives its decoder no lengths, so it gets well-formed streams only.
// expect_all_decoders takes a whole file, checks its header first, and then compares both decoders
// and the external ancient tool with the plain bytes. Further tests cover the header reader and
// unpacking over the packed data.
typedef std::vector<uint8_t> bytes_t;

// Assembles a stream from tokens: a run of 0/1 is code bits, xHH a byte,
// R<n> n literal bytes (k * 37 + 11 for k = 0 .. n - 1) as literal runs.
bytes_t rnc_asm(const std::string &text)
{
    // Code bits go into the current bit byte, while an xHH byte is appended at the end of the
    // stream. In "0 x41 1111 x00 0" the six bits follow the two skipped flag bits and make 0x1E,
    // so the result is 1E 41 00.
    rnc_writer_s w;
    rnc_w_init(&w);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        size_t j = text.find(' ', i);
        if (j == std::string::npos)
            j = text.size();
        std::string tok = text.substr(i, j - i);
        if (tok[0] == 'x') {
            rnc_w_byte(&w, (uint8_t)strtoul(tok.c_str() + 1, nullptr, 16));
        } else if (tok[0] == 'R') {
            bytes_t lit(strtoul(tok.c_str() + 1, nullptr, 10));
            for (size_t k = 0; k < lit.size(); k++)
                lit[k] = (uint8_t)(k * 37 + 11);
            rnc_w_flush_literals(&w, lit.data(), lit.size());
        } else {
            for (char c : tok)
                rnc_w_bit(&w, c == '1');
        }
        i = j;
    }
    // Only the stream is usable here. Bit and xHH tokens add nothing to w.plain, so callers must
    // state the expected output themselves.
    return w.stream;
}

// Gives the plain bytes that an R<n> token stands for. The formula has to stay the same as the one
// in rnc_asm, or the expected outputs no longer match the streams.
bytes_t rbytes(size_t n)
{
    bytes_t b(n);
    for (size_t k = 0; k < n; k++)
        b[k] = (uint8_t)(k * 37 + 11);
    return b;
}

// The checked decoder into a buffer of `room` bytes; the output is resized
// to the result.
int unpack(const bytes_t &stream, size_t room, bytes_t *out)
{
    // After a refusal the buffer keeps its full room size, so its contents mean something only
    // when the result is not negative.
    out->assign(room, 0xEE);
    int r = om_rnc_unpack(stream.data(), stream.data() + stream.size(), out->data(), out->data() + room);
    if (r >= 0)
        out->resize((size_t)r);
    return r;
}

// The engine decoder over a file made of a dummy header and the stream.
bytes_t ka_unpack(const bytes_t &stream, size_t size)
{
    // The zero header tells the decoder nothing about sizes, so the caller must pass the true
    // unpacked size. The one extra 0xEE byte in the output reveals a write just past it.
    bytes_t file(OM_RNC_HEADER_SIZE, 0);
    file.insert(file.end(), stream.begin(), stream.end());
    bytes_t out(size + 1, 0xEE);
    EXPECT_EQ(KaPPUnpack(file.data(), out.data()), 0);
    EXPECT_EQ(out[size], 0xEE) << "the engine decoder wrote past the unpacked size";
    out.resize(size);
    return out;
}

// Writes bytes as tokens for rnc_asm. Each has a leading space, so 0B 30 becomes " x0B x30" and
// can follow a group of code bits.
std::string hex(const bytes_t &b)
{
    std::string s;
    char t[8];
    for (uint8_t v : b) {
        snprintf(t, sizeof t, " x%02X", v);
        s += t;
    }
    return s;
}

bytes_t repeat(uint8_t v, size_t n)
{
    return bytes_t(n, v);
}

// The leading space keeps the end code separate from the token before it, and the last 0 says that
// no chunk follows.
const char kEnd[] = " 1111 x00 0";

struct code_case_s {
    const char *name;
    std::string stream;
    bytes_t expect;
};

// The cases leave out the final end mark, which EachCode appends. In "0 x41 1000 0 x00" the
// literal A comes first, 1000 is length 4, and the bit 0 with byte 00 is distance 1, so five A's
// come out.
std::vector<code_case_s> code_cases()
{
    const bytes_t a = {'A'};
    bytes_t pre = rbytes(4096);
    std::vector<code_case_s> c = {
        {"literal", "0 x41", a},
        {"length 2, distance byte", "0 x41 110 x00", repeat('A', 3)},
        {"length 3", "0 x41 1110 0 x00", repeat('A', 4)},
        {"length 4", "0 x41 1000 0 x00", repeat('A', 5)},
        {"length 5 at distance 1 repeats the byte", "0 x41 1010 0 x00", repeat('A', 6)},
        {"length 6", "0 x41 10010 0 x00", repeat('A', 7)},
        {"length 7", "0 x41 10011 0 x00", repeat('A', 8)},
        {"length 8", "0 x41 10110 0 x00", repeat('A', 9)},
        {"length byte 1 is length 9", "0 x41 1111 x01 0 x00", repeat('A', 10)},
        {"length byte 255 is length 263", "0 x41 1111 xFF 0 x00", repeat('A', 264)},
        {"two chunks", "0 x41 1111 x00 1 0 x42", {'A', 'B'}},
        // Literal runs: 1 0 1 1 1 and four bits v copy 12 + 4v stream bytes.
        {"literal run of 12 (v = 0)", "10111 0000 " + hex(rbytes(12)), rbytes(12)},
        {"literal run of 72 (v = 15)", "10111 1111 " + hex(rbytes(72)), rbytes(72)},
    };
    // An overlapping copy: distance 2, length 6 over "AB".
    c.push_back({"overlapping copy", "0 x41 0 x42 10010 0 x01", {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'}});
    // Distance codes with their high parts.
    auto far = [&](const char *name, const char *bits, int dist) {
        // R4096 becomes 56 runs of 72 bytes and one of 64, and 1110 is length 3, so the cases
        // differ only in their distance. A distance is 256h + byte + 1: 1001 gives h = 3, and byte
        // 10 makes it 768 + 16 + 1 = 785.
        code_case_s k{name, std::string("R4096 1110 ") + bits, pre};
        for (int i = 0; i < 3; i++)
            k.expect.push_back(k.expect[k.expect.size() - (size_t)dist]);
        c.push_back(k);
    };
    far("distance bits 1 1 0 and byte 00 give 257", "110 x00", 257);
    far("distance bits 1 0 0 0 give h = 2", "1000 x00", 513);
    far("distance bits 1 0 0 1 give h = 3", "1001 x10", 768 + 17);
    far("distance bits 1 0 1 1 1 and byte FF give 1536", "10111 xFF", 1536);
    far("distance bits 1 0 1 0 1 give h = 4", "10101 x00", 4 * 256 + 1);
    far("distance bits 1 0 1 0 0 0 give h = 8", "101000 x00", 8 * 256 + 1);
    // Here h = 15, so the distance is 15 * 256 + 255 + 1 = 4096 and the copy starts at the very
    // first byte of the prefix. A shorter prefix would make this stream invalid.
    far("distance bits 1 1 1 1 0 1 and byte FF give 4096", "111101 xFF", 4096);
    return c;
}

}  // namespace

TEST(RncDecoders, HandBuiltBytesPinTheInterleaving)
{
    // First byte 00 0 1111 0: a literal bit, the end code and the end bit;
    // the literal and the end-mark byte follow it in stream order.
    const bytes_t one = {0x1E, 'A', 0x00};
    // Six literal bits fill the first bit byte; the second is taken after the
    // sixth literal byte, where the stream stands.
    const bytes_t eight = {0x00, 'A', 'B', 'C', 'D', 'E', 'F', 0x3C, 'G', 'H', 0x00};
    // 0x3C is 0011 1100: the literal bits of G and H, the end code 1111, the 0 that ends the
    // stream, and one spare bit.
    struct {
        bytes_t stream;
        std::string expect;
    } rows[] = {{one, "A"}, {eight, "ABCDEFGH"}};
    for (auto &row : rows) {
        bytes_t expect(row.expect.begin(), row.expect.end()), out;
        ASSERT_EQ(unpack(row.stream, 64, &out), (int)expect.size());
        EXPECT_EQ(out, expect);
        EXPECT_EQ(ka_unpack(row.stream, expect.size()), expect);
        // The first byte's two top bits are flags no decoder reads.
        for (int flags = 1; flags < 4; flags++) {
            bytes_t s = row.stream;
            s[0] |= (uint8_t)(flags << 6);
            EXPECT_EQ(unpack(s, 64, &out), (int)expect.size());
            EXPECT_EQ(out, expect);
            EXPECT_EQ(ka_unpack(s, expect.size()), expect);
        }
    }
}

TEST(RncDecoders, EachCode)
{
    for (const code_case_s &c : code_cases()) {
        SCOPED_TRACE(c.name);
        bytes_t stream = rnc_asm(c.stream + kEnd), out;
        // The 300 spare bytes of room mean that the result must come from the end mark and not
        // from a full buffer.
        ASSERT_EQ(unpack(stream, c.expect.size() + 300, &out), (int)c.expect.size());
        EXPECT_EQ(out, c.expect);
        EXPECT_EQ(ka_unpack(stream, c.expect.size()), c.expect);
        // Every room short of the unpacked size is refused, the exact room
        // is enough.
        for (size_t room = 0; room < c.expect.size(); room += 1 + room / 64)
            EXPECT_EQ(unpack(stream, room, &out), -1) << "room " << room;
        EXPECT_EQ(unpack(stream, c.expect.size(), &out), (int)c.expect.size());
        // Every stream cut short before its end mark is refused.
        for (size_t n = 0; n < stream.size(); n++) {
            // Cuts and short rooms are tried on unpack alone, because KaPPUnpack receives no
            // buffer ends to check against.
            bytes_t cut(stream.begin(), stream.begin() + (long)n);
            EXPECT_EQ(unpack(cut, c.expect.size() + 300, &out), -1) << "cut to " << n;
        }
    }
}

// The result counts the bytes written before the end mark, not the room offered. A stream with
// only an end mark is valid and gives 0, which is distinct from the -1 of a refusal.
TEST(RncDecoders, EndMarkNeedNotFillTheOutput)
{
    bytes_t out;
    EXPECT_EQ(unpack(rnc_asm(std::string("0 x41") + kEnd), 100, &out), 1);
    EXPECT_EQ(unpack(rnc_asm(kEnd), 100, &out), 0);
}

TEST(RncDecoders, BadStreams)
{
    // In the far row 11101 gives h = 6, so the distance is 6 * 256 + 1 = 1537 with 1536 bytes
    // written. In the row without an end mark, the spare zero bits read as another literal whose
    // byte is not there.
    struct {
        const char *name;
        std::string stream;
    } rows[] = {
        {"distance one beyond the bytes written", "0 x41 110 x01"},
        {"distance before any output", "1110 0 x00"},
        {"far distance beyond the bytes written", "R1536 1110 11101 x00"},
        {"literal run longer than the stream", "10111 0000 x01 x02 x03"},
        {"no end mark", "0 x41 0 x42"},
        {"stream ends inside the distance bits", "0 x41 1110 1"},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        bytes_t out;
        // 65536 bytes is more room than any row needs, so the refusal has to come from the stream
        // itself.
        EXPECT_EQ(unpack(rnc_asm(row.stream), 1 << 16, &out), -1);
    }
    bytes_t out(16);
    EXPECT_EQ(om_rnc_unpack(nullptr, nullptr, out.data(), out.data() + out.size()), -1);
    const uint8_t one = 0;
    EXPECT_EQ(om_rnc_unpack(&one, &one, out.data(), out.data() + out.size()), -1) << "empty stream";
}

TEST(RncHeader, SignatureAndSizes)
{
    // The sizes are big-endian: 03 E8 is 1000 unpacked and 02 58 is 600 packed. The header is
    // accepted with both CRC fields zero and no stream behind it.
    bytes_t good = {'R', 'N', 'C', 2, 0, 0, 0x03, 0xE8, 0, 0, 0x02, 0x58, 0, 0, 0, 0, 0, 1};
    uint32_t u = 0, p = 0;
    EXPECT_TRUE(om_rnc_header(good.data(), good.size(), &u, &p));
    EXPECT_EQ(u, 1000u);
    EXPECT_EQ(p, 600u);
    EXPECT_TRUE(om_rnc_header(good.data(), good.size(), nullptr, nullptr));
    EXPECT_FALSE(om_rnc_header(good.data(), 17, &u, &p));
    bytes_t method1 = good;
    method1[3] = 1;
    EXPECT_FALSE(om_rnc_header(method1.data(), method1.size(), &u, &p));
    EXPECT_FALSE(om_rnc_header(nullptr, 18, &u, &p));
}

TEST(RncPlacement, InPlaceRule)
{
    // The offset is U + 256 - (P + 18), so 1000 and 600 give 638. The P + 14 stored bytes then end
    // at 638 + 614 = 1252, which is U + 252, the least room accepted; extra room does not move
    // them.
    struct {
        uint32_t u, p;
        int64_t room, offset;
    } rows[] = {
        {1000, 600, 1300, 638},
        {1000, 600, 1252, 638},
        {1000, 600, 1251, -1},   // room below U + 252
        {1000, 1238, 2000, 0},   // U + 256 == P + 18: still in place
        {1000, 1239, 2000, -1},  // stored bytes larger than the slack allows
        {0, 0, 252, 238},
        {1000, 600, -1, -1},
    };
    for (auto &r : rows)
        EXPECT_EQ(om_rnc_place(r.u, r.p, r.room), r.offset) << r.u << " " << r.p << " " << r.room;
}

namespace {

// A stream written code by code using every length code, every literal
// run length, every distance high part and several chunks.
rnc_writer_s every_code(uint32_t seed)
{
    std::mt19937 rng(seed);
    rnc_writer_s w;
    rnc_w_init(&w);
    // With 4200 bytes written first, any later distance up to 4096 points at bytes that already
    // exist.
    bytes_t noise(4200);
    for (auto &b : noise)
        b = (uint8_t)rng();
    rnc_w_flush_literals(&w, noise.data(), noise.size());
    for (int n = 12; n <= 72; n += 4)
        rnc_w_run(&w, noise.data() + n, n);
    rnc_w_chunk_end(&w, true);
    // Length 2 has a short form with only a distance byte, so its distance must stay within 256.
    for (int len = 2; len <= 263; len++)
        rnc_w_match(&w, len, 1 + (int)(rng() % (len == 2 ? 256 : 4096)));
    for (int h = 0; h < 16; h++)
        for (int low : {0, 1, 0x7F, 0xFF}) {
            // The packer encodes dist - 1, which is 256h + low here, so h is exactly the high part
            // written. The length starts at 3 because the length 2 form carries no high part.
            rnc_w_match(&w, 3 + (int)(rng() % 10), 256 * h + low + 1);
            rnc_w_literal(&w, (uint8_t)rng());
        }
    rnc_w_chunk_end(&w, true);
    for (int i = 0; i < 2000; i++) {
        switch (rng() % 4) {
        case 0:
            rnc_w_literal(&w, (uint8_t)rng());
            break;
        case 1:
            rnc_w_run(&w, noise.data() + rng() % 100, 12 + 4 * (int)(rng() % 16));
            break;
        default: {
            int len = 2 + (int)(rng() % 262);
            rnc_w_match(&w, len, 1 + (int)(rng() % (len == 2 ? 256 : 4096)));
        }
        }
        // This fires at i = 499, 999, 1499 and 1999, so the last of the seven chunks holds nothing
        // but its end mark.
        if (i % 500 == 499)
            rnc_w_chunk_end(&w, true);
    }
    rnc_w_chunk_end(&w, false);
    return w;
}

std::string tmp_dir()
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/test_rnc";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return dir;
}

// The return type must be void, since a failing ASSERT leaves with a plain return. It ends only
// this helper; the caller carries on.
void write_file(const std::string &path, const bytes_t &b)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
    fclose(f);
}

bytes_t read_file(const std::string &path)
{
    bytes_t b;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    // c must be an int: EOF lies outside the byte range, and a uint8_t would never compare equal
    // to it.
    int c;
    while ((c = fgetc(f)) != EOF)
        b.push_back((uint8_t)c);
    fclose(f);
    return b;
}

// Debian's ancient decodes the file; its output, or empty on failure.
bytes_t ancient_unpack(const bytes_t &file, const std::string &name)
{
    std::string dir = tmp_dir(), in = dir + "/" + name + ".rnc", out = dir + "/" + name + ".out";
    write_file(in, file);
    // Output left by an earlier run would otherwise be read back as this run's result if the tool
    // failed.
    remove(out.c_str());
    std::string cmd = "ancient decompress '" + in + "' '" + out + "' >/dev/null";
    int rc = system(cmd.c_str());
    // system() returns a wait status, not an exit code. If ancient is not installed the shell
    // exits with 127, so the test fails and is not skipped.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
    return read_file(out);
}

// The ASSERTs on the header come first because u and p size the buffers and bound the input used
// below.
void expect_all_decoders(const bytes_t &file, const bytes_t &plain, const std::string &name)
{
    uint32_t u = 0, p = 0;
    ASSERT_TRUE(om_rnc_header(file.data(), file.size(), &u, &p));
    ASSERT_EQ(u, plain.size());
    ASSERT_EQ(p + OM_RNC_HEADER_SIZE, file.size());
    bytes_t out(u);
    EXPECT_EQ(om_rnc_unpack(file.data() + OM_RNC_HEADER_SIZE, file.data() + file.size(), out.data(),
                            out.data() + u),
              (int)u);
    EXPECT_TRUE(out == plain) << "om_rnc_unpack";
    bytes_t ka(u);
    EXPECT_EQ(KaPPUnpack(file.data(), ka.data()), 0);
    EXPECT_TRUE(ka == plain) << "KaPPUnpack";
    EXPECT_TRUE(ancient_unpack(file, name) == plain) << "ancient";
}

}  // namespace

TEST(RncAgainstAncient, EveryCodeWrittenByThePacker)
{
    for (uint32_t seed : {1u, 2u}) {
        rnc_writer_s w = every_code(seed);
        expect_all_decoders(rnc_w_file(&w), w.plain, "codes" + std::to_string(seed));
    }
}

TEST(RncAgainstAncient, PackedGameData)
{
    // Packs to one literal, 19 matches of length 263 at distance 1 and two closing literals: 1 +
    // 4997 + 2 = 5000.
    bytes_t letters(5000, 'z');
    expect_all_decoders(rnc_pack(letters.data(), letters.size()), letters, "letters");
    bytes_t game = rnc_game_like(300000, 7);
    expect_all_decoders(rnc_pack(game.data(), game.size(), 0x8000), game, "game");
    bytes_t small = rnc_game_like(100, 8);
    expect_all_decoders(rnc_pack(small.data(), small.size()), small, "small");
}

TEST(RncDecoders, RandomCodeStreams)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 200; round++) {
        rnc_writer_s w;
        rnc_w_init(&w);
        bytes_t noise(80);
        for (auto &b : noise)
            b = (uint8_t)rng();
        // One literal first makes have at least 1, so lim is never 0 in the modulo below and a
        // match always has a byte to copy.
        rnc_w_literal(&w, (uint8_t)rng());
        for (int i = 0, n = 1 + (int)(rng() % 60); i < n; i++) {
            int k = (int)(rng() % 5);
            int have = (int)w.plain.size();
            if (k == 0) {
                rnc_w_literal(&w, (uint8_t)rng());
            } else if (k == 1) {
                rnc_w_run(&w, noise.data(), 12 + 4 * (int)(rng() % 16));
            } else if (k == 2) {
                rnc_w_chunk_end(&w, true);
            } else {
                int len = 2 + (int)(rng() % 262);
                // A match may not reach back before the start of the output, so the limit is the
                // smaller of the bytes written and the form's own maximum.
                int lim = len == 2 ? std::min(have, 256) : std::min(have, 4096);
                rnc_w_match(&w, len, 1 + (int)(rng() % (unsigned)lim));
            }
        }
        rnc_w_chunk_end(&w, false);
        bytes_t out;
        ASSERT_EQ(unpack(w.stream, w.plain.size(), &out), (int)w.plain.size());
        ASSERT_EQ(out, w.plain);
        ASSERT_EQ(ka_unpack(w.stream, w.plain.size()), w.plain);
        ASSERT_EQ(unpack(w.stream, w.plain.size() - 1, &out), -1);
    }
}

TEST(RncDecoders, UnpacksInPlace)
{
    bytes_t game = rnc_game_like(200000, 11);
    bytes_t file = rnc_pack(game.data(), game.size());
    uint32_t u = 0, p = 0;
    ASSERT_TRUE(om_rnc_header(file.data(), file.size(), &u, &p));
    int64_t room = (int64_t)u + OM_RNC_INPLACE_SLACK;
    int64_t at = om_rnc_place(u, p, room);
    // A refused placement is -1, which would make the memcpy below write before the buffer.
    ASSERT_GE(at, 0);
    bytes_t dest((size_t)room, 0xEE);
    // The stored bytes are the file's offsets 4 to P + 17.
    memcpy(dest.data() + at, file.data() + OM_RNC_STORED_OFFSET, p + OM_RNC_STORED_SKIP);
    const uint8_t *in = dest.data() + at + OM_RNC_STORED_SKIP;
    EXPECT_EQ(in + p, dest.data() + u + OM_RNC_INPLACE_SLACK);
    // Input and output overlap: the stream ends 252 bytes past the output's end, and the output
    // grows from the front into stream bytes already read.
    EXPECT_EQ(om_rnc_unpack(in, in + p, dest.data(), dest.data() + u), (int)u);
    dest.resize(u);
    EXPECT_TRUE(dest == game);
}
