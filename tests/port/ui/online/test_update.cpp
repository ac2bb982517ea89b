// The update check against a local https release host with a self-signed
// certificate; no real network.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "port/ui/om_online.h"

namespace {

// SetUp fills these strings once, before the first case, and nothing changes them later, so a
// pointer from ca.c_str() stays good for as long as the http code keeps it.
std::string dir;
std::string base; // https://127.0.0.1:PORT
std::string ca;
// Stays -1 until the fork. TearDown signals only a pid above 0, because kill() with 0 or -1 goes
// to a whole group of processes.
pid_t server = -1;

// A file that cannot be opened reads as an empty string, which SetUp takes as "no port yet".
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct UpdateHost : ::testing::Environment {
    void SetUp() override
    {
        const char *root = getenv("OM_TEST_TMP");
        // ctest runs the cases in parallel processes: one host each.
        dir = std::string(root ? root : "/tmp") + "/test_update";
        // mkdir makes one level at a time, so the three calls go from the outside in. Their
        // results are ignored because a folder that is already there is fine.
        mkdir(root ? root : "/tmp", 0755);
        mkdir(dir.c_str(), 0755);
        dir += "/" + std::to_string(getpid());
        mkdir(dir.c_str(), 0755);
        ca = dir + "/host.pem";
        std::string key = dir + "/host.key", port = dir + "/port";
        // The certificate signs itself, so one file serves as the host's certificate and as the
        // client's authority. The address has to be in subjectAltName because the URLs name the
        // host by its IP, and -nodes leaves the key without a passphrase.
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + ca +
                          "' 2>/dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        // A port file left by an earlier process with the same pid would end the wait below at
        // once and give a dead port.
        unlink(port.c_str());
        std::string script = std::string(OM_SOURCE_DIR) + "/tests/port/ui/online/release_host.py";
        server = fork();
        if (server == 0) {
            execlp("python3", "python3", script.c_str(), ca.c_str(), key.c_str(), port.c_str(), (char *)nullptr);
            // Reached only when execlp fails. _exit keeps the child from running the exit handlers
            // and flushing the buffers it inherited from the test process.
            _exit(127);
        }
        // Wait for the host to name its port (start-up, not a timed rule).
        for (int i = 0; i < 1000 && access(port.c_str(), F_OK) != 0; i++)
            usleep(10000);
        // The wait ends after 1000 naps of 10 ms, about 10 seconds. The text goes into base as it
        // is, so the file must hold the bare number without a newline.
        std::string p = read_file(port);
        ASSERT_FALSE(p.empty()) << "the release host did not start";
        base = "https://127.0.0.1:" + p;
    }
    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
};

// The initializer registers the environment before main runs the tests. GoogleTest owns the object
// from then on and deletes it.
const ::testing::Environment *const host_env = ::testing::AddGlobalTestEnvironment(new UpdateHost);

// One run of the check's body, as the thread runs it.
struct check_s {
    int state;
    std::string found;
};

check_s run_check(const std::string &path, const char *build = "0.9.0")
{
    // om_update_query_url points into this local string, so it is good only until the return; each
    // run sets it again.
    std::string url = base + path;
    om_update_query_url = url.c_str();
    om_http_ca_file = ca.c_str();
    SDL_strlcpy(om_update_build, build, sizeof om_update_build);
    // Cleared so that a tag found by the row before cannot pass for this one's: "/newer" leaves
    // "v1.0.0" and "/equal" expects "".
    om_update_found[0] = 0;
    SDL_SetAtomicInt(&om_update_state, 1);
    om_update_run();
    return {SDL_GetAtomicInt(&om_update_state), om_update_found};
}

TEST(UpdateCheck, ReleaseTagsAgainstTheBuild)
{
    // State 3 comes with a tag and state 2 without one, and a malformed, oversized or missing
    // answer ends in 2 just like an up-to-date build. "/minor" shows that the parts compare as
    // numbers: 10 is above 9, though "0.10.0" sorts before "0.9.0" as text.
    struct {
        const char *path;
        int state;
        const char *found;
    } const rows[] = {
        {"/newer", 3, "v1.0.0"},   {"/minor", 3, "0.10.0"},    {"/equal", 2, ""},
        {"/older", 2, ""},         {"/suffix", 2, ""},         {"/no-colon", 2, ""},
        {"/not-string", 2, ""},    {"/unterminated", 2, ""},   {"/too-long", 2, ""},
        {"/empty", 2, ""},         {"/big", 2, ""},            {"/missing", 2, ""},
    };
    for (const auto &r : rows) {
        check_s c = run_check(r.path);
        EXPECT_EQ(c.state, r.state) << r.path;
        EXPECT_EQ(c.found, r.found) << r.path;
    }
    EXPECT_EQ(run_check("/newer", "0.9").state, 3); // 0.9 is 0.9.0
    // "dev" has no numbers to compare, so even a newer release is not offered.
    EXPECT_EQ(run_check("/newer", "dev").state, 2);
}

TEST(UpdateCheck, HttpGetRules)
{
    char *answer = nullptr;
    int status = -1;
    om_http_ca_file = ca.c_str();
    // The host sends the user agent back as the tag, so the answer itself shows that the header
    // went out.
    ASSERT_TRUE(om_http_get((base + "/agent").c_str(), "Olmrake/0.9.0", 10000, &answer, &status)) << SDL_GetError();
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(answer, "{\"tag_name\":\"Olmrake/0.9.0\"}");
    SDL_free(answer);

    // An empty body is a success with an allocated empty string, not a null pointer, and is freed
    // like the others.
    ASSERT_TRUE(om_http_get((base + "/empty").c_str(), "a", 10000, &answer, &status));
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "");
    SDL_free(answer);

    // An HTTP error status still counts as a finished request: the call returns true and the
    // caller has to look at status.
    ASSERT_TRUE(om_http_get((base + "/missing").c_str(), "a", 10000, &answer, &status));
    EXPECT_EQ(status, 404);
    SDL_free(answer);

    EXPECT_FALSE(om_http_get((base + "/big").c_str(), "a", 10000, &answer, &status));
    EXPECT_STREQ(SDL_GetError(), "the answer is over 1048576 bytes");
    // answer still held the pointer freed above, so a null here shows that the failing call resets
    // it.
    EXPECT_EQ(answer, nullptr);

    std::string plain = "http" + base.substr(5) + "/newer";
    EXPECT_FALSE(om_http_get(plain.c_str(), "a", 10000, &answer, &status));
    EXPECT_STREQ(SDL_GetError(), "not an https URL");

    // The host's certificate is trusted only through the test's authority.
    om_http_ca_file = nullptr;
    EXPECT_FALSE(om_http_get((base + "/newer").c_str(), "a", 10000, &answer, &status));
    EXPECT_EQ(answer, nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("curl_easy_perform: curl error 60"), std::string::npos)
        << SDL_GetError();
}

TEST(UpdateVersions, Numbers)
{
    // One to three numbers with an optional small "v"; absent ones count as 0, so "2" is 2.0.0.
    // "0999999" is refused although its value is in range, so it is the seven digits that count.
    struct {
        const char *text;
        bool ok;
        int32_t a, b, c;
    } const rows[] = {
        {"0.9.0", true, 0, 9, 0},   {"v1.4", true, 1, 4, 0},    {"2", true, 2, 0, 0},
        {"999999.0.1", true, 999999, 0, 1},
        {"1000000", false, 0, 0, 0}, {"0999999", false, 0, 0, 0}, {"1.0.0-beta", false, 0, 0, 0},
        {"1.0.", false, 0, 0, 0},   {".1", false, 0, 0, 0},     {"1..0", false, 0, 0, 0},
        {"1.2.3.4", false, 0, 0, 0}, {"", false, 0, 0, 0},      {"v", false, 0, 0, 0},
        {"V1.0", false, 0, 0, 0},
    };
    for (const auto &r : rows) {
        // -1 is in no row, so an expected 0 passes only when the function has written it.
        int32_t a = -1, b = -1, c = -1;
        EXPECT_EQ(om_update_numbers(r.text, &a, &b, &c), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(a, r.a) << r.text;
            EXPECT_EQ(b, r.b) << r.text;
            EXPECT_EQ(c, r.c) << r.text;
        }
    }
    int res = 9;
    EXPECT_TRUE(om_update_compare("v1.0.0", "0.9.0", &res));
    EXPECT_EQ(res, 1);
    EXPECT_TRUE(om_update_compare("0.9.0", "0.10.0", &res));
    EXPECT_EQ(res, -1);
    EXPECT_TRUE(om_update_compare("v2", "2.0.0", &res));
    EXPECT_EQ(res, 0);
    EXPECT_FALSE(om_update_compare("1.0.0-rc1", "0.9.0", &res));
}

TEST(UpdateVersions, TagTruncatesIntoASmallBuffer)
{
    // Room for three characters and the terminator: "v10.20.30" comes out as "v10", and the call
    // still returns true.
    char out[4];
    EXPECT_TRUE(om_update_tag("{\"tag_name\":\"v10.20.30\"}", out, sizeof out));
    EXPECT_STREQ(out, "v10");
    EXPECT_FALSE(om_update_tag("{\"name\":\"v1.0.0\"}", out, sizeof out));
}

std::string opened;
bool record_open(const char *url)
{
    opened = url;
    return true;
}

TEST(UpdateCheck, ReleasePageOpensOnlyForAFoundReleaseWhileOn)
{
    om_update_open_url = record_open;
    om_update_page_url = "https://example.org/releases/tag/%s";
    SDL_SetAtomicInt(&om_update_on, 1);
    SDL_SetAtomicInt(&om_update_state, 3);
    SDL_strlcpy(om_update_found, "v1.0.0", sizeof om_update_found);
    EXPECT_TRUE(om_update_available());
    om_update_poll(nullptr); // nothing asked
    EXPECT_EQ(opened, "");

    // The request is made while the check is on, but the switch goes off before the poll, so the
    // poll must open nothing.
    om_update_open();
    om_update_enable(false, "0.9.0"); // hides the result, keeps it
    EXPECT_FALSE(om_update_available());
    om_update_poll(nullptr);
    EXPECT_EQ(opened, "");
    EXPECT_EQ(SDL_GetAtomicInt(&om_update_state), 3);

    om_update_enable(true, "0.9.0"); // no second request: the state is not 0
    EXPECT_TRUE(om_update_available());
    om_update_open();
    om_update_poll(nullptr);
    EXPECT_EQ(opened, "https://example.org/releases/tag/v1.0.0");
    // The poll uses the request up, so a later poll does not open the page again.
    EXPECT_EQ(SDL_GetAtomicInt(&om_update_wanted), 0);
}

} // namespace
