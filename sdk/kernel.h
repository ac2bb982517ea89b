// The console kernel's threads and semaphores as the game calls them: the
// console SDK's names with the port prefix, on the host threads and the baton
// of port/host/om_ee.
#pragma once

#include <stdint.h>

// The console's thread-parameter record; only entry and initPriority are read.
struct ThreadParam {
    int32_t status;          // 0x00
    void (*entry)(void *);   // 0x08
    void *stack;             // 0x10
    int32_t stackSize;       // 0x18
    void *gpReg;             // 0x20
    int32_t initPriority;    // 0x28
    int32_t currentPriority; // 0x2C
    uint32_t attr;           // 0x30
    uint32_t option;         // 0x34
};
static_assert(sizeof(ThreadParam) == 0x38, "thread parameters");

// The console's semaphore-parameter record; maxCount and initCount are read.
struct SemaParam {
    int32_t currentCount;   // 0x00
    int32_t maxCount;       // 0x04
    int32_t initCount;      // 0x08
    int32_t numWaitThreads; // 0x0C
    uint32_t attr;          // 0x10
    uint32_t option;        // 0x14
};
static_assert(sizeof(SemaParam) == 0x18, "semaphore parameters");

// The kernel's error results.
enum {
    OM_EE_ERROR = -1,
    OM_EE_ILLEGAL_CONTEXT = -406,  // id 0; terminating oneself
    OM_EE_UNKNOWN_THID = -407,     // id above 4, or a free slot
    OM_EE_UNKNOWN_SEMID = -408,    // id outside 1..64, or not created
    OM_EE_DORMANT = -413,          // the thread is dormant
    OM_EE_NOT_DORMANT = -414,      // the thread is not dormant; deleting oneself
    OM_EE_NOT_SUSPEND = -415,      // resuming a thread that is not suspended
    OM_EE_SEMA_ZERO = -419,        // polling a count of 0
    OM_EE_SEMA_OVF = -420,         // signalling a full count with nobody waiting
};

int om_ee_CreateThread(ThreadParam *param);
int om_ee_StartThread(int id, void *arg);
int om_ee_TerminateThread(int id);
int om_ee_DeleteThread(int id);
int om_ee_ChangeThreadPriority(int id, int priority);
int om_ee_ResumeThread(int id);
int om_ee_iSuspendThread(int id);
int om_ee_GetThreadId(void);
int om_ee_CreateSema(SemaParam *param);
int om_ee_WaitSema(int id);
int om_ee_PollSema(int id);
int om_ee_iSignalSema(int id);
void om_ee_FlushCache(int mode);
