// The bounds tables' files as fuzzer seeds: when OM_SEEDS names the fuzz
// folder (tests/fuzz), each row at its limit and one past is written into
// <fuzzer>/corpus as limit_<row> and past_<row>, so that fuzzing starts at
// the limits the tables hold. Without OM_SEEDS nothing is written; nor is a
// file over 16 KiB, past the length the fuzzers are run with.
#pragma once

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

inline void om_seed(const char *fuzzer, const char *what, int past, const std::string &bytes)
{
    const char *root = getenv("OM_SEEDS");
    if (!root || !*root || bytes.size() > (16u << 10))
        return;
    std::string name = past ? "past_" : "limit_";
    for (const char *p = what; *p; p++) {
        char c = isalnum((unsigned char)*p) ? (char)tolower((unsigned char)*p) : '_';
        if (c != '_' || name.back() != '_')
            name += c;
    }
    std::string path = std::string(root) + "/" + fuzzer + "/corpus/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
