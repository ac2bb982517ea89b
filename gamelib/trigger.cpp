// gamelib/trigger: see trigger.h.
//
// A trigger is idle until a position enters its volume (or, for a weapon
// trigger, until enough hits land), then runs its owner's script of its
// name and stays pulled; a resettable one runs "reset_<name>" and is idle
// again once the position has left or the trigger is no longer live. The
// owner's scripts run through the scene manager's runner in the world
// services table.
#include "gamelib/trigger.h"

#include <math.h>
#include <stdio.h>

#include "gamelib/sceneman.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"

instKATRIGGERSYS_s *active_triggersys_instances;

namespace {

// Long enough for any name a scene carries; a longer one is cut.
enum { TRIGGER_SCRIPT_NAME = 256 };

float d2(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

kavec_s times(const kavec_s &p, const kamtx_s &m)
{
    const float *e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

// The size of a margin r on each axis once turned by m (translation left out).
kavec_s margins(const kavec_s &r, const kamtx_s &m)
{
    kavec_s t = times(r, m);
    return {fabsf(t.x - m.m[12]), fabsf(t.y - m.m[13]), fabsf(t.z - m.m[14])};
}

bool inside(const kavec_s &p, const kavec_s &lo, const kavec_s &hi, const kavec_s &grow)
{
    return p.x >= lo.x - grow.x && p.x <= hi.x + grow.x && p.y >= lo.y - grow.y && p.y <= hi.y + grow.y &&
           p.z >= lo.z - grow.z && p.z <= hi.z + grow.z;
}

bool sphere_hit(const KATRIGGERPRIM_SPHERE_s *s, const kavec_s &centre, const kavec_s &p, float r)
{
    float reach = s->radius + r;
    return d2(p, centre) < reach * reach;
}

bool cylinder_hit(const KATRIGGERPRIM_CYLINDER_s *c, const kavec_s &base, const kavec_s &p, float r)
{
    if (p.y < base.y - r || p.y > base.y + c->height + r)
        return false;
    float dx = p.x - base.x, dz = p.z - base.z, reach = c->radius + r;
    return dx * dx + dz * dz < reach * reach;
}

bool box_hit(const KATRIGGERPRIM_CUBE_s *b, const kavec_s &p, const kavec_s &grow)
{
    return inside(times(p, b->mtx), b->min, b->max, margins(grow, b->mtx));
}

// Whether p (radius r) meets one of the trigger's shapes. With a parent
// matrix m, spheres and cylinders are moved into the world by it; with lp,
// boxes test the point lp in the parent's space, else p in world space,
// grown by lm either way.
bool prims_hit(const KATRIGGER_s *t, const kamtx_s *m, const kavec_s &p, float r, const kavec_s *lp,
               const kavec_s &lm)
{
    for (int i = 0; i < t->nprims; i++) {
        const KATRIGGERPRIM_s &q = t->prims[i];
        if (!q.data)
            continue;
        bool hit = false;
        if (q.kind == KATRIGGER_CYLINDER) {
            const KATRIGGERPRIM_CYLINDER_s *c = (const KATRIGGERPRIM_CYLINDER_s *)q.data;
            hit = cylinder_hit(c, m ? times(c->base, *m) : c->base, p, r);
        } else if (q.kind == KATRIGGER_SPHERE) {
            const KATRIGGERPRIM_SPHERE_s *s = (const KATRIGGERPRIM_SPHERE_s *)q.data;
            hit = sphere_hit(s, m ? times(s->centre, *m) : s->centre, p, r);
        } else if (q.kind == KATRIGGER_BOX) {
            const KATRIGGERPRIM_CUBE_s *b = (const KATRIGGERPRIM_CUBE_s *)q.data;
            hit = lp ? box_hit(b, *lp, lm) : inside(times(p, b->mtx), b->min, b->max, lm);
        }
        if (hit)
            return true;
    }
    return false;
}

bool world_hit(const KATRIGGER_s *t, const kavec_s &p, float r)
{
    const kavec_s rr = {r, r, r};
    return inside(p, t->min, t->max, rr) && prims_hit(t, nullptr, p, r, nullptr, rr);
}

// A trigger carried by an instance of matrix m. Spheres and cylinders are
// moved into the world by m; boxes test in the parent's space when the
// trigger says so, else where the file put them, in world space (the
// console read a point it had not computed).
bool parented_hit(const KATRIGGER_s *t, const kamtx_s &m, const kavec_s &p, float r)
{
    const kavec_s origin = {m.m[12], m.m[13], m.m[14]};
    float reach = t->radius + r;
    if (d2(p, origin) > reach * reach)
        return false;
    kavec_s lp = p, lm = {r, r, r};
    if (t->localbox) {
        kamtx_s inv;
        KaMtxInvH(&inv, &m);
        lp = times(p, inv);
        lm = margins(lm, inv);
    }
    return prims_hit(t, &m, p, r, t->localbox ? &lp : nullptr, lm);
}

// Whether p (radius r) is in the trigger's volume; an attached trigger
// counts only while its parent instance is enabled.
bool hit_by(const instKATRIGGERSYS_s *sys, const KATRIGGER_s *t, const kavec_s &p, float r)
{
    if (t->parent < 0)
        return world_hit(t, p, r);
    const kagscn_s *scene = sys->scenemanager ? sys->scenemanager->gscene : nullptr;
    if (!scene || t->parent >= scene->numinstances)
        return false;
    const kainstance_s &parent = scene->instances[t->parent];
    if (!(parent.flags.bits & KAINST_ENABLED))
        return false;
    const kamtx_s &m = parent.anim ? *(const kamtx_s *)parent.anim : parent.mtx;
    return parented_hit(t, m, p, r);
}

int trigger_count(const instKATRIGGERSYS_s *sys)
{
    return sys->triggersys && sys->triggersys->triggers && sys->triggersys->numtriggers > 0
               ? sys->triggersys->numtriggers
               : 0;
}

instKATRIGGER_s *find(instKATRIGGERSYS_s *sys, const char *name, KATRIGGER_s **out)
{
    if (!sys || !name)
        return nullptr;
    for (int i = 0; i < trigger_count(sys); i++) {
        KATRIGGER_s *t = &sys->triggersys->triggers[i];
        if (t->triggername && SDL_strcasecmp(t->triggername, name) == 0) {
            if (out)
                *out = t;
            return &sys->itriggers[i];
        }
    }
    return nullptr;
}

} // namespace

void KaTriggerSysInit(void)
{
    active_triggersys_instances = nullptr;
}

instKATRIGGERSYS_s *instKaTriggerSysCreate(KATRIGGERSYS_s *system, KaSceneInstance *owner, void **cursor)
{
    if (!system || !owner || !owner->gscene || !cursor)
        return nullptr;
    uintptr_t at = ((uintptr_t)*cursor + 15) & ~(uintptr_t)15;
    instKATRIGGERSYS_s *sys = (instKATRIGGERSYS_s *)at;
    int n = system->triggers && system->numtriggers > 0 ? system->numtriggers : 0;
    instKATRIGGER_s *states = (instKATRIGGER_s *)(at + sizeof *sys);
    *cursor = (void *)(at + sizeof *sys + sizeof *states * (size_t)n);
    *sys = instKATRIGGERSYS_s{};
    sys->triggersys = system;
    sys->itriggers = states;
    sys->scenemanager = owner;
    for (int i = 0; i < n; i++)
        states[i] = {0, system->triggers[i].enable, 0};
    sys->next = active_triggersys_instances;
    if (sys->next)
        sys->next->prev = sys;
    active_triggersys_instances = sys;
    return sys;
}

void instKaTriggerSysDestroy(instKATRIGGERSYS_s *instance)
{
    if (!instance)
        return;
    if (instance->prev)
        instance->prev->next = instance->next;
    else if (active_triggersys_instances == instance)
        active_triggersys_instances = instance->next;
    if (instance->next)
        instance->next->prev = instance->prev;
    instance->next = instance->prev = nullptr;
}

void instKaTriggerEnable(instKATRIGGERSYS_s *instance)
{
    if (instance)
        instance->disabled = 0;
}

void instKaTriggerDisable(instKATRIGGERSYS_s *instance)
{
    if (instance)
        instance->disabled = 1;
}

void instKaTriggerSetFlag(instKATRIGGERSYS_s *instance, const char *name, int bit, int on)
{
    if (bit < 1 || bit > 8)
        return;
    if (instKATRIGGER_s *s = find(instance, name, nullptr)) {
        uint8_t mask = (uint8_t)(1u << (bit - 1));
        s->enable = on ? (uint8_t)(s->enable | mask) : (uint8_t)(s->enable & ~mask);
    }
}

void instKaTriggerReset(instKATRIGGERSYS_s *instance, const char *name)
{
    KATRIGGER_s *t = nullptr;
    if (instKATRIGGER_s *s = find(instance, name, &t)) {
        s->enable = t->enable;
        s->state &= (uint8_t)~KATRIGGER_PULLED;
    }
}

void KaTriggerPull(instKATRIGGERSYS_s *instance, KATRIGGER_s *trigger, instKATRIGGER_s *state, int on)
{
    const char *name = trigger->triggername ? trigger->triggername : "";
    if (on) {
        om_world_services.run_script(instance->scenemanager, name);
        state->state |= KATRIGGER_PULLED;
    } else {
        char script[TRIGGER_SCRIPT_NAME];
        snprintf(script, sizeof script, "reset_%s", name);
        om_world_services.run_script(instance->scenemanager, script);
        state->state &= (uint8_t)~KATRIGGER_PULLED;
    }
}

void KaTriggerSysUpdate(kavec_s *position, float radius)
{
    for (instKATRIGGERSYS_s *sys = active_triggersys_instances; sys; sys = sys->next) {
        if (sys->disabled)
            continue;
        for (int i = 0; i < trigger_count(sys); i++) {
            KATRIGGER_s *t = &sys->triggersys->triggers[i];
            instKATRIGGER_s *s = &sys->itriggers[i];
            bool live = s->enable == KATRIGGER_LIVE, pulled = s->state & KATRIGGER_PULLED;
            bool fires = live && !(pulled && !t->resettable) && t->kind != KATRIGGER_WEAPON;
            if (fires && t->kind == KATRIGGER_POSITION)
                fires = position && hit_by(sys, t, *position, radius);
            if (fires) {
                if (!pulled)
                    KaTriggerPull(sys, t, s, 1);
            } else if (pulled && t->resettable) {
                KaTriggerPull(sys, t, s, 0);
            }
        }
    }
}

int WeaponCheckTriggers(kavec_s *position, float radius, int amount)
{
    if (!position)
        return 0;
    for (instKATRIGGERSYS_s *sys = active_triggersys_instances; sys; sys = sys->next) {
        for (int i = 0; i < trigger_count(sys); i++) {
            KATRIGGER_s *t = &sys->triggersys->triggers[i];
            instKATRIGGER_s *s = &sys->itriggers[i];
            if (t->kind != KATRIGGER_WEAPON || s->enable != KATRIGGER_LIVE || (s->state & KATRIGGER_PULLED))
                continue;
            if (!hit_by(sys, t, *position, radius))
                continue;
            s->weapon = (int16_t)(s->weapon + amount);
            if (s->weapon >= t->hits)
                KaTriggerPull(sys, t, s, 1);
            return 1;
        }
    }
    return 0;
}
