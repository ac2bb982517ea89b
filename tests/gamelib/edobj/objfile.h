// Placed-object (.obj) and animated-instance (.anm) files of any version,
// written field by field in the editors' layout, for the tests and the
// fuzzers' seed corpora.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/gamelib/edptl/ptlfile.h"

namespace objfile {

using ptlfile::Bytes;

// Builds level files as byte strings: objects and records write a version and a count, then hand
// each entry to object or record, which append its fields to one shared buffer. The version alone
// decides which fields are present, and no tag marks them, so a field added, dropped or moved here
// shifts everything a reader takes after it. Both formats go through the same particle, sound and
// count helpers, so a change to one of those alters both.
inline void name20(Bytes &o, const std::string &s)
{
    char n[20] = {};
    // A name of 20 or more characters fills the field with no terminating zero:
    // "crate_with_a_long_name_a" is stored as "crate_with_a_long_na". Shorter names are padded
    // with zeros.
    memcpy(n, s.data(), s.size() < sizeof n ? s.size() : sizeof n);
    o.raw(n, sizeof n);
}

struct Waypoint {
    float x = 0, y = 0, z = 0, speed = 0;
    float rx = 0, ry = 0, rz = 0;
    int32_t frames = 4;
};

struct Particle {
    const char *name = "Spark";
    int32_t rate = 1, sw = 0;
    float x = 0, y = 0, z = 0;
    // Reaches the file only in object version 13 and in records from version 3.
    int16_t rotz = 0, roty = 0;
};

struct Sound {
    const char *name = "Clank";
    int32_t type = 1;
    float timing = 30, x = 0, y = 0, z = 0;
    float id = 0; // version 10 stores the id in place of the name and type
};

// Counts of -1 write the number of records given.
struct Object {
    std::string special = "lift";
    int32_t index = 0; // version 1 names the special by index
    float speed = 1;
    int32_t oscillate = 0, loop = 0;
    float hold = 0;
    int32_t waypoint_count = -1, particle_count = -1, sound_count = -1;
    int32_t switch_type = 0, switch_id = -1;
    float switch_var = 0, switch_delay = 0;
    int32_t start = 0;
    std::vector<Waypoint> waypoints;
    std::vector<Particle> particles;
    std::vector<Sound> sounds;
    float grav = 0, tension = 0, damping = 0;
};

inline int32_t count(int32_t given, size_t n)
{
    // An explicit count changes only the number written, not the entries that follow, so a file
    // can claim more or fewer than it holds. With two entries, 0 writes 0 and still appends both;
    // any negative value writes 2.
    return given >= 0 ? given : (int32_t)n;
}

inline void particle(Bytes &o, const Particle &p, bool offset, bool angles)
{
    o.name(p.name).i32(p.rate).i32(p.sw);
    if (offset)
        o.f(p.x).f(p.y).f(p.z);
    if (angles)
        o.i16(p.rotz).i16(p.roty);
}

inline void sound(Bytes &o, const Sound &s)
{
    o.name(s.name).i32(s.type).f(s.timing).f(s.x).f(s.y).f(s.z);
}

// One object as version v stores it.
inline void object(Bytes &o, int v, const Object &b)
{
    if (v <= 1)
        o.i32(b.index);
    else
        name20(o, b.special);
    o.f(b.speed).i32(b.oscillate);
    if (v >= 6)
        o.i32(b.loop);
    o.f(b.hold).i32(count(b.waypoint_count, b.waypoints.size()));
    if (v >= 9)
        o.i32(count(b.particle_count, b.particles.size()));
    if (v >= 10)
        o.i32(count(b.sound_count, b.sounds.size()));
    if (v >= 6) {
        o.i32(b.switch_type).i32(b.switch_id).f(b.switch_var);
        if (v >= 8)
            o.f(b.switch_delay);
    }
    if (v >= 9) {
        for (const Particle &p : b.particles)
            particle(o, p, true, v == 13);
    } else if (v >= 7) {
        // Versions 7 and 8 have room for exactly one particle and no count, so an object without
        // any still writes a placeholder with an empty name to keep the layout. Particles after
        // the first are dropped.
        Particle none;
        none.name = "";
        particle(o, b.particles.empty() ? none : b.particles[0], false, false);
    }
    if (v >= 5)
        o.i32(b.start);
    for (const Waypoint &w : b.waypoints) {
        o.f(w.x).f(w.y).f(w.z).f(w.speed);
        if (v >= 3)
            o.f(w.rx).f(w.ry).f(w.rz);
        if (v >= 4)
            o.i32(w.frames);
    }
    // Before version 10 the loop writes nothing, so sounds given to an older object are left out,
    // just as their count is.
    for (const Sound &s : b.sounds) {
        if (v >= 11)
            sound(o, s);
        else if (v == 10)
            o.f(s.id).f(s.timing).f(s.x).f(s.y).f(s.z);
    }
    if (v >= 12)
        o.f(b.grav).f(b.tension).f(b.damping);
}

inline std::string objects(int v, const std::vector<Object> &list, int32_t n = -1)
{
    Bytes o;
    o.i32(v).i32(count(n, list.size()));
    for (const Object &b : list)
        object(o, v, b);
    return o.b;
}

struct Record {
    std::string special = "lift";
    int32_t particle_count = -1, sound_count = -1;
    int32_t switch_type = 0, switch_id = -1;
    float switch_var = 0, switch_delay = 0;
    std::vector<Particle> particles;
    std::vector<Sound> sounds;
    float grav = 0, tension = 0, damping = 0;
};

// One animated-instance record as version v stores it.
inline void record(Bytes &o, int v, const Record &r)
{
    name20(o, r.special);
    o.i32(count(r.particle_count, r.particles.size()));
    if (v >= 2)
        o.i32(count(r.sound_count, r.sounds.size()));
    o.i32(r.switch_type).i32(r.switch_id).f(r.switch_var).f(r.switch_delay);
    for (const Particle &p : r.particles)
        particle(o, p, true, v >= 3);
    if (v >= 2)
        for (const Sound &s : r.sounds)
            sound(o, s);
    // Exactly version 4, unlike the open-ended tests above: a version 5 record keeps the sounds
    // and angles but ends without these three floats.
    if (v == 4)
        o.f(r.grav).f(r.tension).f(r.damping);
}

inline std::string records(int v, const std::vector<Record> &list, int32_t n = -1)
{
    Bytes o;
    o.i32(v).i32(count(n, list.size()));
    for (const Record &r : list)
        record(o, v, r);
    return o.b;
}

} // namespace objfile
