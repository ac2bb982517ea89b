// DAT archives made by the tests: well-formed ones from a list of members,
// and raw directories to damage field by field.
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "port/data/om_dat.h"

// A member's place in the list becomes its file index. The bytes go into the archive exactly as
// given: flags and unpacked only fill the file table, so no packing happens here.
typedef struct fx_dat_member_s {
    std::string path;   // "\" between components
    std::string bytes;
    uint32_t flags = 0;
    uint32_t unpacked = 0xFFFFFFFFu; // the stored size unless given
} fx_dat_member_s;

typedef struct fx_dat_dir_s {
    int32_t magic = OM_DAT_MAGIC;
    std::vector<om_dat_file_disk_s> files;
    std::vector<om_dat_node_disk_s> nodes; // node 0 included
    std::string names;
    int64_t names_size = -1;               // the real size unless given
} fx_dat_dir_s;

// Low byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
static inline void fx_put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back((char)(v >> (8 * i)));
}

static inline void fx_put16(std::string &s, uint16_t v)
{
    s.push_back((char)v);
    s.push_back((char)(v >> 8));
}

// Nothing is validated, so a damaged field is written as it stands. The table counts come from the
// vectors; a false count has to be patched into the returned bytes.
static inline std::string fx_dat_dir_bytes(const fx_dat_dir_s &d)
{
    std::string s;
    fx_put32(s, (uint32_t)d.magic);
    fx_put32(s, (uint32_t)d.files.size());
    for (const om_dat_file_disk_s &f : d.files) {
        fx_put32(s, f.offset);
        fx_put32(s, f.size);
        fx_put32(s, f.unpacked_size);
        fx_put32(s, f.flags);
    }
    fx_put32(s, (uint32_t)d.nodes.size());
    for (const om_dat_node_disk_s &n : d.nodes) {
        fx_put16(s, (uint16_t)n.child);
        fx_put16(s, (uint16_t)n.sibling);
        fx_put32(s, n.name);
    }
    fx_put32(s, d.names_size < 0 ? (uint32_t)d.names.size() : (uint32_t)d.names_size);
    s += d.names;
    return s;
}

// Header, member bytes from offset 8, then the directory.
static inline std::string fx_dat_archive(const std::string &body, const std::string &dir)
{
    std::string s;
    fx_put32(s, (uint32_t)(8 + body.size()));
    fx_put32(s, (uint32_t)dir.size());
    return s + body + dir;
}

// A tree of names: each level's nodes get consecutive indices, the levels
// below follow in order.
struct fx_dat_trie_s {
    std::vector<std::string> order;
    std::map<std::string, std::unique_ptr<fx_dat_trie_s>> sub;
    // Stays -1 for a folder; fx_dat_level picks the meaning of the child link by it.
    int file = -1;
};

static inline uint32_t fx_dat_name(fx_dat_dir_s &d, const std::string &name)
{
    uint32_t at = (uint32_t)d.names.size();
    d.names += name;
    d.names.push_back('\0');
    return at;
}

// The whole level is appended before any descent, because sibling links assume consecutive
// indices.
static inline void fx_dat_level(fx_dat_dir_s &d, fx_dat_trie_s &t)
{
    size_t first = d.nodes.size();
    for (size_t i = 0; i < t.order.size(); i++) {
        om_dat_node_disk_s n = {};
        n.name = fx_dat_name(d, t.order[i]);
        n.sibling = (int16_t)(i + 1 < t.order.size() ? first + i + 1 : 0);
        d.nodes.push_back(n);
    }
    for (size_t i = 0; i < t.order.size(); i++) {
        fx_dat_trie_s &c = *t.sub[t.order[i]];
        if (c.file >= 0) {
            // Zero or below is a file, above zero a node. File 0 gives 0, which is unambiguous
            // because node 0 is never a child.
            d.nodes[first + i].child = (int16_t)-c.file;
        } else {
            // The next free index is where the recursive call puts its first node, so the link
            // must be set before that call grows the vector.
            d.nodes[first + i].child = (int16_t)d.nodes.size();
            fx_dat_level(d, c);
        }
    }
}

static inline std::string fx_dat(const std::vector<fx_dat_member_s> &members, fx_dat_dir_s *out = nullptr)
{
    fx_dat_dir_s d;
    std::string body;
    fx_dat_trie_s root;
    for (size_t i = 0; i < members.size(); i++) {
        const fx_dat_member_s &m = members[i];
        // Offsets count from the archive's start. Members of 7, 8, 3, 0 and 10 bytes start at 8,
        // 15, 23, 26 and 26.
        d.files.push_back({(uint32_t)(8 + body.size()), (uint32_t)m.bytes.size(),
                           m.unpacked == 0xFFFFFFFFu ? (uint32_t)m.bytes.size() : m.unpacked, m.flags});
        body += m.bytes;
        fx_dat_trie_s *t = &root;
        size_t at = 0;
        for (;;) {
            size_t end = m.path.find('\\', at);
            std::string part = m.path.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!t->sub.count(part)) {
                t->order.push_back(part);
                t->sub[part].reset(new fx_dat_trie_s);
            }
            t = t->sub[part].get();
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        // If a path occurs twice, the later index wins, though both entries stay in the file
        // table.
        t->file = (int)i;
    }
    // Must come before fx_dat_level, so that real nodes start at 1 and a sibling of 0 can end a
    // chain.
    d.nodes.push_back({0, 0, 0});
    fx_dat_level(d, root);
    if (out)
        *out = d;
    return fx_dat_archive(body, fx_dat_dir_bytes(d));
}
