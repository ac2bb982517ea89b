// Zone culling from a scene's "vis" splines: which instances each zone lists,
// which are marked for a camera point (inside one zone, two overlapping
// ones, exactly on an edge, none), the table with no point, its release, the
// empty tables, and a scene with more zones than the table holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/visi.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "tests/kacore/log_capture.h"

namespace {

// A scene of instances placed at points, each showing one object group whose
// records have the given centres; and splines of the given names and XZ
// corners.
struct scene_fixture_s {
    kagscn_s scene = {};
    std::vector<kainstance_s> inst;
    std::vector<std::vector<kagobj_s>> groups;
    std::vector<kagobj_s *> gobjs;
    std::vector<std::vector<float>> pts;
    std::vector<std::string> names;
    std::vector<kagspline_s> splines;

    int group(std::vector<kavec_s> centres)
    {
        groups.emplace_back(centres.size());
        for (size_t k = 0; k < centres.size(); k++)
            groups.back()[k].bbox_centre = centres[k];
        groups.back()[0].count = (int32_t)centres.size();
        return (int)groups.size() - 1;
    }
    void place(float x, float z, int gobj)
    {
        kainstance_s i = {};
        for (int k = 0; k < 16; k++)
            i.mtx.m[k] = k % 5 == 0 ? 1.0f : 0.0f;
        i.mtx.m[12] = x;
        i.mtx.m[13] = 3.0f;
        i.mtx.m[14] = z;
        i.gobj = gobj;
        i.flags.bits = KAINST_ENABLED | KAINST_VISIBLE;
        inst.push_back(i);
    }
    void outline(const char *name, std::vector<std::pair<float, float>> xz)
    {
        names.push_back(name);
        pts.emplace_back();
        for (auto [x, z] : xz)
            pts.back().insert(pts.back().end(), {x, 1.0f, z});
    }
    kagscn_s *done()
    {
        for (auto &g : groups)
            gobjs.push_back(g.data());
        splines.resize(names.size());
        for (size_t i = 0; i < names.size(); i++)
            splines[i] = {(int16_t)(pts[i].size() / 3), 12, names[i].data(), (char *)pts[i].data()};
        scene.instances = inst.data();
        scene.numinstances = (int32_t)inst.size();
        scene.gobjs = gobjs.data();
        scene.numgobjs = (int32_t)gobjs.size();
        scene.splines = splines.data();
        scene.numsplines = (int32_t)splines.size();
        return &scene;
    }
    // The indices of the instances marked visible.
    std::vector<int> marked() const
    {
        std::vector<int> v;
        for (size_t i = 0; i < inst.size(); i++)
            if (inst[i].flags.bits & KAINST_VISIBLE)
                v.push_back((int)i);
        return v;
    }
};

std::vector<int> listed(kagscn_s *scene, int zone)
{
    std::vector<int> v;
    kainstance_s **list = (kainstance_s **)(visidat[zone] + 1);
    for (int k = 0; k < visidat[zone]->count; k++)
        v.push_back((int)(list[k] - scene->instances));
    return v;
}

std::vector<std::pair<float, float>> square(float lo, float hi)
{
    return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
}

class Visi : public ::testing::Test {
protected:
    void TearDown() override { ReleaseVisiTable(); }
};

TEST_F(Visi, ZonesListTheirInstancesAndTheCameraMarksOnlyThoseOfItsZones)
{
    scene_fixture_s f;
    int one = f.group({{0, 0, 0}});
    // Its first record's centre lies far off: the second one brings it in.
    int two = f.group({{0, 0, 0}, {100, 0, 100}});
    int both = f.group({{0, 0, 0}, {1, 0, 1}}); // both records inside a
    f.place(2, 2, one);       // 0: in a only
    f.place(7, 7, one);       // 1: in a and b
    f.place(12, 12, one);     // 2: in b only
    f.place(30, 30, one);     // 3: in no zone
    f.place(-97, -97, two);   // 4: in a by its second record
    f.place(3, 3, 9);         // 5: an object the scene lacks
    f.place(2, 6, both);      // 6: in a, listed once
    f.outline("vis_a", square(0, 10));
    f.outline("track", square(-50, 50)); // not a zone
    f.outline("room_vis_b", square(5, 15));
    f.outline("VIS_c", square(-50, 50)); // "vis" is looked for as written
    f.outline("vis_none", {});
    kagscn_s *s = f.done();

    BuildVisiTable(s);
    ASSERT_EQ(vscnt, 3);
    EXPECT_EQ(visidat[0]->spl, &s->splines[0]);
    EXPECT_EQ(listed(s, 0), (std::vector<int>{0, 1, 4, 6}));
    EXPECT_EQ(visidat[1]->spl, &s->splines[2]);
    EXPECT_EQ(listed(s, 1), (std::vector<int>{1, 2}));
    EXPECT_EQ(visidat[2]->count, 0) << "a zone without points holds nothing";

    struct row_s {
        const char *where;
        kavec_s cam;
        std::vector<int> marked;
    } rows[] = {
        {"inside a only", {3, 50, 3}, {0, 1, 4, 6}},
        {"inside both", {8, 0, 8}, {0, 1, 2, 4, 6}},
        {"inside b only", {14, 0, 14}, {1, 2}},
        {"on a's far edge", {10, 0, 2}, {0, 1, 4, 6}},
        {"outside every zone", {-20, 0, 3}, {}},
    };
    for (const row_s &r : rows) {
        kavec_s cam = r.cam;
        ApplyVisiTable(s, &cam);
        EXPECT_EQ(f.marked(), r.marked) << r.where;
    }
    ApplyVisiTable(s, nullptr);
    EXPECT_EQ(f.marked(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "no point marks every instance";

    void *block = vsdata;
    ASSERT_TRUE(om_kamem_live(block));
    ReleaseVisiTable();
    EXPECT_EQ(vscnt, 0);
    EXPECT_EQ(vsdata, nullptr);
    EXPECT_FALSE(om_kamem_live(block));
    for (kainstance_s &i : f.inst)
        i.flags.bits &= ~(uint32_t)KAINST_VISIBLE;
    kavec_s cam = {3, 0, 3};
    ApplyVisiTable(s, &cam);
    EXPECT_EQ(f.marked(), std::vector<int>{}) << "a released table changes nothing";
}

TEST_F(Visi, ATableWithNothingToHoldStaysEmpty)
{
    struct row_s {
        const char *what;
        bool zone;
        float x;
    } rows[] = {{"no vis spline", false, 2}, {"no instance inside", true, 40}};
    for (const row_s &r : rows) {
        scene_fixture_s f;
        f.place(r.x, 2, f.group({{0, 0, 0}}));
        f.outline(r.zone ? "vis_a" : "path", square(0, 10));
        kagscn_s *s = f.done();
        BuildVisiTable(s);
        EXPECT_EQ(vscnt, 0) << r.what;
        EXPECT_EQ(vsdata, nullptr) << r.what;
        f.inst[0].flags.bits &= ~(uint32_t)KAINST_VISIBLE;
        kavec_s cam = {r.x, 0, 2};
        ApplyVisiTable(s, &cam);
        EXPECT_EQ(f.marked(), std::vector<int>{}) << r.what;
    }
    scene_fixture_s bare;
    BuildVisiTable(bare.done());
    EXPECT_EQ(vscnt, 0) << "a scene without splines";
}

TEST_F(Visi, ZonesPastTheTablesRoomAreLeftOutAndLogged)
{
    scene_fixture_s f;
    int g = f.group({{0, 0, 0}});
    std::vector<std::string> names;
    for (int i = 0; i < VISI_ZONES + 2; i++) {
        float at = 100.0f * (float)i;
        f.place(at + 5, 5, g);
        names.push_back("vis_" + std::to_string(i));
        std::vector<std::pair<float, float>> sq = {{at, 0}, {at + 10, 0}, {at + 10, 10}, {at, 10}};
        f.outline(names.back().c_str(), sq);
    }
    kagscn_s *s = f.done();
    log_capture::install();
    int printf_was = allow_printf, to_file_was = errmsg_to_file;
    allow_printf = 1;
    errmsg_to_file = 0;
    BuildVisiTable(s);
    allow_printf = printf_was;
    errmsg_to_file = to_file_was;
    ASSERT_EQ(vscnt, VISI_ZONES);
    EXPECT_EQ(visidat[VISI_ZONES - 1]->spl, &s->splines[VISI_ZONES - 1]);
    EXPECT_EQ(listed(s, VISI_ZONES - 1), std::vector<int>{VISI_ZONES - 1});
    std::vector<std::string> logged;
    for (const std::string &l : log_capture::take())
        if (l.find("left out") != std::string::npos)
            logged.push_back(l);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("\"vis_50\""), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("\"vis_51\""), std::string::npos) << logged[1];
    // The last kept zone still marks its instance; one left out marks none.
    for (int zone : {VISI_ZONES - 1, VISI_ZONES + 1}) {
        kavec_s cam = {100.0f * (float)zone + 5, 0, 5};
        ApplyVisiTable(s, &cam);
        EXPECT_EQ(f.marked(), zone < VISI_ZONES ? std::vector<int>{zone} : std::vector<int>{}) << zone;
    }
}

} // namespace
