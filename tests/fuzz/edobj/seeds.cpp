// Writes the seed corpora of the placed-object and animated-instance
// fuzzers with the tests' own file writer:
//   fuzz_level_seeds <tests/fuzz>   (writes edobj/corpus and edanim/corpus)
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/gamelib/edobj/objfile.h"

using objfile::Object;
using objfile::Record;
using objfile::Waypoint;

// Fills Object and Record values in memory, has objfile turn them into file bytes, and hands the
// result to put, which writes one seed file per call. Variants are copies of one filled template
// with a few fields changed, so each seed differs from the rest in a known way. The corpus folders
// must exist beforehand, since fopen creates none. A file that cannot be opened or written in full
// is reported and the remaining seeds are still tried.
static void put(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        perror(path.c_str());
        return;
    }
    fclose(f);
}

static Waypoint wp(float x, float y, float z, int frames, float ry = 0)
{
    Waypoint w;
    w.x = x, w.y = y, w.z = z, w.frames = frames, w.ry = ry, w.speed = 1;
    return w;
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "tests/fuzz";
    Object full;
    full.loop = 1, full.oscillate = 1, full.hold = 2, full.start = 1;
    full.waypoints = {wp(0, 0, 0, 3), wp(2, 1, 0, 0, 1.5f), wp(2, 1, 3, 4)};
    full.particles = {{"Spark", 2, 0, 0, 1, 0, 100, 200}, {"Nope", -3, 1}, {"Spark", -2, 1}};
    full.sounds = {{"Clank", 1, 0.5f}, {"Ding", 2, 3}, {"Nope", 1, 5}};
    full.switch_type = 7, full.switch_id = 3, full.switch_var = 2;
    full.grav = 0.1f, full.tension = 0.2f, full.damping = 0.3f;
    std::vector<Object> rules;
    // One object for each switch type from 0 to 10, with the delay cycling through 0, 1, 2 and the
    // loop flag alternating: t = 5 gives type 5, delay 2, loop 1.
    for (int t = 0; t <= 10; t++) {
        Object o = full;
        o.switch_type = t, o.switch_delay = (float)(t % 3), o.loop = t & 1;
        // The long name differs from the fuzz level's second special only in its last letter, so a
        // lookup matches it only if that letter is ignored.
        o.special = t & 1 ? "crate_with_a_long_name_b" : "lift";
        rules.push_back(o);
    }
    Object wild = full;
    // The copied lists still hold three entries each, so these counts contradict them, one by
    // being negative.
    wild.waypoint_count = 40, wild.particle_count = 99, wild.sound_count = -5, wild.switch_id = 100000;
    std::vector<Object> many(80, full);
    for (int v : {1, 3, 4, 6, 7, 9, 10, 12, 13})
        put(dir + "/edobj/corpus/v" + std::to_string(v), objfile::objects(v, {full, full}));
    put(dir + "/edobj/corpus/every_rule", objfile::objects(13, rules));
    put(dir + "/edobj/corpus/wild_counts", objfile::objects(13, {wild}));
    put(dir + "/edobj/corpus/too_many", objfile::objects(13, many));
    // One above the version the rule seeds use.
    put(dir + "/edobj/corpus/bad_version", objfile::objects(14, {full}));
    put(dir + "/edobj/corpus/short", objfile::objects(13, {full, full}).substr(0, 300));

    Record rec;
    rec.particles = {{"Spark", 1, 0, 1, 0, 0, 100, 200}, {"Nope", 2, 1}, {"Spark", -2, 1}};
    rec.sounds = {{"Clank", 1, 0}, {"Ding", 2, 3}, {"Nope", 2, 1}};
    rec.switch_id = 3, rec.switch_var = 3, rec.grav = 0.1f, rec.tension = 0.2f;
    std::vector<Record> recs;
    for (int t = 0; t <= 12; t++) {
        Record r = rec;
        r.switch_type = t;
        r.special = t & 1 ? "crate_with_a_long_name_a" : "lift";
        recs.push_back(r);
    }
    // The same contradiction for records: the lists hold three entries each.
    Record bad = rec;
    bad.particle_count = 50, bad.sound_count = 70, bad.switch_id = -7;
    for (int v = 1; v <= 4; v++)
        put(dir + "/edanim/corpus/v" + std::to_string(v), objfile::records(v, recs));
    put(dir + "/edanim/corpus/wild_counts", objfile::records(4, {bad}));
    put(dir + "/edanim/corpus/too_many", objfile::records(4, std::vector<Record>(70, rec)));
    put(dir + "/edanim/corpus/bad_version", objfile::records(5, {rec}));
    put(dir + "/edanim/corpus/short", objfile::records(4, recs).substr(0, 200));
    return 0;
}
