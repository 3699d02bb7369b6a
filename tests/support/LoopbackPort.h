// Loopback TCP ports for the test servers and daemons.
#pragma once

#include <cstdint>
#include <sys/types.h>

// A TCP port on 127.0.0.1 that was free a moment ago: bound with port 0 and
// released again. Another process may take it before the caller binds it, so
// callers that start outside programs retry with a new port when binding fails.
// Returns 0 when no socket could be bound.
uint16_t FreeLoopbackPort();

// Whether something accepts TCP connections on 127.0.0.1:port right now (the
// connection is closed again at once). Used to poll until a daemon is up.
bool LoopbackPortAccepts(uint16_t port);

// A socket listening on 127.0.0.1 at a port of the kernel's choice (bound to
// port 0 directly, so nobody can take the port before the listen), with the
// extra socket flags (SOCK_NONBLOCK, say) and backlog; port receives the
// port. Raises std::runtime_error naming owner when that fails.
int ListenOnLoopback(const char *owner, int extraFlags, int backlog, uint16_t &port);

// Whether the process pid itself holds a socket listening on TCP port (any
// local address): tells a daemon that bound the port from another program
// that took the port first. Linux only (reads /proc).
bool ProcessListensOn(pid_t pid, uint16_t port);
// Whether a direct child of this process listens on port: for daemons that
// the code under test starts itself.
bool ChildListensOn(uint16_t port);

// A port on 127.0.0.1 where connections are refused for the object's
// lifetime: bound without listening (and without SO_REUSEADDR), so no other
// program can take it meanwhile. For tests of "nothing answers there".
class TClosedLoopbackPort
{
public:
    TClosedLoopbackPort(); // raises std::runtime_error when nothing can be bound
    ~TClosedLoopbackPort();
    TClosedLoopbackPort(const TClosedLoopbackPort &) = delete;
    TClosedLoopbackPort &operator=(const TClosedLoopbackPort &) = delete;

    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
