// Zone culling for levels whose scene came without a visibility file: each
// frame only the instances of the zones that hold the camera are marked
// visible.
#include "game/visi.h"

#include <string.h>

#include "game/spline.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/kaplnvu0.h"
#include "kamath/kavec.h"

#define VISI_SRC ".\\visi.c"

int32_t vscnt;
vszone_s *visidat[VISI_ZONES];
void *vsdata;

namespace {

bool is_zone(const kagspline_s *s) { return s->name && strstr(s->name, "vis"); }

kainstance_s **zone_list(vszone_s *z) { return (kainstance_s **)(z + 1); }

// Whether a ray from p toward +X crosses the zone's outline an odd number of
// times, the closing edge first. A crossing whose X compares unordered with
// p's does not count.
bool inside(const kagspline_s *s, const kavec_s *p)
{
    if (s->len < 1)
        return false;
    const kaplane_s plane = {0.0f, 0.0f, 1.0f, -p->z};
    uint8_t crossings = 0;
    kavec_s from = SplinePointAt(s, s->len - 1);
    for (int k = 0; k < s->len; k++) {
        kavec_s to = SplinePointAt(s, k), hit;
        if (KaPlnLineVU0(&plane, &from, &to, &hit) && hit.x >= p->x)
            crossings++;
        from = to;
    }
    return crossings & 1;
}

} // namespace

int VSAddObjs(kainstance_s **list, kagscn_s *scene, kagspline_s *spline)
{
    int n = 0;
    for (int32_t i = 0; i < scene->numinstances; i++) {
        kainstance_s *inst = &scene->instances[i];
        // The file lists instances before objects: an index outside the
        // scene names no object and so no centre.
        if (!scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs || !scene->gobjs[inst->gobj])
            continue;
        kagobj_s *group = scene->gobjs[inst->gobj];
        for (int32_t k = 0; k < group[0].count; k++) {
            kavec_s c;
            KaVecMtxTransform(&c, &group[k].bbox_centre, &inst->mtx);
            if (inside(spline, &c)) {
                if (list)
                    list[n] = inst;
                n++;
                break;
            }
        }
    }
    return n;
}

void BuildVisiTable(kagscn_s *scene)
{
    vscnt = 0;
    vsdata = nullptr;
    if (!scene || scene->numsplines <= 0 || !scene->splines)
        return;
    int zones = 0, total = 0;
    for (int32_t i = 0; i < scene->numsplines; i++) {
        kagspline_s *s = &scene->splines[i];
        if (!is_zone(s))
            continue;
        // The table has room for VISI_ZONES zones: one past them is left
        // out, and its instances are marked only by the zones kept.
        if (zones == VISI_ZONES) {
            KaDebugMsgProlog(VISI_SRC, 150)("visibility zone \"%s\" left out: the table holds %d zones", s->name,
                                            VISI_ZONES);
            continue;
        }
        zones++;
        total += VSAddObjs(nullptr, scene, s);
    }
    if (total == 0)
        return;
    size_t size = (size_t)zones * sizeof(vszone_s) + (size_t)total * sizeof(kainstance_s *);
    uint8_t *block = (uint8_t *)KaMemAllocFn((int)size, VISI_SRC, 170);
    if (!block)
        return;
    vsdata = block;
    for (int32_t i = 0; i < scene->numsplines && vscnt < zones; i++) {
        kagspline_s *s = &scene->splines[i];
        if (!is_zone(s))
            continue;
        vszone_s *z = (vszone_s *)block;
        visidat[vscnt++] = z;
        z->spl = s;
        z->count = VSAddObjs(zone_list(z), scene, s);
        block += sizeof(vszone_s) + (size_t)z->count * sizeof(kainstance_s *);
    }
}

void ApplyVisiTable(kagscn_s *scene, kavec_s *point)
{
    if (vscnt == 0 || !scene)
        return;
    if (!point) {
        for (int32_t i = 0; i < scene->numinstances; i++)
            scene->instances[i].flags.bits |= KAINST_VISIBLE;
        return;
    }
    for (int32_t i = 0; i < scene->numinstances; i++)
        scene->instances[i].flags.bits &= ~(uint32_t)KAINST_VISIBLE;
    for (int32_t z = 0; z < vscnt; z++) {
        vszone_s *zone = visidat[z];
        if (!inside(zone->spl, point))
            continue;
        kainstance_s **list = zone_list(zone);
        for (int32_t k = 0; k < zone->count; k++)
            list[k]->flags.bits |= KAINST_VISIBLE;
    }
}

void ReleaseVisiTable(void)
{
    if (vsdata)
        KaMemFreeFn(vsdata, VISI_SRC, 190);
    vscnt = 0;
    vsdata = nullptr;
}
