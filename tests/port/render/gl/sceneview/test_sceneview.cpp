// The scene viewer's framing of scenes and models, and its window side's
// camera keys, mouse and wheel and its scene list's filter.
#include "port/render/gl/om_sceneview.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <math.h>
#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "kamath/kamtx.h"
#include "port/render/om_skin.h"
#include "port/render/om_vif.h"
#include "port/render/gl/om_platform.h"
#include "port/ui/om_debug.h"
#include "port/ui/om_sceneui.h"
#include "tests/port/data/fixture/om_fixture.h"
#include "tests/port/host/boot/om_boot_fixture.h"
#include "tests/port/host/boot/check/om_run_fork.h"

namespace {

// gobj is an index into the scene's object table. Scene has a single entry there, so 1 and -1 both
// name an object that does not exist.
struct place_s {
    float x, y, z;
    bool enabled;
    int32_t gobj;
};

// Instances of one group of two unit-box objects (3 and 4 triangles).
struct Scene {
    // Points into the members below, as gobjs does into group, so a Scene must not be copied: the
    // copy would still refer to the original's arrays.
    kagscn_s s{};
    std::vector<kainstance_s> inst;
    kagobj_s group[2]{};
    kagobj_s *gobjs[1] = {group};

    explicit Scene(const std::vector<place_s> &places)
    {
        for (kagobj_s &o : group) {
            o.bbox_min = {-1, -1, -1};
            o.bbox_max = {1, 1, 1};
        }
        // The first object carries the length of the group. Its 3 + 4 triangles make 7 an
        // instance, so ten instances are expected to give 70.
        group[0].count = 2;
        group[0].tricount = 3;
        group[1].tricount = 4;
        for (const place_s &p : places) {
            kainstance_s i{};
            KaMtxSetIdentity(&i.mtx);
            // Elements 12 to 14 of the matrix hold the translation; the rest stays identity, so
            // the unit boxes are only moved.
            i.mtx.m[12] = p.x, i.mtx.m[13] = p.y, i.mtx.m[14] = p.z;
            i.gobj = p.gobj;
            i.flags.bits = p.enabled ? KAINST_ENABLED : 0;
            inst.push_back(i);
        }
        // Size and address are taken after the loop, because push_back may move the vector's
        // storage.
        s.numinstances = (int32_t)inst.size();
        s.instances = inst.data();
        s.numgobjs = 1;
        s.gobjs = gobjs;
    }
};

std::vector<place_s> along_x(std::vector<float> xs)
{
    std::vector<place_s> v;
    for (float x : xs)
        v.push_back({x, 0, 0, true, 0});
    return v;
}

TEST(SceneFraming, ScenesAreFramedOnTheMedianAndTheSpreadOfTheirEnabledInstances)
{
    struct row_s {
        const char *what;
        std::vector<place_s> places;
        float x, y, z, speed, far;
        uint32_t instances;
        uint64_t triangles;
    };
    // Ten instances at the squares 0..81: sorted, the median is element 5
    // (25) and the spread uses elements 1 and 9, (81 - 1) / 2 = 40; their
    // box reaches from -1 to 82 in x, so R = sqrt(41.5^2 + 2).
    float r10 = sqrtf(41.5f * 41.5f + 2.0f);
    // Three unsorted instances: the median is element 1 (5), the spread
    // elements 0 and 2, (100 + 7) / 2 = 53.5.
    float r3 = sqrtf(54.5f * 54.5f + 2.0f);
    // With spread E the camera stands 0.3 E above and 0.8 E behind the median, at speed E / 4 and
    // far distance 4 R. Ten instances have E = 40, which gives 12, -32 and 10. With nothing usable
    // the centre is the origin, R is 10 and E is 0.2, hence 0.06, -0.16, 0.05 and 40.
    const row_s rows[] = {
        {"every instance disabled",
         {{10, 0, 0, false, 0}, {20, 0, 0, false, 0}}, 0, 0.06f, -0.16f, 0.05f, 40, 0, 0},
        {"no instance", {}, 0, 0.06f, -0.16f, 0.05f, 40, 0, 0},
        {"an instance of an object the scene does not have",
         {{10, 0, 0, true, 1}, {20, 0, 0, true, -1}}, 0, 0.06f, -0.16f, 0.05f, 40, 0, 0},
        {"ten instances", along_x({0, 1, 4, 9, 16, 25, 36, 49, 64, 81}), 25, 12, -32, 10, 4 * r10, 10, 70},
        {"three instances", along_x({5, -7, 100}), 5, 16.05f, -42.8f, 13.375f, 4 * r3, 3, 21},
        // One instance has no spread: E is 2% of R (10).
        {"one instance", {{3, 4, 5, true, 0}}, 3, 4.06f, 4.84f, 0.05f, 40, 1, 7},
    };
    for (const row_s &row : rows) {
        Scene sc(row.places);
        om_scene_s out{};
        float far = 0;
        om_scene_frame_scene(&sc.s, 10.0f, &out, &far);
        EXPECT_NEAR(out.x, row.x, 1e-4) << row.what;
        EXPECT_NEAR(out.y, row.y, 1e-4) << row.what;
        EXPECT_NEAR(out.z, row.z, 1e-4) << row.what;
        EXPECT_EQ(out.yaw, 0.0f) << row.what;
        EXPECT_FLOAT_EQ(out.pitch, -0.3f) << row.what;
        EXPECT_NEAR(out.speed, row.speed, 1e-4) << row.what;
        EXPECT_NEAR(far, row.far, 1e-3) << row.what;
        EXPECT_EQ(out.instances, row.instances) << row.what;
        EXPECT_EQ(out.triangles, row.triangles) << row.what;
        // Counts the one table entry, not the two objects of its group, and does so even in the
        // rows without a usable instance, which still pass as drawable.
        EXPECT_EQ(out.objects, 1u) << row.what;
        EXPECT_TRUE(out.drawable) << row.what;
    }
    // A camera that already sees farther keeps its far distance.
    Scene sc(along_x({0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));
    om_scene_s out{};
    float far = 0;
    // The scene itself would need 4 R, about 166, which is less than the 5000 passed in.
    om_scene_frame_scene(&sc.s, 5000.0f, &out, &far);
    EXPECT_EQ(far, 5000.0f);
}

// A model of one layer and one joint: a chain of two objects with one mesh
// each and, when asked, a skinned object whose vertices are given.
struct Model {
    // Like Scene, this holds pointers into its own members, so it must be used where it was built
    // and not copied.
    KAHGOBJ_s m{};
    KALAYERDATA_s layer{};
    kagobj_s objs[3]{};
    kagobj_s *table[1] = {&objs[0]};
    kageom_s geoms[3]{};
    om_mesh meshes[2]{};
    om_skin_mesh skin{};
    std::vector<om_skin_vertex> verts;

    Model(kavec_s lo, kavec_s hi, std::vector<kavec_s> skinned = {})
    {
        for (int i = 0; i < 2; i++) {
            // The two chain objects have 5 and 6 triangles, the 11 expected of a model without a
            // skin.
            meshes[i].triangle_count = 5 + i;
            geoms[i].dmastream = &meshes[i];
            objs[i].geom = &geoms[i];
        }
        // The table names only the first object; the second is reached through this link alone, so
        // the expected count of 2 shows that the chain is followed.
        objs[0].next_gobj = &objs[1];
        layer.gobjs = table;
        // Without vertices skin_gobj stays null, which is the case that falls back to the stored
        // box.
        if (!skinned.empty()) {
            for (const kavec_s &p : skinned) {
                om_skin_vertex v{};
                v.pos[0] = p.x, v.pos[1] = p.y, v.pos[2] = p.z;
                verts.push_back(v);
            }
            skin.vertices = verts.data();
            skin.vertex_count = (uint32_t)verts.size();
            skin.triangle_count = 9;
            // The field has the engine's type but receives an om_skin_mesh. The expected totals of
            // 3 objects and 20 triangles, 11 + 9, rely on it being read back as one.
            geoms[2].skindma = (struct SkinDmaTag *)&skin;
            objs[2].geom = &geoms[2];
            layer.skin_gobj = &objs[2];
        }
        m.layers = &layer;
        m.numlayers = 1;
        m.numjoints = 1;
        m.box_min = lo;
        m.box_max = hi;
    }
};

TEST(SceneFraming, ModelsAreFramedOnTheirSkinsOrElseOnTheirStoredBox)
{
    struct row_s {
        const char *what;
        kavec_s lo, hi;
        std::vector<kavec_s> skinned;
        float x, y, z, speed, far;
        uint32_t objects;
        uint64_t triangles;
    };
    // E is the largest half extent of the box, at least 1. The camera stands 0.3 E above and 2.5 E
    // behind the box's centre, and the speed is E. The skin row spans 0..10, 0..4 and 0..2: centre
    // (5, 2, 1) and E = 5 give y = 3.5, z = -11.5 and speed 5, while its huge stored box is
    // ignored.
    const row_s rows[] = {
        // Smaller than 2 units on every axis: E stays 1.
        {"no skin, a small stored box", {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, {}, 0, 0.8f, -2.5f, 1, 100, 2, 11},
        {"no skin, a large stored box", {-10, 0, -4}, {10, 6, 4}, {}, 0, 6, -25, 10, 100, 2, 11},
        // The skin's vertices stand in for the stored box.
        {"a skin", {-100, -100, -100}, {100, 100, 100}, {{0, 0, 0}, {10, 4, 2}, {3, 1, 1}}, 5, 3.5f, -11.5f, 5,
         100, 3, 20},
    };
    for (const row_s &row : rows) {
        Model model(row.lo, row.hi, row.skinned);
        om_scene_s out{};
        float far = 0;
        om_scene_frame_model(&model.m, 100.0f, &out, &far);
        EXPECT_NEAR(out.x, row.x, 1e-5) << row.what;
        EXPECT_NEAR(out.y, row.y, 1e-5) << row.what;
        EXPECT_NEAR(out.z, row.z, 1e-5) << row.what;
        EXPECT_FLOAT_EQ(out.pitch, -0.1f) << row.what;
        EXPECT_NEAR(out.speed, row.speed, 1e-5) << row.what;
        EXPECT_EQ(far, row.far) << row.what;
        EXPECT_EQ(out.objects, row.objects) << row.what;
        EXPECT_EQ(out.triangles, row.triangles) << row.what;
        EXPECT_EQ(out.instances, 1u) << row.what;
        EXPECT_TRUE(out.drawable) << row.what;
    }
    // A far distance the model needs beyond the camera's own.
    Model big({-30, -30, -30}, {30, 30, 30});
    om_scene_s out{};
    float far = 0;
    om_scene_frame_model(&big.m, 100.0f, &out, &far);
    // Here 240 is eight times the half extent of 30; the rows above have an E of at most 10 and
    // stay within the 100 passed in.
    EXPECT_EQ(far, 240.0f);
}

TEST(SceneFraming, TheSortOrder)
{
    EXPECT_EQ(om_scene_cmp(1.0f, 2.0f), -1);
    EXPECT_EQ(om_scene_cmp(2.0f, 2.0f), 0);
    // The order goes by value and not by magnitude: -1 is greater than -2.
    EXPECT_EQ(om_scene_cmp(-1.0f, -2.0f), 1);
}

// Only the type and the scancode are filled in. The modifier state stays zero, so Shift has to be
// sent as a key event of its own.
SDL_Event key(SDL_Scancode code, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.keysym.scancode = code;
    return e;
}

TEST(SceneWindow, KeysMoveTheCameraAlongItsAxesAndShiftMovesFourTimesFaster)
{
    struct row_s {
        const char *what;
        std::vector<SDL_Scancode> held;
        float yaw;
        float dx, dy, dz;
    };
    // Speed 2 for half a second: one unit a key.
    const row_s rows[] = {
        {"W, looking along +z", {SDL_SCANCODE_W}, 0, 0, 0, 1},
        {"S", {SDL_SCANCODE_S}, 0, 0, 0, -1},
        {"D", {SDL_SCANCODE_D}, 0, 1, 0, 0},
        {"A", {SDL_SCANCODE_A}, 0, -1, 0, 0},
        {"E rises", {SDL_SCANCODE_E}, 0, 0, 1, 0},
        {"Q sinks", {SDL_SCANCODE_Q}, 0, 0, -1, 0},
        {"W and S cancel", {SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0, 0, 0},
        {"W with left Shift", {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT}, 0, 0, 0, 4},
        {"D with right Shift", {SDL_SCANCODE_D, SDL_SCANCODE_RSHIFT}, 0, 4, 0, 0},
        {"W turned a quarter to the right", {SDL_SCANCODE_W}, (float)M_PI / 2, 1, 0, 0},
    };
    for (const row_s &row : rows) {
        om_viewer_s v{};
        v.speed = 2;
        // The pitch stays 0, so W leaves the height alone; a yaw of a quarter turn swings the
        // forward axis from +z to +x.
        v.cam.yaw = row.yaw;
        for (SDL_Scancode k : row.held) {
            SDL_Event e = key(k, true);
            // A true result is the wish to end the viewer, as Escape gives it; movement keys must
            // not.
            EXPECT_FALSE(om_view_event(&v, &e));
        }
        // Events only record which keys are down. The camera moves here, by speed times seconds: 2
        // * 0.5 = 1, or 4 with Shift.
        om_view_move(&v, 0.5f);
        EXPECT_NEAR(v.cam.x, row.dx, 1e-5) << row.what;
        EXPECT_NEAR(v.cam.y, row.dy, 1e-5) << row.what;
        EXPECT_NEAR(v.cam.z, row.dz, 1e-5) << row.what;
    }
    // A key let go, or the focus lost, moves nothing more.
    om_viewer_s v{};
    v.speed = 2;
    SDL_Event w = key(SDL_SCANCODE_W, true), up = key(SDL_SCANCODE_W, false);
    om_view_event(&v, &w);
    om_view_event(&v, &up);
    om_view_move(&v, 0.5f);
    EXPECT_EQ(v.cam.z, 0.0f);
    // W goes down again and no key-up follows, so only the focus event can release it.
    om_view_event(&v, &w);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    om_view_event(&v, &lost);
    om_view_move(&v, 0.5f);
    EXPECT_EQ(v.cam.z, 0.0f);
}

// A text field of the overlay that holds the keyboard.
void typing_panel(void *)
{
    // Static because ImGui edits the buffer in place and it has to last from frame to frame.
    static char text[16];
    // Focus is requested until some item is active, after which the field keeps the keyboard
    // without being asked again.
    if (!ImGui::IsAnyItemActive())
        ImGui::SetKeyboardFocusHere();
    ImGui::InputText("text", text, sizeof text);
}

TEST(SceneWindow, AKeyLetGoWhileTheOverlayHasTheKeyboardIsNoLongerHeld)
{
    // In a child, so that the GL context it makes stays out of the later
    // tests' forked children.
    om_fork_result_s r = om_fork_run(fx_tmp("test_sceneview/overlay"), [] {
        // Each failing step returns a code of its own, so the parent's check of r.code tells which
        // one it was; the camera's position travels back through stdout.
        om_window_s w;
        if (!om_platform_init(&w, "test", 640, 480))
            return 10;
        om_pin_loaded_libraries();
        if (!om_debug_init(w.window, nullptr))
            return 11;
        om_viewer_s v{};
        v.speed = 2;
        SDL_Event down = key(SDL_SCANCODE_W, true), up = key(SDL_SCANCODE_W, false);
        if (om_view_route(&v, &down))
            return 12;
        // W is held while the user clicks into a text field of the overlay
        // and lets go there: the overlay takes the key, the camera must stop
        // anyway.
        om_debug_panel("Test", "Typing", typing_panel, nullptr, true);
        om_debug_show(true);
        // The panel asks for the focus while it is being drawn, so a few frames have to pass
        // before the overlay can claim the keyboard.
        for (int i = 0; i < 3; i++)
            om_debug_frame();
        if (!om_debug_wants_keyboard())
            return 13;
        // The release goes through the route and not straight to om_view_event, because the
        // overlay now has the keyboard and could keep the event to itself.
        if (om_view_route(&v, &up))
            return 14;
        // Had W stayed held, half a second at speed 2 would have printed "moved 1".
        om_view_move(&v, 0.5f);
        printf("moved %g\n", v.cam.z);
        // The overlay was started on this window, so it is closed before the window goes.
        om_debug_shutdown();
        om_platform_shutdown(&w);
        return 0;
    });
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The line break belongs to the search, since "moved 0" alone would also match a value such as
    // 0.5.
    EXPECT_NE(r.out.find("moved 0\n"), std::string::npos) << r.out;
}

TEST(SceneWindow, TheRightMouseTurnsTheWheelScalesTheSpeedEscapeAndQuitEnd)
{
    om_viewer_s v{};
    v.speed = 1;
    SDL_Event m{};
    m.type = SDL_EVENT_MOUSE_MOTION;
    m.motion.xrel = 100;
    m.motion.yrel = 50;
    om_view_event(&v, &m);
    EXPECT_EQ(v.cam.yaw, 0.0f) << "without the right button nothing turns";
    m.motion.state = SDL_BUTTON_RMASK;
    om_view_event(&v, &m);
    // A pixel turns the camera by 0.004: 100 to the right give 0.4, and 50 downwards lower the
    // pitch by 0.2.
    EXPECT_NEAR(v.cam.yaw, 0.4f, 1e-6);
    EXPECT_NEAR(v.cam.pitch, -0.2f, 1e-6);
    // Unclamped, this would raise the pitch by 4 and the next motion would lower it by 8. Both
    // stop at 1.5, just short of straight up or down.
    m.motion.yrel = -1000;
    om_view_event(&v, &m);
    EXPECT_EQ(v.cam.pitch, 1.5f);
    m.motion.yrel = 2000;
    om_view_event(&v, &m);
    EXPECT_EQ(v.cam.pitch, -1.5f);

    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.y = 3;
    // Both the whole and the precise value are set, so the result does not depend on which one the
    // viewer reads.
    wheel.wheel.preciseY = 3;
    om_view_event(&v, &wheel);
    // Each wheel step multiplies the speed by 1.25, and 1.25 cubed is 1.953125. Because it is a
    // factor, three steps back return to 1.
    EXPECT_NEAR(v.speed, 1.953125f, 1e-6);
    wheel.wheel.y = -3;
    wheel.wheel.preciseY = -3;
    om_view_event(&v, &wheel);
    EXPECT_NEAR(v.speed, 1.0f, 1e-6);

    SDL_Event esc = key(SDL_SCANCODE_ESCAPE, true), quit{};
    quit.type = SDL_EVENT_QUIT;
    EXPECT_TRUE(om_view_event(&v, &esc));
    EXPECT_TRUE(om_view_event(&v, &quit));
}

TEST(SceneWindow, TheListShowsScenesAndModelsThatContainTheFilter)
{
    struct row_s {
        const char *name, *filter;
        bool listed;
    };
    // The extension counts together with its dot, in upper or lower case: ".GSC" is listed, "GSC"
    // is not. The filter ignores case and searches the whole path, so "uff/b" matches across the
    // slash in STUFF/BOX.GHG.
    const row_s rows[] = {
        {"LEVELS/ROOM.GSC", "", true},   {"STUFF/BOX.GHG", "", true},    {"levels/room.gsc", "", true},
        {"LEVELS/ROOM.GSC", "room", true}, {"LEVELS/ROOM.GSC", "box", false}, {"STUFF/BOX.GHG", "uff/b", true},
        {"LEVELS/ROOM.GS", "", false},   {"SYS/FONT.DAT", "", false},    {".GSC", "", true},
        {"GSC", "", false},
    };
    for (const row_s &row : rows)
        EXPECT_EQ(om_view_listed(row.name, row.filter), row.listed) << row.name << " / " << row.filter;
}

} // namespace
