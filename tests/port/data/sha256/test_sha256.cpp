// SHA-256 against the FIPS 180-4 examples and sha256sum, on both block
// functions (the CPU's SHA instructions, when present, and the portable one).
#include <gtest/gtest.h>

#include <string>

#include "port/data/om_sha256.h"
#include "tests/port/data/fixture/om_fixture.h"

// Compares SHA-256 digests with published values and with the sha256sum tool, once for each block
// function. hex_of hashes a string through init, update and final, either whole or in pieces whose
// sizes repeat in a cycle. The Sha256 fixture selects the block function before each test body, so
// hex_of itself does not know which one runs. The last test bypasses that selection and calls both
// functions directly on equal states.
static std::string hex_of(const std::string &data, const std::vector<size_t> &pieces = {})
{
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    size_t at = 0;
    for (size_t i = 0; at < data.size(); i++) {
        // At least one piece size must be nonzero, or at never advances and the loop does not end.
        // Empty data skips update altogether.
        size_t n = pieces.empty() ? data.size() : pieces[i % pieces.size()];
        if (n > data.size() - at)
            n = data.size() - at;
        om_sha256_update(&ctx, data.data() + at, n);
        at += n;
    }
    uint8_t d[OM_SHA256_DIGEST];
    om_sha256_final(&ctx, d);
    char hex[OM_SHA256_HEX];
    om_sha256_hex(d, hex);
    return hex;
}

struct Blocks {
    const char *name;
    om_sha256_blocks_fn fn;
};

// The parameter is 0 for the portable function and 1 for the SHA instructions. GTEST_SKIP returns
// from SetUp, so a null function is never selected and the test body does not run; TearDown still
// does.
class Sha256 : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        om_sha256_blocks_fn fn = GetParam() == 0 ? om_sha256_blocks_portable : om_sha256_blocks_shani();
        if (!fn)
            GTEST_SKIP() << "this CPU has no SHA instructions";
        om_sha256_use(fn);
    }
    void TearDown() override { om_sha256_use(nullptr); }
};

TEST_P(Sha256, FipsExamples)
{
    static const struct {
        std::string msg;
        const char *digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hex_of(c.msg), c.digest) << c.msg.size() << " bytes";
        // The same bytes in pieces that straddle the 64-byte blocks.
        EXPECT_EQ(hex_of(c.msg, {1, 63, 64, 65, 7}), c.digest) << c.msg.size() << " bytes in pieces";
        uint8_t d[OM_SHA256_DIGEST];
        char hex[OM_SHA256_HEX];
        om_sha256(c.msg.data(), c.msg.size(), d);
        om_sha256_hex(d, hex);
        EXPECT_STREQ(hex, c.digest);
    }
}

TEST_P(Sha256, MatchesSha256sumAtEveryPaddingLength)
{
    // Lengths around the padding boundary (55, 56, 63, 64 bytes) and a file
    // of several megabytes, against a tool no one here wrote.
    std::string dir = fx_tmp(std::string("test_sha256_") + (GetParam() ? "ni" : "portable"));
    std::string all = fx_bytes(3 * 1048576 + 17, 42);
    // Padding adds one byte and an 8-byte length, so 55 bytes just fill one block (55 + 1 + 8 =
    // 64) and 56 need a second. 119 and 120 are the same edge one block later.
    for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 3 * 1048576 + 17}) {
        std::string data = all.substr(0, len);
        fx_write(dir + "f", data);
        std::string out;
        ASSERT_EQ(fx_sh("sha256sum '" + dir + "f'", &out), 0);
        // The digest is the first 64 characters of the tool's line; the file name follows it.
        EXPECT_EQ(hex_of(data, {4096, 1, 262144}), out.substr(0, 64)) << len << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(BlockFunctions, Sha256, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "ShaNi" : "Portable"; });

TEST(Sha256Blocks, InstructionsAgreeWithPortableOnLongRuns)
{
    om_sha256_blocks_fn ni = om_sha256_blocks_shani();
    if (!ni)
        GTEST_SKIP() << "this CPU has no SHA instructions";
    std::string data = fx_bytes(64 * 1000, 7);
    // The states are carried from one count to the next, so later runs start from mixed values.
    // The largest run reads 997 * 64 = 63808 of the 64000 bytes.
    uint32_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (size_t blocks : {1, 2, 3, 997}) {
        om_sha256_blocks_portable(a, (const uint8_t *)data.data(), blocks);
        ni(b, (const uint8_t *)data.data(), blocks);
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(a[i], b[i]) << blocks << " blocks, word " << i;
    }
}
