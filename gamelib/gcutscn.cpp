// gamelib/gcutscn: see gcutscn.h.
//
// The console fixed the loaded image's addresses up in place; here every
// record the loader follows is bounds-checked against the file and rebuilt
// in the host layout on the file's side heap, and the arrays of plain data
// are used where they were loaded (copied, when the file has one at an
// address not aligned for its type).
#include "gamelib/gcutscn.h"

#include <string.h>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/assets/om_assets_x.h"
#include "port/assets/om_cut.h"

static const char GCUTSCN_SRC[] = "gamelib\\gcutscn";

// Console sizes of the records.
enum {
    GCUT_CAMSYS_CHECK = 32, // four bytes more than the record, as the console read it
    GCUT_CAM = 80,
    GCUT_LOCATORSYS = 12,
    GCUT_LOCATOR = 100,
    GCUT_LOCATORTYPE = 12,
    GCUT_RIGIDSYS = 8,
    GCUT_RIGID = 92,
    GCUT_CHARSYS = 8,
    GCUT_CHAR = 100,
    GCUT_TRIGGERSYS = 8,
    GCUT_TRIGGER = 12,
    GCUT_BBOX = 24,
};

// n zeroed host records of the type on the file's side heap.
#define GCUT_NEW(r, T, n) ((T *)om_cut_new((r), (uint64_t)sizeof(T) * (n), alignof(T)))

static void gcut_cameras(om_cut_file_s *r, KAGCUTSCENE_s *cut)
{
    uint32_t a = om_cut_raw(cut->camdef);
    if (!a)
        return;
    const uint8_t *c = om_cut_check(r, a, GCUT_CAMSYS_CHECK);
    KAGCUTCAMSYS_s *cams = GCUT_NEW(r, KAGCUTCAMSYS_s, 1);
    om_x_KAGCUTCAMSYS_s(cams, c, &r->ctx);
    if (uint32_t p = om_cut_raw(cams->cutcams))
        cams->cutcams = (KAGCUTCAM_s *)om_cut_aligned(r, om_cut_check(r, p, (uint64_t)GCUT_CAM * cams->numcams),
                                                      (uint64_t)GCUT_CAM * cams->numcams, alignof(KAGCUTCAM_s));
    cams->camanim = om_cut_anim2(r, om_cut_raw(cams->camanim));
    cams->camchanges = om_cut_stateanim(r, om_cut_raw(cams->camchanges));
    cut->camdef = cams;
}

static void gcut_locators(om_cut_file_s *r, KAGCUTSCENE_s *cut)
{
    uint32_t a = om_cut_raw(cut->locatordef);
    if (!a)
        return;
    const uint8_t *c = om_cut_check(r, a, GCUT_LOCATORSYS);
    KAGCUTLOCATORSYS_s *sys = GCUT_NEW(r, KAGCUTLOCATORSYS_s, 1);
    om_x_KAGCUTLOCATORSYS_s(sys, c, &r->ctx);
    if (uint32_t p = om_cut_raw(sys->locators)) {
        const uint8_t *s = om_cut_check(r, p, (uint64_t)GCUT_LOCATOR * sys->numlocators);
        sys->locators = GCUT_NEW(r, KAGCUTLOCATOR_s, sys->numlocators);
        for (uint32_t i = 0; i < sys->numlocators; i++) {
            KAGCUTLOCATOR_s *l = &sys->locators[i];
            om_x_KAGCUTLOCATOR_s(l, s + GCUT_LOCATOR * i, &r->ctx);
            l->anim = om_cut_anim2(r, om_cut_raw(l->anim));
        }
    }
    if (uint32_t p = om_cut_raw(sys->types)) {
        const uint8_t *s = om_cut_check(r, p, (uint64_t)GCUT_LOCATORTYPE * sys->numtypes);
        sys->types = GCUT_NEW(r, KAGCUTLOCATORTYPE_s, sys->numtypes);
        for (uint32_t i = 0; i < sys->numtypes; i++) {
            KAGCUTLOCATORTYPE_s *t = &sys->types[i];
            om_x_KAGCUTLOCATORTYPE_s(t, s + GCUT_LOCATORTYPE * i, &r->ctx);
            // Every type has a name: a stored 0 is not "none" here.
            t->name = om_cut_name(r, om_cut_raw(t->name));
        }
    }
    cut->locatordef = sys;
}

static void gcut_rigids(om_cut_file_s *r, KAGCUTSCENE_s *cut)
{
    uint32_t a = om_cut_raw(cut->rigiddef);
    if (!a)
        return;
    const uint8_t *c = om_cut_check(r, a, GCUT_RIGIDSYS);
    KAGCUTRIGIDSYS_s *sys = GCUT_NEW(r, KAGCUTRIGIDSYS_s, 1);
    om_x_KAGCUTRIGIDSYS_s(sys, c, &r->ctx);
    if (uint32_t p = om_cut_raw(sys->rigids)) {
        const uint8_t *s = om_cut_check(r, p, (uint64_t)GCUT_RIGID * sys->numrigids);
        sys->rigids = GCUT_NEW(r, KAGCUTRIGID_s, sys->numrigids);
        for (uint32_t i = 0; i < sys->numrigids; i++) {
            KAGCUTRIGID_s *o = &sys->rigids[i];
            om_x_KAGCUTRIGID_s(o, s + GCUT_RIGID * i, &r->ctx);
            if (uint32_t n = om_cut_raw(o->name))
                o->name = om_cut_name(r, n);
            o->anim = om_cut_anim2(r, om_cut_raw(o->anim));
            o->visibiltyanim = om_cut_stateanim(r, om_cut_raw(o->visibiltyanim));
        }
    }
    cut->rigiddef = sys;
}

static void gcut_chars(om_cut_file_s *r, KAGCUTSCENE_s *cut)
{
    uint32_t a = om_cut_raw(cut->chardef);
    if (!a)
        return;
    const uint8_t *c = om_cut_check(r, a, GCUT_CHARSYS);
    KAGCUTCHARSYS_s *sys = GCUT_NEW(r, KAGCUTCHARSYS_s, 1);
    om_x_KAGCUTCHARSYS_s(sys, c, &r->ctx);
    if (uint32_t p = om_cut_raw(sys->chars)) {
        const uint8_t *s = om_cut_check(r, p, (uint64_t)GCUT_CHAR * sys->numchars);
        sys->chars = GCUT_NEW(r, KAGCUTCHAR_s, sys->numchars);
        for (uint32_t i = 0; i < sys->numchars; i++) {
            KAGCUTCHAR_s *o = &sys->chars[i];
            om_x_KAGCUTCHAR_s(o, s + GCUT_CHAR * i, &r->ctx);
            if (uint32_t n = om_cut_raw(o->name))
                o->name = om_cut_name(r, n);
            o->char_anim = om_cut_anim2(r, om_cut_raw(o->char_anim));
            o->joint_anim = om_cut_anim2(r, om_cut_raw(o->joint_anim));
            o->face_anim = om_cut_anim2(r, om_cut_raw(o->face_anim));
        }
    }
    cut->chardef = sys;
}

static void gcut_triggers(om_cut_file_s *r, KAGCUTSCENE_s *cut)
{
    uint32_t a = om_cut_raw(cut->triggerdef);
    if (!a)
        return;
    const uint8_t *c = om_cut_check(r, a, GCUT_TRIGGERSYS);
    KAGCUTTRIGGERSYS_s *sys = GCUT_NEW(r, KAGCUTTRIGGERSYS_s, 1);
    om_x_KAGCUTTRIGGERSYS_s(sys, c, &r->ctx);
    uint64_t n = sys->numtriggers > 0 ? (uint64_t)sys->numtriggers : 0;
    if (uint32_t p = om_cut_raw(sys->triggers)) {
        const uint8_t *s = om_cut_check(r, p, GCUT_TRIGGER * n);
        sys->triggers = GCUT_NEW(r, KAGCUTTRIGGER_s, n);
        for (uint64_t i = 0; i < n; i++) {
            KAGCUTTRIGGER_s *t = &sys->triggers[i];
            om_x_KAGCUTTRIGGER_s(t, s + GCUT_TRIGGER * i, &r->ctx);
            if (uint32_t name = om_cut_raw(t->triggername))
                t->triggername = om_cut_string(r, name);
            t->enableflag1anim = om_cut_stateanim(r, om_cut_raw(t->enableflag1anim));
        }
    }
    cut->triggerdef = sys;
}

KAGCUTSCENE_s *KaGCutSceneLoad(const char *path, void **cursor, void *end)
{
    uint8_t *image = (uint8_t *)(((uintptr_t)*cursor + 15) & ~(uintptr_t)15);
    int64_t room = (uint8_t *)end - image;
    if (room < 0)
        room = 0;
    if (room > INT32_MAX)
        room = INT32_MAX;
    int size = KaFileLoadBuffer(path, image, (int)room);
    // The file layer gives a file larger than the room its size but leaves it
    // unread: that is a full buffer too, not a loaded image.
    if (size <= 0 || size > room)
        KaErrorProlog(GCUTSCN_SRC, __LINE__)(
            "Could not read from cutscene <fname>, either file is not there or the buffer may be full");

    om_cut_file_s reader;
    om_cut_file_s *r = &reader;
    om_cut_open(r, image, (uint32_t)size, path);
    r->side = om_heap_side();
    *cursor = image + size;
    om_heap_side_own(r->side, image, image + size);

    if (r->size < OM_CUT_HEADER)
        om_cut_bad(r, "header", 0);
    KAGCUTSCENE_s *cut = GCUT_NEW(r, KAGCUTSCENE_s, 1);
    om_x_KAGCUTSCENE_s(cut, image, &r->ctx);
    if (cut->version != KAGCUTSCENE_VERSION)
        KaErrorProlog(GCUTSCN_SRC, __LINE__)("Out of date version of cutscene <%s>, you have version <%d>", path,
                                             cut->version);
    r->base = cut->base;

    if (uint32_t a = om_cut_raw(cut->names)) {
        r->names_off = om_cut_off(r, a);
        if (r->names_off > r->size)
            om_cut_bad(r, "record", r->names_off);
        r->has_names = 1;
        cut->names = (char *)image + r->names_off;
    }
    gcut_cameras(r, cut);
    gcut_locators(r, cut);
    gcut_rigids(r, cut);
    gcut_chars(r, cut);
    gcut_triggers(r, cut);
    if (uint32_t a = om_cut_raw(cut->bounds))
        cut->bounds =
            (KAGCUTBBOX_s *)om_cut_aligned(r, om_cut_check(r, a, GCUT_BBOX), GCUT_BBOX, alignof(KAGCUTBBOX_s));
    return cut;
}
