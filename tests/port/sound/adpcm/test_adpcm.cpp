// PS-ADPCM blocks and VAG files, checked by hand-worked values and against
// ffmpeg's own decoder of "vag" and "ads" files written by a small encoder.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/host/sdl3/om_sdl3.h"
#include "port/sound/om_adpcm.h"

namespace {

// Packs one 16-byte block: filter and shift in the first byte, flags in the second, then 28
// nibbles in 14 bytes with the earlier sample in the low half. Masking with 15 keeps the two's
// complement bits, so 7 followed by -8 becomes 0x87.
std::vector<uint8_t> block(int filter, int shift, int flags, const int nibbles[28])
{
    std::vector<uint8_t> b(16, 0);
    b[0] = (uint8_t)(filter << 4 | shift);
    b[1] = (uint8_t)flags;
    for (int i = 0; i < 28; i++)
        b[2 + i / 2] |= (uint8_t)((nibbles[i] & 15) << ((i & 1) * 4));
    return b;
}

TEST(Adpcm, BlockValues)
{
    int nib[28] = {};
    nib[0] = 7;
    nib[1] = -8;
    nib[2] = 1;
    // Filter 0, shift 12: the nibbles themselves.
    int32_t hist[2] = {0, 0};
    int16_t out[28];
    auto b = block(0, 12, 5, nib);
    // The block's flag byte comes back as the result.
    EXPECT_EQ(om_adpcm_block(hist, b.data(), out), 5);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], -8);
    EXPECT_EQ(out[2], 1);
    // hist[0] is the newest sample. It is 0 here because nibbles 3 to 27 are 0.
    EXPECT_EQ(hist[0], 0);
    // Filter 1 from history 1000: 1000 x 60 / 64 rounds (+32 >> 6) to 938.
    hist[0] = 1000;
    hist[1] = 0;
    int zero[28] = {};
    b = block(1, 12, 0, zero);
    om_adpcm_block(hist, b.data(), out);
    EXPECT_EQ(out[0], (1000 * 60 + 32) >> 6);
    // Filter 2 with a negative prediction rounds toward minus infinity:
    // (115 x -1 - 52 x 0 + 32) >> 6 = -83 >> 6 = -2 (ffmpeg truncates to -1).
    hist[0] = -1;
    hist[1] = 0;
    b = block(2, 12, 0, zero);
    om_adpcm_block(hist, b.data(), out);
    EXPECT_EQ(out[0], -2);
    // Outputs clamp, and the clamped value is the next prediction's history.
    int big[28];
    for (int &n : big)
        n = 7;
    hist[0] = 32000;
    hist[1] = 0;
    // With shift 0 a nibble of 7 is worth 7 x 4096 = 28672, and the prediction is (122 x 32000 +
    // 32) >> 6 = 61000. The sum of 89672 is far past the 16-bit range. The following samples clamp
    // as well, so the newest history at the end of the block is also 32767.
    b = block(4, 0, 0, big);
    om_adpcm_block(hist, b.data(), out);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(hist[0], 32767);
    // Filter numbers 5 to 15 predict nothing.
    hist[0] = 20000;
    hist[1] = 20000;
    // With a history of 20000 twice, each of the filters 1 to 4 would add a prediction in the
    // thousands, so an output of 7 shows that none was added.
    b = block(9, 12, 0, nib);
    om_adpcm_block(hist, b.data(), out);
    EXPECT_EQ(out[0], 7);
}

// A small encoder of the test's own: per block the filter and shift that
// fit the signal best under the chip's rule.
struct Encoder {
    // The newest reconstructed sample and the one before it, carried from block to block. Blocks
    // of one signal therefore have to be encoded in order by the same object.
    int32_t hist[2] = {0, 0};

    // Tries the 5 filters with 13 shifts each and keeps the block with the smallest squared error;
    // on a tie the earlier one stays. x must hold 28 samples. only_filter limits the search to one
    // filter from 0 to 4, and -1 allows them all.
    std::vector<uint8_t> encode(const int16_t *x, int flags, int only_filter = -1)
    {
        static const int f[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
        std::vector<uint8_t> best;
        int64_t best_err = -1;
        int32_t best_hist[2] = {0, 0};
        for (int filter = 0; filter < 5; filter++) {
            if (only_filter >= 0 && filter != only_filter)
                continue;
            for (int shift = 0; shift <= 12; shift++) {
                int32_t s1 = hist[0], s2 = hist[1];
                int nib[28];
                int64_t err = 0;
                for (int i = 0; i < 28; i++) {
                    // The prediction uses the reconstructed samples and not the input, with the
                    // decoder's own rounding, so the encoder's history matches what a decoder will
                    // have.
                    int32_t pred = (f[filter][0] * s1 + f[filter][1] * s2 + 32) >> 6;
                    // One nibble step is worth 4096 >> shift: 4096 at shift 0, 1 at shift 12. Low
                    // shifts reach far but are coarse, high shifts are fine but soon hit the
                    // limits of -8 and 7.
                    double q = (double)(x[i] - pred) / (double)(4096 >> shift);
                    int n = (int)lrint(q);
                    n = n < -8 ? -8 : n > 7 ? 7 : n;
                    nib[i] = n;
                    int32_t s = ((n * 4096) >> shift) + pred;
                    // Clamped as in the decoder, because this value becomes the next history.
                    s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
                    err += (int64_t)(s - x[i]) * (s - x[i]);
                    s2 = s1;
                    s1 = s;
                }
                // A best_err of -1 means that nothing has been tried yet, so the first candidate
                // is taken whatever its error.
                if (best_err < 0 || err < best_err) {
                    best_err = err;
                    best = block(filter, shift, flags, nib);
                    best_hist[0] = s1;
                    best_hist[1] = s2;
                }
            }
        }
        // The history moves on just once, with the winning block. Each trial above started from
        // the same unchanged state.
        hist[0] = best_hist[0];
        hist[1] = best_hist[1];
        return best;
    }
};

// A sine at 48000 samples a second. amp has to stay within 32767 for the cast to 16 bits to hold
// it.
std::vector<int16_t> tone(int n, double freq, double amp, double phase)
{
    std::vector<int16_t> x((size_t)n);
    for (int i = 0; i < n; i++)
        x[(size_t)i] = (int16_t)lrint(amp * sin(2 * M_PI * freq * i / 48000.0 + phase));
    return x;
}

// Big-endian, as the VAG header stores its numbers; the ADS header uses le32.
void be32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    v[at] = (uint8_t)(x >> 24);
    v[at + 1] = (uint8_t)(x >> 16);
    v[at + 2] = (uint8_t)(x >> 8);
    v[at + 3] = (uint8_t)x;
}

void le32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v[at + (size_t)i] = (uint8_t)(x >> (8 * i));
}

// OM_TEST_TMP chooses the base folder, with /tmp as the default. The quotes in the command keep a
// path with spaces in one piece.
std::string tmpdir()
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/test_adpcm";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return dir;
}

void write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// ffmpeg's decoding of a file as interleaved 16-bit samples.
std::vector<int16_t> ffmpeg_decode(const std::string &in, const char *format)
{
    std::string out = in + ".raw";
    std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f ") + format + " -i '" + in +
                      "' -f s16le -acodec pcm_s16le '" + out + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<int16_t> pcm;
    FILE *f = fopen(out.c_str(), "rb");
    if (!f)
        return pcm;
    int16_t s;
    while (fread(&s, 2, 1, f) == 1)
        pcm.push_back(s);
    fclose(f);
    return pcm;
}

// Blocks of a tone; the last has the end flag.
std::vector<uint8_t> encode_tone(const std::vector<int16_t> &x, int only_filter)
{
    Encoder enc;
    std::vector<uint8_t> data;
    size_t blocks = x.size() / 28;
    for (size_t b = 0; b < blocks; b++) {
        auto blk = enc.encode(&x[b * 28], b + 1 == blocks ? OM_ADPCM_END : 0, only_filter);
        data.insert(data.end(), blk.begin(), blk.end());
    }
    return data;
}

// The history starts at zero and carries over, as in the encoder, so data has to begin with the
// first block of a stream.
std::vector<int16_t> our_decode(const uint8_t *data, size_t blocks, size_t stride = 16)
{
    std::vector<int16_t> out(blocks * 28);
    int32_t hist[2] = {0, 0};
    for (size_t b = 0; b < blocks; b++)
        om_adpcm_block(hist, data + b * stride, &out[b * 28]);
    return out;
}

// A 48-byte header followed by the blocks: version at 4, data size at 12, rate at 16, all
// big-endian.
std::vector<uint8_t> vag_file(const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> file(48 + data.size(), 0);
    memcpy(file.data(), "VAGp", 4);
    be32(file, 4, 0x20);
    be32(file, 12, (uint32_t)data.size());
    be32(file, 16, 48000);
    if (!data.empty())
        memcpy(file.data() + 48, data.data(), data.size());
    return file;
}

// ffmpeg divides the prediction by 64 truncating and keeps unclamped
// history: the two agree exactly without prediction. With it, each sample's
// rounding differs by at most one and the filter's own gain carries that on
// (up to 16 times for filter 1, about 30 times for the sharpest); a wrong
// nibble order, sign or filter table is off by thousands.
TEST(Adpcm, MatchesFfmpegVag)
{
    std::string dir = tmpdir();
    struct Case {
        // The filter to force, or -1 to let the encoder choose for each block.
        int filter;
        int tolerance;
        int encoding_error;
    } cases[] = {{0, 0, 2100}, {1, 16, 800}, {-1, 96, 800}};
    for (const Case &c : cases) {
        auto x = tone(28 * 200, 440.0, 12000.0, 0.3);
        auto data = encode_tone(x, c.filter);
        // The added 1 turns the filters 0, 1 and -1 into tone1, tone2 and tone0.
        std::string path = dir + "/tone" + std::to_string(c.filter + 1) + ".vag";
        write_file(path, vag_file(data));
        auto ref = ffmpeg_decode(path, "vag");
        auto ours = our_decode(data.data(), data.size() / 16);
        // ffmpeg may give up to one block less: of 5600 samples at least 5572 must be there. The
        // loop below compares as many as both have.
        ASSERT_GE(ref.size(), ours.size() - 28) << "filter " << c.filter;
        int worst = 0;
        for (size_t i = 0; i < ref.size() && i < ours.size(); i++)
            worst = std::max(worst, abs(ref[i] - ours[i]));
        EXPECT_LE(worst, c.tolerance) << "filter " << c.filter;
        // The encoder is good: both follow the tone closely.
        int err = 0;
        for (size_t i = 0; i < ours.size(); i++)
            err = std::max(err, abs(ours[i] - x[i]));
        // Two decoders would also agree on silence or on badly encoded data; this bound ties the
        // result to the tone itself.
        EXPECT_LT(err, c.encoding_error) << "filter " << c.filter;
    }
}

TEST(Adpcm, MatchesFfmpegAdsStereo)
{
    std::string dir = tmpdir();
    const uint32_t interleave = 0x800;
    // 0x800 bytes are 128 blocks, or 3584 samples, of one channel before the other has its turn.
    const size_t per_chunk = interleave / 16;
    // Each channel is exactly four chunks long, so the copying below ends on a chunk border. The
    // two tones differ, so swapped channels would show up.
    auto l = encode_tone(tone(28 * (int)per_chunk * 4, 300.0, 9000.0, 0.0), -1);
    auto r = encode_tone(tone(28 * (int)per_chunk * 4, 1250.0, 7000.0, 1.0), -1);
    std::vector<uint8_t> file(40, 0);
    memcpy(file.data(), "SShd", 4);
    le32(file, 4, 0x18);
    le32(file, 8, 0x10);
    le32(file, 12, 48000);
    le32(file, 16, 2);
    le32(file, 20, interleave);
    memcpy(file.data() + 32, "SSbd", 4);
    // The data size covers both channels together.
    le32(file, 36, (uint32_t)(l.size() + r.size()));
    for (size_t at = 0; at < l.size(); at += interleave) {
        file.insert(file.end(), l.begin() + (long)at, l.begin() + (long)(at + interleave));
        file.insert(file.end(), r.begin() + (long)at, r.begin() + (long)(at + interleave));
    }
    std::string path = dir + "/tone.ads";
    write_file(path, file);
    auto ref = ffmpeg_decode(path, "ads");
    auto ol = our_decode(l.data(), l.size() / 16);
    auto orr = our_decode(r.data(), r.size() / 16);
    ASSERT_GE(ref.size() / 2, ol.size() - 28);
    int worst = 0;
    for (size_t i = 0; i < ref.size() / 2 && i < ol.size(); i++) {
        worst = std::max(worst, abs(ref[2 * i] - ol[i]));
        worst = std::max(worst, abs(ref[2 * i + 1] - orr[i]));
    }
    // The same tolerance as for the VAG tone with free filters, as both channels are encoded that
    // way.
    EXPECT_LE(worst, 96);
}

TEST(Vag, HeaderChecks)
{
    // 48 bytes of header and four blocks of 16 make 112 bytes. Each failing case changes one thing
    // in this file.
    std::vector<uint8_t> good = vag_file(std::vector<uint8_t>(64, 0));
    struct Case {
        const char *name;
        // The size passed to the check, which may be less than the buffer really holds.
        size_t size;
        // The data size written into the header. 80 is five whole blocks, but 48 + 80 = 128 is
        // more than the 112 bytes there; 33 would fit but is not a multiple of 16.
        uint32_t announced;
        bool magic;
        const char *error;
    } cases[] = {
        {"whole", good.size(), 64, true, nullptr},
        {"short", 47, 64, true, "VAG of 47 bytes has no header"},
        {"magic", good.size(), 64, false, "not a VAG (no VAGp magic)"},
        {"past", good.size(), 80, true, "VAG data (80 bytes) runs past the file (112 bytes)"},
        {"partial", good.size(), 33, true, "VAG data (33 bytes) is not whole blocks"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f = good;
        be32(f, 12, c.announced);
        if (!c.magic)
            f[0] = 'X';
        om_vag_header_s h;
        bool ok = om_vag_header(&h, f.data(), c.size);
        EXPECT_EQ(ok, c.error == nullptr) << c.name;
        if (c.error)
            EXPECT_STREQ(SDL_GetError(), c.error) << c.name;
        else {
            EXPECT_EQ(h.version, 0x20u);
            EXPECT_EQ(h.data_size, 64u);
            EXPECT_EQ(h.rate, 48000u);
        }
    }
}

TEST(Vag, DecodeLoopAndEnd)
{
    int zero[28] = {};
    struct Case {
        // One flag byte per block. Bit 1 ends the sample, bit 2 asks for a repeat and bit 4 marks
        // the loop start, so 6 is a start with the repeat bit and 3 an end that repeats.
        int flags[3];
        // The loop start in samples, or -1 for none: a start in the second block is 28. A start
        // mark alone does not loop; the end block has to ask for the repeat.
        int32_t loop;
        uint32_t samples;
    } cases[] = {
        {{0, 6, 3}, 28, 84},                // loops back to the second block
        {{4, 0, 1}, -1, 84},                // ends without repeat
        {{0, 1, 0}, -1, 56},                // the end block ends the sample
        {{0, 0, 0}, -1, 84},                // no end: everything
        {{0, 0, 3}, 0, 84},                 // repeat without a loop start: from 0
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data;
        for (int f : c.flags) {
            auto b = block(0, 0, f, zero);
            data.insert(data.end(), b.begin(), b.end());
        }
        int16_t samples[84];
        int64_t r = om_vag_decode(data.data(), 3, samples);
        // The result packs two values: the loop start in the upper 32 bits, signed so that -1
        // survives, and the number of samples in the lower 32.
        EXPECT_EQ((int32_t)(r >> 32), c.loop);
        EXPECT_EQ((uint32_t)r, c.samples);
    }
}

}    // namespace
