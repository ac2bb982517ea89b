// Texture-animation scripts: assembled from hand-written script files and
// run frame by frame on a material: rates and waits, jumps, calls, loops,
// conditions, signals, cross-environment jumps, program files and the
// assembler's and processor's fatal errors.
#include "ka3d/katexanm.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kamtl.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/host/om_log.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/support/om_seeds.h"

namespace {

// Runs fn and returns its fatal message without the leading file and line, so the expected texts
// survive edits to the source. An empty result means that nothing fatal happened. A message from
// elsewhere comes back in angle brackets and so cannot match an expected one by accident.
template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.rfind("KaError - katexanm(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// Texture handle n + 100 at index n.
const int16_t kTids[16] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115};

// Holds one material and a table of 16 handles. A test assembles a script, makes an environment
// from it and steps that frame by frame, reading the result from the material's tid.
class TexAnim : public ::testing::Test {
protected:
    void SetUp() override
    {
        kafile_host0::setup("test_katexanm");
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
        KaTexAnimProgSysInit();
        memset(&mtl, 0, sizeof mtl);
        // The label table is global to the assembler, so labels of an earlier test are wiped here.
        memset(nta_labels, 0, sizeof nta_labels);
    }
    // Goes through a real file, as the assembler reads scripts by name. Using the same name again
    // replaces the earlier text, so the default name serves scripts that are assembled one after
    // another.
    katexanimprog_s *assemble(const std::string &text, const char *name = "a.txt")
    {
        kafile_host0::file(name, text);
        return KaTexAnimProgReadScript(nullptr, name);
    }
    // The material's texture on each of n frames.
    std::vector<int> run(katexanimenv_s *env, int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; i++) {
            // The environment is stepped directly here, without being registered in the list that
            // KaTexAnimProcess walks.
            KaTexAnimEnvProc(env);
            out.push_back(mtl.tid);
        }
        return out;
    }
    // The cast only drops const to suit the parameter type. The 16 must match the length of kTids,
    // because it bounds the indices a script may show.
    katexanimenv_s *env_of(katexanimprog_s *p) { return KaTexAnimEnvCreate(nullptr, &mtl, (int16_t *)kTids, 16, p); }
    alignas(16) kamtl_s mtl;
};

TEST_F(TexAnim, RateWaitAndGotoMakeTheFrames)
{
    katexanimprog_s *p = assemble("rate 3 0\nloop:\ntex 1\nwait 2 0\ntex 2\ngoto loop\n");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sys_progs, p);
    std::vector<int> want;
    // Texture 101 holds for frames 1 to 7, four from rate 3 and three from wait 2. Texture 102
    // then holds for frames 8 to 11, and the jump back shows 101 again on frame 12.
    for (int f = 1; f <= 12; f++)
        want.push_back(f <= 7 || f == 12 ? 101 : 102);
    EXPECT_EQ(run(env_of(p), 12), want);
}

TEST_F(TexAnim, RepeatRunsItsBodyCounterPlusOneTimes)
{
    // A counter of 2 gives three passes, so the index goes from 0 to 3. Ten frames are more than
    // the script needs, and the extra ones show that it stays at its end.
    katexanimprog_s *p = assemble("repeat 2 0\ntexadj 1 0 99\nrepend\nend\n");
    katexanimenv_s *e = env_of(p);
    run(e, 10);
    EXPECT_EQ(e->curtex, 3);
    EXPECT_EQ(e->loopdepth, 0);
}

TEST_F(TexAnim, UntiltexLeavesAnEndlessLoop)
{
    // A repeat count of 0 never runs out. Each pass adds 1 and shows the result for a frame; at
    // index 5 the condition holds, the loop is dropped and the next frame shows 109.
    katexanimprog_s *p = assemble("repeat 0 0\ntexadj 1 0 15\nuntiltex = 5\ntex 9\nend\n");
    katexanimenv_s *e = env_of(p);
    std::vector<int> got = run(e, 8);
    EXPECT_EQ(got, (std::vector<int>{101, 102, 103, 104, 105, 109, 109, 109}));
    EXPECT_EQ(e->loopdepth, 0);
}

TEST_F(TexAnim, ConditionsOfBtex)
{
    // The current index stands on the left of the comparison and the script's number on the right,
    // so "<" with n 3 jumps from index 2. The forms "<>", "!=" and "!" all mean unequal.
    const struct {
        const char *cond;
        int n, cur;
        bool jumps;
    } rows[] = {
        {"<>", 3, 4, true}, {"<>", 3, 3, false}, {"!=", 3, 4, true}, {"!", 3, 3, false},
        {"=", 3, 3, true},  {"<", 3, 2, true},   {"<", 3, 3, false}, {">", 3, 4, true},
        {"<=", 3, 3, true}, {"<=", 3, 4, false}, {">=", 3, 3, true}, {">=", 3, 2, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.cond) + " " + std::to_string(r.cur));
        std::string text = "tex " + std::to_string(r.cur) + "\nbtex " + r.cond + " " + std::to_string(r.n) +
                           " there\ntex 7\nend\nthere:\ntex 8\nend\n";
        katexanimenv_s *e = env_of(assemble(text));
        // The first frame shows the starting texture. The second runs the branch and the tex it
        // leads to: 108 behind the label, 107 on falling through.
        EXPECT_EQ(run(e, 2).back(), r.jumps ? 108 : 107);
    }
}

TEST_F(TexAnim, ForwardReferencesAndLaterDefinitionsWin)
{
    // x is defined twice, once with a colon and once with the label keyword. The goto stands
    // before both and must still reach the second one.
    katexanimprog_s *p = assemble("goto x\nx:\ntex 1\nend\nlabel x\ntex 2\nend\n");
    EXPECT_EQ(run(env_of(p), 1).back(), 102);
    // names are cut to 20 characters and compared ignoring case
    p = assemble("goto ABCDEFGHIJKLMNOPQRST_one\ntex 1\nend\nabcdefghijklmnopqrst_two:\ntex 2\nend\n", "b.txt");
    // Both names shrink to the 20 letters from A to T, so the different endings no longer count
    // and the goto finds its label.
    EXPECT_EQ(run(env_of(p), 1).back(), 102);
}

TEST_F(TexAnim, CallAndReturn)
{
    // The jump itself takes no frame: the first one already shows the subroutine's texture. The
    // return continues behind the gosub, which gives 103 on the second.
    katexanimprog_s *p = assemble("gosub sub\ntex 3\nend\nsub:\ntex 1\nret\n");
    EXPECT_EQ(run(env_of(p), 2), (std::vector<int>{101, 103}));
}

TEST_F(TexAnim, SignalsRestartTheProgramAtTheirEntries)
{
    katexanimprog_s *p = assemble("tex 1\nwait 100 0\nend\non 0\ntex 4\nend\noff 1\ntex 5\nend\n");
    // The masks hold one bit per signal number: entry "on 0" sets bit 0, value 1, and entry "off
    // 1" sets bit 1, value 2.
    EXPECT_EQ(p->onmask, 1u);
    EXPECT_EQ(p->offmask, 2u);
    katexanimenv_s *e = env_of(p);
    // Raising signal 1 starts nothing, since the script has only an off entry for it. The program
    // runs on into its long wait.
    KaTexAnimSetSignals(2);
    run(e, 3);
    EXPECT_GT(e->wait, 0);
    KaTexAnimSetSignals(3);
    // Signal 0 rises, so the program jumps to its on entry at once although most of the wait of
    // 100 is still to come.
    EXPECT_EQ(run(e, 1).back(), 104);
    KaTexAnimSetSignals(3); // no change: no restart
    EXPECT_EQ(run(e, 1).back(), 104);
    // on and off at once: the on entry wins
    KaTexAnimSetSignals(0);
    // Both signals fall here. Only signal 1 has an off entry, so the program ends up at 105.
    EXPECT_EQ(run(e, 1).back(), 105);
}

TEST_F(TexAnim, SetSignalsReportsEdges)
{
    KaTexAnimSetSignals(0x3);
    // The return value is the previous set. Going from 3 to 6, bit 2 rises (6 & ~3 = 4) and bit 0
    // falls (3 & ~6 = 1), while bit 1 stays set and is reported in neither.
    EXPECT_EQ(KaTexAnimSetSignals(0x6), 0x3u);
    EXPECT_EQ(nta_sig_on, 0x4u);
    EXPECT_EQ(nta_sig_off, 0x1u);
    EXPECT_EQ(nta_sig_old, 0x6u);
}

TEST_F(TexAnim, ScriptNameIsCutAndFound)
{
    katexanimprog_s *p = assemble("scriptname " + std::string(40, 'w') + "\nend\n");
    // The name keeps 31 characters. The lookup below finds it in capitals, so case does not matter
    // there.
    EXPECT_EQ(std::string(p->name), std::string(31, 'w'));
    assemble("scriptname Other\nend\n", "o.txt");
    EXPECT_EQ(KaTexAnimProgFind(std::string(31, 'W').c_str()), p);
    EXPECT_EQ(KaTexAnimProgFind("nothing"), nullptr);
    EXPECT_EQ(KaTexAnimProgReadScript(nullptr, "missing.txt"), nullptr);
}

TEST_F(TexAnim, XrefMovesOtherEnvironmentsToTheirEntry)
{
    katexanimprog_s *a = assemble("tex 1\nwait 50 0\nxdef go\ntex 6\nend\n", "a.txt");
    katexanimprog_s *b = assemble("wait 1 0\nxref go\ntex 2\nend\n", "b.txt");
    // The second script gets a material of its own, so that the effect of each script can be told
    // apart.
    alignas(16) static kamtl_s other;
    memset(&other, 0, sizeof other);
    katexanim_s *la = KaTexAnimCreate(nullptr, a, &mtl, kTids, 16);
    katexanim_s *lb = KaTexAnimCreate(nullptr, b, &other, kTids, 16);
    KaTexAnimAddList(la);
    KaTexAnimAddList(lb);
    KaTexAnimProcess(); // a shows 1; b starts its wait
    EXPECT_EQ(mtl.tid, 101);
    KaTexAnimProcess(); // a starts its long wait
    // Script b is still in its wait and has not shown anything, so its material keeps the 0 it was
    // cleared to.
    EXPECT_EQ(other.tid, 0);
    // b, registered last, runs first: it moves a to its entry with the wait
    // cleared, and a runs from there in the same frame
    KaTexAnimProcess();
    EXPECT_EQ(other.tid, 102);
    EXPECT_EQ(mtl.tid, 106);
    // Both lists leave the registry before they are destroyed, so that it is not left pointing at
    // freed memory.
    KaTexAnimRemoveList(la);
    KaTexAnimRemoveList(lb);
    KaTexAnimDestroy(la);
    KaTexAnimDestroy(lb);
}

TEST_F(TexAnim, AtMost64ListsAreRegistered)
{
    // All the lists share one program, but each has its own environment, whose index tells whether
    // that list was run.
    katexanimprog_s *p = assemble("texadj 1 0 15\nend\n");
    std::vector<katexanim_s *> lists;
    for (int i = 0; i < 65; i++) {
        lists.push_back(KaTexAnimCreate(nullptr, p, &mtl, kTids, 16));
        KaTexAnimAddList(lists.back());
    }
    KaTexAnimProcess();
    EXPECT_EQ(lists[64]->env->curtex, 0); // not registered, not run
    EXPECT_EQ(lists[0]->env->curtex, 1);
    KaTexAnimRestart();
    EXPECT_EQ(lists[0]->env->curtex, 0);
    for (katexanim_s *l : lists) {
        // This includes the 65th list, which was never registered: removing it must do no harm.
        KaTexAnimRemoveList(l);
        KaTexAnimDestroy(l);
    }
}

TEST_F(TexAnim, ProgramFilesRoundTripAndShortOnesAreRefused)
{
    katexanimprog_s *p = assemble("scriptname saved\ntex 2\nend\n");
    // The size written is two bytes for each code word plus a fixed 456.
    EXPECT_EQ(KaTexAnimProgWrite("p.bin", p), 2 * p->codelen + 456);
    // Dropping the assembled program first means that the lookup by name below can only find the
    // copy read from the file.
    KaTexAnimProgRelease();
    katexanimprog_s *q = KaTexAnimProgRead(nullptr, "p.bin");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->flags & 1, 1);
    EXPECT_EQ(KaTexAnimProgFind("saved"), q);
    EXPECT_EQ(run(env_of(q), 1).back(), 102);
    EXPECT_EQ(KaTexAnimProgRead(nullptr, "none.bin"), nullptr);

    // a header announcing more code than the file holds
    std::string bytes(448, '\0');
    // The file ends with its 448-byte header, while the length at byte 444 announces 500 words, or
    // 1000 bytes, of code.
    uint16_t len = 500;
    memcpy(&bytes[444], &len, 2);
    kafile_host0::file("short.bin", bytes);
    EXPECT_EQ(KaTexAnimProgRead(nullptr, "short.bin"), nullptr);
}

TEST_F(TexAnim, AssemblerErrors)
{
    EXPECT_EQ(fatal_of([&] { assemble("end\nbtex ? 1 x\n"); }), "unknown condition '?' at line 1");
    std::string many;
    for (int i = 0; i < 65; i++)
        many += "l" + std::to_string(i) + ":\n";
    EXPECT_EQ(fatal_of([&] { assemble(many, "m.txt"); }), "Tex Anim Assembler Fatal Error: too many labels");
    std::string longer;
    // Each tex takes two words, so 145 of them need 290 where the program has room for 288.
    for (int i = 0; i < 145; i++)
        longer += "tex 1\n";
    EXPECT_EQ(fatal_of([&] { assemble(longer, "l.txt"); }),
              "Tex Anim Assembler Fatal Error: script too long for its program");
}

TEST_F(TexAnim, ProcessorErrors)
{
    // The number in parentheses is the position of the instruction in code words: the repend
    // stands behind a two-word tex, hence 2. The first and last scripts jump back to their own
    // start, so that calls or loops pile up without ever being closed.
    const struct {
        const char *script, *message;
    } rows[] = {
        {"x:\ngosub x\n", "TexAnim Processor Alert: Call Stack Overflow at (0)"},
        {"ret\n", "TexAnim Processor Alert: Call Stack Underflow at (0)"},
        {"tex 1\nrepend\n", "TexAnim Processor Alert: REPEND without REPEAT at (2)"},
        {"untiltex = 1\n", "TexAnim Processor Alert: UNTILTEX without REPEAT at (0)"},
        {"x:\nrepeat 1 0\ngoto x\n", "TexAnim Processor Alert: Too Many Nested Repeat Loops at (0)"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.script);
        katexanimenv_s *e = env_of(assemble(r.script));
        // Two frames are needed because the tex in the third script ends the first one, and the
        // repend is only reached in the second.
        EXPECT_EQ(fatal_of([&] { run(e, 2); }), r.message);
    }
}

// The warnings logged while fn runs.
template <class F> std::vector<std::string> warnings_of(F fn)
{
    // The log callback is a plain function pointer and its lambda can capture nothing, so it
    // reaches the result vector through this static.
    static std::vector<std::string> *seen;
    std::vector<std::string> out;
    SDL_LogOutputFunction old;
    void *old_data;
    // The log output and the priority are shared by the whole process, so both are saved here and
    // put back after fn.
    SDL_GetLogOutputFunction(&old, &old_data);
    int old_priority = SDL_GetLogPriority(OM_LOG_GFX);
    SDL_SetLogPriority(OM_LOG_GFX, SDL_LOG_PRIORITY_WARN);
    seen = &out;
    SDL_SetLogOutputFunction(
        [](void *, int, int priority, const char *message) {
            // Only the priority is tested, so a warning from any log category would be counted.
            if (priority == SDL_LOG_PRIORITY_WARN)
                seen->push_back(message);
        },
        nullptr);
    fn();
    SDL_SetLogOutputFunction(old, old_data);
    SDL_SetLogPriority(OM_LOG_GFX, old_priority);
    return out;
}

TEST_F(TexAnim, AFrameThatNeverShowsATextureEndsWithAWarning)
{
    // The first four scripts loop without ever reaching a tex, so each frame has to be cut off and
    // the material keeps what it had. The last two are finite: 1001 passes fit into one frame,
    // while 30001 do not and carry on into the second, which shows 104.
    const struct {
        const char *script;
        std::vector<int> frames; // the texture after each frame
        bool warns;
    } rows[] = {
        {"label l\ngoto l\n", {0, 0, 0}, true},
        {"l:\ngosub s\ngoto l\ns:\nrate 1 0\nret\n", {0, 0, 0}, true},
        {"tex 2\nrepeat 0 0\nuntiltex = 5\ntex 3\nend\n", {102, 102, 102}, true},
        {"tex 2\nrepeat 0 0\nxref nowhere\nrepend\n", {102, 102, 102}, true},
        // Long but finite: one frame runs all of it.
        {"repeat 1000 0\nrate 0 0\nrepend\ntex 3\nend\n", {103, 103, 103}, false},
        // Longer than one frame may run: it goes on where it stopped.
        {"repeat 30000 0\nrate 0 0\nrate 0 0\nrepend\ntex 4\nend\n", {0, 104, 104}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.script);
        // The name goes into the warning, which is how the test knows which program it speaks of.
        katexanimprog_s *p = assemble(std::string("scriptname spin\n") + r.script);
        ASSERT_NE(p, nullptr);
        mtl.tid = 0;
        katexanimenv_s *e = env_of(p);
        std::vector<int> got;
        std::vector<std::string> warned = warnings_of([&] { got = run(e, 3); });
        EXPECT_EQ(got, r.frames);
        ASSERT_EQ(warned.size(), r.warns ? 1u : 0u) << "once per program, not once per frame";
        if (r.warns) {
            EXPECT_NE(warned[0].find("\"spin\""), std::string::npos) << warned[0];
        }
        KaTexAnimEnvDestroy(e);
    }
}

// An index outside the table is still the current one, for the conditions
// and texadj, as on the console; only the material keeps its texture.
TEST_F(TexAnim, TextureIndicesOutsideTheTableLeaveTheTextureAlone)
{
    // The material holds the last index that was inside the table, while curtex follows the
    // script. From 4, adding 5 gives 9 and leaves 204 showing; adding 9 with an upper limit of 7
    // stops at 7 and shows 207.
    const struct {
        const char *script;
        int tid, curtex; // after two frames
    } rows[] = {
        {"tex 4\ntex 9\nend\n", 204, 9},
        {"tex 4\ntex 8\nend\n", 204, 8},
        {"tex 4\ntex -3\nend\n", 204, -3},
        {"tex 4\ntex 7\nend\n", 207, 7},
        {"tex 4\ntexadj 5 0 20\nend\n", 204, 9},
        {"tex 4\ntexadj -9 -10 7\nend\n", 204, -5},
        {"tex 4\ntexadj 3 0 20\nend\n", 207, 7},
        {"tex 4\ntexadj 9 0 7\nend\n", 207, 7},
        // Back inside the table from an index outside it.
        {"tex 9\ntexadj -3 0 20\nend\n", 206, 6},
    };
    // Exactly eight entries on the heap: a read past them is seen by the
    // sanitizer build.
    std::vector<int16_t> eight = {200, 201, 202, 203, 204, 205, 206, 207};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.script);
        katexanimprog_s *p = assemble(r.script);
        // The same script runs once in a bare environment and once through an animation that makes
        // its own, since both ways are given the table's length.
        for (int how = 0; how < 2; how++) {
            mtl.tid = 0;
            katexanim_s *a = how ? KaTexAnimCreate(nullptr, p, &mtl, eight.data(), 8) : nullptr;
            katexanimenv_s *e = how ? a->env : KaTexAnimEnvCreate(nullptr, &mtl, eight.data(), 8, p);
            EXPECT_EQ(run(e, 2).back(), r.tid) << (how ? "animation" : "environment");
            EXPECT_EQ(e->curtex, r.curtex);
            // An animation's environment is released through the animation, so just one of the two
            // destroys may run.
            if (a)
                KaTexAnimDestroy(a);
            else
                KaTexAnimEnvDestroy(e);
        }
    }
    // A loop that counts past the table's end still ends where it says.
    katexanimprog_s *p = assemble("tex 6\nrepeat 0 0\ntexadj 1 0 20\nuntiltex = 10\ntex 2\nend\n");
    katexanimenv_s *counted = KaTexAnimEnvCreate(nullptr, &mtl, eight.data(), 8, p);
    mtl.tid = 0;
    // The index runs 6, 7, 8, 9, 10. From 8 on the material stays at 207, but the loop still
    // counts and ends at 10, so the sixth frame shows 202.
    EXPECT_EQ(run(counted, 7), (std::vector<int>{206, 207, 207, 207, 207, 202, 202}));
    KaTexAnimEnvDestroy(counted);
    // No table at all: nothing to show.
    katexanimenv_s *e = KaTexAnimEnvCreate(nullptr, &mtl, nullptr, 8, assemble("tex 1\nend\n"));
    mtl.tid = 5;
    EXPECT_EQ(run(e, 1).back(), 5);
    KaTexAnimEnvDestroy(e);
}

} // namespace

namespace {

// A program file of the given code length in words and entry count, with
// words of code behind its header.
std::string program(uint16_t codelen, int32_t nxdef, size_t words)
{
    // The header is 448 bytes, with the entry count at 440 and the code length at 444. The
    // announced length and the words really present are separate arguments, so a test can make
    // them disagree.
    std::string b(448 + 2 * words, '\0');
    memcpy(&b[440], &nxdef, 4);
    memcpy(&b[444], &codelen, 2);
    return b;
}

} // namespace

// Every bound of a program file and of the assembler's tables, at its limit
// and one past: the largest is read, one more is refused (a program file
// gives none; the assembler stops with its message).
TEST_F(TexAnim, EveryBoundHoldsAtItsLimitAndRefusesOnePast)
{
    // file builds the contents from p: 0 gives the largest that is accepted, 1 goes one past it.
    // For the header that means 448 and then 447 bytes.
    struct file_row_s {
        const char *what;
        std::string (*file)(int p);
    };
    const file_row_s files[] = {
        {"the header", [](int p) { return program(0, 0, 0).substr(0, 448 - (size_t)p); }},
        {"the code the header announces", [](int p) { return program((uint16_t)(3 + p), 0, 3); }},
        {"the entry points", [](int p) { return program(0, KATEXANIM_XDEFS + p, 0); }},
        {"the entry points below none", [](int p) { return program(0, -p, 0); }},
    };
    for (const file_row_s &r : files)
        for (int p = 0; p <= 1; p++) {
            SCOPED_TRACE(std::string(r.what) + (p ? ", one past" : ", at the limit"));
            // The fuzzer's first byte, odd: a program file; the second: no signals.
            om_seed("texanm", (std::string("program: ") + r.what).c_str(), p, std::string("\1\0", 2) + r.file(p));
            kafile_host0::file("p.bin", r.file(p));
            katexanimprog_s *q = KaTexAnimProgRead(nullptr, "p.bin");
            EXPECT_EQ(q != nullptr, p == 0);
            // Releases what the pass at the limit loaded, so that programs do not pile up from one
            // row to the next.
            KaTexAnimProgRelease();
        }

    struct script_row_s {
        const char *what;
        std::string (*script)(int p);
        const char *fatal;
        // The global labels are tested in a caller's buffer, so that the room for code cannot run
        // out before the label table does.
        bool in_buffer; // assembled into a caller's buffer, which has no room limit
    };
    const script_row_s scripts[] = {
        {"the local labels", [](int p) {
             std::string s;
             for (int i = 0; i < KATEXANIM_LABELS + p; i++)
                 s += "l" + std::to_string(i) + ":\n";
             return s;
         },
         "Tex Anim Assembler Fatal Error: too many labels", false},
        {"the entry points", [](int p) {
             std::string s;
             for (int i = 0; i < KATEXANIM_XDEFS + p; i++)
                 s += "xdef e" + std::to_string(i) + "\n";
             return s;
         },
         "Tex Anim Assembler Fatal Error: too many entry points", false},
        {"the global labels", [](int p) {
             std::string s;
             for (int i = 0; i < KATEXANIM_GLOBALS + p; i++)
                 s += "xref g" + std::to_string(i) + "\n";
             return s + "end\n";
         },
         "Tex Anim Assembler Fatal Error: too many global labels", true},
        {"the program's room of 288 words", [](int p) {
             // 144 two-word instructions fill it; one word more does not fit.
             std::string s;
             // 144 instructions of two words are exactly 288. The end added for the pass beyond
             // the limit is the single word that no longer fits.
             for (int i = 0; i < 144; i++)
                 s += "tex 1\n";
             return p ? s + "end\n" : s;
         },
         "Tex Anim Assembler Fatal Error: script too long for its program", false},
    };
    for (const script_row_s &r : scripts)
        for (int p = 0; p <= 1; p++) {
            SCOPED_TRACE(std::string(r.what) + (p ? ", one past" : ", at the limit"));
            // Each pass starts with the program system initialised again, so that labels and
            // programs of the pass before do not count towards this limit.
            KaTexAnimProgSysInit();
            katexanimprog_s *q = nullptr;
            om_seed("texanm", (std::string("script: ") + r.what).c_str(), p, std::string("\0\0", 2) + r.script(p));
            // q is set only if the assembler returns. After a fatal error it is still null, which
            // is why it is checked for the pass at the limit alone.
            std::string got = fatal_of([&] {
                if (!r.in_buffer) {
                    q = assemble(r.script(p), "s.txt");
                    return;
                }
                alignas(8) static uint8_t buffer[1 << 16];
                // Passing a cursor makes the assembler build the program in this buffer; assemble
                // passes null instead.
                void *cursor = buffer;
                kafile_host0::file("s.txt", r.script(p));
                q = KaTexAnimProgReadScript(&cursor, "s.txt");
            });
            EXPECT_EQ(got, p ? r.fatal : "");
            if (!p)
                EXPECT_NE(q, nullptr);
        }
}
