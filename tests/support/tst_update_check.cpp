// The update check TCheck4Updates against an HTTPS server on loopback, with a
// stand-in program file in a temporary folder.

#include "CStuffTestSupport.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "TestSupport.h"
#include "uCheck4Updates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace {

// The server routes these two paths; the page path also appears in the logged search address, and
// the patch path is asked for only after a higher release.
const QByteArray PagePath = "/Software/UpdateCheckers/Tessaro.html";
const QByteArray PatchPath = "/Software/Tessaro_Patch.exe";
// Each failed check is expected to leave exactly one log line and one diagnostic line starting
// with this prefix.
const QString ErrorPrefix = QStringLiteral("Fout tijdens Check4Update: ");

// Filler with no executable header; byte i is (i*13 + i/509) & 0xFF, e.g. i=1 gives 13 and i=509
// gives 6618 & 0xFF = 218, so the bytes do not repeat every 256 as i*13 alone would.
QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 509) & 0xFF);
    return bytes;
}

// A program file for the running system: its first bytes, then filler.
QByteArray programBytes(qint64 size) {
#ifdef Q_OS_WIN
    const QByteArray magic("MZ");
#else
    // The literal is split because a hex escape takes every following hex digit, and "\x7FELF"
    // would pull E and F into the escape.
    const QByteArray magic("\x7F"
                           "ELF");
#endif
    // size must be at least the header's length; the result is exactly size bytes.
    return magic + pattern(size - magic.size());
}

// Bitwise CRC-32 with the reflected polynomial that the gzip trailer uses; 0u - (crc & 1u) is all
// ones when the bit shifted out is 1 and zero otherwise, so the polynomial is XORed in only then.
quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the lowest bytes of value, least significant first.
void appendLe(QByteArray &out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A well-formed gzip stream of bytes (under 64 KiB) in one stored block.
QByteArray gzip(const QByteArray &bytes) {
    QByteArray out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    // The block's length and its ones' complement follow, two bytes each, e.g. 40000 bytes give
    // 0x9C40 and 0x63BF, which is why the input must stay under 64 KiB.
    out += char(0x01);
    appendLe(out, quint32(bytes.size()), 2);
    appendLe(out, quint32(~bytes.size() & 0xFFFF), 2);
    out += bytes;
    // The trailer: CRC-32 of the uncompressed bytes, then their count, four bytes each,
    // little-endian.
    appendLe(out, crc32(bytes), 4);
    appendLe(out, quint32(bytes.size()), 4);
    return out;
}

// A port on loopback where nobody listens.
quint16 closedPort() {
    // The server is destroyed on return, so the port it was given is left with no listener, and a
    // connection to it is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// One answer of the test server.
struct Route {
    // The defaults give a plain 200 reply with an empty body and its own length;
    // Q_DECLARE_METATYPE needs this default constructor.
    Route(int status = 200, const QByteArray &body = {}, qint64 declaredLength = -1,
          const QByteArray &encoding = {}, bool hold = false)
        : status(status)
        , body(body)
        , declaredLength(declaredLength)
        , encoding(encoding)
        , hold(hold) {}
    int status = 200;
    QByteArray body;
    // Content-Length sent; -1: the body's size, -2: none (the connection's
    // end closes the body). A larger value with the connection closed after
    // the body makes a download cut short.
    qint64 declaredLength = -1;
    QByteArray encoding; // Content-Encoding sent, if any
    // Together with a declaredLength larger than the body, the client waits for bytes that never
    // come.
    bool hold = false;   // the connection stays open after the body
};

// HTTPS on 127.0.0.1 with the loopback test certificate: every GET is
// answered from the route table (404 for an unknown path), then the
// connection is closed.
class HttpsServer : public QObject {
public:
    // Peer verification is off because only the client checks certificates; the port is picked by
    // the system and read back through port().
    HttpsServer(const QSslCertificate &certificate, const QSslKey &key) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(configuration);
        // QSslServer signals pendingConnectionAvailable only once the TLS handshake is done, so a
        // refused handshake never reaches accept and records no request.
        connect(&FServer, &QTcpServer::pendingConnectionAvailable, this, &HttpsServer::accept);
        FServer.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return FServer.serverPort(); }
    void setRoute(const QByteArray &path, const Route &route) { FRoutes.insert(path, route); }
    void reset() {
        FRoutes.clear();
        FRequests.clear();
        FHeads.clear();
    }
    // Paths asked for, in order.
    const QList<QByteArray> &requests() const { return FRequests; }
    // The request heads, in the same order.
    const QList<QByteArray> &heads() const { return FHeads; }

private:
    void accept() {
        // Drains every pending socket; each gets its own request buffer, held by a shared pointer
        // so it lives on across readyRead calls.
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            // The socket deletes itself once closed, whichever side ends the connection.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
                *request += socket->readAll();
                // Only the request head is awaited, since a GET carries no body, and the blank
                // line may arrive over several reads.
                if (request->contains("\r\n\r\n"))
                    answer(socket, *request);
            });
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &request) {
        // The path is the second word of the request line, e.g. "GET /Software/Tessaro_Patch.exe
        // HTTP/1.1"; value(1) yields an empty path for a line with fewer words.
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray path = words.value(1);
        // Recorded before the route lookup, so unknown paths show up in requests() too.
        FRequests.append(path);
        FHeads.append(request.left(request.indexOf("\r\n\r\n")));
        const Route route = FRoutes.value(path, Route{404, "Not Found", -1});
        // -1 becomes the body's size; -2 stays negative, so no Content-Length header is written.
        const qint64 length = route.declaredLength == -1 ? route.body.size() : route.declaredLength;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " Test\r\n";
        reply += "Content-Type: application/octet-stream\r\n";
        if (length >= 0)
            reply += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (!route.encoding.isEmpty())
            reply += "Content-Encoding: " + route.encoding + "\r\n";
        // Every reply says Connection: close, so with declaredLength -2 the body ends only when
        // the connection does.
        reply += "Connection: close\r\n\r\n";
        reply += route.body;
        // The body is written whole even when the declared length is larger, so a cut-short
        // download is a body shorter than its header says.
        socket->write(reply);
        // disconnectFromHost closes only after the data already written has gone out.
        if (!route.hold)
            socket->disconnectFromHost();
    }

    QSslServer FServer;
    QHash<QByteArray, Route> FRoutes;
    QList<QByteArray> FRequests;
    QList<QByteArray> FHeads;
};

// Accepts connections and never says a word.
class SilentServer : public QTcpServer {
public:
    // Connections are kept and never read or written, so a client gets a TCP connection but no TLS
    // handshake or reply.
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                FSockets.emplace_back(socket);
        });
        listen(QHostAddress::LocalHost);
    }

private:
    // Owned here, so the connections stay open as long as the server exists and close with it.
    std::vector<std::unique_ptr<QTcpSocket>> FSockets;
};

// One call of the result routine: whether an update was made ready, and the remote release as
// reported.
struct Call {
    bool update;
    QString remote;
};

} // namespace

// Lets Route serve as a QTest data column.
Q_DECLARE_METATYPE(Route)

class TstUpdateCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void checkOutcome_data();
    void checkOutcome();
    void unansweredSite_data();
    void unansweredSite();
    void untrustedSiteIsRefused();
    void newFileCannotBeCreated();
    void failedFinalMoveIsLogged();
    void goneReceiverIsNotCalled();
    void programEndCancelsTheCheck();
    // Last, as it ends the application's loop.
    void mainLoopEndCancelsTheCheck();

private:
    // Starts the check and waits until its task has ended and the queued
    // main-thread work has run.
    void check(const QString &localRelease);
    void serveRelease(const QByteArray &page, int status = 200);
    QStringList logLines(const QString &start) const;
    QString program() const { return FBin + QStringLiteral("/Tessaro.exe"); }
    QStringList binEntries() const;

    std::unique_ptr<TestEnvironment> FEnv;
    // Published through the global dmCStuff for the code under test, whose log lines logLines
    // reads back.
    std::unique_ptr<TdmCStuff> FCStuff;
    std::unique_ptr<HttpsServer> FServer;
    std::unique_ptr<DiagnosticCapture> FDiagnostics;
    QSslCertificate FCertificate;
    // A fresh temporary folder for each test function, with bin and log below it.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FBin;
    // Context object of OnUpdateResult; goneReceiverIsNotCalled destroys it while a check runs.
    std::unique_ptr<QObject> FReceiver;
    QList<Call> FCalls;
    // The two contents tell, after a check, which release sits under which file name.
    const QByteArray FRunning = "running release 2.0.0";
    const QByteArray FEarlier = "earlier release 1.0.0";
};

void TstUpdateCheck::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    // Both the test server and the check need TLS.
    QVERIFY(QSslSocket::supportsSsl());
    const QString certs = QStringLiteral(TESSARO_TEST_CERTS);
    FCertificate = QSslCertificate(readFile(certs + QStringLiteral("/loopback-cert.pem")), QSsl::Pem);
    const QSslKey key(readFile(certs + QStringLiteral("/loopback-key.pem")), QSsl::Rsa, QSsl::Pem);
    QVERIFY(!FCertificate.isNull());
    QVERIFY(!key.isNull());
    // One server serves the whole run; init clears its routes and records before each test.
    FServer = std::make_unique<HttpsServer>(FCertificate, key);
    QVERIFY(FServer->port() != 0);
    FCStuff = std::make_unique<TdmCStuff>();
    // Set before any check runs, and cleared in cleanupTestCase before the object is destroyed.
    dmCStuff = FCStuff.get();
    FDiagnostics = std::make_unique<DiagnosticCapture>();
}

void TstUpdateCheck::cleanupTestCase() {
    FDiagnostics.reset();
    // dmCStuff is cleared before its object goes away, so the global never points at a destroyed
    // object.
    dmCStuff = nullptr;
    FCStuff.reset();
    TCheck4Updates::SetProgramFile(QString());
    TCheck4Updates::SetTrustedCertificates({});
}

void TstUpdateCheck::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FBin = FDir->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(FBin));
    QVERIFY(QDir().mkpath(FDir->path() + QStringLiteral("/log")));
    writeFile(program(), FRunning);
    // Owner execute is set so the updated case can check that the new program keeps it.
    QVERIFY(QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadGroup | QFile::ExeGroup));
    // An earlier .old is present, so a successful update must replace it with the running release.
    writeFile(program() + QStringLiteral(".old"), FEarlier);
    TCheck4Updates::SetProgramFile(program());
    // Trusts the loopback certificate; untrustedSiteIsRefused clears this again.
    TCheck4Updates::SetTrustedCertificates({FCertificate});
    ImplementationSettings::setValue(ImplementationSettings::MakerWebHost,
                                     QStringLiteral("127.0.0.1:%1").arg(FServer->port()));
    FCStuff->SetLogListFileName(FDir->path() + QStringLiteral("/log"), QStringLiteral("Tessaro"));
    FServer->reset();
    FDiagnostics->clear();
    FCalls.clear();
    FReceiver = std::make_unique<QObject>();
    // Every result is recorded, and each must arrive on the main thread.
    TCheck4Updates::OnUpdateResult = {FReceiver.get(), [this](bool update, const QString &remote) {
                                          QVERIFY(QThread::currentThread() == qApp->thread());
                                          FCalls.append({update, remote});
                                      }};
}

void TstUpdateCheck::cleanup() {
    // Waits for any check still running, so none writes into the folder deleted below.
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 30000);
    // Undoes the refusal left by the two cancel tests, so later checks can start.
    TCheck4Updates::AllowChecksAgain();
    TCheck4Updates::OnUpdateResult = {};
    // Puts back the limits the other tests run with, after unansweredSite lowered both to 500.
    TCheck4Updates::SetTimeLimits(30000, 900000);
    // Back to the plain host that initTestCase of the program's help test also uses, without this
    // run's port.
    ImplementationSettings::setValue(ImplementationSettings::MakerWebHost, QStringLiteral("127.0.0.1"));
    FReceiver.reset();
    FDir.reset();
}

void TstUpdateCheck::check(const QString &localRelease) {
    TCheck4Updates::Check4Update(localRelease, QStringLiteral("Tessaro"));
    // An idle pool means the task has ended; sendPostedEvents then delivers what it queued for the
    // main thread before the asserts read FCalls.
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 30000);
    QCoreApplication::sendPostedEvents();
}

void TstUpdateCheck::serveRelease(const QByteArray &page, int status) {
    // Length -1: the page is sent with its own size.
    FServer->setRoute(PagePath, Route{status, page, -1});
}

QStringList TstUpdateCheck::logLines(const QString &start) const {
    QStringList out;
    // When LogList holds no list the result is empty.
    for (const QString &line : FCStuff->LogList().value_or(QStringList()))
        if (line.startsWith(start))
            out.append(line);
    return out;
}

QStringList TstUpdateCheck::binEntries() const {
    // Hidden files are included, so leftovers with a leading dot are seen too; sorting by name
    // gives the comparisons a fixed order.
    return QDir(FBin).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ---------------------------------------------------------------------------

enum class Outcome { Current, Updated, Failed };

// Every row is checked against the local release 2.0.0; Outcome is kept as int in its column.
void TstUpdateCheck::checkOutcome_data() {
    QTest::addColumn<int>("pageStatus");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Route>("patch");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("remote");

    // 300000 bytes is too large for gzip(), so the gzip rows use a 40000-byte program.
    const QByteArray program = programBytes(300000);
    const Route patch{200, program, -1};
    const QByteArray packed = gzip(programBytes(40000));
    const auto current = int(Outcome::Current);
    const auto updated = int(Outcome::Updated);
    const auto failed = int(Outcome::Failed);
    // Higher than 2.0.0, so each patch row gets as far as asking for the patch.
    const QByteArray higher("Versie:2.0.1");

    // The release page.
    QTest::newRow("same release") << 200 << QByteArray("Versie:2.0.0") << patch << current << "2.0.0";
    QTest::newRow("newer release") << 200 << higher << patch << updated << "2.0.1";
    // 10 is above 2 as a number, though "10" sorts before "2" as text.
    QTest::newRow("parts compare as numbers")
        << 200 << QByteArray("Versie:10.0.0") << patch << updated << "10.0.0";
    QTest::newRow("a further part is higher")
        << 200 << QByteArray("Versie:2.0.0.1") << patch << updated << "2.0.0.1";
    // 2.0 equals 2.0.0, so no update, and the remote is reported as sent, "2.0".
    QTest::newRow("a missing part counts as 0")
        << 200 << QByteArray("Versie:2.0") << patch << current << "2.0";
    // A lower remote release counts as a failure, not as current.
    QTest::newRow("older release") << 200 << QByteArray("Versie:1.9.9") << patch << failed << "";
    QTest::newRow("older by number") << 200 << QByteArray("Versie:1.10.0") << patch << failed << "";
    QTest::newRow("empty page") << 200 << QByteArray() << patch << failed << "";
    QTest::newRow("html error page") << 200
                                     << QByteArray("<html><head><title>Error</title></head>"
                                                   "<body>Service: unavailable</body></html>")
                                     << patch << failed << "";
    // Blanks, carriage return and line feed are trimmed, leaving "2.0.0" as the remote.
    QTest::newRow("blanks and line break around the release")
        << 200 << QByteArray("Versie:  2.0.0 \r\n") << patch << current << "2.0.0";
    QTest::newRow("control characters around the release")
        << 200 << QByteArray("Versie:\t2.0.0\x01\n") << patch << current << "2.0.0";
    // With no colon, the trimmed body is taken as the release.
    QTest::newRow("no colon: the whole body") << 200 << QByteArray(" 2.0.0\n") << patch << current << "2.0.0";
    // Everything after the first colon, "2.0.1:b", is taken as the release and is not one.
    QTest::newRow("only the first colon splits")
        << 200 << QByteArray("Versie: 2.0.1:b") << patch << failed << "";
    QTest::newRow("letters are no release") << 200 << QByteArray("Versie:2.0.1A") << patch << failed << "";
    // A 404 fails even though the body holds a higher release.
    QTest::newRow("release page not found") << 404 << higher << patch << failed << "";

    // The patch.
    QTest::newRow("patch not found") << 200 << higher << Route{404, "Not Found", -1} << failed << "";
    QTest::newRow("patch empty") << 200 << higher << Route{200, "", -1} << failed << "";
    // The header promises 300000 bytes; only 20000 are sent before the close.
    QTest::newRow("patch cut short, wrong length")
        << 200 << higher << Route{200, program.left(20000), 300000} << failed << "";
    // No length is declared, so the close ends the body after 20000 of the program's bytes.
    QTest::newRow("patch cut short without length")
        << 200 << higher << Route{200, program.left(20000), -2} << failed << "";
    // Half a gzip stream under a length header that matches the whole stream.
    QTest::newRow("gzip patch cut short")
        << 200 << higher << Route{200, packed.left(packed.size() / 2), packed.size(), "gzip"} << failed << "";
    QTest::newRow("gzip patch without length")
        << 200 << higher << Route{200, packed, -2, "gzip"} << failed << "";
    // Even a whole, well-formed gzip body is expected to fail; the updated case checks that the
    // patch is asked for with identity encoding.
    QTest::newRow("gzip patch whole") << 200 << higher << Route{200, packed, -1, "gzip"} << failed << "";
    // The right size, but without the executable header programBytes puts first.
    QTest::newRow("patch is not a program")
        << 200 << higher << Route{200, pattern(300000), -1} << failed << "";
}

void TstUpdateCheck::checkOutcome() {
    QFETCH(int, pageStatus);
    QFETCH(QByteArray, page);
    QFETCH(Route, patch);
    QFETCH(int, outcome);
    QFETCH(QString, remote);
    serveRelease(page, pageStatus);
    FServer->setRoute(PatchPath, patch);

    check(QStringLiteral("2.0.0"));

    const QStringList diagnostics = FDiagnostics->lines();
    // The logged search address must hold the server's port and the page path; on failure all
    // diagnostic lines are printed.
    QVERIFY2(diagnostics.contains(QStringLiteral("Zoek naar update via : https://127.0.0.1:%1%2")
                                      .arg(FServer->port())
                                      .arg(QString::fromLatin1(PagePath))),
             qPrintable(diagnostics.join(u'\n')));
    const QStringList errors = logLines(ErrorPrefix);
    const QStringList ready = logLines(QStringLiteral("Update is ready for use @ "));
    // Nothing half-done is ever left beside the program.
    QVERIFY2(!binEntries().contains(QStringLiteral("Tessaro.exe.New")), qPrintable(binEntries().join(u' ')));

    switch (Outcome(outcome)) {
    case Outcome::Current:
        // Current: one call with no update, only the page fetched, no error, and both files
        // untouched.
        QCOMPARE(FCalls.size(), 1);
        QCOMPARE(FCalls[0].update, false);
        QCOMPARE(FCalls[0].remote, remote);
        QVERIFY(diagnostics.contains(QStringLiteral("Remote: %1 - > Lokaal: 2.0.0").arg(remote)));
        QCOMPARE(FServer->requests(), QList<QByteArray>{PagePath});
        QVERIFY(errors.isEmpty());
        QVERIFY(ready.isEmpty());
        QCOMPARE(readFile(program()), FRunning);
        QCOMPARE(readFile(program() + QStringLiteral(".old")), FEarlier);
        break;
    case Outcome::Updated:
        // Updated: one call with the remote release, and both the page and the patch fetched, in
        // that order.
        QCOMPARE(FCalls.size(), 1);
        QCOMPARE(FCalls[0].update, true);
        QCOMPARE(FCalls[0].remote, remote);
        QCOMPARE(FServer->requests(), (QList<QByteArray>{PagePath, PatchPath}));
        // The patch is asked for as sent, never compressed.
        QVERIFY2(FServer->heads()[1].toLower().contains("\r\naccept-encoding: identity"),
                 FServer->heads()[1].constData());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(ready.size(), 1);
        QVERIFY(diagnostics.contains(QStringLiteral("Update is ready for use")));
        // The patch runs at the next start; the earlier .old made way for
        // the release that was running.
        QCOMPARE(readFile(program()), patch.body);
        QCOMPARE(readFile(program() + QStringLiteral(".old")), FRunning);
        // The new program keeps the owner's execute permission.
        QVERIFY(QFileInfo(program()).permissions() & QFile::ExeOwner);
        // Only the program and its .old remain, so no temporary file is left behind.
        QCOMPARE(binEntries(),
                 (QStringList{QStringLiteral("Tessaro.exe"), QStringLiteral("Tessaro.exe.old")}));
        break;
    case Outcome::Failed:
        // Failed: no result call, and exactly one error line in the log.
        QVERIFY(FCalls.isEmpty());
        QCOMPARE(errors.size(), 1);
        // Only a higher release number leads to the patch.
        if (page != "Versie:2.0.1" || pageStatus != 200)
            QCOMPARE(FServer->requests(), QList<QByteArray>{PagePath});
        QVERIFY(ready.isEmpty());
        QVERIFY(std::any_of(diagnostics.cbegin(), diagnostics.cend(),
                            [](const QString &line) { return line.startsWith(ErrorPrefix); }));
        // Both files hold what init wrote, so a failure never moves the running release.
        QCOMPARE(readFile(program()), FRunning);
        QCOMPARE(readFile(program() + QStringLiteral(".old")), FEarlier);
        QCOMPARE(binEntries(),
                 (QStringList{QStringLiteral("Tessaro.exe"), QStringLiteral("Tessaro.exe.old")}));
        break;
    }
}

void TstUpdateCheck::unansweredSite_data() {
    QTest::addColumn<bool>("silent");
    // A refused connection, from closedPort.
    QTest::newRow("nobody listens") << false;
    // A connection that is accepted but never answered, which only the time limits end.
    QTest::newRow("host never answers") << true;
}

void TstUpdateCheck::unansweredSite() {
    QFETCH(bool, silent);
    SilentServer silentServer;
    // The silent server is made for both rows but only used by the second.
    const quint16 port = silent ? silentServer.serverPort() : closedPort();
    ImplementationSettings::setValue(ImplementationSettings::MakerWebHost,
                                     QStringLiteral("127.0.0.1:%1").arg(port));
    // Limits of 500 end the silent case quickly; cleanup puts back the usual values.
    TCheck4Updates::SetTimeLimits(500, 500);

    check(QStringLiteral("2.0.0"));

    QCOMPARE(logLines(ErrorPrefix).size(), 1);
    QVERIFY(FCalls.isEmpty());
    QCOMPARE(readFile(program()), FRunning);
    QCOMPARE(binEntries(), (QStringList{QStringLiteral("Tessaro.exe"), QStringLiteral("Tessaro.exe.old")}));
}

void TstUpdateCheck::untrustedSiteIsRefused() {
    // Only the system's store: the test certificate is not in it.
    TCheck4Updates::SetTrustedCertificates({});
    serveRelease("Versie:2.0.1");
    FServer->setRoute(PatchPath, Route{200, programBytes(1000), -1});

    check(QStringLiteral("2.0.0"));

    QCOMPARE(logLines(ErrorPrefix).size(), 1);
    QVERIFY(FCalls.isEmpty());
    // No request is recorded: the handshake fails before any GET.
    QVERIFY(FServer->requests().isEmpty());
    QCOMPARE(readFile(program()), FRunning);
}

void TstUpdateCheck::newFileCannotBeCreated() {
    // A program path in a folder that does not exist, so no file can be made beside it.
    const QString missing = FDir->path() + QStringLiteral("/missing/Tessaro.exe");
    TCheck4Updates::SetProgramFile(missing);
    serveRelease("Versie:2.0.1");
    FServer->setRoute(PatchPath, Route{200, programBytes(1000), -1});

    check(QStringLiteral("2.0.0"));

    const QStringList errors = logLines(ErrorPrefix);
    QCOMPARE(errors.size(), 1);
    // The error names the .New file beside the program path.
    QVERIFY2(errors[0].contains(missing + QStringLiteral(".New")), qPrintable(errors[0]));
    QVERIFY(FCalls.isEmpty());
    // The patch is never asked for, so the .New file must be made before the download.
    QVERIFY(!FServer->requests().contains(PatchPath));
}

void TstUpdateCheck::failedFinalMoveIsLogged() {
    serveRelease("Versie:2.0.1");
    FServer->setRoute(PatchPath, Route{200, programBytes(1000), -1});
    // The slot is told before the files are moved: take the new file away
    // then, so that its move fails.
    TCheck4Updates::OnUpdateResult.Routine = [this](bool update, const QString &remote) {
        FCalls.append({update, remote});
        // A failing QVERIFY here returns only from the routine, not from the test.
        QVERIFY(QFile::remove(program() + QStringLiteral(".New")));
    };

    check(QStringLiteral("2.0.0"));

    QCOMPARE(FCalls.size(), 1);
    QCOMPARE(logLines(QStringLiteral("Update is ready for use @ ")).size(), 1);
    const QStringList failed = logLines(QStringLiteral("Rename file failed.Error: "));
    QCOMPARE(failed.size(), 1);
    // The logged error carries errno ENOENT, the file being gone.
    QVERIFY2(failed[0].startsWith(QStringLiteral("Rename file failed.Error: %1 @ ").arg(ENOENT)),
             qPrintable(failed[0]));
    // The running release stays under its .old name.
    QCOMPARE(readFile(program() + QStringLiteral(".old")), FRunning);
    QVERIFY(!QFile::exists(program()));
}

void TstUpdateCheck::goneReceiverIsNotCalled() {
    serveRelease("Versie:2.0.1");
    const QByteArray patch = programBytes(1000);
    FServer->setRoute(PatchPath, Route{200, patch, -1});

    // Started directly rather than through check(), so the receiver can be destroyed while the
    // task runs.
    TCheck4Updates::Check4Update(QStringLiteral("2.0.0"), QStringLiteral("Tessaro"));
    // The window closes while the check runs.
    FReceiver.reset();
    // The same wait as in check(), now without a receiver.
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 30000);
    QCoreApplication::sendPostedEvents();

    // With the receiver gone the result routine is never called.
    QVERIFY(FCalls.isEmpty());
    // The new release is put in place all the same.
    QCOMPARE(readFile(program()), patch);
    QCOMPARE(readFile(program() + QStringLiteral(".old")), FRunning);
}

void TstUpdateCheck::programEndCancelsTheCheck() {
    serveRelease("Versie:2.0.1");
    // The patch stops after its first bytes; the time limits are the
    // defaults, so only the cancel can end the check soon.
    FServer->setRoute(PatchPath, Route{200, programBytes(20000), 300000, {}, true});

    TCheck4Updates::Check4Update(QStringLiteral("2.0.0"), QStringLiteral("Tessaro"));
    // Waits until the patch download has begun, so Cancel strikes in the middle of the stalled
    // body.
    QTRY_VERIFY(FServer->requests().contains(PatchPath));
    TCheck4Updates::Cancel();
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCoreApplication::sendPostedEvents();

    // The cancel surfaces as the usual error line with the cancel's message.
    QVERIFY2(FDiagnostics->lines().contains(ErrorPrefix + QStringLiteral("[ENetHTTPClientException] Check "
                                                                         "cancelled: the program ends")),
             qPrintable(FDiagnostics->lines().join(u'\n')));
    QVERIFY(FCalls.isEmpty());
    QCOMPARE(readFile(program()), FRunning);
    QCOMPARE(binEntries(), (QStringList{QStringLiteral("Tessaro.exe"), QStringLiteral("Tessaro.exe.old")}));

    // No check starts after the end.
    TCheck4Updates::Check4Update(QStringLiteral("2.0.0"), QStringLiteral("Tessaro"));
    // A check asked for after Cancel only logs that it will not run.
    QTRY_VERIFY(FDiagnostics->lines().contains(QStringLiteral("Check4Update: the program ends, no check")));
    // No new request reaches the server, not even for the page.
    QCOMPARE(FServer->requests(), (QList<QByteArray>{PagePath, PatchPath}));
}

void TstUpdateCheck::mainLoopEndCancelsTheCheck() {
    serveRelease("Versie:2.0.1");
    // The same stalled patch as in programEndCancelsTheCheck.
    FServer->setRoute(PatchPath, Route{200, programBytes(20000), 300000, {}, true});

    TCheck4Updates::Check4Update(QStringLiteral("2.0.0"), QStringLiteral("Tessaro"));
    QTRY_VERIFY(FServer->requests().contains(PatchPath));
    // The settings dialog's way out: the main loop ends.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // exec runs until the exit posted above; its end is what must stop the check.
    QCoreApplication::exec();
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // The loop's end yields the same cancel message as Cancel.
    QVERIFY2(FDiagnostics->lines().contains(ErrorPrefix + QStringLiteral("[ENetHTTPClientException] Check "
                                                                         "cancelled: the program ends")),
             qPrintable(FDiagnostics->lines().join(u'\n')));
    // The stalled download leaves the running program untouched.
    QCOMPARE(readFile(program()), FRunning);
}

QTEST_MAIN(TstUpdateCheck)
#include "tst_update_check.moc"
