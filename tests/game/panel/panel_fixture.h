// What the panel's drawing puts on screen, seen where the engine tests each
// draw's box: every box is recorded by the id its minimum x carries, with
// the matrix it was tested under, and answered as outside, so nothing else
// of the draw runs. For the panel's tests and the menus drawn on it.
#pragma once

#include <string.h>

#include <vector>

#include "game/game_obj.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/karndr.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_key.h"
#include "port/host/sdl3/om_sdl3.h"

namespace omtest {

struct panel_box_s {
    int id;
    kamtx_s m;
};

// Records the boxes for its lifetime.
struct panel_boxes_s {
    std::vector<panel_box_s> boxes;
    static inline panel_boxes_s *active;

    panel_boxes_s()
    {
        active = this;
        om_rndr_clip = clip;
    }
    ~panel_boxes_s()
    {
        om_rndr_clip = KaCameraClipTestExtents;
        active = nullptr;
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        om_ik = om_ik_s{};
    }
    static int clip(const kavec_s *min, const kavec_s *, const kamtx_s *local)
    {
        if (active)
            active->boxes.push_back({(int)min->x, *local});
        return KARNDR_CLIP_OUT;
    }
    std::vector<int> ids() const
    {
        std::vector<int> v;
        for (const panel_box_s &b : boxes)
            v.push_back(b.id);
        return v;
    }
    int count(int id) const
    {
        int n = 0;
        for (const panel_box_s &b : boxes)
            n += b.id == id;
        return n;
    }
};

// A scene object whose box carries an id: a scene of one instance naming it.
struct panel_item_s {
    kagobj_s gobj = {};
    kagobj_s *gobjs[1] = {&gobj};
    kainstance_s inst = {};
    kaspecial_s special = {};
    kagscn_s scene = {};

    explicit panel_item_s(int id = 0) { set(id); }
    panel_item_s(const panel_item_s &) = delete;
    panel_item_s &operator=(const panel_item_s &) = delete;
    void set(int id)
    {
        gobj = kagobj_s{};
        gobj.bbox_min.x = (float)id;
        gobjs[0] = &gobj;
        inst = kainstance_s{};
        special = kaspecial_s{};
        special.instance = &inst;
        scene = kagscn_s{};
        scene.gobjs = gobjs;
        scene.numgobjs = 1;
    }
};

// An object table row bound to an item of the row's own id while it lives.
struct panel_row_s {
    int row;
    objtab_s saved;
    panel_item_s item;
    explicit panel_row_s(int r) : row(r), saved(ObjTab[r]), item(r)
    {
        ObjTab[r].obj.scene = &item.scene;
        ObjTab[r].obj.special = &item.special;
    }
    ~panel_row_s() { ObjTab[row] = saved; }
};

} // namespace omtest
