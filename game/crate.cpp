// Crates: the level's crate file, the node list and the flat arrays rebuilt
// from it, and the column and ray queries that collisions, the camera and
// the crate update ask of the stacks.
#include "game/crate.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/camera.h"
#include "game/cloudfx.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/mask.h"
#include "game/game_obj.h"
#include "game/glass.h"
#include "game/grobo.h"
#include "game/listman.h"
#include "game/sfx.h"
#include "game/main.h"
#include "game/move.h"
#include "game/panel.h"
#include "game/target.h"
#include "game/transp.h"
#include "game/award.h"
#include "game/vehicle.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "kacore/kafile.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/render/om_key.h"

// Keeps a level's crates in two forms: a linked list of nodes, and flat arrays of groups and cubes
// that the hit tests, the update and the drawing walk. ReadCrateData fills the arrays,
// ReadInCrateData makes the list from them, and ConvertCrateData rebuilds the arrays from the
// list. ResetCrates must then run, because it works out positions, floors, rail places and flags
// that UpdateCrates, CrateCollisions and DrawCrates read. Breaking a crate goes through CrateOff,
// which clears its on flag and hands out its contents. Hit and ray tests leave their findings in
// temp_ globals, to be read before the next test overwrites them.
crategroup_s CrateGroup[CRATE_GROUPS];
cratecube_s Crate[CRATES];
int32_t CRATEGROUPCOUNT;
int32_t CRATECOUNT;
int32_t num_crates_used;
kalst_s *crates;
// The group, crate and type found by the last InCrate or HitCrateBalloons; HitCrates reads them
// straight after its test. A switch that fires also writes the first two, to name itself as the
// source of the chain blast.
crategroup_s *temp_pGroup;
cratecube_s *temp_pCrate;
int32_t temp_face;
int32_t temp_crate_type;
// The balloon's centre is 2.65 above the underside of its crate; its radius is added to that of
// the body tested in HitCrateBalloons.
float CRATEBALLOONOFFSET = 2.65f;
float CRATEBALLOONRADIUS = 1.1f;
// Upward speed per tick given to the crates above a broken one. Against a gravity of 0.0072 a tick
// it lasts eight ticks and lifts a free crate about 0.23 units, less than half its height.
float CRATEHOPSPEED = 0.054f;

cratetypedata_s CrateTypeData[CRATE_SAVED_TYPES];
// A ring of explosions: iBOXEXP is the next slot to write, and a slot whose countdown is 0 is
// idle.
boxexp_s BoxExpList[CRATE_EXPLOSIONS];
int32_t iBOXEXP;
int32_t CRATEEXPLOSIONFRAMES = 50;

crate_s MarkerCrate, FlashCrate, LockCrate, HighlightCrate;
crate_s *marker_crate, *flash_crate, *lock_crate, *highlight_crate, *locked_crate;
crate_s *triggerorigin_crate, *triggerdest_crate, *highlighted_crate;
int32_t current_selected_crate;

// Indexed by kind, so a row's place must equal its number. InitCrates fills the scene object by
// name; the last column is the character whose model and animations the kind uses, -1 for none.
crateeditor_s crate_list[CRATE_KINDS] = {
    {{}, 0, "wireframe_crate", -1},
    {{}, 1, "crate", -1},
    {{}, 2, "tarko_crate", -1},
    {{}, 3, "yzmira_crate", 74},
    {{}, 4, "uparrow_crate", 72},
    {{}, 5, "question_crate", -1},
    {{}, 6, "bouncy_crate", 71},
    {{}, 7, "checkpoint_crate", 75},
    {{}, 8, "changer_crate", -1},
    {{}, 9, "tnt_crate", -1},
    {{}, 10, "time1_crate", -1},
    {{}, 11, "time2_crate", -1},
    {{}, 12, "time3_crate", -1},
    {{}, 13, "uparrow_steel_crate", 73},
    {{}, 14, "exclamation_crate", 76},
    {{}, 15, "steel_crate", -1},
    {{}, 16, "nitro_crate", -1},
    {{}, 17, "nitro_exploder_crate", 77},
    {{}, 18, "proximity_crate", -1},
    {{}, 19, "reinforced_crate", 78},
    {{}, 20, "invisibility_crate", -1},
    {{}, 21, "crate_open", -1},
    {{}, 22, "tnt3_crate", -1},
    {{}, 23, "tnt2_crate", -1},
    {{}, 24, "tnt1_crate", -1},
    {{}, 25, "pemi_crate", -1},
    {{}, 26, "construction1", -1},
    {{}, 27, "construction3", -1},
    {{}, 28, "construction2", -1},
};

namespace {

// Stands for no ground and no crate found. It is compared for equality, so a height that holds it
// has to be passed on unchanged, without arithmetic.
const float NO_HEIGHT = 2000000.0f;
const float CRATE_SIZE = 0.5f;
// In a cube record origin is the low corner of the cell, while pos has the cell's middle in x and
// z and its underside in y. A list node's pos is the middle on all three axes. Half a crate
// converts between them.
const float CRATE_HALF = 0.25f;

// The editor's marker kinds.
enum { MARKER_KIND = 26, LOCK_KIND = 27, HIGHLIGHT_KIND = 28 };

// The crate file is read whole into this buffer of its own before the level
// load goes on; it is as large as the scratch room the console read it into.
enum { CRATE_FILE_ROOM = MAIN_CHASES * 30024 };
uint8_t crate_file[CRATE_FILE_ROOM];

// A type layer as the crate code reads it: 255 (none) is -1.
int layer(uint8_t t) { return (int8_t)t; }

// The crate's type before the countdown faces are folded into the TNT: the
// time-trial layer in a time trial, a play-time change over an empty base,
// and the shown type in place of either.
int acted_type(const cratecube_s *c)
{
    // A lit TNT has base 9, no newtype and a showtype of 22 to 24, and yields its countdown face.
    // A changer showing a plain crate yields 1, but in a time trial it yields its base 8, since
    // there showtype counts just for a TNT base.
    int base = layer(TimeTrial ? c->type[1] : c->type[0]);
    if (base == 0 && c->newtype >= 0)
        base = c->newtype;
    if (c->newtype < 0)
        return c->showtype >= 0 && (!TimeTrial || base == 9) ? c->showtype : base;
    // A lasting change beats the base layer. Outside time trials a shown type still covers it,
    // which is how a changer locked as TNT can show its countdown.
    return c->showtype >= 0 && !TimeTrial ? c->showtype : c->newtype;
}

// Present and solid: wireframe and typeless crates take no part in the
// stack and ray queries.
bool solid(const cratecube_s *c)
{
    if (!c->on)
        return false;
    int t = acted_type(c);
    return t != 0 && t != -1;
}

// The cell numbers are counted from the group's own corner, so the comparison means something just
// for two crates of one group.
bool same_column(const cratecube_s *a, const cratecube_s *b) { return a->ix == b->ix && a->iz == b->iz; }

cratecube_s *group_begin(const crategroup_s *g) { return &Crate[g->first]; }
// One past the last crate; for a group of no crates it equals group_begin and the loops over the
// group do not run.
cratecube_s *group_end(const crategroup_s *g) { return &Crate[g->first + g->count]; }

// A world point in the group's frame; y stays the world's.
kavec_s to_group(const crategroup_s *g, const kavec_s *p)
{
    // Taking away the group's corner and turning by the opposite angle undoes the group's own
    // turn. In this frame crates line up with the axes and cell ix runs from ix * 0.5, which lets
    // the tests below compare plain ranges.
    kavec_s d = {p->x - g->pos.x, p->y, p->z - g->pos.z};
    KaVecRotateY(&d, &d, -(int)g->angle);
    return d;
}

bool in_square(const cratecube_s *c, float x, float z)
{
    // Cell 3 covers 1.5 to 2.0. Both edges count, so a point on the line between two neighbouring
    // crates is over both.
    float x0 = c->ix * CRATE_SIZE, z0 = c->iz * CRATE_SIZE;
    return x >= x0 && x <= x0 + CRATE_SIZE && z >= z0 && z <= z0 + CRATE_SIZE;
}

bool box_holds(const crategroup_s *g, float x, float z)
{
    // A cheap test in world space that spares the turn into the group's frame; height is left to
    // the callers.
    return x >= g->min.x && x <= g->max.x && z >= g->min.z && z <= g->max.z;
}

// --- the crate file --------------------------------------------------------

// A bounded walk over the file's bytes: a record that does not fit stops the
// game with the file, the field and the place named, never a read past it.
struct crt_reader_s {
    const uint8_t *bytes;
    int size;
    int at;
    const char *path;
};

[[noreturn]] void crt_refuse(const crt_reader_s *r, const char *what)
{
    char text[OM_GAME_ERROR_SIZE];
    snprintf(text, sizeof text, "crate file %s: %s", r->path, what);
    om_game_fatal(text);
}

void crt_need(crt_reader_s *r, int bytes, const char *field, int group, int crate)
{
    // The read helpers below do not check the bounds themselves, so this has to come before them
    // with at least as many bytes as they will take. Comparing what is left, rather than adding to
    // the position, cannot overflow.
    if (r->size - r->at >= bytes)
        return;
    char what[160];
    // A group or crate of -1 means the field belongs to no group or to no crate, and picks the
    // matching wording.
    if (group < 0)
        snprintf(what, sizeof what, "the %s at byte %d passes the end of the file (%d bytes)", field, r->at, r->size);
    else if (crate < 0)
        snprintf(what, sizeof what, "the %s of group %d at byte %d passes the end of the file (%d bytes)", field,
                 group, r->at, r->size);
    else
        snprintf(what, sizeof what, "the %s of group %d, crate %d at byte %d passes the end of the file (%d bytes)",
                 field, group, crate, r->at, r->size);
    crt_refuse(r, what);
}

uint32_t crt_u32(crt_reader_s *r)
{
    const uint8_t *p = r->bytes + r->at;
    r->at += 4;
    // Put together byte by byte, lowest first, so neither the host's byte order nor the alignment
    // of the position matters.
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int16_t crt_s16(crt_reader_s *r)
{
    const uint8_t *p = r->bytes + r->at;
    r->at += 2;
    // The cast brings the sign back: bytes FF FF give 65535 and then -1, the value that stands for
    // no trigger.
    return (int16_t)(p[0] | p[1] << 8);
}

float crt_f32(crt_reader_s *r)
{
    uint32_t u = crt_u32(r);
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

int crt_u8(crt_reader_s *r) { return r->bytes[r->at++]; }

// Bytes of one crate record by file version.
int crt_record_size(int version)
{
    // Must match what crt_read_crate takes, since one check of this size covers the whole record.
    // It comes to 35 bytes, 38 from version 3 with three more type layers, and 40 from version 4
    // with the trigger.
    int size = 4 * 4 + 3 * 2 + 1 + 6 * 2;
    if (version >= 3)
        size += 3;
    if (version >= 4)
        size += 2;
    return size;
}

void crt_read_crate(crt_reader_s *r, int version, cratecube_s *c)
{
    // The order of these reads is the order of the fields in the file; moving one would shift the
    // fields after it.
    c->origin.x = crt_f32(r);
    c->origin.y = crt_f32(r);
    c->origin.z = crt_f32(r);
    c->floory = crt_f32(r);
    c->ix = crt_s16(r);
    c->iy = crt_s16(r);
    c->iz = crt_s16(r);
    c->type[0] = (uint8_t)crt_u8(r);
    // Files before version 3 hold one type layer, so the other three are marked as absent and
    // first_pass later copies the base into the time-trial layer.
    for (int l = 1; l < 4; l++)
        c->type[l] = version >= 3 ? (uint8_t)crt_u8(r) : (uint8_t)CRATE_NOTYPE;
    for (int n = 0; n < 6; n++)
        c->nbr[n] = crt_s16(r);
    c->itrigger = version >= 4 ? crt_s16(r) : (int16_t)-1;
    c->on = 1;
    c->timer = 0.0f;
}

// The records the groups cover: a file's groups need not start at 0 nor
// follow each other, so the count of crates is not where they end.
int records_used(void)
{
    // A group with first 10 and count 5 ends at 15 even when it is the file's only group and
    // CRATECOUNT is 5.
    int end = 0;
    for (int g = 0; g < CRATEGROUPCOUNT; g++)
        if (CrateGroup[g].first + CrateGroup[g].count > end)
            end = CrateGroup[g].first + CrateGroup[g].count;
    return end < CRATES ? end : CRATES;
}

void swap_records(int i, int j)
{
    cratecube_s t = Crate[i];
    Crate[i] = Crate[j];
    Crate[j] = t;
    // Triggers are stored as record numbers, so they have to follow the two records. After
    // swapping 2 and 5, a crate triggered by 2 is now triggered by 5, and the other way round;
    // without this it would answer to a different crate. The scan covers the other groups too, as
    // a trigger may lie outside its crate's group.
    const int n = records_used();
    for (int k = 0; k < n; k++) {
        if (Crate[k].itrigger == i)
            Crate[k].itrigger = (int16_t)j;
        else if (Crate[k].itrigger == j)
            Crate[k].itrigger = (int16_t)i;
    }
}

void grow_box(crategroup_s *g, const kavec_s *p)
{
    // Widens the box just enough to take in the point. The box must already hold a first point,
    // which the callers set by assigning min and max together.
    if (p->x < g->min.x)
        g->min.x = p->x;
    if (p->y < g->min.y)
        g->min.y = p->y;
    if (p->z < g->min.z)
        g->min.z = p->z;
    if (p->x > g->max.x)
        g->max.x = p->x;
    if (p->y > g->max.y)
        g->max.y = p->y;
    if (p->z > g->max.z)
        g->max.z = p->z;
}

// The box was grown from crate centres. The corner of a turned crate lies up to 0.25 * 1.414,
// about 0.354, from its centre on the ground, so half a unit on each side covers a crate at
// whatever angle.
void widen_box(crategroup_s *g)
{
    g->min.x -= CRATE_SIZE;
    g->min.y -= CRATE_SIZE;
    g->min.z -= CRATE_SIZE;
    g->max.x += CRATE_SIZE;
    g->max.y += CRATE_SIZE;
    g->max.z += CRATE_SIZE;
}

kavec_s turned(float x, float y, float z, int angle)
{
    // Turns an offset about the vertical axis, 65536 to a full circle. It is used for the
    // half-cell steps between a crate's corner and its middle, which must turn with the group.
    kavec_s v = {x, y, z};
    KaVecRotateY(&v, &v, angle);
    return v;
}

kavec_s plus(const kavec_s &a, const kavec_s &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A null node starts the walk at the head of the list, and a null result ends it.
crate_s *next_node(crate_s *node) { return (crate_s *)KaLstGetNext(crates, node); }

} // namespace

// The file is trusted for nothing: every count is checked before it sizes a
// loop or places a record, and a file that breaks one stops the game with a
// message naming the file and the field rather than writing past the arrays.
int ReadCrateData(void)
{
    // Cleared before the early returns, so that a level without a usable file counts no crates. A
    // missing or empty file, or a version above CRATE_FILE_VERSION, returns 0; a malformed one
    // stops the game.
    CRATECOUNT = 0;
    char path[sizeof tbuf];
    snprintf(path, sizeof path, "%s.crt", LevelFileName);
    int size = KaFileSize(path);
    if (size <= 0)
        return 0;
    crt_reader_s r = {crate_file, size, 0, path};
    if (size > (int)sizeof crate_file) {
        char what[96];
        snprintf(what, sizeof what, "%d bytes, more than the %d that crates can fill", size, (int)sizeof crate_file);
        crt_refuse(&r, what);
    }
    // The size becomes the number of bytes loaded, so the checks that follow go by what is in the
    // buffer and not by what the file system announced.
    r.size = KaFileLoadBuffer(path, crate_file, (int)sizeof crate_file);
    if (r.size <= 0)
        return 0;
    crt_need(&r, 4, "version", -1, -1);
    int version = (int32_t)crt_u32(&r);
    if (version > CRATE_FILE_VERSION)
        return 0;
    crt_need(&r, 2, "group count", -1, -1);
    int groups = crt_s16(&r);
    char what[160];
    if (groups < 0 || groups > CRATE_GROUPS) {
        snprintf(what, sizeof what, "group count %d is outside 0 to %d", groups, CRATE_GROUPS);
        crt_refuse(&r, what);
    }
    CRATEGROUPCOUNT = groups;
    const int record = crt_record_size(version);
    for (int g = 0; g < groups; g++) {
        crategroup_s *grp = &CrateGroup[g];
        crt_need(&r, 3 * 4 + 3 * 2, "group record", g, -1);
        grp->pos.x = crt_f32(&r);
        grp->pos.y = crt_f32(&r);
        grp->pos.z = crt_f32(&r);
        // The two declarations run from left to right, so first is read before count, as the file
        // has them.
        int first = crt_s16(&r), count = crt_s16(&r);
        grp->angle = (uint16_t)crt_s16(&r);
        grp->zero = 0;
        // Both numbers come from 16 bits, so their sum cannot overflow an int; a group that would
        // reach past the array is refused before its crates are read.
        if (first < 0 || count < 0 || first + count > CRATES) {
            snprintf(what, sizeof what, "group %d: first %d and count %d leave the %d crates", g, first, count,
                     CRATES);
            crt_refuse(&r, what);
        }
        grp->first = (int16_t)first;
        grp->count = (int16_t)count;
        CRATECOUNT += count;
        for (int k = 0; k < count; k++) {
            crt_need(&r, record, "crate record", g, k);
            crt_read_crate(&r, version, &Crate[first + k]);
        }
    }
    return 1;
}

void HeightSortCrateData(void)
{
    // Orders the records of a group from the lowest layer up; layers 2, 1, 0 end as 0, 1, 2.
    // CrateSafety and fall scan in array order and stop early, so they depend on it. Swaps stay
    // inside the group, which keeps its first and count valid.
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        const int first = CrateGroup[g].first, end = first + CrateGroup[g].count;
        for (int i = first; i < end - 1; i++)
            for (int j = i + 1; j < end; j++)
                if (Crate[j].iy < Crate[i].iy)
                    swap_records(i, j);
    }
}

void ReadInCrateData(void)
{
    // The sort comes before the nodes are made, because the list takes its order from the records.
    HeightSortCrateData();
    num_crates_used = 0;
    if (!crates)
        return;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        // From the low corner of a cell to its middle, turned with the group. ConvertCrateData
        // adds the same offset negated and so gets the corner back.
        const kavec_s c = turned(CRATE_HALF, CRATE_HALF, CRATE_HALF, grp->angle);
        const cratecube_s *lead = group_begin(grp);
        crate_s *head = nullptr;
        for (int k = grp->first; k < grp->first + grp->count; k++) {
            cratecube_s *cc = &Crate[k];
            // Appended, so that the list runs in the order of the sorted
            // records and the rebuild keeps that order.
            crate_s *tail = (crate_s *)KaLstGetPrev(crates, nullptr);
            crate_s *n = (crate_s *)(tail ? KaLstAllocAfter(tail) : KaLstAlloc(crates));
            cc->model = n;
            if (!n)
                continue;
            memset(n, 0, sizeof *n);
            n->kind = layer(cc->type[0]);
            memcpy(n->type, cc->type, sizeof n->type);
            n->pos = plus(cc->origin, c);
            n->angle = grp->angle;
            // The first node of a group points to itself and the others point to it. That
            // self-link is how ConvertCrateData recognises the start of a group.
            n->linked = head ? head : n;
            // Cells are counted from the group's first crate, which becomes 0, 0, 0; a crate to
            // its low side gets a negative number.
            n->ix = (int16_t)(cc->ix - lead->ix);
            n->iy = (int16_t)(cc->iy - lead->iy);
            n->iz = (int16_t)(cc->iz - lead->iz);
            n->index = (int16_t)k;
            n->active = 1;
            num_crates_used++;
            if (!head) {
                head = n;
                grp->min = grp->max = n->pos;
            } else {
                grow_box(grp, &n->pos);
            }
        }
        // A group for which no node could be made has no first point, so its box is left alone.
        if (head)
            widen_box(grp);
    }
    for (crate_s *n = next_node(nullptr); n; n = next_node(n)) {
        // A second walk, because a trigger may name a crate whose node comes later in the list.
        // The record number is turned into a node pointer, which stays right when ConvertCrateData
        // numbers the records afresh.
        int t = Crate[n->index].itrigger;
        if (t == -1)
            continue;
        for (crate_s *m = next_node(nullptr); m; m = next_node(m))
            if (m->index == t) {
                n->trigger = m;
                break;
            }
    }
    ConvertCrateData();
}

void ConvertCrateData(void)
{
    CRATEGROUPCOUNT = CRATECOUNT = 0;
    if (!crates)
        return;
    // Looks for the nodes that start a group and gathers the nodes linked to each. A node fresh
    // from AddCrate has no link and gets no record until it is joined to a group.
    for (crate_s *lead = next_node(nullptr); lead; lead = next_node(lead)) {
        if (lead->linked != lead || CRATEGROUPCOUNT == CRATE_GROUPS)
            continue;
        const kavec_s c = turned(-CRATE_HALF, -CRATE_HALF, -CRATE_HALF, lead->angle);
        crategroup_s *grp = &CrateGroup[CRATEGROUPCOUNT++];
        grp->pos = plus(lead->pos, c);
        grp->zero = 0;
        // The group's records are laid down in one run: its first node takes this place and the
        // others the places after it. That leaves no gaps between groups, unlike the file's
        // layout.
        grp->first = (int16_t)CRATECOUNT;
        grp->count = 1;
        grp->angle = lead->angle;
        grp->min = grp->max = lead->pos;
        lead->index = grp->first;
        CRATECOUNT++;
        for (crate_s *n = next_node(nullptr); n; n = next_node(n)) {
            if (n->linked != lead)
                continue;
            if (n != lead) {
                n->index = (int16_t)CRATECOUNT++;
                grp->count++;
            }
            grow_box(grp, &n->pos);
            cratecube_s *cc = &Crate[n->index];
            cc->origin = plus(n->pos, c);
            // A placeholder; the real floor under the crate is measured by ResetCrates.
            cc->floory = 0.0f;
            cc->ix = n->ix;
            cc->iy = n->iy;
            cc->iz = n->iz;
            memcpy(cc->type, n->type, sizeof cc->type);
            // Filled in by the last walk below, since the crate it names may not have its new
            // number yet.
            cc->itrigger = -1;
            cc->on = 1;
            cc->timer = 0.0f;
            for (int16_t &b : cc->nbr)
                b = -1;
            cc->model = n;
        }
        widen_box(grp);
    }
    // Face neighbours inside each group, in the order above, below, +Z, -Z,
    // +X, -X.
    static const int8_t faces[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    // Compares each pair in a group and stores the record number of a face neighbour. For a crate
    // at 0,0,0, one at 0,1,0 goes to entry 0 and one at -1,0,0 to entry 5; an empty side keeps -1.
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        const crategroup_s *grp = &CrateGroup[g];
        for (cratecube_s *a = group_begin(grp); a < group_end(grp); a++)
            for (cratecube_s *b = group_begin(grp); b < group_end(grp); b++) {
                if (a == b)
                    continue;
                const int dx = b->ix - a->ix, dy = b->iy - a->iy, dz = b->iz - a->iz;
                for (int f = 0; f < 6; f++)
                    if (dx == faces[f][0] && dy == faces[f][1] && dz == faces[f][2])
                        a->nbr[f] = (int16_t)(b - Crate);
            }
    }
    // By now the grouped nodes have their record numbers, so pointers can be turned back into
    // numbers. The sort after it moves records and corrects these numbers as it goes.
    for (crate_s *n = next_node(nullptr); n; n = next_node(n))
        if (n->trigger && n->linked)
            Crate[n->index].itrigger = n->trigger->index;
    HeightSortCrateData();
}

void InitCrates(void)
{
    // Run this before reading a crate file: it replaces the list and sets both counts to zero.
    if (crates)
        KaLstDestroy(crates);
    crates = KaLstCreate(CRATE_NODES, (int)sizeof(crate_s));
    CRATEGROUPCOUNT = CRATECOUNT = 0;
    for (crateeditor_s &row : crate_list) {
        // The old scene object is dropped first, so without a crate scene the row is left empty
        // and draw_kind and DrawCrate have nothing to draw for it.
        row.special = {};
        if (crate_scene)
            KaSpecialFind(crate_scene, &row.special, row.name);
    }
    // The marker crates are fixed records outside the list; just their first type layer is set
    // here.
    MarkerCrate.type[0] = MARKER_KIND;
    LockCrate.type[0] = LOCK_KIND;
    HighlightCrate.type[0] = HIGHLIGHT_KIND;
    FlashCrate.type[0] = (uint8_t)current_selected_crate;
    marker_crate = &MarkerCrate;
    lock_crate = &LockCrate;
    highlight_crate = &HighlightCrate;
    flash_crate = &FlashCrate;
    // These may point to nodes of the list destroyed above, so they must not outlive it.
    locked_crate = triggerorigin_crate = triggerdest_crate = highlighted_crate = nullptr;
}

void CloseCrates(void)
{
    if (crates)
        KaLstDestroy(crates);
    // With a null list NextCrate and AddCrate return null, and the conversion functions return
    // early.
    crates = nullptr;
}

void ResetAllCrates(void)
{
    // Empties the list by destroying and making it again, and drops the flat groups with it so
    // that the two forms agree.
    CloseCrates();
    crates = KaLstCreate(CRATE_NODES, (int)sizeof(crate_s));
    CRATEGROUPCOUNT = CRATECOUNT = 0;
}

crate_s *AddCrate(int kind, kavec_s *position)
{
    crate_s *n = crates ? (crate_s *)KaLstAlloc(crates) : nullptr;
    if (!n)
        return nullptr;
    memset(n, 0, sizeof *n);
    n->pos = *position;
    n->kind = kind;
    // The same kind serves normal play and time trials, and the two layers a crate can turn into
    // start empty. Returns null when there is no list or the list gives no node.
    n->type[0] = n->type[1] = (uint8_t)kind;
    n->type[2] = n->type[3] = CRATE_NOTYPE;
    n->active = 1;
    num_crates_used++;
    return n;
}

void DestroyCrate(crate_s *node)
{
    KaLstFree(node);
    num_crates_used--;
}

crate_s *NextCrate(crate_s *node) { return crates ? next_node(node) : nullptr; }

cratecube_s *CrateInSlot(crategroup_s *group, int x, int y, int z)
{
    // Looks at cells alone and not at whether the crate is still there, so a broken crate is found
    // too. second_pass relies on that when it follows a column down to its foot.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c->ix == x && c->iy == y && c->iz == z)
            return c;
    return nullptr;
}

crate_s *FindLocalCrate(kavec_s *point)
{
    // Just under half a crate, so that a point on the face shared by two touching crates is in
    // neither. A node's pos is its middle, hence the same reach on both sides.
    const float reach = 0.249f;
    for (crate_s *n = NextCrate(nullptr); n; n = next_node(n)) {
        kavec_s d = {point->x - n->pos.x, point->y - n->pos.y, point->z - n->pos.z};
        KaVecRotateY(&d, &d, -(int)n->angle);
        if (d.x > -reach && d.x < reach && d.y > -reach && d.y < reach && d.z > -reach && d.z < reach)
            return n;
    }
    return nullptr;
}

crate_s *FindOverlap(crate_s *node)
{
    static const int8_t corners[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1},
                                         {1, -1, -1},  {1, 1, -1},  {1, -1, 1},  {1, 1, 1}};
    // The corners lie 0.25 from the node's middle and the search reaches 0.249, so they miss the
    // node itself and neighbours that merely touch it. The middle is tried last and finds a crate
    // in exactly the same place; if the node is itself in the list, that may be the answer.
    for (const int8_t *k : corners) {
        kavec_s p = plus(node->pos, turned(k[0] * CRATE_HALF, k[1] * CRATE_HALF, k[2] * CRATE_HALF, node->angle));
        if (crate_s *n = FindLocalCrate(&p))
            return n;
    }
    return FindLocalCrate(&node->pos);
}

// --- column queries ----------------------------------------------------------

int CrateOnTop(crategroup_s *group, cratecube_s *crate)
{
    // The heights must match exactly, so a crate that is hopping or still falling does not count
    // as resting on this one.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c != crate && solid(c) && same_column(c, crate) && c->pos.y == crate->pos.y + CRATE_SIZE)
            return 1;
    return 0;
}

int CrateAbove(obj_s *body, crategroup_s *group, cratecube_s *crate)
{
    // Counts a higher crate of the column that overlaps the body's current height range.
    // came_from_above uses it so that a body cannot land on a crate that has another in front of
    // the body above it.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c != crate && solid(c) && same_column(c, crate) && c->pos.y > crate->pos.y && c->pos.y <= body->top &&
            c->pos.y + CRATE_SIZE >= body->bot)
            return 1;
    return 0;
}

int CrateBelow(obj_s *body, crategroup_s *group, cratecube_s *crate)
{
    // The mirror of CrateAbove, looking for a lower crate; came_from_below uses it to pass over
    // crates the body could not have reached from beneath.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c != crate && solid(c) && same_column(c, crate) && c->pos.y < crate->pos.y && c->pos.y <= body->top &&
            c->pos.y + CRATE_SIZE >= body->bot)
            return 1;
    return 0;
}

int LowestCrate(crategroup_s *group, cratecube_s *crate)
{
    // Goes by the starting heights and counts broken crates too, so the answer stays the same
    // during play.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c != crate && same_column(c, crate) && c->origin.y < crate->origin.y)
            return 0;
    return 1;
}

int LowestActiveCrate(crategroup_s *group, cratecube_s *crate)
{
    // The same question as LowestCrate for the present moment: current heights, and just the
    // crates that are there and solid.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c != crate && solid(c) && same_column(c, crate) && c->pos.y < crate->pos.y)
            return 0;
    return 1;
}

int CrateInTheWay(obj_s *, crategroup_s *group, cratecube_s *crate, int ix, int iz, const uint8_t *marks)
{
    // marks runs parallel to the group's crates, and 1 is the value CrateCollisions gives to
    // crates touched from the side. Crates the body stands on or has its head against do not close
    // a way out.
    for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
        if (c != crate && c->ix == ix && c->iz == iz && marks[c - group_begin(group)] == 1)
            return 1;
    return 0;
}

float CrateTopBelow(kavec_s *point)
{
    // The search is for the greatest height, so the large no-height value cannot serve as a start
    // by itself and found tells the first hit. With tops at 1.0 and 2.0 below a point at 3.0 the
    // result is 2.0; with none it is 2000000.
    float best = NO_HEIGHT;
    bool found = false;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        const crategroup_s *grp = &CrateGroup[g];
        if (!box_holds(grp, point->x, point->z))
            continue;
        const kavec_s l = to_group(grp, point);
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            float top = c->pos.y + CRATE_SIZE;
            if (solid(c) && top <= point->y && in_square(c, l.x, l.z) && (!found || top > best)) {
                best = top;
                found = true;
            }
        }
    }
    return best;
}

float CrateBottomAbove(kavec_s *point)
{
    float best = NO_HEIGHT;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        const crategroup_s *grp = &CrateGroup[g];
        if (!box_holds(grp, point->x, point->z))
            continue;
        const kavec_s l = to_group(grp, point);
        // Here the search is for the smallest height, so the no-height value works as an upper
        // limit and is returned when nothing lies above.
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++)
            if (solid(c) && c->pos.y >= point->y && in_square(c, l.x, l.z) && c->pos.y < best)
                best = c->pos.y;
    }
    return best;
}

// The scans run in array order, lowest layer first, taking each crate of the
// column whose gap to the crate reached so far leaves no room for the body.
void CrateSafety(crategroup_s *group, cratecube_s *crate, obj_s *body)
{
    const float h = (body->objtop - body->objbot) * body->scale;
    const float middle = body->pos.y + (body->objbot + body->objtop) * body->scale / 2.0f;
    bool placed = false;
    // A body whose middle is below the crate's middle is first tried underneath. In a column with
    // undersides at 0.5 and 1.0 and a body 0.8 high, the gap between the crates is 0, so the body
    // goes below the lower one.
    if (middle < crate->pos.y + CRATE_HALF) {
        cratecube_s *c = crate;
        for (cratecube_s *d = group_begin(group); d < group_end(group); d++) {
            if (d == c || !solid(d) || !same_column(d, c) || d->pos.y >= c->pos.y)
                continue;
            if (c->pos.y - (d->pos.y + CRATE_SIZE) > h)
                break;
            c = d;
        }
        body->pos.y = c->pos.y - body->objtop * body->scale;
        // The place underneath holds if there is a known floor and the space above it is taller
        // than the body. Otherwise the search starts again from the same crate, upwards, and
        // replaces the height just set.
        placed = c->floory != NO_HEIGHT && c->pos.y - c->floory > h;
    }
    if (!placed) {
        cratecube_s *c = crate;
        for (cratecube_s *d = group_begin(group); d < group_end(group); d++) {
            if (d == c || !solid(d) || !same_column(d, c) || d->pos.y <= c->pos.y)
                continue;
            if (d->pos.y - (c->pos.y + CRATE_SIZE) > h)
                break;
            c = d;
        }
        // Sets the body's bottom on the top of the highest crate reached. objbot is an offset in
        // the body's own scale, so it is scaled before it is taken away.
        body->pos.y = c->pos.y + CRATE_SIZE - body->objbot * body->scale;
    }
    // The extents are worked out again after the move and the vertical speed is dropped, so the
    // next collision pass starts from the new place and not from the fall that led here.
    NewTopBot(body);
    OldTopBot(body);
    body->mom.y = 0.0f;
}

// --- kinds -----------------------------------------------------------------------

namespace {
enum { CRATE_EXTRA_LIFE = 2, CRATE_CHANGER = 8, CRATE_TNT = 9, CRATE_SECOND_FACE = 25 };
}

// Options 1: the draw's view (the countdown faces as such, the extra life
// with the second character's face in her levels); 2: the update's (a
// changer not yet changed for good is a changer whatever it shows).
int GetCrateType(cratecube_s *crate, int options)
{
    int t = acted_type(crate);
    // While a changer is still cycling, the update has to see a changer, or changer_step would
    // stop being called as soon as another face showed.
    if ((options & 2) && crate->newtype < 0 && layer(TimeTrial ? crate->type[1] : crate->type[0]) == CRATE_CHANGER)
        t = CRATE_CHANGER;
    if (options & 1) {
        if (t == CRATE_EXTRA_LIFE && LDATA && LDATA->character == 1)
            t = CRATE_SECOND_FACE;
        return t;
    }
    // The three countdown faces act as TNT: a crate showing 23 is 9 here, but stays 23 for a
    // caller that draws.
    return t >= 22 && t <= 24 ? CRATE_TNT : t;
}

// --- hit tests -------------------------------------------------------------------

namespace {

enum { SFX_BALLOON = 80, CRATE_FLAG_HANGING = 0x400 };

void clear_hit(void)
{
    temp_pGroup = nullptr;
    temp_pCrate = nullptr;
    temp_crate_type = -1;
}

void name_hit(crategroup_s *g, cratecube_s *c)
{
    temp_pGroup = g;
    temp_pCrate = c;
    temp_crate_type = GetCrateType(c, 0);
}

} // namespace

cratecube_s *InCrate(float x, float z, float top, float bottom, float radius)
{
    clear_hit();
    // A hit needs the column's square and the height range to meet, and among several hits the
    // crate whose middle is nearest to this height and the point wins.
    const float mid = (top + bottom) / 2.0f;
    float best = 0.0f;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        if (x < grp->min.x - radius || x > grp->max.x + radius || z < grp->min.z - radius || z > grp->max.z + radius)
            continue;
        const kavec_s at = {x, mid, z};
        const kavec_s l = to_group(grp, &at);
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            if (!solid(c))
                continue;
            // The cell is grown by the radius on each side: with radius 0.3, cell 2 reaches from
            // 0.7 to 1.8. The corners stay square, so a body counts slightly early at a corner.
            const float x0 = c->ix * CRATE_SIZE - radius, z0 = c->iz * CRATE_SIZE - radius;
            const float side = CRATE_SIZE + 2.0f * radius;
            if (l.x < x0 || l.x > x0 + side || l.z < z0 || l.z > z0 + side)
                continue;
            if (c->pos.y > top || c->pos.y + CRATE_SIZE < bottom)
                continue;
            const float dx = x - c->pos.x, dy = mid - (c->pos.y + CRATE_HALF), dz = z - c->pos.z;
            const float d = dx * dx + dy * dy + dz * dz;
            // The first hit is taken whatever its distance, since best starts at 0 and would
            // otherwise let nothing through.
            if (!temp_pCrate || d < best) {
                best = d;
                name_hit(grp, c);
            }
        }
    }
    return temp_pCrate;
}

cratecube_s *HitCrateBalloons(kavec_s *position, float radius)
{
    clear_hit();
    if (level_part_2)
        return nullptr;
    // Two spheres touch when their centres are closer than the sum of the radii. With a body of
    // 0.4 the reach is 1.5, compared as 2.25 to save a square root.
    const float reach = radius + CRATEBALLOONRADIUS;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            if (!c->on || !(c->flags & CRATE_FLAG_HANGING))
                continue;
            kavec_s balloon = {c->pos.x, c->pos.y + CRATEBALLOONOFFSET, c->pos.z};
            const float dx = position->x - balloon.x, dy = position->y - balloon.y, dz = position->z - balloon.z;
            if (dx * dx + dy * dy + dz * dz < reach * reach) {
                // The first balloon found is returned, not the nearest. The crate itself is left
                // as it is; the caller decides what happens to it.
                name_hit(grp, c);
                GameSfx(SFX_BALLOON, &balloon);
                return c;
            }
        }
    }
    return nullptr;
}

// --- ray tests -----------------------------------------------------------------

namespace {

bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// The segment's hit on the plane where coordinate `axis` equals `at`; a
// segment lying in the plane enters through no face of it.
bool cross(const kavec_s *from, const kavec_s *d, int axis, float at, kavec_s *hit, float *t)
{
    // Lets the axis be picked by number, 0 to 2, and relies on x, y and z lying one after another
    // in the vector.
    const float *f = &from->x, *dd = &d->x;
    // A segment parallel to the plane has no crossing and would divide by zero.
    if (dd[axis] == 0.0f)
        return false;
    *t = om_ee_fdiv(at - f[axis], dd[axis]);
    hit->x = from->x + *t * d->x;
    hit->y = from->y + *t * d->y;
    hit->z = from->z + *t * d->z;
    (&hit->x)[axis] = at;
    return true;
}

int report(const kavec_s &hit, int face, float t)
{
    // The point, the face and the fraction along the segment, 0 at its start and 1 at its end, are
    // handed over in globals. The point is in whatever frame the segment was given in.
    vTEMP = hit;
    temp_face = face;
    temp_ratio = t;
    return 1;
}

} // namespace

int RayIntersectCuboid(kavec_s *from, kavec_s *to, kavec_s *min, kavec_s *max)
{
    const kavec_s d = {to->x - from->x, to->y - from->y, to->z - from->z};
    kavec_s hit;
    float t;
    // Just the faces the segment can enter through are tried: going towards higher x that is the
    // low face, going the other way the high one. A segment that starts well inside the box enters
    // nowhere and gives 0. From x = 0 to 2 against a low face at 1 the fraction is 0.5.
    if (from->x <= min->x && min->x <= to->x) {
        if (cross(from, &d, 0, min->x, &hit, &t) && within(hit.z, min->z, max->z) && within(hit.y, min->y, max->y))
            return report(hit, CRATE_FACE_LOW_X, t);
    } else if (to->x <= max->x && max->x <= from->x) {
        if (cross(from, &d, 0, max->x, &hit, &t) && within(hit.z, min->z, max->z) && within(hit.y, min->y, max->y))
            return report(hit, CRATE_FACE_HIGH_X, t);
    }
    if (from->z <= min->z && min->z <= to->z) {
        if (cross(from, &d, 2, min->z, &hit, &t) && within(hit.x, min->x, max->x) && within(hit.y, min->y, max->y))
            return report(hit, CRATE_FACE_LOW_Z, t);
    } else if (to->z <= max->z && max->z <= from->z) {
        if (cross(from, &d, 2, max->z, &hit, &t) && within(hit.x, min->x, max->x) && within(hit.y, min->y, max->y))
            return report(hit, CRATE_FACE_HIGH_Z, t);
    }
    if (from->y <= min->y && min->y <= to->y) {
        if (cross(from, &d, 1, min->y, &hit, &t) && within(hit.x, min->x, max->x) && within(hit.z, min->z, max->z))
            return report(hit, CRATE_FACE_BOTTOM, t);
    } else if (to->y <= max->y && max->y <= from->y) {
        if (cross(from, &d, 1, max->y, &hit, &t) && within(hit.x, min->x, max->x) && within(hit.z, min->z, max->z))
            return report(hit, CRATE_FACE_TOP, t);
    }
    return 0;
}

int RayIntersectCylinder(kavec_s *from, kavec_s *to, float x, float z, float bottom, float top, float radius)
{
    const kavec_s d = {to->x - from->x, to->y - from->y, to->z - from->z};
    float cap;
    int face;
    // The two flat ends are tested and the curved side is not, so a level segment passing through
    // the cylinder gives 0.
    if (from->y <= bottom && bottom <= to->y) {
        cap = bottom;
        face = CRATE_FACE_BOTTOM;
    } else if (to->y <= top && top <= from->y) {
        cap = top;
        face = CRATE_FACE_TOP;
    } else {
        return 0;
    }
    kavec_s hit;
    float t;
    if (!cross(from, &d, 1, cap, &hit, &t))
        return 0;
    // The crossing with the end's plane counts when it falls inside the circle, the rim included.
    const float dx = hit.x - x, dz = hit.z - z;
    if (dx * dx + dz * dz > radius * radius)
        return 0;
    return report(hit, face, t);
}

int CrateRayCast(kavec_s *from, kavec_s *to)
{
    // Starts at the far end of the segment, so a hit exactly at the end does not count and a miss
    // leaves temp_ratio at 1.
    float best = 1.0f;
    int face = 0;
    // The ground rectangle around the segment is held against each group's box before the two ends
    // are turned into the group's frame.
    const float x0 = from->x < to->x ? from->x : to->x, x1 = from->x < to->x ? to->x : from->x;
    const float z0 = from->z < to->z ? from->z : to->z, z1 = from->z < to->z ? to->z : from->z;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        const crategroup_s *grp = &CrateGroup[g];
        if (x1 < grp->min.x || x0 > grp->max.x || z1 < grp->min.z || z0 > grp->max.z)
            continue;
        kavec_s a = to_group(grp, from), b = to_group(grp, to);
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            // drawn was set by the last DrawCrates, so crates out of drawing range do not stop the
            // ray.
            if (!c->drawn || !solid(c))
                continue;
            kavec_s lo = {c->ix * CRATE_SIZE, c->pos.y, c->iz * CRATE_SIZE};
            kavec_s hi = {lo.x + CRATE_SIZE, lo.y + CRATE_SIZE, lo.z + CRATE_SIZE};
            if (RayIntersectCuboid(&a, &b, &lo, &hi) && temp_ratio < best) {
                // RayIntersectCuboid overwrites the globals at each hit, so the nearest result is
                // kept here and written back after the loops.
                best = temp_ratio;
                face = temp_face;
            }
        }
    }
    temp_face = face;
    temp_ratio = best;
    return best < 1.0f;
}

// --- saved types ---------------------------------------------------------------

int SaveCrateTypeData(cratecube_s *crate)
{
    if (i_cratetypedata < 0)
        i_cratetypedata = 0;
    // With a full table nothing is stored and the count does not change; keep_types compares the
    // counts to notice that.
    if (i_cratetypedata < CRATE_SAVED_TYPES) {
        CrateTypeData[i_cratetypedata].crate = crate;
        memcpy(CrateTypeData[i_cratetypedata].type, crate->type, sizeof crate->type);
        i_cratetypedata++;
    }
    return i_cratetypedata;
}

void RestoreCrateTypeData(void)
{
    // The entries point into the Crate array, so the types have to be put back before the records
    // are sorted or rebuilt, or they would land on other crates.
    for (int i = 0; i < i_cratetypedata && i < CRATE_SAVED_TYPES; i++)
        memcpy(CrateTypeData[i].crate->type, CrateTypeData[i].type, sizeof CrateTypeData[i].type);
    i_cratetypedata = 0;
}

void ResetCrateType2(cratecube_s *crate)
{
    // Makes the time-trial layer equal to the base. The node is changed as well, because
    // ConvertCrateData copies the layers from there.
    crate->type[1] = crate->type[0];
    if (crate->model)
        crate->model->type[1] = crate->type[0];
}

void ResetAllCrateTypes(int which)
{
    // 1 copies the base into the time-trial layer, 2 and 3 empty the layer of that number, and
    // other values change nothing.
    const int n = CRATECOUNT < CRATES ? CRATECOUNT : CRATES;
    for (int i = 0; i < n; i++) {
        if (which == 1)
            ResetCrateType2(&Crate[i]);
        else if (which == 2)
            Crate[i].type[2] = CRATE_NOTYPE;
        else if (which == 3)
            Crate[i].type[3] = CRATE_NOTYPE;
    }
}

// --- kinds, contents and breaking -----------------------------------------------

float CRATEGRAVITY = -0.0072f;
// A steel crate landing on a steel arrow leaves with this speed. Against gravity it rises for 24
// ticks, to about 2 units, or four crates high.
float METALCRATEBOUNCESPEED = 0.168f;
// Speed per tick relative to the crate above which a body that falls on it without jumping sets
// off its bounce reaction.
float FALLONCRATEBREAKSPEED = 0.1f;
int32_t DESTRUCTIBLECRATECOUNT;
int32_t DESTRUCTIBLEBONUSCRATECOUNT;
int32_t bonus_crates_destroyed, old_bonus_crates;
// 1 after a question crate gave a life. The next crate to give fruit takes it back to 0, so two
// fruit-giving crates in a row cannot both give a life.
int32_t last_questionmark_extralife;
// Seconds since the player became invisible, counting up. 5 means off, setting it to 0 starts the
// effect, and the glass look lasts for the first 4.
float plr_invisibility_time = 5.0f;
// Seconds into the three-second fuse at which it ticks; the gaps shrink from 0.7 to 0.2 as the
// blast comes near.
const float tntsfxtime[CRATE_TNT_TICKS] = {0.7f, 1.4f, 1.8f, 2.2f, 2.4f, 2.6f, 2.8f};

// The chance, out of 65536, that a question-mark crate gives a life rather
// than fruit, by the lives held: 16384 - lives * 16384 / 10, rounded down.
const int32_t crate_life_chance[CRATE_LIFE_CHANCES] = {16384, 14746, 13108, 11469, 9831,
                                                       8192,  6554,  4916,  3277,  1639};

// What a blast may give: a reward is withheld when the crate was broken by
// a blast of one of the withheld kinds and of none of the allowed ones
// (how 0, a direct hit, gives everything).
const crate_reward_s crate_rewards[CRATE_REWARDS] = {
    {CRATE_REWARD_FRUIT, 0x3, 0x0},
    {CRATE_REWARD_LIFE, 0x3, 0x0},
    {CRATE_REWARD_MASK, 0x3, 0x0},
    {CRATE_REWARD_TIME, 0x0, 0x0},
    {CRATE_REWARD_INVISIBILITY, 0xFFFF, 0xC},
};

namespace {

// The values are rows of crate_list, since NewCrateAnimation and draw_kind use a kind as its
// index. The time crates are consecutive, which CrateOff uses to work out their seconds.
enum {
    KIND_WIREFRAME = 0,
    KIND_PLAIN = 1,
    KIND_LIFE = 2,
    KIND_MASK = 3,
    KIND_ARROW = 4,
    KIND_QUESTION = 5,
    KIND_BOUNCY = 6,
    KIND_CHECKPOINT = 7,
    KIND_CHANGER = 8,
    KIND_TNT = 9,
    KIND_TIME1 = 10,
    KIND_TIME3 = 12,
    KIND_STEEL_ARROW = 13,
    KIND_EXCLAMATION = 14,
    KIND_STEEL = 15,
    KIND_NITRO = 16,
    KIND_NITRO_SWITCH = 17,
    KIND_REINFORCED = 19,
    KIND_INVISIBILITY = 20,
    KIND_TNT3 = 22,
    KIND_TNT2 = 23,
    KIND_TNT1 = 24,
};
enum {
    ANIM_BOUNCE = 22,
    ANIM_MASK_IDLE = 34,
    ANIM_CHECKPOINT_OPEN = 52,
    ANIM_FIRE = 53,
    ANIM_KNOCK = 88,
};
enum {
    SFX_MASK_IDLE = 0,
    SFX_BOUNCE = 2,
    SFX_STEEL_BOUNCE = 14,
    SFX_CHECKPOINT = 23,
    SFX_INVISIBLE = 30,
    SFX_VISIBLE_AGAIN = 33,
    SFX_BREAK = 37,
    SFX_NITRO_SWITCH = 51,
    SFX_NITRO_RATTLE = 52,
    SFX_EXCLAMATION = 53,
    SFX_REINFORCED_BOUNCE = 56,
    SFX_KNOCK = 57,
    SFX_BLAST = 59,
    SFX_TNT_TICK = 79,
    SFX_CHANGER = 122,
    SFX_CHANGER_LOCKS = 130,
    CHANGERVOLUME = 16383,
    CHANGERPITCH = 941,
};
// first_pass and second_pass work these out at each reset, apart from FLAG_NEAR, which
// changer_step sets during play. first_pass starts the word afresh, so a reset clears that one
// too.
enum {
    FLAG_STACKED = 0x1,
    FLAG_GROUNDED = 0x2,
    FLAG_SUNK = 0x4,
    FLAG_NEAR = 0x8,
    FLAG_BREAKABLE = 0x10,
    FLAG_SHORT_WINDOW = 0x20,
    FLAG_BONUS = 0x40,
    FLAG_DEATH = 0x80,
    FLAG_GEM = 0x100,
    FLAG_MIRROR = 0x200,
    FLAG_HANGING = 0x400,
    FLAG_FALLS_BREAKS = 0x800,
    FLAG_TO_COUNTER = 0x1000,
    FLAG_SHADOW = 0x2000,
};
enum { HIT_HEAVY = 0x200, BLAST_RED = 1, BLAST_GREEN = 2, BLAST_CHAIN = 32 };
enum { LIFE_ITEM = 2, BONUS_LIFE_ITEM = 3, TNT_DEBRIS = 5, NITRO_DEBRIS = 6, DEATH_BLAST = 6 };
enum { LEVEL_BALLOONS = 29, LEVEL_NO_BALLOONS = 30, LEVEL_SEA = 18, FLYING_LEVEL = 0x200 };
enum { RIDING = 1, SWIMMING = 2 };
const float TNT_FUSE = 3.0f;
const float CHANGER_PERIOD = 1.0f;
const float BOUNCY_WINDOW = 5.0f, BOUNCY_SHORT_WINDOW = 2.5f;

bool at60(void) { return om_hz == 60; }
// One tick in seconds, 1/60 or 1/50, so timers kept in seconds run at the same speed at both
// rates.
float dt(void) { return at60() ? 0.016666668f : 0.02f; }

bool player_dying(void) { return player && player->obj.dead != 0; }

bool reward_given(int reward, int how)
{
    // A blast of kind 1 withholds fruit, as 1 is in its mask of 3, while kind 4 lets it through.
    // Invisibility is withheld by every kind, but the allowed mask 0xC lets 4 and 8 pass. A reward
    // without a row is given.
    for (const crate_reward_s &r : crate_rewards)
        if (r.reward == reward)
            return how == 0 || !(how & r.withheld_by) || (how & r.allowed_by);
    return true;
}

void node_active(cratecube_s *c, int active)
{
    // Keeps the list node in step with the record; a record whose node could not be made has none.
    if (c->model)
        c->model->active = (uint8_t)active;
}

// The effect point of a crate: the middle of its bottom half.
kavec_s effect_point(const cratecube_s *c) { return {c->pos.x, c->pos.y + CRATE_HALF, c->pos.z}; }

void give_fruit(crategroup_s *group, cratecube_s *c, int t, const kavec_s &p)
{
    // A life comes from question crates off the bonus route and while fewer than ten lives are
    // held, which also keeps the index inside the table. With no lives the chance is 16384 in
    // 65536, a quarter; with nine it is 1639, about one in forty.
    if (t == KIND_QUESTION && !(c->flags & FLAG_BONUS) && last_questionmark_extralife == 0 &&
        plr_lives.value <= 9) {
        const int lives = plr_lives.value < 0 ? 0 : plr_lives.value;
        if (qrand() < crate_life_chance[lives]) {
            kavec_s at = p;
            AddExtraLife(&at, LIFE_ITEM);
            last_questionmark_extralife = 1;
            return;
        }
    }
    if (last_questionmark_extralife > 0)
        last_questionmark_extralife--;
    // With another crate resting on this one, which will drop into its place, nothing is laid
    // down: one fruit goes straight to the counter.
    if (CrateOnTop(group, c)) {
        AddScreenGrobo(p.x, p.y, p.z, 1);
        return;
    }
    // qrand gives 0 to 65535, so the division gives 0 to 4 and the count is 1 to 5. A reinforced
    // crate gives one.
    const int n = t == KIND_REINFORCED ? 1 : qrand() / 13108 + 1;
    const bool riding = VEHICLECONTROL == RIDING && player && player->obj.vehicle != -1;
    if ((c->flags & FLAG_TO_COUNTER) || riding)
        AddScreenGrobo(p.x, p.y, p.z, n);
    else
        AddTempGrobo(c, n, p.x, p.y, p.z);
}

// A collected extra life stays collected for later lives of this visit; the
// old layers are kept so that a restart from the menu can give it back. With
// the keeping table full the crate stays an extra life, since a change that
// the restart could not undo would lose it for good.
bool keep_types(cratecube_s *c)
{
    // The same floor at 0 that SaveCrateTypeData applies, so that a negative count does not pass
    // for a successful save.
    const int before = i_cratetypedata < 0 ? 0 : i_cratetypedata;
    return SaveCrateTypeData(c) > before;
}

void spend_extra_life(cratecube_s *c)
{
    // A wireframe that turned into a life crate is told by its third layer, a plain life crate by
    // its base. Either becomes a question crate, which gives fruit from then on.
    if (c->type[0] == KIND_WIREFRAME && c->type[2] == KIND_LIFE) {
        if (keep_types(c))
            c->type[2] = KIND_QUESTION;
    } else if (c->type[0] == KIND_LIFE) {
        if (keep_types(c))
            c->type[0] = KIND_QUESTION;
    } else if (c->type[0] == KIND_CHANGER && c->step >= 1) {
        if (keep_types(c)) {
            // The face the changer was showing is taken out of its cycle. With faces life and
            // question, broken at step 1, the question face moves up and the second place is
            // emptied; broken at step 2, the second face is simply removed.
            if (c->step == 1)
                c->type[2] = c->type[3];
            c->type[3] = CRATE_NOTYPE;
        }
    }
    // The node gets the same layers, or the next rebuild from the list would bring the life back.
    if (c->model)
        memcpy(c->model->type, c->type, sizeof c->type);
}

// Starts a switch's firing animation; a switch whose model has none fires
// at once. 0 while one already runs.
int fire_switch(crategroup_s *group, cratecube_s *c, int t)
{
    if (c->anim != -1)
        return 0;
    // When the animation starts, the switch goes off later, as update_crate sees it end. A failed
    // start leaves anim at -1, so there would be no end to wait for.
    if (!NewCrateAnimation(c, t, ANIM_FIRE, 0)) {
        if (t == KIND_NITRO_SWITCH)
            DestroyAllNitroCrates(group, c);
        else
            StartExclamationCrateSequence(group, c);
    }
    return 1;
}

void hop(float speed, crategroup_s *group, cratecube_s *c)
{
    c->vy = speed;
    HopCratesAbove(speed, group, c);
}

} // namespace

int CrateOff(crategroup_s *group, cratecube_s *crate, int how, int quiet)
{
    // Takes the crate away and gives its contents; 1 when it went. Steel, switches, wireframes and
    // typeless crates refuse with 0, and callers use that to skip the hop of the crates above. how
    // names the blast that did it, 0 for a direct hit, and quiet withholds the rewards.
    const int t = GetCrateType(crate, 0);
    if (t == -1 || t == KIND_WIREFRAME || t == KIND_STEEL_ARROW || t == KIND_EXCLAMATION || t == KIND_STEEL ||
        t == KIND_NITRO_SWITCH)
        return 0;
    crate->on = 0;
    node_active(crate, 0);
    kavec_s p = effect_point(crate);
    int sfx = SFX_BREAK;
    // A checkpoint crate does not burst: its place becomes the restart point and it plays its
    // opening. draw_crate goes on drawing it although it is off.
    if (t == KIND_CHECKPOINT) {
        ResetCheckpoint(crate->iRAIL, crate->iALONG, crate->fALONG, &crate->pos);
        NewCrateAnimation(crate, KIND_CHECKPOINT, ANIM_CHECKPOINT_OPEN, 0);
        sfx = SFX_CHECKPOINT;
    } else {
        // A crate out of drawing range in the last frame goes without pieces. The room measured at
        // reset is copied along, so the pieces know which walls to bounce off.
        if (crate->drawn)
            AddCrateExplosion(&crate->pos, t, group ? group->angle : 0, crate->room);
        const bool can_reward = !quiet && !player_dying();
        switch (t) {
        case KIND_LIFE:
            if (can_reward && reward_given(CRATE_REWARD_LIFE, how))
                AddExtraLife(&p, (crate->flags & FLAG_BONUS) ? BONUS_LIFE_ITEM : LIFE_ITEM);
            // Outside the reward test on purpose of the rule: a life crate broken without paying
            // out is spent as well. Time trials and the bonus route leave the crate's layers
            // alone.
            if (!TimeTrial && !(crate->flags & FLAG_BONUS))
                spend_extra_life(crate);
            break;
        case KIND_MASK:
            if (can_reward && reward_given(CRATE_REWARD_MASK, how)) {
                mask_crates++;
                if (crate->model)
                    vNEWMASK = crate->model->pos;
                newmask_advise = 0;
            }
            break;
        case KIND_BOUNCY:
        case KIND_CHANGER:
            break;
        case KIND_TNT:
            AddKaboom(BLAST_RED, &p, 0.0f);
            AddGameDebris(TNT_DEBRIS, &p);
            sfx = SFX_BLAST;
            break;
        case KIND_TIME1:
        case KIND_TIME1 + 1:
        case KIND_TIME3:
            // The kinds 10, 11 and 12 stop the clock for 1, 2 and 3 seconds more. Unlike fruit,
            // lives and masks, the time is given even while the player is dying.
            if (!quiet && reward_given(CRATE_REWARD_TIME, how))
                TimeTrialWait += (float)(t - KIND_TIME1 + 1);
            break;
        case KIND_NITRO:
            AddKaboom(BLAST_GREEN, &p, 0.0f);
            AddGameDebris(NITRO_DEBRIS, &p);
            sfx = SFX_BLAST;
            break;
        case KIND_INVISIBILITY:
            if (!quiet && reward_given(CRATE_REWARD_INVISIBILITY, how)) {
                plr_invisibility_time = 0.0f;
                GameSfx(SFX_INVISIBLE, nullptr);
            }
            break;
        default:
            // Reached by plain, question, arrow and reinforced crates. Crates under balloons hold
            // no fruit, and neither do crates in a time trial.
            if (can_reward && reward_given(CRATE_REWARD_FRUIT, how) && !TimeTrial && !(crate->flags & FLAG_HANGING))
                give_fruit(group, crate, t, p);
            break;
        }
    }
    GameSfx(sfx, (crate->flags & FLAG_HANGING) ? nullptr : &p);
    return 1;
}

void HopCratesAbove(float speed, crategroup_s *group, cratecube_s *crate)
{
    cratecube_s *below = crate;
    // Climbs the column one crate at a time, each exactly half a unit above the last, and stops at
    // the first gap. A crate already in the air breaks the chain and keeps its own speed.
    for (;;) {
        cratecube_s *next = nullptr;
        for (cratecube_s *c = group_begin(group); c < group_end(group); c++)
            if (c != below && c->on && same_column(c, below) && c->pos.y == below->pos.y + CRATE_SIZE) {
                next = c;
                break;
            }
        if (!next)
            return;
        next->vy = speed;
        below = next;
    }
}

void BreakCrate(crategroup_s *group, cratecube_s *crate, int type, int hitflags)
{
    // Without a heavy hit a reinforced crate is just knocked. The check on anim keeps repeated
    // hits from restarting the animation and its sound.
    if (type == KIND_REINFORCED && !(hitflags & HIT_HEAVY)) {
        if (crate->anim == -1) {
            NewCrateAnimation(crate, KIND_REINFORCED, ANIM_KNOCK, 0);
            GameSfx(SFX_KNOCK, &crate->pos);
        }
        return;
    }
    if (type == KIND_NITRO_SWITCH || type == KIND_EXCLAMATION) {
        fire_switch(group, crate, type);
        return;
    }
    // A heavy hit is also passed as quiet, so what it breaks gives no contents.
    if (CrateOff(group, crate, 0, hitflags & HIT_HEAVY))
        HopCratesAbove(CRATEHOPSPEED, group, crate);
}

int AttackCrate(obj_s *body, crategroup_s *group, cratecube_s *crate)
{
    const int t = GetCrateType(crate, 0);
    // The result tells the callers how to go on: 0 the crate still stands, 1 it is gone or has no
    // type, 2 it is a switch, which stays solid. CrateCollisions lets the body through on 1 alone.
    if (t == -1)
        return 1;
    if (t == KIND_NITRO_SWITCH || t == KIND_EXCLAMATION) {
        fire_switch(group, crate, t);
        return 2;
    }
    if (!CrateOff(group, crate, 0, body->attack & HIT_HEAVY))
        return 0;
    // Breaking TNT or nitro by a direct attack kills the body that did it; the crate itself is
    // already off by then.
    if (t == KIND_NITRO || t == KIND_TNT)
        KillPlayer(body, GetDieAnim(body, DEATH_BLAST));
    return 1;
}

int CrateBounceReaction(crategroup_s *group, cratecube_s *crate, int type, int mode)
{
    int bounce = 0, result = 0, sfx = -1;
    bool rumble = false;
    const bool fruit = !TimeTrial && !player_dying();
    const kavec_s p = effect_point(crate);
    switch (type) {
    case KIND_BOUNCY:
        // 0 means the time window has not started, so the first bounce puts one tick in it and
        // update_crate counts on from there.
        if (crate->timer == 0.0f)
            crate->timer = dt();
        // The count starts at 10: nine bounces pay two fruit each and take it down to 1, and the
        // tenth breaks the crate and pays two more. When the window has run out update_crate sets
        // the count to 0, so the next bounce breaks the crate and pays nothing.
        if (crate->bounces > 1) {
            crate->bounces--;
            if (fruit)
                AddScreenGrobo(p.x, p.y, p.z, 2);
            NewCrateAnimation(crate, KIND_BOUNCY, mode == 2 ? ANIM_KNOCK : ANIM_BOUNCE, 0);
            bounce = 1;
            sfx = SFX_BOUNCE;
            rumble = true;
        } else {
            const float window = (crate->flags & FLAG_SHORT_WINDOW) ? BOUNCY_SHORT_WINDOW : BOUNCY_WINDOW;
            if (fruit && crate->timer < window)
                AddScreenGrobo(p.x, p.y, p.z, 2);
            result = CrateOff(group, crate, 0, 0);
            bounce = 1;
            sfx = SFX_BOUNCE;
            rumble = true;
        }
        break;
    case KIND_ARROW:
    case KIND_STEEL_ARROW:
        NewCrateAnimation(crate, type, ANIM_KNOCK, 0);
        // Two bits at once, where other crates set the lowest. The bits are ORed into
        // temp_crate_bounce, so one arrow among several crates hit in a pass decides the bounce.
        bounce = 3;
        sfx = type == KIND_ARROW ? SFX_BOUNCE : SFX_STEEL_BOUNCE;
        rumble = true;
        break;
    case KIND_TNT:
        // A changer that shows TNT when it is bounced on stops changing, stays TNT and has its
        // fuse lit in the same step.
        if (crate->type[TimeTrial ? 1 : 0] == KIND_CHANGER && crate->newtype < 0 && crate->showtype == KIND_TNT) {
            crate->newtype = KIND_TNT;
            crate->timer = dt();
        } else if (crate->timer == 0.0f) {
            crate->timer = dt();
        } else {
            // The fuse already burns: leave without a bounce, a sound or a fresh start of the
            // timer.
            break;
        }
        bounce = 1;
        sfx = SFX_BOUNCE;
        rumble = true;
        break;
    case KIND_EXCLAMATION:
    case KIND_NITRO_SWITCH:
        if (fire_switch(group, crate, type)) {
            bounce = 1;
            sfx = SFX_STEEL_BOUNCE;
            rumble = true;
        }
        break;
    case KIND_STEEL:
        break;
    case KIND_REINFORCED:
        NewCrateAnimation(crate, KIND_REINFORCED, ANIM_KNOCK, 0);
        sfx = SFX_REINFORCED_BOUNCE;
        break;
    default:
        result = CrateOff(group, crate, 0, 0);
        bounce = 1;
        sfx = SFX_BOUNCE;
        rumble = true;
        break;
    }
    // While swimming the crate reacts and sounds, but the body gets no bounce and the pad stays
    // still. 12 ticks at 60 Hz and 10 at 50 Hz are the same fifth of a second.
    if (VEHICLECONTROL != SWIMMING) {
        temp_crate_bounce |= bounce;
        if (rumble && player) {
            NewRumble(&player->rumble, 127);
            NewBuzz(&player->rumble, at60() ? 12 : 10);
        }
    }
    if (sfx >= 0)
        GameSfx(sfx, &crate->pos);
    return result;
}

int HitCrates(obj_s *body, int mode)
{
    if (level_part_2)
        return 0;
    const float top = body->pos.y + body->objtop * body->scale;
    const float bottom = body->pos.y + body->objbot * body->scale;
    if (!InCrate(body->pos.x, body->pos.z, top, bottom, body->radius))
        return 0;
    const int t = temp_crate_type;
    // Mode 1 breaks whatever was hit, mode 2 spares checkpoints and switches, and other modes
    // merely report the touch. The result is 1 for a touch even when nothing broke.
    if (mode == 1 || (mode == 2 && t != KIND_CHECKPOINT && t != KIND_EXCLAMATION && t != KIND_NITRO_SWITCH))
        BreakCrate(temp_pGroup, temp_pCrate, t, body->attack);
    return 1;
}

int WipeCrates(RailPosition *from, RailPosition *to, int mode)
{
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            if (!c->on)
                continue;
            const int t = GetCrateType(c, 0);
            if (t == -1 || t == KIND_WIREFRAME)
                continue;
            if (mode == 2 && (t == KIND_CHECKPOINT || t == KIND_EXCLAMATION || t == KIND_NITRO_SWITCH))
                continue;
            // Takes the crates that lie past from and short of to along the rails. HIT_HEAVY
            // breaks reinforced crates too and withholds the contents.
            if (FurtherALONG(c->iRAIL, c->iALONG, c->fALONG, from->iRAIL, from->iALONG, from->fALONG) &&
                FurtherBEHIND(c->iRAIL, c->iALONG, c->fALONG, to->iRAIL, to->iALONG, to->fALONG))
                BreakCrate(grp, c, t, HIT_HEAVY);
        }
    }
    return 0;
}

namespace {

// The firing of a switch: a chain blast from it, naming it, and the switch
// itself turned to steel.
void chain_from(crategroup_s *group, cratecube_s *crate)
{
    temp_pGroup = group;
    temp_pCrate = crate;
    kavec_s p = effect_point(crate);
    AddKaboom(BLAST_CHAIN, &p, 0.0f);
    // As steel the switch can no longer be fired, and CrateOff refuses to remove it; put_back
    // clears the change at a reset.
    crate->newtype = KIND_STEEL;
    crate->used = 1;
}

} // namespace

void StartExclamationCrateSequence(crategroup_s *group, cratecube_s *crate)
{
    chain_from(group, crate);
    GameSfx(SFX_EXCLAMATION, &crate->pos);
}

void DestroyAllNitroCrates(crategroup_s *group, cratecube_s *crate)
{
    // Goes through every group of the level, not just the switch's own. Each nitro goes through
    // CrateOff, so it blasts like one that was hit. Crates that became nitro during play are
    // included, as the current type decides.
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++)
            if (c->on && GetCrateType(c, 0) == KIND_NITRO)
                CrateOff(grp, c, 0, 0);
    }
    chain_from(group, crate);
    JudderGameCamera(&GameCam, 0.5f, nullptr);
    GameSfx(SFX_NITRO_SWITCH, &crate->pos);
}

int NewCrateAnimation(cratecube_s *crate, int kind, int animation, int random_start)
{
    if (kind < 0 || kind > KIND_INVISIBILITY)
        return 0;
    // The running animation is dropped before the checks that can fail, so a 0 from here on means
    // the crate stands still. A kind out of range returns earlier and leaves it running.
    crate->animchar = -1;
    crate->anim = -1;
    const int character = crate_list[kind].character;
    if (character < 0 || character >= CHARACTER_IDS || animation < 0 || animation >= ANIM_ACTIONS)
        return 0;
    const int slot = CRemap[character];
    if (slot < 0 || slot >= CMODEL_SLOTS)
        return 0;
    const CharacterModel *m = &CModel[slot];
    const kaanimdata_s *data = m->anmdata[animation];
    const animlist *row = m->animlist[animation];
    // The data and its list row are replaced as a pair, so that frames and speed belong together.
    if (!data || !row) {
        data = m->fanmdata[animation];
        row = m->fanimlist[animation];
    }
    if (!data || !row)
        return 0;
    crate->animframes = data->length;
    crate->animloop = (row->flags & ANIM_LOOP) ? 1 : 0;
    crate->animspeed = row->speed;
    // Time runs from 1 to the number of frames, not from 0.
    crate->animtime = 1.0f;
    if (random_start) {
        // With 31 frames and a qrand of half its range the start is about frame 16. The very
        // highest value would land on the last frame, which counts as ended, and goes back to 1.
        crate->animtime = 1.0f + (crate->animframes - 1.0f) * (float)qrand() / 65535.0f;
        if (crate->animtime >= crate->animframes)
            crate->animtime = 1.0f;
    }
    crate->animchar = (int16_t)character;
    crate->anim = (int16_t)animation;
    return 1;
}

// The icon's size on screen: how far 0.1 along the camera's side moves the
// point, in the panel's units.
void AddExtraLife(kavec_s *position, int kind)
{
    const float *side = &GameCam.mtx.m[0];
    kavec_s pts[2] = {*position,
                      {position->x + side[0] * 0.1f, position->y + side[1] * 0.1f, position->z + side[2] * 0.1f}};
    kavec_s out[2];
    KaCameraTransformScreenClip(out, pts, 2, nullptr);
    const float size = (float)(fabs((double)out[0].x - (double)out[1].x) * om_wide.x_scale * 3.6363637);
    AddPanelDebris(out[0].x * om_wide.x_scale, out[0].y, kind, size, 1);
}

void OpenPreviousCheckpoints(int rail, int along, float fraction)
{
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            if (!c->on || c->type[0] != KIND_CHECKPOINT || c->iRAIL == -1)
                continue;
            // Opens the checkpoint crates that lie behind the given place on the rails. They are
            // switched off directly and not through CrateOff, so there is no sound and the restart
            // point does not move.
            if (!FurtherBEHIND(c->iRAIL, c->iALONG, c->fALONG, rail, along, fraction))
                continue;
            c->on = 0;
            node_active(c, 0);
            NewCrateAnimation(c, KIND_CHECKPOINT, ANIM_CHECKPOINT_OPEN, 0);
        }
    }
}

int GotoCheckpoint(kavec_s *position, int direction)
{
    cp_goto = -1;
    if ((direction != 0 && direction != 1) || !best_cRPos || CRATEGROUPCOUNT == 0)
        return 0;
    const RailPosition *at = best_cRPos;
    cratecube_s *best = nullptr;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++) {
            if (c->type[0] != KIND_CHECKPOINT)
                continue;
            const float dx = c->origin.x - position->x, dy = c->origin.y - position->y,
                        dz = c->origin.z - position->z;
            // Within 5 units the checkpoint is taken as the one already reached and passed over,
            // or a second call would lead nowhere.
            if (dx * dx + dy * dy + dz * dz <= 25.0f)
                continue;
            // 0 looks for the nearest checkpoint ahead and 1 for the nearest behind: of those on
            // the right side, the one least far along, or least far back, is kept.
            if (direction == 0) {
                if (!FurtherALONG(c->iRAIL, c->iALONG, c->fALONG, at->iRAIL, at->iALONG, at->fALONG))
                    continue;
                if (!best || FurtherBEHIND(c->iRAIL, c->iALONG, c->fALONG, best->iRAIL, best->iALONG, best->fALONG))
                    best = c;
            } else {
                if (!FurtherBEHIND(c->iRAIL, c->iALONG, c->fALONG, at->iRAIL, at->iALONG, at->fALONG))
                    continue;
                if (!best || FurtherALONG(c->iRAIL, c->iALONG, c->fALONG, best->iRAIL, best->iALONG, best->fALONG))
                    best = c;
            }
        }
    }
    if (!best)
        return 0;
    // One crate height plus one unit above the checkpoint's underside, so the body is put down
    // clear of it. cp_goto stays -1 when no checkpoint was found.
    cpGOTO = {best->pos.x, best->origin.y + 0.5f + 1.0f, best->pos.z};
    cp_goto = direction;
    return 1;
}

// --- update and reset ------------------------------------------------------------

namespace {

bool balloon_level(void) { return Level == LEVEL_BALLOONS || (LDATA && (LDATA->flags & FLYING_LEVEL)); }

// The layer that names what a crate fires as: the time-trial layer in a
// time trial, else the base; a wireframe crate fires as what it becomes.
int firing_layer(const cratecube_s *c)
{
    if (c->type[0] == KIND_WIREFRAME)
        return layer(c->type[2]);
    return layer(TimeTrial ? c->type[1] : c->type[0]);
}

bool is_bouncy(const cratecube_s *c)
{
    return c->type[0] == KIND_BOUNCY || c->type[1] == KIND_BOUNCY ||
           (c->type[0] == KIND_WIREFRAME && c->type[2] == KIND_BOUNCY);
}

void put_back(cratecube_s *c)
{
    // oldy is set with pos.y so that collisions see no movement from the jump back to the start.
    // Whether the crate is on, and its timer, are up to the caller.
    c->oldy = c->pos.y = c->origin.y;
    c->vy = 0.0f;
    c->newtype = c->showtype = -1;
    c->bounces = is_bouncy(c) ? 10 : 0;
    c->used = c->appeared = 0;
    c->anim = -1;
}

void animate(cratecube_s *c)
{
    if (c->anim == -1)
        return;
    if (c->animtime < c->animframes) {
        // 0.5 at 60 Hz and 0.6 at 50 Hz both make 30 frames a second at speed 1.
        c->animtime += c->animspeed * (at60() ? 0.5f : 0.6f);
        // Frames run from 1, so a loop goes back by one less than the length: with 31 frames, 31.4
        // becomes 1.4. An animation that does not loop rests on its last frame, which is what
        // anim_ended looks for.
        if (c->animtime >= c->animframes)
            c->animtime = c->animloop ? c->animtime - (c->animframes - 1.0f) : c->animframes;
    }
}

bool anim_ended(const cratecube_s *c) { return c->anim != -1 && !c->animloop && c->animtime >= c->animframes; }

void play_at(int sfx, cratecube_s *c) { GameSfx(sfx, &c->pos); }

void changer_step(cratecube_s *c, int *sfx)
{
    c->timer += dt();
    if (c->timer >= c->period) {
        c->step++;
        c->timer = 0.0f;
        // Step 0 is the changer itself, 1 and 2 are its faces. A step whose layer is empty, or the
        // one after 2, falls back to 0, so a changer with one face goes 0, 1, 0, 1.
        if (!((c->step == 1 && c->type[2] != CRATE_NOTYPE) || (c->step == 2 && c->type[3] != CRATE_NOTYPE)))
            c->step = 0;
        // Once the player has come near, each change shortens the period by a tenth. From one
        // second it takes 39 changes at 60 Hz to fall below a single tick, and then the crate
        // locks as steel.
        if (c->flags & FLAG_NEAR) {
            c->period *= 0.9f;
            if (c->period < dt()) {
                c->newtype = KIND_STEEL;
                c->showtype = -1;
                if (player)
                    NewBuzz(&player->rumble, at60() ? 6 : 5);
                *sfx = SFX_CHANGER_LOCKS;
            }
        } else if (player) {
            const float dx = player->obj.pos.x - c->pos.x, dy = player->obj.pos.y - c->pos.y,
                        dz = player->obj.pos.z - c->pos.z;
            // The distance, 5 units, is looked at when the face changes and not at every tick. The
            // flag then stays, even if the player leaves again.
            if (dx * dx + dy * dy + dz * dz < 25.0f)
                c->flags |= FLAG_NEAR;
        }
    }
    if (c->newtype < 0) {
        const int shown = c->step == 2 ? layer(c->type[3]) : c->step == 1 ? layer(c->type[2]) : KIND_CHANGER;
        // Sound and face change together and just when the face differs, so a held face is silent.
        // The volume and pitch are set right before the call they are meant for.
        if (shown != c->showtype) {
            c->showtype = (int8_t)shown;
            gamesfx_effect_volume = CHANGERVOLUME;
            gamesfx_pitch = CHANGERPITCH;
            play_at(SFX_CHANGER, c);
        }
    }
}

void tnt_fuse(crategroup_s *g, cratecube_s *c)
{
    // 0 is an unlit fuse; the crate shows its plain TNT face.
    if (c->timer == 0.0f) {
        c->showtype = KIND_TNT;
        return;
    }
    const float step = dt();
    c->timer += step;
    // A mark sounds in the one tick in which the timer reaches or passes it, so it is played once
    // whatever the tick length.
    for (float mark : tntsfxtime)
        if (mark <= c->timer && c->timer - step < mark)
            play_at(SFX_TNT_TICK, c);
    if (c->timer >= TNT_FUSE) {
        // The crate blows up at three seconds. The timer is held there and the crates above get
        // their hop if CrateOff took the crate away.
        c->timer = TNT_FUSE;
        if (CrateOff(g, c, 0, 0))
            HopCratesAbove(CRATEHOPSPEED, g, c);
        return;
    }
    // Shows 3 during the first second, 2 during the second and 1 during the last.
    c->showtype = (int8_t)(c->timer < 1.0f ? KIND_TNT3 : c->timer < 2.0f ? KIND_TNT2 : KIND_TNT1);
}

// A nitro or mask crate now and then jumps in its place, and what rests on
// it with it.
void idle_hop(crategroup_s *g, cratecube_s *c, int d)
{
    // 4096 out of 65536 is one tick in sixteen. The caller comes here just when the crate is
    // resting, so hops do not add up in the air.
    if ((d == KIND_NITRO || d == KIND_MASK) && qrand() < 4096)
        hop((float)qrand() / 65535.0f * CRATEHOPSPEED, g, c);
}

void fall(crategroup_s *g, cratecube_s *c, int d)
{
    float y = c->pos.y + c->vy;
    // A crate with no ground under it has nothing to land on: it falls on
    // rather than land at the no-ground height.
    if (c->floory == NO_HEIGHT || y > c->floory) {
        bool contact = false;
        // The records run from the lowest layer up, so crates beneath are met before those above.
        // A crate of the same column is never passed through: the new height is clamped to it, and
        // exactly equal heights then mean contact.
        for (cratecube_s *r = group_begin(g); r < group_end(g); r++) {
            if (r == c || !r->on || !same_column(r, c))
                continue;
            if (r->iy < c->iy) {
                const float top = r->pos.y + CRATE_SIZE;
                if (y < top)
                    y = top;
                if (y == top) {
                    if (d == KIND_STEEL && GetCrateType(r, 0) == KIND_STEEL_ARROW) {
                        c->vy = METALCRATEBOUNCESPEED;
                        NewCrateAnimation(r, KIND_STEEL_ARROW, ANIM_KNOCK, 0);
                    } else {
                        // Taking the mean of the two speeds lets a stack settle, and lets a crate
                        // on a moving one follow it.
                        c->vy = (c->vy + r->vy) / 2.0f;
                    }
                    c->pos.y = y;
                    idle_hop(g, c, d);
                    contact = true;
                    break;
                }
            } else if (d == KIND_STEEL) {
                // Just steel looks upwards. With a crate at 2.0 above it, its own height stops at
                // 1.5; it is sent back down with a small speed and sets off a nitro it ran into.
                const float bottom = r->pos.y - CRATE_SIZE;
                if (y > bottom)
                    y = bottom;
                if (y == bottom) {
                    c->vy = at60() ? -0.016666668f : -0.02f;
                    if (GetCrateType(r, 0) == KIND_NITRO)
                        CrateOff(g, r, 0, 0);
                    contact = true;
                    break;
                }
            }
        }
        c->pos.y = y;
        // Gravity is added after the move and not while something holds the crate, or the speed
        // would build up at rest.
        if (!contact)
            c->vy += CRATEGRAVITY;
        return;
    }
    // A crate dropped from its balloon breaks on the ground, where others come to rest.
    if ((c->flags & FLAG_FALLS_BREAKS) && c->vy < 0.0f) {
        const int t = GetCrateType(c, 0);
        BreakCrate(g, c, t, 0);
        if (t == KIND_QUESTION && Level != LEVEL_BALLOONS)
            AddGliderHitPoints();
        return;
    }
    // Remembered before the speed is cleared, as the fuse below may be lit just by a real landing.
    const bool falling = c->vy < 0.0f;
    c->vy = 0.0f;
    c->pos.y = c->floory;
    idle_hop(g, c, d);
    if (!falling)
        return;
    // A changer that lands while showing TNT becomes TNT for good with its fuse lit. TNT is lit by
    // a landing as well, unless it started on the ground, where a small hop must not set it off.
    if (d == KIND_CHANGER && c->newtype < 0 && c->showtype == KIND_TNT) {
        c->newtype = KIND_TNT;
        c->timer = dt();
    } else if (GetCrateType(c, 0) == KIND_TNT && c->timer == 0.0f && !(c->flags & FLAG_GROUNDED)) {
        c->timer = dt();
    }
}

void update_crate(crategroup_s *g, cratecube_s *c, float bob)
{
    // An opened checkpoint is off but still has its opening to play, so it gets through to the
    // animation and stops after it. Other crates that are off just have their timer and node
    // cleared.
    const bool opened_checkpoint = !c->on && !TimeTrial && c->type[0] == KIND_CHECKPOINT;
    if (!c->on && !opened_checkpoint) {
        c->timer = 0.0f;
        node_active(c, 0);
        return;
    }
    animate(c);
    // The delayed end of fire_switch: when the animation is over, the switch does its work.
    if (anim_ended(c)) {
        const int l = firing_layer(c);
        if (l == KIND_EXCLAMATION)
            StartExclamationCrateSequence(g, c);
        else if (l == KIND_NITRO_SWITCH)
            DestroyAllNitroCrates(g, c);
        // An open checkpoint keeps its finished animation, so it goes on being drawn on the last
        // frame.
        if (TimeTrial || c->type[0] != KIND_CHECKPOINT)
            c->anim = -1;
    }
    if (!c->on) {
        node_active(c, 0);
        return;
    }
    // The height before this tick's move; the collision tests compare it with the body's previous
    // extents to tell from which side they met.
    c->oldy = c->pos.y;
    const int d = GetCrateType(c, 2);
    int sfx = -1;
    switch (d) {
    case KIND_MASK:
        // 2048 in 65536, or one tick in 32; the nitro's rattle below comes in one tick of 256.
        if (qrand() <= 2047)
            sfx = SFX_MASK_IDLE;
        break;
    case KIND_BOUNCY:
        if (c->timer > 0.0f) {
            const float window = (c->flags & FLAG_SHORT_WINDOW) ? BOUNCY_SHORT_WINDOW : BOUNCY_WINDOW;
            c->timer += dt();
            // The timer is held at the window, so a later bounce finds the time used up and pays
            // no fruit.
            if (c->timer >= window) {
                c->timer = window;
                c->bounces = 0;
            }
        }
        break;
    case KIND_CHANGER:
        changer_step(c, &sfx);
        break;
    case KIND_TNT:
        tnt_fuse(g, c);
        break;
    case KIND_NITRO:
        if (qrand() <= 255)
            sfx = SFX_NITRO_RATTLE;
        break;
    default:
        break;
    }
    // Passed on after the switch, because a TNT may have just blown up in it. The same reason
    // makes the movement below check on once more.
    node_active(c, c->on);
    if (c->on) {
        if (c->flags & FLAG_HANGING) {
            // A hanging crate is placed from its starting height and does not fall. Its speed is
            // worked out from the movement, so that landing on it is judged by the relative speed.
            c->pos.y = c->origin.y + bob;
            c->vy = c->pos.y - c->oldy;
        } else if (c->flags & (FLAG_STACKED | FLAG_FALLS_BREAKS)) {
            fall(g, c, d);
        }
    }
    if (sfx >= 0)
        play_at(sfx, c);
}

} // namespace

void UpdateCrates(void)
{
    if (plr_invisibility_time < 5.0f) {
        const float was = plr_invisibility_time;
        plr_invisibility_time += dt();
        // True in the single tick that crosses four seconds, so the sound plays once.
        if (was <= 4.0f && plr_invisibility_time > 4.0f)
            GameSfx(SFX_VISIBLE_AGAIN, nullptr);
        if (plr_invisibility_time > 5.0f)
            plr_invisibility_time = 5.0f;
    }
    glass_enabled = plr_invisibility_time < 4.0f ? 1 : 0;
    const int hz = at60() ? 60 : 50;
    // One turn of the sine a second. The frame number is reduced before it is multiplied, which
    // keeps the product inside 32 bits. Each crate is a sixteenth of a turn ahead of the one
    // before it, so a row of balloons moves as a wave.
    int phase = (int)(((GameTimer.frame % (uint32_t)hz) * 65536u) / (uint32_t)hz);
    const bool bobbing = balloon_level() && VEHICLECONTROL == RIDING;
    const int groups = CRATEGROUPCOUNT < CRATE_GROUPS ? CRATEGROUPCOUNT : CRATE_GROUPS;
    for (int gi = 0; gi < groups; gi++) {
        crategroup_s *g = &CrateGroup[gi];
        for (cratecube_s *c = group_begin(g); c < group_end(g); c++) {
            float bob = 0.0f;
            if (bobbing) {
                bob = 0.25f * KaSin(phase);
                phase += 4096;
            }
            update_crate(g, c, bob);
        }
    }
}

void ResetCrate(cratecube_s *crate) { put_back(crate); }

void ResetInvisibility(void)
{
    // 5 is the end of the count and so the effect is off; the glass settings are put back with it,
    // as UpdateCrates handles just glass_enabled.
    plr_invisibility_time = 5.0f;
    glass_mix = Level == LEVEL_WATER_BOSS ? WATERBOSSGLASSMIX : 0.0f;
    glass_col_mix = 0.0f;
    glass_enabled = 0;
    glass_col_enabled = 0;
}

namespace {

int route_flags(int rail)
{
    // A crate away from the rails has rail -1, which would index before the table; it belongs to
    // no special route.
    if (rail < 0 || rail >= CAMERA_RAILS)
        return 0;
    switch (Rail[rail].type) {
    case 1: return FLAG_BONUS;
    case 2: return FLAG_DEATH;
    case 3: return FLAG_GEM;
    default: return 0;
    }
}

bool breakable(const cratecube_s *c)
{
    // Decides which crates count towards the level's total. One that lies on no rail does not,
    // unless it hangs from a balloon.
    if (c->iRAIL == -1 && !(c->flags & FLAG_HANGING))
        return false;
    const int t = c->type[0];
    // That is 1 to 9, 14 and 16 to 20; time crates, steel arrows and steel are left out.
    if ((t >= KIND_PLAIN && t <= KIND_TNT) || t == KIND_EXCLAMATION || (t >= KIND_NITRO && t <= KIND_INVISIBILITY))
        return true;
    if (t != KIND_WIREFRAME)
        return false;
    // A wireframe counts if it turns into something that can be broken and its trigger is an
    // exclamation crate, the kind that brings it into being.
    const int becomes = c->type[2];
    if (becomes == CRATE_NOTYPE || becomes == KIND_WIREFRAME || becomes == KIND_STEEL_ARROW || becomes == KIND_STEEL)
        return false;
    return c->itrigger >= 0 && c->itrigger < CRATES && Crate[c->itrigger].type[0] == KIND_EXCLAMATION;
}

// The free space around a crate for its pieces: four rays along the ground
// from just above it, each stopped by the level's walls.
void find_room(cratecube_s *c)
{
    const kavec_s from = {c->pos.x, c->floory + 0.2f, c->pos.z};
    const float reach = 1.5f;
    const kavec_s dirs[4] = {{-reach, 0.0f, 0.0f}, {0.0f, 0.0f, -reach}, {reach, 0.0f, 0.0f}, {0.0f, 0.0f, reach}};
    float end[4];
    for (int k = 0; k < 4; k++) {
        kavec_s ray = dirs[k];
        NewRayCast(&from, &ray, 0.0f);
        // Even rays run along x and odd ones along z, so the matching coordinate is the wall's
        // place.
        end[k] = (k & 1) ? from.z + ray.z : from.x + ray.x;
    }
    // Stored as low x, floor, low z, high x, ceiling, high z, the order in which
    // UpdateCrateExplosions reads it. The ceiling, 4 units up, is not tested there.
    c->room[0] = end[0];
    c->room[1] = c->floory;
    c->room[2] = end[1];
    c->room[3] = end[2];
    c->room[4] = c->floory + 4.0f;
    c->room[5] = end[3];
}

void ground(cratecube_s *c, int *surface, float *second)
{
    kavec_s at = {c->pos.x, c->origin.y, c->pos.z};
    c->floory = NewShadowMaskPlat(&at, 0.0f, -1);
    // On this level the floor is not let below 0, so a crate over deeper ground comes to rest at
    // height 0.
    if (Level == LEVEL_SEA && c->floory < 0.0f)
        c->floory = 0.0f;
    *surface = 0;
    *second = NO_HEIGHT;
    if (c->floory == NO_HEIGHT) {
        c->groundrot[0] = c->groundrot[1] = 0;
        // Without ground the pieces fall free of any floor.
        c->room[0] = c->pos.x - 1.5f;
        // A floor far below, so that no piece reaches it in its short life.
        c->room[1] = -NO_HEIGHT;
        c->room[2] = c->pos.z - 1.5f;
        c->room[3] = c->pos.x + 1.5f;
        c->room[4] = c->origin.y + 4.0f;
        c->room[5] = c->pos.z + 1.5f;
        return;
    }
    // ShadNorm, ShadowInfo and EShadY are read straight after the floor query and before find_room
    // casts its own rays.
    FindAnglesZX(&ShadNorm);
    c->groundrot[0] = (uint16_t)temp_xrot;
    c->groundrot[1] = (uint16_t)temp_zrot;
    const int row = ShadowInfo();
    *surface = row >= 0 && row < TERSURFACE_TYPES ? row : 0;
    if (EShadY != NO_HEIGHT)
        *second = (float)(int)EShadY;
    if (!(TerSurface[*surface].flags & TERSURFACE_NOSHADOW))
        c->flags |= FLAG_SHADOW;
    find_room(c);
}

bool crate_directly_above(crategroup_s *g, const cratecube_s *c)
{
    return CrateInSlot(g, c->ix, c->iy + 1, c->iz) != nullptr;
}

void first_pass(crategroup_s *g, cratecube_s *c, int n, int gem, bool balloons)
{
    // Without a layer of its own for time trials a crate keeps its normal kind there.
    if (c->type[1] == CRATE_NOTYPE) {
        c->type[1] = c->type[0];
        if (c->model)
            c->model->type[1] = c->type[0];
    }
    c->seq = (int16_t)n;
    // Half a cell in x and z and nothing in y, which makes pos the middle of the underside.
    const kavec_s off = turned(CRATE_HALF, 0.0f, CRATE_HALF, g->angle);
    c->pos.x = c->origin.x + off.x;
    c->pos.z = c->origin.z + off.z;
    // The place along the rails comes back in the temp_ globals. It decides which route the crate
    // belongs to and, further down, whether it lies past the checkpoint.
    GetALONG(&c->origin, nullptr, -1, -1);
    c->iRAIL = (int8_t)temp_iRAIL;
    c->iALONG = (int16_t)temp_iALONG;
    c->fALONG = temp_fALONG;
    c->timer = 0.0f;
    // Assigned and not added, so flags from the last life are gone; ground adds the shadow flag
    // later and must therefore come after.
    c->flags = (uint16_t)route_flags(c->iRAIL);
    if (balloons)
        c->flags |= FLAG_HANGING | FLAG_FALLS_BREAKS;
    if (c->type[0] == KIND_CHANGER) {
        c->step = 0;
        c->period = CHANGER_PERIOD;
    }
    if (breakable(c)) {
        // Counted whether or not the crate is put back below, so the total is the level's and not
        // what is left of it.
        c->flags |= FLAG_BREAKABLE;
        DESTRUCTIBLECRATECOUNT++;
        if (c->flags & FLAG_BONUS)
            DESTRUCTIBLEBONUSCRATECOUNT++;
    }
    // Says whether the crate returns. Bonus crates do unless Bonus is 4, and gem crates by the
    // test ResetCrates made. Others do when they lie ahead of the checkpoint, but not on a bonus
    // restart, and a checkpoint crate not while a checkpoint is held outside a time trial.
    bool back;
    if (c->flags & FLAG_BONUS)
        back = Bonus != 4;
    else if (c->flags & FLAG_GEM)
        back = gem == 0;
    else
        back = !bonus_restart && !(c->type[0] == KIND_CHECKPOINT && cp_iRAIL != -1 && !TimeTrial) &&
               AheadOfCheckpoint(c->iRAIL, c->iALONG, c->fALONG);
    // A crate that does not return is left as it was, so one already broken stays broken.
    if (back) {
        c->on = 1;
        put_back(c);
    }
    if (c->type[0] == KIND_MASK)
        NewCrateAnimation(c, KIND_MASK, ANIM_MASK_IDLE, 1);
    int surface = 0;
    float second = NO_HEIGHT;
    ground(c, &surface, &second);
    if (TerSurface[surface].flags & TERSURFACE_REFLECT)
        c->flags |= FLAG_MIRROR;
    // Fruit from such a crate would have nowhere near to lie: no floor, one more than two units
    // down, or a surface that takes no shadow. give_fruit sends it to the counter instead. Just
    // the lowest crate of a column is marked.
    if (LowestCrate(g, c) &&
        (c->floory == NO_HEIGHT || c->origin.y > c->floory + 2.0f || (TerSurface[surface].flags & TERSURFACE_NOSHADOW) ||
         (second != NO_HEIGHT && second < c->origin.y)))
        c->flags |= FLAG_TO_COUNTER;
    if (c->floory != NO_HEIGHT) {
        // The starting height above the floor: 0.05 is on the ground, -0.3 is sunk into it, and
        // 1.0 is neither and may be resting on other crates.
        const float above = c->origin.y - c->floory;
        if (above < -0.1f) {
            c->flags |= FLAG_SUNK;
        } else if (above < 0.1f) {
            c->flags |= FLAG_GROUNDED;
            // Crates on the ground do not go through fall unless marked as stacked, and fall is
            // where mask and nitro crates get their idle hops.
            if (c->type[0] == KIND_MASK || c->type[1] == KIND_MASK || c->type[0] == KIND_NITRO ||
                c->type[1] == KIND_NITRO)
                c->flags |= FLAG_STACKED;
        }
    }
}

// The bouncy layer that counts for a crate: a checkpoint crate bounces only
// in time trials.
int bouncy_layer(const cratecube_s *c)
{
    if (c->type[0] == KIND_CHECKPOINT)
        return 1;
    if (c->type[0] == KIND_WIREFRAME && c->type[2] == KIND_BOUNCY)
        return 2;
    return c->type[0] == KIND_BOUNCY ? 0 : 1;
}

void second_pass(crategroup_s *g, cratecube_s *c)
{
    if (!(c->flags & (FLAG_GROUNDED | FLAG_SUNK))) {
        const cratecube_s *under = nullptr;
        // Goes down cell by cell to the first empty one, which leaves the foot of an unbroken
        // column. The foot's flags must be known by then, hence the second pass over the level
        // after the first has finished.
        for (int k = 1; const cratecube_s *u = CrateInSlot(g, c->ix, c->iy - k, c->iz); k++)
            under = u;
        // A column that stands on something may fall when a crate below goes. A crate floating
        // free of the ground is not marked and stays in the air.
        if (under && (under->flags & (FLAG_GROUNDED | FLAG_SUNK)))
            c->flags |= FLAG_STACKED;
    }
    const bool covered = crate_directly_above(g, c);
    // An open column top follows the ground's slope, and a sunk one leans at random by up to 2048,
    // about 11 degrees. A crate with another directly above stays upright, or the two would not
    // fit together.
    if (c->type[0] == KIND_CHECKPOINT && c->floory != NO_HEIGHT) {
        c->tilt[0] = c->tilt[2] = c->groundrot[0];
        c->tilt[1] = c->tilt[3] = c->groundrot[1];
    } else if ((c->flags & FLAG_SUNK) && !covered) {
        c->tilt[0] = c->tilt[2] = (uint16_t)((qrand() - 32768) / 16);
        c->tilt[1] = c->tilt[3] = (uint16_t)((qrand() - 32768) / 16);
    } else if ((c->flags & FLAG_GROUNDED) && !covered) {
        c->tilt[0] = c->tilt[2] = c->groundrot[0];
        c->tilt[1] = c->tilt[3] = c->groundrot[1];
    } else {
        memset(c->tilt, 0, sizeof c->tilt);
    }
    const int l = bouncy_layer(c);
    if (c->type[l] != KIND_BOUNCY)
        return;
    // Two bouncy crates in one column, or an arrow below one, make it easy to go on bouncing, so
    // the crate gets half the bounces, 5 for 10, and the short window.
    for (cratecube_s *o = group_begin(g); o < group_end(g); o++) {
        if (o == c || !same_column(o, c))
            continue;
        if (l == 2 && (o->type[0] != KIND_WIREFRAME || o->itrigger != c->itrigger))
            continue;
        const int t = o->type[l];
        if (t == KIND_BOUNCY || ((t == KIND_ARROW || t == KIND_STEEL_ARROW) && o->iy < c->iy)) {
            c->flags |= FLAG_SHORT_WINDOW;
            c->bounces = (uint8_t)(c->bounces / 2);
            return;
        }
    }
}

} // namespace

void ResetCrates(void)
{
    DESTRUCTIBLECRATECOUNT = DESTRUCTIBLEBONUSCRATECOUNT = 0;
    int gem = 1;
    // With a gem route on rail 7, gem is 0 when the start of that route lies ahead of the
    // checkpoint, and first_pass then brings its crates back.
    if (Rail[7].type == 3)
        gem = AheadOfCheckpoint(gempath_RPos.iRAIL, gempath_RPos.iALONG, gempath_RPos.fALONG) ? 0 : 1;
    const bool balloons = Level == LEVEL_BALLOONS || (LDATA && (LDATA->flags & FLYING_LEVEL) && Level != LEVEL_NO_BALLOONS);
    const int groups = CRATEGROUPCOUNT < CRATE_GROUPS ? CRATEGROUPCOUNT : CRATE_GROUPS;
    int n = 0;
    for (int gi = 0; gi < groups; gi++) {
        crategroup_s *g = &CrateGroup[gi];
        for (cratecube_s *c = group_begin(g); c < group_end(g); c++)
            first_pass(g, c, n++, gem, balloons);
    }
    for (int gi = 0; gi < groups; gi++) {
        crategroup_s *g = &CrateGroup[gi];
        for (cratecube_s *c = group_begin(g); c < group_end(g); c++)
            second_pass(g, c);
    }
    ResetKabooms();
    // One tick runs at once so that nodes, faces and heights are right in the first frame.
    // ResetInvisibility comes after it, because the tick may switch the glass on again.
    UpdateCrates();
    ResetInvisibility();
}

// --- explosion pieces ------------------------------------------------------------

void InitCrateExplosions(void)
{
    for (boxexp_s &e : BoxExpList)
        e.countdown = 0;
    iBOXEXP = 0;
}

void AddCrateExplosion(kavec_s *position, int type, int angle, float *room)
{
    // Takes the next slot of the ring, cutting short the oldest explosion when the ring is full.
    boxexp_s *e = &BoxExpList[iBOXEXP];
    e->countdown = (int16_t)CRATEEXPLOSIONFRAMES;
    e->type = (int16_t)type;
    memcpy(e->room, room, sizeof e->room);
    // Six pieces on each of the four sides, a quarter turn apart; the six of the top follow from
    // CRATE_SIDE_PIECES.
    for (int side = 0; side < 4; side++)
        for (int k = 0; k < 6; k++) {
            boxpiece_s *p = &e->piece[side * 6 + k];
            const int yaw = side * 16384 + angle;
            p->angle[0] = 0;
            p->angle[1] = yaw;
            p->angle[2] = 0;
            for (int32_t &s : p->spin)
                s = qrand() / 64;
            // 0 to 15 ticks by which the piece disappears before the explosion ends, so the pieces
            // do not vanish together.
            p->delay = qrand() / 4096;
            p->pos = {position->x - 0.25f * KaSin(yaw), position->y + CRATE_HALF,
                      position->z - 0.25f * KaSin(yaw + 16384)};
            // Up to an eighth of a turn to either side, so a piece flies outwards from its side
            // within 45 degrees.
            const int a = qrand() / 4 - 8192;
            p->vel.x = -0.03f * KaSin(yaw + a);
            // An upward speed between 0.035 and about 0.068 a tick; the pieces of the top get at
            // most about 0.055 and a much smaller sideways push.
            p->vel.y = (float)qrand() / 1966080.0f + 0.035f;
            p->vel.z = -0.03f * KaSin(yaw + a + 16384);
        }
    for (int k = 0; k < 6; k++) {
        boxpiece_s *p = &e->piece[CRATE_SIDE_PIECES + k];
        p->delay = qrand() / 4096;
        p->angle[0] = 16384;
        p->angle[1] = angle;
        p->angle[2] = 0;
        for (int32_t &s : p->spin)
            s = qrand() / 64;
        p->pos = {position->x, position->y + CRATE_SIZE, position->z};
        const int b = qrand();
        p->vel.x = -0.0125f * KaSin(b);
        p->vel.y = (float)qrand() / 3276800.0f + 0.035f;
        p->vel.z = -0.0125f * KaSin(b + 16384);
    }
    iBOXEXP = iBOXEXP == CRATE_EXPLOSIONS - 1 ? 0 : iBOXEXP + 1;
}

// The pieces fall and bounce off the walls and floor of their room, losing a
// fifth of their speed and turning their spin round; its ceiling is open.
void UpdateCrateExplosions(void)
{
    const float gravity = 0.004f, rebound = -0.8f;
    for (boxexp_s &e : BoxExpList) {
        if (!e.countdown)
            continue;
        // The tick in which the count reaches 0 ends the explosion without moving the pieces.
        if (--e.countdown <= 0)
            continue;
        for (int i = 0; i < CRATE_PIECES_USED; i++) {
            boxpiece_s *p = &e.piece[i];
            p->pos.x += p->vel.x;
            p->pos.y += p->vel.y;
            p->pos.z += p->vel.z;
            p->vel.y -= gravity;
            for (int k = 0; k < 3; k++)
                p->angle[k] += p->spin[k];
            bool bounced = false;
            // The piece is set back onto the wall and its speed turned round at four fifths: -0.05
            // becomes 0.04.
            if (p->pos.x < e.room[0] && p->vel.x < 0.0f) {
                p->pos.x = e.room[0];
                p->vel.x *= rebound;
                bounced = true;
            }
            if (p->pos.y < e.room[1] && p->vel.y < 0.0f) {
                p->pos.y = e.room[1];
                p->vel.y *= rebound;
                bounced = true;
            }
            if (p->pos.z < e.room[2]) {
                p->pos.z = e.room[2];
                p->vel.z *= rebound;
                bounced = true;
            }
            if (p->pos.x > e.room[3]) {
                p->pos.x = e.room[3];
                p->vel.x *= rebound;
                bounced = true;
            }
            if (p->pos.z > e.room[5]) {
                p->pos.z = e.room[5];
                p->vel.z *= rebound;
                bounced = true;
            }
            // The spin is turned once a tick, even when a piece meets a wall and the floor
            // together; two turns would cancel out.
            if (bounced)
                for (int32_t &s : p->spin)
                    s = -s;
        }
    }
}

// --- drawing and the collisions of bodies ---------------------------------------

int32_t temp_crate_y_floor_adjust, temp_crate_y_ceiling_adjust, temp_crate_xz_adjust, temp_crate_bounce;
// A landing from a jump faster than this, relative to the crate, breaks it.
// The value is the release's tuning, read with the data; none is known here.
float JUMPONCRATEBREAKSPEED;
int32_t DRAWCRATESHADOWS = 1;

namespace {

enum { OBJ_BALLOON = 65, OBJ_QUESTION_BALLOON = 67, OBJ_CRATE_SHADOW = 21 };
enum { CRATE_FLAG_STACKED = 0x1, CRATE_FLAG_MIRRORED = 0x200, CRATE_FLAG_SHADOWED = 0x2000 };
enum { MARK_SIDE = 1, MARK_LAND = 2, MARK_HEAD = 4 };
enum { ANIM_CRATE_WOBBLE = 88, ACTION_NITRO_SAFE = 83, SFX_REINFORCED_TOP = 56, SFX_REINFORCED_SIDE = 57 };
enum { SURFACE_CRATE = 15, LDATA_NO_CRATE_SHADOWS = 0x1000 };
enum { SFX_FRUIT = 44 };
enum { VEHICLE_SWIM = 32, VEHICLE_FREE_RIDE = 59 };
// Deaths under a steel crate.
enum { DIE_SQUASHED = 2, DIE_FLATTENED = 3, DIE_RIDING = 11, DIE_SWIMMING = 14 };

const uint64_t FLYING_LEVELS = (1ull << 13) | (1ull << 18) | (1ull << 24) | (1ull << 26) | (1ull << 36);

// On the carpet level and the flying levels every crate is in range of the
// vehicle and none casts a shadow.
bool riding_far(void) { return VEHICLECONTROL == 1 && (Level == 29 || (LBIT & FLYING_LEVELS)); }

float draw_range(void)
{
    // Without level data the range is 25. A longer clip distance is cut to 25 as well, except on
    // two levels and while riding far.
    float r = LDATA ? (float)LDATA->far_clip : 25.0f;
    if (r > 25.0f && Level != 3 && Level != 28 && !riding_far())
        r = 25.0f;
    return r;
}

bool shadows_on(void)
{
    if (VEHICLECONTROL == 2 || !DRAWCRATESHADOWS || Level == 11 || riding_far())
        return false;
    if (player && player->obj.vehicle == VEHICLE_SWIM)
        return false;
    return !(LDATA && (LDATA->flags & LDATA_NO_CRATE_SHADOWS));
}

// No other present crate of the column stands lower.
bool lowest_present(const crategroup_s *g, const cratecube_s *c)
{
    // Just crates still present count, by their current height, so the shadow passes to the next
    // crate up when the lowest one breaks.
    for (cratecube_s *d = group_begin(g); d < group_end(g); d++)
        if (d != c && d->on && same_column(d, c) && d->pos.y < c->pos.y)
            return false;
    return true;
}

void draw_kind(int t, const cratecube_s *c, kamtx_s *m)
{
    const int ch = crate_list[t].character;
    // A kind with a character uses that model when it is loaded, and the scene object of its row
    // otherwise.
    if (ch >= 0 && ch < CHARACTER_IDS && CRemap[ch] >= 0 && CModel[CRemap[ch]].obj) {
        AnimPacket p;
        memset(&p, 0, sizeof p);
        p.action = c->anim;
        p.time = c->animtime;
        // The kind shown can change while an animation of the former one is still stored. The pose
        // is used just when it belongs to this model's character.
        const bool posed = c->anim >= 0 && c->animchar == ch;
        DrawCharacterModel(&CModel[CRemap[ch]], posed ? &p : nullptr, m, nullptr, 1, nullptr, nullptr, nullptr,
                           nullptr);
    } else if (crate_list[t].special.special) {
        KaSpecialDrawAt(&crate_list[t].special, m);
    }
}

void draw_crate(const crategroup_s *g, cratecube_s *c, const kavec_s &eye, float r2, bool shadows, bool all_near)
{
    om_interp_key(c);
    // Cleared before the early returns, so a crate that is not drawn cannot keep the flag from the
    // last frame.
    c->drawn = 0;
    const int t = GetCrateType(c, 1);
    if (t < 0 || t >= CRATE_KINDS)
        return;
    if (!c->on && t != KIND_CHECKPOINT)
        return;
    const float dx = c->pos.x - eye.x, dz = c->pos.z - eye.z, d2 = dx * dx + dz * dz;
    // A wide screen may draw further than the original range, but drawn goes by the plain range.
    // CrateRayCast and CrateOff read drawn, so the game plays the same at every screen width.
    const float far2 = r2 * om_wide.draw_scale_sq;
    if (!all_near && d2 > far2)
        return;
    c->drawn = all_near || d2 <= r2;

    kamtx_s m;
    KaMtxSetRotationY(&m, g->angle);
    if (c->tilt[2] || c->tilt[3]) {
        KaMtxRotateZ(&m, c->tilt[3]);
        KaMtxRotateX(&m, c->tilt[2]);
    }
    m.m[12] = c->pos.x;
    // The model's centre is its middle, while pos.y is the underside.
    m.m[13] = c->pos.y + CRATE_HALF;
    m.m[14] = c->pos.z;
    if (c->flags & CRATE_FLAG_HANGING) {
        const objtab_s &b = ObjTab[t == KIND_QUESTION ? OBJ_QUESTION_BALLOON : OBJ_BALLOON];
        if (b.obj.special)
            KaSpecialDrawAt(&b.obj, &m);
    }
    draw_kind(t, c, &m);
    if (c->flags & CRATE_FLAG_MIRRORED) {
        // The reflection is the same matrix with its y column negated and its height turned about
        // the floor: a centre at 1.25 over a floor at 1.0 is drawn at 0.75.
        kamtx_s mirror = m;
        mirror.m[1] = -mirror.m[1];
        mirror.m[5] = -mirror.m[5];
        mirror.m[9] = -mirror.m[9];
        mirror.m[13] = c->floory - (m.m[13] - c->floory);
        draw_kind(t, c, &mirror);
    }
    const objtab_s &s = ObjTab[OBJ_CRATE_SHADOW];
    // One shadow per column, from the lowest crate present, and just when it is above the floor;
    // crates higher up would lay theirs on the same spot.
    if (shadows && t != 0 && t != KIND_CHECKPOINT && (c->flags & CRATE_FLAG_SHADOWED) && c->floory < c->pos.y &&
        d2 <= far2 && s.obj.special && lowest_present(g, c)) {
        kamtx_s sm;
        KaMtxSetRotationY(&sm, g->angle);
        KaMtxRotateZ(&sm, c->groundrot[1]);
        KaMtxRotateX(&sm, c->groundrot[0]);
        sm.m[12] = c->pos.x;
        // Raised slightly so that the shadow does not fight with the ground for the same depth.
        sm.m[13] = c->floory + 0.025f;
        sm.m[14] = c->pos.z;
        KaSpecialDrawAt(&s.obj, &sm);
    }
}

} // namespace

void DrawCrates(void)
{
    const float r = draw_range();
    const bool shadows = shadows_on(), all_near = riding_far();
    const kavec_s eye = GameCam.pos;
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        const crategroup_s *grp = &CrateGroup[g];
        // The range is squared once here, since the distances are compared squared. Clearing the
        // key after the loops keeps later drawing from being matched with the last crate.
        for (cratecube_s *c = group_begin(grp); c < group_end(grp); c++)
            draw_crate(grp, c, eye, r * r, shadows, all_near);
    }
    om_interp_key(nullptr);
}

void DrawCrate(crate_s *node)
{
    if (!crate_scene || !node || node->kind < 0 || node->kind >= CRATE_KINDS)
        return;
    const crateeditor_s &k = crate_list[node->kind];
    if (!k.special.special)
        return;
    kamtx_s m;
    KaMtxSetRotationY(&m, node->angle);
    // A node's pos is already the crate's middle, so no half height is added here as in
    // draw_crate.
    m.m[12] = node->pos.x;
    m.m[13] = node->pos.y;
    m.m[14] = node->pos.z;
    KaSpecialDrawAt(&k.special, &m);
}

namespace {

// The six rectangles of a face's pieces: three across the top row of the
// crate texture, three across the bottom.
const float PIECE_U[3][2] = {{0.01f, 0.24f}, {0.25f, 0.49f}, {0.5f, 0.74f}};
const float PIECE_V[2][2] = {{0.01f, 0.24f}, {0.25f, 0.5f}};
// Three pieces span a face across.
const float PIECE_HALF = 0.0833f;

uint32_t piece_colour(int type, bool top)
{
    // The top byte has to stay 0, because DrawCrateExplosions ORs the alpha into it. The pieces of
    // the top are lighter than those of the sides.
    switch (type) {
    case 10:
    case 11:
    case 12:
        return top ? 0x00FF90u : 0x00E880u;
    case KIND_TNT:
        return top ? 0x000080u : 0x000040u;
    case KIND_NITRO:
        return top ? 0x10C020u : 0x108020u;
    default:
        return top ? 0x808080u : 0x606060u;
    }
}

} // namespace

// A piece fades out over the last six ticks of its life: alpha in the top
// nibble; opaque pieces carry the full alpha bit.
void DrawCrateExplosions(void)
{
    for (boxexp_s &e : BoxExpList) {
        if (!e.countdown)
            continue;
        for (int i = 0; i < CRATE_PIECES_USED; i++) {
            const boxpiece_s *p = &e.piece[i];
            // Ticks this piece has left: with a delay of 10 it disappears when the countdown
            // reaches 10.
            const int age = e.countdown - p->delay;
            if (age < 1)
                continue;
            const bool top = i >= CRATE_SIDE_PIECES;
            uint32_t colour = piece_colour(e.type, top);
            // The last six ticks go from 96 down to 16 in steps of 16; before that the alpha is
            // 128.
            colour |= age > 6 ? 0x80000000u : (uint32_t)(age * 16) << 24;
            // Piece 4 of a face takes the middle cell of the bottom row. Sides and top are both
            // counted in sixes, so the remainder works for the two alike.
            const int k = i % 6;
            const float u0 = PIECE_U[k % 3][0], u1 = PIECE_U[k % 3][1];
            const float v0 = PIECE_V[k / 3][0], v1 = PIECE_V[k / 3][1];
            float corners[4][3] = {{-PIECE_HALF, PIECE_HALF, 0.0f},
                                   {PIECE_HALF, PIECE_HALF, 0.0f},
                                   {-PIECE_HALF, -PIECE_HALF, 0.0f},
                                   {PIECE_HALF, -PIECE_HALF, 0.0f}};
            float uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
            kaangvec_s rot = {p->angle[0], p->angle[1], p->angle[2]};
            kavec_s at = p->pos;
            AddQuad3DrotXYZ(&at, corners, CrateMat, &rot, uv, colour);
        }
    }
}

namespace {

// The body's previous bottom reached the crate's previous top (w: the height
// margin) with no crate sitting on it; the mirror for its previous top and
// the crate's previous bottom.
float height_margin(void) { return om_hz == 60 ? 0.01f : 0.012f; }

bool came_from_above(obj_s *p, crategroup_s *g, cratecube_s *k, float w)
{
    // With the crate's old underside at 1.0 its top was at 1.5, and at 60 Hz an old bottom of 1.49
    // or more counts as from above. Both sides use heights from before the move, so a crate rising
    // under the body is judged correctly.
    return p->oldbot >= k->oldy + CRATE_SIZE - w && !CrateAbove(p, g, k);
}

bool came_from_below(obj_s *p, crategroup_s *g, cratecube_s *k, float w)
{
    return p->oldtop <= k->oldy + w && !CrateBelow(p, g, k);
}

bool within_cell(const cratecube_s *k, const kavec_s &l, float r)
{
    // The cell grown by the radius on each side; the caller passes the body's own radius for
    // contact and a larger one for the reach of an attack.
    const float x0 = k->ix * CRATE_SIZE, z0 = k->iz * CRATE_SIZE;
    return l.x >= x0 - r && l.x <= x0 + CRATE_SIZE + r && l.z >= z0 - r && l.z <= z0 + CRATE_SIZE + r;
}

// Squared: only compared.
float ground_distance(const cratecube_s *k, const kavec_s &l)
{
    const float dx = l.x - (k->ix * CRATE_SIZE + CRATE_HALF), dz = l.z - (k->iz * CRATE_SIZE + CRATE_HALF);
    return dx * dx + dz * dz;
}

// The reinforced crate shrugs off a blow with a wobble and a thud.
void wobble(cratecube_s *k, int sound)
{
    // While the animation runs, further blows neither restart it nor repeat the sound.
    if (k->anim >= 0)
        return;
    NewCrateAnimation(k, KIND_REINFORCED, ANIM_CRATE_WOBBLE, 0);
    GameSfx(sound, &k->pos);
}

// The best crate so far among the candidates: a later one is taken when its
// height is at least the best seen and it is in the body's own cell or
// nearer; the best height is kept whichever crate is taken.
struct pick_s {
    cratecube_s *crate = nullptr;
    float dist = 0.0f;
    float height = 0.0f;
};

void consider(pick_s *pk, cratecube_s *k, float height, bool better, float dist, bool own_cell)
{
    // The first candidate is taken without conditions. For later ones the caller raises or lowers
    // the stored height itself after this call.
    if (!pk->crate) {
        *pk = {k, dist, height};
        return;
    }
    if (better && (own_cell || dist < pk->dist)) {
        pk->crate = k;
        pk->dist = dist;
    }
}

int steel_death(obj_s *p)
{
    if (VEHICLECONTROL == 2)
        return DIE_SWIMMING;
    if (VEHICLECONTROL == 1 && p->vehicle != -1)
        return DIE_RIDING;
    if (Level == 23)
        return DIE_SQUASHED;
    // Even odds between the two deaths, as 0x8000 is half of qrand's range.
    return qrand() >= 0x8000 ? DIE_FLATTENED : DIE_SQUASHED;
}

// Out through the nearer side on each axis (the far side on a tie), the
// shallower axis first; a side with a touched crate beyond it is closed, and
// with both closed the body goes to the corner.
void push_out(obj_s *p, crategroup_s *g, cratecube_s *k, kavec_s *l, kavec_s *lm, const uint8_t *marks)
{
    const float r = p->radius;
    // The cell grown by the radius is the area the body's centre must leave. For cell 2 and radius
    // 0.3 it runs from 0.7 to 1.8; a centre at 0.8 is 0.1 from the low side and goes out there to
    // 0.7.
    const float x0 = k->ix * CRATE_SIZE - r, x1 = k->ix * CRATE_SIZE + CRATE_SIZE + r;
    const float z0 = k->iz * CRATE_SIZE - r, z1 = k->iz * CRATE_SIZE + CRATE_SIZE + r;
    const float dx0 = l->x - x0, dx1 = x1 - l->x, dz0 = l->z - z0, dz1 = z1 - l->z;
    const bool xlow = dx0 < dx1, zlow = dz0 < dz1;
    const float dx = xlow ? dx0 : dx1, dz = zlow ? dz0 : dz1;
    const float xedge = xlow ? x0 : x1, zedge = zlow ? z0 : z1;
    const bool xblocked = CrateInTheWay(p, g, k, k->ix + (xlow ? -1 : 1), k->iz, marks) != 0;
    const bool zblocked = CrateInTheWay(p, g, k, k->ix, k->iz + (zlow ? -1 : 1), marks) != 0;
    const bool xfirst = dx <= dz;
    bool go_x = false, go_z = false;
    // The x side is used when it is shallower and open, or when z is shallower but closed. If that
    // fails the z side is used when open, and with both closed both are set.
    if (xfirst ? !xblocked : zblocked && !xblocked)
        go_x = true;
    else if (!zblocked)
        go_z = true;
    else
        go_x = go_z = true;
    if (go_x) {
        l->x = xedge;
        // The speed into the side is dropped and the other axis keeps its own, so the body slides
        // along the crate.
        lm->x = 0.0f;
    }
    if (go_z) {
        l->z = zedge;
        lm->z = 0.0f;
    }
}

} // namespace

void CrateCollisions(obj_s *p)
{
    if (level_part_2)
        return;
    NewTopBot(p);
    const bool is_player = player && p == &player->obj;
    const bool jumping = is_player && player->jump;
    const bool free_ride = is_player && p->vehicle == VEHICLE_FREE_RIDE;
    const float w = height_margin();
    const float side_factor = om_hz == 60 ? (free_ride ? 0.75f : 0.25f) : (free_ride ? 0.9f : 0.3f);
    p->crateabove = NO_HEIGHT;
    // Cleared once a call: after it they tell the caller which corrections were made, over all the
    // groups together.
    temp_crate_y_floor_adjust = temp_crate_y_ceiling_adjust = temp_crate_xz_adjust = temp_crate_bounce = 0;
    const bool spin = (p->attack & ATTACK_SPIN) != 0;
    const bool fall_attack = (p->attack & (ATTACK_FALL_NEAR | ATTACK_FALL_FAR)) && p->mom.y < 0.0f;
    const uint16_t hard = ATTACK_ALL_SIDES | ATTACK_CRATES;

    for (int gi = 0; gi < CRATEGROUPCOUNT; gi++) {
        crategroup_s *g = &CrateGroup[gi];
        const float reach = p->radius + CRATE_SIZE;
        if (p->pos.x < g->min.x - reach || p->pos.x > g->max.x + reach || p->pos.z < g->min.z - reach ||
            p->pos.z > g->max.z + reach)
            continue;
        // Position and momentum are both turned into the group's frame, where the sides of its
        // crates run along the axes. They are turned back at the end if a side contact changed
        // them.
        kavec_s l = to_group(g, &p->pos);
        kavec_s lm = p->mom;
        KaVecRotateY(&lm, &lm, -(int)g->angle);
        // Twice the coordinate rounded down is the cell: 1.3 gives 2 and -0.2 gives -1, where
        // plain truncation would give 0.
        const int cx = (int)floorf(2.0f * l.x), cz = (int)floorf(2.0f * l.z);
        uint8_t marks[CRATES];
        pick_s land, head;
        const float r = p->radius;

        // The first walk sorts the group's crates into those under the body, above it and beside
        // it. Attacks are settled as they come; landing, head contact and pushing out wait until
        // all have been seen, as the best support is not known before.
        for (cratecube_s *k = group_begin(g); k < group_end(g); k++) {
            uint8_t &mark = marks[k - group_begin(g)];
            mark = 0;
            if (!k->on)
                continue;
            const bool appeared = k->appeared != 0;
            k->appeared = 0;
            const int t = GetCrateType(k, 0);
            if (t == 0 || t == -1)
                continue;
            const float bottom = k->pos.y, top = bottom + CRATE_SIZE;
            const bool meets = bottom <= p->top && p->bot <= top;
            if (!within_cell(k, l, r)) {
                // The crate is out of the body's own reach but may be within that of a spin or a
                // falling attack, which is wider.
                if (!(spin || fall_attack) || !meets || !within_cell(k, l, GameObjectRadius(p)))
                    continue;
                if (fall_attack) {
                    if (came_from_above(p, g, k, w))
                        AttackCrate(p, g, k);
                } else if (p->stick != 0.0f || (bottom < p->bot + CRATE_HALF && top > p->bot + CRATE_HALF)) {
                    if (t == KIND_REINFORCED) {
                        wobble(k, SFX_REINFORCED_SIDE);
                    } else if (AttackCrate(p, g, k) == 1) {
                        // After a broken crate the body is slowed: met from above or below it
                        // loses its vertical speed, met from the side it keeps a quarter of its
                        // sideways speed, or 0.3 at 50 Hz. lm is scaled too, so the two copies of
                        // the momentum agree.
                        HopCratesAbove(CRATEHOPSPEED, g, k);
                        if (came_from_above(p, g, k, w) || came_from_below(p, g, k, w)) {
                            p->mom.y = 0.0f;
                            temp_crate_y_ceiling_adjust = 1;
                        } else {
                            p->mom.x *= side_factor;
                            p->mom.z *= side_factor;
                            lm.x *= side_factor;
                            lm.z *= side_factor;
                        }
                    }
                }
                continue;
            }
            if (!meets) {
                // The smallest gap from the body's bottom up to a crate overhead is kept, for
                // crates that have no other beneath them in the body's range.
                const float d = bottom - p->bot;
                if (d > 0.0f && d < p->crateabove && !CrateBelow(p, g, k))
                    p->crateabove = d;
                // The highest crate top below the body's middle becomes the ground its shadow
                // falls on, unless the shadow already lies higher.
                if ((p->bot + p->top) / 2.0f > top && (!p->gotshadow || top > p->shadow) && !CrateAbove(p, g, k)) {
                    p->shadow = top;
                    p->surface = SURFACE_CRATE;
                    p->gotshadow = 1;
                    p->shadnorm = {0.0f, 1.0f, 0.0f};
                }
                continue;
            }
            // A crate that has just come into being may surround the body, and old heights say
            // nothing about its side. CrateSafety moves the body out whole.
            if (appeared) {
                CrateSafety(g, k, p);
                continue;
            }
            const bool own_cell = k->ix == cx && k->iz == cz;
            if (came_from_above(p, g, k, w)) {
                const uint16_t blows =
                    t == KIND_REINFORCED ? ATTACK_FALL_NEAR | ATTACK_FALL_FAR : ATTACK_SPIN | ATTACK_FALL_NEAR | ATTACK_FALL_FAR;
                // Nitro goes off on contact unless the body is in the one action that spares it.
                // If the attack does not remove the crate, it stays a place to land on.
                if ((p->attack & blows) || (t == KIND_NITRO && p->anim.action != ACTION_NITRO_SAFE) || (p->attack & hard)) {
                    if (AttackCrate(p, g, k) == 1) {
                        if (spin)
                            p->mom.y = 0.0f;
                        continue;
                    }
                }
                if (t == KIND_REINFORCED && (p->attack & (ATTACK_SPIN | ATTACK_FALL_NEAR | ATTACK_FALL_FAR)))
                    wobble(k, SFX_REINFORCED_TOP);
                consider(&land, k, top, !land.crate || top >= land.height, ground_distance(k, l), own_cell);
                // Kept apart from the choice in consider, so the body ends on the highest top even
                // when a nearer crate is the one that reacts.
                if (top > land.height)
                    land.height = top;
                mark = MARK_LAND;
            } else if (came_from_below(p, g, k, w)) {
                // From below, whatever attack breaks an ordinary crate, and so does touching nitro
                // or a crate that is coming down. A reinforced crate needs an attack that works on
                // all sides.
                const bool attacked = t == KIND_REINFORCED
                                          ? (p->attack & ATTACK_ALL_SIDES) != 0
                                          : p->attack || t == KIND_NITRO || k->vy < 0.0f || (p->attack & hard);
                if (attacked && AttackCrate(p, g, k) == 1) {
                    if (spin) {
                        temp_crate_y_ceiling_adjust = 1;
                        p->mom.y = 0.0f;
                    }
                    continue;
                }
                if (t == KIND_REINFORCED && p->attack)
                    wobble(k, SFX_REINFORCED_SIDE);
                consider(&head, k, bottom, !head.crate || bottom <= head.height, ground_distance(k, l), own_cell);
                if (bottom < head.height)
                    head.height = bottom;
                mark = MARK_HEAD;
            } else {
                // Neither from above nor from below, so the contact is sideways; push_out also
                // reads this mark to see which neighbours close a way.
                mark = MARK_SIDE;
            }
        }

        if (cratecube_s *k = land.crate) {
            const int t = GetCrateType(k, 0);
            // True for a body that was above the crate before this move. One already standing
            // there does not bounce again each tick.
            if (p->oldbot > k->oldy + CRATE_SIZE) {
                const float limit = jumping ? JUMPONCRATEBREAKSPEED : FALLONCRATEBREAKSPEED;
                // Arrows and bouncy crates react to a landing at whatever speed. Others do so when
                // the body's speed relative to the crate is over the limit, which depends on
                // whether the player jumped; TNT also reacts while a vehicle is in control.
                if (t == KIND_ARROW || t == KIND_BOUNCY || t == KIND_STEEL_ARROW || fabsf(k->vy - p->mom.y) > limit ||
                    (VEHICLECONTROL != 0 && t == KIND_TNT)) {
                    CrateBounceReaction(g, k, t, 2);
                    p->bounce = (uint8_t)temp_crate_bounce;
                } else {
                    p->bounce = 0;
                }
            }
            p->ground = 2;
            p->surface = SURFACE_CRATE;
            // Puts the body's bottom exactly on the top and makes the crate its ground; the side
            // walk below relies on that exact height.
            p->pos.y = land.height - p->objbot * p->scale;
            p->gotshadow = 1;
            p->shadow = land.height;
            p->mom.y = 0.0f;
            p->shadnorm = {0.0f, 1.0f, 0.0f};
            temp_crate_y_floor_adjust = 1;
        }
        if (cratecube_s *k = head.crate) {
            const int t = GetCrateType(k, 0);
            if (k->oldy > p->oldtop && ((is_player && VEHICLECONTROL == 0) || p->attack || (VEHICLECONTROL == 2 && t == KIND_TNT)))
                CrateBounceReaction(g, k, t, 4);
            // A steel crate that can fall crushes a body under it. With a mask the mask is lost
            // and the crate is thrown up again; without one the body dies. Protection above 2 or a
            // running safe time prevents both.
            if (t == KIND_STEEL && (k->flags & CRATE_FLAG_STACKED) && MaskProtection(p) <= 2 && p->safetime == 0) {
                if (MaskProtection(p) > 0) {
                    LoseMask(p);
                    k->vy = METALCRATEBOUNCESPEED;
                } else {
                    KillGameObject(p, steel_death(p));
                }
            }
            // The body is pushed down just when nothing holds it from beneath, or it would be
            // pressed into the ground or the crate it landed on.
            if (!land.crate && p->ground == 0) {
                p->pos.y = head.height - p->objtop * p->scale;
                p->mom.y = 0.0f;
                temp_crate_y_ceiling_adjust = 1;
            }
        }

        // The height may have changed above, and the side walk compares with the new extents.
        NewTopBot(p);
        bool moved = false;
        for (cratecube_s *k = group_begin(g); k < group_end(g); k++) {
            // A crate whose top is exactly at the body's bottom is part of the floor it stands on,
            // as in a row of equal height, and must not push it sideways.
            if (marks[k - group_begin(g)] != MARK_SIDE || k->pos.y + CRATE_SIZE == p->bot)
                continue;
            const int t = GetCrateType(k, 0);
            // Says whether the crate spans the level a quarter unit above the body's bottom. That
            // keeps a spin on the spot from breaking crates higher or lower; a moving spin does
            // not need it.
            const bool level_reach = (spin && (p->stick != 0.0f || free_ride)) ||
                                     (k->pos.y < p->bot + CRATE_HALF && k->pos.y + CRATE_SIZE > p->bot + CRATE_HALF);
            const bool attacked = t == KIND_REINFORCED
                                      ? (p->attack & ATTACK_ALL_SIDES) != 0
                                      : (p->attack & hard) || ((p->attack & (ATTACK_SPIN | ATTACK_SECOND)) && level_reach) ||
                                            t == KIND_NITRO;
            if (attacked && AttackCrate(p, g, k) == 1) {
                HopCratesAbove(CRATEHOPSPEED, g, k);
                continue;
            }
            if (t == KIND_REINFORCED && (p->attack & (ATTACK_SPIN | ATTACK_SECOND)))
                wobble(k, SFX_REINFORCED_SIDE);
            // Works on l, which carries over from crate to crate, so each push starts from where
            // the last one left the body.
            push_out(p, g, k, &l, &lm, marks);
            moved = true;
        }
        // Turned back into the world just when something moved, so that an untouched body does not
        // pick up rounding from the two turns.
        if (moved) {
            kavec_s back = {l.x, 0.0f, l.z};
            KaVecRotateY(&back, &back, g->angle);
            KaVecRotateY(&lm, &lm, g->angle);
            p->pos.x = g->pos.x + back.x;
            p->pos.z = g->pos.z + back.z;
            p->mom.x = lm.x;
            p->mom.z = lm.z;
            temp_crate_xz_adjust = 1;
        }
    }
}

// The first lying fruit the body touches goes to the counter, or is knocked
// away by a spin; one a call.
int GroboCollisions(obj_s *p)
{
    if (TimeTrial || level_part_2)
        return 0;
    const float reach = GameObjectRadius(p) + 0.2f;
    for (int i = 0; i < GROBO_SLOTS; i++) {
        grobo_s *f = &Grobo[i];
        if (f->state != GROBO_PRESENT)
            continue;
        // Fruit bobs on the spot, and the height at which it is shown is the one tested, with a
        // margin of 0.1 at both ends of the body.
        const float y = f->cur.y + WInfo[i % GROBO_WINFO].bob;
        if (!(y > p->bot - 0.1f && y < p->top + 0.1f))
            continue;
        const float dx = f->cur.x - p->pos.x, dz = f->cur.z - p->pos.z;
        if (!(dx * dx + dz * dz < reach * reach))
            continue;
        // A dead body neither collects nor knocks fruit away unless it spins, but a touched fruit
        // ends the search in each case.
        if (p->attack & ATTACK_SPIN) {
            FlyGrobo(f);
        } else if (!p->dead) {
            AddScreenGrobo(f->cur.x, y, f->cur.z, 1);
            PopGrobo(f);
            GameSfx(SFX_FRUIT, &p->pos);
        }
        break;
    }
    return 0;
}
