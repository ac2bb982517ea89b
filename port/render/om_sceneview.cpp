// The scene viewer. Its engine side runs as the game thread's main function:
// it starts the engine, loads the scene it is named into its scene buffer,
// frames a camera on it and runs and draws it every frame; a model (".ghg")
// is shown by the model loader's view instead. The window side with its
// camera controls and panels is not in this build yet.
#include "port/render/om_sceneview.h"

#include <stdio.h>
#include <stdlib.h>

#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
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
#include "port/assets/om_ghg.h"
#include "port/assets/om_gscn.h"
#include "port/gameplay/om_wide.h"
#include "port/host/om_game.h"
#include "port/host/om_host.h"
#include "port/render/om_gsc.h"

enum {
    OM_SCENE_BUFFER = 0x1200000, // the scene buffer scene files are loaded into
    OM_SCENE_PATH = 256,
    OM_SCENE_SCREEN_H = 256,
    OM_SCENE_VIDEO_TYPE = 3,
    OM_SCENE_RENDER_SIZE = 0x200000,
};

// The name of the file to load next, handed from any thread.
static SDL_InitState om_scene_init;
static SDL_Mutex *om_scene_mutex;
static char om_scene_path[OM_SCENE_PATH];

static SDL_Mutex *om_scene_lock(void)
{
    if (SDL_ShouldInit(&om_scene_init)) {
        om_scene_mutex = SDL_CreateMutex();
        SDL_SetInitialized(&om_scene_init, om_scene_mutex != nullptr);
    }
    if (om_scene_mutex)
        SDL_LockMutex(om_scene_mutex);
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
    SDL_strlcpy(om_scene_path, path ? path : "", sizeof om_scene_path);
    for (char *p = om_scene_path; *p; p++)
        if (*p == '/')
            *p = '\\';
    om_scene_unlock(m);
}

// ---------------------------------------------------------------- engine side

// The engine side's resources: the scene buffer, the camera with its far
// distance at creation, the scene shown and where the camera starts.
struct om_scene_open_s {
    uint8_t *buffer;
    void *cursor;
    kacamera_s *camera;
    float base_far;
    kagscn_s *scene;
    float x, y, z, pitch;
};
static om_scene_open_s om_scene_open;

static void om_scene_start(void)
{
    om_scene_open.buffer = (uint8_t *)SDL_malloc(OM_SCENE_BUFFER);
    if (!om_scene_open.buffer)
        KaErrorProlog("scene.c", __LINE__)("unable to allocate the scene buffer");
    KaPs2Init();
    KaFileInitEx(1, 1);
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
    om_scene_open.base_far = om_scene_open.camera->farclip;
    buildBitCountTable();
}

static int om_scene_cmp(const void *a, const void *b)
{
    float x = *(const float *)a, y = *(const float *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Frames the camera on the enabled instances: their median place, the
// spread of the middle eight tenths of them, and the box of what they place.
static void om_scene_frame_on(const kagscn_s *s)
{
    int32_t n = s->numinstances > 0 ? s->numinstances : 0;
    float *lists = (float *)SDL_malloc(sizeof(float) * 3 * (size_t)(n > 0 ? n : 1));
    int32_t count = 0;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool empty = true;
    for (int32_t i = 0; lists && i < n; i++) {
        const kainstance_s *inst = &s->instances[i];
        if (!(inst->flags.bits & KAINST_ENABLED) || inst->gobj < 0 || inst->gobj >= s->numgobjs)
            continue;
        const kamtx_s *m = &inst->mtx;
        for (int k = 0; k < 3; k++)
            lists[k * n + count] = m->m[12 + k];
        count++;
        const kagobj_s *group = s->gobjs[inst->gobj];
        for (int32_t g = 0; g < (group->count > 0 ? group->count : 0); g++) {
            const kagobj_s *o = &group[g];
            for (int c = 0; c < 8; c++) {
                float p[3] = {(c & 1) ? o->bbox_max.x : o->bbox_min.x, (c & 2) ? o->bbox_max.y : o->bbox_min.y,
                              (c & 4) ? o->bbox_max.z : o->bbox_min.z};
                for (int k = 0; k < 3; k++) {
                    float w = p[0] * m->m[k] + p[1] * m->m[4 + k] + p[2] * m->m[8 + k] + m->m[12 + k];
                    lo[k] = empty || w < lo[k] ? w : lo[k];
                    hi[k] = empty || w > hi[k] ? w : hi[k];
                }
                empty = false;
            }
        }
    }
    float median[3] = {0, 0, 0}, spread = 0.0f, half = 0.0f;
    if (count > 0 && !empty) {
        for (int k = 0; k < 3; k++) {
            float *l = lists + k * n;
            qsort(l, (size_t)count, sizeof *l, om_scene_cmp);
            median[k] = l[count / 2];
            float d = (l[9 * count / 10] - l[count / 10]) / 2.0f;
            spread = d > spread ? d : spread;
        }
        for (int k = 0; k < 3; k++)
            half += (hi[k] - lo[k]) / 2.0f * ((hi[k] - lo[k]) / 2.0f);
        half = SDL_sqrtf(half);
    }
    SDL_free(lists);
    float r = half > 10.0f ? half : 10.0f;
    float e = spread > 0.02f * r ? spread : 0.02f * r;
    om_scene_open.x = median[0];
    om_scene_open.y = median[1] + 0.3f * e;
    om_scene_open.z = median[2] - 0.8f * e;
    om_scene_open.pitch = -0.3f;
    if (4.0f * r > om_scene_open.camera->farclip)
        om_scene_open.camera->farclip = 4.0f * r;
}

// Loads a scene into the buffer; one the scene checker's reader finds
// nothing to draw in is not built.
static void om_scene_read(const char *path)
{
    uint8_t *end = om_scene_open.buffer + OM_SCENE_BUFFER;
    om_scene_open.cursor = om_scene_open.buffer;
    int size = KaGScnLoad(&om_scene_open.cursor, end, path);
    if (size <= 0)
        return;
    // A file larger than the room was not read: the build stops on it.
    const uint8_t *image = (const uint8_t *)om_scene_open.cursor;
    if ((size_t)size <= (size_t)(end - image)) {
        om_gsc_reader reader;
        bool opened = om_gsc_open(&reader, image, (size_t)size);
        bool drawable = opened && !reader.truncated && reader.object_count > 0;
        if (opened)
            om_gsc_close(&reader);
        if (!drawable)
            return;
    }
    om_scene_open.scene = KaGScnLoadFix();
    if (om_scene_open.scene)
        om_scene_frame_on(om_scene_open.scene);
}

static void om_scene_take_path(void)
{
    char path[OM_SCENE_PATH];
    SDL_Mutex *m = om_scene_lock();
    SDL_strlcpy(path, om_scene_path, sizeof path);
    om_scene_path[0] = '\0';
    om_scene_unlock(m);
    if (!path[0])
        return;
    om_gscn_remove(om_scene_open.scene);
    om_scene_open.scene = nullptr;
    om_scene_open.camera->farclip = om_scene_open.base_far;
    om_scene_open.x = om_scene_open.y = om_scene_open.z = om_scene_open.pitch = 0.0f;
    om_scene_read(path);
}

// The camera at the start place, looking along +z tilted by the pitch.
static void om_scene_camera(void)
{
    kamtx_s *m = &om_scene_open.camera->mtx;
    float sp = om_host_sinf(om_scene_open.pitch), cp = om_host_cosf(om_scene_open.pitch);
    KaMtxSetIdentity(m);
    m->m[5] = cp, m->m[6] = -sp;
    m->m[9] = sp, m->m[10] = cp;
    m->m[12] = om_scene_open.x, m->m[13] = om_scene_open.y, m->m[14] = om_scene_open.z;
    KaCameraSet(om_scene_open.camera);
}

static void om_scene_frame(void)
{
    om_scene_take_path();
    om_scene_camera();
    KaMtlAnimate(0.02f);
    if (om_scene_open.scene)
        KaGScnUpdate(om_scene_open.scene, 1.0f);
    KaRndrBeginScene(-1);
    KaRndrClear(7, 0, 1.0f);
    if (om_scene_open.scene)
        KaGScnRndr3(om_scene_open.scene);
    // The end of a scene: the material render list, the ordering table and
    // the streams into the frame.
    KaRndrEndSceneEx(3);
    KaRndrSwapScreen(-1);
}

int om_scene_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    char path[OM_SCENE_PATH];
    SDL_Mutex *m = om_scene_lock();
    SDL_strlcpy(path, om_scene_path, sizeof path);
    om_scene_unlock(m);
    size_t n = SDL_strlen(path);
    if (n >= 5 && SDL_strcasecmp(path + n - 4, ".ghg") == 0)
        return om_ghg_view(path);
    om_scene_start();
    for (;;)
        om_scene_frame();
}

int om_view_scene(om_window_s *window, const char *path, Sint32 frames)
{
    (void)window;
    (void)path;
    (void)frames;
    fprintf(stderr, "Varlodex: Olmrake: the scene viewer is not in this build yet\n");
    return 1;
}
