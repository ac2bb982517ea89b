// Printing in this program, whose GIF packet writers are stubs: it reports the
// writer's stub and stops without writing through the missing packet.
#define KAFONT_TEST_NAME "test_kafont_stubbed"
#include "tests/ka3d/kafont/kafont_fixture.h"

#include "port/host/om_stubs.h"
#include "tests/support/om_test_stubs.h"

namespace {

TEST_F(KaFont, PrintingStopsWhenTheGifWriterGivesNoPacket)
{
    om_stub_set_continue(true);
    kafont_s *font = abc();
    KaFntMoveAbs(0, KaFntBase);
    uint32_t before = om_test_stub_hits("gsBeginGifPacket");
    KaFntPrint("AB");
    EXPECT_EQ(om_test_stub_hits("gsBeginGifPacket"), before + 1);
    // The stream's tag and DIRECT word were opened; nothing after them is
    // written and the stream is not advanced.
    for (size_t i = 16; i < 256; i++)
        ASSERT_EQ(outbuf[i], 0) << i;
    EXPECT_EQ(rndrstream_free, outbuf);
    KaFntDestroy(font);
}

} // namespace
