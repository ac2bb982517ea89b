// The program is written against SDL3's names. Debian 12 packages SDL2 only,
// so this one header (and om_sdl3.cpp) supplies the SDL3 services we use on
// top of SDL2, under their SDL3 names and with the SDL3 semantics the callers
// rely on. A build against SDL3 drops this layer and includes <SDL3/SDL.h>.
#pragma once

#include <SDL.h>
#include <stdarg.h>
#include <stdint.h>

// ---------------------------------------------------------------- errors
// SDL3's SDL_SetError returns false, so "return SDL_SetError(...)" works in
// functions that return bool. SDL2's returns -1, which would read as true.
bool om_sdl3_set_error(SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);
#define SDL_SetError om_sdl3_set_error

// ---------------------------------------------------------------- logging
// SDL3 priorities: trace 1 .. critical 7 (SDL2 lacks trace and counts from 1
// at verbose). Every log call of our code goes through this layer; SDL2's own
// messages are bridged into the same output function with their priority
// moved up by one.
#define SDL_LOG_PRIORITY_INVALID 0
#define SDL_LOG_PRIORITY_TRACE 1
#define SDL_LOG_PRIORITY_VERBOSE 2
#define SDL_LOG_PRIORITY_DEBUG 3
#define SDL_LOG_PRIORITY_INFO 4
#define SDL_LOG_PRIORITY_WARN 5
#define SDL_LOG_PRIORITY_ERROR 6
#define SDL_LOG_PRIORITY_CRITICAL 7
#define SDL_LOG_PRIORITY_COUNT 8

typedef void (*SDL3_LogOutputFunction)(void *userdata, int category, int priority, const char *message);
#define SDL_LogOutputFunction SDL3_LogOutputFunction

void om_sdl3_set_log_output(SDL3_LogOutputFunction fn, void *userdata);
void om_sdl3_get_log_output(SDL3_LogOutputFunction *fn, void **userdata);
void om_sdl3_set_log_priority(int category, int priority);
int om_sdl3_get_log_priority(int category);
void om_sdl3_set_log_priorities(int priority);
void om_sdl3_reset_log_priorities(void);
void om_sdl3_log_messagev(int category, int priority, const char *fmt, va_list ap);
void om_sdl3_log_message(int category, int priority, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(3);
void om_sdl3_log(SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);
void om_sdl3_log_trace(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void om_sdl3_log_verbose(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void om_sdl3_log_debug(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void om_sdl3_log_info(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void om_sdl3_log_warn(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void om_sdl3_log_error(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void om_sdl3_log_critical(int category, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);

#define SDL_SetLogOutputFunction om_sdl3_set_log_output
#define SDL_GetLogOutputFunction om_sdl3_get_log_output
#define SDL_SetLogPriority om_sdl3_set_log_priority
#define SDL_GetLogPriority om_sdl3_get_log_priority
#define SDL_SetLogPriorities om_sdl3_set_log_priorities
#define SDL_ResetLogPriorities om_sdl3_reset_log_priorities
#undef SDL_Log
#define SDL_Log om_sdl3_log
#define SDL_LogMessage om_sdl3_log_message
#define SDL_LogMessageV om_sdl3_log_messagev
#define SDL_LogTrace om_sdl3_log_trace
#define SDL_LogVerbose om_sdl3_log_verbose
#define SDL_LogDebug om_sdl3_log_debug
#define SDL_LogInfo om_sdl3_log_info
#define SDL_LogWarn om_sdl3_log_warn
#define SDL_LogError om_sdl3_log_error
#define SDL_LogCritical om_sdl3_log_critical

// ---------------------------------------------------------------- time
#define SDL_NS_PER_SECOND 1000000000ULL
#define SDL_NS_PER_MS 1000000ULL
#define SDL_NS_PER_US 1000ULL
#define SDL_MS_TO_NS(ms) (((Uint64)(ms)) * SDL_NS_PER_MS)
#define SDL_NS_TO_MS(ns) ((ns) / SDL_NS_PER_MS)
// Nanoseconds on the monotonic clock since the first call of this layer.
Uint64 om_sdl3_get_ticks_ns(void);
void om_sdl3_delay_ns(Uint64 ns);
// Sleeps to within a few microseconds of the deadline: the system sleep to
// shortly before it, then a spin.
void om_sdl3_delay_precise(Uint64 ns);
#define SDL_GetTicksNS om_sdl3_get_ticks_ns
#define SDL_DelayNS om_sdl3_delay_ns
#define SDL_DelayPrecise om_sdl3_delay_precise

// ---------------------------------------------------------------- threads, sync
#define SDL_GetCurrentThreadID SDL_ThreadID
#define SDL_GetNumLogicalCPUCores SDL_GetCPUCount

typedef SDL_cond SDL_Condition;
#define SDL_CreateCondition SDL_CreateCond
#define SDL_DestroyCondition SDL_DestroyCond
#define SDL_SignalCondition SDL_CondSignal
#define SDL_BroadcastCondition SDL_CondBroadcast
#define SDL_WaitCondition SDL_CondWait
// SDL3: true when signalled, false on time-out.
static inline bool om_sdl3_wait_condition_timeout(SDL_Condition *c, SDL_mutex *m, Sint32 ms)
{
    return SDL_CondWaitTimeout(c, m, ms < 0 ? SDL_MUTEX_MAXWAIT : (Uint32)ms) == 0;
}
#define SDL_WaitConditionTimeout om_sdl3_wait_condition_timeout
typedef SDL_mutex SDL_Mutex;

typedef SDL_sem SDL_Semaphore;
#define SDL_SignalSemaphore SDL_SemPost
#define SDL_WaitSemaphore SDL_SemWait
static inline bool om_sdl3_try_wait_semaphore(SDL_Semaphore *s) { return SDL_SemTryWait(s) == 0; }
static inline bool om_sdl3_wait_semaphore_timeout(SDL_Semaphore *s, Sint32 ms)
{
    return SDL_SemWaitTimeout(s, ms < 0 ? SDL_MUTEX_MAXWAIT : (Uint32)ms) == 0;
}
#define SDL_TryWaitSemaphore om_sdl3_try_wait_semaphore
#define SDL_WaitSemaphoreTimeout om_sdl3_wait_semaphore_timeout
#define SDL_GetSemaphoreValue SDL_SemValue
// A thread SDL did not start frees its thread-local storage (the error text) itself.
#define SDL_CleanupTLS SDL_TLSCleanup

typedef SDL_atomic_t SDL_AtomicInt;
#define SDL_SetAtomicInt SDL_AtomicSet
#define SDL_GetAtomicInt SDL_AtomicGet
#define SDL_AddAtomicInt SDL_AtomicAdd
#define SDL_CompareAndSwapAtomicInt SDL_AtomicCAS
#define SDL_SetAtomicPointer SDL_AtomicSetPtr
#define SDL_GetAtomicPointer SDL_AtomicGetPtr
#define SDL_CompareAndSwapAtomicPointer SDL_AtomicCASPtr
#define SDL_LockSpinlock SDL_AtomicLock
#define SDL_UnlockSpinlock SDL_AtomicUnlock
#define SDL_TryLockSpinlock SDL_AtomicTryLock

#if defined(__SANITIZE_THREAD__)
// SDL's atomics and spin locks live in its library, which the thread
// sanitizer does not see into: it would take every value they guard for a
// race. In that build they are the compiler's atomics of the same strength
// (sequentially consistent; acquire and release for the lock).
#undef SDL_SetAtomicInt
#undef SDL_GetAtomicInt
#undef SDL_AddAtomicInt
#undef SDL_CompareAndSwapAtomicInt
#undef SDL_SetAtomicPointer
#undef SDL_GetAtomicPointer
#undef SDL_CompareAndSwapAtomicPointer
#undef SDL_LockSpinlock
#undef SDL_UnlockSpinlock
#undef SDL_TryLockSpinlock
static inline int SDL_SetAtomicInt(SDL_AtomicInt *a, int v) { return __atomic_exchange_n(&a->value, v, __ATOMIC_SEQ_CST); }
static inline int SDL_GetAtomicInt(SDL_AtomicInt *a) { return __atomic_load_n(&a->value, __ATOMIC_SEQ_CST); }
static inline int SDL_AddAtomicInt(SDL_AtomicInt *a, int v) { return __atomic_fetch_add(&a->value, v, __ATOMIC_SEQ_CST); }
static inline SDL_bool SDL_CompareAndSwapAtomicInt(SDL_AtomicInt *a, int old, int v)
{
    return __atomic_compare_exchange_n(&a->value, &old, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ? SDL_TRUE
                                                                                                   : SDL_FALSE;
}
static inline void *SDL_SetAtomicPointer(void **a, void *v) { return __atomic_exchange_n(a, v, __ATOMIC_SEQ_CST); }
static inline void *SDL_GetAtomicPointer(void **a) { return __atomic_load_n(a, __ATOMIC_SEQ_CST); }
static inline SDL_bool SDL_CompareAndSwapAtomicPointer(void **a, void *old, void *v)
{
    return __atomic_compare_exchange_n(a, &old, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ? SDL_TRUE : SDL_FALSE;
}
static inline SDL_bool SDL_TryLockSpinlock(SDL_SpinLock *lock)
{
    return __atomic_exchange_n(lock, 1, __ATOMIC_ACQUIRE) == 0 ? SDL_TRUE : SDL_FALSE;
}
static inline void SDL_LockSpinlock(SDL_SpinLock *lock)
{
    while (!SDL_TryLockSpinlock(lock))
        SDL_Delay(0);
}
static inline void SDL_UnlockSpinlock(SDL_SpinLock *lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }
#endif

// ---------------------------------------------------------------- IO streams
// SDL3's IO streams. File streams sit directly on a file descriptor with no
// buffer of their own, so what was written is in the system once the call
// returns; SDL_FlushIO therefore has nothing to do for them.
typedef enum SDL_IOStatus {
    SDL_IO_STATUS_READY,
    SDL_IO_STATUS_ERROR,
    SDL_IO_STATUS_EOF,
    SDL_IO_STATUS_NOT_READY,
    SDL_IO_STATUS_READONLY,
    SDL_IO_STATUS_WRITEONLY
} SDL_IOStatus;

typedef enum SDL_IOWhence { SDL_IO_SEEK_SET, SDL_IO_SEEK_CUR, SDL_IO_SEEK_END } SDL_IOWhence;

typedef struct SDL_IOStream SDL_IOStream;

// Modes as fopen's: "r", "w", "a", "r+", "w+", "a+", with an optional "b".
SDL_IOStream *om_sdl3_io_from_file(const char *path, const char *mode);
SDL_IOStream *om_sdl3_io_from_mem(void *mem, size_t size);
SDL_IOStream *om_sdl3_io_from_const_mem(const void *mem, size_t size);
bool om_sdl3_close_io(SDL_IOStream *io);
size_t om_sdl3_read_io(SDL_IOStream *io, void *ptr, size_t size);
size_t om_sdl3_write_io(SDL_IOStream *io, const void *ptr, size_t size);
Sint64 om_sdl3_seek_io(SDL_IOStream *io, Sint64 offset, SDL_IOWhence whence);
Sint64 om_sdl3_tell_io(SDL_IOStream *io);
Sint64 om_sdl3_get_io_size(SDL_IOStream *io);
bool om_sdl3_flush_io(SDL_IOStream *io);
SDL_IOStatus om_sdl3_get_io_status(SDL_IOStream *io);
size_t om_sdl3_io_printf(SDL_IOStream *io, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);
void *om_sdl3_load_file_io(SDL_IOStream *io, size_t *datasize, bool closeio);
void *om_sdl3_load_file(const char *path, size_t *datasize);
bool om_sdl3_save_file(const char *path, const void *data, size_t size);
#define SDL_IOFromFile om_sdl3_io_from_file
#define SDL_IOFromMem om_sdl3_io_from_mem
#define SDL_IOFromConstMem om_sdl3_io_from_const_mem
#define SDL_CloseIO om_sdl3_close_io
#define SDL_ReadIO om_sdl3_read_io
#define SDL_WriteIO om_sdl3_write_io
#define SDL_SeekIO om_sdl3_seek_io
#define SDL_TellIO om_sdl3_tell_io
#define SDL_GetIOSize om_sdl3_get_io_size
#define SDL_FlushIO om_sdl3_flush_io
#define SDL_GetIOStatus om_sdl3_get_io_status
#define SDL_IOprintf om_sdl3_io_printf
#define SDL_LoadFile_IO om_sdl3_load_file_io
#undef SDL_LoadFile
#define SDL_LoadFile om_sdl3_load_file
#define SDL_SaveFile om_sdl3_save_file

// Not an SDL call: the descriptor of a file stream (-1 for memory streams),
// for the few places that must reach the system below SDL (fsync before a
// rename, the crash reporter's signal-safe writes).
int om_sdl3_io_fd(SDL_IOStream *io);
// Not an SDL call: pushes a file stream's bytes to the disk (fsync).
bool om_sdl3_sync_io(SDL_IOStream *io);

// ---------------------------------------------------------------- file system
typedef Sint64 SDL_Time; // nanoseconds since 1970-01-01 UTC
typedef enum SDL_PathType { SDL_PATHTYPE_NONE, SDL_PATHTYPE_FILE, SDL_PATHTYPE_DIRECTORY, SDL_PATHTYPE_OTHER } SDL_PathType;
typedef struct SDL_PathInfo {
    SDL_PathType type;
    Uint64 size;
    SDL_Time create_time;
    SDL_Time modify_time;
    SDL_Time access_time;
} SDL_PathInfo;
typedef enum SDL_EnumerationResult { SDL_ENUM_CONTINUE, SDL_ENUM_SUCCESS, SDL_ENUM_FAILURE } SDL_EnumerationResult;
typedef SDL_EnumerationResult (*SDL_EnumerateDirectoryCallback)(void *userdata, const char *dirname, const char *fname);

// False (with the error set) when the path does not exist; info may be null.
bool om_sdl3_get_path_info(const char *path, SDL_PathInfo *info);
// Replaces newpath atomically when it exists.
bool om_sdl3_rename_path(const char *oldpath, const char *newpath);
// Removes a file or an empty folder.
bool om_sdl3_remove_path(const char *path);
// Creates the folder and any missing parents; true when it already exists.
bool om_sdl3_create_directory(const char *path);
// Calls back once per entry (no "." or ".."); dirname ends with a separator.
bool om_sdl3_enumerate_directory(const char *path, SDL_EnumerateDirectoryCallback cb, void *userdata);
// The program's folder, ending with a separator, owned by SDL (SDL3 form).
const char *om_sdl3_get_base_path(void);
#define SDL_GetPathInfo om_sdl3_get_path_info
#define SDL_RenamePath om_sdl3_rename_path
#define SDL_RemovePath om_sdl3_remove_path
#define SDL_CreateDirectory om_sdl3_create_directory
#define SDL_EnumerateDirectory om_sdl3_enumerate_directory
#define SDL_GetBasePath om_sdl3_get_base_path

// ---------------------------------------------------------------- misc
// SDL3: the linked version as major * 1000000 + minor * 1000 + micro.
int om_sdl3_get_version(void);
#define SDL_GetVersion om_sdl3_get_version
#define SDL_VERSIONNUM_MAJOR(v) ((v) / 1000000)
#define SDL_VERSIONNUM_MINOR(v) (((v) / 1000) % 1000)
#define SDL_VERSIONNUM_MICRO(v) ((v) % 1000)

// ---------------------------------------------------------------- threads with properties
// SDL3 creates threads with a stack size through a property set. Only the
// property kinds thread creation reads exist here (pointers, strings,
// numbers), in a few small sets.
typedef Uint32 SDL_PropertiesID;
#define SDL_PROP_THREAD_CREATE_ENTRY_FUNCTION_POINTER "SDL.thread.create.entry_function"
#define SDL_PROP_THREAD_CREATE_NAME_STRING "SDL.thread.create.name"
#define SDL_PROP_THREAD_CREATE_USERDATA_POINTER "SDL.thread.create.userdata"
#define SDL_PROP_THREAD_CREATE_STACKSIZE_NUMBER "SDL.thread.create.stacksize"

SDL_PropertiesID om_sdl3_create_properties(void);
void om_sdl3_destroy_properties(SDL_PropertiesID props);
bool om_sdl3_set_pointer_property(SDL_PropertiesID props, const char *name, void *value);
bool om_sdl3_set_string_property(SDL_PropertiesID props, const char *name, const char *value);
bool om_sdl3_set_number_property(SDL_PropertiesID props, const char *name, Sint64 value);
SDL_Thread *om_sdl3_create_thread_with_properties(SDL_PropertiesID props);
// SDL3's name for raising or lowering the calling thread's priority.
bool om_sdl3_set_current_thread_priority(SDL_ThreadPriority priority);
#define SDL_CreateProperties om_sdl3_create_properties
#define SDL_DestroyProperties om_sdl3_destroy_properties
#define SDL_SetPointerProperty om_sdl3_set_pointer_property
#define SDL_SetStringProperty om_sdl3_set_string_property
#define SDL_SetNumberProperty om_sdl3_set_number_property
#define SDL_CreateThreadWithProperties om_sdl3_create_thread_with_properties
#define SDL_SetCurrentThreadPriority om_sdl3_set_current_thread_priority

// ---------------------------------------------------------------- window and OpenGL context
// SDL3's forms of the start, window, GL context and message box calls:
// results are bool (SDL2 returns 0 / -1), the window takes no position, and
// GL entry points come back as SDL_FunctionPointer.
#define SDL_INIT_GAMEPAD SDL_INIT_GAMECONTROLLER
#define SDL_WINDOW_HIGH_PIXEL_DENSITY SDL_WINDOW_ALLOW_HIGHDPI
typedef SDL_GLattr SDL_GLAttr;
typedef void (*SDL_FunctionPointer)(void);

bool om_sdl3_init(Uint32 flags);
SDL_Window *om_sdl3_create_window(const char *title, int w, int h, Uint64 flags);
bool om_sdl3_gl_set_attribute(SDL_GLAttr attr, int value);
bool om_sdl3_gl_destroy_context(SDL_GLContext context);
bool om_sdl3_gl_set_swap_interval(int interval);
SDL_FunctionPointer om_sdl3_gl_get_proc_address(const char *proc);
bool om_sdl3_show_simple_message_box(Uint32 flags, const char *title, const char *message, SDL_Window *window);
#define SDL_Init om_sdl3_init
#define SDL_CreateWindow om_sdl3_create_window
#define SDL_GL_SetAttribute om_sdl3_gl_set_attribute
#define SDL_GL_DestroyContext om_sdl3_gl_destroy_context
#define SDL_GL_SetSwapInterval om_sdl3_gl_set_swap_interval
#define SDL_GL_GetProcAddress om_sdl3_gl_get_proc_address
#define SDL_ShowSimpleMessageBox om_sdl3_show_simple_message_box

// ---------------------------------------------------------------- gamepad button and type numbers
// SDL3's gamepad numbers, which the settings file holds (a gamepad code is
// SDL3's button number + 1, or 256 + SDL3's axis number). SDL2 numbers its
// buttons and types differently in places; the input code maps what SDL2
// reports with these functions. SDL3's buttons are positional (south is the
// bottom face button on every pad): SDL2 gives positions only with
// SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS set to "0".
typedef enum SDL_GamepadButton {
    SDL_GAMEPAD_BUTTON_INVALID = -1,
    SDL_GAMEPAD_BUTTON_SOUTH,
    SDL_GAMEPAD_BUTTON_EAST,
    SDL_GAMEPAD_BUTTON_WEST,
    SDL_GAMEPAD_BUTTON_NORTH,
    SDL_GAMEPAD_BUTTON_BACK,
    SDL_GAMEPAD_BUTTON_GUIDE,
    SDL_GAMEPAD_BUTTON_START,
    SDL_GAMEPAD_BUTTON_LEFT_STICK,
    SDL_GAMEPAD_BUTTON_RIGHT_STICK,
    SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,
    SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
    SDL_GAMEPAD_BUTTON_DPAD_UP,
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,
    SDL_GAMEPAD_BUTTON_DPAD_LEFT,
    SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
    SDL_GAMEPAD_BUTTON_MISC1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1,
    SDL_GAMEPAD_BUTTON_LEFT_PADDLE1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2,
    SDL_GAMEPAD_BUTTON_LEFT_PADDLE2,
    SDL_GAMEPAD_BUTTON_TOUCHPAD,
    SDL_GAMEPAD_BUTTON_MISC2,
    SDL_GAMEPAD_BUTTON_MISC3,
    SDL_GAMEPAD_BUTTON_MISC4,
    SDL_GAMEPAD_BUTTON_MISC5,
    SDL_GAMEPAD_BUTTON_MISC6,
    SDL_GAMEPAD_BUTTON_COUNT
} SDL_GamepadButton;

typedef enum SDL_GamepadAxis {
    SDL_GAMEPAD_AXIS_INVALID = -1,
    SDL_GAMEPAD_AXIS_LEFTX,
    SDL_GAMEPAD_AXIS_LEFTY,
    SDL_GAMEPAD_AXIS_RIGHTX,
    SDL_GAMEPAD_AXIS_RIGHTY,
    SDL_GAMEPAD_AXIS_LEFT_TRIGGER,
    SDL_GAMEPAD_AXIS_RIGHT_TRIGGER,
    SDL_GAMEPAD_AXIS_COUNT
} SDL_GamepadAxis;

typedef enum SDL_GamepadType {
    SDL_GAMEPAD_TYPE_UNKNOWN = 0,
    SDL_GAMEPAD_TYPE_STANDARD,
    SDL_GAMEPAD_TYPE_XBOX360,
    SDL_GAMEPAD_TYPE_XBOXONE,
    SDL_GAMEPAD_TYPE_PS3,
    SDL_GAMEPAD_TYPE_PS4,
    SDL_GAMEPAD_TYPE_PS5,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR,
    SDL_GAMEPAD_TYPE_COUNT
} SDL_GamepadType;

// SDL2 button -> SDL3 button (SDL_GAMEPAD_BUTTON_INVALID for none), and back
// (SDL_CONTROLLER_BUTTON_INVALID for SDL3 buttons SDL2 does not have).
SDL_GamepadButton om_sdl3_gamepad_button(SDL_GameControllerButton button);
SDL_GameControllerButton om_sdl3_controller_button(SDL_GamepadButton button);
// SDL2 axis -> SDL3 axis (the same numbers; kept for symmetry).
SDL_GamepadAxis om_sdl3_gamepad_axis(SDL_GameControllerAxis axis);
// SDL2 controller type -> SDL3 gamepad type. The SDL2 types SDL3 does not
// have (virtual, Luna, Stadia, Shield) become SDL_GAMEPAD_TYPE_STANDARD.
SDL_GamepadType om_sdl3_gamepad_type(SDL_GameControllerType type);

// ---------------------------------------------------------------- one-time init state
// SDL3's SDL_InitState: the first of any number of threads that asks
// SDL_ShouldInit does the work and reports it with SDL_SetInitialized; the
// others wait until it is done.
typedef enum SDL_InitStatus {
    SDL_INIT_STATUS_UNINITIALIZED,
    SDL_INIT_STATUS_INITIALIZING,
    SDL_INIT_STATUS_INITIALIZED,
    SDL_INIT_STATUS_UNINITIALIZING
} SDL_InitStatus;
typedef struct SDL_InitState {
    SDL_AtomicInt status;
    SDL_threadID thread;
    void *reserved;
} SDL_InitState;
bool om_sdl3_should_init(SDL_InitState *state);
bool om_sdl3_should_quit(SDL_InitState *state);
void om_sdl3_set_initialized(SDL_InitState *state, bool initialized);
#define SDL_ShouldInit om_sdl3_should_init
#define SDL_ShouldQuit om_sdl3_should_quit
#define SDL_SetInitialized om_sdl3_set_initialized

// ---------------------------------------------------------------- gamepads and virtual joysticks
// SDL3 joystick ids are never 0, while SDL2 numbers its instances from 0:
// the ids this layer takes and gives are SDL2's instance id plus one.
// The virtual joystick description holds SDL3's data fields; its callbacks
// are not bridged (add them here when a caller needs one).
#ifndef SDL_INIT_GAMEPAD
#define SDL_INIT_GAMEPAD SDL_INIT_GAMECONTROLLER
#endif
#ifndef SDL_JOYSTICK_TYPE_GAMEPAD
#define SDL_JOYSTICK_TYPE_GAMEPAD SDL_JOYSTICK_TYPE_GAMECONTROLLER
#endif
#ifndef SDL_INIT_INTERFACE
#define SDL_INIT_INTERFACE(iface)               \
    do {                                        \
        SDL_zerop(iface);                       \
        (iface)->version = sizeof(*(iface));    \
    } while (0)
#endif
typedef SDL_GameController SDL_Gamepad;
typedef struct om_sdl3_virtual_joystick_desc_s {
    Uint32 version; // sizeof this record (SDL_INIT_INTERFACE)
    Uint16 type;
    Uint16 padding;
    Uint16 vendor_id;
    Uint16 product_id;
    Uint16 naxes;
    Uint16 nbuttons;
    Uint16 nballs;
    Uint16 nhats;
    Uint16 ntouchpads;
    Uint16 nsensors;
    Uint16 padding2[2];
    Uint32 button_mask;
    Uint32 axis_mask;
    const char *name;
    void *userdata;
} om_sdl3_virtual_joystick_desc_s;
#define SDL_VirtualJoystickDesc om_sdl3_virtual_joystick_desc_s

// The new joystick's id, or 0 with the error set.
SDL_JoystickID om_sdl3_attach_virtual_joystick(const om_sdl3_virtual_joystick_desc_s *desc);
bool om_sdl3_detach_virtual_joystick(SDL_JoystickID id);
bool om_sdl3_set_joystick_virtual_button(SDL_Joystick *joystick, int button, bool down);
bool om_sdl3_set_joystick_virtual_axis(SDL_Joystick *joystick, int axis, Sint16 value);
SDL_Gamepad *om_sdl3_open_gamepad(SDL_JoystickID id);
bool om_sdl3_get_gamepad_button(SDL_Gamepad *gamepad, int button);
Sint16 om_sdl3_get_gamepad_axis(SDL_Gamepad *gamepad, int axis);
#define SDL_AttachVirtualJoystick om_sdl3_attach_virtual_joystick
#define SDL_DetachVirtualJoystick om_sdl3_detach_virtual_joystick
#define SDL_SetJoystickVirtualButton om_sdl3_set_joystick_virtual_button
#define SDL_SetJoystickVirtualAxis om_sdl3_set_joystick_virtual_axis
#define SDL_OpenGamepad om_sdl3_open_gamepad
#define SDL_CloseGamepad SDL_GameControllerClose
#define SDL_GetGamepadJoystick SDL_GameControllerGetJoystick
#define SDL_GetGamepadButton om_sdl3_get_gamepad_button
#define SDL_GetGamepadAxis om_sdl3_get_gamepad_axis
#define SDL_UpdateGamepads SDL_GameControllerUpdate

// ---------------------------------------------------------------- events
// SDL3's event names for the few events the windows react to. SDL3 owns a
// dropped file's path (drop.data) and frees it after the event; SDL2 hands
// drop.file to the program: om_sdl3_drop_data reads it and
// om_sdl3_event_done frees it as SDL3 would, once per polled event.
#define SDL_EVENT_QUIT SDL_QUIT
#define SDL_EVENT_DROP_FILE SDL_DROPFILE
#define SDL_EVENT_KEY_DOWN SDL_KEYDOWN
#define SDL_EVENT_KEY_UP SDL_KEYUP
#define SDL_EVENT_TEXT_INPUT SDL_TEXTINPUT
#define SDL_EVENT_MOUSE_MOTION SDL_MOUSEMOTION
#define SDL_EVENT_MOUSE_BUTTON_DOWN SDL_MOUSEBUTTONDOWN
#define SDL_EVENT_MOUSE_BUTTON_UP SDL_MOUSEBUTTONUP
#define SDL_EVENT_MOUSE_WHEEL SDL_MOUSEWHEEL
#define SDL_EVENT_GAMEPAD_ADDED SDL_CONTROLLERDEVICEADDED
#define SDL_EVENT_GAMEPAD_REMOVED SDL_CONTROLLERDEVICEREMOVED
#define SDL_EVENT_USER SDL_USEREVENT
static inline const char *om_sdl3_drop_data(const SDL_Event *event) { return event->drop.file; }
void om_sdl3_event_done(SDL_Event *event);
// SDL3 stops text input per window.
bool om_sdl3_stop_text_input(SDL_Window *window);
#define SDL_StopTextInput(window) om_sdl3_stop_text_input(window)

// ---------------------------------------------------------------- displays and full screen
// SDL3 names displays by an id (SDL2's index + 1 here; 0 is none) and hands
// out the current mode; full screen is a switch, exclusive when a mode was
// chosen with SDL_SetWindowFullscreenMode and the desktop's size otherwise.
// SDL3's display mode carries its pixel density and a fractional refresh
// rate; SDL2's modes are in pixels (density 1) with whole rates.
typedef Uint32 SDL_DisplayID;
typedef SDL_DisplayMode om_sdl2_display_mode_s; // SDL2's record, for this layer's own calls
typedef struct om_sdl3_display_mode_s {
    SDL_DisplayID displayID;
    Uint32 format;
    int w;
    int h;
    float pixel_density;
    float refresh_rate;
    int refresh_rate_numerator;
    int refresh_rate_denominator;
    void *internal;
} om_sdl3_display_mode_s;
#define SDL_DisplayMode om_sdl3_display_mode_s
SDL_DisplayID om_sdl3_get_display_for_window(SDL_Window *window);
const SDL_DisplayMode *om_sdl3_get_current_display_mode(SDL_DisplayID display);
const SDL_DisplayMode *om_sdl3_get_desktop_display_mode(SDL_DisplayID display);
// The display's full-screen modes, largest first, null-terminated; one
// allocation, freed with SDL_free.
SDL_DisplayMode **om_sdl3_get_fullscreen_display_modes(SDL_DisplayID display, int *count);
// SDL2's rule: the smallest mode at least as large as asked, the refresh rate
// nearest to the one asked (0: the desktop's).
bool om_sdl3_get_closest_fullscreen_display_mode(SDL_DisplayID display, int w, int h, float refresh_rate,
                                                  bool include_high_density_modes, SDL_DisplayMode *closest);
bool om_sdl3_get_display_usable_bounds(SDL_DisplayID display, SDL_Rect *rect);
bool om_sdl3_set_window_fullscreen_mode(SDL_Window *window, const SDL_DisplayMode *mode);
bool om_sdl3_set_window_fullscreen(SDL_Window *window, bool fullscreen);
// The window's pixels per point (drawable size over window size), 0 on error.
float om_sdl3_get_window_pixel_density(SDL_Window *window);
bool om_sdl3_set_window_size(SDL_Window *window, int w, int h);
bool om_sdl3_set_window_position(SDL_Window *window, int x, int y);
// SDL3 reads the interval back through a pointer; false without a context.
bool om_sdl3_gl_get_swap_interval(int *interval);
#define SDL_GetDisplayForWindow om_sdl3_get_display_for_window
#define SDL_GetCurrentDisplayMode om_sdl3_get_current_display_mode
#define SDL_GetDesktopDisplayMode om_sdl3_get_desktop_display_mode
#define SDL_GetFullscreenDisplayModes om_sdl3_get_fullscreen_display_modes
#define SDL_GetClosestFullscreenDisplayMode om_sdl3_get_closest_fullscreen_display_mode
#define SDL_GetDisplayUsableBounds om_sdl3_get_display_usable_bounds
#define SDL_SetWindowFullscreenMode om_sdl3_set_window_fullscreen_mode
#define SDL_SetWindowFullscreen om_sdl3_set_window_fullscreen
#define SDL_GetWindowPixelDensity om_sdl3_get_window_pixel_density
#define SDL_SetWindowSize om_sdl3_set_window_size
#define SDL_SetWindowPosition om_sdl3_set_window_position
#define SDL_GL_GetSwapInterval om_sdl3_gl_get_swap_interval
// SDL3 centres on a display named by its id.
#undef SDL_WINDOWPOS_CENTERED_DISPLAY
#define SDL_WINDOWPOS_CENTERED_DISPLAY(id) (SDL_WINDOWPOS_CENTERED_MASK | ((id) ? (id) - 1u : 0u))

// ---------------------------------------------------------------- events on and off, clipboard data
// SDL3 switches an event type with a bool. Its clipboard hands out data by
// MIME type; SDL2 2.26 reads only the clipboard's text, so "text/uri-list"
// is answered from text made of URIs or absolute paths, one a line
// (om_sdl3_files.cpp); other types are not there.
void om_sdl3_set_event_enabled(Uint32 type, bool enabled);
bool om_sdl3_event_enabled(Uint32 type);
bool om_sdl3_has_clipboard_data(const char *mime_type);
// A zero-terminated copy freed with SDL_free (size excludes the zero), or
// null with the error set.
void *om_sdl3_get_clipboard_data(const char *mime_type, size_t *size);
#define SDL_SetEventEnabled om_sdl3_set_event_enabled
#define SDL_EventEnabled om_sdl3_event_enabled
#define SDL_HasClipboardData om_sdl3_has_clipboard_data
#define SDL_GetClipboardData om_sdl3_get_clipboard_data
#define SDL_KMOD_CTRL KMOD_CTRL
#define SDL_KMOD_GUI KMOD_GUI
#define SDL_EVENT_DROP_TEXT SDL_DROPTEXT
#define SDL_EVENT_DROP_BEGIN SDL_DROPBEGIN
#define SDL_EVENT_DROP_COMPLETE SDL_DROPCOMPLETE
// SDL3's SDL_PushEvent: true when the event was queued (SDL2: 1; 0 when a
// filter dropped it, below 0 on errors).
static inline bool om_sdl3_push_event(SDL_Event *event) { return SDL_PushEvent(event) > 0; }
#define SDL_PushEvent om_sdl3_push_event

// ---------------------------------------------------------------- random bits
// SDL3's pseudo-random generator: 32 random bits from a process-wide state
// seeded from the clock at the first call (not for cryptography).
Uint32 om_sdl3_rand_bits(void);
#define SDL_rand_bits om_sdl3_rand_bits

// ---------------------------------------------------------------- opening a URL
// SDL3 answers true on success (SDL2: 0).
static inline bool om_sdl3_open_url(const char *url) { return SDL_OpenURL(url) == 0; }
#define SDL_OpenURL om_sdl3_open_url
// ---------------------------------------------------------------- audio device streams
// SDL3's device stream without a callback: the program puts frames, SDL's
// audio thread drains them. Here the queue and the frequency ratio are ours
// (SDL2's own stream resampler loses samples); the device is opened at the
// stream's rate, so only the ratio's small nudge is resampled, linearly.
typedef struct om_sdl3_audio_spec_s {
    SDL_AudioFormat format;
    int channels;
    int freq;
} om_sdl3_audio_spec_s;
typedef struct om_sdl3_audio_stream_s om_sdl3_audio_stream_s;
#define SDL_AudioSpec om_sdl3_audio_spec_s
#define SDL_AudioStream om_sdl3_audio_stream_s
typedef void (*SDL_AudioStreamCallback)(void *userdata, SDL_AudioStream *stream, int additional, int total);
#define SDL_AUDIO_F32 AUDIO_F32LSB
#define SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK ((SDL_AudioDeviceID)0xFFFFFFFFu)
// Only float streams without a callback are served.
SDL_AudioStream *SDL_OpenAudioDeviceStream(SDL_AudioDeviceID device, const SDL_AudioSpec *spec,
                                           SDL_AudioStreamCallback callback, void *userdata);
bool SDL_PutAudioStreamData(SDL_AudioStream *stream, const void *buf, int len);
int SDL_GetAudioStreamQueued(SDL_AudioStream *stream);
bool SDL_ClearAudioStream(SDL_AudioStream *stream);
bool SDL_SetAudioStreamFrequencyRatio(SDL_AudioStream *stream, float ratio);
float SDL_GetAudioStreamFrequencyRatio(SDL_AudioStream *stream);
bool SDL_SetAudioStreamGain(SDL_AudioStream *stream, float gain);
float SDL_GetAudioStreamGain(SDL_AudioStream *stream);
bool SDL_ResumeAudioStreamDevice(SDL_AudioStream *stream);
bool SDL_PauseAudioStreamDevice(SDL_AudioStream *stream);
void SDL_DestroyAudioStream(SDL_AudioStream *stream);
// ---------------------------------------------------------------- surfaces and PNG writing
// SDL3's surface creation and its PNG writer (SDL2 has neither name; the
// writer uses libpng). SDL_SavePNG writes a surface with an alpha channel as
// RGBA and any other as RGB, 8 bits per channel, rows top-down, through a
// ".tmp" sibling that is flushed to the disk and renamed into place.
#define SDL_CreateSurface om_sdl3_create_surface
#define SDL_DestroySurface om_sdl3_destroy_surface
#define SDL_SavePNG om_sdl3_save_png
SDL_Surface *om_sdl3_create_surface(int width, int height, Uint32 format);
void om_sdl3_destroy_surface(SDL_Surface *surface);
bool om_sdl3_save_png(SDL_Surface *surface, const char *file);
// SDL3's PNG reader and its two-argument surface conversion. SDL_LoadPNG_IO
// decodes any PNG with libpng (palette, grey, 16-bit samples scaled to 8,
// interlaced) into an SDL_PIXELFORMAT_RGBA32 surface, closing the stream
// when asked, also on failure; null with SDL's error set when the bytes are
// no PNG or are cut short.
#define SDL_LoadPNG_IO om_sdl3_load_png_io
#define SDL_ConvertSurface om_sdl3_convert_surface
SDL_Surface *om_sdl3_load_png_io(SDL_IOStream *src, bool closeio);
SDL_Surface *om_sdl3_convert_surface(SDL_Surface *surface, Uint32 format);

// ---------------------------------------------------------------- gamepad queries, rumble, labels and events
// SDL3's gamepad queries by SDL3 id (SDL2's instance id plus one, as above).
// SDL_GetGamepads lists the connected gamepads, 0-terminated, freed with
// SDL_free. SDL2 2.26 has no button labels: SDL_GetGamepadButtonLabel gives
// SDL3's label of a face button from the pad's type (PlayStation pads Cross,
// Circle, Square, Triangle; Switch pads and Joy-Cons B, A, Y, X; any other
// pad A, B, X, Y); other buttons have none.
typedef enum SDL_GamepadButtonLabel {
    SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN,
    SDL_GAMEPAD_BUTTON_LABEL_A,
    SDL_GAMEPAD_BUTTON_LABEL_B,
    SDL_GAMEPAD_BUTTON_LABEL_X,
    SDL_GAMEPAD_BUTTON_LABEL_Y,
    SDL_GAMEPAD_BUTTON_LABEL_CROSS,
    SDL_GAMEPAD_BUTTON_LABEL_CIRCLE,
    SDL_GAMEPAD_BUTTON_LABEL_SQUARE,
    SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE
} SDL_GamepadButtonLabel;
SDL_JoystickID *om_sdl3_get_gamepads(int *count);
SDL_JoystickID om_sdl3_get_gamepad_id(SDL_Gamepad *gamepad);
const char *om_sdl3_get_gamepad_name(SDL_Gamepad *gamepad);
SDL_GamepadType om_sdl3_get_gamepad_type(SDL_Gamepad *gamepad);
Uint16 om_sdl3_get_gamepad_vendor(SDL_Gamepad *gamepad);
Uint16 om_sdl3_get_gamepad_product(SDL_Gamepad *gamepad);
bool om_sdl3_rumble_gamepad(SDL_Gamepad *gamepad, Uint16 low, Uint16 high, Uint32 ms);
SDL_GamepadButtonLabel om_sdl3_gamepad_button_label_for_type(SDL_GamepadType type, int button);
SDL_GamepadButtonLabel om_sdl3_get_gamepad_button_label(SDL_Gamepad *gamepad, int button);
#define SDL_GetGamepads om_sdl3_get_gamepads
#define SDL_GetGamepadID om_sdl3_get_gamepad_id
#define SDL_GetGamepadName om_sdl3_get_gamepad_name
#define SDL_GetGamepadType om_sdl3_get_gamepad_type
#define SDL_GetGamepadVendor om_sdl3_get_gamepad_vendor
#define SDL_GetGamepadProduct om_sdl3_get_gamepad_product
#define SDL_RumbleGamepad om_sdl3_rumble_gamepad
#define SDL_GetGamepadButtonLabelForType om_sdl3_gamepad_button_label_for_type
#define SDL_GetGamepadButtonLabel om_sdl3_get_gamepad_button_label

// SDL3's gamepad event names. SDL3 events carry the joystick id, SDL3's
// button numbers and the key's scancode in other fields than SDL2's: read
// them through these (the id of an added gamepad is looked up from SDL2's
// device index, so read it while handling the event).
#define SDL_EVENT_GAMEPAD_AXIS_MOTION SDL_CONTROLLERAXISMOTION
#define SDL_EVENT_GAMEPAD_BUTTON_DOWN SDL_CONTROLLERBUTTONDOWN
#define SDL_EVENT_GAMEPAD_BUTTON_UP SDL_CONTROLLERBUTTONUP
SDL_JoystickID om_sdl3_event_gamepad_id(const SDL_Event *event);
int om_sdl3_event_gamepad_button(const SDL_Event *event); // SDL_GAMEPAD_BUTTON_*
int om_sdl3_event_gamepad_axis(const SDL_Event *event);   // SDL_GAMEPAD_AXIS_*
Sint16 om_sdl3_event_gamepad_value(const SDL_Event *event);
SDL_Scancode om_sdl3_event_scancode(const SDL_Event *event);
bool om_sdl3_event_repeat(const SDL_Event *event);
// SDL3's window pixel-size-changed event: SDL2 reports a new size in
// points (SIZE_CHANGED); true for it, with the window's id.
bool om_sdl3_event_pixel_size(const SDL_Event *event, Uint32 *window);

// ---------------------------------------------------------------- text input and keyboard state
// SDL3 starts and asks text input per window (SDL2: one switch for all) and
// gives the keyboard state as bools, SDL_SCANCODE_COUNT of them.
#ifndef SDL_SCANCODE_COUNT
#define SDL_SCANCODE_COUNT SDL_NUM_SCANCODES
#endif
bool om_sdl3_start_text_input(SDL_Window *window);
bool om_sdl3_text_input_active(SDL_Window *window);
const bool *om_sdl3_get_keyboard_state(int *numkeys);
#define SDL_StartTextInput(window) om_sdl3_start_text_input(window)
#define SDL_TextInputActive om_sdl3_text_input_active
#define SDL_GetKeyboardState om_sdl3_get_keyboard_state
