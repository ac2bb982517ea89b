// Particle-effect files of any version, written field by field in the
// editor's layout, for the tests and the fuzzer's seed corpus.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

namespace ptlfile {

// Builds particle-effect file images in memory by appending fields back to back, without padding
// and in the host's byte order. Each append returns the same buffer, so chained calls fix the
// field order. The type and emitter writers use the version to choose fields; the caller writes
// the version, counts and any slot table around their records.
struct Bytes {
    std::string b;
    Bytes &i32(int32_t v) { return raw(&v, 4); }
    Bytes &i16(int16_t v) { return raw(&v, 2); }
    Bytes &i8(int8_t v) { return raw(&v, 1); }
    Bytes &f(float v) { return raw(&v, 4); }
    Bytes &fs(int n, float v) { for (int i = 0; i < n; i++) f(v); return *this; }
    Bytes &name(const char *s)
    {
        char n[16] = {};
        // A name of 16 or more characters fills the field and leaves no terminating zero.
        memcpy(n, s, strnlen(s, sizeof n));
        return raw(n, 16);
    }
    Bytes &raw(const void *p, size_t n)
    {
        b.append((const char *)p, n);
        return *this;
    }
};

struct Type {
    const char *name = "t";
    int16_t genrate = 1, ontime = 1, offtime = 0;
    float nearcut = 0.5f, farcut = 30.0f, drawcut = 7.0f;
    float life = 1.0f;
    int8_t ncollpts = 0;
    int32_t sound = -1;
};

// One type record as version v stores it.
inline void type(Bytes &o, int v, const Type &t)
{
    o.name(t.name).i16(t.genrate).i16(0).i16(0).i16(t.ontime).i16(0).i16(t.offtime).i16(0);
    o.i8(0).i8(0).i8(1).i8(0).f(40000.0f);
    // This block takes 8 bytes up to version 5, 16 in version 6, 8 in versions 7 to 9 and 12 from
    // version 10.
    if (v <= 5)
        o.i32(0x11111111).i32(0x22222222);
    else {
        o.f(t.nearcut).f(t.farcut);
        if (v == 6)
            o.i32(0x33333333).i32(0x44444444);
        else if (v >= 10)
            o.f(t.drawcut);
    }
    o.f(1.0f).fs(12, 0.0f).fs(12, 0.0f).f(0.0f).f(t.life);
    o.i16(0).i8(1).i8(1).fs(5, 0.0f);
    o.fs(32, 0.0f).fs(16, 0.0f).f(0).f(500).fs(32, 0.0f).f(-360).f(360).fs(48, 0.0f).f(0).f(0).f(256).f(256);
    if (v >= 3)
        o.fs(16, 0.0f).i8(t.ncollpts);
    // Four 12-byte sound entries bring a version 11 record from 791 to 839 bytes; only the first
    // carries the caller's id.
    if (v >= 11)
        for (int i = 0; i < 4; i++)
            o.i32(i == 0 ? t.sound : -1).i32(1).i16(0).i16(0);
}

struct Emitter {
    const char *name = "t";
    float x = 1, y = 2, z = 3;
    int16_t rotz = 0, roty = 0, emitrotz = 0, emitroty = 0;
    int32_t offset = 0, trigger = 0, switchid = -1;
    int16_t group = 0;
    float restitution = 0.5f;
};

// One emitter record as version v (5 and later) stores it.
inline void emitter(Bytes &o, int v, const Emitter &e)
{
    o.f(e.x).f(e.y).f(e.z);
    // Both branches write 8 bytes of angles, but the older one widens two to 32 bits and drops
    // rotz and roty.
    if (v <= 6)
        o.i32(e.emitrotz).i32(e.emitroty);
    else {
        o.i16(e.rotz).i16(e.roty).i16(e.emitrotz).i16(e.emitroty);
        if (v >= 8)
            o.i32(e.offset);
    }
    o.name(e.name);
    if (v >= 9)
        o.i32(e.trigger).i32(e.switchid).f(0.0f);
    if (v >= 12)
        o.i16(0).i16(0).f(0.0f);
    if (v >= 13)
        o.f(e.restitution);
    if (v >= 15)
        o.i16(e.group);
}

} // namespace ptlfile
