// A small RNC method-2 packer for the tests and the benchmark. It writes each
// code as the decoders read it (bit bytes taken lazily in stream order) and
// keeps the plain bytes the written codes stand for, so a stream built code
// by code carries its own expected output. rnc_pack() adds a greedy matcher
// for whole buffers.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

struct rnc_writer_s {
    std::vector<uint8_t> stream;  // the packed stream (no header)
    std::vector<uint8_t> plain;   // what it unpacks to
    size_t bit_at = 0;            // index of the current bit byte
    int bits_used = 2;            // the first byte's two flag bits are skipped
    int chunks = 1;
    int leeway = 0;               // how far the output ran ahead of the input
};

inline void rnc_w_init(rnc_writer_s *w)
{
    *w = rnc_writer_s();
    w->stream.push_back(0);
}

inline void rnc_w_bit(rnc_writer_s *w, int b)
{
    if (w->bits_used == 8) {
        w->bit_at = w->stream.size();
        w->stream.push_back(0);
        w->bits_used = 0;
    }
    if (b)
        w->stream[w->bit_at] |= (uint8_t)(0x80 >> w->bits_used);
    w->bits_used++;
}

inline void rnc_w_bits(rnc_writer_s *w, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; i--)
        rnc_w_bit(w, (value >> i) & 1);
}

inline void rnc_w_byte(rnc_writer_s *w, uint8_t x)
{
    w->stream.push_back(x);
}

inline void rnc_w_track(rnc_writer_s *w)
{
    int ahead = (int)w->plain.size() - (int)w->stream.size();
    if (ahead > w->leeway)
        w->leeway = ahead;
}

inline void rnc_w_literal(rnc_writer_s *w, uint8_t x)
{
    rnc_w_bit(w, 0);
    rnc_w_byte(w, x);
    w->plain.push_back(x);
    rnc_w_track(w);
}

// n is 12 to 72 and a multiple of 4.
inline void rnc_w_run(rnc_writer_s *w, const uint8_t *p, int n)
{
    rnc_w_bits(w, 0x17, 5);  // 1 0 1 1 1
    rnc_w_bits(w, (unsigned)(n - 12) / 4, 4);
    for (int i = 0; i < n; i++)
        rnc_w_byte(w, p[i]);
    w->plain.insert(w->plain.end(), p, p + n);
    rnc_w_track(w);
}

inline void rnc_w_distance(rnc_writer_s *w, int dist)
{
    unsigned h = (unsigned)(dist - 1) >> 8;
    if (h == 0)
        rnc_w_bit(w, 0);
    else if (h == 1)
        rnc_w_bits(w, 6, 3);  // 1 1 0
    else if (h < 4)
        rnc_w_bits(w, 0x8 | (h - 2), 4);  // 1 0 0 x
    else if (h < 8)  // 1 a 1 c 1, h = 4 + 2a + c
        rnc_w_bits(w, 0x15 | ((h - 4) >> 1) << 3 | ((h - 4) & 1) << 1, 5);
    else  // 1 a 1 c 0 x, h = 8 + 4a + 2c + x
        rnc_w_bits(w, 0x28 | ((h - 8) >> 2) << 4 | ((h - 8) >> 1 & 1) << 2 | ((h - 8) & 1), 6);
    rnc_w_byte(w, (uint8_t)((dist - 1) & 0xFF));
}

// len 2 to 263, dist 1 to 4096 (1 to 256 for len 2), dist <= bytes so far.
inline void rnc_w_match(rnc_writer_s *w, int len, int dist)
{
    if (len == 2) {
        rnc_w_bits(w, 6, 3);  // 1 1 0
        rnc_w_byte(w, (uint8_t)(dist - 1));
    } else {
        if (len == 3) {
            rnc_w_bits(w, 0xE, 4);  // 1 1 1 0
        } else if (len <= 5) {
            rnc_w_bits(w, 0x8 | (len - 4) << 1, 4);  // 1 0 b3 0
        } else if (len <= 8) {
            unsigned k = (unsigned)(len - 6);  // 1 0 b3 1 b5, k = 2 b3 + b5
            rnc_w_bits(w, 0x12 | (k >> 1) << 2 | (k & 1), 5);
        } else {
            rnc_w_bits(w, 0xF, 4);  // 1 1 1 1
            rnc_w_byte(w, (uint8_t)(len - 8));
        }
        rnc_w_distance(w, dist);
    }
    for (int i = 0; i < len; i++)
        w->plain.push_back(w->plain[w->plain.size() - (size_t)dist]);
    rnc_w_track(w);
}

// The end of a chunk: 1 1 1 1, the byte 0, then 1 when another chunk follows.
inline void rnc_w_chunk_end(rnc_writer_s *w, bool more)
{
    rnc_w_bits(w, 0xF, 4);
    rnc_w_byte(w, 0);
    rnc_w_bit(w, more);
    if (more)
        w->chunks++;
}

// CRC-16 (polynomial 0xA001, reflected), as RNC headers carry it.
inline uint16_t rnc_crc16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

// The whole file: the 18-byte header and the stream.
inline std::vector<uint8_t> rnc_w_file(const rnc_writer_s *w)
{
    std::vector<uint8_t> f = {'R', 'N', 'C', 2};
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            f.push_back((uint8_t)(v >> s));
    };
    auto be16 = [&](uint16_t v) {
        f.push_back((uint8_t)(v >> 8));
        f.push_back((uint8_t)v);
    };
    be32((uint32_t)w->plain.size());
    be32((uint32_t)w->stream.size());
    be16(rnc_crc16(w->plain.data(), w->plain.size()));
    be16(rnc_crc16(w->stream.data(), w->stream.size()));
    f.push_back((uint8_t)(w->leeway > 255 ? 255 : w->leeway));
    f.push_back((uint8_t)w->chunks);
    f.insert(f.end(), w->stream.begin(), w->stream.end());
    return f;
}

// Emits pending literals as runs of 12 to 72 bytes where it can.
inline void rnc_w_flush_literals(rnc_writer_s *w, const uint8_t *p, size_t n)
{
    while (n >= 12) {
        size_t run = n > 72 ? 72 : n & ~(size_t)3;
        rnc_w_run(w, p, (int)run);
        p += run;
        n -= run;
    }
    for (size_t i = 0; i < n; i++)
        rnc_w_literal(w, p[i]);
}

// Packs a buffer greedily with hash chains; a new chunk every chunk_size
// input bytes.
inline std::vector<uint8_t> rnc_pack(const uint8_t *data, size_t size, size_t chunk_size = 0x10000)
{
    enum { HASH_BITS = 15, WINDOW = 4096, MAX_LEN = 263, DEPTH = 16 };
    rnc_writer_s w;
    rnc_w_init(&w);
    std::vector<int> head(1u << HASH_BITS, -1), prev(size, -1);
    auto hash = [&](size_t i) {
        uint32_t v = (uint32_t)data[i] | (uint32_t)data[i + 1] << 8 | (uint32_t)data[i + 2] << 16;
        return (v * 2654435761u) >> (32 - HASH_BITS);
    };
    size_t i = 0, lit = 0, chunk_end = chunk_size;
    auto insert = [&](size_t at) {
        if (at + 2 < size) {
            uint32_t h = hash(at);
            prev[at] = head[h];
            head[h] = (int)at;
        }
    };
    while (i < size) {
        if (i >= chunk_end) {
            rnc_w_flush_literals(&w, data + lit, i - lit);
            lit = i;
            rnc_w_chunk_end(&w, true);
            chunk_end += chunk_size;
        }
        size_t best_len = 0, best_dist = 0;
        if (i + 2 < size) {
            size_t limit = size - i < (size_t)MAX_LEN ? size - i : (size_t)MAX_LEN;
            int c = head[hash(i)];
            for (int d = 0; c >= 0 && d < DEPTH && i - (size_t)c <= WINDOW; d++, c = prev[c]) {
                size_t n = 0;
                while (n < limit && data[c + n] == data[i + n])
                    n++;
                if (n > best_len) {
                    best_len = n;
                    best_dist = i - (size_t)c;
                }
            }
        }
        if (best_len == 2 && best_dist > 256)
            best_len = 0;
        if (best_len >= 2) {
            rnc_w_flush_literals(&w, data + lit, i - lit);
            rnc_w_match(&w, (int)best_len, (int)best_dist);
            for (size_t k = 0; k < best_len; k++)
                insert(i + k);
            i += best_len;
            lit = i;
        } else {
            insert(i);
            i++;
        }
    }
    rnc_w_flush_literals(&w, data + lit, i - lit);
    rnc_w_chunk_end(&w, false);
    return rnc_w_file(&w);
}

// Game-like bytes: names and keywords, little-endian floats and indices,
// runs of one value and stretches of noise.
inline std::vector<uint8_t> rnc_game_like(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    static const char *const words[] = {"TEXTURES\\CRATE01.TEX", "LEVELS\\HUB", "anim_jump", "spin_attack",
                                        "material", "node", "camera"};
    std::vector<uint8_t> d;
    d.reserve(size + 512);
    while (d.size() < size) {
        switch (rng() % 6) {
        case 0: {
            const char *w = words[rng() % 7];
            d.insert(d.end(), w, w + strlen(w) + 1);
            break;
        }
        case 1:
            for (int i = 0, n = 4 + (int)(rng() % 24); i < n; i++) {
                float f = (float)(rng() % 2000) * 0.25f - 250.0f;
                uint8_t b[4];
                memcpy(b, &f, 4);
                d.insert(d.end(), b, b + 4);
            }
            break;
        case 2:
            for (int i = 0, n = 8 + (int)(rng() % 32); i < n; i++) {
                uint16_t v = (uint16_t)(i * 3 + rng() % 3);
                d.push_back((uint8_t)v);
                d.push_back((uint8_t)(v >> 8));
            }
            break;
        case 3:
            d.insert(d.end(), 16 + rng() % 300, (uint8_t)(rng() % 4 ? 0 : rng()));
            break;
        case 4:
            for (int i = 0, n = (int)(rng() % 64); i < n; i++)
                d.push_back((uint8_t)rng());
            break;
        default:
            if (d.size() > 64) {  // a copy of something earlier
                size_t from = d.size() - 1 - rng() % (d.size() < 8000 ? d.size() - 1 : 8000);
                size_t n = 4 + rng() % 200;
                for (size_t i = 0; i < n && from + i < d.size(); i++)
                    d.push_back(d[from + i]);
            }
        }
    }
    d.resize(size);
    return d;
}
