// The scene viewer's engine side. It starts the engine as the game would,
// loads whatever the window side names into its scene buffer (a registered
// load buffer, so the loaders' room checks apply to scenes and models
// alike), frames a camera on it and draws it every frame with the first
// default light turning once every 400 frames. The window side reaches it
// only through the shared record, its camera and the next path.
#include "port/render/gl/om_sceneview.h"

#include <stdio.h>
#include <stdlib.h>

#include "game/lights.h"
#include "game/main.h"
#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/assets/om_gscn.h"
#include "port/data/om_heap.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_host.h"
#include "port/render/gl/om_gsc.h"
#include "port/render/om_skin.h"
#include "port/render/om_vif.h"

// Runs an endless frame loop that shows one scene or model at a time, chosen from outside while it
// runs. A request travels through om_scene_path: om_scene_load stores it, and the next
// om_scene_frame takes it, loads the file, works out a view and publishes a record with a higher
// generation. The viewpoint goes the other way, read from om_scene_cam at every frame. Path,
// record and camera are shared and touched under one mutex, while om_scene_open belongs to the
// engine side and is used without it. om_scene_start has to run before the first frame.
enum {
    OM_SCENE_SCREEN_H = 256,
    OM_SCENE_VIDEO_TYPE = 3,
    OM_SCENE_RENDER_SIZE = 0x200000,
    OM_SCENE_LIGHT_PERIOD = 400, // frames of one turn of the light
    OM_SCENE_LIGHT_TILT = -8192, // the light's turn about X, 65536ths of a turn
};

om_scene_s om_scene_shared;
om_scene_cam_s om_scene_cam;
static char om_scene_path[OM_SCENE_PATH];
static SDL_InitState om_scene_init;
static SDL_Mutex *om_scene_mutex;

static SDL_Mutex *om_scene_lock(void)
{
    // The first caller creates the mutex while others arriving at the same time wait for the
    // outcome. A failed creation is recorded as not initialized, so a later call tries again.
    if (SDL_ShouldInit(&om_scene_init)) {
        om_scene_mutex = SDL_CreateMutex();
        SDL_SetInitialized(&om_scene_init, om_scene_mutex != nullptr);
    }
    if (om_scene_mutex)
        SDL_LockMutex(om_scene_mutex);
    // Null when no mutex could be made; the caller then carries on unlocked, and om_scene_unlock,
    // given this result, does nothing.
    return om_scene_mutex;
}

static void om_scene_unlock(SDL_Mutex *m)
{
    if (m)
        SDL_UnlockMutex(m);
}

void om_scene_load(const char *path)
{
    SDL_Mutex *m = om_scene_lock();
    // There is one slot, not a queue: a second request before the next frame replaces the first. A
    // null or empty path withdraws a waiting request, and a path longer than the slot is cut.
    SDL_strlcpy(om_scene_path, path ? path : "", sizeof om_scene_path);
    for (char *p = om_scene_path; *p; p++)
        if (*p == '/')
            *p = '\\';
    om_scene_unlock(m);
}

bool om_scene_info(om_scene_s *out)
{
    SDL_Mutex *m = om_scene_lock();
    *out = om_scene_shared;
    om_scene_unlock(m);
    // The generation is 0 until the first load has been taken, so false means that nothing was
    // published yet. A failed load also raises it; drawable tells the two apart.
    return out->generation != 0;
}

void om_scene_set_camera(const om_scene_cam_s *cam)
{
    SDL_Mutex *m = om_scene_lock();
    // Lasts until the next load is published, which puts the camera back to that file's starting
    // view.
    om_scene_cam = *cam;
    om_scene_unlock(m);
}

int om_scene_cmp(float a, float b)
{
    // Compares instead of subtracting, since a difference turned into an int would call 0.2 and
    // 0.7 equal.
    return a < b ? -1 : a > b ? 1 : 0;
}

static int om_scene_qcmp(const void *a, const void *b)
{
    return om_scene_cmp(*(const float *)a, *(const float *)b);
}

// Builds unit axes from angles in radians. With both angles 0, right is +X, up is +Y and forward
// is +Z; a yaw of a quarter turn points forward along +X, and a positive pitch looks up. Right has
// no Y part, so the view never rolls.
void om_scene_axes(float yaw, float pitch, float right[3], float up[3], float forward[3])
{
    float sy = om_host_sinf(yaw), cy = om_host_cosf(yaw);
    float sp = om_host_sinf(pitch), cp = om_host_cosf(pitch);
    right[0] = cy, right[1] = 0.0f, right[2] = -sy;
    up[0] = -sp * sy, up[1] = cp, up[2] = -sp * cy;
    forward[0] = cp * sy, forward[1] = sp, forward[2] = cp * cy;
}

// ---------------------------------------------------------------- framing

struct om_scene_box_s {
    float lo[3], hi[3];
    // While true, lo and hi hold no meaning and the first point replaces both.
    bool empty;
};

static void om_scene_grow(om_scene_box_s *b, const float p[3])
{
    for (int k = 0; k < 3; k++) {
        b->lo[k] = b->empty || p[k] < b->lo[k] ? p[k] : b->lo[k];
        b->hi[k] = b->empty || p[k] > b->hi[k] ? p[k] : b->hi[k];
    }
    // Cleared only after the loop, so that all three axes take the first point.
    b->empty = false;
}

// Frames the camera on the enabled instances: their median place, half the
// spread of their middle eight tenths, and the box of what they place.
void om_scene_frame_scene(const kagscn_s *s, float base_far, om_scene_s *out, float *far)
{
    int32_t n = s->numinstances > 0 ? s->numinstances : 0;
    // One block holds three runs of n floats, for X, Y and Z. With n = 100, the Y values start at
    // index 100 and the Z values at 200.
    float *lists = n > 0 ? (float *)SDL_malloc(sizeof(float) * 3 * (size_t)n) : nullptr;
    uint32_t count = 0;
    uint64_t triangles = 0;
    om_scene_box_s box = {{0, 0, 0}, {0, 0, 0}, true};
    for (int32_t i = 0; lists && i < n; i++) {
        const kainstance_s *inst = &s->instances[i];
        // Disabled instances and those whose object index is out of range are left out of the view
        // and of the counts.
        if (!(inst->flags.bits & KAINST_ENABLED) || inst->gobj < 0 || inst->gobj >= s->numgobjs)
            continue;
        const kamtx_s *m = &inst->mtx;
        for (int k = 0; k < 3; k++)
            lists[k * n + count] = m->m[12 + k];
        count++;
        const kagobj_s *group = s->gobjs[inst->gobj];
        int32_t members = group && group->count > 0 ? group->count : 0;
        for (int32_t g = 0; g < members; g++) {
            const kagobj_s *o = &group[g];
            triangles += (uint64_t)(o->tricount > 0 ? o->tricount : 0);
            // The bits of c pick the corner: 5 is binary 101, so it takes the largest X, the
            // smallest Y and the largest Z. All eight corners are transformed because a rotated
            // box can reach its extremes at any of them.
            for (int c = 0; c < 8; c++) {
                float p[3] = {(c & 1) ? o->bbox_max.x : o->bbox_min.x, (c & 2) ? o->bbox_max.y : o->bbox_min.y,
                              (c & 4) ? o->bbox_max.z : o->bbox_min.z};
                float w[3];
                for (int k = 0; k < 3; k++)
                    w[k] = p[0] * m->m[k] + p[1] * m->m[4 + k] + p[2] * m->m[8 + k] + m->m[12 + k];
                om_scene_grow(&box, w);
            }
        }
    }
    float median[3] = {0, 0, 0}, spread = 0.0f, half = 0.0f;
    // With no usable instance, or none that places an object, the median stays at the origin and
    // both sizes at 0; the minimums below still give a valid view.
    if (count > 0 && !box.empty) {
        for (int k = 0; k < 3; k++) {
            float *l = lists + k * n;
            // Only the first count entries of each run were filled, which can be fewer than n.
            qsort(l, count, sizeof *l, om_scene_qcmp);
            median[k] = l[count / 2];
            // Leaves out the outer tenth at each end, so a few distant pieces do not push the
            // camera back. With 20 instances it is half the distance between entries 18 and 2;
            // below 10 the lowest entry is included.
            float d = (l[9 * count / 10] - l[count / 10]) / 2.0f;
            spread = d > spread ? d : spread;
        }
        // Half the diagonal of the box: sides of 60, 80 and 0 give the root of 900 + 1600, which
        // is 50.
        for (int k = 0; k < 3; k++) {
            float h = (box.hi[k] - box.lo[k]) / 2.0f;
            half += h * h;
        }
        half = SDL_sqrtf(half);
    }
    SDL_free(lists);
    // Two sizes are used: r, from the whole box, sets the far distance, and e, from where most
    // instances stand, sets the camera's offset and speed. With half = 500 and spread = 4, r is
    // 500 and e is raised to 10, so the camera sits 3 above and 8 behind the median, moves at 2.5
    // and sees at least 2000 far.
    float r = half > 10.0f ? half : 10.0f;
    float e = spread > 0.02f * r ? spread : 0.02f * r;
    out->x = median[0];
    out->y = median[1] + 0.3f * e;
    out->z = median[2] - 0.8f * e;
    out->yaw = 0.0f;
    // Looks slightly down, since the camera was placed above the median.
    out->pitch = -0.3f;
    out->speed = 0.25f * e;
    out->objects = (uint32_t)(s->numgobjs > 0 ? s->numgobjs : 0);
    out->instances = count;
    out->triangles = triangles;
    out->drawable = true;
    *far = base_far > 4.0f * r ? base_far : 4.0f * r;
}

// Counts one object chain of a model: its objects, the triangles of their
// decoded meshes and skins, and the box of the skins' vertices.
static void om_scene_model_chain(const kagobj_s *o, om_scene_s *out, om_scene_box_s *box)
{
    for (; o; o = o->next_gobj) {
        out->objects++;
        for (const kageom_s *g = o->geom; g; g = g->next) {
            // The engine's stream pointers carry the port's decoded meshes here, hence the casts.
            // Rigid meshes add triangles but do not grow the box.
            if (const om_mesh *mesh = (const om_mesh *)g->dmastream)
                out->triangles += mesh->triangle_count;
            if (const om_skin_mesh *skin = (const om_skin_mesh *)g->skindma) {
                out->triangles += skin->triangle_count;
                for (uint32_t v = 0; v < skin->vertex_count; v++)
                    om_scene_grow(box, skin->vertices[v].pos);
            }
        }
    }
}

// Frames the camera on a model as a whole: the centre of its box and its largest half side, at
// least 1. A half side of 20 puts the camera 6 above and 50 in front of the centre on the -Z side,
// with a speed of 20 and a far distance of at least 160.
void om_scene_frame_model(const KAHGOBJ_s *model, float base_far, om_scene_s *out, float *far)
{
    om_scene_box_s box = {{0, 0, 0}, {0, 0, 0}, true};
    out->objects = 0;
    out->triangles = 0;
    for (int l = 0; model->layers && l < model->numlayers; l++) {
        const KALAYERDATA_s *layer = &model->layers[l];
        for (int j = 0; j < model->numjoints; j++) {
            // Either per-joint table may be absent from a layer; a joint without an object gives a
            // null chain, which counts nothing.
            if (layer->gobjs)
                om_scene_model_chain(layer->gobjs[j], out, &box);
            if (layer->blend_gobjs)
                om_scene_model_chain(layer->blend_gobjs[j], out, &box);
        }
        om_scene_model_chain(layer->skin_gobj, out, &box);
        om_scene_model_chain(layer->blend_skin_gobj, out, &box);
    }
    // Without skinned vertices the model's stored box stands in.
    if (box.empty) {
        const float lo[3] = {model->box_min.x, model->box_min.y, model->box_min.z};
        const float hi[3] = {model->box_max.x, model->box_max.y, model->box_max.z};
        om_scene_grow(&box, lo);
        om_scene_grow(&box, hi);
    }
    float e = 1.0f, centre[3];
    for (int k = 0; k < 3; k++) {
        centre[k] = (box.lo[k] + box.hi[k]) / 2.0f;
        float h = (box.hi[k] - box.lo[k]) / 2.0f;
        e = h > e ? h : e;
    }
    out->x = centre[0];
    out->y = centre[1] + 0.3f * e;
    out->z = centre[2] - 2.5f * e;
    out->yaw = 0.0f;
    out->pitch = -0.1f;
    out->speed = e;
    out->instances = 1;
    out->drawable = true;
    *far = base_far > 8.0f * e ? base_far : 8.0f * e;
}

// ---------------------------------------------------------------- engine side

// The engine side's resources: the scene buffer and its cursor, the camera
// with its far distance at creation, and the scene or model shown.
struct om_scene_open_s {
    // Both kinds of file are read from the start of this buffer, so a new load overwrites the
    // previous one.
    uint8_t *buffer;
    void *cursor;
    kacamera_s *camera;
    // The far distance for each file is worked out from this value, not from the camera's current
    // one, so a huge scene does not leave its distance behind for the next.
    float base_far;
    kamtx_s identity;
    kagscn_s *scene;
    KAHGOBJ_s *model;
};
static om_scene_open_s om_scene_open;
static const int om_scene_layers[OM_SCENE_LAYERS] = {0, 1, 2, 3, 4, 5, 6, 7};

static void om_scene_start(void)
{
    om_scene_open.buffer = (uint8_t *)SDL_malloc(OM_SCENE_BUFFER);
    if (!om_scene_open.buffer)
        KaErrorProlog("scene.c", __LINE__)("unable to allocate the scene buffer");
    // Registered before any load can run, since the loaders check their room against it.
    om_load_buffer(om_scene_open.buffer, OM_SCENE_BUFFER);
    KaPs2Init();
    KaFileInitEx(1, 1);
    // Uses the wide-screen width when one is set, else 640.
    KaPs2InitVideo(om_wide.width > 0 ? om_wide.width : 640, OM_SCENE_SCREEN_H, 0, 49, OM_SCENE_VIDEO_TYPE);
    KaPs2VideoSetPos(0, 0);
    KaPs2InitVU();
    KaTrigInit();
    KaVpInit();
    KaTexInit();
    KaGobjInit();
    KaMtlInit();
    KaRndrInitEx(OM_SCENE_RENDER_SIZE);
    KaFntClose();
    om_scene_open.camera = KaCameraCreate();
    // Has to be taken here, before a load first changes the camera's farclip.
    om_scene_open.base_far = om_scene_open.camera->farclip;
    buildBitCountTable();
    KaMtxSetIdentity(&om_scene_open.identity);
}

// Reads a scene into the buffer. One the scene checker's reader finds
// nothing to draw in is not built; one larger than the buffer was not read
// and stops the engine, naming the file.
static bool om_scene_read_gsc(const char *path, om_scene_s *rec, float *far)
{
    uint8_t *end = om_scene_open.buffer + OM_SCENE_BUFFER;
    om_scene_open.cursor = om_scene_open.buffer;
    int size = KaGScnLoad(&om_scene_open.cursor, end, path);
    if (size <= 0)
        return false;
    // The load was given the cursor's address and may have moved it, so the image and the room
    // left are measured from the cursor, not from the buffer's start.
    const uint8_t *image = (const uint8_t *)om_scene_open.cursor;
    size_t room = (size_t)(end - image);
    if ((size_t)size > room)
        KaErrorProlog("scene.c", __LINE__)("\"%s\": 0x%x bytes do not fit the 0x%zx bytes of the scene buffer", path,
                                           (unsigned)size, room);
    om_gsc_reader reader;
    if (!om_gsc_open(&reader, image, (size_t)size))
        return false;
    // Read before the close below, while the reader is still open. A truncated file is refused
    // even if some objects were found.
    bool drawable = !reader.truncated && reader.object_count > 0;
    om_gsc_close(&reader);
    if (!drawable)
        return false;
    // Takes no arguments: it builds on what KaGScnLoad just read, so nothing may be loaded in
    // between.
    om_scene_open.scene = KaGScnLoadFix();
    if (!om_scene_open.scene)
        return false;
    om_scene_frame_scene(om_scene_open.scene, om_scene_open.base_far, rec, far);
    return true;
}

static bool om_scene_read_ghg(const char *path, om_scene_s *rec, float *far)
{
    om_scene_open.cursor = om_scene_open.buffer;
    om_scene_open.model = KaGHGRead(&om_scene_open.cursor, path);
    if (!om_scene_open.model)
        return false;
    om_scene_frame_model(om_scene_open.model, om_scene_open.base_far, rec, far);
    return true;
}

static bool om_scene_is_model(const char *path)
{
    size_t n = SDL_strlen(path);
    // The extension is matched in any letter case and needs at least one character before it.
    // Every other name is read as a scene.
    return n >= 5 && SDL_strcasecmp(path + n - 4, ".ghg") == 0;
}

// Replaces what is shown by the file named and publishes the result, a
// failed load as nothing to draw.
static void om_scene_take_path(void)
{
    char path[OM_SCENE_PATH];
    SDL_Mutex *m = om_scene_lock();
    SDL_strlcpy(path, om_scene_path, sizeof path);
    // Emptying the slot marks the request as taken, so it is loaded once. The lock is dropped
    // before the slow load, and a request arriving meanwhile waits for the next frame.
    om_scene_path[0] = '\0';
    om_scene_unlock(m);
    if (!path[0])
        return;
    // What is shown is released before the buffer it was read into is used again. The pointers are
    // cleared because a failed load sets neither, and om_scene_frame draws whichever is not null.
    om_gscn_remove(om_scene_open.scene);
    om_scene_open.scene = nullptr;
    KaHGobjDestroy(om_scene_open.model);
    om_scene_open.model = nullptr;
    KaRndrInitWorld();
    float far = om_scene_open.base_far;
    om_scene_s rec = {};
    bool ok = om_scene_is_model(path) ? om_scene_read_ghg(path, &rec, &far) : om_scene_read_gsc(path, &rec, &far);
    if (!ok) {
        // Drops whatever a failed read may have filled in, so the published record is all zero
        // apart from its generation.
        rec = {};
        far = om_scene_open.base_far;
    }
    om_scene_open.camera->farclip = far;
    m = om_scene_lock();
    // The generation continues from the shared record, as rec starts from zero. Record and camera
    // change under one lock, so no reader sees the new scene with the old view.
    rec.generation = om_scene_shared.generation + 1;
    om_scene_shared = rec;
    om_scene_cam = {rec.x, rec.y, rec.z, 0.0f, rec.pitch};
    om_scene_unlock(m);
}

static void om_scene_camera(void)
{
    SDL_Mutex *m = om_scene_lock();
    // Copied under the lock, so a position is never mixed with angles from another update.
    om_scene_cam_s c = om_scene_cam;
    om_scene_unlock(m);
    kamtx_s *mtx = &om_scene_open.camera->mtx;
    // The axes and the position fill only the first three elements of each row; the identity
    // supplies the last column.
    KaMtxSetIdentity(mtx);
    om_scene_axes(c.yaw, c.pitch, &mtx->m[0], &mtx->m[4], &mtx->m[8]);
    mtx->m[12] = c.x, mtx->m[13] = c.y, mtx->m[14] = c.z;
    KaCameraSet(om_scene_open.camera);
}

static void om_scene_frame(uint32_t n)
{
    // Comes first, so that a newly loaded file is drawn in this same frame from its own starting
    // view.
    om_scene_take_path();
    om_scene_camera();
    KaMtlAnimate(0.02f);
    if (om_scene_open.scene)
        KaGScnUpdate(om_scene_open.scene, 1.0f);
    // The first default light turns as in the game's loop; the scene is lit
    // by the default set.
    RotateDirectionalLight(&ldir[0], OM_SCENE_LIGHT_TILT,
                           (int)(((n % OM_SCENE_LIGHT_PERIOD) * 65536u) / OM_SCENE_LIGHT_PERIOD));
    SetLights(&lcol[0], &ldir[0], &lcol[1], &ldir[1], &lcol[2], &ldir[2], &acol);
    KaRndrBeginScene(-1);
    KaRndrClear(7, 0, 1.0f);
    if (om_scene_open.scene)
        KaGScnRndr3(om_scene_open.scene);
    if (om_scene_open.model) {
        // Capped at the length of om_scene_layers, the list of layer numbers passed along with the
        // count.
        int layers = om_scene_open.model->numlayers < (int)OM_SCENE_LAYERS ? om_scene_open.model->numlayers : (int)OM_SCENE_LAYERS;
        // The identity matrix leaves the model where its own coordinates put it, which is where
        // om_scene_frame_model aimed the camera.
        KaHGobjRndr(om_scene_open.model, &om_scene_open.identity, layers, om_scene_layers);
    }
    KaRndrEndScene();
    KaRndrSwapScreen(-1);
}

int om_scene_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    om_scene_start();
    // The loop has no exit, so this function does not return; the frame number only drives the
    // light.
    for (uint32_t n = 0;; n++)
        om_scene_frame(n);
}
