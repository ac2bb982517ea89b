// The current camera: install, derived matrices, transforms, clip tests and
// the saved states.
#include "ka3d/kacamera.h"
#include "ka3d/kavport.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

using om_test::bits;
using om_test::on_console_thread;

namespace {

// What the camera told the render front end, in order.
struct Call {
    char what; // 'f' face-on direction, 'v' view, 's' specular
    int angle;
    // Filled in by the view hook alone. These are the pointers the camera passed, not copies, so
    // reading through them later shows what the matrices hold at that moment, not what they held
    // during the call.
    kamtx_s *m[3];
    kamtx_s camera; // global_camera when the view was set
    bool null_dir;
    int flag;
};
std::vector<Call> calls;

void rec_face(int angle)
{
    Call c = {};
    c.what = 'f';
    c.angle = angle;
    calls.push_back(c);
}

// The camera matrix is copied here through KaCameraGetCam, during the call. That lets a test prove
// the new camera was already stored when the view was published, which a look after the install
// could not show.
int rec_view(kamtx_s *a, kamtx_s *b, kamtx_s *c)
{
    Call k = {};
    k.what = 'v';
    k.m[0] = a;
    k.m[1] = b;
    k.m[2] = c;
    k.camera = KaCameraGetCam()->mtx;
    calls.push_back(k);
    return 1;
}

int rec_spec(kavec_s *dir, int flag)
{
    Call c = {};
    c.what = 's';
    c.null_dir = dir == nullptr;
    c.flag = flag;
    calls.push_back(c);
    return 1;
}

// Joins the recorded letters into one string, so a full install reads "fvs" and a restored state
// reads "fv".
std::string order()
{
    std::string s;
    for (const Call &c : calls)
        s += c.what;
    return s;
}

// Compares bits, not values: 0.0 and -0.0 count as different, and a result that is off by one
// rounding step fails.
bool same(const kamtx_s &a, const kamtx_s &b) { return memcmp(&a, &b, sizeof a) == 0; }

kacamera_s plain_camera()
{
    kacamera_s c;
    // Clearing the whole struct first gives every byte a known value, which the memcmp checks on
    // whole cameras depend on.
    memset(&c, 0, sizeof c);
    KaMtxSetIdentity(&c.mtx);
    c.fov = 0.75f;
    c.aspect = 0.75f;
    c.nearclip = 0.15f;
    c.farclip = 10000.0f;
    c.scale = {1, 1, 1};
    return c;
}

// Turned 45 degrees about Y and placed at (10, 2, -5).
kacamera_s turned_camera()
{
    kacamera_s c = plain_camera();
    KaMtxSetRotationY(&c.mtx, 0x2000);
    c.mtx.m[12] = 10;
    c.mtx.m[13] = 2;
    c.mtx.m[14] = -5;
    return c;
}

// Flag 0 is a full install; flag 1 replaces the view and keeps the projections. The camera is
// taken by value, so the caller's copy cannot change under a later comparison.
void install(kacamera_s c, int flag = 0)
{
    on_console_thread([&] { KaCameraSetEx(&c, flag); });
}

// A world point d ahead of the camera, x to its right and y above it.
kavec_s ahead(const kacamera_s &c, float x, float y, float d)
{
    // The rows of the matrix are the camera's axes in world space: 0 to 2 point right, 4 to 6 up
    // and 8 to 10 ahead, with the position in 12 to 14. For an identity camera, (x, y, d) = (1, 1,
    // 4) gives the world point (1, 1, 4).
    const float *m = c.mtx.m;
    return {m[12] + x * m[0] + y * m[4] + d * m[8], m[13] + x * m[1] + y * m[5] + d * m[9],
            m[14] + x * m[2] + y * m[6] + d * m[10]};
}

// The camera, viewport, effect mode, saved states and hooks are globals, so each test starts by
// putting them back to known values. The sine table is built once for the suite, before any
// projection reads it.
class Camera : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        on_console_thread([] { KaTrigInit(); });
        // Lets a call to a stubbed routine return to its caller, which the stub hit test needs in
        // order to reach its checks.
        om_stub_set_continue(true);
    }
    void SetUp() override
    {
        PS2_REZ_W = 640;
        PS2_REZ_H = 448;
        PS2_VCNTR_X = 2048;
        PS2_VCNTR_Y = 2048;
        on_console_thread([] { KaVpInit(); });
        camfx = KACAM_FX_VIEW;
        // Handles are counted from the current depth, so a state left by another test would make
        // the first save return something other than 1.
        KaCameraClearStateBuffer();
        om_camera_face_y_dir = rec_face;
        om_camera_set_view_mtx = rec_view;
        om_camera_set_specular_light = rec_spec;
        calls.clear();
    }
    void TearDown() override
    {
        // The recorders belong to this suite, so the hooks are cleared before other tests can
        // install a camera. Null hooks are skipped.
        om_camera_face_y_dir = nullptr;
        om_camera_set_view_mtx = nullptr;
        om_camera_set_specular_light = nullptr;
    }
};

TEST_F(Camera, CreateGivesTheDefaultCamera)
{
    float aspect = om_wide.aspect;
    om_wide.aspect = 0.5625f;
    kacamera_s *c = KaCameraCreate();
    // The shared aspect goes back before the ASSERT below, because a failed ASSERT leaves the test
    // at once and would otherwise leave 0.5625 in place.
    om_wide.aspect = aspect;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(same(c->mtx, kamtx_identity));
    EXPECT_EQ(c->fov, 0.75f);
    EXPECT_EQ(c->aspect, 0.5625f) << "the widescreen state's camera aspect";
    EXPECT_EQ(c->nearclip, 0.15f);
    EXPECT_EQ(c->farclip, 10000.0f);
    EXPECT_EQ(c->word, 0);
    EXPECT_EQ(c->scale.x, 1.0f);
    EXPECT_EQ(c->scale.y, 1.0f);
    EXPECT_EQ(c->scale.z, 1.0f);
    KaCameraDestroy(c);
    KaCameraDestroy(nullptr);

    kavec_s axes;
    KaCameraGetAxes(&axes);
    EXPECT_EQ(axes.x, 1.0f);
    EXPECT_EQ(axes.z, 1.0f);
    kavec_s set = {2, 3, 4};
    KaCameraSetAxes(&set);
    KaCameraGetAxes(&axes);
    EXPECT_EQ(axes.y, 3.0f);
}

TEST_F(Camera, ProjectionFromTheSineTable)
{
    on_console_thread([] {
        kamtx_s p;
        KaCameraSetProjectionMtx(&p, 0.75f, 0.75f, 0.15f, 10000.0f);
        // Half of 0.75 radians is table angle 3911.
        om_test::Rz rz;
        // Adding 0x4000, a quarter turn, to a sine index gives the cosine, so this is cos / sin,
        // about 2.54. The table index comes from 0.375 * 65536 / (2 * pi) = 3911.39, cut to 3911.
        float c = rz.div(KaTrigTable[3911 + 0x4000], KaTrigTable[3911]);
        // Depth is scaled by q = far / (far - near) and shifted by -q * near. At z = near the two
        // cancel to 0; at z = far they leave far, which becomes 1 after the division by w.
        float q = rz.div(10000.0f, rz.sub(10000.0f, 0.15f));
        // The loose tolerance against the true cotangent allows for the angle being cut to a table
        // step. The bit checks that follow hold the result to the table itself.
        EXPECT_NEAR(p.m[5], 1.0 / tan(0.375), 2e-3);
        EXPECT_EQ(bits(p.m[5]), bits(c));
        EXPECT_EQ(bits(p.m[0]), bits(rz.mul(0.75f, c)));
        EXPECT_EQ(bits(p.m[10]), bits(q));
        EXPECT_EQ(bits(p.m[14]), bits(rz.mul(-q, 0.15f)));
        EXPECT_EQ(p.m[11], 1.0f);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
            EXPECT_EQ(p.m[i], 0.0f) << "element " << i;

        // w is the view depth; z / w runs from 0 at the near plane to 1 at the far one.
        kavec_s near_pt = {0, 0, 0.15f}, far_pt = {0, 0, 10000.0f}, out;
        KaVecMtxTransformH(&out, &near_pt, &p);
        EXPECT_NEAR(out.z, 0.0f, 1e-4);
        KaVecMtxTransformH(&out, &far_pt, &p);
        EXPECT_NEAR(out.z, 1.0f, 1e-6);
    });
}

// Ends the death test's child process with a code of its own, so reaching the fatal handler can be
// told apart from a crash or a normal return.
void exit_on_fatal(const char *) { _exit(3); }

TEST_F(Camera, DegenerateProjectionIsFatal)
{
    struct {
        float fov, nearclip, farclip;
    } cases[] = {
        {0.75f, 1.0f, 1.005f}, // planes 0.005 apart
        {0.75f, 5.0f, 4.995f}, // in either order
        {0.0f, 0.15f, 100.0f}, // no field of view
        {6.2831855f, 0.15f, 100.0f}, // half a turn: sine 0
    };
    for (const auto &c : cases)
        EXPECT_EXIT((om_game_on_fatal(exit_on_fatal), on_console_thread([&] {
                         // This runs in a child process, so the handler that is installed and the
                         // exit it causes do not touch the other tests.
                         kamtx_s p;
                         KaCameraSetProjectionMtx(&p, c.fov, 0.75f, c.nearclip, c.farclip);
                     })),
                    testing::ExitedWithCode(3), "kacamera\\.c\\([0-9]+\\) : assert")
            << c.fov << " " << c.nearclip << " " << c.farclip;
}

TEST_F(Camera, InstallDerivesTheViewAndScreenMatrices)
{
    kacamera_s cam = turned_camera();
    install(cam);
    EXPECT_EQ(memcmp(KaCameraGetCam(), &cam, sizeof cam), 0);
    // Despite its name, this getter returns the same address as KaCameraGetCam.
    EXPECT_EQ(KaCameraGetMtx(), KaCameraGetCam());

    on_console_thread([&] {
        // The view matrix takes the camera's frame to view space.
        struct {
            float x, y, d;
        } pts[] = {{0, 0, 0}, {0, 0, 7}, {3, -2, 1}};
        // The view matrix must undo the camera's frame: a point built 3 right, 2 down and 1 ahead
        // has to come back as (3, -2, 1).
        for (const auto &p : pts) {
            kavec_s w = ahead(cam, p.x, p.y, p.d), v;
            KaVecMtxTransform(&v, &w, KaCameraGetViewMtx());
            EXPECT_NEAR(v.x, p.x, 1e-5);
            EXPECT_NEAR(v.y, p.y, 1e-5);
            EXPECT_NEAR(v.z, p.d, 1e-5);
        }

        // The products, each in the vector unit's order.
        kamtx_s m;
        // Vectors are rows, so the order is view, then projection, then screen. Float products
        // depend on their grouping, so the bit comparison also requires the full matrix to be
        // (view * projection) * screen.
        KaMtxMulVU0(&m, &vmtx, &pmtx);
        EXPECT_TRUE(same(m, vpmtx));
        KaMtxMulVU0(&m, &vpmtx, &smtx);
        EXPECT_TRUE(same(m, *KaCameraGetVPCSMtx()));
        KaMtxMulVU0(&m, &pmtx, &smtx);
        EXPECT_TRUE(same(m, *KaCameraGetPCSMtx()));
        KaMtxMulVU0(&m, &vmtx, KaCameraGetPCMtx());
        EXPECT_TRUE(same(m, *KaCameraGetVPCMtx()));
        KaVpGetScalingMtx(&m);
        EXPECT_TRUE(same(m, *KaCameraGetScalingMtx()));
        KaCameraSetProjectionMtx(&m, cam.fov, cam.aspect, cam.nearclip, cam.farclip);
        EXPECT_TRUE(same(m, *KaCameraGetProjectionMtx()));

        // Straight ahead lands on the screen centre; the near plane at the
        // top of the depth range, the far plane at its bottom.
        kavec_s in[3] = {ahead(cam, 0, 0, 0.15f), ahead(cam, 0, 0, 50), ahead(cam, 0, 0, 10000)}, out[3];
        KaCameraTransformScreen(out, in, 3, nullptr);
        // 32768 is the centre 2048 in sixteenths of a pixel. Depth runs backwards, with larger
        // values nearer the camera.
        EXPECT_NEAR(out[1].x, 32768, 0.01);
        EXPECT_NEAR(out[1].y, 32768, 0.01);
        EXPECT_NEAR(out[0].z, 8388607.0f, 100);
        EXPECT_NEAR(out[2].z, 0, 1);

        // Clip ratios: the edge of the frustum they describe is the screen's.
        float rx, ry;
        // The ratios are half the frustum's size per unit of depth: ry is tan(0.375), about 0.394,
        // and rx is ry / 0.75, about 0.525. At depth 20 the edges therefore lie about 10.5 to the
        // side and 7.9 up.
        KaCameraGetClippingRatios(&rx, &ry);
        om_test::Rz rz;
        float s = KaTrigTable[3911], c = KaTrigTable[3911 + 0x4000];
        EXPECT_EQ(bits(ry), bits(rz.div(s, c)));
        EXPECT_EQ(bits(rx), bits(rz.div(ry, 0.75f)));
        EXPECT_NEAR(ry, tan(0.375), 1e-3);
        EXPECT_EQ(bits(zxs), bits(rz.mul(rx, 5120.0f)));
        EXPECT_EQ(bits(zys), bits(rz.mul(ry, 1792.0f)));
        kavec_s edge[2] = {ahead(cam, 20 * rx, 0, 20), ahead(cam, 0, 20 * ry, 20)};
        KaCameraTransformScreen(out, edge, 2, nullptr);
        EXPECT_NEAR(out[0].x, 32768 + 5120, 0.5) << "right screen edge";
        // View y points up while screen y grows downward, so the top edge lies below the centre
        // value by 224 lines * 16 = 3584.
        EXPECT_NEAR(out[1].y, 32768 - 3584, 0.5) << "top screen line";
        KaCameraTransformScreenClip(out, edge, 2, nullptr);
        EXPECT_NEAR(out[0].x, 1, 1e-4) << "the viewport clip frustum is the screen";
        EXPECT_NEAR(out[1].y, 1, 1e-4);
        // The same edge points fall well inside this wider frustum. It is 3600 * 16 = 57600 units
        // across, so the right screen edge sits at 5120 / 28800, about 0.178, of its half-width.
        KaCameraTransformScissorClip(out, edge, 2, nullptr);
        EXPECT_NEAR(out[0].x, 10240.0f / 57600.0f, 1e-4) << "the scissor frustum is 3600 pixels wide";
        EXPECT_NEAR(out[1].y, 7168.0f / 57600.0f, 1e-4);
        KaCameraTransformPerspective(out, edge, 2, nullptr);
        EXPECT_NEAR(out[0].x, 1, 1e-4);
    });

    // The clip matrices' depth: -1 at the near plane, +1 just before the far.
    kamtx_s pc = *KaCameraGetPCMtx();
    for (float z : {0.15f, 9999.9f}) {
        // With w equal to z, this is the clip depth before division. The clip matrices use a range
        // of -1 to 1, unlike the 0 to 1 of the projection matrix.
        float w = z, cz = z * pc.m[10] + pc.m[14];
        EXPECT_NEAR(cz / w, z < 1 ? -1.0f : 1.0f, 1e-3) << z;
    }

    // What the render front end heard: the face-on heading, the view with the
    // camera in place, the specular reset.
    ASSERT_EQ(order(), "fvs");
    // Both terms are negated, so the angle is that of the direction pointing back towards the
    // viewer, half a turn from where the camera looks.
    EXPECT_EQ(calls[0].angle, KaAtan2D(-cam.mtx.m[8], -cam.mtx.m[10]));
    EXPECT_EQ(calls[1].m[0], KaCameraGetVPCSMtx());
    EXPECT_EQ(calls[1].m[1], KaCameraGetVPCMtx());
    kamtx_s vpc, sci;
    KaCameraGetClipMtx(&vpc, &sci);
    // Nothing has been installed since the call, so the recorded pointers still show the matrices
    // that were published.
    EXPECT_TRUE(same(*calls[1].m[2], sci));
    EXPECT_TRUE(same(*calls[1].m[1], vpc));
    EXPECT_TRUE(same(calls[1].camera, cam.mtx));
    EXPECT_TRUE(calls[2].null_dir);
    EXPECT_EQ(calls[2].flag, 0);
    // Null is accepted for both outputs.
    KaCameraGetClipMtx(nullptr, nullptr);

    // Relative to the camera at (10, 2, -5) this point is (3, 4, 0), so the squared distance is 9
    // + 16 = 25 and the distance 5.
    kavec_s t, p = {13, 6, -5};
    KaCameraGetTrans(&t);
    EXPECT_EQ(t.x, 10.0f);
    EXPECT_EQ(t.y, 2.0f);
    EXPECT_EQ(t.z, -5.0f);
    EXPECT_EQ(KaCameraDistSqr(&p), 25.0f);
    EXPECT_EQ(KaCameraDist(&p), 5.0f);
    kacamera_s copy;
    KaCameraGet(&copy);
    EXPECT_EQ(memcmp(&copy, &cam, sizeof cam), 0);
}

TEST_F(Camera, ScaleStretchesTheViewAxes)
{
    kacamera_s cam = turned_camera();
    cam.scale = {2, 1, 0.5f};
    install(cam);
    on_console_thread([&] {
        // The scale multiplies the view coordinates axis by axis: (1, 1, 4) becomes (1 * 2, 1 * 1,
        // 4 * 0.5) = (2, 1, 2).
        kavec_s w = ahead(cam, 1, 1, 4), v;
        KaVecMtxTransform(&v, &w, &vmtx);
        EXPECT_NEAR(v.x, 2, 1e-5);
        EXPECT_NEAR(v.y, 1, 1e-5);
        EXPECT_NEAR(v.z, 2, 1e-5);
    });
}

TEST_F(Camera, ViewportChangesReachTheNextInstallOnly)
{
    kacamera_s cam = turned_camera();
    install(cam);
    kamtx_s s0 = *KaCameraGetScalingMtx(), pc0 = pc_vport_mtx;

    // A full install with no viewport change leaves everything as it was.
    kamtx_s before[4] = {vmtx, vpsmtx, vpc_vport_mtx, vpc_sci_mtx};
    // A full install rebuilds the viewport matrices when vport_inval is set. The setters raise
    // that flag and a direct write does not, so code that changes vpCurrent must go through them.
    vpCurrent.width = 1234; // behind the setters' back: not seen
    install(cam);
    EXPECT_TRUE(same(*KaCameraGetScalingMtx(), s0));
    EXPECT_TRUE(same(vmtx, before[0]));
    EXPECT_TRUE(same(vpsmtx, before[1]));
    EXPECT_TRUE(same(vpc_vport_mtx, before[2]));
    EXPECT_TRUE(same(vpc_sci_mtx, before[3]));

    // Setters, then a view-only install: the viewport is not rebuilt.
    on_console_thread([] {
        KaVpSetSize(5120.0f, 3584.0f);
        KaVpSetClipping(0.25f, 0, 0.75f, 1);
    });
    install(cam, 1);
    // The view-only install must leave the flag raised. If it cleared it, the next full install
    // would miss the change and keep the stale viewport.
    EXPECT_EQ(vport_inval, 1);
    EXPECT_TRUE(same(*KaCameraGetScalingMtx(), s0));
    EXPECT_TRUE(same(pc_vport_mtx, pc0));

    // The next full install sees both changes.
    install(cam);
    EXPECT_EQ(vport_inval, 0);
    // Half of the new width of 5120.
    EXPECT_EQ(KaCameraGetScalingMtx()->m[0], 2560.0f);
    EXPECT_EQ(pc_vport_mtx.m[0], pc0.m[0] * 2.0f) << "x clip scale 1 / (0.75 - 0.25)";
    // The y clipping range of 0 to 1 gives a scale of 1 / (1 - 0) = 1, so this element stays put
    // even though the viewport height was set as well.
    EXPECT_EQ(pc_vport_mtx.m[5], pc0.m[5]);
}

TEST_F(Camera, ViewOnlyInstallKeepsTheProjections)
{
    kacamera_s cam = turned_camera();
    install(cam);
    kamtx_s p0 = pmtx, pc0 = pc_vport_mtx;
    float zx0 = zx, zy0 = zy;

    kacamera_s other = plain_camera();
    // A different field of view, aspect and far plane would each show up in the projection or the
    // ratios if the install rebuilt them by mistake.
    other.fov = 1.5f;
    other.aspect = 0.5f;
    other.farclip = 50.0f;
    other.mtx.m[13] = 3.0f;
    calls.clear();
    install(other, 1);
    EXPECT_TRUE(same(pmtx, p0));
    EXPECT_TRUE(same(pc_vport_mtx, pc0));
    EXPECT_EQ(zx, zx0);
    EXPECT_EQ(zy, zy0);
    EXPECT_EQ(vmtx.m[13], -3.0f) << "the view follows the new camera";
    on_console_thread([&] {
        kamtx_s m;
        // Products that contain the view are made again, using the new view and the kept
        // projection, so they never mix two views.
        KaMtxMulVU0(&m, &vmtx, &pc0);
        EXPECT_TRUE(same(m, vpc_vport_mtx));
        KaMtxMulVU0(&m, &vmtx, &pmtx);
        EXPECT_TRUE(same(m, vpmtx));
    });
    // The scissor clip matrix is kept too: the old camera's again gives the
    // old product.
    kamtx_s sci_other = vpc_sci_mtx;
    // The scissor projection has no getter here, so it is checked through its product. If the
    // other camera had replaced it, this view-only result would differ from the full install that
    // follows.
    install(cam, 1);
    kamtx_s sci_back = vpc_sci_mtx;
    install(cam);
    EXPECT_TRUE(same(sci_back, vpc_sci_mtx));
    EXPECT_FALSE(same(sci_other, vpc_sci_mtx));
    EXPECT_EQ(order().substr(0, 3), "fvs") << "a view-only install publishes as well";
}

TEST_F(Camera, ReflectionFrames)
{
    // A mirror plane 5 above the origin: its frame placed at y = 5.
    kacamreflect_s r;
    memset(&r, 0, sizeof r);
    // A marker value that shows the install leaves this field of the record alone.
    r.word = 77;
    KaMtxSetIdentity(&r.plane);
    r.plane.m[13] = 5.0f;
    kacamera_s cam = plain_camera();
    cam.scale = {3, 3, 3}; // not applied to reflected views

    struct {
        int fx;
        // The test point is at height 7, which is 2 above the plane at 5. The mirror mode takes it
        // to 5 - 2 = 3, while the reflect frame mode leaves it at 7. If the scale of 3 were
        // applied, x would come out as 3 instead of 1.
        float y;
    } cases[] = {{KACAM_FX_MIRROR, 3.0f}, {KACAM_FX_REFLECT_FRAME, 7.0f}};
    for (const auto &c : cases) {
        // The install reads the mode from this global, so it has to be set first.
        camfx = c.fx;
        // The call writes a clip matrix into the record, so each case works on a fresh copy and r
        // stays fit for comparison.
        kacamreflect_s rr = r;
        on_console_thread([&] { KaCameraSetReflect(&cam, &rr); });
        kavec_s w = {1, 7, 4}, v;
        KaVecMtxTransform(&v, &w, &vmtx);
        EXPECT_NEAR(v.x, 1, 1e-5) << c.fx;
        EXPECT_NEAR(v.y, c.y, 1e-5) << c.fx;
        EXPECT_NEAR(v.z, 4, 1e-5) << c.fx;
        // The record comes back with the new clip matrix.
        EXPECT_EQ(rr.word, 77);
        EXPECT_TRUE(same(rr.plane, r.plane));
        EXPECT_TRUE(same(rr.vpc_vport, vpc_vport_mtx));
    }
    camfx = KACAM_FX_VIEW;
}

TEST_F(Camera, InstallingTheSameCameraTwiceIsStable)
{
    kacamera_s cam = turned_camera();
    install(cam);
    kamtx_s a[9] = {vmtx, pmtx, smtx, vpmtx, vpsmtx, psmtx, pc_vport_mtx, vpc_vport_mtx, vpc_sci_mtx};
    float r[4] = {zx, zy, zxs, zys};
    // Source and destination are the same object here, so the install has to cope with being
    // handed its own stored camera.
    on_console_thread([] { KaCameraSet(KaCameraGetCam()); });
    kamtx_s b[9] = {vmtx, pmtx, smtx, vpmtx, vpsmtx, psmtx, pc_vport_mtx, vpc_vport_mtx, vpc_sci_mtx};
    float s[4] = {zx, zy, zxs, zys};
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(memcmp(r, s, sizeof r), 0);
}

TEST_F(Camera, TransformsWithAndWithoutALocalMatrix)
{
    kacamera_s cam = turned_camera();
    install(cam);
    on_console_thread([&] {
        kamtx_s local;
        KaMtxSetRotationY(&local, 0x4000);
        local.m[12] = 1;
        local.m[13] = 2;
        local.m[14] = 3;
        kavec_s in[2] = {{1, 0, 0}, {0, 5, -2}}, out[2], ref[2];
        // The reference goes through the local matrix and then the view in two steps. The
        // tolerance allows for the different rounding when the matrices are combined first.
        for (int i = 0; i < 2; i++) {
            kavec_s w;
            KaVecMtxTransform(&w, &in[i], &local);
            KaVecMtxTransform(&ref[i], &w, &vmtx);
        }
        KaCameraTransformView(out, in, 2, &local);
        for (int i = 0; i < 2; i++) {
            EXPECT_NEAR(out[i].x, ref[i].x, 1e-4);
            EXPECT_NEAR(out[i].y, ref[i].y, 1e-4);
            EXPECT_NEAR(out[i].z, ref[i].z, 1e-4);
        }

        // In place, and a count of 0 writes nothing.
        kavec_s p = ahead(cam, 0, 0, 10);
        // Output and input may be the same array.
        KaCameraTransformView(&p, &p, 1, nullptr);
        EXPECT_NEAR(p.z, 10, 1e-4);
        kavec_s untouched = {9, 9, 9};
        KaCameraTransformScreen(&untouched, in, 0, &local);
        EXPECT_EQ(untouched.x, 9.0f);

        // The screen transform of a local point equals that of its world point.
        kavec_s lp = {0, 0, 20}, wp, s1, s2;
        KaVecMtxTransform(&wp, &lp, &local);
        KaCameraTransformScreen(&s1, &lp, 1, &local);
        KaCameraTransformScreen(&s2, &wp, 1, nullptr);
        EXPECT_NEAR(s1.x, s2.x, 0.05);
        EXPECT_NEAR(s1.y, s2.y, 0.05);
        // A difference of 50 is small against a depth range of about 8.4 million.
        EXPECT_NEAR(s1.z, s2.z, 50);
    });
}

// Walks the linked list of stub sites and returns the count of the first one with this function
// name, or 0 if there is none yet, so it can also supply a starting count.
uint32_t stub_hits(const char *name)
{
    for (om_stub_site *s = om_stub_hits.load(); s; s = s->next)
        if (strcmp(s->function, name) == 0)
            return s->hits.load();
    return 0;
}

TEST_F(Camera, VectorUnitPointRoutinesReportStubHits)
{
    install(plain_camera());
    // Hit counts last for the whole process, so the checks compare against the count taken before
    // the call.
    uint32_t before = stub_hits("KaVec4MtxTransformHVU0");
    kavec4_s in[3] = {{0, 0, 5, 1}, {1, 1, 5, 1}, {2, 2, 5, 1}}, out[3];
    // The fill pattern makes any write to the output visible.
    memset(out, 0x5A, sizeof out);
    KaCameraTransformScreenVU0(out, in, 3, nullptr);
    EXPECT_EQ(stub_hits("KaVec4MtxTransformHVU0"), before + 3);
    for (const kavec4_s &o : out)
        EXPECT_EQ(bits(o.x), 0x5A5A5A5Au) << "no output";

    uint32_t hits = stub_hits("KaVecClipTestPointVU0");
    kavec_s far_away = {0, 0, -100000};
    // Both tests answer 1 even for a point 100000 behind the camera, because the routine beneath
    // them is a stub. The result says nothing about visibility.
    EXPECT_EQ(KaCameraClipTestPointVport(&far_away), 1);
    EXPECT_EQ(KaCameraClipTestPointScissor(&far_away), 1);
    EXPECT_EQ(stub_hits("KaVecClipTestPointVU0"), hits + 2);
}

TEST_F(Camera, PointOutcodes)
{
    install(plain_camera()); // view space is world space
    on_console_thread([] {
        // Half the frustum's width and height at depth 5: about 2.62 and 1.97. The cases step 0.01
        // past these, and a point exactly on a plane counts as inside.
        const float ex = 5.0f * zx, ey = 5.0f * zy;
        // For the point behind, at depth -5, the right limit is about -2.62 and the left one about
        // +2.62. Its x of -1 is past both, and y does the same, which sets the four side bits, 15
        // in total.
        struct {
            const char *what;
            kavec_s p;
            int code;
        } cases[] = {
            {"inside", {0, 0, 5}, 0},
            {"left", {-ex - 0.01f, 0, 5}, KACAM_CLIP_LEFT},
            {"right", {ex + 0.01f, 0, 5}, KACAM_CLIP_RIGHT},
            {"on the right plane", {ex, 0, 5}, 0},
            {"on the left plane", {-ex, 0, 5}, 0},
            {"below", {0, -ey - 0.01f, 5}, KACAM_CLIP_BOTTOM},
            {"above", {0, ey + 0.01f, 5}, KACAM_CLIP_TOP},
            {"on the top plane", {0, ey, 5}, 0},
            {"beyond far", {0, 0, 10000.5f}, KACAM_CLIP_FAR},
            {"at far", {0, 0, 10000.0f}, 0},
            {"before near", {0, 0, 0.1f}, KACAM_CLIP_NEAR},
            {"at near", {0, 0, 0.15f}, 0},
            // Behind the camera the side planes cross over: beyond all four.
            {"behind", {-1, -1, -5}, KACAM_CLIP_NEAR | 15},
        };
        for (const auto &c : cases)
            EXPECT_EQ(KaCameraClipTestPoints(&c.p, 1, nullptr), c.code) << c.what;

        // The result is the AND of the points' codes, starting from -1. An empty list therefore
        // returns a nonzero value, which a caller testing for nonzero would take as hidden.
        EXPECT_EQ(KaCameraClipTestPoints(nullptr, 0, nullptr), -1) << "no points: every bit";
        // The second point of two_left is also above the top plane, but the first is not, so that
        // bit drops out. For split, left AND right is 0 although neither point is on screen, so 0
        // does not prove that anything is visible.
        kavec_s two_left[2] = {{-100, 0, 5}, {-100, 50, 5}}, split[2] = {{-100, 0, 5}, {100, 0, 5}};
        EXPECT_EQ(KaCameraClipTestPoints(two_left, 2, nullptr), KACAM_CLIP_LEFT);
        EXPECT_EQ(KaCameraClipTestPoints(split, 2, nullptr), 0) << "not all beyond one plane";

        kamtx_s back = kamtx_identity;
        // Moves the point from depth 5 to 0.1, just short of the near plane at 0.15.
        back.m[14] = -4.9f;
        kavec_s p = {0, 0, 5};
        EXPECT_EQ(KaCameraClipTestPoints(&p, 1, &back), KACAM_CLIP_NEAR) << "moved behind by the local matrix";
    });
}

TEST_F(Camera, BoxesAgainstTheViewportAndScissorFrustums)
{
    install(turned_camera());
    kacamera_s cam = *KaCameraGetCam();
    on_console_thread([&] {
        // At 50 ahead the screen reaches about 26 to either side, the
        // scissor frustum about 147.
        struct {
            const char *what;
            float x, d, hx, h; // centre x and depth, half-width, half of y and z
            // A box is out when it misses the viewport frustum, even if the scissor frustum holds
            // it: 60 +- 1 lies past the screen's 26. 30 +- 10 crosses 26 but stays within 147, so
            // it is in. 100 +- 100 reaches 200 and crosses the scissor plane.
            int want;
        } cases[] = {
            {"small, ahead", 0, 50, 1, 1, KACAM_BOX_IN},
            {"behind", 0, -50, 1, 1, KACAM_BOX_OUT},
            {"far off to the left", -500, 50, 1, 1, KACAM_BOX_OUT},
            {"across the scissor's right plane", 100, 50, 100, 1, KACAM_BOX_SCISSOR},
            {"across the scissor's left plane", -100, 50, 100, 1, KACAM_BOX_SCISSOR},
            {"across the screen edge, inside the scissor", 30, 50, 10, 1, KACAM_BOX_IN},
            {"beside the screen, inside the scissor", 60, 50, 1, 1, KACAM_BOX_OUT},
        };
        for (const auto &c : cases) {
            // A box in the camera's own frame, tested through the camera
            // matrix as the local matrix.
            kavec_s lo = {c.x - c.hx, -c.h, c.d - c.h}, hi = {c.x + c.hx, c.h, c.d + c.h};
            EXPECT_EQ(KaCameraClipTestExtents(&lo, &hi, &cam.mtx), c.want) << c.what;
        }
        // Without a local matrix the box is in world space.
        kavec_s at = ahead(cam, 0, 0, 50);
        kavec_s lo = {at.x - 1, at.y - 1, at.z - 1}, hi = {at.x + 1, at.y + 1, at.z + 1};
        EXPECT_EQ(KaCameraClipTestExtents(&lo, &hi, nullptr), KACAM_BOX_IN);
    });
}

TEST_F(Camera, SavedStates)
{
    kacamera_s a = turned_camera(), b = plain_camera();
    b.fov = 1.2f;
    b.mtx.m[12] = -40;
    install(a);
    const kamtx_s va = vmtx, sa = vpsmtx, pa = pmtx;
    const float zxa = zx;
    EXPECT_EQ(KaCameraSaveState(), 1);
    install(b);
    // Handle 1 holds camera a and handles 2 to 16 hold b, so a restore from the wrong slot shows
    // in the field of view.
    for (int h = 2; h <= KACAM_STATES; h++)
        EXPECT_EQ(KaCameraSaveState(), h);
    EXPECT_EQ(KaCameraSaveState(), 0) << "the seventeenth";
    EXPECT_EQ(cam_state_count, KACAM_STATES);

    // Handles outside 1 .. depth change nothing and publish nothing.
    calls.clear();
    for (int h : {0, -1, KACAM_STATES + 1}) {
        EXPECT_EQ(KaCameraRestoreState(h), 0) << h;
        EXPECT_EQ(KaCameraGetCam()->fov, 1.2f);
    }
    EXPECT_TRUE(calls.empty());

    // Restoring reads without popping and republishes without the specular reset.
    EXPECT_EQ(KaCameraRestoreState(1), 1);
    EXPECT_EQ(memcmp(KaCameraGetCam(), &a, sizeof a), 0);
    EXPECT_TRUE(same(vmtx, va));
    EXPECT_TRUE(same(vpsmtx, sa));
    EXPECT_TRUE(same(pmtx, pa));
    EXPECT_EQ(zx, zxa);
    EXPECT_EQ(order(), "fv");
    EXPECT_EQ(calls[0].angle, KaAtan2D(-a.mtx.m[8], -a.mtx.m[10]));
    EXPECT_TRUE(same(calls[1].camera, a.mtx));
    // The depth is unchanged after restoring handle 1, so the states saved above it remain usable,
    // as the restore of handle 2 shows.
    EXPECT_EQ(cam_state_count, KACAM_STATES);
    EXPECT_EQ(KaCameraRestoreState(2), 1);
    EXPECT_EQ(KaCameraGetCam()->fov, 1.2f);

    // With the depth back at 0 no handle is in range, and numbering starts again at 1.
    KaCameraClearStateBuffer();
    EXPECT_EQ(KaCameraRestoreState(1), 0) << "emptied";
    EXPECT_EQ(KaCameraSaveState(), 1);
}

// Installing, saving and restoring must work with no hooks set, as each hook is optional.
TEST_F(Camera, RunsWithoutARenderFrontEnd)
{
    om_camera_face_y_dir = nullptr;
    om_camera_set_view_mtx = nullptr;
    om_camera_set_specular_light = nullptr;
    install(turned_camera());
    EXPECT_EQ(KaCameraSaveState(), 1);
    EXPECT_EQ(KaCameraRestoreState(1), 1);
    EXPECT_TRUE(calls.empty());
}

} // namespace
