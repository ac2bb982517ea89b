// The scene viewer's game side for a model: the engine started as the viewer
// starts it, the model read once from the start of the scene buffer, seen
// from in front of its stored box and drawn with its first layers every frame.
#include <initializer_list>

#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kacore/kafile.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/data/om_heap.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"
#include "port/render/om_sceneview.h"

enum { OM_SCENE_BUFFER = 8 << 20, OM_SCENE_LAYERS = 8 };

int om_scene_model(const char *path)
{
    uint8_t *buffer = (uint8_t *)SDL_malloc(OM_SCENE_BUFFER);
    if (!buffer)
        om_game_fatal("unable to allocate the scene buffer");
    om_load_buffer(buffer, OM_SCENE_BUFFER);
    KaPs2Init();
    KaFileInitEx(1, 1);
    KaPs2InitVideo(640, 256, 0, 49, 3);
    KaPs2VideoSetPos(0, 0);
    KaPs2InitVU();
    KaTrigInit();
    KaVpInit();
    KaTexInit();
    KaGobjInit();
    KaMtlInit();
    KaRndrInitEx(0x200000);
    kacamera_s *camera = KaCameraCreate();

    void *cursor = buffer;
    KAHGOBJ_s *model = om_model_services.read(&cursor, path);
    kavec_s centre = {0.0f, 0.0f, 0.0f};
    float extent = 1.0f;
    if (model) {
        const kavec_s &lo = model->box_min, &hi = model->box_max;
        centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        for (float half : {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2})
            extent = half > extent ? half : extent;
    }
    KaMtxSetIdentity(&camera->mtx);
    camera->mtx.m[12] = centre.x;
    camera->mtx.m[13] = centre.y + 0.3f * extent;
    camera->mtx.m[14] = centre.z - 2.5f * extent;
    kamtx_s identity;
    KaMtxSetIdentity(&identity);
    int layers[OM_SCENE_LAYERS] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (;;) {
        KaCameraSet(camera);
        KaRndrBeginScene(-1);
        KaRndrClear(7, 0, 1.0f);
        if (model)
            KaHGobjRndr(model, &identity, model->numlayers < (int)OM_SCENE_LAYERS ? model->numlayers : (int)OM_SCENE_LAYERS,
                        layers);
        KaRndrEndSceneEx(3);
        KaRndrSwapScreen(-1);
    }
}
