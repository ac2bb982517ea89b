// The answers of a Python oracle script of the tests (run with the system's
// python3, which has shapely), given by its path from the source root: its
// standard output, or "" when it could not run or failed.
#pragma once

#include <stdio.h>

#include <string>

namespace om_test {

inline std::string python_oracle(const char *script)
{
    std::string cmd = "/usr/bin/python3 " + std::string(OM_SOURCE_DIR) + "/" + script;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return pclose(f) == 0 ? out : "";
}

} // namespace om_test
