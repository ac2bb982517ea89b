// Test helpers: a document's values in a canonical text, and the same form
// of texts as python's tomllib reads them (toml_ref.py), for comparison.
#pragma once

#include "port/host/om_toml.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

static inline std::string om_test_hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

static inline std::string om_test_hex(const char *s)
{
    return om_test_hex((const unsigned char *)s, strlen(s));
}

static inline std::string om_test_value(const om_doc_value_s *v)
{
    switch (v->kind) {
    case OM_DOC_INT: return "i" + std::to_string((long long)v->number);
    case OM_DOC_BOOL: return v->number ? "b1" : "b0";
    case OM_DOC_STR: return "s" + om_test_hex(v->text, v->length);
    default: {
        std::string s = "[";
        for (size_t i = 0; i < v->length; i++)
            s += (i ? "," : "") + om_test_value(&v->elements[i]);
        return s + "]";
    }
    }
}

// "OK " and every value of the document as path/key=value, sorted.
static inline std::string om_test_canon(const om_doc_s *doc)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < doc->count; i++) {
        const om_doc_table_s *t = doc->tables[i];
        std::string path;
        for (int k = 0; k < t->parts; k++)
            path += (k ? "." : "") + om_test_hex(t->path[k]);
        for (size_t e = 0; e < t->count; e++)
            out.push_back(path + "/" + om_test_hex(t->entries[e].key) + "=" + om_test_value(&t->entries[e].value));
    }
    std::sort(out.begin(), out.end());
    std::string s = "OK ";
    for (size_t i = 0; i < out.size(); i++)
        s += (i ? ";" : "") + out[i];
    return s;
}

// Each text as tomllib reads it: "OK ..." as above, or "ERR <exception>".
// ctest runs each case as its own process, side by side: every call writes
// its texts into a folder of its own.
static inline std::vector<std::string> om_test_tomllib(const std::vector<std::string> &texts, const std::string &base)
{
    static int calls;
    std::string dir = base + "/" + std::to_string((long)getpid()) + "-" + std::to_string(calls++);
    SDL_CreateDirectory(dir.c_str());
    std::string cmd = "python3 " OM_SOURCE_DIR "/tests/port/host/toml/toml_ref.py";
    for (size_t i = 0; i < texts.size(); i++) {
        std::string path = dir + "/ref" + std::to_string(i) + ".toml";
        FILE *f = fopen(path.c_str(), "wb");
        if (!f)
            return {};
        fwrite(texts[i].data(), 1, texts[i].size(), f);
        fclose(f);
        cmd += " " + path;
    }
    std::vector<std::string> lines;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return lines;
    std::string line;
    int c;
    while ((c = fgetc(p)) != EOF) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += (char)c;
        }
    }
    pclose(p);
    return lines;
}

static inline std::string om_test_tmp(const char *name)
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/" + name;
    SDL_CreateDirectory(dir.c_str());
    return dir;
}
