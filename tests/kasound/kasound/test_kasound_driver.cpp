// The sound client against the real driver server and chip, on a folder
// mounted as the disc: the resident samples load into sound RAM in the
// drive's time, a missing one is reported, and a played effect sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kacore/kafile.h"
#include "kasound/kasound.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"
#include "port/sound/om_kasound.h"
#include "port/sound/om_spu2.h"
#include "tests/kacore/log_capture.h"
#include "tests/port/data/dat/fx_dat.h"

namespace {

// A steady PS-ADPCM level, flags 0 but the last block's end (1), with the
// 48-byte header.
std::string vag(uint32_t blocks, int nibble)
{
    std::string s(48 + 16 * blocks, '\0');
    memcpy(&s[0], "VAGp", 4);
    for (uint32_t b = 0; b < blocks; b++)
        for (int i = 2; i < 16; i++)
            s[48 + 16 * b + i] = (char)((nibble & 15) | (nibble & 15) << 4);
    s[48 + 16 * (blocks - 1) + 1] = 1;
    return s;
}

struct Driver : ::testing::Test {
    std::string root;
    om_vfs_s vfs = {};
    std::string a = vag(200, 3), c = vag(40, 5);
    void (*rpc_before)(int, const void *, int, void *, int) = nullptr;
    std::vector<int16_t> out;

    static void collect(void *context, const int16_t *f, int count)
    {
        std::vector<int16_t> *o = (std::vector<int16_t> *)context;
        o->insert(o->end(), f, f + 2 * count);
    }

    void SetUp() override
    {
        const char *tmp = getenv("OM_TEST_TMP");
        root = std::string(tmp ? tmp : "/tmp") + "/test_kasound_driver/";
        ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + root + "'").c_str()), 0);
        // A.VAG at sector 1, C.VAG at sector 8; B.VAG is not on the disc.
        std::string pad1(2048 - 8, '\0'), pad2(8 * 2048 - 2048 - a.size(), '\0');
        std::string dat = fx_dat({{"PAD\\1", pad1}, {"SFX\\A.VAG", a}, {"PAD\\2", pad2}, {"SFX\\C.VAG", c}});
        FILE *f = fopen((root + "SFX.DAT").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(dat.data(), 1, dat.size(), f);
        fclose(f);
        ASSERT_TRUE(om_vfs_mount(&vfs, OM_VFS_DISC, root.c_str())) << SDL_GetError();
        if (!om_game.mutex)
            om_game_init(true, 60);
        log_capture::install();
        memset(om_spu2_mem, 0, sizeof om_spu2_mem);
        om_kasound_init(&vfs, om_game_us);
        om_kasound_set_hardware_speed(true);
        rpc_before = om_sound_services.rpc;
        om_sound_services.rpc = om_kasound_rpc;
        kafile_deviceid = 1;
        working_dir[0] = 0;
        senddata[0] = 0;
        IOP_Cnt = 0;
        fileinfo_cnt = 0;
        kasound_irx_loaded = 1;
        NoSoundPlease = 0;
        KaSoundInitLoopInfo();
        SOUND_InitIOP();
        om_spu2_set_output(collect, &out);
    }

    void TearDown() override
    {
        om_spu2_set_output(nullptr, nullptr);
        om_sound_services.rpc = rpc_before;
        kasound_irx_loaded = 0;
        kafile_deviceid = 0;
        om_kasound_init(nullptr, nullptr);
        om_vfs_shutdown(&vfs);
    }
};

TEST_F(Driver, ResidentSamplesLoadAndPlay)
{
    static const kasound_filename_info_s list[] = {
        {"SFX\\A.VAG", 22050, 1, 0x1000}, {"SFX\\B.VAG", 22050, 1, 0x1001}, {"SFX\\C.VAG", 48000, 1, 0x1002},
        {"", 0, 1, -1},
    };
    KaSoundSetGlobalDat("SFX.DAT");
    init_adpcm(const_cast<kasound_filename_info_s *>(list));
    log_capture::take();
    uint64_t start = om_game_us();
    TransferAllSpotFX(0);
    uint64_t took = om_game_us() - start;
    std::vector<std::string> lines = log_capture::take();
    auto logged = [&](const char *t) { return std::find(lines.begin(), lines.end(), t) != lines.end(); };
    EXPECT_TRUE(logged("File Not Found (id 1001)"));
    EXPECT_TRUE(logged("End of transfer. Found 2 resident SFX"));
    // The samples lie one file size apart from the resident start.
    EXPECT_EQ(memcmp(om_spu2_mem + KASOUND_RESIDENT_RAM, a.data() + 48, a.size() - 48), 0);
    EXPECT_EQ(memcmp(om_spu2_mem + KASOUND_RESIDENT_RAM + a.size(), c.data() + 48, c.size() - 48), 0);
    // With the console's timing two loads cost at least a long seek and a
    // short one.
    EXPECT_GE(took, 100000u + 30000u);
    // Without it, each load ends within the call that asks for its status.
    om_kasound_set_hardware_speed(false);
    memset(om_spu2_mem + KASOUND_RESIDENT_RAM, 0, a.size() + c.size());
    SOUND_SetSPUWriteAddress(KASOUND_RESIDENT_RAM);
    FlushIOPCommand(0);
    start = om_game_us();
    TransferAllSpotFX(0);
    EXPECT_LT(om_game_us() - start, 2000u);
    EXPECT_EQ(memcmp(om_spu2_mem + KASOUND_RESIDENT_RAM, a.data() + 48, a.size() - 48), 0);
    om_kasound_set_hardware_speed(true);
    // The first resident sample, played: its voice sounds within a frame.
    out.clear();
    KaSoundPlay(0, 0x3fff, 0x3fff, 0x1000);
    for (int f = 0; f < 3; f++) {
        om_game_spend_us(16667);
        KaSoundUpdate();
    }
    int voice = -1;
    for (int v = KASOUND_ONESHOT_FIRST; v <= KASOUND_ONESHOT_LAST; v++)
        if (om_spu2_get_param(om_spu2_voice_code(SD_VP_ENVX, v)))
            voice = v;
    ASSERT_GE(voice, KASOUND_ONESHOT_FIRST) << "no one-shot voice sounds";
    EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_SSA, voice)), (uint32_t)KASOUND_RESIDENT_RAM & ~15u);
    int loud = 0;
    for (int16_t s : out)
        loud += s != 0;
    EXPECT_GT(loud, 1000);
}

} // namespace
