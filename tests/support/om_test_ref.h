// Runs a Python reference script on a text of cases and reads back its
// answers, one line of numbers per case. The files go to OM_TEST_TMP (or
// /tmp), named by the script, the process and the running test, so tests
// run in parallel never share them.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::vector<double>> om_test_reference(const std::string &script, const std::string &cases)
{
    std::string dir = getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp";
    EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string name = script.substr(script.find_last_of('/') + 1);
    std::string base = dir + "/" + name + "." + std::to_string(getpid()) + "." +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string in = base + ".in", out = base + ".out";
    std::ofstream(in) << cases;
    std::string cmd = "/usr/bin/python3 '" + script + "' '" + in + "' '" + out + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<std::vector<double>> answers;
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);) {
        std::istringstream w(l);
        std::vector<double> v;
        for (double x; w >> x;)
            v.push_back(x);
        answers.push_back(v);
    }
    unlink(in.c_str());
    unlink(out.c_str());
    return answers;
}
