// The chat client's local connection. On Windows the client serves named
// pipes; on Linux the same client listens on Unix domain sockets named
// discord-ipc-0..9 in the user's runtime folder (else the temporary folder).
#include "port/ui/om_discord.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Connects to a local socket and moves bytes through it. om_pipe_name builds the path of one
// numbered socket, in the folder of the first of four variables that is not empty, else in /tmp.
// om_pipe_open turns a path into a descriptor that the caller owns until om_pipe_close. Reading
// does not wait for data, while writing goes on until all bytes are sent or an error comes.
bool om_pipe_name(int index, char *out, size_t size)
{
    static const char *const vars[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
    const char *dir = "/tmp";
    for (const char *v : vars) {
        const char *d = SDL_getenv(v);
        if (d && d[0]) {
            dir = d;
            break;
        }
    }
    int n = SDL_snprintf(out, size, "%s/discord-ipc-%d", dir, index);
    // SDL_snprintf returns the full length wanted, so a value of size or more means the name was
    // cut.
    if (n < 0 || (size_t)n >= size)
        return SDL_SetError("the socket name is too long");
    return true;
}

int om_pipe_open(const char *path)
{
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (SDL_strlen(path) >= sizeof addr.sun_path) {
        SDL_SetError("%s: the socket name is too long", path);
        return -1;
    }
    SDL_strlcpy(addr.sun_path, path, sizeof addr.sun_path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SDL_SetError("socket: %s", strerror(errno));
        return -1;
    }
    if (connect(fd, (const sockaddr *)&addr, sizeof addr) != 0) {
        SDL_SetError("%s: %s", path, strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

// Returns the byte count, 0 when nothing is waiting and -1 on an error or a closed connection. The
// capacity must not be 0, as recv would then return 0 and look like a close.
int om_pipe_read(int fd, void *buf, size_t cap)
{
    for (;;) {
        ssize_t n = recv(fd, buf, cap, MSG_DONTWAIT);
        if (n > 0)
            return (int)n;
        if (n == 0)
            return SDL_SetError("the client closed the connection"), -1;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        SDL_SetError("recv: %s", strerror(errno));
        return -1;
    }
}

bool om_pipe_write(int fd, const void *buf, size_t n)
{
    const uint8_t *p = (const uint8_t *)buf;
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default
        // end the process.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return SDL_SetError("send: %s", strerror(errno));
        p += w;
        n -= (size_t)w;
    }
    return true;
}

void om_pipe_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
