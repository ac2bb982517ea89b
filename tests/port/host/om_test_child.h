// Test helper: runs a program as a child process and collects how it ended
// and what it wrote to its standard error stream.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct om_test_child_s {
    int exit_code = -1; // -1 when it ended by a signal
    int signal = 0;
    std::string err;
};

inline std::string om_test_read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// env: NAME=value to set, or NAME alone to unset. With closed_std the child
// starts with descriptors 1 and 2 closed (as a program started without
// streams); otherwise stdout goes to /dev/null and stderr to err_path.
inline om_test_child_s om_test_run(const std::vector<std::string> &args, const std::vector<std::string> &env,
                                   const std::string &err_path, bool closed_std = false)
{
    om_test_child_s r;
    pid_t pid = fork();
    if (pid == 0) {
        if (closed_std) {
            close(1);
            close(2);
        } else {
            int out = open("/dev/null", O_WRONLY);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            close(out);
            close(err);
        }
        for (const std::string &e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    if (!closed_std)
        r.err = om_test_read(err_path);
    return r;
}

// A fresh, empty folder below $OM_TEST_TMP, ending with "/".
inline std::string om_test_folder(const std::string &test, const std::string &name)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + test + "/" + name;
    std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    if (system(cmd.c_str()) != 0)
        return "";
    return d + "/";
}

inline std::vector<std::string> om_test_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        lines.push_back(l);
    return lines;
}
