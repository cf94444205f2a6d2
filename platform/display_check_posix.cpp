#include "platform/display_check.h"
#include "platform/process_environment_posix.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vellox::platform {

namespace {

// DISPLAY as the X library of Linux reads it: [PROTOCOL/][HOST]:NUMBER[.SCREEN].
void addXEndpoints(const std::string& display, std::vector<DisplayEndpoint>& endpoints)
{
    // The last colon splits the text, so a host that itself contains colons stays whole.
    // "box:10.0" gives host "box" and number "10", hence TCP port 6010 below.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return;
    std::string host = display.substr(0, colon);
    const std::string rest = display.substr(colon + 1);
    const std::size_t digits = rest.find_first_not_of("0123456789");
    const std::string number = rest.substr(0, digits);
    // With digits to the very end, `digits` is npos and `number` is all of `rest`. Otherwise only
    // a dot may follow: ":0.1" passes, ":0x" adds no endpoint.
    if (number.empty() || (digits != std::string::npos && rest[digits] != '.'))
        return;

    std::string protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    if (host.size() > 1 && host.back() == ':')
        return;  // DECnet (HOST::N), which no Linux X server offers
    if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"))) {
        // ":0" gives "/tmp/.X11-unix/X0" twice, first as an abstract name, then as a socket file.
        const std::string path = "/tmp/.X11-unix/X" + number;
        endpoints.push_back({DisplayEndpoint::Kind::AbstractUnix, path, 0});
        endpoints.push_back({DisplayEndpoint::Kind::Unix, path, 0});
        return;
    }
    const long port = 6000 + std::strtol(number.c_str(), nullptr, 10);
    if (port > 65535)
        return;
    // The host is empty here only when a protocol other than "unix" was given without one, as in
    // "tcp/:1".
    endpoints.push_back({DisplayEndpoint::Kind::Tcp, host.empty() ? "localhost" : host, int(port)});
}

void addWaylandEndpoint(const DisplayCheckEnvironment& environment,
                        std::vector<DisplayEndpoint>& endpoints)
{
    std::string name = environment.waylandDisplay;
    if (name.empty()) {
        if (environment.sessionType != "wayland")
            return;
        name = "wayland-0";
    }
    // `name` cannot be empty here, so front() is valid. "wayland-1" with the runtime folder
    // "/run/user/1000" becomes "/run/user/1000/wayland-1".
    if (name.front() == '/')
        endpoints.push_back({DisplayEndpoint::Kind::Unix, name, 0});
    else if (!environment.runtimeDir.empty())  // without it libwayland finds no socket
        endpoints.push_back({DisplayEndpoint::Kind::Unix, environment.runtimeDir + "/" + name, 0});
}

// A connect() that gives up after `timeoutMs` on a socket made non-blocking;
// an answer that takes longer counts as reached, so that a slow network
// display is left to Qt and never reported missing.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(fd, address, length) == 0)
        return true;
    // These two errors leave the outcome to the poll below; any other, such as a refused
    // connection, is final.
    if (errno != EINPROGRESS && errno != EAGAIN)
        return false;
    pollfd waiting{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return true;
    // Being writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    return ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Holds for a single attempt. Since a timeout counts as reached and ends the search, full waits on
// several endpoints do not add up.
constexpr int kConnectTimeoutMs = 5000;

bool connectUnix(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name is compared over its whole given length, so trailing zero bytes must not be
    // counted; a path includes its closing NUL. For "/tmp/.X11-unix/X0" (17 bytes) both come to
    // 20: 2 + 1 + 17 and 2 + 17 + 1.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size()
                                  + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected =
        connectWithin(fd, reinterpret_cast<const sockaddr*>(&address), length, kConnectTimeoutMs);
    ::close(fd);
    return connected;
}

bool connectTcp(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool connected = false;
    // A host may resolve to IPv4 and IPv6 addresses; a family for which no socket can be made is
    // skipped, and the first address reached ends the loop.
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        connected = connectWithin(fd, a->ai_addr, a->ai_addrlen, kConnectTimeoutMs);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

void writeNoDisplayLine()
{
    // Earlier buffered output goes out first, so that the line keeps its place when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", kNoDisplayMessage);
    std::fflush(stderr);
}

QtMessageHandler previousHandler = nullptr;

void endOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    // _Exit() runs no destructors or exit handlers, and not returning keeps Qt from going on to
    // its abort.
    writeNoDisplayLine();
    std::_Exit(kNoDisplayStatus);
}

// Whether a NoDisplayGuard lives.  libX11 does not go through Qt's fatal
// error when the connection breaks after the server accepted it (a write
// that fails once the server has stopped reading): it writes its own line
// and calls exit(1) from inside XOpenDisplay.  An exit while the guard lives
// is such an end; it is given the program's line and status too.
bool guarding = false;

void endOnExit()
{
    if (!guarding)
        return;
    writeNoDisplayLine();
    std::_Exit(kNoDisplayStatus);
}

} // namespace

std::vector<DisplayEndpoint> displayEndpoints(const DisplayCheckEnvironment& environment)
{
    std::vector<DisplayEndpoint> endpoints;
    if (!environment.display.empty())
        addXEndpoints(environment.display, endpoints);
    addWaylandEndpoint(environment, endpoints);
    return endpoints;
}

bool canConnect(const DisplayEndpoint& endpoint)
{
    switch (endpoint.kind) {
    case DisplayEndpoint::Kind::Unix:
        return connectUnix(endpoint.address, false);
    case DisplayEndpoint::Kind::AbstractUnix:
        return connectUnix(endpoint.address, true);
    case DisplayEndpoint::Kind::Tcp:
        return connectTcp(endpoint.address, endpoint.port);
    }
    return false;
}

bool displayAvailable(int argc, char* argv[])
{
    DisplayCheckEnvironment environment;
    // Fills only the inherited part; the two Wayland fields are read separately below.
    static_cast<DisplayEnvironment&>(environment) = processDisplayEnvironment(argc, argv);
    environment.waylandSocket = environmentVariable("WAYLAND_SOCKET");
    environment.runtimeDir = environmentVariable("XDG_RUNTIME_DIR");

    // A platform the user names himself is his business, and Qt's.
    if (environment.platformArgument || !environment.qpaPlatform.empty())
        return true;
    // An inherited connection has no address to try, so it is taken as it is.
    if (!environment.waylandSocket.empty())
        return true;
    for (const DisplayEndpoint& endpoint : displayEndpoints(environment)) {
        if (canConnect(endpoint))
            return true;
    }
    writeNoDisplayLine();
    return false;
}

NoDisplayGuard::NoDisplayGuard()
{
    static const bool registered = std::atexit(endOnExit) == 0;
    (void)registered;
    guarding = true;
    previousHandler = qInstallMessageHandler(endOnFatal);
}

NoDisplayGuard::~NoDisplayGuard()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    guarding = false;
}

} // namespace vellox::platform
