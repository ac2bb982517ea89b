// Name entry by keyboard: the input side of the hand-over.
#include "port/saves/om_nameentry.h"

// Letters are folded to capitals, then filtered, and reach the ring only while typing is wanted;
// the flags are read without the lock, which covers the ring and its count alone.
om_nameentry_s om_nameentry;

bool om_nameentry_wanted(void)
{
    return SDL_GetAtomicInt(&om_nameentry.wanted) != 0;
}

void om_nameentry_set_keyboard(bool keyboard)
{
    SDL_SetAtomicInt(&om_nameentry.keyboard, keyboard ? 1 : 0);
}

bool om_nameentry_keyboard(void)
{
    return SDL_GetAtomicInt(&om_nameentry.keyboard) != 0;
}

static bool om_nameentry_kept(int key)
{
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ' ||
           key == OM_NAMEENTRY_BACKSPACE || key == OM_NAMEENTRY_ENTER || key == OM_NAMEENTRY_ESCAPE;
}

void om_nameentry_type(int key)
{
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    // Every kept key is at most 'Z', so the later cast to uint8_t loses nothing.
    if (!om_nameentry_kept(key) || !om_nameentry_wanted())
        return;
    SDL_LockSpinlock(&om_nameentry.lock);
    if (om_nameentry.count < OM_NAMEENTRY_RING) {
        // Head 30 with 5 keys queued gives 35 % 32, index 3.
        om_nameentry.ring[(om_nameentry.head + om_nameentry.count) % OM_NAMEENTRY_RING] = (uint8_t)key;
        om_nameentry.count++;
    }
    SDL_UnlockSpinlock(&om_nameentry.lock);
}
