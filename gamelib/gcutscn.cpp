// gamelib/gcutscn: see gcutscn.h.
//
// The console fixed the loaded image's addresses up in place; here every
// record the loader follows is bounds-checked against the file and rebuilt
// in the host layout on the file's side heap, and the arrays of plain data
// are used where they were loaded (copied, when the file has one at an
// address not aligned for its type).
#include "gamelib/gcutscn.h"

#include <string.h>
#include <strings.h>

#include "gamelib/debris.h"
#include "gamelib/trigger.h"
#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/katrig.h"
#include "port/assets/om_assets_x.h"
#include "port/assets/om_cut.h"
#include "port/data/om_heap.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"
#include "port/render/om_key.h"

// Loads cutscene files and plays them. Loading turns the file's tables into host records with
// resolved addresses, and fix-up then ties their names to scene specials, effects, functions and
// triggers; this has to happen before an instance is created, because instances copy the handles.
// Creation carves the play state from the caller's buffer and links it into a list of active
// instances. Each frame the system update advances time and moves cameras, triggers and rigid
// objects; the system render then draws characters, runs locators and clears the mark that keeps
// an instance from being updated twice. Stepped data is followed by small keys in the instance,
// which a start sets back to 0.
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

// After conversion the pointer fields still hold the file's own addresses. om_cut_raw takes each
// one out again, it is checked against the file, and a host pointer takes its place; an address of
// 0 leaves the cutscene without cameras. The camera records are used where they lie in the image,
// or copied when they are not aligned.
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

// Locators and their types contain pointers, so unlike the cameras they are rebuilt one by one in
// new arrays. The whole source array is checked before its first record is read.
static void gcut_locators(om_cut_file_s *r, KAGCUTSCENE_s *cut)
{
    uint32_t a = om_cut_raw(cut->locatordef);
    if (!a)
        return;
    const uint8_t *c = om_cut_check(r, a, GCUT_LOCATORSYS);
    KAGCUTLOCATORSYS_s *sys = GCUT_NEW(r, KAGCUTLOCATORSYS_s, 1);
    om_x_KAGCUTLOCATORSYS_s(sys, c, &r->ctx);
    if (uint32_t p = om_cut_raw(sys->locators)) {
        // The size is computed in 64 bits, so a huge count cannot wrap round to a small size that
        // would pass the check.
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

// Resolves names, motion and visibility of the rigid objects. Their `locators` field is left alone
// here: it still holds the stored index of the first locator, which KaGCutRigidSysFixUp turns into
// a pointer.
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
            // A stored 0 leaves this name null, which fix-up reports as an object it cannot bind.
            if (uint32_t n = om_cut_raw(o->name))
                o->name = om_cut_name(r, n);
            o->anim = om_cut_anim2(r, om_cut_raw(o->anim));
            o->visibiltyanim = om_cut_stateanim(r, om_cut_raw(o->visibiltyanim));
        }
    }
    cut->rigiddef = sys;
}

// Works as for the rigid objects, but with three animations per character; char_anim is the one
// that KaGCutCharAnimProcess evaluates.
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
    // This count is signed. A negative one becomes 0 before it enters the unsigned size, where -1
    // would turn into an enormous number.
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

// Reads the image at the next 16-byte boundary of the caller's buffer and moves the cursor just
// behind it. Names and plain arrays are used from inside the image, so the buffer has to stay in
// place as long as the cutscene is used. The rebuilt records live on a side heap that is
// registered for the image's address range. A failed read or a wrong version is reported as an
// error.
KAGCUTSCENE_s *KaGCutSceneLoad(const char *path, void **cursor, void *end)
{
    uint8_t *image = (uint8_t *)(((uintptr_t)*cursor + 15) & ~(uintptr_t)15);
    int64_t room = (uint8_t *)end - image;
    // Rounding up can push the image past the end of the buffer, which then counts as no room. The
    // upper limit is there because the read takes an int.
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

    // The header has to be there in full before it is converted, since the version and all table
    // addresses come from it.
    if (r->size < OM_CUT_HEADER)
        om_cut_bad(r, "header", 0);
    KAGCUTSCENE_s *cut = GCUT_NEW(r, KAGCUTSCENE_s, 1);
    om_x_KAGCUTSCENE_s(cut, image, &r->ctx);
    if (cut->version != KAGCUTSCENE_VERSION)
        KaErrorProlog(GCUTSCN_SRC, __LINE__)("Out of date version of cutscene <%s>, you have version <%d>", path,
                                             cut->version);
    // Stored addresses are relative to this base, so it has to be set before the first one is
    // resolved.
    r->base = cut->base;

    // The name table is set up ahead of the systems, because their names are resolved through the
    // reader while they are built. A table that starts exactly at the end of the file is accepted
    // as empty.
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

// ============================================================================
// Playing cutscenes.

static const char GCUTSCN_C[] = ".\\gcutscn.c";

// Head of a doubly linked list with the newest instance first.
instKAGCUTSCENE_s *active_cutscene_instances;
KAGCUTLOCFNDATA_s *locatorfns;
KaGCutCharRenderFn KaCutSceneCharacterRender;
KaGCutCharReleaseFn KaCutSceneCharacterRelease;
KaGCutFindCharsFn KaCutSceneFindCharacters;
KaGCutCharCreateDataFn KaCutSceneCharacterCreateData;
KaGCutRigidCheckFn KaCutSceneRigidCollisionCheck;
// Each of these lets one kind of work run during the update or the render: cameras, rigid objects,
// characters and locators. Triggers have no such switch.
int32_t do_cameras = 1;
int32_t do_rigids = 1;
int32_t do_chars = 1;
int32_t do_locator = 1;
int32_t do_debug_rndr = 0;
// The camera matrix of the latest update that had a current camera. set_cutscenecammtx is raised
// to 1 with it, and nothing here lowers it again.
kamtx_s cutscenecammtx;
int32_t set_cutscenecammtx;

// Console sizes of the run-time records.
enum {
    GCUT_INST = 148,
    GCUT_INSTCAMSYS = 16,
    GCUT_INSTCAM = 4,
    GCUT_INSTRIGIDSYS = 4,
    GCUT_INSTRIGID = 12,
    GCUT_INSTCHARSYS = 4,
    GCUT_INSTCHAR = 24,
    GCUT_INSTLOCSYS = 4,
    GCUT_INSTLOC = 8,
    GCUT_INSTTRIGSYS = 8,
    GCUT_INSTTRIG = 4,
    GCUT_NO_LOCATOR = 255,
    GCUT_NO_JOINT = 255,
    GCUT_NO_EFFECT = 255,
};

static const float GCUT_RAD_TO_ANGLE = 10430.378f;

// ---- records carved from the load buffer --------------------------------------

static uint8_t *gcut_carve_bytes(void **cursor, size_t console)
{
    // Records start on 16-byte boundaries, so a cursor at 0x1004 carves from 0x1010. The creation
    // code relies on the zeroes: systems, handles and keys that it does not set count as absent or
    // unstarted. The caller has to leave enough room behind the cursor.
    uint8_t *a = (uint8_t *)(((uintptr_t)*cursor + 15) & ~(uintptr_t)15);
    *cursor = a + console;
    memset(a, 0, console);
    return a;
}

// A host record standing for `console` bytes of the buffer.
static void *gcut_carve(void **cursor, size_t console, size_t host, size_t align)
{
    uint8_t *a = gcut_carve_bytes(cursor, console);
    // The cursor moves by the console size whatever the host size is, so the buffer is used up at
    // the console's rate, while the returned twin has room for the host record.
    return om_heap_twin(a, console, host, align);
}

#define GCUT_CARVE(cursor, T, console, n) \
    ((T *)gcut_carve((cursor), (size_t)(console) * (n), sizeof(T) * (n), alignof(T)))

// ---- evaluation helpers -----------------------------------------------------------

int StateAnimEvaluate(const KASTATEANIM_s *anim, float time, uint8_t *key, uint8_t *value)
{
    // Follows a list of timed steps: the key is the number of steps already passed. With times 1,
    // 30 and 60 and a key of 0, time 35 passes two steps, leaves the key at 2 and gives the second
    // step's value. The result is 1 just when a step was crossed; otherwise `value` is not
    // written, so callers have to test the result before they use it.
    if (!anim || !anim->times || !anim->values)
        return 0;
    // The key counts the steps passed in a byte: steps beyond 255 are never
    // reached (a longer count would wrap the key back to the start).
    int32_t n = anim->count > 255 ? 255 : anim->count;
    int k = *key;
    int moved = 0;
    while (k < n && time >= anim->times[k]) {
        *value = anim->values[k];
        k++;
        moved = 1;
    }
    if (!moved)
        while (k > 0 && k <= n && time < anim->times[k - 1]) {
            k--;
            *value = anim->values[k];
            moved = 1;
        }
    *key = (uint8_t)k;
    return moved;
}

// Curve k of curve set `set` at a time; a channel the set lacks is 0.
struct gcut_curves_s {
    const kaanimdata2_s *anim;
    int set;
    kaanimtime_s tm;
};

static bool gcut_curves(gcut_curves_s *c, const kaanimdata2_s *anim, int set, float time)
{
    // Checks that the curve set exists and works out the position in time once, so that several
    // channels can then be read cheaply. On false nothing may be read through c, and callers fall
    // back to the static values of the record.
    if (!anim || !anim->curves || !anim->curveflags || set < 0 || set >= anim->nsets || anim->ncurves <= 0)
        return false;
    c->anim = anim;
    c->set = set;
    KaAnimData2CalcTime(anim, time, &c->tm);
    return true;
}

static int gcut_ncurves(const gcut_curves_s *c) { return c->anim->ncurves; }

static int gcut_setflags(const gcut_curves_s *c)
{
    return c->anim->curvesetflags ? (uint8_t)c->anim->curvesetflags[c->set] : 0;
}

static float gcut_curve(const gcut_curves_s *c, int k)
{
    if (k >= c->anim->ncurves)
        return 0.0f;
    // Curves lie set after set: with 10 curves a set, channel 3 of set 2 is entry 23. The flags
    // use the same index.
    int i = c->set * c->anim->ncurves + k;
    return KaAnimCurve2CalcVal(&c->anim->curves[i], &c->tm, (int8_t)c->anim->curveflags[i]);
}

static int gcut_angle(float radians) { return om_ee_s32(radians * GCUT_RAD_TO_ANGLE); }

static void gcut_mirror_z(kamtx_s *m)
{
    // These are the entries with exactly one Z index, as row or as column. Entry 10 has two, so
    // its sign would flip twice and it stays. The effect is a mirror on both sides of the matrix,
    // which keeps a rotation a rotation.
    static const int at[] = {2, 6, 8, 9, 11, 14};
    for (int i : at)
        m->m[i] = -m->m[i];
}

// Rotation (when the set has it), scale (when asked and the set has it),
// translation, then the Z mirror.
static void gcut_curve_mtx(const gcut_curves_s *c, bool scale, kamtx_s *out)
{
    // Channels 0 to 2 are the position, 3 to 5 the rotation in radians and 6 to 8 the scale. The
    // flags of the set say whether rotation and scale are present; the position is applied
    // regardless, and a missing channel adds 0.
    int f = gcut_setflags(c);
    if (f & KAANIMSET_ROTATE) {
        kaangvec_s a = {gcut_angle(gcut_curve(c, 3)), gcut_angle(gcut_curve(c, 4)), gcut_angle(gcut_curve(c, 5))};
        KaMtxSetRotateXYZ(out, &a);
    } else {
        KaMtxSetIdentity(out);
    }
    // Callers pass false where channels 6 and up carry something else: rate and visibility for
    // locators, visibility and extra values for characters. Read as a scale, these would distort
    // the matrix.
    if (scale && (f & KAANIMSET_SCALE)) {
        kavec_s s = {gcut_curve(c, 6), gcut_curve(c, 7), gcut_curve(c, 8)};
        KaMtxPreScale(out, &s);
    }
    kavec_s t = {gcut_curve(c, 0), gcut_curve(c, 1), gcut_curve(c, 2)};
    KaMtxTranslate(out, &t);
    gcut_mirror_z(out);
}

// Adds the position of the record's static matrix to an animated one, so the curves move an object
// relative to its place. The rotation of the static matrix is not used. This runs after the Z
// mirror, so the static position is taken as it is, without a mirror of its own.
static void gcut_static_translate(kamtx_s *m, const kamtx_s *stat)
{
    kavec_s t = {stat->m[12], stat->m[13], stat->m[14]};
    KaMtxTranslate(m, &t);
}

static bool gcut_placed(const instKAGCUTSCENE_s *inst) { return (inst->flags & INSTKAGCUT_PLACED) != 0; }

// ---- the system -------------------------------------------------------------------

void KaGCutSceneSysInit(KAGCUTLOCFNDATA_s *locfns)
{
    // The list is dropped without ending the instances on it, so they should be ended or destroyed
    // first. The function table ends at a row with a null name.
    locatorfns = locfns;
    active_cutscene_instances = nullptr;
}

void KaSetCutSceneCharacterRenderFn(KaGCutCharRenderFn fn) { KaCutSceneCharacterRender = fn; }
void KaSetCutSceneFindCharactersFn(KaGCutFindCharsFn fn) { KaCutSceneFindCharacters = fn; }

// ---- fix-up -----------------------------------------------------------------------

// A locator range of a rigid object or a character: the first locator's
// index and the count, both within the definition's locators; else none.
static uint8_t gcut_locator_range(const KAGCUTSCENE_s *def, uint32_t stored, uint8_t count, const char *owner,
                                  KAGCUTLOCATOR_s **locators)
{
    // The index has to fit in a byte with 255 kept for "none", hence the limit of 254.
    if (count == 0 || stored > 254)
        return GCUT_NO_LOCATOR;
    const KAGCUTLOCATORSYS_s *ls = def->locatordef;
    // The whole range has to lie inside the table: with 20 locators a start of 18 and a count of 2
    // passes, and a count of 3 is refused.
    if (!ls || !ls->locators || stored + count > ls->numlocators) {
        KaDebugMsgProlog(GCUTSCN_C, __LINE__)("KaGCutSceneFixUp: locators %u to %u of <%s> are not in the cutscene",
                                             stored, stored + count - 1, owner ? owner : "");
        *locators = nullptr;
        return GCUT_NO_LOCATOR;
    }
    *locators = ls->locators + stored;
    return (uint8_t)stored;
}

// Binds each rigid object to the scene special of its name; one that is not found causes a debug
// message and is passed over during play. This may run once per loaded cutscene, because it reads
// the stored index out of the `locators` field and then puts a pointer there.
void KaGCutRigidSysFixUp(KAGCUTSCENE_s *def, kagscn_s *scene)
{
    KAGCUTRIGIDSYS_s *rs = def->rigiddef;
    if (!rs || !rs->rigids || !scene)
        return;
    for (uint32_t i = 0; i < rs->numrigids; i++) {
        KAGCUTRIGID_s *r = &rs->rigids[i];
        if (r->name && KaSpecialFind(scene, &r->special, r->name))
            r->flags |= KAGCUTRIGID_BOUND;
        else
            KaDebugMsgProlog(GCUTSCN_C, __LINE__)(
                "KaGCutRigidSysFixUp: cannot fixup rigid object <%s> in cutscene", r->name ? r->name : "");
        r->firstlocator = gcut_locator_range(def, om_cut_raw(r->locators), r->numlocators, r->name, &r->locators);
    }
}

// The game's finder has to be registered before fix-up, as it is called from here to match the
// characters.
void KaGCutCharSysFixUp(KAGCUTSCENE_s *def)
{
    if (def->chardef && KaCutSceneFindCharacters)
        KaCutSceneFindCharacters(def);
}

void KaGCutLocatorSysFixUp(KAGCUTLOCATORSYS_s *ls)
{
    if (!ls || !ls->types)
        return;
    for (uint32_t i = 0; i < ls->numtypes; i++) {
        KAGCUTLOCATORTYPE_s *t = &ls->types[i];
        // `index` means an effect number or a row of locatorfns, depending on the type's flags,
        // with debris winning when both are set. A name without a match leaves -1, and the locator
        // updates then do nothing for that type.
        if (t->flags & KAGCUTLOCTYPE_DEBRIS) {
            t->index = (int16_t)LookupDebrisEffect(t->name);
        } else if (t->flags & KAGCUTLOCTYPE_FUNCTION) {
            t->index = -1;
            for (int k = 0; locatorfns && locatorfns[k].name; k++)
                if (strcasecmp(locatorfns[k].name, t->name) == 0) {
                    t->index = (int16_t)k;
                    break;
                }
        }
        if (t->index == -1)
            KaDebugMsgProlog(GCUTSCN_C, __LINE__)("KaGCutLocatorSysFixUp: cannot fixup locator <%s> in cutscene",
                                                 t->name);
    }
}

static int32_t gcut_scene_trigger_count(const instKATRIGGERSYS_s *triggers)
{
    if (!triggers || !triggers->triggersys)
        return 0;
    int32_t n = triggers->triggersys->numtriggers;
    return n > 0 ? n : 0;
}

// Finds the scene trigger for each cutscene trigger by name, ignoring case. A missing one is
// reported as an error, not as a debug message as for objects and locators; this also holds when
// the scene's list is empty. Without a trigger system nothing is matched.
void KaGCutTriggerSysFixUp(KAGCUTSCENE_s *def, instKATRIGGERSYS_s *triggers)
{
    KAGCUTTRIGGERSYS_s *ts = def->triggerdef;
    if (!ts || !ts->triggers || !triggers)
        return;
    int32_t n = gcut_scene_trigger_count(triggers);
    const KATRIGGER_s *scene = triggers->triggersys ? triggers->triggersys->triggers : nullptr;
    for (int32_t i = 0; i < ts->numtriggers; i++) {
        KAGCUTTRIGGER_s *t = &ts->triggers[i];
        int32_t found = -1;
        for (int32_t k = 0; scene && t->triggername && k < n; k++)
            if (scene[k].triggername && strcasecmp(scene[k].triggername, t->triggername) == 0) {
                found = k;
                break;
            }
        if (found < 0)
            KaErrorProlog(GCUTSCN_C, __LINE__)("KaGCutTriggerSysFixUp: Unable to find trigger <%s>",
                                               t->triggername ? t->triggername : "");
        t->index = (int16_t)found;
    }
}

void KaGCutSceneFixUp__retail(KAGCUTSCENE_s *def, kagscn_s *scene, instKATRIGGERSYS_s *triggers)
{
    if (!def)
        return;
    KaGCutRigidSysFixUp(def, scene);
    KaGCutCharSysFixUp(def);
    KaGCutLocatorSysFixUp(def->locatordef);
    KaGCutTriggerSysFixUp(def, triggers);
}

// ---- creation -------------------------------------------------------------------

static instKAGCUTCAMSYS_s *instKaCGutCamSysCreate(KAGCUTCAMSYS_s *cs, void **cursor)
{
    if (!cs || cs->numcams == 0 || !cs->cutcams)
        return nullptr;
    instKAGCUTCAMSYS_s *sys = GCUT_CARVE(cursor, instKAGCUTCAMSYS_s, GCUT_INSTCAMSYS, 1);
    // The per-camera state is used right where it was carved, without a host twin; zeroed bytes
    // mean no look-at flag and target 0.
    sys->cams = (instKAGCUTCAM_s *)gcut_carve_bytes(cursor, (size_t)GCUT_INSTCAM * cs->numcams);
    return sys;
}

// The handle of a rigid object in another copy of its scene: the special at
// the same place of that scene's specials.
static void gcut_rigid_handle(const KAGCUTRIGID_s *r, kagscn_s *scene, kahspecial_s *out)
{
    const kahspecial_s *h = &r->special;
    // An unbound object keeps the stored words of its file, which point
    // nowhere: it gets no handle (nothing moves it anyway).
    if (!(r->flags & KAGCUTRIGID_BOUND)) {
        if (scene)
            KaDebugMsgProlog(GCUTSCN_C, __LINE__)(
                "instKaCGutRigidSysCreate: cannot reference rigid object <%s>, object was not fixed up",
                r->name ? r->name : "");
        return;
    }
    if (!scene || scene == h->scene) {
        *out = *h;
        return;
    }
    // The cutscene was bound to one scene, but this instance may play in another copy of it. The
    // place in the list carries over: special 7 of the bound scene becomes special 7 of this one.
    // If that place does not exist in both, the handle keeps its zeroes, and gcut_rigid_instance
    // returns null for it.
    ptrdiff_t at = h->scene && h->special ? h->special - h->scene->specials : -1;
    if (at < 0 || at >= h->scene->numspecials || at >= scene->numspecials || !scene->specials) {
        KaDebugMsgProlog(GCUTSCN_C, __LINE__)(
            "instKaCGutRigidSysCreate: cannot reference rigid object <%s>, the scene has no such special",
            r->name ? r->name : "");
        return;
    }
    out->scene = scene;
    out->special = &scene->specials[at];
}

static instKAGCUTRIGIDSYS_s *instKaCGutRigidSysCreate(KAGCUTSCENE_s *def, kagscn_s *scene, void **cursor)
{
    KAGCUTRIGIDSYS_s *rs = def->rigiddef;
    if (!rs || rs->numrigids == 0 || !rs->rigids)
        return nullptr;
    instKAGCUTRIGIDSYS_s *sys = GCUT_CARVE(cursor, instKAGCUTRIGIDSYS_s, GCUT_INSTRIGIDSYS, 1);
    sys->rigids = GCUT_CARVE(cursor, instKAGCUTRIGID_s, GCUT_INSTRIGID, rs->numrigids);
    for (uint32_t i = 0; i < rs->numrigids; i++)
        gcut_rigid_handle(&rs->rigids[i], scene, &sys->rigids[i].obj);
    return sys;
}

static instKAGCUTCHARSYS_s *instKaCGutCharSysCreate(KAGCUTSCENE_s *def, void **cursor)
{
    KAGCUTCHARSYS_s *cs = def->chardef;
    if (!cs || cs->numchars == 0 || !cs->chars)
        return nullptr;
    instKAGCUTCHARSYS_s *sys = GCUT_CARVE(cursor, instKAGCUTCHARSYS_s, GCUT_INSTCHARSYS, 1);
    sys->chars = GCUT_CARVE(cursor, instKAGCUTCHAR_s, GCUT_INSTCHAR, cs->numchars);
    for (uint32_t i = 0; i < cs->numchars; i++) {
        instKAGCUTCHAR_s *slot = &sys->chars[i];
        KAGCUTCHAR_s *c = &cs->chars[i];
        slot->raw4[17] = 255;
        slot->raw4[18] = 255;
        // An unmarked character uses the one in the definition. A character with the MADE flag
        // gets its own data from the callback; without a callback its data stays null, and then it
        // is not drawn.
        if (!(c->flags & KAGCUTCHAR_MADE))
            slot->data = c->character;
        else if (KaCutSceneCharacterCreateData)
            KaCutSceneCharacterCreateData(c, slot, cursor);
    }
    return sys;
}

static instKAGCUTLOCATORSYS_s *KaCGutLocatorSysCreateInst(KAGCUTLOCATORSYS_s *ls, void **cursor)
{
    if (!ls || ls->numlocators == 0 || !ls->locators)
        return nullptr;
    instKAGCUTLOCATORSYS_s *sys = GCUT_CARVE(cursor, instKAGCUTLOCATORSYS_s, GCUT_INSTLOCSYS, 1);
    sys->locators = (instKAGCUTLOCATOR_s *)gcut_carve_bytes(cursor, (size_t)GCUT_INSTLOC * ls->numlocators);
    return sys;
}

static instKAGCUTTRIGGERSYS_s *instKaCGutTriggerSysCreate(KAGCUTSCENE_s *def, instKATRIGGERSYS_s *triggers,
                                                          void **cursor)
{
    // The instance keeps no trigger states of its own beyond the keys: it flips bits in the
    // scene's list, so without that list there is nothing to create.
    KAGCUTTRIGGERSYS_s *ts = def->triggerdef;
    if (!ts || ts->numtriggers <= 0 || !ts->triggers || !triggers)
        return nullptr;
    instKAGCUTTRIGGERSYS_s *sys = GCUT_CARVE(cursor, instKAGCUTTRIGGERSYS_s, GCUT_INSTTRIGSYS, 1);
    sys->list = triggers;
    sys->triggers = (instKAGCUTTRIGGER_s *)gcut_carve_bytes(cursor, (size_t)GCUT_INSTTRIG * ts->numtriggers);
    return sys;
}

static void gcut_centre(instKAGCUTSCENE_s *inst, const kamtx_s *m)
{
    // The middle of the bounds, moved by m when one is given, is the point the distance test in
    // instKaGCutSceneClipTest measures from. Without bounds it is the origin, and that test is not
    // reached.
    const KAGCUTBBOX_s *b = inst->def->bounds;
    if (!b) {
        inst->centre = {0.0f, 0.0f, 0.0f};
        return;
    }
    kavec_s c = {(b->min.x + b->max.x) / 2.0f, (b->min.y + b->max.y) / 2.0f, (b->min.z + b->max.z) / 2.0f};
    if (m)
        c = {(c.x * m->m[0] + c.y * m->m[4]) + c.z * m->m[8] + m->m[12],
             (c.x * m->m[1] + c.y * m->m[5]) + c.z * m->m[9] + m->m[13],
             (c.x * m->m[2] + c.y * m->m[6]) + c.z * m->m[10] + m->m[14]};
    inst->centre = c;
}

// Carves the instance and then its systems from the cursor, in the order cameras, rigid objects,
// characters, locators, triggers; a system without contents takes no space and stays null. The new
// instance goes to the head of the list but stands still: it plays after instKaGCutSceneStart, or
// by itself once the autostart flag is set.
instKAGCUTSCENE_s *instKaGCutSceneCreate(KAGCUTSCENE_s *def, kagscn_s *scene, instKATRIGGERSYS_s *triggers,
                                         const char *name, void **cursor)
{
    if (!def)
        return nullptr;
    instKAGCUTSCENE_s *inst = GCUT_CARVE(cursor, instKAGCUTSCENE_s, GCUT_INST, 1);
    inst->prev = nullptr;
    inst->next = active_cutscene_instances;
    if (active_cutscene_instances)
        active_cutscene_instances->prev = inst;
    active_cutscene_instances = inst;
    inst->def = def;
    if (name) {
        strncpy(inst->name, name, sizeof inst->name - 1);
        // strncpy adds no terminator when the name fills the field, so the last byte is set by
        // hand.
        inst->name[sizeof inst->name - 1] = '\0';
    }
    inst->camsys = instKaCGutCamSysCreate(def->camdef, cursor);
    inst->rigidsys = instKaCGutRigidSysCreate(def, scene, cursor);
    inst->charsys = instKaCGutCharSysCreate(def, cursor);
    inst->locatorsys = KaCGutLocatorSysCreateInst(def->locatordef, cursor);
    inst->triggersys = instKaCGutTriggerSysCreate(def, triggers, cursor);
    gcut_centre(inst, nullptr);
    inst->rate = 1.0f;
    inst->flags = 0;
    inst->time = 0.0f;
    return inst;
}

void instKaGCutSceneSetEndCallback(instKAGCUTSCENE_s *inst, KaGCutSceneEndFn fn) { inst->endcallback = fn; }

// ---- start and end ----------------------------------------------------------------

static void instKaGCutCamSysStart(instKAGCUTSCENE_s *inst)
{
    instKAGCUTCAMSYS_s *sys = inst->camsys;
    if (!sys)
        return;
    const KAGCUTCAMSYS_s *cs = inst->def->camdef;
    sys->key = 0;
    // The camera number is signed, so a stored 255 becomes -1, which the update takes as no
    // current camera.
    sys->current = (int8_t)cs->initialcam;
    sys->nexttarget = 0;
    for (uint32_t i = 0; i < cs->numcams; i++) {
        sys->cams[i].flags &= (uint8_t)~INSTKAGCUTCAM_LOOKAT;
        sys->cams[i].target = 0;
    }
}

static void instKaGCutRigidSysStart(instKAGCUTSCENE_s *inst)
{
    if (instKAGCUTRIGIDSYS_s *sys = inst->rigidsys)
        for (uint32_t i = 0; i < inst->def->rigiddef->numrigids; i++)
            sys->rigids[i].key = 0;
}

// Clears the fractions of shots saved up by the debris locators, so a new run does not begin with
// a remainder of the last one.
static void gcut_locators_clear(instKAGCUTSCENE_s *inst)
{
    if (instKAGCUTLOCATORSYS_s *sys = inst->locatorsys)
        for (uint32_t i = 0; i < inst->def->locatordef->numlocators; i++)
            sys->locators[i].accum = 0.0f;
}

static void instKaGCutTriggerSysStart(instKAGCUTSCENE_s *inst)
{
    if (instKAGCUTTRIGGERSYS_s *sys = inst->triggersys)
        for (int32_t i = 0; i < inst->def->triggerdef->numtriggers; i++)
            sys->triggers[i].key = 0;
}

// With every key at 0 the first update passes all steps up to its time again, so visibility,
// camera and triggers are set from the beginning instead of being walked back from the last run.
static void gcut_systems_start(instKAGCUTSCENE_s *inst)
{
    instKaGCutCamSysStart(inst);
    instKaGCutRigidSysStart(inst);
    gcut_locators_clear(inst);
    instKaGCutTriggerSysStart(inst);
}

void instKaGCutSceneStart(instKAGCUTSCENE_s *inst)
{
    inst->time = 1.0f;
    // Clearing the stepped flag makes the next update show time 1.0 as it is, before the rate is
    // added for the first time.
    inst->flags = (inst->flags & ~(uint32_t)(INSTKAGCUT_STEPPED | INSTKAGCUT_PLAYING)) | INSTKAGCUT_PLAYING;
    gcut_systems_start(inst);
}

// ---- locators ---------------------------------------------------------------------

static void gcut_locator_mtx(const KAGCUTLOCATOR_s *l, float time, kamtx_s *out)
{
    gcut_curves_s c;
    if (!gcut_curves(&c, l->anim, 0, time)) {
        *out = l->mtx;
        return;
    }
    gcut_curve_mtx(&c, false, out);
    gcut_static_translate(out, &l->mtx);
}

// Gives the shot rate through `param` and returns non-zero when the locator is on. Without an
// animation both come from the record; with one, channel 6 is the rate and channel 7 the
// visibility. An animation whose first set cannot be read hides the locator and gives a rate of 0.
int KaGCutLocatorIsVisble(const KAGCUTLOCATOR_s *l, float time, float *param)
{
    gcut_curves_s c;
    if (!l->anim) {
        *param = l->rate;
        return (l->flags & KAGCUTLOC_ON) ? 1 : 0;
    }
    if (!gcut_curves(&c, l->anim, 0, time)) {
        *param = 0.0f;
        return 0;
    }
    *param = gcut_curve(&c, 6);
    return om_ee_s32(gcut_curve(&c, 7));
}

// The emission direction of a kind: up and down as they are, the others
// turned by the locator's matrix.
static void gcut_direction(int kind, const kamtx_s *m, kavec_s *out)
{
    // A kind outside 0..8 counts as 0, straight up. The turned kinds use just the upper three rows
    // of the matrix, so the locator's position has no influence on them.
    static const kavec_s dirs[] = {{0, 1, 0}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0},
                                   {0, -1, 0}, {0, 1, 0}, {0, 0, 1},  {0, 0, -1}};
    if (kind < 0 || kind > 8)
        kind = 0;
    kavec_s d = dirs[kind];
    if (kind <= 2) {
        *out = d;
        return;
    }
    *out = {(d.x * m->m[0] + d.y * m->m[4]) + d.z * m->m[8], (d.x * m->m[1] + d.y * m->m[5]) + d.z * m->m[9],
            (d.x * m->m[2] + d.y * m->m[6]) + d.z * m->m[10]};
}

static void instKaGCutDebrisLocatorUpdate(instKAGCUTLOCATORSYS_s *, instKAGCUTLOCATOR_s *state,
                                          KAGCUTLOCATOR_s *l, const KAGCUTLOCATORTYPE_s *type, float time,
                                          const kamtx_s *parent)
{
    // Only the low byte is used, so the -1 of a failed fix-up becomes 255, the value for no
    // effect.
    int effect = (uint16_t)type->index & 0xFF;
    if (effect == GCUT_NO_EFFECT)
        return;
    float rate;
    if (!KaGCutLocatorIsVisble(l, time, &rate))
        return;
    if (rate <= 0.0f) {
        state->accum = 0.0f;
        return;
    }
    // Shots build up in fractions, and the loop below takes off one for each until the sum is 0 or
    // less. At a rate of 0.25 the first call fires one and leaves -0.75, and the next three bring
    // it back to 0 without a shot, which makes one shot every four calls. At 2.5 the calls fire 3
    // and 2 in turn.
    state->accum += rate;
    if (state->accum <= 0.0f)
        return;
    int n = 0;
    do {
        n++;
        state->accum -= 1.0f;
    } while (state->accum > 0.0f);

    kamtx_s m;
    gcut_locator_mtx(l, time, &m);
    // The offset goes in before the parent, so it is measured along the locator's own axes and
    // then moves with the owner.
    if (l->flags & KAGCUTLOC_OFFSET)
        KaMtxPreTranslate(&m, &l->offset);
    if (parent)
        KaMtxMul(&m, &m, parent);
    float point[3] = {m.m[12], m.m[13], m.m[14]};
    kavec_s d;
    gcut_direction(l->kind, &m, &d);
    // The direction becomes two angles. The first is the heading, measured from the X axis because
    // a quarter turn is taken off: (1, 0, 0) gives about 0. The second is the tilt from straight
    // down: 0 for down, about 16384 for level and about 32768 for up.
    int yang = KaAngSub((int)om_sd_mul(om_atan2(d.x, d.z), 10430.378), 0x4000);
    int zang = (int)om_sd_mul(om_atan2(om_sqrt(d.x * d.x + d.z * d.z), -d.y), 10430.378);
    // A finite effect hands back a key, through which the orientation is set afterwards; the other
    // call takes the angles directly.
    if (l->flags & KAGCUTLOC_FINITE) {
        int key = -1;
        AddFiniteShotDebrisEffect(&key, effect, point, n);
        DebrisEmitterOrientation(key, (int16_t)zang, (int16_t)yang);
    } else {
        AddVariableShotDebrisEffect(effect, point, n, (int16_t)zang, (int16_t)yang);
    }
}

void instKaGCutLocatorUpdate(instKAGCUTSCENE_s *inst, instKAGCUTLOCATORSYS_s *locsys, instKAGCUTLOCATOR_s *state,
                             KAGCUTLOCATOR_s *l, float time, const kamtx_s *parent)
{
    const KAGCUTLOCATORSYS_s *ls = inst->def->locatordef;
    // The type number comes from the file, so it is held against the table before it is used.
    if (!ls || !ls->types || l->type >= ls->numtypes)
        return;
    const KAGCUTLOCATORTYPE_s *type = &ls->types[l->type];
    if (type->flags & KAGCUTLOCTYPE_DEBRIS) {
        instKaGCutDebrisLocatorUpdate(locsys, state, l, type, time, parent);
    } else if (type->flags & KAGCUTLOCTYPE_FUNCTION) {
        if (type->index < 0 || !locatorfns)
            return;
        // The row was found in this table at fix-up; a table swapped for a
        // shorter one since has no such row.
        for (int k = 0; k <= type->index; k++)
            if (!locatorfns[k].name)
                return;
        if (locatorfns[type->index].func)
            locatorfns[type->index].func(inst, locsys, state, l, time, parent);
    }
}

// The locators a rigid object or a character owns, with its matrix.
static void gcut_owned_locators(instKAGCUTSCENE_s *inst, uint8_t first, uint8_t count, float time,
                                const kamtx_s *parent)
{
    instKAGCUTLOCATORSYS_s *sys = inst->locatorsys;
    const KAGCUTLOCATORSYS_s *ls = inst->def->locatordef;
    if (!sys || first == GCUT_NO_LOCATOR || count == 0 || (uint32_t)first + count > ls->numlocators)
        return;
    // `parent` is the owner's finished matrix with the placement of the instance already in it, so
    // it must not be multiplied in again.
    for (uint32_t i = first; i < (uint32_t)first + count; i++)
        instKaGCutLocatorUpdate(inst, sys, &sys->locators[i], &ls->locators[i], time, parent);
}

static void instKaGCutLocatorSysUpdate(instKAGCUTSCENE_s *inst, float time)
{
    instKAGCUTLOCATORSYS_s *sys = inst->locatorsys;
    KAGCUTLOCATORSYS_s *ls = inst->def->locatordef;
    const kamtx_s *parent = gcut_placed(inst) ? &inst->mtx : nullptr;
    // Just the free locators run here. Those flagged as belonging to a rigid object or a character
    // are left to their owner, which supplies its own matrix; gcut_rigids does so for the rigid
    // objects. Running them here too would emit twice.
    for (uint32_t i = 0; i < ls->numlocators; i++)
        if ((ls->locators[i].flags & (KAGCUTLOC_RIGID | KAGCUTLOC_CHAR)) == 0)
            instKaGCutLocatorUpdate(inst, sys, &sys->locators[i], &ls->locators[i], time, parent);
}

// ---- cameras ----------------------------------------------------------------------

static void gcut_target_camera(instKAGCUTCAMSYS_s *sys, const KAGCUTCAMSYS_s *cs, int target)
{
    // A target names a slot, and slotcams says which camera fills it. That camera turns to this
    // target from now on, in place of an earlier one; a slot or camera number out of range leaves
    // the cameras as they were.
    int slot = sys->targets[target].slot;
    if (slot < 0 || slot >= KAGCUT_TARGET_SLOTS)
        return;
    uint8_t cam = cs->slotcams[slot];
    if (cam >= cs->numcams)
        return;
    sys->cams[cam].flags |= INSTKAGCUTCAM_LOOKAT;
    sys->cams[cam].target = (uint8_t)target;
}

static void instKaGCutCamSysUpdate(instKAGCUTSCENE_s *inst, float time)
{
    instKAGCUTCAMSYS_s *sys = inst->camsys;
    const KAGCUTCAMSYS_s *cs = inst->def->camdef;
    uint8_t value;
    if (StateAnimEvaluate(cs->camchanges, time, &sys->key, &value)) {
        sys->current = (int8_t)value;
        // Called when a camera step was crossed, so a cut to another camera is told apart from the
        // movement of one camera.
        om_interp_snap();
    }
    if (sys->targets) {
        int count = sys->numtargets < sys->maxtargets ? sys->numtargets : sys->maxtargets;
        // The target list can have become shorter since the last update, so the position in it is
        // cut to the present count before it is used as an index.
        if (sys->nexttarget > count)
            sys->nexttarget = (uint8_t)count;
        // The targets have to be sorted by start time, because the walk stops at the first one
        // that has not begun.
        while (sys->nexttarget < count && time >= sys->targets[sys->nexttarget].start) {
            gcut_target_camera(sys, cs, sys->nexttarget);
            sys->nexttarget++;
        }
        while (sys->nexttarget > 0 && time < sys->targets[sys->nexttarget - 1].start) {
            sys->nexttarget--;
            gcut_target_camera(sys, cs, sys->nexttarget);
        }
    }
    // Without a current camera the matrix and its flag stay untouched, so this instance has no say
    // over the view.
    if (sys->current < 0)
        return;
    if ((uint32_t)sys->current >= cs->numcams)
        KaErrorProlog(GCUTSCN_C, __LINE__)("instKaGCutCamSysUpdate: internal error");
    const KAGCUTCAM_s *cam = &cs->cutcams[sys->current];
    gcut_curves_s c;
    if ((cam->flags & KAGCUTCAM_ANIMATED) && gcut_curves(&c, cs->camanim, cam->curveset, time))
        gcut_curve_mtx(&c, true, &cutscenecammtx);
    else
        cutscenecammtx = cam->mtx;
    // The camera is animated in the cutscene's own space; a placed instance moves it to where the
    // scene was set down.
    if (gcut_placed(inst))
        KaMtxMul(&cutscenecammtx, &cutscenecammtx, &inst->mtx);
    set_cutscenecammtx = 1;

    instKAGCUTCAM_s *ic = &sys->cams[sys->current];
    if (!(ic->flags & INSTKAGCUTCAM_LOOKAT) || !sys->targets || ic->target >= sys->numtargets ||
        ic->target >= sys->maxtargets)
        return;
    const KAGCUTCAMTGT_s *t = &sys->targets[ic->target];
    // The sign of the duration gives the direction: positive turns towards the object and then
    // holds it, negative turns back from it. With a start of 10 and a duration of -2, time 11
    // gives h = 0.5, and at time 12 the look-at flag is cleared.
    float d = t->duration < 0.0f ? -t->duration : t->duration;
    bool away = t->duration < 0.0f;
    if (away && time >= t->start + d) {
        ic->flags &= (uint8_t)~INSTKAGCUTCAM_LOOKAT;
        return;
    }
    if (!t->object)
        return;
    float h;
    // A duration of 0.01 or less counts as no blend, which also avoids dividing by zero: the
    // camera faces the object at once, or has already left it.
    if (d > 0.01f) {
        float l = (time - t->start) / d;
        // Beyond the blend the camera holds the nearer end.
        if (l < 0.0f)
            l = 0.0f;
        if (l > 1.0f)
            l = 1.0f;
        h = away ? 1.0f - l : l;
    } else {
        h = away ? 0.0f : 1.0f;
    }
    kamtx_s look = cutscenecammtx;
    KaMtxLookAtZ(&look, t->object);
    kaquat_s qa, qb, q;
    KaMtxToQuat(&cutscenecammtx, &qa);
    KaMtxToQuat(&look, &qb);
    KaQuatSlerp(&q, &qa, &qb, h);
    // Just the rotation is blended. The position is saved here because the conversion back from
    // the quaternion writes the matrix anew, and it is restored below.
    kavec_s pos = {cutscenecammtx.m[12], cutscenecammtx.m[13], cutscenecammtx.m[14]};
    KaQuatToMtx(&q, &cutscenecammtx);
    cutscenecammtx.m[12] = pos.x;
    cutscenecammtx.m[13] = pos.y;
    cutscenecammtx.m[14] = pos.z;
}

// ---- rigid objects ----------------------------------------------------------------

static void KaGCutRigidCalcMtx(const KAGCUTRIGID_s *r, float time, kamtx_s *out)
{
    gcut_curves_s c;
    if (!gcut_curves(&c, r->anim, 0, time)) {
        *out = r->mtx;
        return;
    }
    gcut_curve_mtx(&c, true, out);
    gcut_static_translate(out, &r->mtx);
}

// The scene instance a bound rigid object moves, or null.
static kainstance_s *gcut_rigid_instance(const instKAGCUTRIGID_s *ir)
{
    return ir->obj.special ? ir->obj.special->instance : nullptr;
}

// The visibility step: 1 when the object is shown.
static int gcut_rigid_visible(const KAGCUTRIGID_s *r, instKAGCUTRIGID_s *ir, kainstance_s *in, float time)
{
    uint8_t value;
    // The state lives in the scene instance's enabled bit, which holds between steps. For an
    // object without a visibility animation, the bit stays as the scene has it.
    if (StateAnimEvaluate(r->visibiltyanim, time, &ir->key, &value)) {
        if (value)
            in->flags.bits |= KAINST_ENABLED;
        else
            in->flags.bits &= ~(uint32_t)KAINST_ENABLED;
    }
    return (in->flags.bits & KAINST_ENABLED) != 0;
}

static void gcut_rigid_mtx(const instKAGCUTSCENE_s *inst, const KAGCUTRIGID_s *r, float time, kamtx_s *m)
{
    KaGCutRigidCalcMtx(r, time, m);
    if (gcut_placed(inst))
        KaMtxMul(m, m, &inst->mtx);
}

// The update and end passes move scene instances, and the render pass hands matrices to the
// collision check instead. The end pass sets the last pose without running the locators again.
enum { GCUT_RIGID_UPDATE, GCUT_RIGID_RENDER, GCUT_RIGID_END };

static void gcut_rigids(instKAGCUTSCENE_s *inst, float time, int pass)
{
    KAGCUTRIGIDSYS_s *rs = inst->def->rigiddef;
    // The collision flag decides which pass an object belongs to: with it the object is handled at
    // render, without it at update and end. An unbound object matches neither value.
    uint8_t want = pass == GCUT_RIGID_RENDER ? (KAGCUTRIGID_BOUND | KAGCUTRIGID_COLLISION) : KAGCUTRIGID_BOUND;
    for (uint32_t i = 0; i < rs->numrigids; i++) {
        KAGCUTRIGID_s *r = &rs->rigids[i];
        instKAGCUTRIGID_s *ir = &inst->rigidsys->rigids[i];
        kainstance_s *in = gcut_rigid_instance(ir);
        if ((r->flags & (KAGCUTRIGID_BOUND | KAGCUTRIGID_COLLISION)) != want || !in)
            continue;
        if (!gcut_rigid_visible(r, ir, in, time))
            continue;
        kamtx_s m;
        gcut_rigid_mtx(inst, r, time, &m);
        if (pass == GCUT_RIGID_RENDER) {
            if (KaCutSceneRigidCollisionCheck)
                KaCutSceneRigidCollisionCheck(r, &m);
        } else {
            in->mtx = m;
        }
        if (pass != GCUT_RIGID_END)
            gcut_owned_locators(inst, r->firstlocator, r->numlocators, time, &m);
    }
}

// ---- triggers ---------------------------------------------------------------------

static void instKaGCutTriggerSysUpdate(instKAGCUTSCENE_s *inst, float time)
{
    instKAGCUTTRIGGERSYS_s *sys = inst->triggersys;
    const KAGCUTTRIGGERSYS_s *ts = inst->def->triggerdef;
    int32_t n = gcut_scene_trigger_count(sys->list);
    for (int32_t i = 0; i < ts->numtriggers; i++) {
        const KAGCUTTRIGGER_s *t = &ts->triggers[i];
        uint8_t value;
        // The steps are evaluated before the index is checked, so the key keeps up with the time
        // even for a trigger that cannot be reached.
        if (!t->enableflag1anim || !StateAnimEvaluate(t->enableflag1anim, time, &sys->triggers[i].key, &value))
            continue;
        if (t->index < 0 || t->index >= n || !sys->list->itriggers)
            continue;
        instKATRIGGER_s *entry = &sys->list->itriggers[t->index];
        // Bit 0 alone is changed, and the other bits of `enable` keep their values. It is written
        // when a step is crossed, not on each update, so a change made elsewhere stands until the
        // next step.
        if (value)
            entry->enable |= 0x01;
        else
            entry->enable &= (uint8_t)~0x01;
    }
}

// ---- the per-frame pair -------------------------------------------------------------

static void instKaGCutSceneClipTest(instKAGCUTSCENE_s *inst)
{
    // Starts from visible and takes that away when a test fails, so a cutscene without bounds is
    // never culled. Each test has to be asked for by its flag. The distance is compared squared,
    // so radius2 has to be a squared radius.
    inst->flags |= INSTKAGCUT_VISIBLE;
    const KAGCUTBBOX_s *b = inst->def->bounds;
    if (!b)
        return;
    if ((inst->flags & INSTKAGCUT_CULLDIST) && KaCameraDistSqr(&inst->centre) > inst->radius2) {
        inst->flags &= ~(uint32_t)INSTKAGCUT_VISIBLE;
        return;
    }
    if ((inst->flags & INSTKAGCUT_CULLVIEW) &&
        KaCameraClipTestExtents(&b->min, &b->max, gcut_placed(inst) ? &inst->mtx : &kamtx_identity) == 0)
        inst->flags &= ~(uint32_t)INSTKAGCUT_VISIBLE;
}

static void gcut_systems_update(instKAGCUTSCENE_s *inst)
{
    if (do_cameras && inst->camsys)
        instKaGCutCamSysUpdate(inst, inst->time);
    if (inst->triggersys)
        instKaGCutTriggerSysUpdate(inst, inst->time);
    if (do_rigids && inst->rigidsys)
        gcut_rigids(inst, inst->time, GCUT_RIGID_UPDATE);
}

// The overshoot a restart or the next part carries: none when the time ran
// past a whole further length.
static float gcut_overshoot(const instKAGCUTSCENE_s *inst, float end)
{
    // With a length of 100, a time of 102.5 against an end of 100 carries 2.5 over. A time of 205
    // would leave 105, more than a whole length, so nothing is carried.
    float over = inst->time - end;
    return over > inst->def->length ? 0.0f : over;
}

static void instKaGCutSceneUpdate(instKAGCUTSCENE_s *inst, int paused)
{
    if (inst->flags & INSTKAGCUT_DISABLED)
        return;
    // The stepped flag stays set after the end, so an instance starts itself once and does not
    // begin again after it has finished.
    if ((inst->flags & INSTKAGCUT_AUTOSTART) && !(inst->flags & INSTKAGCUT_STEPPED)) {
        inst->time = 1.0f;
        inst->flags |= INSTKAGCUT_PLAYING;
        gcut_systems_start(inst);
    }
    if (!(inst->flags & INSTKAGCUT_PLAYING))
        return;
    instKaGCutSceneClipTest(inst);
    // An instance that is culled also stands still: its time is not advanced, and it goes on from
    // the same place when it comes back into view.
    if (!(inst->flags & INSTKAGCUT_VISIBLE))
        return;
    // The first update after a start shows time 1.0 without adding the rate, so the opening frame
    // is not skipped.
    if (!(inst->flags & INSTKAGCUT_STEPPED)) {
        inst->flags |= INSTKAGCUT_STEPPED;
    } else if (!paused) {
        inst->time += inst->rate;
        // A negative rate runs the scene backwards as far as its first frame and holds it there.
        if (inst->time < 1.0f)
            inst->time = 1.0f;
        // This is the length apart from rounding: adding 1 and taking it off again drops bits too
        // fine for a float of that size.
        float end = (inst->def->length + 1.0f) - 1.0f;
        if (inst->time >= end) {
            if (KaGCutSceneEndFn fn = inst->endcallback) {
                // Cleared before the call, so it runs once, and the callback may register a new
                // one for the next end.
                inst->endcallback = nullptr;
                fn(inst);
            }
            if (instKAGCUTSCENE_s *next = inst->chain) {
                // The overshoot is taken before instKaGCutSceneEnd, which sets the time to its own
                // final value. The next part then starts in the same update, moved on by that
                // amount.
                float over = gcut_overshoot(inst, end);
                instKaGCutSceneEnd(inst);
                instKaGCutSceneStart(next);
                next->time += over;
                // The next part has had its first step with the overshoot, so it is marked as
                // stepped. The updated flag set below keeps the list walk from advancing it a
                // second time in this frame.
                next->flags |= INSTKAGCUT_STEPPED;
                instKaGCutSceneClipTest(next);
                next->flags |= INSTKAGCUT_UPDATED;
                inst->chain = nullptr;
                return;
            }
            if (inst->flags & INSTKAGCUT_LOOP) {
                float over = gcut_overshoot(inst, end);
                instKaGCutSceneStart(inst);
                inst->time += over;
                inst->flags |= INSTKAGCUT_STEPPED;
            } else {
                instKaGCutSceneEnd(inst);
            }
        }
    }
    // This also runs right after an end without a loop, at the final time of length + 1, so camera
    // and trigger steps at the very end still take effect.
    gcut_systems_update(inst);
}

void KaGCutSceneSysUpdate(int paused)
{
    for (instKAGCUTSCENE_s *inst = active_cutscene_instances; inst; inst = inst->next) {
        // The mark is taken off by KaGCutSceneSysRender, so a second update without a render in
        // between does nothing. `next` is read after the update, which means that an end callback
        // has to leave this instance in the list.
        if (inst->flags & INSTKAGCUT_UPDATED)
            continue;
        instKaGCutSceneUpdate(inst, paused);
        inst->flags |= INSTKAGCUT_UPDATED;
    }
}

// The caller has checked that the render callback and the character system exist. A character
// without data has nothing to draw and is passed over.
static void gcut_chars_render(instKAGCUTSCENE_s *inst, float time)
{
    KAGCUTCHARSYS_s *cs = inst->def->chardef;
    for (uint32_t i = 0; i < cs->numchars; i++)
        if (inst->charsys->chars[i].data)
            KaCutSceneCharacterRender(inst, inst->def, &inst->charsys->chars[i], &cs->chars[i], time);
}

void KaGCutSceneSysRender(void)
{
    for (instKAGCUTSCENE_s *inst = active_cutscene_instances; inst; inst = inst->next) {
        // All three flags are tested at once: visible and playing have to be set and disabled has
        // to be clear.
        if ((inst->flags & (INSTKAGCUT_DISABLED | INSTKAGCUT_VISIBLE | INSTKAGCUT_PLAYING)) ==
            (INSTKAGCUT_VISIBLE | INSTKAGCUT_PLAYING)) {
            if (do_rigids && inst->rigidsys)
                gcut_rigids(inst, inst->time, GCUT_RIGID_RENDER);
            if (do_chars && inst->charsys && KaCutSceneCharacterRender)
                gcut_chars_render(inst, inst->time);
            if (do_locator && inst->locatorsys)
                instKaGCutLocatorSysUpdate(inst, inst->time);
        }
        // Taken off every instance, drawn or not; one that kept it would be left out of the next
        // update.
        inst->flags &= ~(uint32_t)INSTKAGCUT_UPDATED;
    }
}

void instKaGCutSceneEnd(instKAGCUTSCENE_s *inst)
{
    // The time is moved past the last frame first, because the rigid objects and characters below
    // are evaluated at it and so take their final pose and visibility.
    inst->time = inst->def->length + 1.0f;
    inst->flags &= ~(uint32_t)INSTKAGCUT_PLAYING;
    if (inst->rigidsys)
        gcut_rigids(inst, inst->time, GCUT_RIGID_END);
    if (instKAGCUTCHARSYS_s *sys = inst->charsys) {
        KAGCUTCHARSYS_s *cs = inst->def->chardef;
        for (uint32_t i = 0; i < cs->numchars; i++) {
            // Characters that the cutscene shares with the definition are drawn once more at the
            // final time and then released. Those with the MADE flag and those without data take
            // no part in this.
            if (!sys->chars[i].data || (cs->chars[i].flags & KAGCUTCHAR_MADE))
                continue;
            if (KaCutSceneCharacterRender)
                KaCutSceneCharacterRender(inst, inst->def, &sys->chars[i], &cs->chars[i], inst->time);
            if (KaCutSceneCharacterRelease)
                KaCutSceneCharacterRelease(&sys->chars[i]);
        }
    }
    gcut_locators_clear(inst);
}

// Ends a running scene first, so that its shared characters are released, and then takes the
// instance off the list. No memory is given back, since the instance was carved from the caller's
// buffer.
void instKaGCutSceneDestroy(instKAGCUTSCENE_s *inst)
{
    if (inst->flags & INSTKAGCUT_PLAYING)
        instKaGCutSceneEnd(inst);
    // The head moves just when it is this instance. One that is no longer in the list, with both
    // links null, therefore leaves the list alone.
    if (inst->prev)
        inst->prev->next = inst->next;
    else if (active_cutscene_instances == inst)
        active_cutscene_instances = inst->next;
    if (inst->next)
        inst->next->prev = inst->prev;
    inst->next = inst->prev = nullptr;
}

// ---- characters -------------------------------------------------------------------

int KaGCutCharAnimProcess(KAGCUTCHAR_s *ch, float time, kamtx_s *mtx, int *visible, uint8_t *extrabyte,
                          float *extravalue, float *extravalue2)
{
    gcut_curves_s c;
    // Without a usable animation every output comes from the record, including the matrix, and
    // also for a hidden character.
    if (!gcut_curves(&c, ch->char_anim, 0, time)) {
        *visible = (ch->flags & KAGCUTCHAR_VISIBLE) ? 1 : 0;
        *extrabyte = ch->extrabyte;
        *mtx = ch->mtx;
        *extravalue = ch->extravalue;
        *extravalue2 = (float)ch->extrabyte2;
        return *visible;
    }
    // The number of curves says which values are animated: channel 6 is the visibility, 7 the
    // extra byte, 8 the second extra value and 9 the first. With 8 curves, the visibility and the
    // extra byte come from the animation and both extra values from the record.
    int n = gcut_ncurves(&c);
    *visible = n >= 7 ? om_ee_s32(gcut_curve(&c, 6)) : ((ch->flags & KAGCUTCHAR_VISIBLE) ? 1 : 0);
    if (n >= 8) {
        // A negative value cannot be held in the byte and is stored as 255.
        float b = gcut_curve(&c, 7);
        *extrabyte = b < 0.0f ? 255 : (uint8_t)om_ee_s32(b);
    } else {
        *extrabyte = ch->extrabyte;
    }
    // For a hidden character the matrix and both extra values are not written, so the caller has
    // to look at the result before using them.
    if (!*visible)
        return 0;
    // No scale is applied, as channel 6 and up have other meanings here. Unlike for rigid objects,
    // the position of the static matrix is not added: the curves place the character by
    // themselves.
    gcut_curve_mtx(&c, false, mtx);
    *extravalue = n >= 10 ? gcut_curve(&c, 9) : ch->extravalue;
    *extravalue2 = n >= 9 ? gcut_curve(&c, 8) : (float)ch->extrabyte2;
    return 1;
}
