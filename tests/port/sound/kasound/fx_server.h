// The sound driver's server on a folder mounted as the disc, with a sample
// archive whose members start on sector boundaries, a clock the test moves,
// and packets written the way the client writes them.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/data/om_vfs.h"
#include "port/sound/om_kasound.h"
#include "port/sound/om_spu2.h"
#include "tests/port/data/dat/fx_dat.h"

// A sample file: the 48-byte header, then the data.
struct fx_sample_s {
    std::string name;   // below the archive root
    std::string bytes;  // the whole file
};

// Data bytes that say where in the file they are, so a gap or a repeat in
// what reached sound RAM shows.
static inline std::string fx_file(uint32_t size, uint32_t seed = 0)
{
    std::string s(size, '\0');
    for (uint32_t i = 0; i < size; i++)
        s[i] = (char)((i * 131u + (i >> 9) * 7u + seed) & 0xFF);
    return s;
}

// PS-ADPCM data of one steady level (filter 0, shift 0), flags 0, with the
// header in front.
static inline std::string fx_vag(uint32_t blocks, int nibble = 3)
{
    std::string s(48 + 16 * blocks, '\0');
    memcpy(&s[0], "VAGp", 4);
    for (uint32_t b = 0; b < blocks; b++)
        for (int i = 2; i < 16; i++)
            s[48 + 16 * b + i] = (char)((nibble & 15) | (nibble & 15) << 4);
    return s;
}

struct ServerFixture : ::testing::Test {
    static inline uint64_t now_us;
    static uint64_t clock() { return now_us; }

    std::string root;
    om_vfs_s vfs = {};
    std::vector<uint16_t> packet{0};
    uint8_t reply[OM_IRX_STATUS];
    // Byte offset of each sample file in the archive.
    std::vector<uint32_t> at;

    void SetUp() override
    {
        const char *tmp = getenv("OM_TEST_TMP");
        const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::string(tmp ? tmp : "/tmp") + "/test_kasound_server/" + t->test_suite_name() + "." + t->name() + "/";
        ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + root + "SOUND'").c_str()), 0);
        memset(om_spu2_mem, 0, sizeof om_spu2_mem);
        om_spu2_set_output(nullptr, nullptr);
        now_us = 1000000;
        SDL_ClearError();
    }

    void TearDown() override
    {
        om_kasound_init(nullptr, nullptr);
        om_vfs_shutdown(&vfs);
    }

    // SOUND/SFX.DAT holding the samples, each starting on a sector.
    void disc(const std::vector<fx_sample_s> &samples)
    {
        std::vector<fx_dat_member_s> members;
        uint32_t used = 8;
        auto pad = [&](const char *name) {
            uint32_t room = (2048 - used % 2048) % 2048;
            if (room) {
                members.push_back({std::string("PAD\\") + name + std::to_string(members.size()), std::string(room, '\0')});
                used += room;
            }
        };
        at.clear();
        for (const fx_sample_s &s : samples) {
            pad("P");
            at.push_back(used);
            members.push_back({s.name, s.bytes});
            used += (uint32_t)s.bytes.size();
        }
        std::string dat = fx_dat(members);
        FILE *f = fopen((root + "SOUND/SFX.DAT").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(dat.data(), 1, dat.size(), f);
        fclose(f);
        ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, root.c_str())) << SDL_GetError();
    }

    void cmd(int id, std::vector<int> args)
    {
        packet[0]++;
        packet.push_back((uint16_t)id);
        packet.push_back((uint16_t)args.size());
        for (int a : args)
            packet.push_back((uint16_t)a);
    }

    void text(int id, const char *s)
    {
        size_t n = (strlen(s) + 2) / 2;
        std::vector<int> w(n, 0);
        for (size_t i = 0; i <= strlen(s); i++)
            w[i / 2] |= (uint8_t)s[i] << (8 * (i % 2));
        cmd(id, w);
    }

    void sample(const char *name, int rate, int loop, int id)
    {
        uint8_t r[OM_IRX_SAMPLE_BYTES] = {};
        strncpy((char *)r, name, 31);
        memcpy(r + 32, &rate, 4);
        memcpy(r + 36, &loop, 4);
        memcpy(r + 40, &id, 4);
        std::vector<int> w(22);
        for (int i = 0; i < 22; i++)
            w[i] = r[2 * i] | r[2 * i + 1] << 8;
        cmd(26, w);
    }

    void send()
    {
        om_kasound_rpc(0, packet.data(), (int)(2 * packet.size()), reply, sizeof reply);
        packet.assign(1, 0);
    }

    int32_t field(int offset) const
    {
        int32_t v;
        memcpy(&v, reply + offset, 4);
        return v;
    }

    // The client's start: the chip, the archive, the sample list, the
    // driver clock, then the stream buffers and the stream limit.
    void boot(const std::vector<om_irx_sample_s> &list, bool hardware_speed = true, int streams = 5)
    {
        om_kasound_init(&vfs, clock);
        om_kasound_set_hardware_speed(hardware_speed);
        text(7, "cdrom0:\\SOUND\\");
        text(30, "SFX.DAT");
        for (const om_irx_sample_s &s : list)
            sample(s.name, s.rate, s.loop, s.id);
        cmd(12, {});
        for (int i = 0; i < streams; i++) {
            uint32_t ram = 0x5010 + (uint32_t)i * 55040;
            cmd(13, {i, (int)(ram >> 16), (int)(ram & 0xFFFF), 0, 55040});
        }
        cmd(14, {0x4, 0x8310});
        cmd(16, {streams});
        cmd(9, {0xffff});
        send();
    }

    // One client frame of 1/60 s: time passes, then the status command with
    // the acknowledgement of the refill the last reply asked for.
    void frame(uint64_t us = 16667)
    {
        now_us += us;
        cmd(9, {field(OM_IRX_R_REQUEST) & 0xFFFF});
        send();
    }
};
