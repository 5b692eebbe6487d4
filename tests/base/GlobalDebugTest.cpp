// The debug channel: the line format, the program types, and the sender against a listener of
// the test that records every connection and byte (plain sockets on a thread of their own, so it
// accepts and reads while the sender blocks the main thread).
#include "base/GlobalDebug.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Listens on 127.0.0.1; either reads each connection to its end or closes it at once.
class TLineListener {
public:
    explicit TLineListener(bool CloseAtOnce, quint16 Port = 0) : fCloseAtOnce(CloseAtOnce)
    {
        fFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets bind take a port whose earlier connections still linger in the kernel, which
        // matters when a test passes a fixed Port.
        int one = 1;
        ::setsockopt(fFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fFd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(fFd, 16) != 0)
            ADD_FAILURE() << "cannot listen";
        // With Port 0 the kernel picks a free port at bind, so the real number has to be read back
        // for Port() to return it.
        socklen_t len = sizeof(a);
        ::getsockname(fFd, reinterpret_cast<sockaddr *>(&a), &len);
        fPort = ntohs(a.sin_port);
        // Started last, in the constructor body: by then the socket listens, fPort is set, and the
        // members declared after fThread, such as fStop and fLock, are initialised before Run
        // touches them.
        fThread = std::thread([this] { Run(); });
    }
    ~TLineListener()
    {
        // The order matters: Run sees the flag after at most one 20 ms poll, the join waits for
        // that, and only then is the socket closed. Closing it earlier would leave Run polling a
        // descriptor that is gone or already reused.
        fStop = true;
        fThread.join();
        ::close(fFd);
    }
    quint16 Port() const { return fPort; }
    int Connections() const { return fConnections.load(); }
    int Closed() const { return fClosed.load(); }
    QByteArray Data() const
    {
        // Run appends from its own thread, so the copy is made under the lock.
        std::lock_guard<std::mutex> guard(fLock);
        return fData;
    }
    // Waits (bounded) until the condition holds.
    bool WaitFor(const std::function<bool()> &Condition) const
    {
        // 2500 rounds of 2 ms give the other thread at least five seconds; the condition is asked
        // once more afterwards, so a success during the last sleep still counts.
        for (int i = 0; i < 2500 && !Condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Condition();
    }

private:
    // Serves one connection at a time; a second one waits in the kernel's backlog until the first
    // has ended. The connection is counted right after accept and again in fClosed once it is
    // closed, so a test that has seen Closed() rise can rely on Data() holding everything read
    // from that connection.
    void Run()
    {
        while (!fStop) {
            pollfd p{fFd, POLLIN, 0};
            // The short timeout brings the loop back to fStop; a blocking accept would hang the
            // join in the destructor.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fFd, nullptr, nullptr);
            if (c < 0)
                continue;
            ++fConnections;
            if (!fCloseAtOnce) {
                char buf[4096];
                while (!fStop) {
                    pollfd q{c, POLLIN, 0};
                    if (::poll(&q, 1, 20) <= 0)
                        continue;
                    const ssize_t n = ::read(c, buf, sizeof(buf));
                    // Zero means the sender has closed its end, a negative value an error; both
                    // end this connection.
                    if (n <= 0)
                        break;
                    // Locked for the append alone, not during poll or read, so Data() does not
                    // have to wait for the network.
                    std::lock_guard<std::mutex> guard(fLock);
                    fData.append(buf, int(n));
                }
            }
            ::close(c);
            ++fClosed;
        }
    }

    const bool fCloseAtOnce;
    int fFd = -1;
    quint16 fPort = 0;
    std::thread fThread;
    // The flag and both counters are shared between the test's thread and Run without the lock,
    // hence atomic.
    std::atomic<bool> fStop{false};
    std::atomic<int> fConnections{0};
    std::atomic<int> fClosed{0};
    // Mutable so that the const Data() can lock it.
    mutable std::mutex fLock;
    QByteArray fData;
};

// A port on which nobody listens.
quint16 UnusedPort()
{
    // Listening on port 0 makes the kernel choose a free port; after close() a connect to that
    // number is refused until something listens there, as the last test later does on purpose.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

const QString Loopback = QStringLiteral("127.0.0.1");

} // namespace

TEST(GlobalHelper, CodesAndNamesBothWays)
{
    const struct {
        TAppType Type;
        char Id;
        const char *Name;
    } apps[] = {{atUndef, '0', "UNDEF?"},       {atHLService, '1', "HLService"}, {atWinClient, '2', "WinClient"},
                {atDBMaintain, '3', "DBMaintain"}, {atLogger, '4', "Logger"},       {atTestApp, '5', "TestApp"}};
    for (const auto &a : apps) {
        EXPECT_EQ(TGlobalHelper::AppTypeToId(a.Type), QLatin1Char(a.Id));
        EXPECT_EQ(TGlobalHelper::AppIdToType(QLatin1Char(a.Id)), a.Type);
        EXPECT_EQ(TGlobalHelper::AppTypeToString(a.Type), QLatin1String(a.Name));
    }
    const struct {
        TClassType Type;
        char Id;
        const char *Name;
    } classes[] = {{ctHint, 'H', "Hint"}, {ctInfo, 'I', "Info"}, {ctWarn, 'W', "Warn"}, {ctError, 'E', "Error"}};
    for (const auto &c : classes) {
        EXPECT_EQ(TGlobalHelper::ClassTypeToId(c.Type), QLatin1Char(c.Id));
        EXPECT_EQ(TGlobalHelper::ClassIdToType(QLatin1Char(c.Id)), c.Type);
        EXPECT_EQ(TGlobalHelper::ClassToString(c.Type), QLatin1String(c.Name));
        EXPECT_EQ(TGlobalHelper::ClassIdToString(QLatin1Char(c.Id)), QLatin1String(c.Name));
    }
    // A class value outside the table turns into '?', whereas the unknown ids below are refused
    // with an exception.
    EXPECT_EQ(TGlobalHelper::ClassTypeToId(TClassType(7)), QLatin1Char('?'));

    // Ids are case-sensitive: 'h' is refused although 'H' is Hint. '6' is the first digit after
    // the known ones.
    const struct {
        std::function<void()> Call;
        const char *Message;
    } refused[] = {{[] { TGlobalHelper::AppIdToType(QLatin1Char('6')); }, "Unknown debug app id:6"},
                   {[] { TGlobalHelper::AppIdToType(QLatin1Char('a')); }, "Unknown debug app id:a"},
                   {[] { TGlobalHelper::ClassIdToType(QLatin1Char('h')); }, "Unknown debug class id:h"},
                   {[] { TGlobalHelper::ClassIdToString(QLatin1Char('X')); }, "Unknown debug class id:X"}};
    for (const auto &r : refused) {
        try {
            r.Call();
            ADD_FAILURE() << "not refused: " << r.Message;
        } catch (const TGlobalHelperException &e) {
            EXPECT_STREQ(e.what(), r.Message);
        }
    }
}

TEST(GlobalDebugSender, LineFormat)
{
    // A line is app id, class id, module without its leading T, a bar, the message and CR LF:
    // atWinClient, ctInfo, "TDataMain" and "Start" give "2IDataMain|Start". Control characters
    // have to go from the message because a line break inside it would split the line for the
    // reader.
    const struct {
        TAppType App;
        TClassType Class;
        const char *Module;
        QString Msg;
        QByteArray Line;
    } rows[] = {
        {atUndef, ctError, "GlobalDebug", QStringLiteral("Undefined Application registred:x"),
         "0EGlobalDebug|Undefined Application registred:x\r\n"},
        {atWinClient, ctInfo, "TDataMain", QStringLiteral("Start"), "2IDataMain|Start\r\n"},
        {atHLService, ctWarn, "tx", QStringLiteral("m"), "1Wx|m\r\n"},
        // A one-letter module keeps its letter; only a leading T or t goes.
        {atLogger, ctHint, "T", QStringLiteral("m"), "4HT|m\r\n"},
        {atTestApp, ctHint, "XTable", QStringLiteral("m"), "5HXTable|m\r\n"},
        // Every character below 32 goes, wherever it stands; UTF-8 stays.
        {atWinClient, ctError, "TForm\tMain", QStringLiteral("Zeile 1\r\nZeile\x01 2 \u00e4\u20ac"),
         "2EFormMain|Zeile 1Zeile 2 \xc3\xa4\xe2\x82\xac\r\n"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TGlobalDebugSender::BuildLine(r.App, r.Class, QLatin1String(r.Module), r.Msg), r.Line) << r.Module;
}

TEST(GlobalDebugSender, ProgramTypeFromItsFileName)
{
    // The service and client names match in any case, but "mytest.exe" and "utc_sync" stay
    // undefined, so those two compare exactly. An .exe or .dll ending is ignored, while .sh is not
    // and makes "HLService.sh" unknown.
    const struct {
        const char *Name;
        TAppType Type;
    } rows[] = {
        {"Horalog", atWinClient},          {"horalog", atWinClient},          {"Horalog.exe", atWinClient},
        {"HORALOG.EXE", atWinClient},      {"HLService", atHLService},        {"hlservice.EXE", atHLService},
        {"HL2DBService.exe", atHLService}, {"hl2dbservice.exe", atHLService}, {"HL2DBMaintain.dll", atDBMaintain},
        {"HL2Logger.exe", atLogger},       {"MyTest.exe", atTestApp},         {"UTC_Sync", atTestApp},
        {"mytest.exe", atUndef},           {"utc_sync", atUndef},             {"Horalog2", atUndef},
        {"HLService.sh", atUndef},         {"", atUndef},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TGlobalDebugSender::AppTypeOfProgram(QLatin1String(r.Name)), r.Type) << r.Name;
}

TEST(GlobalDebugSender, ProgramStartAnnouncesOnlyAnUndefinedProgram)
{
    // Both instances use this listener, so the single connection counted at the end proves that
    // the known program opened none.
    TLineListener listener(false);
    {
        TDebugSenderInstance own(QStringLiteral("Horalog"), Loopback, listener.Port());
        ASSERT_NE(DebugSender, nullptr);
        EXPECT_EQ(DebugSender->AppType(), atWinClient);
        EXPECT_EQ(DebugSender->ConnectAttempts(), 0);
    }
    EXPECT_EQ(DebugSender, nullptr);
    {
        TDebugSenderInstance other(QStringLiteral("x"), Loopback, listener.Port());
        ASSERT_NE(DebugSender, nullptr);
        EXPECT_EQ(DebugSender->AppType(), atUndef);
        // Follows the announcement made at construction over the same connection; the line break
        // between the words is stripped.
        DebugSender->OutputDebugStr(ctInfo, QStringLiteral("TDataMain"), QStringLiteral("eins\r\nzwei"));
    }
    EXPECT_EQ(DebugSender, nullptr);
    // Leaving the scope destroyed the sender and so ended its connection; waiting for the listener
    // to notice makes sure that both lines have been read before Data() is compared.
    ASSERT_TRUE(listener.WaitFor([&] { return listener.Closed() == 1; }));
    EXPECT_EQ(listener.Connections(), 1);
    EXPECT_EQ(listener.Data(), QByteArray("0EGlobalDebug|Undefined Application registred:x\r\n"
                                          "0IDataMain|einszwei\r\n"));
}

TEST(GlobalDebugSender, ALostConnectionIsDroppedAndNotRetriedWithinTheInterval)
{
    TLineListener listener(true);
    // A clock in milliseconds that the sender reads through the lambda, so the test can pass the
    // 5000 ms interval without sleeping.
    qint64 now = 1000;
    TGlobalDebugSender sender(atWinClient, Loopback, listener.Port(), 5000, [&] { return now; });
    sender.OutputDebugStr(ctInfo, QStringLiteral("TTest"), QStringLiteral("first"));
    // The listener must have closed its end before the loop, or the writes would not meet a broken
    // connection.
    ASSERT_TRUE(listener.WaitFor([&] { return listener.Closed() == 1; }));
    for (int i = 0; i < 1000; ++i)
        sender.OutputDebugStr(ctInfo, QStringLiteral("TTest"), QStringLiteral("line %1").arg(i));
    EXPECT_EQ(sender.ConnectAttempts(), 1);
    EXPECT_EQ(listener.Connections(), 1);
    // The broken connection was let go: after the interval a line connects anew.
    now += 5001;
    sender.OutputDebugStr(ctInfo, QStringLiteral("TTest"), QStringLiteral("again"));
    EXPECT_EQ(sender.ConnectAttempts(), 2);
    // The connect can succeed before the listener's thread has accepted, so the count is waited
    // for.
    EXPECT_TRUE(listener.WaitFor([&] { return listener.Connections() == 2; }));
}

TEST(GlobalDebugSender, WithoutListenerOneAttemptPerInterval)
{
    const quint16 port = UnusedPort();
    qint64 now = 0;
    TGlobalDebugSender sender(atHLService, Loopback, port, 5000, [&] { return now; });
    for (int i = 0; i < 100; ++i)
        sender.OutputDebugStr(ctWarn, QStringLiteral("TX"), QStringLiteral("lost"));
    EXPECT_EQ(sender.ConnectAttempts(), 1);
    EXPECT_FALSE(sender.LastOpenErrMsg().isEmpty());
    now = 5000; // not more than the interval yet
    sender.OutputDebugStr(ctWarn, QStringLiteral("TX"), QStringLiteral("lost"));
    EXPECT_EQ(sender.ConnectAttempts(), 1);
    now = 5001;
    // 5001 ms after the attempt at 0 the first of these lines tries again; the second falls into
    // the new interval and does not, which makes two attempts in total.
    sender.OutputDebugStr(ctWarn, QStringLiteral("TX"), QStringLiteral("lost"));
    sender.OutputDebugStr(ctWarn, QStringLiteral("TX"), QStringLiteral("lost"));
    EXPECT_EQ(sender.ConnectAttempts(), 2);

    // A logger that starts later gets the lines once the next interval has passed.
    TLineListener listener(false, port);
    // The clock still stands at 5001, the time of the last attempt, so even a listener that is now
    // there is not contacted.
    sender.OutputDebugStr(ctWarn, QStringLiteral("TX"), QStringLiteral("still lost"));
    EXPECT_EQ(listener.Connections(), 0);
    // 10002 - 5001 = 5001, just more than the interval.
    now = 10002;
    sender.OutputDebugStr(ctWarn, QStringLiteral("TX"), QStringLiteral("arrives"));
    EXPECT_EQ(sender.ConnectAttempts(), 3);
    // The exact comparison also shows that the lines lost earlier are not kept and sent later.
    EXPECT_TRUE(listener.WaitFor([&] { return listener.Data() == "1WX|arrives\r\n"; })) << listener.Data().constData();
}
