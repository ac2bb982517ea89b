// The archive header record against the offsets of its two layouts: the record
// the archive calls fill and the descriptor the converters use must put every
// field at the same console and host offsets, and the directory copy must
// start where the host fields end, which is where the archive open writes it
// (the block is the fields, the directory's first 8 bytes and the file table).
#include "port/data/om_layouts_gen.h"

#include <gtest/gtest.h>

#include <stddef.h>

#include "kacore/kafile.h"
#include "port/data/om_xlayout.h"

namespace {

struct Field {
    const char *name;
    uint32_t console, host;
    size_t record; // where the record the archive calls fill has it
};

#define FIELD(name, console, host) {#name, console, host, offsetof(struct kadathdr_s, name)}
const Field fields[] = {
    FIELD(magic, 0, 0),      FIELD(count, 4, 4),       FIELD(finfo, 8, 8),     FIELD(nodes, 12, 16),
    FIELD(filetree, 16, 24), FIELD(unused, 20, 32),    FIELD(leafnames, 24, 40), FIELD(open, 28, 48),
    FIELD(handle, 32, 52),   FIELD(allocated, 36, 56), FIELD(mode, 38, 58),
};
#undef FIELD

TEST(KaDatHeader, EveryFieldLiesAtItsConsoleAndHostOffset)
{
    const om_xdesc *d = &om_type_kadathdr_s;
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.record, f.host) << "the record";
        uint32_t host = 0, console = 0;
        ASSERT_TRUE(om_xoff(d, f.console, &host));
        EXPECT_EQ(host, f.host) << "the converters, console to host";
        ASSERT_TRUE(om_xoff_host(d, f.host, &console));
        EXPECT_EQ(console, f.console) << "the converters, host to console";
    }
}

TEST(KaDatHeader, TheDirectoryCopyStartsWhereTheFieldsEnd)
{
    const om_xdesc *d = &om_type_kadathdr_s;
    EXPECT_EQ(d->retail_size, 40u);
    EXPECT_EQ(d->host_size, 64u);
    ASSERT_GT(d->span_count, 0u);
    const om_xspan &last = d->spans[d->span_count - 1];
    EXPECT_EQ(last.retail_off + last.retail_elem * last.count, 40u) << "console: data ends the record";
    EXPECT_EQ(last.host_off + last.host_elem * last.count, 60u) << "host: the fields end at 60";
    // The host record's size rounds 60 up to the pointers' alignment; the
    // directory copy does not wait for that padding.
    EXPECT_EQ(offsetof(struct kadathdr_s, data), 60u);
    EXPECT_EQ((size_t)KADAT_HEADER_FIELDS, offsetof(struct kadathdr_s, data));
    EXPECT_EQ((size_t)KADAT_HEADER_BLOCK, offsetof(struct kadathdr_s, data) + 8) << "the file table follows";
}

} // namespace
