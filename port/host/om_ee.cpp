// The console kernel's scheduler, baton and host threads: see om_ee.h.
#include "port/host/om_ee.h"

#include "port/host/om_game.h"

#include <string.h>

// Runs the console's threads, the game thread among them, on host threads so that only one
// executes console code at a time. The current index in om_ee acts as the baton: om_ee_run_next
// picks a ready slot, stores its index under the mutex and broadcasts, and the chosen thread then
// leaves wait_baton. om_ee_baton_ready has to succeed before a second thread starts, since that
// thread waits on the mutex and condition at once. With no slot ready, the scheduler waits for
// vblanks through om_game_yield.
om_ee_s om_ee;
om_ee_sema_s om_ee_semas[OM_EE_SEMAS];

static void reset_slot(om_ee_slot_s *s)
{
    s->in_use = false;
    s->state = OM_EE_ST_DORMANT;
    s->priority = 0;
    s->sema = 0;
    s->entry = nullptr;
    s->arg = nullptr;
    s->thread = nullptr;
    s->terminate = false;
}

void om_ee_reset(void)
{
    for (om_ee_slot_s &s : om_ee.slot)
        reset_slot(&s);
    om_ee.slot[0].in_use = true;
    om_ee.slot[0].state = OM_EE_ST_READY;
    om_ee.slot[0].priority = 1;
    om_ee.current = 0;
    om_ee.in_scheduler = false;
    SDL_SetAtomicInt(&om_ee.terminations, 0);
    memset(om_ee.term_edges, 0, sizeof om_ee.term_edges);
    om_ee.park_after = 0;
    memset(om_ee_semas, 0, sizeof om_ee_semas);
}

// The start state before anything runs: the game thread holds the baton.
static const bool s_start = (om_ee_reset(), true);

// Starting from the current slot and replacing it only for a strictly lower value keeps the
// running thread on a tie: with slot 2 current and slots 1 and 2 both ready at priority 5, slot 2
// stays. Gives -1 when no slot is ready.
static int candidate(void)
{
    int c = om_ee.slot[om_ee.current].state == OM_EE_ST_READY ? om_ee.current : -1;
    for (int i = 0; i < OM_EE_SLOTS; i++) {
        const om_ee_slot_s &s = om_ee.slot[i];
        if (s.in_use && s.state == OM_EE_ST_READY && (c < 0 || s.priority < om_ee.slot[c].priority))
            c = i;
    }
    return c;
}

// Waits (holding the mutex) until the baton names this slot again, or leaves
// through the thread's entry context when it is being terminated.
static void wait_baton(int me)
{
    while (om_ee.current != me && !om_ee.slot[me].terminate)
        SDL_WaitCondition(om_ee.cond, om_ee.mutex);
    if (om_ee.current != me) {
        // The jump skips the caller's unlock, so without this the thread would end still holding
        // the mutex.
        SDL_UnlockMutex(om_ee.mutex);
        longjmp(om_ee.slot[me].entry_context, 1);
    }
}

void om_ee_run_next(bool block)
{
    for (;;) {
        int c = candidate();
        if (c < 0) {
            // Nobody is ready: the vblank handlers may wake somebody.
            om_ee.in_scheduler = true;
            // While in_scheduler is set, om_ee_schedule returns at once, so a handler that readies
            // a thread during this yield does not nest; the loop picks that slot afterwards.
            om_game_yield(true);
            om_ee.in_scheduler = false;
            continue;
        }
        if (c == om_ee.current)
            return;
        int me = om_ee.current;
        SDL_LockMutex(om_ee.mutex);
        om_ee.current = c;
        SDL_BroadcastCondition(om_ee.cond);
        if (block)
            wait_baton(me);
        SDL_UnlockMutex(om_ee.mutex);
        return;
    }
}

void om_ee_schedule(void)
{
    if (!om_ee.in_scheduler)
        om_ee_run_next(true);
}

void om_ee_yield(void)
{
    if (om_ee.current != 0)
        om_game_yield(false);
}

void om_ee_idle(void) { om_game_yield(true); }

void om_ee_park_after(int n) { om_ee.park_after = n; }

int om_ee_terminated(uint64_t *edges, int capacity)
{
    // The full count is returned even when fewer edges are copied: 20 terminations with a capacity
    // of 32 copy 16 edges and return 20.
    int n = SDL_GetAtomicInt(&om_ee.terminations);
    int copy = n < capacity ? n : capacity;
    if (copy > OM_EE_TERM_EDGES)
        copy = OM_EE_TERM_EDGES;
    for (int i = 0; edges && i < copy; i++)
        edges[i] = om_ee.term_edges[i];
    return n;
}

bool om_ee_baton_ready(void)
{
    if (!om_ee.mutex)
        om_ee.mutex = SDL_CreateMutex();
    if (!om_ee.cond)
        om_ee.cond = SDL_CreateCondition();
    return om_ee.mutex && om_ee.cond;
}

// The host thread of a console thread.
static int om_ee_host_run(void *p)
{
    int me = (int)(intptr_t)p;
    om_ee_slot_s *s = &om_ee.slot[me];
    om_game_host_enter();
    if (setjmp(s->entry_context))
        return 0; // terminated: unwound to here
    SDL_LockMutex(om_ee.mutex);
    wait_baton(me);
    SDL_UnlockMutex(om_ee.mutex);
    s->entry(s->arg);
    // Set before the hand-over, so candidate passes over this slot and the baton goes to another
    // thread.
    s->state = OM_EE_ST_DORMANT;
    om_ee_run_next(false);
    return 0;
}

bool om_ee_host_start(int slot)
{
    SDL_Thread *t = nullptr;
    SDL_PropertiesID props = SDL_CreateProperties();
    if (props) {
        SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_ENTRY_FUNCTION_POINTER, (void *)om_ee_host_run);
        SDL_SetStringProperty(props, SDL_PROP_THREAD_CREATE_NAME_STRING, "om_ee");
        SDL_SetNumberProperty(props, SDL_PROP_THREAD_CREATE_STACKSIZE_NUMBER, OM_EE_STACK_SIZE);
        SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_USERDATA_POINTER, (void *)(intptr_t)slot);
        t = SDL_CreateThreadWithProperties(props);
        SDL_DestroyProperties(props);
    }
    om_ee.slot[slot].thread = t;
    return t != nullptr;
}

// The target leaves wait_baton only while it does not hold the baton, so the slot must not be the
// current one. The flag stays set until the join has seen the thread end, and is then cleared so
// the slot can be started again.
void om_ee_host_terminate(int slot)
{
    om_ee_slot_s *s = &om_ee.slot[slot];
    SDL_LockMutex(om_ee.mutex);
    s->terminate = true;
    SDL_BroadcastCondition(om_ee.cond);
    SDL_UnlockMutex(om_ee.mutex);
    om_ee_host_join(slot);
    s->terminate = false;
}

void om_ee_host_join(int slot)
{
    om_ee_slot_s *s = &om_ee.slot[slot];
    if (s->thread)
        SDL_WaitThread(s->thread, nullptr);
    s->thread = nullptr;
}
