// The video port on a stepped vblank clock: time moves only when a test steps
// it or spends game time, so frame lengths are exact scanline counts.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "tests/support/om_test_services.h"
#include "kaps2/ps2video.h"
#include "kasound/kasound.h"
#include "port/host/om_ee.h"
#include "port/host/om_game.h"

namespace {

// A field at this rate lasts 20,000 us, or 312.5 of these lines, so 312 whole lines still fit in
// one field and 313 don't.
const uint64_t LINE_US = 64; // 50 Hz

// Handlers take no argument and return nothing, so this shared list is how a test learns which ran
// and in what order.
std::vector<std::string> g_events;

void ev(const std::string &s) { g_events.push_back(s); }

// Handler records whose functions note their name.
template <int N> void named(void) { ev("h" + std::to_string(N)); }

// Records the count as the handler sees it, which shows whether counting came before the handler
// ran.
void start_handler(void) { ev("start " + std::to_string(kavideo_global_vbcnt.load())); }
// Records the frame count, which shows whether a swap had already happened when the end part ran.
void end_handler(void) { ev("end frames=" + std::to_string(om_frame_count)); }

// The port keeps its state in globals, so the fixture puts them back to known values before each
// test. A mask level or swap flag left over from one test would change which handlers run in the
// next.
class Video : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(om_game_init(true, 50));
        // The clock gets the same count and deliver functions that the tests also call by hand.
        // They are separate steps: counting advances the vblank number, delivering runs the
        // handlers.
        om_game_vblanks = {om_vblank_count, om_vblank_deliver};
        om_test_services_doubles();
        om_ee_reset();
        KaIntRemoveAllHandlers();
        KaIntAddAllHandlers();
        kavideo_global_vbcnt = 0;
        om_vbs_disable = om_vbe_disable = 0;
        om_auto_screen_swap = false;
        ps2video_novsync = 0;
        ps2video_ignore_frameout = 0;
        om_in_vblank = false;
        g_events.clear();
    }
    void TearDown() override
    {
        // The handler records were locals of the test body and are gone by now, so the interrupts
        // go off before the game is shut down.
        KaIntRemoveAllHandlers();
        om_game_shutdown();
    }
};

TEST_F(Video, HandlersRunInPriorityOrderEqualOnesInOrderOfInsertion)
{
    // The last field is the priority, and lower values run first. Priorities 5, 1, 5, 3 therefore
    // run as b, d, a, c, with a before c because it was added first.
    KaVBlankHandler a = {nullptr, nullptr, named<1>, 5};
    KaVBlankHandler b = {nullptr, nullptr, named<2>, 1};
    KaVBlankHandler c = {nullptr, nullptr, named<3>, 5};
    KaVBlankHandler d = {nullptr, nullptr, named<4>, 3};
    for (KaVBlankHandler *h : {&a, &b, &c, &d})
        KaIntAddVBlankS(h);
    om_vblank_deliver(1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"h2", "h4", "h1", "h3"}));
    // Unlinking the head and a middle one keeps the list's links whole.
    KaIntRemVBlankS(&b);
    KaIntRemVBlankS(&a);
    g_events.clear();
    om_vblank_deliver(1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"h4", "h3"}));
    // With b and a gone, d is the new head and must be linked to c in both directions.
    EXPECT_EQ(om_vbs_list, &d);
    EXPECT_EQ(d.next, &c);
    EXPECT_EQ(c.prev, &d);
    // The end list sorts the same way.
    KaIntAddVBlankE(&a);
    KaIntAddVBlankE(&b);
    g_events.clear();
    om_vblank_deliver(1);
    // The start list still holds d and c, so they run before the end list, where b (1) precedes a
    // (5) although it was added later.
    EXPECT_EQ(g_events, (std::vector<std::string>{"h4", "h3", "h2", "h1"}));
}

TEST_F(Video, MaskedStartInterruptCatchesUpOnceOnUnmask)
{
    KaVBlankHandler s = {nullptr, nullptr, start_handler, 0};
    KaIntAddVBlankS(&s);
    KaDisableVBlankS();
    for (int i = 0; i < 3; i++)
        om_vblank_count(nullptr, 1);
    om_vblank_deliver(3);
    EXPECT_EQ(kavideo_global_vbcnt.load(), 0) << "no count while masked";
    EXPECT_TRUE(g_events.empty());
    // The count and the handler run are owed separately, so both due bits stay set until the
    // unmask settles them.
    EXPECT_EQ((uint32_t)SDL_GetAtomicInt(&om_vbs_intc), (uint32_t)(OM_VB_ON | OM_VB_MASKED | OM_VB_COUNT_DUE | OM_VB_RUN_DUE));
    KaEnableVBlankS();
    EXPECT_EQ(kavideo_global_vbcnt.load(), 1) << "one count however many vblanks came";
    EXPECT_EQ(g_events, (std::vector<std::string>{"start 1"}));
    EXPECT_EQ((uint32_t)SDL_GetAtomicInt(&om_vbs_intc), (uint32_t)OM_VB_ON);
}

TEST_F(Video, NestedMaskingCatchesUpAtTheOutermostEnable)
{
    KaVBlankHandler s = {nullptr, nullptr, start_handler, 0};
    KaVBlankHandler e = {nullptr, nullptr, end_handler, 0};
    KaIntAddVBlankS(&s);
    KaIntAddVBlankE(&e);
    KaDisableVBlank();
    KaDisableVBlank();
    om_vblank_count(nullptr, 2);
    om_vblank_deliver(2);
    KaEnableVBlank();
    EXPECT_TRUE(g_events.empty()) << "level 2 only lowers the level";
    EXPECT_EQ(om_vbs_disable, 1);
    // The start and end parts each keep their own level, and KaDisableVBlank raises both.
    EXPECT_EQ(om_vbe_disable, 1);
    KaEnableVBlank();
    EXPECT_EQ(g_events, (std::vector<std::string>{"start 1", "end frames=0"})) << "start part, then end part";
    EXPECT_EQ(om_vbe_intc, (uint32_t)OM_VB_ON);
}

TEST_F(Video, DeliveryRunsStartSwapEndPerVblank)
{
    KaPs2Init();
    KaVBlankHandler s = {nullptr, nullptr, start_handler, 0};
    KaVBlankHandler e = {nullptr, nullptr, end_handler, 0};
    KaIntAddVBlankS(&s);
    KaIntAddVBlankE(&e);
    KaPs2EnableAutoScreenSwap();
    om_frame_count = 0;
    om_field_parity = 0;
    uint64_t edges = om_game_edges();
    om_vblank_count(nullptr, 3);
    om_vblank_deliver(3);
    // All three vblanks were counted before delivery began, so every start handler sees 3. The
    // frame count rises by one per pass because the automatic swap runs between the start and end
    // handlers.
    EXPECT_EQ(g_events, (std::vector<std::string>{"start 3", "end frames=1", "start 3", "end frames=2", "start 3",
                                                  "end frames=3"}));
    EXPECT_EQ(om_field_parity, 1) << "toggled three times by swaps inside the end list";
    EXPECT_EQ(om_game_edges(), edges) << "a swap inside a handler does not wait for a vblank";
    EXPECT_FALSE(om_in_vblank);
}

TEST_F(Video, OffOrNestedDeliveryDoesNothing)
{
    KaVBlankHandler s = {nullptr, nullptr, start_handler, 0};
    KaIntAddVBlankS(&s);
    // Imitates a delivery requested from inside a handler, which must return without running the
    // list again.
    om_in_vblank = true;
    om_vblank_deliver(1);
    om_in_vblank = false;
    EXPECT_TRUE(g_events.empty());
    KaIntRemoveAllHandlers();
    om_vblank_count(nullptr, 5);
    EXPECT_EQ(kavideo_global_vbcnt.load(), 0) << "nothing counts while the interrupt is off";
}

TEST_F(Video, VideoModeTable)
{
    struct Case {
        int mode;
        int lines;
        bool doubled;
    };
    // Modes 4 and 5 double the render height, and the unknown mode 99 falls back to 262 lines.
    const Case cases[] = {{0, 480, false}, {1, 262, false}, {2, 262, false}, {3, 312, false}, {4, 312, true},
                          {5, 262, true},  {6, 312, false}, {7, 262, false}, {99, 262, false}};
    for (const Case &c : cases) {
        uint64_t before = om_game_edges();
        KaPs2InitVideo(640, 256, 0, 49, c.mode);
        EXPECT_EQ(om_game_edges(), before + 1) << "waits for one vblank, mode " << c.mode;
        EXPECT_EQ(om_video_size, c.lines) << c.mode;
        EXPECT_EQ(om_progressive_scan, c.doubled) << c.mode;
        EXPECT_EQ(PS2_REZ_W, 640) << c.mode;
        EXPECT_EQ(PS2_REZ_H, c.doubled ? 512 : 256) << c.mode;
        // The parity here is the opposite of what a waiting swap leaves: edge 4 gives 1 after a
        // mode change but 0 after KaPs2ScreenSwap.
        EXPECT_EQ(om_field_parity, (om_game_edges() & 1) == 0 ? 1 : 0) << c.mode;
        EXPECT_TRUE(om_handlers_installed);
    }
    EXPECT_EQ(KaPs2GetRenderWidth(), 640.0f);
    EXPECT_EQ(KaPs2GetRenderXCentre(), 2048.0f);

    KaPs2InitVideo(511, 225, 0, 0, 3);
    struct {
        int32_t x, y, w, h;
        float zmin, zmax, rest[10];
    } vp;
    // The fill pattern makes any field the call fails to write show up as a wrong value.
    memset(&vp, 0x55, sizeof vp);
    KaPs2GetViewport((kaviewport_s *)&vp);
    // 511 / 2 gives 255, so x is 1793 * 16 = 28,688.
    EXPECT_EQ(vp.x, (2048 - 255) * 16) << "halves rounded toward zero";
    EXPECT_EQ(vp.y, (2048 - 112) * 16);
    EXPECT_EQ(vp.w, 511 * 16);
    EXPECT_EQ(vp.h, 225 * 16);
    uint32_t bits;
    memcpy(&bits, &vp.zmin, 4);
    // Compared as bits to be exact; this pattern is the float 8,388,607.
    EXPECT_EQ(bits, 0x4AFFFFFEu);
    EXPECT_EQ(vp.zmax, 0.0f);
    for (float f : vp.rest)
        EXPECT_EQ(f, 0.0f);

    int blocks = 0, free_bytes = 0;
    // The unit of the result depends on the pointer given: blocks for the first, bytes in use for
    // the second.
    EXPECT_EQ(ps2videoGetFreeMem(&blocks, nullptr), 6750);
    EXPECT_EQ(blocks, 6750); // (225 * 1920 + 63) / 64
    EXPECT_EQ(ps2videoGetFreeMem(nullptr, &free_bytes), 6750 * 256);
    EXPECT_EQ(free_bytes, 4194304 - 6750 * 256);
}

// Spends game time up to the next whole count of scanlines from now.
void spend_lines(uint64_t lines) { om_game_spend_us(lines * LINE_US); }

TEST_F(Video, ScreenSwapReportsWhetherTheFrameFitTheField)
{
    KaPs2Init();
    struct Case {
        int mode;
        uint64_t lines;
        bool on_time;
    };
    const Case cases[] = {
        {3, 312, true}, {3, 313, false}, {3, 10, true}, {0, 480, true}, {0, 481, false},
        {4, 10, false}, {5, 10, false},
    };
    // Without the vsync wait, only the time spent by the test counts towards a frame's length.
    ps2video_novsync = 1;
    for (const Case &c : cases) {
        KaPs2InitVideo(640, 256, 0, 0, c.mode);
        // Starts the frame that the next swap measures, so its own result is ignored.
        KaPs2ScreenSwap(1);
        int swaps = om_game_swaps();
        int frames = om_frame_count;
        spend_lines(c.lines);
        EXPECT_EQ(KaPs2ScreenSwap(1), c.on_time) << "mode " << c.mode << ", " << c.lines << " lines";
        EXPECT_EQ(om_game_swaps(), swaps + 1);
        EXPECT_EQ(om_frame_count, frames + 1);
        EXPECT_EQ(om_field_parity, 0) << "no vsync: parity 0";
    }
    // Frame-outs ignored: the nominal 50 lines; a swap without a flip is on time.
    KaPs2InitVideo(640, 256, 0, 0, 3);
    ps2video_ignore_frameout = 1;
    spend_lines(400);
    // 400 lines would miss mode 3's limit of 312, but the nominal 50 fits.
    EXPECT_TRUE(KaPs2ScreenSwap(1));
    ps2video_ignore_frameout = 0;
    int swaps = om_game_swaps();
    spend_lines(400);
    EXPECT_TRUE(KaPs2ScreenSwap(0));
    EXPECT_EQ(om_game_swaps(), swaps) << "no hooks without a flip";
}

TEST_F(Video, ScreenSwapOutsideAHandlerWaitsForTheNextVblank)
{
    KaPs2Init();
    KaPs2InitVideo(640, 256, 0, 0, 3);
    uint64_t e = om_game_edges();
    KaPs2ScreenSwap(1);
    EXPECT_EQ(om_game_edges(), e + 1);
    EXPECT_EQ(om_field_parity, (int)((e + 1) & 1));
}

TEST_F(Video, TimingBars)
{
    tbset_s *main_set = KaPs2Init();
    ASSERT_NE(main_set, nullptr);
    EXPECT_EQ(om_tb_main_set, main_set);
    spend_lines(100);
    int begin = tbslotBeginExFn(nullptr, 19, "frmtmr"); // slot 19 is slot 3
    EXPECT_EQ(main_set->labels[3], std::string("frmtmr"));
    spend_lines(30);
    // Ending a slot adds the time since its begin to a running total and returns that total.
    EXPECT_EQ(tbslotEndFn(nullptr, 3), 30u);
    spend_lines(5);
    EXPECT_EQ(tbslotEndFn(main_set, 3), 30u + 35u) << "accumulates from the same begin";
    // The last value stays 0 until a reset closes the running total, here 65, and makes it
    // readable.
    EXPECT_EQ(tbslotLastValue(nullptr, 3), 0u);
    tbslotReset(nullptr, 3);
    EXPECT_EQ(tbslotLastValue(nullptr, 3), 65u);
    tbslotBeginFn(nullptr, 3);
    // Beginning without a name clears the slot's label.
    EXPECT_EQ(main_set->labels[3], nullptr);
    spend_lines(7);
    EXPECT_EQ(tbslotEndFn(nullptr, 3), 7u) << "the other half was cleared";
    tbslotReset(nullptr, 3);
    EXPECT_EQ(tbslotLastValue(nullptr, 3), 7u);
    // The begin time is 30 + 5 + 7 = 42 lines ago.
    EXPECT_EQ(begin, (int)om_scanline_time() - 42);

    // A copy takes the settings of its source and nothing else.
    main_set->settings[5] = 0x77;
    main_set->values[0][0] = 9;
    tbset_s *copy = tbsetCreate(main_set);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->settings[5], 0x77);
    EXPECT_EQ(copy->values[0][0], 0u);
    tbsetDestroy(copy);

    // Differences: a negative one, as unsigned, gets 65,535 added.
    EXPECT_EQ(om_scanline_diff(20, 10), 10u);
    // 10 - 20 is -10, and adding 65,535 gives 65,525.
    EXPECT_EQ(om_scanline_diff(10, 20), 65525u);
    EXPECT_EQ(om_scanline_diff(0, 65535), 0u);
}

TEST_F(Video, UserTimerTicksAt576kHz)
{
    timeUserReset();
    om_game_spend_us(1000000);
    // The counter is 16 bits wide: 576,000 less eight wraps of 65,536 leaves 51,712.
    EXPECT_EQ(timeUserRead(), 51712) << "576,000 mod 65,536";
    timeUserReset();
    om_game_spend_us(1000);
    EXPECT_EQ(timeUserRead(), 576);
}

TEST_F(Video, InitIopOnce)
{
    om_iop_initialised = false;
    kasound_irx_loaded = 0;
    KaPs2InitIOP();
    EXPECT_TRUE(om_iop_initialised);
    EXPECT_EQ(kasound_irx_loaded, 1);
    // Cleared by hand so that a second load would show by setting it again.
    kasound_irx_loaded = 0;
    KaPs2InitIOP();
    EXPECT_EQ(kasound_irx_loaded, 0) << "later calls do nothing";
}

} // namespace
