// The gem pass without GL: which draws wait, which hide, where the list is
// flushed, and the view the gem programs get.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "port/render/gl/om_becmd.h"
#include "port/render/gl/om_gem.h"

namespace {

// Blue is the largest channel and already 1, so scaling the colour by its largest channel leaves
// blue at 1, which the view test relies on.
om_gem_look_s look(uint8_t kind, uint8_t role)
{
    om_gem_look_s l;
    memset(&l, 0, sizeof l);
    l.kind = kind;
    l.flags = role;
    l.colour[0] = 0.5f, l.colour[1] = 0.25f, l.colour[2] = 1.0f;
    return l;
}

TEST(GemPass, ChoiceByOptionLookViewAndList)
{
    // The rows pin down which condition wins: the option being off beats even a hidden role, and
    // hiding beats both panel and flushing. A part with the usual role waits with the gem, then
    // draws the usual way in the flush, while a gem in a panel is drawn without waiting.
    struct Row {
        bool option;
        uint8_t kind, role;
        bool panel, flushing;
        int want;
    } rows[] = {
        {false, OM_GEM_CRYSTAL, OM_GEM_ROLE_BODY, false, false, OM_GEM_DRAW_USUAL},
        {false, OM_GEM_CRYSTAL, OM_GEM_ROLE_HIDDEN, false, false, OM_GEM_DRAW_USUAL},
        {true, OM_GEM_NONE, OM_GEM_ROLE_BODY, false, false, OM_GEM_DRAW_USUAL},
        {true, OM_GEM_CLEAR, OM_GEM_ROLE_HIDDEN, false, false, OM_GEM_DRAW_HIDE},
        {true, OM_GEM_CLEAR, OM_GEM_ROLE_HIDDEN, true, true, OM_GEM_DRAW_HIDE},
        {true, OM_GEM_RELIC, OM_GEM_ROLE_METAL, false, false, OM_GEM_DRAW_DEFER},
        {true, OM_GEM_RELIC, OM_GEM_ROLE_USUAL, false, false, OM_GEM_DRAW_DEFER},
        {true, OM_GEM_RELIC, OM_GEM_ROLE_USUAL, false, true, OM_GEM_DRAW_USUAL},
        {true, OM_GEM_COLOUR, OM_GEM_ROLE_BODY, false, true, OM_GEM_DRAW_GEM},
        {true, OM_GEM_COLOUR, OM_GEM_ROLE_BODY, true, false, OM_GEM_DRAW_GEM},
    };
    for (const Row &r : rows) {
        // A fresh list per row lets the count show whether this one call added an entry.
        om_gem_deferred_s d;
        memset(&d, 0, sizeof d);
        d.flushing = r.flushing;
        om_gem_look_s l = look(r.kind, r.role);
        // The 7 is the command's index, which must reach the list when, and only when, the answer
        // is to defer.
        EXPECT_EQ(om_gem_choose(&d, r.option, &l, r.panel, 7), r.want) << (int)r.kind << " " << (int)r.role;
        EXPECT_EQ(d.count, r.want == OM_GEM_DRAW_DEFER ? 1u : 0u);
        if (d.count) {
            EXPECT_EQ(d.index[0], 7u);
        }
    }
    om_gem_deferred_s d;
    memset(&d, 0, sizeof d);
    // A draw with no look at all counts as an ordinary draw.
    EXPECT_EQ(om_gem_choose(&d, true, nullptr, false, 0), OM_GEM_DRAW_USUAL);
    // A full list draws further gems at once.
    om_gem_look_s l = look(OM_GEM_CRYSTAL, OM_GEM_ROLE_BODY);
    // The list is filled to its last slot, so the call after the loop must answer without writing
    // past the array; the count staying at the maximum confirms it.
    for (uint32_t i = 0; i < OM_GEM_DEFERRED_MAX; i++)
        ASSERT_EQ(om_gem_choose(&d, true, &l, false, i), OM_GEM_DRAW_DEFER);
    EXPECT_EQ(om_gem_choose(&d, true, &l, false, 512), OM_GEM_DRAW_GEM);
    EXPECT_EQ(d.count, (uint32_t)OM_GEM_DEFERRED_MAX);
}

TEST(GemPass, BreakPoints)
{
    om_gem_deferred_s d;
    memset(&d, 0, sizeof d);
    // With nothing waiting there is nothing to flush, so even a clear is no break.
    EXPECT_FALSE(om_gem_breaks(&d, OM_CMD_CLEAR, false));
    d.count = 1;
    for (uint32_t k = 0; k < OM_CMD_KINDS; k++) {
        // These four kinds end the wait whatever the third argument is. With that argument true,
        // all kinds except waves do.
        bool always = k == OM_CMD_CLEAR || k == OM_CMD_RECT || k == OM_CMD_TARGET || k == OM_CMD_VOLUMES;
        EXPECT_EQ(om_gem_breaks(&d, k, false), always) << k;
        EXPECT_EQ(om_gem_breaks(&d, k, true), k != OM_CMD_WAVES) << k;
    }
}

TEST(GemPass, PanelViewIsTheIdentityCamera)
{
    om_view_s v;
    memset(&v, 0, sizeof v);
    // An all-zero camera is not the identity; this is the state the GL tests use for a view that
    // is no panel.
    EXPECT_FALSE(om_be_panel_view(&v));
    for (int i = 0; i < 4; i++)
        v.camera.m[5 * i] = 1.0f;
    EXPECT_TRUE(om_be_panel_view(&v));
    // Element 13 is in the translation row. The values 0.00009 and 0.0002 bracket the tolerance
    // from both sides.
    v.camera.m[13] = 0.00009f;
    EXPECT_TRUE(om_be_panel_view(&v));
    v.camera.m[13] = 0.0002f;
    EXPECT_FALSE(om_be_panel_view(&v));
    // Comparisons with NaN are false, so a check worded as "differs by more than the tolerance"
    // would let it through; it has to count as no panel.
    v.camera.m[13] = NAN;
    EXPECT_FALSE(om_be_panel_view(&v));
}

// The flush takes plain functions with no user pointer, so the callbacks share these globals, and
// the test must reset them before each flush.
std::vector<const om_cmd_s *> drawn;
int forgotten;
std::vector<int> order; // forget as -1, draws as their command index
bool flushing_seen;
om_gem_deferred_s *flushing_list;

void record_draw(const om_packet_s *frame, const om_cmd_s *c)
{
    drawn.push_back(c);
    // The pointer's distance from the packet's first command gives back the index that was
    // deferred.
    order.push_back((int)(c - om_packet_cmds(frame)));
    flushing_seen = flushing_list->flushing != 0;
    // A gem drawn during the flush draws at once.
    om_gem_look_s l = look(OM_GEM_CRYSTAL, OM_GEM_ROLE_BODY);
    // Deferring here would add to the list while om_gem_flush is walking it.
    EXPECT_EQ(om_gem_choose(flushing_list, true, &l, false, 99), OM_GEM_DRAW_GEM);
}

void record_forget()
{
    forgotten++;
    order.push_back(-1);
}

TEST(GemPass, FlushDrawsInOrderBetweenFreshBackdrops)
{
    std::vector<om_cmd_s> cmds(6);
    om_packet_s frame;
    memset(&frame, 0, sizeof frame);
    frame.commands.data = cmds.data();
    frame.commands.count = (uint32_t)cmds.size();
    om_gem_deferred_s d;
    memset(&d, 0, sizeof d);
    om_gem_look_s l = look(OM_GEM_CLEAR, OM_GEM_ROLE_BODY);
    // The indices are out of order on purpose: the flush must keep the order of deferral and not
    // sort. With six commands in the frame, 40 has to be skipped.
    for (uint32_t i : {4u, 1u, 5u, 40u})
        om_gem_choose(&d, true, &l, false, i);
    flushing_list = &d;
    drawn.clear();
    order.clear();
    forgotten = 0;
    om_gem_flush(&d, &frame, record_draw, record_forget);
    EXPECT_EQ(order, (std::vector<int>{-1, 4, 1, 5, -1})); // 40 is past the frame's commands
    EXPECT_TRUE(flushing_seen);
    EXPECT_EQ(d.count, 0u);
    EXPECT_EQ(d.flushing, 0);
}

// Row-major perspective for row vectors: the eye at e looking down +z.
void perspective(float m[16], const float e[3])
{
    const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    // T(-e) x P: only the last row changes.
    memcpy(m, p, sizeof p);
    // For e = (1, 2, 3) the last row becomes (-1, -2, -4, -3). Putting the eye itself through the
    // matrix gives x = y = w = 0, which is the property that lets the eye be recovered.
    for (int j = 0; j < 4; j++)
        m[12 + j] = p[12 + j] - e[0] * p[j] - e[1] * p[4 + j] - e[2] * p[8 + j];
}

TEST(GemPass, ViewFindsTheEyeAndCameraAxes)
{
    const float e[3] = {1, 2, 3};
    // The world matrix scales and moves the object, yet the expected eye stays at (1, 2, 3): it
    // must come from the view-projection matrix alone.
    float m[16], world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    perspective(m, e);
    const int32_t viewport[4] = {0, 8, 640, 448};
    om_gem_look_s l = look(OM_GEM_RELIC, OM_GEM_ROLE_METAL);
    om_gem_view v;
    ASSERT_TRUE(om_gem_view_make(&v, world, m, &l, true, viewport));
    for (int j = 0; j < 3; j++)
        EXPECT_NEAR(v.eye[j], e[j], 1e-5) << j;
    const float cam[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int j = 0; j < 9; j++)
        EXPECT_NEAR(v.cam[j], cam[j], 1e-5) << j;
    EXPECT_EQ(memcmp(v.world, world, sizeof world), 0);
    EXPECT_EQ(memcmp(v.vp, m, sizeof v.vp), 0);
    EXPECT_EQ(v.tint[2], 1.0f);
    EXPECT_EQ(v.gem[0], OM_GEM_RELIC);
    EXPECT_EQ(v.gem[1], OM_GEM_ROLE_METAL);
    // The look's role travels in the second slot and the panel argument in the third, as 1 for
    // true.
    EXPECT_EQ(v.gem[2], 1);
    EXPECT_EQ(v.viewport[1], 8.0f);
    EXPECT_EQ(v.viewport[3], 448.0f);

    // Orthographic: the eye lies at infinity. Singular: no inverse.
    const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    EXPECT_FALSE(om_gem_view_make(&v, world, ortho, &l, false, viewport));
    float flat[16];
    memcpy(flat, m, sizeof flat);
    // A row of zeros makes the determinant 0, so the eye can't be solved for and the call must
    // refuse.
    for (int j = 0; j < 4; j++)
        flat[8 + j] = 0;
    EXPECT_FALSE(om_gem_view_make(&v, world, flat, &l, false, viewport));
}

} // namespace
