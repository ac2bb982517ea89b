// One file in memory, served to the game's file calls through the data
// services' file table: a test gives the file's name ending (compared in
// lower case) and its bytes, and reads how often it was opened.
#pragma once

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/data/om_vfs.h"
#include "port/host/om_services.h"
#include "sdk/sceio.h"

namespace omtest {

struct memfile_s {
    std::vector<uint8_t> bytes;
    size_t at;
};

struct memdisc_s {
    std::string name; // the ending of the one path that opens
    std::vector<uint8_t> bytes;
    bool present = false;
    int opens = 0;
};
inline memdisc_s memdisc;

inline om_vfs_file_s *memdisc_open(const om_vfs_s *, const char *path, int)
{
    std::string p = path;
    for (char &c : p)
        c = (char)tolower((unsigned char)c);
    const std::string &n = memdisc.name;
    if (!memdisc.present || p.size() < n.size() || p.compare(p.size() - n.size(), n.size(), n) != 0)
        return nullptr;
    memdisc.opens++;
    return (om_vfs_file_s *)new memfile_s{memdisc.bytes, 0};
}
inline int64_t memdisc_read(om_vfs_file_s *f, void *buffer, int64_t count)
{
    memfile_s *m = (memfile_s *)f;
    size_t n = std::min((size_t)count, m->bytes.size() - m->at);
    memcpy(buffer, m->bytes.data() + m->at, n);
    m->at += n;
    return (int64_t)n;
}
inline int64_t memdisc_size(om_vfs_file_s *f) { return (int64_t)((memfile_s *)f)->bytes.size(); }
inline void memdisc_close(om_vfs_file_s *f) { delete (memfile_s *)f; }
inline int64_t memdisc_seek(om_vfs_file_s *f, int64_t offset, int origin)
{
    memfile_s *m = (memfile_s *)f;
    int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)m->at : (int64_t)m->bytes.size();
    int64_t to = base + offset;
    if (to < 0 || to > (int64_t)m->bytes.size())
        return -1;
    m->at = (size_t)to;
    return to;
}

// Puts the one file behind the file calls, absent until a test says so.
inline void memdisc_install(const char *name)
{
    static om_vfs_s vfs;
    memdisc = memdisc_s{};
    memdisc.name = name;
    om_shim_vfs = &vfs;
    om_data_services.vfs_open = memdisc_open;
    om_data_services.vfs_read = memdisc_read;
    om_data_services.vfs_size = memdisc_size;
    om_data_services.vfs_close = memdisc_close;
    om_data_services.vfs_seek = memdisc_seek;
}

} // namespace omtest
