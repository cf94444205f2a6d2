/*
 * Checks which places displayEndpoints derives from a set of environment values, and whether
 * canConnect tells a listening server from a place where nobody listens. The first test is a
 * table: it fills a DisplayCheckEnvironment by hand, leaves the process's own environment alone
 * and compares the endpoints in order. The second starts real listeners on a socket file, an
 * abstract name and a loopback port, connects to them, closes them and tries the same endpoints
 * again. The sockets belong to Listener objects, which close them at the end of the test if it has
 * not done so.
 */
#include "platform/display_check.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using vellox::platform::canConnect;
using vellox::platform::DisplayCheckEnvironment;
using vellox::platform::DisplayEndpoint;
using vellox::platform::displayEndpoints;
using Kind = vellox::platform::DisplayEndpoint::Kind;

// A column of a QTest table is stored by its meta type, so addColumn and QFETCH need the vector
// declared as one.
Q_DECLARE_METATYPE(std::vector<DisplayEndpoint>)

namespace {

// A socket that listens (and never answers: the check only connects).
class Listener {
public:
    // A step that fails shows only in ok(), so a caller asks that before it relies on the
    // listener.
    static Listener unixAt(const std::string& path, bool abstract)
    {
        Listener l(::socket(AF_UNIX, SOCK_STREAM, 0));
        // The zeroes are used: they are the leading NUL that marks an abstract name and the NUL
        // that ends a file path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // A name of 10 bytes gives the offset of sun_path plus 11 either way: path and closing
        // NUL, or leading NUL and name. In an abstract name each byte within the length counts, so
        // passing the whole structure would bind another name, padded with NULs.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size()
                                      + (abstract ? 0 : 1));
        // No accept is needed: after listen the kernel completes connections into the backlog by
        // itself.
        l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::listen(l.fd_, 4) == 0;
        return l;
    }

    static Listener tcpOnLoopback()
    {
        Listener l(::socket(AF_INET, SOCK_STREAM, 0));
        // sin_port stays 0, so bind takes a free port and the test cannot clash with a server that
        // is already running.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // getsockname comes after bind, since only then is there a port to read back; it
        // overwrites address, from which port_ is taken.
        l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::listen(l.fd_, 4) == 0
            && ::getsockname(l.fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        l.port_ = ntohs(address.sin_port);
        return l;
    }

    // The descriptor has one owner. The source is left with -1, or its destructor would close the
    // socket that the new object still uses.
    Listener(Listener&& other) noexcept : fd_(other.fd_), ok_(other.ok_), port_(other.port_)
    {
        other.fd_ = -1;
    }
    ~Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Ends the server while the object lives on. Closing does not unlink, so a socket file stays
    // on the disk; port() keeps its value too.
    void close()
    {
        ::close(fd_);
        // Keeps the destructor from closing the same number twice, which might belong to another
        // file by then.
        fd_ = -1;
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    // Takes over the descriptor, also the -1 of a failed socket(): bind then fails, ok_ stays
    // false and the destructor closes nothing.
    explicit Listener(int fd) : fd_(fd) {}
    int fd_;
    bool ok_ = false;
    int port_ = 0;
};

} // namespace

// Where the check looks for a display, from the environment alone.
class TestDisplayCheck : public QObject {
    Q_OBJECT

private slots:
    void findsTheDisplaysOfTheEnvironment_data();
    void findsTheDisplaysOfTheEnvironment();
    void connectsOnlyWhereAServerListens();
};

void TestDisplayCheck::findsTheDisplaysOfTheEnvironment_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<std::vector<DisplayEndpoint>>("expected");

    // The address of an abstract endpoint is written without its leading NUL, so both X0 endpoints
    // hold the same text and only the kind tells them apart.
    const DisplayEndpoint x0abstract{Kind::AbstractUnix, "/tmp/.X11-unix/X0", 0};
    const DisplayEndpoint x0{Kind::Unix, "/tmp/.X11-unix/X0", 0};
    const DisplayEndpoint wayland0{Kind::Unix, "/run/user/1000/wayland-0", 0};

    QTest::newRow("nothing") << "" << "" << "" << "/run/user/1000" << std::vector<DisplayEndpoint>{};
    QTest::newRow(":0") << ":0" << "" << "" << "" << std::vector{x0abstract, x0};
    QTest::newRow(":0.1, a screen") << ":0.1" << "" << "" << "" << std::vector{x0abstract, x0};
    QTest::newRow("unix:12") << "unix:12" << "" << "" << ""
                             << std::vector<DisplayEndpoint>{
                                    {Kind::AbstractUnix, "/tmp/.X11-unix/X12", 0},
                                    {Kind::Unix, "/tmp/.X11-unix/X12", 0}};
    QTest::newRow("unix/:0") << "unix/:0" << "" << "" << "" << std::vector{x0abstract, x0};
    // The TCP port is 6000 plus the display number: 10 gives 6010, and the screen behind the dot
    // is dropped.
    QTest::newRow("ssh forwarding") << "localhost:10.0" << "" << "" << ""
                                    << std::vector<DisplayEndpoint>{{Kind::Tcp, "localhost", 6010}};
    QTest::newRow("tcp/host:3") << "tcp/example.org:3" << "" << "" << ""
                                << std::vector<DisplayEndpoint>{{Kind::Tcp, "example.org", 6003}};
    // No colon, no number, no digit, something behind the number, a second colon, and a number far
    // beyond the last TCP port, 65535: none may give an endpoint.
    for (const char* bad : {"0", ":", ":x", ":0x", "host::0", "host:99999999"})
        QTest::addRow("not a display: %s", bad) << bad << "" << "" << "" << std::vector<DisplayEndpoint>{};

    QTest::newRow("wayland-0") << "" << "wayland-0" << "" << "/run/user/1000" << std::vector{wayland0};
    // The session type alone is enough to look for the default name wayland-0; the x11 row below
    // shows that the runtime folder alone is not.
    QTest::newRow("Wayland session, no name") << "" << "" << "wayland" << "/run/user/1000"
                                              << std::vector{wayland0};
    QTest::newRow("X11 session, no name") << "" << "" << "x11" << "/run/user/1000"
                                          << std::vector<DisplayEndpoint>{};
    // An absolute name is taken as it is and needs no runtime folder, while a relative one without
    // that folder gives nothing, as the next row shows.
    QTest::newRow("an absolute name") << "" << "/tmp/w/wl" << "" << ""
                                      << std::vector<DisplayEndpoint>{{Kind::Unix, "/tmp/w/wl", 0}};
    QTest::newRow("no XDG_RUNTIME_DIR") << "" << "wayland-0" << "wayland" << ""
                                        << std::vector<DisplayEndpoint>{};
    QTest::newRow("X first, then Wayland") << ":0" << "wayland-0" << "wayland" << "/run/user/1000"
                                           << std::vector{x0abstract, x0, wayland0};
}

void TestDisplayCheck::findsTheDisplaysOfTheEnvironment()
{
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(QString, runtimeDir);
    QFETCH(std::vector<DisplayEndpoint>, expected);

    DisplayCheckEnvironment environment;
    environment.display = display.toStdString();
    environment.waylandDisplay = waylandDisplay.toStdString();
    environment.sessionType = sessionType.toStdString();
    environment.runtimeDir = runtimeDir.toStdString();
    const std::vector<DisplayEndpoint> found = displayEndpoints(environment);
    // Comes before the loop: a failed QCOMPARE leaves the function, so expected[i] is never read
    // past its end.
    QCOMPARE(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        QCOMPARE(int(found[i].kind), int(expected[i].kind));
        QCOMPARE(QString::fromStdString(found[i].address), QString::fromStdString(expected[i].address));
        QCOMPARE(found[i].port, expected[i].port);
    }
}

// A live server at each kind of place, then the same place with nobody
// there: a socket file left behind by a server that ended, a closed port.
void TestDisplayCheck::connectsOnlyWhereAServerListens()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("wayland-9"))).toStdString();
    // The process id keeps two runs at the same time from binding the same abstract name.
    const std::string abstractName =
        "/tmp/.X11-unix/vellox-test-" + std::to_string(::getpid());

    Listener file = Listener::unixAt(path, false);
    Listener abstract = Listener::unixAt(abstractName, true);
    Listener tcp = Listener::tcpOnLoopback();
    QVERIFY(file.ok() && abstract.ok() && tcp.ok());

    const DisplayEndpoint fileEndpoint{Kind::Unix, path, 0};
    const DisplayEndpoint abstractEndpoint{Kind::AbstractUnix, abstractName, 0};
    const DisplayEndpoint tcpEndpoint{Kind::Tcp, "127.0.0.1", tcp.port()};
    // These must succeed first, or the failures after the closing would prove nothing.
    QVERIFY(canConnect(fileEndpoint));
    QVERIFY(canConnect(abstractEndpoint));
    QVERIFY(canConnect(tcpEndpoint));
    // The abstract name is not a file, nor the file an abstract name.
    QVERIFY(!canConnect({Kind::Unix, abstractName, 0}));
    QVERIFY(!canConnect({Kind::AbstractUnix, path, 0}));

    // The abstract name and the port vanish with their descriptors; of the three, only the socket
    // file leaves something to find.
    file.close();
    abstract.close();
    tcp.close();
    QVERIFY(QFile::exists(QFile::decodeName(path.c_str())));  // the stale socket file stays
    QVERIFY(!canConnect(fileEndpoint));
    QVERIFY(!canConnect(abstractEndpoint));
    QVERIFY(!canConnect(tcpEndpoint));
    QVERIFY(!canConnect({Kind::Unix, path + "-never", 0}));
    // Names under .invalid are reserved never to resolve, so this is a failed lookup, which has to
    // come back as false too.
    QVERIFY(!canConnect({Kind::Tcp, "host.invalid", 6000}));
}

QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "tst_display_check.moc"
