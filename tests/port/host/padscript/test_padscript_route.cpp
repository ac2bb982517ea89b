// Pad scripts wait for the --level route: until the route's last level has
// arrived the console pad read gives the host's own input. The route is
// played here by the level steering's doubles.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/support/om_test_services.h"
#include "port/host/om_pad.h"
#include "port/host/om_padscript.h"
#include "sdk/libpad.h"

namespace {

Uint16 buttons_of(const Uint8 *report) { return (Uint16)((report[2] << 8 | report[3]) ^ 0xFFFF); }

Uint16 read_buttons()
{
    Uint8 report[20];
    memset(report, 0xAA, sizeof report);
    EXPECT_EQ(scePadRead(0, 0, report), 20);
    return buttons_of(report);
}

class PadScriptRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        ASSERT_EQ(scePadPortOpen(0, 0, nullptr), 1);
        om_pad_state_s host = om_pad_idle;
        host.buttons = OM_PAD_SELECT;
        om_pad_set(&host);
    }
    void TearDown() override
    {
        om_pad_script_stop();
        om_pad_set(&om_pad_idle);
        scePadPortClose(0, 0);
    }
};

TEST_F(PadScriptRoute, TheScriptWaitsForTheRoutesLastLevel)
{
    ASSERT_TRUE(om_pad_script_parse("2 cross\n1 start\n"));
    om_test_services.arrival = 7; // steering towards level 7, not there yet
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(read_buttons(), OM_PAD_SELECT) << "read " << i << " is the host's";
    om_test_services.arrived = true;
    // The waiting reads took nothing from the script: it starts at its first step.
    EXPECT_EQ(read_buttons(), OM_PAD_CROSS);
    EXPECT_EQ(read_buttons(), OM_PAD_CROSS);
    EXPECT_EQ(read_buttons(), OM_PAD_START);
}

TEST_F(PadScriptRoute, WithoutARouteTheScriptRunsAtOnce)
{
    ASSERT_TRUE(om_pad_script_parse("1 circle\n"));
    EXPECT_EQ(read_buttons(), OM_PAD_CIRCLE);
}

} // namespace
