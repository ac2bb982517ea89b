// The prompts follow the device: the input layer's poll hands the table of
// the device in use to the 3D font, and "PRESS x" draws that device's icon,
// with SDL's virtual game controller and a keyboard of the test's own.
#include <gtest/gtest.h>

#define OM_TEST_SERVICES_INPUT
#include "tests/support/om_test_services.h"

#include <string.h>

#include "game/font3d.h"
#include "game/main.h"
#include "ka3d/katex.h"
#include "port/render/front/om_rndr.h"
#include "port/render/gl/om_input.h"
#include "port/saves/om_nameentry.h"
#include "tests/game/font3d/font_scene.h"

// One entry for each strip drawn since the last clear. A strip without a stream is kept as null,
// so the size still counts draws.
static std::vector<const kamtl_s *> g_icons;

// The label is the name the linker's symbol wrapping sends om_rndr_strip calls to. It holds the
// mangled parameter types, so a change to the real signature must be made here too, or the spy is
// no longer the one called.
om_drawrec_s *spy_strip(const om_evtx_s *, int, const kamtx_s *, rndrstream_s *stream)
    __asm__("__wrap__Z13om_rndr_stripPK9om_evtx_siPK7kamtx_sP12rndrstream_s");
om_drawrec_s *spy_strip(const om_evtx_s *, int, const kamtx_s *, rndrstream_s *stream)
{
    g_icons.push_back(stream ? stream->mtl : nullptr);
    return nullptr;
}
int spy_object(int, float, float, float, float, float, float, int16_t, int16_t, int16_t, kagscn_s *, kaspecial_s *,
               int) __asm__("__wrap__Z17DrawPanel3DObjectiffffffsssP8kagscn_sP11kaspecial_si");
int spy_object(int, float, float, float, float, float, float, int16_t, int16_t, int16_t, kagscn_s *, kaspecial_s *,
               int)
{
    // Panel objects are answered with 1 and not recorded, so g_icons holds strips alone.
    return 1;
}

namespace {

Uint64 fake_ms(void) { return 5000; }
bool keys[OM_INPUT_KEYS];
const bool *fake_keyboard(void) { return keys; }
SDL_Window *fake_focus(void) { return nullptr; }

// The icon "PRESS x TO CONTINUE" draws on the game thread's next text.
const kamtl_s *press_x_icon(void)
{
    g_icons.clear();
    Text3D("PRESS x TO CONTINUE", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0);
    // Exactly one strip must come from the text. None, or more than one, gives null, which the
    // callers assert against.
    return g_icons.size() == 1 ? g_icons[0] : nullptr;
}

} // namespace

TEST(Font3DDevice, PickingUpAGamepadSwapsTheKeyIconsForPadButtons)
{
    om_test_services_doubles();
    om_test_services_real_input();
    KaTexInit();
    KaMtlInit();
    om_font3d_release();
    font_scene_s fs;
    InitFont3D(&fs.scene);
    font3d_scene = &fs.scene;

    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMEPAD), 0) << SDL_GetError();
    om_input_host_s saved = om_input_host;
    om_input_host = {fake_ms, fake_keyboard, fake_focus};
    om_input_shutdown();
    om_controls_s c;
    om_controls_defaults(&c);
    om_input_set_controls(&c);
    om_input_deck = 0;
    SDL_SetAtomicInt(&om_nameentry.wanted, 0);

    auto pump = [] {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            om_input_event(&e);
    };
    // The keyboard first: every key down.
    memset(keys, 1, sizeof keys);
    // The keys are down only during this poll, which makes the keyboard the device in use. They
    // are released before the pad's turn so that they cannot compete with it.
    om_input_poll(true);
    memset(keys, 0, sizeof keys);
    ASSERT_EQ(om_input_prompt_style(), OM_PROMPTS_KEYBOARD);
    om_prompt_s want[OM_PROMPTS];
    om_prompts_build(OM_PROMPTS_KEYBOARD, &c, want);
    ASSERT_STRNE(want[0].icon, "");
    const kamtl_s *key = press_x_icon();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key, om_font3d_icon(want[0].icon)) << want[0].icon;

    // A gamepad is attached and used.
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "pad";
    SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0) << SDL_GetError();
    // Attaching only queues events. The pump passes them to the input layer, which has to open the
    // pad before om_input_pad can be used below.
    pump();
    ASSERT_NE(om_input_pad, nullptr);
    SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(om_input_pad), SDL_GAMEPAD_BUTTON_SOUTH, true);
    // The press must go through the event queue first, and the poll after it then sees the button
    // and switches the prompts.
    pump();
    om_input_poll(true);
    int style = om_input_prompt_style();
    EXPECT_NE(style, OM_PROMPTS_KEYBOARD);
    // The style of the virtual pad is not assumed, only that it is not the keyboard's, so the
    // expected icons are built from whatever style was reported.
    om_prompts_build(style, &c, want);
    const kamtl_s *pad = press_x_icon();
    ASSERT_NE(pad, nullptr) << "the pad's cross is an icon: " << want[0].icon;
    EXPECT_EQ(pad, om_font3d_icon(want[0].icon)) << want[0].icon;
    EXPECT_NE(pad, key);

    SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(om_input_pad), SDL_GAMEPAD_BUTTON_SOUTH, false);
    om_input_shutdown();
    SDL_DetachVirtualJoystick(id);
    pump();
    om_input_host = saved;
    om_pad_set(&om_pad_idle);
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    // The scene is a local of this test, so the font and font3d_scene let go of it before it goes
    // out of scope.
    InitFont3D(nullptr);
    font3d_scene = nullptr;
    om_font3d_release();
}
