// The scene modes on a fixture disc holding hand-made scenes and a model,
// each run in a forked child (the modes end the game thread): the headless
// check's report line, a file larger than the scene buffer refused by name,
// and the viewer window under SDL's offscreen driver, whose camera moves on
// pushed keys and whose screenshot shows the scene.
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <stdio.h>

#include <string>
#include <thread>

#include "port/assets/om_ghg.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_game.h"
#include "port/host/boot/om_scene.h"
#include "port/render/gl/om_sceneview.h"
#include "port/ui/om_sceneui.h"
#include "tests/ka3d/kafont/system_font.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/port/assets/ghg/ghg_builder.h"
#include "tests/port/host/boot/om_boot_fixture.h"
#include "tests/port/host/boot/check/om_run_fork.h"
#define OM_TEST_SERVICES_DATA
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#define OM_TEST_SERVICES_OVERLAY
#define OM_TEST_SERVICES_VIDEO
#include "tests/support/om_test_services.h"

namespace {

using namespace gsc_builder;

// The engine, its files and the viewer behind the service tables, as the
// program wires them.
void real_services(void)
{
    om_test_services_files();
    om_test_services_real_heap();
    om_heap_services.side_free = [](om_heap_side_s *side) {
        om_gscn_side_free(side);
        om_ghg_side_free(side);
    };
    om_test_services_real_assets();
    om_test_services_real_overlay();
    om_test_services_real_video();
    om_scenes_services = {om_scene_load, om_scene_main, om_view_scene};
    om_test_system_font();
}

// A forked run of a mode on the real services.
om_fork_result_s run(const std::string &dir, const std::function<int(void)> &mode)
{
    return om_fork_run(dir, [&] {
        real_services();
        return mode();
    });
}

// Enabled instances of object 0 at these x places.
std::string enabled_instances(std::initializer_list<float> xs)
{
    std::string s = ints({(uint32_t)xs.size(), 0});
    for (float x : xs) {
        float m[16];
        x_translation(m, x);
        s += instance(m, 0, 1, 0);
    }
    return block("INST", s);
}

std::string room()
{
    return gsc(materials({{-1, 0}}) + geomobj(strip()) + enabled_instances({0, 4, 8}));
}

// One joint, one layer whose joint has one object with one strip.
std::string box_model()
{
    using namespace ghg;
    File f;
    uint32_t name = f.put_str("root");
    f.w32(H_STRINGS, name).w32(H_NSTRINGS, 5);
    materials(f, {0}); // no texture
    float local[16];
    identity(local);
    joints(f, {std::vector<float>(local, local + 16)}, {255}, name);
    uint32_t packet = f.put_bytes(strip());
    uint32_t g = geom(f, 0, packet);
    uint32_t o = gobj(f, g);
    f.w8(H_NLAYER, 1).w32(H_LAYERS, layer(f, name, {o}));
    const float b[11] = {2, 1, -1, -2, -3, 1, 2, 3, 0, 4, 1.5f};
    bounds(f, b);
    f.wf(H_SCALE, 1.0f);
    return f.done();
}

// The fixture disc of one test (ctest runs them side by side); the file
// larger than the scene buffer only where it is asked for.
struct disc_s {
    om_boot_fixture_s fx;
    explicit disc_s(const std::string &name, bool big = false)
    {
        EXPECT_TRUE(om_boot_fixture(&fx, "test_sceneview/" + name + "/disc", "PAL", [big](const std::string &tree) {
            fx_write(tree + "/LEVELS/ROOM.GSC", room());
            fx_write(tree + "/LEVELS/EMPTY.GSC", gsc(block("ZZZZ", "nothing")));
            fx_write(tree + "/STUFF/BOX.GHG", box_model());
            if (big) {
                // One byte more than the whole scene buffer holds.
                std::string b = gsc(block("ZZZZ", "big"));
                b.resize(OM_SCENE_BUFFER + 1, '\0');
                fx_write(tree + "/LEVELS/BIG.GSC", b);
            }
        }));
    }
};

TEST(SceneModes, TheCheckPrintsEachReportLine)
{
    disc_s disc("check");
    const om_boot_fixture_s &fx = disc.fx;
    struct row_s {
        const char *path;
        int code;
        bool draws;
    };
    const row_s rows[] = {
        {"LEVELS/ROOM.GSC", 0, true},
        {"LEVELS\\ROOM.GSC", 0, true}, // a backslash is read as "/"
        {"STUFF/BOX.GHG", 0, true},
        {"LEVELS/EMPTY.GSC", 1, false},
    };
    for (const row_s &row : rows) {
        std::string dir = fx_tmp("test_sceneview/check/run");
        om_fork_result_s r = run(dir, [&] { return om_scene_check(nullptr, fx.data.c_str(), row.path); });
        EXPECT_EQ(r.code, row.code) << row.path << "\n" << r.out << r.err;
        std::string shown = row.path;
        for (char &c : shown)
            if (c == '\\')
                c = '/';
        std::string head = "scene-check: " + shown + ": ";
        size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        unsigned long long frames = 0;
        unsigned draws = 0, materials = 0, views = 0;
        ASSERT_EQ(sscanf(r.out.c_str() + at + head.size(), "%llu frames, %u draws, %u materials, %u views", &frames,
                         &draws, &materials, &views),
                  4)
            << r.out;
        EXPECT_GT(frames, 2u) << row.path;
        EXPECT_EQ(draws > 0, row.draws) << row.path;
        EXPECT_NE(r.out.find("the game thread parked"), std::string::npos) << r.out;
    }
}

TEST(SceneModes, AFileLargerThanTheSceneBufferIsRefusedByName)
{
    disc_s disc("big", true);
    const om_boot_fixture_s &fx = disc.fx;
    std::string dir = fx_tmp("test_sceneview/big/run");
    om_fork_result_s r = run(dir, [&] { return om_scene_check(nullptr, fx.data.c_str(), "LEVELS/BIG.GSC"); });
    EXPECT_EQ(r.code, 1);
    // The file layer stops before a byte is read, naming the file, its size
    // and the room the buffer has from the scene's 128-byte aligned start.
    EXPECT_NE(r.err.find("LEVELS\\BIG.GSC: larger than its buffer (18874369, 188743"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("the game thread stopped by a fatal error"), std::string::npos) << r.out;
}

TEST(SceneModes, TheViewerDrawsTheFramesAskedAndRefusesAPathNotOnTheDisc)
{
    disc_s disc("one");
    const om_boot_fixture_s &fx = disc.fx;
    std::string dir = fx_tmp("test_sceneview/one/run");
    om_fork_result_s r = run(dir, [&] { return om_scene(fx.data.c_str(), "LEVELS/ROOM.GSC", 1); });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("scene: "), std::string::npos) << r.out;
    r = run(dir, [&] { return om_scene(fx.data.c_str(), "LEVELS/NONE.GSC", 1); });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Varlodex: Olmrake: LEVELS/NONE.GSC is not on the disc\n");
}

// Waits for the engine side to swap n more frames; false past a deadline.
bool swaps(int n)
{
    int until = om_game_swaps() + n;
    for (int i = 0; i < 2000 && om_game_state() == OM_GAME_RUNNING; i++) {
        if (om_game_swaps() >= until)
            return true;
        SDL_Delay(5);
    }
    return false;
}

void push_key(SDL_Scancode code, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

// Any pixel of the PNG file brighter than black.
int lit_pixels(const std::string &path)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return -1;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr))
        return -1;
    int lit = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        lit += px[i] | px[i + 1] | px[i + 2] ? 1 : 0;
    return lit;
}

TEST(SceneModes, PushedKeysMoveTheViewersCameraAndTheScreenshotShowsTheScene)
{
    disc_s disc("keys");
    const om_boot_fixture_s &fx = disc.fx;
    std::string dir = fx_tmp("test_sceneview/keys/run");
    om_fork_result_s r = run(dir, [&] {
        std::thread keys([] {
            om_scene_s rec{};
            for (int i = 0; i < 2000 && !om_scene_info(&rec); i++)
                SDL_Delay(5);
            swaps(3);
            push_key(SDL_SCANCODE_W, true);
            // A slow window frame could otherwise take the key's press and
            // its release in one go, and the camera would not move.
            for (int i = 0; i < 2000 && SDL_HasEvent(SDL_EVENT_KEY_DOWN); i++)
                SDL_Delay(5);
            swaps(20);
            push_key(SDL_SCANCODE_W, false);
            push_key(SDL_SCANCODE_F12, true);
            push_key(SDL_SCANCODE_F12, false);
            swaps(5);
            push_key(SDL_SCANCODE_ESCAPE, true);
        });
        int code = om_scene(fx.data.c_str(), "LEVELS/ROOM.GSC", 0);
        keys.join();
        om_scene_s rec{};
        om_scene_info(&rec);
        printf("start %g %g %g viewer %g %g %g engine %g %g %g\n", rec.x, rec.y, rec.z, om_viewer.cam.x,
               om_viewer.cam.y, om_viewer.cam.z, om_scene_cam.x, om_scene_cam.y, om_scene_cam.z);
        return code;
    });
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    float s[3], v[3], e[3];
    size_t at = r.out.find("start ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "start %g %g %g viewer %g %g %g engine %g %g %g", &s[0], &s[1], &s[2], &v[0],
                     &v[1], &v[2], &e[0], &e[1], &e[2]),
              9);
    // W moves along the camera's forward axis: +z, and down with the pitch.
    EXPECT_EQ(v[0], s[0]);
    EXPECT_LT(v[1], s[1]);
    EXPECT_GT(v[2], s[2]);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(e[k], v[k]) << "the engine side draws from the window side's camera";

    std::string shots = fx.data + "screenshots/";
    DIR *d = opendir(shots.c_str());
    ASSERT_TRUE(d) << r.err;
    std::string png;
    while (dirent *de = readdir(d))
        if (strstr(de->d_name, ".png"))
            png = shots + de->d_name;
    closedir(d);
    ASSERT_FALSE(png.empty());
    EXPECT_GT(lit_pixels(png), 0) << png;
}

} // namespace
