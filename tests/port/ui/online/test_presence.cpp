// Rich presence against a fake chat client of the test's own: a Unix socket
// listening in a temp folder. The loop step runs with the test's clock.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/host/om_log.h"
#include "port/ui/om_discord.h"

namespace {

// Plays the chat client's side of a local socket and checks what the presence code sends, logs and
// returns. The message tests need no socket and compare JSON text and frame bytes. The
// PresenceTest cases call om_discord_step by hand with times in milliseconds, so time-outs and
// retries are checked without waiting; a connection is made first, then frames are exchanged and
// the next step handles them. The last cases start the real thread, which sets its own pace, so
// the test blocks on the socket instead. Captured log lines are shared state behind a mutex.
std::mutex log_m;
std::vector<std::string> log_lines;

void capture(void *, int category, int, const char *message)
{
    std::lock_guard<std::mutex> l(log_m);
    if (category == OM_LOG_NET)
        log_lines.push_back(message);
}

// Compares whole lines, so a message with extra text around it does not count. Tests use the
// number to prove that a line was logged once and not repeated.
int count_log(const std::string &line)
{
    std::lock_guard<std::mutex> l(log_m);
    int n = 0;
    for (const std::string &s : log_lines)
        n += s == line;
    return n;
}

// Short names: a socket path has room for 107 bytes only. ctest runs each
// case in its own process, so the process id keeps parallel cases apart.
std::string temp_dir(const char *name)
{
    const char *root = getenv("OM_TEST_TMP");
    std::string dir = root ? root : "/tmp";
    // mkdir makes one level at a time, hence the three calls. The results are ignored because a
    // folder may be there already; a real failure shows up when listen_at binds.
    mkdir(dir.c_str(), 0755);
    dir += "/test_presence";
    mkdir(dir.c_str(), 0755);
    dir += "/" + std::to_string(getpid()) + name;
    mkdir(dir.c_str(), 0755);
    return dir;
}

// The fake client's listening socket; accepted connections have a read
// time-out so a missing frame fails the test instead of hanging it.
int listen_at(const std::string &path)
{
    // bind fails if the path exists, and a socket file outlives the process that made it.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0) << strerror(errno);
    EXPECT_EQ(listen(fd, 4), 0);
    // Lets accept_one return -1 at once when nobody has connected, which the retry test uses to
    // prove that no attempt was made.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

int accept_one(int lfd)
{
    int fd = accept(lfd, nullptr, nullptr);
    if (fd >= 0) {
        // Puts the connection in blocking mode, so that the ten-second receive time-out below
        // decides how long a read may wait.
        fcntl(fd, F_SETFL, 0);
        timeval tv = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    return fd;
}

// A stream may hand over a frame in pieces, so this loops until n bytes are in. A closed
// connection (0) and an error or time-out (negative) both give false.
bool read_all(int fd, void *buf, size_t n)
{
    uint8_t *p = (uint8_t *)buf;
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

// The default op of 99 matches no op the tests expect, so a frame that could not be read fails the
// comparison on op.
struct frame_s {
    uint32_t op = 99;
    std::string payload;
};

frame_s read_frame(int fd)
{
    frame_s f;
    uint8_t h[8];
    if (!read_all(fd, h, 8))
        return f;
    // The header is two little-endian 32-bit numbers, op then length: 01 00 00 00 02 00 00 00 is
    // op 1 with 2 payload bytes. The top byte is cast first because shifting it as a signed int
    // could reach the sign bit.
    uint32_t len = h[4] | h[5] << 8 | h[6] << 16 | (uint32_t)h[7] << 24;
    f.payload.resize(len);
    if (len && !read_all(fd, &f.payload[0], len))
        return frame_s{};
    f.op = h[0] | h[1] << 8 | h[2] << 16 | (uint32_t)h[3] << 24;
    return f;
}

// A failed ASSERT leaves just this function, and the calling test carries on. MSG_NOSIGNAL turns a
// send to a closed connection into an error; without it the signal would end the test process.
void write_frame(int fd, uint32_t op, const std::string &payload)
{
    std::vector<uint8_t> b(8 + payload.size());
    ASSERT_EQ(om_discord_frame(b.data(), b.size(), op, payload.data(), payload.size()), b.size());
    ASSERT_EQ(send(fd, b.data(), b.size(), MSG_NOSIGNAL), (ssize_t)b.size());
}

// True just for an open connection with an empty buffer: a closed one makes recv return 0. It is
// reliable after a hand-run step, since whatever the step sent is already in the buffer by then.
bool nothing_waiting(int fd)
{
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// Unread bytes are delivered before the end of the stream, so frames must be read first or this
// returns false.
bool closed_by_peer(int fd)
{
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

const char ready_evt[] = "{\"cmd\":\"DISPATCH\",\"data\":{\"v\":1},\"evt\":\"READY\"}";

// The quotes, the line break and the backslash are there to exercise JSON escaping. small_image
// stays empty, so the expected JSON has no key for it.
om_activity_s sample_activity(void)
{
    om_activity_s a = {};
    strcpy(a.name, "Varlodex: Olmrake");
    strcpy(a.details, "Hot \"Rocks\"");
    strcpy(a.state, "Crystal \xC2\xB7 3 Gems");
    strcpy(a.large_image, "level_04");
    strcpy(a.large_text, "Olmrake 0.9.0\n");
    a.start_ms = 1700000000123;
    strcpy(a.buttons[0].label, "Get");
    strcpy(a.buttons[0].url, "https://example.org/a\\b");
    a.button_count = 1;
    return a;
}

// A record without its thread, its link, and a fake client at a socket path.
struct PresenceTest : ::testing::Test {
    std::string dir, path;
    om_discord_s *rec = nullptr;
    om_link_s *link = nullptr;
    // -1 means not open, because 0 is a valid descriptor. A test that closes cfd without accepting
    // a new one sets it back to -1, or TearDown would close it twice.
    int lfd = -1, cfd = -1;

    void SetUp() override
    {
        SDL_SetLogOutputFunction(capture, nullptr);
        SDL_SetLogPriority(OM_LOG_NET, SDL_LOG_PRIORITY_INFO);
        {
            std::lock_guard<std::mutex> l(log_m);
            log_lines.clear();
        }
        dir = temp_dir("f");
        path = dir + "/client.sock";
        om_discord_params_s p = {"1234567890123456789", path.c_str(), {0, 0}};
        rec = om_discord_make(&p);
        ASSERT_NE(rec, nullptr);
        link = om_link_new();
        // Set directly, as no thread shares the record here. While it is 0 the step does not
        // connect and returns -1.
        rec->enabled = 1;
    }
    void TearDown() override
    {
        om_link_free(link);
        om_discord_free(rec);
        if (cfd >= 0)
            close(cfd);
        if (lfd >= 0)
            close(lfd);
    }
    // Starts the client, lets the step connect at time t and answers READY.
    void connect_at(uint64_t t)
    {
        // A second call in the same test reuses the listener, which is how reconnecting is tested.
        if (lfd < 0)
            lfd = listen_at(path);
        // This step connects and sends the handshake. The connection waits in the listener's
        // queue, so accepting it afterwards works on a single thread.
        om_discord_step(rec, link, t);
        cfd = accept_one(lfd);
        ASSERT_GE(cfd, 0);
        frame_s h = read_frame(cfd);
        EXPECT_EQ(h.op, 0u);
        EXPECT_EQ(h.payload, "{\"v\":1,\"client_id\":\"1234567890123456789\"}");
        write_frame(cfd, 1, ready_evt);
        // READY is seen by the next step, not by the one that connected; the same time is passed
        // so that no time-out moves on.
        om_discord_step(rec, link, t);
        ASSERT_TRUE(link->connected);
        ASSERT_EQ(SDL_GetAtomicInt(&rec->ready), 1);
    }
    // Needs no lock because the step runs on the test's own thread. Posting alone sends nothing; a
    // later step does.
    void post(const om_activity_s &a)
    {
        rec->activity = a;
        rec->posted = 1;
    }
};

TEST(PresenceMessages, ActivityJsonIsExact)
{
    om_activity_s a = sample_activity();
    char buf[4096];
    ASSERT_TRUE(om_discord_payload(buf, sizeof buf, &a, 4242, 7));
    EXPECT_STREQ(buf, "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":4242,\"activity\":{\"type\":0,"
                      "\"name\":\"Varlodex: Olmrake\",\"details\":\"Hot \\\"Rocks\\\"\","
                      "\"state\":\"Crystal \xC2\xB7 3 Gems\",\"timestamps\":{\"start\":1700000000123},"
                      "\"assets\":{\"large_image\":\"level_04\",\"large_text\":\"Olmrake 0.9.0\\u000a\"},"
                      "\"buttons\":[{\"label\":\"Get\",\"url\":\"https://example.org/a\\\\b\"}]}},"
                      "\"nonce\":\"7\"}");

    // No start, no assets, no buttons: those objects are left out.
    om_activity_s bare = {};
    strcpy(bare.details, "Starting Up");
    ASSERT_TRUE(om_discord_payload(buf, sizeof buf, &bare, 1, 1));
    EXPECT_STREQ(buf, "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":1,\"activity\":{\"type\":0,"
                      "\"details\":\"Starting Up\"}},\"nonce\":\"1\"}");
}

TEST(PresenceMessages, WriterThatRunsOutOfRoomWritesNothingMore)
{
    char buf[16];
    om_json_s w;
    om_json_begin(&w, buf, sizeof buf);
    om_json_raw(&w, "{\"abc\":");
    // The opening part takes 7 characters and the quoted string 12, so 19 plus a terminator cannot
    // fit in 16.
    om_json_string(&w, "0123456789");
    EXPECT_FALSE(w.ok);
    size_t len = w.len;
    // One brace is short enough that it might still fit, so the failure has to stick, or the text
    // would go on after a gap.
    om_json_raw(&w, "}");
    EXPECT_EQ(w.len, len);
    EXPECT_EQ(strlen(buf), len);
    EXPECT_LT(len, sizeof buf);
    EXPECT_FALSE(om_discord_handshake(buf, sizeof buf, "1234567890123456789"));
}

TEST(PresenceMessages, FramesAndFields)
{
    uint8_t b[64];
    ASSERT_EQ(om_discord_frame(b, sizeof b, 3, "{}", 2), 10u);
    uint32_t op, len;
    // The frame is 8 header bytes plus 2 of payload. With 9 bytes the answer is 0, meaning more is
    // needed; with 12 it is 10, leaving the last two for the next frame.
    EXPECT_EQ(om_discord_unframe(b, 9, &op, &len), 0);
    EXPECT_EQ(om_discord_unframe(b, 12, &op, &len), 10);
    EXPECT_EQ(op, 3u);
    EXPECT_EQ(len, 2u);
    const uint8_t too_long[8] = {1, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}; // 65537
    EXPECT_EQ(om_discord_unframe(too_long, 8, &op, &len), -1);
    // 8 + 57 is 65, one more than the buffer holds. The literal is far shorter than 57, so the
    // refusal must come before the payload is copied.
    EXPECT_EQ(om_discord_frame(b, sizeof b, 1, "x", 57), 0u);

    // A null value and a missing key both give false and an empty string. A string cut off in the
    // middle also gives false, but the part read so far stays in the output.
    struct {
        const char *json;
        bool ok;
        const char *value;
    } const rows[] = {
        {"{\"evt\" : \"READY\"}", true, "READY"},
        {"{\"evt\":null}", false, ""},
        {"{\"message\":\"say \\\"hi\\\"\"}", true, "say \"hi\""},
        {"{\"evt\":\"REA", false, "REA"},
        {"{\"other\":1}", false, ""},
    };
    for (const auto &r : rows) {
        char out[16];
        const char *key = strstr(r.json, "message") ? "message" : "evt";
        EXPECT_EQ(om_discord_field(r.json, strlen(r.json), key, out, sizeof out), r.ok) << r.json;
        EXPECT_STREQ(out, r.value) << r.json;
    }
    char small[4];
    const char j[] = "{\"evt\":\"READY\"}";
    // Running out of output room is not a failure, unlike input that ends early: the value is cut
    // to three characters and the result is still true.
    EXPECT_TRUE(om_discord_field(j, strlen(j), "evt", small, sizeof small));
    EXPECT_STREQ(small, "REA");
}

TEST_F(PresenceTest, HandshakeReadyThenActivityOncePerConnection)
{
    connect_at(1000);
    EXPECT_EQ(count_log("discord: connected"), 1);
    om_activity_s a = sample_activity();
    post(a);
    om_discord_step(rec, link, 1000);
    frame_s f = read_frame(cfd);
    EXPECT_EQ(f.op, 1u);
    char want[4096];
    // The nonce counts the activities sent, so this one is 1 and the changed one further down is
    // 2.
    ASSERT_TRUE(om_discord_payload(want, sizeof want, &a, (uint32_t)getpid(), 1));
    EXPECT_EQ(f.payload, want);

    // Unchanged: never sent again on this connection.
    om_discord_step(rec, link, 60000);
    EXPECT_TRUE(nothing_waiting(cfd));

    // Changed: not before the send interval has passed since the last send.
    strcpy(a.state, "Paused");
    post(a);
    EXPECT_EQ(om_discord_step(rec, link, 65000), 0 + OM_DISCORD_POLL_MS); // 59 s since: sent
    f = read_frame(cfd);
    ASSERT_TRUE(om_discord_payload(want, sizeof want, &a, (uint32_t)getpid(), 2));
    EXPECT_EQ(f.payload, want);
    strcpy(a.state, "Loading");
    post(a);
    // The last send was at 65000 and the interval is 5000 ms, so at 69950 the step asks to be
    // called again in 50 ms and holds the change back until 70000.
    EXPECT_EQ(om_discord_step(rec, link, 69950), 50); // the rest of the interval
    EXPECT_TRUE(nothing_waiting(cfd));
    om_discord_step(rec, link, 70000);
    f = read_frame(cfd);
    EXPECT_NE(f.payload.find("\"state\":\"Loading\""), std::string::npos);
    EXPECT_NE(f.payload.find("\"nonce\":\"3\""), std::string::npos);
}

TEST_F(PresenceTest, PingIsAnsweredWithTheSameBytes)
{
    connect_at(0);
    // The escape is six plain characters in the payload, next to a two-byte UTF-8 letter. Decoding
    // and rewriting the JSON could change either, so the reply has to copy the bytes.
    const std::string ping = "{\"nonce\":\"\xC3\xA9t\\u0000\"}";
    write_frame(cfd, 3, ping);
    om_discord_step(rec, link, 10);
    frame_s f = read_frame(cfd);
    EXPECT_EQ(f.op, 4u);
    EXPECT_EQ(f.payload, ping);
}

TEST_F(PresenceTest, NoReadyIsDroppedAfterFiveSecondsAndRetriedAfterFifteen)
{
    lfd = listen_at(path);
    om_discord_step(rec, link, 1000);
    cfd = accept_one(lfd);
    ASSERT_GE(cfd, 0);
    EXPECT_EQ(read_frame(cfd).op, 0u);
    // At 5999 the handshake is 4999 ms old and the connection is kept; at 6000 the five seconds
    // are up and it is dropped.
    EXPECT_EQ(om_discord_step(rec, link, 5999), (int32_t)OM_DISCORD_POLL_MS);
    EXPECT_GE(link->fd, 0);
    om_discord_step(rec, link, 6000);
    EXPECT_LT(link->fd, 0);
    EXPECT_TRUE(closed_by_peer(cfd));
    EXPECT_EQ(count_log("discord: no answer to the handshake"), 1);
    close(cfd);

    // The retry time counts from the drop, not from the first attempt: 6000 + 15000 = 21000, so 1
    // ms is left here.
    EXPECT_EQ(om_discord_step(rec, link, 20999), 1);
    EXPECT_LT(accept_one(lfd), 0); // no new attempt yet
    om_discord_step(rec, link, 21000);
    cfd = accept_one(lfd);
    EXPECT_GE(cfd, 0);
}

TEST_F(PresenceTest, NoClientIsLoggedOnceAndTriedOnTheRetryInterval)
{
    const std::string line = "discord: no Discord client running; looking again every 15 s";
    // The return value is the wait until the next attempt. The failure at 15000 starts a new wait
    // but adds no second log line.
    EXPECT_EQ(om_discord_step(rec, link, 0), 15000);
    EXPECT_EQ(om_discord_step(rec, link, 14999), 1);
    EXPECT_EQ(om_discord_step(rec, link, 15000), 15000);
    EXPECT_EQ(count_log(line), 1);

    // Switching off and on tries at once and logs the line again.
    rec->enabled = 0;
    EXPECT_EQ(om_discord_step(rec, link, 16000), -1);
    rec->enabled = 1;
    // Without the switch the next attempt would have been due at 30000. This one fails at 16000,
    // which puts the following attempt at 31000, the time used below.
    EXPECT_EQ(om_discord_step(rec, link, 16000), 15000);
    EXPECT_EQ(count_log(line), 2);

    // The client appears: found at the next attempt.
    connect_at(31000);
}

TEST_F(PresenceTest, ClientCloseErrorAndOversizedFrame)
{
    connect_at(0);
    write_frame(cfd, 1, "{\"cmd\":\"DISPATCH\",\"data\":{\"code\":4000,\"message\":\"bad args\"},\"evt\":\"ERROR\"}");
    write_frame(cfd, 1, "{\"cmd\":\"DISPATCH\",\"data\":{\"code\":4000,\"message\":\"bad args\"},\"evt\":\"ERROR\"}");
    // Both error frames are waiting when this step runs. The repeated message is logged once, and
    // an error by itself does not end the connection.
    om_discord_step(rec, link, 10);
    EXPECT_EQ(count_log("discord: bad args"), 1);
    EXPECT_TRUE(link->connected);
    // Op 2 is the client closing: its message is logged, and both the connected and the ready
    // flags must go down.
    write_frame(cfd, 2, "{\"code\":4000,\"message\":\"Invalid Client ID\"}");
    om_discord_step(rec, link, 20);
    EXPECT_FALSE(link->connected);
    EXPECT_EQ(SDL_GetAtomicInt(&rec->ready), 0);
    EXPECT_EQ(count_log("discord: Invalid Client ID"), 1);
    close(cfd);
    cfd = -1;

    // The drop at 20 plus the 15000 ms retry interval gives the earliest time at which a step
    // connects again.
    connect_at(15020);
    const uint8_t too_long[8] = {1, 0, 0, 0, 0x01, 0x00, 0x01, 0x00};
    // Just the header is sent, with a length of 65537, so the frame must be refused without
    // waiting for its payload.
    ASSERT_EQ(send(cfd, too_long, 8, MSG_NOSIGNAL), 8);
    om_discord_step(rec, link, 15030);
    EXPECT_LT(link->fd, 0);
    EXPECT_EQ(count_log("discord: a frame too long"), 1);
    EXPECT_EQ(link->next_attempt, 15030u + 15000u);
}

TEST_F(PresenceTest, ClientGoneWhileConnected)
{
    connect_at(0);
    close(cfd);
    cfd = -1;
    om_discord_step(rec, link, 10);
    EXPECT_LT(link->fd, 0);
    EXPECT_EQ(count_log("discord: lost the connection"), 1);
}

TEST_F(PresenceTest, StandardNamesAreTriedInTurn)
{
    std::string rt = dir + "/run";
    mkdir(rt.c_str(), 0700);
    const char *old = getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
    // An empty path makes the step look for the standard socket names in the runtime folder. Just
    // number 3 exists there, and a single step has to reach it.
    rec->pipe[0] = 0;
    lfd = listen_at(rt + "/discord-ipc-3");
    om_discord_step(rec, link, 0);
    cfd = accept_one(lfd);
    // EXPECT instead of ASSERT, so a failure here still reaches the code below that restores the
    // environment.
    EXPECT_GE(cfd, 0);
    EXPECT_EQ(read_frame(cfd).op, 0u);
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// ---- the thread

bool never_ends(SDL_Semaphore *, int32_t ms)
{
    EXPECT_EQ(ms, 500);
    return false;
}

TEST(PresenceThread, RunsAgainstTheClientAndStops)
{
    om_discord_stop(); // nothing to stop
    om_discord_set(nullptr); // nothing started: ignored
    std::string path = temp_dir("thread") + "/client.sock";
    int lfd = listen_at(path);
    om_discord_params_s p = {"42", path.c_str(), {0, 0}};
    ASSERT_TRUE(om_discord_start(&p));
    EXPECT_FALSE(om_discord_start(&p));
    EXPECT_STREQ(SDL_GetError(), "discord: already started");
    om_activity_s a = sample_activity();
    // Set before there is a connection: the thread has to keep the activity and send it once READY
    // has arrived.
    om_discord_set(&a);
    om_discord_enable(true);
    // The thread connects at a moment the test cannot know, so accept has to block here.
    fcntl(lfd, F_SETFL, 0);
    int cfd = accept_one(lfd);
    ASSERT_GE(cfd, 0);
    EXPECT_EQ(read_frame(cfd).payload, "{\"v\":1,\"client_id\":\"42\"}");
    write_frame(cfd, 1, ready_evt);
    frame_s f = read_frame(cfd);
    EXPECT_EQ(f.op, 1u);
    EXPECT_NE(f.payload.find("\"details\":\"Hot \\\"Rocks\\\"\""), std::string::npos);
    // No race with the thread: the activity frame just read is sent after READY has been handled.
    EXPECT_TRUE(om_discord_ready());
    om_discord_stop();
    EXPECT_FALSE(om_discord_ready());
    EXPECT_TRUE(closed_by_peer(cfd));
    close(cfd);
    close(lfd);
}

TEST(PresenceThread, StopLeavesALateThreadToFreeItself)
{
    om_discord_wait_end = never_ends;
    om_discord_params_s p = {"42", "/nonexistent/socket", {0, 0}};
    ASSERT_TRUE(om_discord_start(&p));
    om_discord_enable(true);
    om_discord_stop(); // detaches: the thread frees the record when it ends
    // Puts the real wait back, so the last stop below waits for its thread to end.
    om_discord_wait_end = [](SDL_Semaphore *s, int32_t ms) { return SDL_WaitSemaphoreTimeout(s, ms); };
    ASSERT_TRUE(om_discord_start(&p)); // the global record was forgotten
    om_discord_stop();
}

} // namespace
