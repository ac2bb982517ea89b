// The sound trace of one run, vblank by vblank, against its golden output
// (compared with diff): the start point, the lines printed only on a change,
// and the frame lines of the capture tool.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "game/cut.h"
#include "game/main.h"
#include "gamelib/gcutscn.h"
#include "ka3d/katexanm.h"
#include "kasound/kasound.h"
#include "port/gameplay/om_trace.h"
#include "tests/support/om_test_services.h"

namespace {

// Standard output into a file for the length of a run.
struct capture_s {
    std::string path;
    int saved = -1;
    explicit capture_s(const std::string &p) : path(p)
    {
        fflush(stdout);
        saved = dup(1);
        FILE *f = fopen(path.c_str(), "w");
        dup2(fileno(f), 1);
        fclose(f);
    }
    ~capture_s()
    {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void vblank(int32_t v)
{
    om_test_services.vblank = v;
    om_trace_sound_vblank();
}

std::string tmp(const char *name)
{
    const char *dir = getenv("OM_TEST_TMP");
    std::string d = dir ? dir : "/tmp";
    system(("mkdir -p '" + d + "'").c_str());
    return d + "/" + name;
}

std::string slurp(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// One run of the trace, in the order the program meets it: the vblanks
// before the start point, the start without --trace-sound, then the trace
// switched on.
TEST(SoundTrace, OneRunMatchesItsGoldenOutput)
{
    om_test_services_doubles();
    cutmovie = -1;
    cutmovie_hold = 0;
    cutworldix = 0;
    cut_on = 0;
    memset(SOUND_SPUKeyStatus, 0, sizeof SOUND_SPUKeyStatus);
    SOUND_IOP_REQUEST_LOAD = -1;
    int32_t rel = -7;
    std::string out = tmp("trace_out.txt");
    {
        capture_s c(out);
        // A hold that rises while another movie is chosen is no start.
        cutmovie = 2;
        vblank(100);
        cutmovie_hold = 1;
        vblank(101);
        EXPECT_FALSE(om_trace_vblank(101, &rel));
        // Nor one that stays up when movie 0 is chosen.
        cutmovie = 0;
        vblank(102);
        EXPECT_FALSE(om_trace_vblank(102, &rel));
        cutmovie_hold = 0;
        vblank(103);
        // The edge: movie 0 begins to wait for its sound. Without
        // --trace-sound nothing is printed, but the vblanks count from here.
        cutmovie_hold = 1;
        vblank(104);
        EXPECT_TRUE(om_trace_vblank(104, &rel));
        EXPECT_EQ(rel, 0);
        vblank(105);
        EXPECT_TRUE(om_trace_vblank(106, &rel));
        EXPECT_EQ(rel, 2);

        om_trace_sound_start();
        vblank(106);
        vblank(107); // unchanged: no line
        SOUND_SPUKeyStatus[4] = 2; // the speech stream is being started
        SOUND_IOP_REQUEST_LOAD = 4;
        SOUND_STREAM_CD_ACCESS = 1 << 8;
        SOUND_CD_STATUS = 1;
        vblank(108);
        SOUND_SPUKeyStatus[4] = 1;
        SOUND_SPUKeyStatus[0] = SOUND_SPUKeyStatus[1] = 1;
        SOUND_IOP_REQUEST_LOAD = -1;
        SOUND_STREAM_CD_ACCESS = 0;
        SOUND_CD_STATUS = 0;
        SOUND_SPUKeyStatus[6] = 1; // voice 6 is not traced
        vblank(109);
        cutmovie_hold = 0;
        cut_on = 1;
        vblank(110);
        vblank(111);

        // The title's texture animation and a cutscene instance appear.
        static katexanimprog_s title = {};
        strcpy(title.name, "Title");
        sys_progs = &title;
        static katexanimenv_s env = {};
        env.prog = &title;
        env.curtex = 3;
        static katexanim_s anim = {};
        anim.env = &env;
        static katexanimlist_s list = {};
        list.list = &anim;
        ntal_first = &list;
        cutworldix = 1;
        vblank(112);
        om_trace_frame(8);
        static instKAGCUTSCENE_s inst = {};
        inst.time = 12.5f;
        CutInst[1] = &inst;
        om_trace_frame(9);
        CutInst[1] = nullptr;
        sys_progs = nullptr;
        ntal_first = nullptr;
        vblank(113);
    }
    std::string diff = tmp("trace_diff.txt");
    int rc = system(("diff -u '" + std::string(OM_TRACE_GOLDEN) + "' '" + out + "' > '" + diff + "'").c_str());
    EXPECT_EQ(rc, 0) << slurp(diff);
}

} // namespace
