// The look a type's curves give its render table, draws reaching the
// engine's particle draw call (also from a freed key's snapshot), the
// particle hazard test, and the generators' slot and event rules.
#include "tests/gamelib/debris/debris_fixture.h"

#include "kamath/kavec.h"

using debfix::DebrisTest;

namespace {

// Reads one float of the built render table: a 96-byte header comes first, then 32-byte entries of
// 4-byte words. Entry 32 word 1 lies at byte 96 + 1024 + 4 = 1124.
float entry(const debinfo_s &t, int i, int word)
{
    float f;
    memcpy(&f, (const uint8_t *)t.DmaDebTypePointer + 96 + 32 * i + 4 * word, 4);
    return f;
}

uint32_t bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// Clears the low byte, which carries a colour or alpha value. What is left is the geometry, good
// to the upper 24 bits, so the expected value must be masked the same way before the two are
// compared.
float without_colour(float f)
{
    uint32_t b = bits(f) & ~0xFFu;
    memcpy(&f, &b, 4);
    return f;
}

} // namespace

TEST_F(DebrisTest, RenderTablesHoldTheCurvesLook)
{
    debinfo_s t = debfix::plain_type("Look");
    t.widthgrad[0] = {0.0f, 2.0f};
    t.widthgrad[1] = {1.0f, 2.0f};
    t.heightgrad[0] = {0.0f, 4.0f};
    t.heightgrad[1] = {1.0f, 4.0f};
    t.colgrad[0] = {0.0f, 10.0f, 20.0f, 30.0f};
    t.colgrad[1] = {1.0f, 74.0f, 84.0f, 94.0f};
    t.alphagrad[0] = {0.0f, 128.0f};
    t.alphagrad[1] = {1.0f, 0.0f};
    t.gravity = -0.5f;
    t.umin = 1.5f;
    t.vmax = 64.0f;
    int type = add_type(2, t);
    // The update has to run on the table's entry, because add_type stored a copy of t and nulled
    // its table pointer; t itself never gets one.
    GenericDebinfoDmaTypeUpdate(&effecttypes[type]);
    const debinfo_s &T = effecttypes[type];
    ASSERT_NE(T.DmaDebTypePointer, nullptr);
    struct Word {
        int word;
        float want;
    };
    // Width and height are the same at both ends of their curves, so one set of words holds for
    // each entry tried. Only the colour bytes change with age.
    const Word words[] = {{0, -2.5f}, {1, -2.0f}, {2, 0.0f}, {3, 4.0f}, {4, 2.5f}, {5, -2.0f}};
    for (int i : {0, 32, 63})
        for (const Word &w : words)
            EXPECT_EQ(without_colour(entry(T, i, w.word)), without_colour(w.want)) << "entry " << i << " word "
                                                                                    << w.word;
    // Colour and alpha ride in the low bytes: at t = 32/64 they are half way.
    EXPECT_EQ(bits(entry(T, 32, 0)) & 0xFF, 42u);
    // Green runs from 20 to 84, so half way it is 20 + 64 / 2 = 52.
    EXPECT_EQ(bits(entry(T, 32, 1)) & 0xFF, 52u);
    EXPECT_EQ(bits(entry(T, 32, 2)) & 0xFF, 62u);
    EXPECT_EQ(bits(entry(T, 32, 3)) & 0xFF, 64u);
    float g;
    memcpy(&g, (const uint8_t *)T.DmaDebTypePointer + 20, 4);
    EXPECT_EQ(g, -0.5f);
    // The corners are integers with four fractional bits, and their 32 bytes end at byte 80, still
    // inside the header.
    int32_t corner[8];
    memcpy(corner, (const uint8_t *)T.DmaDebTypePointer + 48, sizeof corner);
    EXPECT_EQ(corner[0], 24);   // umin x 16
    EXPECT_EQ(corner[5], 1024); // vmax x 16
}

TEST_F(DebrisTest, DrawsReachTheParticleCallAndFreedKeysDrawFromTheirSnapshot)
{
    debinfo_s t = debfix::plain_type("Drawn");
    t.mtl = 3;
    int type = add_type(2, t);
    int key = -1;
    AddDebrisEffect(&key, type, 4.0f, 5.0f, 6.0f);
    // The key takes its chunks on its first tick, so a draw before this one would have nothing to
    // send.
    Debris(0);
    // Draw records pile up in the stream for the whole test, so later checks count from here.
    size_t before = debfix::records(rndrstream_ptl).size();
    DebrisDraw(0);
    std::vector<om_drawrec_s *> r = debfix::records(rndrstream_ptl);
    ASSERT_EQ(r.size(), before + 1);
    EXPECT_EQ(r.back()->cmd.kind, OM_CMD_PTLS);
    EXPECT_EQ(r.back()->cmd.mtl, DebMat[3]);
    EXPECT_EQ(r.back()->cmd.m.local[12], 4.0f);
    EXPECT_EQ(r.back()->cmd.m.local[14], 6.0f);
    // The count is of slots, not of live particles: totalptls 60 rounds up to two chunks of 32,
    // though one tick has borne only one particle.
    EXPECT_EQ(r.back()->cmd.count, 64u); // the key's two chained chunks

    // Freed, its group is drawn where the key was until its particles die.
    DebFree(&key);
    DebrisDraw(0);
    r = debfix::records(rndrstream_ptl);
    ASSERT_EQ(r.size(), before + 2);
    EXPECT_EQ(r.back()->cmd.m.local[13], 5.0f);
    // A life of 1 s is 60 ticks; one more takes the last particle past its end.
    for (int i = 0; i < 61; i++)
        Debris(0);
    DebrisDraw(0);
    EXPECT_EQ(debfix::records(rndrstream_ptl).size(), before + 2) << "drawn after its last particle died";

    // Nothing is drawn with the effects switched off, or past the draw cut.
    key = -1;
    AddDebrisEffect(&key, type, 30.0f, 0.0f, 0.0f);
    Debris(0);
    // The cut is set only after the tick, so the key already has chunks and a particle. At
    // distance 30 it is the cut of 20 that keeps it from being drawn.
    effecttypes[type].drawcut = 20.0f;
    kavec_s cam = {0, 0, 0};
    DebrisRegisterCutoffCameraVec(&cam);
    DebrisDraw(0);
    EXPECT_EQ(debfix::records(rndrstream_ptl).size(), before + 2);
    // cam is a local, so its pointer must not stay registered. Dropping it also lifts the distance
    // cut, which leaves the switch as the reason the next draw adds nothing.
    DebrisRegisterCutoffCameraVec(nullptr);
    render_debris_enabled = 0;
    DebrisDraw(0);
    Debris(0);
    render_debris_enabled = 1;
    EXPECT_EQ(debfix::records(rndrstream_ptl).size(), before + 2);
}

TEST_F(DebrisTest, HazardsHitInsideTheSumOfRadiiOnly)
{
    debinfo_s t = debfix::plain_type("Fire");
    t.ncollpts = 2;
    t.emitspeed = 0.0f;
    // The collision curve is 1 at both ends, so the hazard's radius is 1 at any age.
    t.collenv[0] = {0.0f, 1.0f};
    t.collenv[1] = {1.0f, 1.0f};
    int key = -1;
    AddDebrisEffect(&key, add_type(2, t), 0.0f, 0.0f, 0.0f);
    Debris(0);
    kavec_s at = {3.0f, 0.0f, 0.0f};
    // The radii sum to 1 + 2 = 3, which equals the distance, and the comparison is strict. With
    // 2.01 the sum passes 3 and the key is returned.
    EXPECT_EQ(DebrisCollisionCheck(&at, 2.0f), -1) << "exactly at the sum";
    EXPECT_EQ(DebrisCollisionCheck(&at, 2.01f), key);
    at.x = 100.0f;
    EXPECT_EQ(DebrisCollisionCheck(&at, 2.0f), -1);
    // A freed key is never tested.
    DebFreeInstantly(&key);
    // Back at the centre a live hazard would hit, so the miss can only come from the free.
    at.x = 0.0f;
    EXPECT_EQ(DebrisCollisionCheck(&at, 2.0f), -1);
}

TEST_F(DebrisTest, GeneratorsWriteTheirSlotAndScheduleOnlyCrossings)
{
    debinfo_s t = debfix::plain_type("Gen");
    t.totalptls = 32;
    int type = add_type(2, t);
    int key = -1;
    AddDebrisEffect(&key, type, 0, 0, 0);
    Debris(0);
    debkeydatatype_s &k = debkeydata[key];
    // The ring wraps: at nptls the next slot is 0.
    k.nextptl = k.nptls;
    debpart_s *p = GenDebIndex(&k, &effecttypes[type]);
    EXPECT_EQ(p, &k.chunks[0]->ptls[0]);
    EXPECT_EQ(k.nextptl, 1);

    struct Case {
        const char *what;
        int gsort;
        float gravity, emitspeed, momx, refheight;
        bool schedules;
    };
    // With gravity -2 a particle at rest follows y = -2 t * t and meets the plane at -1 after
    // about 0.71 s, within its 1 s life. At speed 10 the wall 5 away is met after 0.5 s. The other
    // two rows never reach their plane, so no event may be taken for them.
    const Case cases[] = {
        {"bounce without gravity or vertical speed", 9, 0.0f, 0.0f, 0.0f, -1.0f, false},
        {"bounce falling onto the plane", 9, -2.0f, 0.0f, 0.0f, -1.0f, true},
        {"wall parallel to the path", 10, 0.0f, 0.0f, 0.0f, 5.0f, false},
        {"wall across the path", 10, 0.0f, 0.0f, 10.0f, 5.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        debinfo_s &T = effecttypes[type];
        T.gsort = (int8_t)c.gsort;
        T.gravity = c.gravity;
        T.emitspeed = c.emitspeed;
        T.momofs = {-c.momx, 0.0f, 0.0f};
        k.refheight = c.refheight;
        k.refroty = 0;
        // No tick runs between the cases, so events of earlier rows are still pending; only the
        // difference tells what this call scheduled.
        int used = freechunkcontrolsptr;
        gensorttab[c.gsort](&k, &T);
        EXPECT_EQ(freechunkcontrolsptr - used, c.schedules ? 1 : 0);
    }
    // Clears the last row's x offset, which would otherwise carry over into the rotor's steps
    // below.
    effecttypes[type].momofs = {0.0f, 0.0f, 0.0f};

    // Rotor angles stay at 0 while their step is 0.
    effecttypes[type].gsort = 7;
    effecttypes[type].momofs.z = 100.0f;
    k.rotor[0] = k.rotor[1] = 0;
    // Called twice to show that the step adds up: 100 from momofs.z each time brings the second
    // angle to 200.
    GenDebIndexRadialRotor(&k, &effecttypes[type]);
    GenDebIndexRadialRotor(&k, &effecttypes[type]);
    EXPECT_EQ(k.rotor[0], 0);
    EXPECT_EQ(k.rotor[1], 200);

    debpart_s q = {};
    q.pos = {1.0f, 5.0f, -2.0f};
    q.mom = {9.0f, 7.0f, 9.0f};
    // Horizontal momentum is replaced by the negated position, pointing back at the axis; the old
    // 9s are dropped and the vertical 7 is kept.
    GenDebMomAdjFromPosRev(&k, &effecttypes[type], &q);
    EXPECT_EQ(q.mom.x, -1.0f);
    EXPECT_EQ(q.mom.y, 7.0f);
    EXPECT_EQ(q.mom.z, 2.0f);
}

TEST_F(DebrisTest, LookupsAndFinds)
{
    // One name is a prefix of the other, so a lookup that compared only the shorter length could
    // return the wrong slot.
    add_type(2, debfix::plain_type("Candle"));
    add_type(3, debfix::plain_type("Candle2"));
    EXPECT_EQ(LookupDebrisEffect("null"), -1) << "slot 0 is never found";
    EXPECT_EQ(LookupDebrisEffect("Candle"), 2);
    EXPECT_EQ(LookupDebrisEffect("candle"), -1);
    EXPECT_EQ(LookupDebrisEffect("Candle2"), 3);
    int keys[3] = {-1, -1, -1};
    // The index in the array gives each key its own x: 0, 1 and 2.
    for (int &k : keys)
        AddDebrisEffect(&k, 2, (float)(&k - keys), 0, 0);
    kavec_s *out[4] = {};
    EXPECT_EQ(DebrisFindAllOfType(2, out, 4, 0, 1), 0) << "no chunks yet";
    Debris(0);
    // Three keys match, but the result is capped at the two places offered.
    EXPECT_EQ(DebrisFindAllOfType(2, out, 2, 0, 1), 2);
    EXPECT_EQ(DebrisFindAllOfType(2, out, 2, 2, 1), 1);
    // The results point into the keys themselves and are not copies, so they follow whatever the
    // key's slot holds later.
    EXPECT_EQ(out[0], &debkeydata[keys[2]].pos);
    // The result is the matches less the first index, 3 - 5 = -2, so a caller must take any value
    // below 1 as nothing found.
    EXPECT_EQ(DebrisFindAllOfType(2, out, 2, 5, 1), -2) << "first beyond the matches";
}
