// Runs a piece of the program in a forked child with its standard output and
// error streams in files, so that a mode may end the process itself.
#pragma once

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct om_fork_result_s {
    int code = -1; // -1: ended by a signal
    std::string out, err;
};

inline std::string om_fork_read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline om_fork_result_s om_fork_run(const std::string &folder, const std::function<int(void)> &body)
{
    std::string o = folder + "out.txt", e = folder + "err.txt";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(o.c_str(), "w", stdout) || !freopen(e.c_str(), "w", stderr))
            _exit(99);
        int rc = body();
        fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    om_fork_result_s r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = om_fork_read(o);
    r.err = om_fork_read(e);
    return r;
}
