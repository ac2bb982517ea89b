// GL drivers are unloaded at SDL_Quit, and the leak checker would then report
// their one-time allocations as leaks of unknown modules. A test that made a
// GL context calls this while the driver is loaded: every loaded library stays.
#pragma once

#include <dlfcn.h>
#include <link.h>

inline int om_test_pin_library(struct dl_phdr_info *info, size_t, void *)
{
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

inline void om_test_pin_loaded_libraries(void)
{
    dl_iterate_phdr(om_test_pin_library, nullptr);
}
