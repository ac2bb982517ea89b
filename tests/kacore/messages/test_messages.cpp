/*
 * Checks the lines that debug, warning and assert messages produce, and where they go. A prolog
 * call takes the caller's path and line and returns the function that takes the format, hence the
 * two pairs of brackets. Lines for the printf are read back with log_capture::take(), which also
 * empties the list; lines for the error file are read from the host0 folder. The counter
 * dbg_msg_cnt runs on from test to test, and the first test needs a process in which no debug line
 * has been produced yet.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kaps2/ps2video.h"
#include "port/host/om_decomp.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/kacore/log_capture.h"

namespace {

// Puts the three switches back before each test, so a test that stops early can't leave messages
// quiet or redirected for the next.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        kafile_host0::setup("test_messages");
        log_capture::install();
        allow_printf = 1;
        errmsg_to_file = 0;
        err_msg_quiet = false;
    }
};

// atoi gives 0 for text without a number, which matches no line, as the numbering starts at 1.
int number_of(const std::string &line) { return atoi(line.substr(0, 5).c_str()); }

TEST_F(Messages, DebugLinesAreNumberedAsProducedAndShowTheirOwnCaller)
{
    // The first line of a run empties the error file first; whatever lines
    // the file layer writes doing so are numbered before the caller's own.
    KaDebugMsgProlog("c:\\game\\src\\first", 77)("hello %s", "there");
    std::vector<std::string> lines = log_capture::take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("opening file host0:KA2.ERR ok!(1)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("closing file (1)"), std::string::npos) << lines[1];
    EXPECT_EQ(kafile_host0::read("ka2.err"), "") << "emptied";
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(number_of(lines[i]), (int)i + 1) << lines[i];
    char want[64];
    snprintf(want, sizeof want, "%05d KaDebugMsg - first(77) : hello there", (int)lines.size());
    EXPECT_EQ(lines.back(), want);
    EXPECT_EQ(dbg_msg_cnt, (int)lines.size());

    dbg_msg_cnt = 4;
    KaDebugMsgProlog("c:\\src\\kacore\\kamem", 12)("x=%d", 7);
    KaWarningProlog("c:\\src\\kacore\\kamem", 12)("careful %d", 3);
    KaAssertMsg("kafile", 31, "h != 0");
    // The assert text has no line end of its own; this one completes the line so that the capture
    // receives it.
    om_decomp_printf("\n");
    EXPECT_EQ(log_capture::take(), (std::vector<std::string>{
                                       "00005 KaDebugMsg - kamem(12) : x=7",
                                       "KaWarning - kamem(12) : careful 3",
                                       "KaAssert - kafile(31) : assert(h != 0) failed!",
                                   }));
    EXPECT_EQ(dbg_msg_cnt, 5) << "warnings are not numbered";
    EXPECT_EQ(std::string(errfilepath), "c:\\src\\kacore\\kamem");
}

TEST_F(Messages, LinesEndInCarriageReturnAndLineFeedAndAreCut)
{
    // The game printf drops the CR; a line without its LF would wait.
    KaErrorLogInit();
    log_capture::take();
    dbg_msg_cnt = 0;
    KaDebugMsgProlog("a", 1)("%s", std::string(3000, 'z').c_str());
    std::vector<std::string> lines = log_capture::take();
    ASSERT_EQ(lines.size(), 1u) << "a cut line still ends";
    // The prefix takes 26 characters, so 995 of the 3000 z's are left.
    EXPECT_EQ(lines[0].size(), 1021u) << "1023 with its CR LF";
    EXPECT_EQ(lines[0].substr(0, 28), "00001 KaDebugMsg - a(1) : zz");
}

TEST_F(Messages, SwitchesAndQuietDropLines)
{
    KaErrorLogInit();
    log_capture::take();
    int before = dbg_msg_cnt;
    allow_printf = 0;
    KaDebugMsgProlog("a", 1)("not printed");
    KaWarningProlog("a", 1)("not printed");
    EXPECT_TRUE(log_capture::take().empty());
    EXPECT_EQ(dbg_msg_cnt, before + 1) << "counted though not printed";
    allow_printf = 1;
    // The quiet flag drops a debug line before it is counted, unlike allow_printf, which only
    // stops the printing.
    err_msg_quiet = true;
    KaDebugMsgProlog("a", 1)("dropped");
    EXPECT_EQ(dbg_msg_cnt, before + 1);
    KaWarningProlog("a", 2)("warnings ignore the quiet flag");
    err_msg_quiet = false;
    EXPECT_EQ(log_capture::take(), std::vector<std::string>{"KaWarning - a(2) : warnings ignore the quiet flag"});
    // To the error file in the host0 folder: the line goes there (lost when
    // the file cannot be opened), never to the printf.
    errmsg_to_file = 1;
    KaDebugMsgProlog("a", 3)("to the file");
    KaDebugMsgProlog("a", 4)("and appended");
    errmsg_to_file = 0;
    EXPECT_TRUE(log_capture::take().empty());
    EXPECT_FALSE(err_msg_quiet);
    char want[128];
    // Two lines follow the one counted above, hence before + 2 and before + 3.
    snprintf(want, sizeof want, "%05d KaDebugMsg - a(3) : to the file\r\n%05d KaDebugMsg - a(4) : and appended\r\n",
             before + 2, before + 3);
    EXPECT_EQ(kafile_host0::read("ka2.err"), want);
}

TEST_F(Messages, DebugLinesMaskTheEndInterruptAndRestoreIt)
{
    KaIntRemoveAllHandlers();
    KaIntAddAllHandlers();
    KaDisableVBlankE();
    // Printing masks the interrupt and then unmasks it by one level; the level held here must
    // survive, or the caller's masked region would end early.
    KaDebugMsgProlog("a", 1)("inside");
    EXPECT_EQ(om_vbe_disable, 1) << "a line inside a masked region keeps the outer level";
    EXPECT_EQ(om_vbe_intc, (uint32_t)(OM_VB_ON | OM_VB_MASKED));
    KaEnableVBlankE();
    KaDebugMsgProlog("a", 1)("outside");
    EXPECT_EQ(om_vbe_disable, 0);
    EXPECT_EQ(om_vbe_intc, (uint32_t)OM_VB_ON);
    KaIntRemoveAllHandlers();
}

} // namespace
