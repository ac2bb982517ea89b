// A hierarchical model small enough to read every draw of it back: one root
// joint at rest, two locators on it and one shadow caster. The engine keeps
// the shadow casters of each model it draws with the matrix the model was
// drawn at (shadstore), so a draw is seen there, with its matrix; the model
// has no layers, so nothing else reaches the frame. The camera's clip test
// lets everything in while one lives.
#pragma once

#include <string.h>

#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "port/render/front/om_rndr.h"

struct drawn_model_s {
    KAHGOBJ_s obj = {};
    KAJOINTDATA_s joint = {};
    kamtx_s rest;
    uint8_t joint_ixs[1] = {0};
    uint8_t poi_ixs[2] = {0, 1};
    KAPOINTOFINTEREST_s pois[2] = {};
    KASHADOWDATA_s casters[2] = {};
    int (*clip)(const kavec_s *, const kavec_s *, const kamtx_s *);

    // Locator 0 sits one unit above the joint, locator 1 one unit ahead;
    // the tag names the model in the draws it leaves.
    explicit drawn_model_s(uint8_t tag = 0)
    {
        KaMtxSetIdentity(&joint.orient);
        joint.parent = 255;
        KaMtxSetIdentity(&rest);
        obj.joints = &joint;
        obj.T = &rest;
        obj.numjoints = 1;
        obj.joint_ixs = joint_ixs;
        obj.numjointixs = 1;
        for (KAPOINTOFINTEREST_s &p : pois)
            KaMtxSetIdentity(&p.offset);
        pois[0].offset.m[13] = 1.0f;
        pois[1].offset.m[14] = 1.0f;
        obj.pois = pois;
        obj.numpois = 2;
        obj.poi_ixs = poi_ixs;
        obj.numpoiixs = 2;
        casters[0].marker = 0;
        casters[0].nellipsoids = tag;
        casters[1].marker = 0xFF;
        obj.shadow = casters;
        obj.box_min = {-1.0f, -1.0f, -1.0f};
        obj.box_max = {1.0f, 1.0f, 1.0f};
        clip = om_rndr_clip;
        om_rndr_clip = [](const kavec_s *, const kavec_s *, const kamtx_s *) { return (int)KARNDR_CLIP_IN; };
        shadstorecnt = 0;
    }
    ~drawn_model_s() { om_rndr_clip = clip; }
    drawn_model_s(const drawn_model_s &) = delete;
    drawn_model_s &operator=(const drawn_model_s &) = delete;

    // Draws of any model like this one since the last clear.
    static int draws(void) { return shadstorecnt; }
    static const kamtx_s &drawn_at(int i) { return shadstore[i].mtx; }
    static int drawn_tag(int i) { return shadstore[i].shadow.nellipsoids; }
    static void clear(void) { shadstorecnt = 0; }
};
