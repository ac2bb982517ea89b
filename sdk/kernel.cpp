// The console kernel's thread and semaphore calls on the host: see kernel.h.
// They run on the console thread that holds the baton, so the slots and the
// semaphores are read and written without locks.
#include "sdk/kernel.h"

#include "port/host/om_ee.h"
#include "port/host/om_game.h"

// Thread id to slot, or an error code.
static int slot_of(int id)
{
    // Ids are the slot index plus one, so id 1 is slot 0, the game thread. Callers take a negative
    // result as the error code to pass on.
    if (id == 0)
        return OM_EE_ILLEGAL_CONTEXT;
    if (id < 0 || id > OM_EE_SLOTS || !om_ee.slot[id - 1].in_use)
        return OM_EE_UNKNOWN_THID;
    return id - 1;
}

// Semaphore id to index, or an error code. Unlike slot_of it has no separate code for id 0.
static int sema_of(int id)
{
    if (id < 1 || id > OM_EE_SEMAS || !om_ee_semas[id - 1].used)
        return OM_EE_UNKNOWN_SEMID;
    return id - 1;
}

// Scheduling points do not schedule while the scheduler itself waits for a
// vblank (a call from a vblank handler delivered there).
static void reschedule(void)
{
    if (!om_ee.in_scheduler)
        om_ee_run_next(true);
}

int om_ee_CreateThread(ThreadParam *param)
{
    // Starts at 1 because slot 0 belongs to the game thread; the first id handed out is therefore
    // 2. The new slot is dormant and has no host thread until om_ee_StartThread.
    for (int i = 1; i < OM_EE_SLOTS; i++) {
        om_ee_slot_s *s = &om_ee.slot[i];
        if (s->in_use)
            continue;
        s->in_use = true;
        s->state = OM_EE_ST_DORMANT;
        s->priority = param->initPriority;
        s->sema = 0;
        s->entry = param->entry;
        s->arg = nullptr;
        s->thread = nullptr;
        s->terminate = false;
        return i + 1;
    }
    return OM_EE_ERROR;
}

int om_ee_StartThread(int id, void *arg)
{
    int slot = slot_of(id);
    if (slot < 0)
        return slot;
    om_ee_slot_s *s = &om_ee.slot[slot];
    if (s->state != OM_EE_ST_DORMANT)
        return OM_EE_NOT_DORMANT;
    if (!om_ee_baton_ready())
        om_game_fatal("EE threads: no mutex or condition");
    om_ee_host_join(slot); // left from an earlier run of this slot
    // The argument and the state are set before the host thread starts, so it finds its slot
    // complete.
    s->arg = arg;
    s->state = OM_EE_ST_READY;
    if (!om_ee_host_start(slot)) {
        // Back to dormant, so the same id can be started again later.
        s->state = OM_EE_ST_DORMANT;
        return OM_EE_ERROR;
    }
    // Other threads may run before this call returns.
    reschedule();
    return id;
}

int om_ee_TerminateThread(int id)
{
    int slot = slot_of(id);
    if (slot < 0)
        return slot;
    // The game thread has no entry context to unwind to.
    if (slot == om_ee.current || slot == 0)
        return OM_EE_ILLEGAL_CONTEXT;
    om_ee_slot_s *s = &om_ee.slot[slot];
    if (s->state == OM_EE_ST_DORMANT)
        return OM_EE_DORMANT;
    // The slot stays in use and keeps its id, so the thread can be started again or deleted. A
    // dormant slot is also no longer counted as a waiter by om_ee_iSignalSema.
    s->state = OM_EE_ST_DORMANT;
    om_ee_host_terminate(slot);
    int n = SDL_GetAtomicInt(&om_ee.terminations);
    // Only the first OM_EE_TERM_EDGES terminations are recorded; later ones are just counted. The
    // entry is written before the count goes up, so a reader of the count finds it filled.
    if (n < OM_EE_TERM_EDGES)
        om_ee.term_edges[n] = om_game_edges();
    SDL_SetAtomicInt(&om_ee.terminations, n + 1);
    // With park_after at 3, the third termination (n is 2) requests the stop; 0 turns this off.
    if (om_ee.park_after != 0 && n + 1 == om_ee.park_after)
        om_game_request_stop();
    return id;
}

int om_ee_DeleteThread(int id)
{
    int slot = slot_of(id);
    if (slot < 0)
        return slot;
    om_ee_slot_s *s = &om_ee.slot[slot];
    if (s->state != OM_EE_ST_DORMANT || slot == om_ee.current)
        return OM_EE_NOT_DORMANT;
    // Joined before the slot is released, because om_ee_CreateThread clears the thread field when
    // it reuses a slot.
    om_ee_host_join(slot);
    s->in_use = false;
    s->priority = 0;
    s->sema = 0;
    s->entry = nullptr;
    s->arg = nullptr;
    s->terminate = false;
    return id;
}

// Returns the old priority on success, not the id. Lower numbers win, as the choice in
// om_ee_iSignalSema shows.
int om_ee_ChangeThreadPriority(int id, int priority)
{
    int slot = slot_of(id);
    if (slot < 0)
        return slot;
    int old = om_ee.slot[slot].priority;
    om_ee.slot[slot].priority = priority;
    reschedule();
    return old;
}

int om_ee_ResumeThread(int id)
{
    int slot = slot_of(id);
    if (slot < 0)
        return slot;
    om_ee_slot_s *s = &om_ee.slot[slot];
    // Suspension is kept apart from waiting, so resuming a thread that also waits for a semaphore
    // puts it back to waiting, not to ready.
    if (s->state == OM_EE_ST_SUSPENDED)
        s->state = OM_EE_ST_READY;
    else if (s->state == OM_EE_ST_WAITING_SUSPENDED)
        s->state = OM_EE_ST_WAITING;
    else
        return OM_EE_NOT_SUSPEND;
    reschedule();
    return id;
}

// Changes the state only and is no scheduling point, unlike om_ee_ResumeThread.
int om_ee_iSuspendThread(int id)
{
    int slot = slot_of(id);
    if (slot < 0)
        return slot;
    om_ee_slot_s *s = &om_ee.slot[slot];
    switch (s->state) {
    case OM_EE_ST_DORMANT:
        return OM_EE_DORMANT;
    case OM_EE_ST_READY:
        s->state = OM_EE_ST_SUSPENDED;
        return id;
    case OM_EE_ST_WAITING:
        s->state = OM_EE_ST_WAITING_SUSPENDED;
        return id;
    default:
        return OM_EE_ERROR; // already suspended
    }
}

int om_ee_GetThreadId(void) { return om_ee.current + 1; }

int om_ee_CreateSema(SemaParam *param)
{
    for (int i = 0; i < OM_EE_SEMAS; i++) {
        om_ee_sema_s *m = &om_ee_semas[i];
        if (m->used)
            continue;
        m->used = 1;
        m->count = param->initCount;
        m->max = param->maxCount;
        return i + 1;
    }
    return OM_EE_ERROR;
}

int om_ee_WaitSema(int id)
{
    int i = sema_of(id);
    if (i < 0)
        return i;
    om_ee_sema_s *m = &om_ee_semas[i];
    if (m->count > 0) {
        m->count--;
        return id;
    }
    // Nothing is taken from the count after the wait, because om_ee_iSignalSema hands its signal
    // straight to the waiter without raising the count.
    om_ee_slot_s *s = &om_ee.slot[om_ee.current];
    s->state = OM_EE_ST_WAITING;
    s->sema = i;
    if (!om_ee.in_scheduler)
        om_ee_run_next(true);
    return id;
}

// Takes a count if there is one and otherwise returns at once, without waiting.
int om_ee_PollSema(int id)
{
    int i = sema_of(id);
    if (i < 0)
        return i;
    om_ee_sema_s *m = &om_ee_semas[i];
    if (m->count == 0)
        return OM_EE_SEMA_ZERO;
    m->count--;
    return id;
}

int om_ee_iSignalSema(int id)
{
    int i = sema_of(id);
    if (i < 0)
        return i;
    int w = -1;
    for (int k = 0; k < OM_EE_SLOTS; k++) {
        const om_ee_slot_s &s = om_ee.slot[k];
        bool waits = s.state == OM_EE_ST_WAITING || s.state == OM_EE_ST_WAITING_SUSPENDED;
        // Picks the waiter with the lowest priority number, and the lowest slot on a tie:
        // priorities 40, 20 and 20 in slots 1, 2 and 3 choose slot 2.
        if (s.in_use && waits && s.sema == i && (w < 0 || s.priority < om_ee.slot[w].priority))
            w = k;
    }
    om_ee_sema_s *m = &om_ee_semas[i];
    if (w < 0) {
        // With no waiter the signal is stored, up to the maximum; at the maximum the count stays
        // as it is.
        if (m->count >= m->max)
            return OM_EE_SEMA_OVF;
        m->count++;
        return id;
    }
    om_ee_slot_s *s = &om_ee.slot[w];
    // A suspended waiter gets the semaphore too but still needs om_ee_ResumeThread. The woken
    // thread does not run from here; it waits for a later scheduling point.
    s->state = s->state == OM_EE_ST_WAITING ? OM_EE_ST_READY : OM_EE_ST_SUSPENDED;
    return id;
}

void om_ee_FlushCache(int) {}
