// The background loader: thread creation, the hand-over at each vblank and
// the end of the loader. Only one of the two threads runs at any time (the
// console kernel's scheduler, sdk/kernel), so nothing here needs a lock.
#include "game/bgload.h"

#include "game/main.h"
#include "kacore/kaerror.h"

#define BGLOAD_SRC ".\\bgload.c"

unsigned char *superbuffer_base;
unsigned char *superbuffer_end;
unsigned char *superbuffer_reset_base;

// The loading step's name, written by LoadScreen and read by the state dumps.
// It lives beside the super buffer so that what reads either links without
// the main loop.
char load_txt[MAIN_LOAD_TXT];

int32_t thread_id;
int32_t sem_id;
int32_t loadthread_id;
int32_t bgload_complete;
ThreadParam th_param;
SemaParam sem_param;
// Named in the loader's parameter record; the host runs the loader on a host
// thread with a stack of its own.
uint8_t loadstackmem[BGLOAD_STACK_SIZE];
KaVBlankHandler vblank_handler = {nullptr, nullptr, VBlankFn, 0};

void BGLoadInit(void)
{
    thread_id = om_ee_GetThreadId();
    om_ee_ChangeThreadPriority(thread_id, BGLOAD_GAME_PRIORITY);
    sem_param.maxCount = 1;
    sem_param.initCount = 0;
    sem_param.option = 0;
    int id = om_ee_CreateSema(&sem_param);
    // No semaphore: the screens still hand over, they only do not wait.
    sem_id = id > 0 ? id : 0;
    KaIntAddVBlankS(&vblank_handler);
}

void BGLoadStart(void (*entry)(void *))
{
    th_param.entry = entry;
    th_param.stack = loadstackmem;
    th_param.stackSize = BGLOAD_STACK_SIZE;
    th_param.gpReg = nullptr;
    th_param.initPriority = BGLOAD_PRIORITY;
    th_param.option = 0;
    bgload_complete = 0;
    int id = om_ee_CreateThread(&th_param);
    loadthread_id = id > 0 ? id : 0;
    if (loadthread_id)
        om_ee_StartThread(loadthread_id, nullptr);
    KaDebugMsgProlog(BGLOAD_SRC, 124)("Background Load Thread Created");
}

void BGSuspendMain(void)
{
    if (loadthread_id)
        om_ee_ResumeThread(loadthread_id);
    if (sem_id) {
        while (om_ee_PollSema(sem_id) == sem_id) {
        }
        om_ee_WaitSema(sem_id);
    }
}

void VBlankFn(void)
{
    if (sem_id)
        om_ee_iSignalSema(sem_id);
    if (loadthread_id) {
        om_ee_iSuspendThread(loadthread_id);
        if (loadthread_id)
            KaPs2ScreenSwap(1);
    }
}

void BGLoadEnd(void)
{
    int id = loadthread_id;
    loadthread_id = 0;
    if (id) {
        om_ee_TerminateThread(id);
        om_ee_DeleteThread(id);
    }
    KaDebugMsgProlog(BGLOAD_SRC, 137)("Background Load Thread Destroyed");
}

void LoadScreen(const char *msg)
{
    KaDisableVBlank();
    SDL_strlcpy(load_txt, msg, sizeof load_txt);
    KaEnableVBlank();
}
