// The common utilities of TdmCStuff.

#include "CStuffTestSupport.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>

namespace {

// A server stream that does not know its size: counts the reads it serves
// and can fail a read.
class CountingStream : public QIODevice {
public:
    // failAtRead counts reads from one, because FReads is raised before the check. With failAtRead
    // 2, the first read delivers data and the second fails. The default -1 never matches a count,
    // so such a stream never fails.
    explicit CountingStream(QByteArray data, int failAtRead = -1)
        : FData(std::move(data))
        , FFailAtRead(failAtRead) {}
    // The stream is sequential, so a copier cannot learn the length from size(). It has to keep
    // reading until the data runs out.
    bool isSequential() const override { return true; }
    // The count includes every call to readData: the failing one and any final read that returns
    // zero bytes.
    int reads() const { return FReads; }

protected:
    // Each call serves at most maxSize bytes from the current position. Once the data is used up
    // it returns 0, and on the chosen read it returns -1 with an error string.
    qint64 readData(char *data, qint64 maxSize) override {
        ++FReads;
        if (FReads == FFailAtRead) {
            // The error string is what the copier is expected to copy into its diagnostic line.
            // streamCopyReadErrorIsLogged checks for this text.
            setErrorString(QStringLiteral("verbinding verbroken"));
            return -1;
        }
        // The count is clamped to the bytes still unread, so at the end it is 0 and memcpy copies
        // nothing.
        const qint64 count = qMin(maxSize, qint64(FData.size()) - FPosition);
        memcpy(data, FData.constData() + FPosition, size_t(count));
        FPosition += count;
        return count;
    }
    // The stream is a read-only source, so every write is refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The whole content is held in memory; FPosition marks how much of it has already been served.
    QByteArray FData;
    int FFailAtRead;
    qint64 FPosition = 0;
    int FReads = 0;
};

// Builds deterministic test bytes in which a misplaced chunk shows up. (i * 7) & 0xFF alone
// repeats every 256 bytes, and adding i / 251 breaks that period. For example, i = 1 gives 7, and
// i = 251 gives (1757 + 1) & 0xFF = 222.
QByteArray pattern(qint64 size) {
    // Leaving the bytes uninitialized is fine because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A port on loopback where nobody listens.
quint16 closedPort() {
    // The server listens on any free loopback port and is destroyed on return. The returned port
    // therefore has nobody listening, and connections to it are refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// Tests TdmCStuff through one shared instance: text helpers, stream copies, build and identity
// data, running programs, folders, and HTTP calls. The HTTP calls go to a local QHttpServer whose
// answer is set per test with serve(), and FRequests counts the requests that reach it.
class TstCStuffUtilities : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Runs after every test function. It puts the HTTP time limit back so that the short limit set
    // in httpTimeLimit does not slow or break later tests.
    void cleanup();

    void hashPasswRfc1321_data();
    void hashPasswRfc1321();
    void enDeCryptIsItsOwnInverse_data();
    void enDeCryptIsItsOwnInverse();
    void validString_data();
    void validString();
    void isEmailValid_data();
    void isEmailValid();
    void splitTekst2maal8_data();
    void splitTekst2maal8();

    void streamCopyInChunks_data();
    void streamCopyInChunks();
    void streamCopyReadErrorIsLogged();
    void fileStreamReceivesWhatWasRead();
    void fileStreamCopy();
    void streamCopyWithoutStreamIsLogged();

    void buildInfo();
    void generateGuid();
    void getIP();
    void getUserName();
    void executeAndWaitWaits();
    void executeAndWaitKeepsEventsFlowing();
    void executeAndWaitCannotStart_data();
    void executeAndWaitCannotStart();
    void getSubDirectories();
    void getSubDirectoriesOfMissingFolder();
    void deleteFiles();

    void getPublicIP_data();
    void getPublicIP();
    void getPublicIPFollowsRedirect();
    void getPublicIPWithoutServer();
    void hasInternet_data();
    void hasInternet();
    void httpTimeLimit();
    void getNuvoName_data();
    void getNuvoName();
    void getNuvoNameFailures();
    void getNuvoNameAddress_data();
    void getNuvoNameAddress();

private:
    // Sets the status, body and MIME type of the local server's next answers and resets the
    // request counter. Call it before the code under test sends its request.
    void serve(int status, const QByteArray &body, const QByteArray &mimeType = "text/html");

    // Created once in initTestCase and kept for the whole run.
    std::unique_ptr<TestEnvironment> FEnv;
    // One instance serves every test, so the calls under test must not depend on state left by
    // earlier tests.
    TdmCStuff FCStuff;
    QHttpServer FServer;
    // Stays 0 until initTestCase has made the server listen. The tests build their lookup and
    // probe addresses from it.
    quint16 FPort = 0;
    // What the local server answers.
    int FStatus = 200;
    // The answer body is sent as given, with FMimeType as its content type; getNuvoName varies the
    // charset through it.
    QByteArray FBody;
    QByteArray FMimeType;
    // Counts requests answered on either route. serve() resets it, so each test can check exactly
    // how many requests one call made: one, or zero for a rejected address.
    int FRequests = 0;
};

void TstCStuffUtilities::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    // The lambda reads the members only when a request arrives. A later serve() call therefore
    // changes the answer without routing again.
    const auto answer = [this] {
        ++FRequests;
        return QHttpServerResponse(FMimeType, FBody, QHttpServerResponder::StatusCode(FStatus));
    };
    // Both routes give the same counted answer. A request for any other path does not go through
    // the lambda and is not counted.
    FServer.route(QStringLiteral("/"), answer);
    FServer.route(QStringLiteral("/home.fcgi"), answer);
    // listen() returns 0 when it cannot bind, which the QVERIFY below turns into a failure of the
    // whole run.
    FPort = FServer.listen(QHostAddress::LocalHost);
    QVERIFY(FPort != 0);
    // The IP lookup host and port and the probe site all point at the local server, so the HTTP
    // tests never leave the machine. Tests that point a setting elsewhere set it back to FPort
    // afterwards.
    ImplementationSettings::setValue(ImplementationSettings::IpLookupHost, QStringLiteral("127.0.0.1"));
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QString::number(FPort));
    ImplementationSettings::setValue(ImplementationSettings::ProbeSite,
                                     QStringLiteral("127.0.0.1:") + QString::number(FPort));
}

void TstCStuffUtilities::cleanup() {
    // 10000 ms is the limit every other test expects.
    TdmCStuff::SetHttpTimeout(10000);
}

void TstCStuffUtilities::serve(int status, const QByteArray &body, const QByteArray &mimeType) {
    FStatus = status;
    FBody = body;
    FMimeType = mimeType;
    // Resetting the counter here means requests made by earlier tests never count.
    FRequests = 0;
}

// ---------------------------------------------------------------------------
// Texts

void TstCStuffUtilities::hashPasswRfc1321_data() {
    // The digests are the standard MD5 test vectors in upper-case hex, the form HashPassw is
    // expected to return.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    // RFC 1321, appendix A.5, in upper case.
    QTest::newRow("empty") << ""
                           << "D41D8CD98F00B204E9800998ECF8427E";
    QTest::newRow("a") << "a"
                       << "0CC175B9C0F1B6A831C399E269772661";
    QTest::newRow("abc") << "abc"
                         << "900150983CD24FB0D6963F7D28E17F72";
    QTest::newRow("message digest") << "message digest"
                                    << "F96B697D7CB7938D525A2F31AAF161D0";
    QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz"
                              << "C3FCD3D76192E4007DFB496CCA67E13B";
    QTest::newRow("alphanumeric") << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                  << "D174AB98D277D9F5A5611C2C9F419D9F";
    QTest::newRow("eighty digits")
        << "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
        << "57EDF4A22BE3C955AC49DA2E2107B67A";
    // Outside 7-bit ASCII a character becomes "?" (one byte per character).
    QTest::newRow("non-ASCII as ?") << "caf\u00e9"
                                    << "";
}

// Every result must be exactly 32 upper-case hex digits. A row with an empty digest is compared
// with the hash of "caf?" instead. This shows that the non-ASCII character is replaced by "?"
// before hashing, rather than hashed as several bytes.
void TstCStuffUtilities::hashPasswRfc1321() {
    QFETCH(QString, password);
    QFETCH(QString, digest);
    const QString result = FCStuff.HashPassw(password);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(result).hasMatch());
    if (digest.isEmpty())
        QCOMPARE(result, FCStuff.HashPassw(QStringLiteral("caf?")));
    else
        QCOMPARE(result, digest);
}

// The rows include an empty string, a surrogate pair, an embedded NUL and 0xFFFF. They cover the
// edges of treating text as a list of UTF-16 units.
void TstCStuffUtilities::enDeCryptIsItsOwnInverse_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << QStringLiteral("Keuken 1");
    QTest::newRow("digits") << QStringLiteral("0000");
    QTest::newRow("accents") << QStringLiteral("Caf\u00e9 \u00e0 la cr\u00e8me \u20ac");
    QTest::newRow("surrogate pair") << QString::fromUtf8("deur \xF0\x9F\x94\x91");
    // The string is built from a QChar array with an explicit length of 3, so the leading NUL
    // stays in it instead of ending the text.
    QTest::newRow("NUL and FFFF") << QString(QList<QChar>{QChar(0), QChar(0xFFFF), QChar(u'a')}.constData(),
                                             3);
}

// Each UTF-16 unit must come out bitwise inverted, with the length unchanged. For example, 'a'
// 0x0061 becomes 0xFF9E, NUL becomes 0xFFFF, and 0xFFFF becomes NUL. Applying the function again
// must give back the input, and a surrogate pair is inverted as its two separate units.
void TstCStuffUtilities::enDeCryptIsItsOwnInverse() {
    QFETCH(QString, value);
    const QString once = FCStuff.EnDeCrypt(value);
    QCOMPARE(once.size(), value.size());
    for (qsizetype i = 0; i < value.size(); ++i)
        QCOMPARE(once.at(i).unicode(), char16_t(~value.at(i).unicode()));
    QCOMPARE(FCStuff.EnDeCrypt(once), value);
}

// The rows pin down the rules. An empty text is valid for every type. FileName allows only ASCII
// letters, digits, "@" and "_". MemberName also allows a blank and the punctuation in the
// "MemberName punctuation" row, but not "!", accents or tabs. Any other type name accepts
// anything, and type names are case-sensitive, so "filename" counts as another type.
void TstCStuffUtilities::validString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("valid");
    QTest::newRow("Keuken 1 as MemberName") << "Keuken 1"
                                            << "MemberName" << true;
    QTest::newRow("Keuken 1 as FileName") << "Keuken 1"
                                          << "FileName" << false;
    QTest::newRow("empty FileName") << ""
                                    << "FileName" << true;
    QTest::newRow("empty MemberName") << ""
                                      << "MemberName" << true;
    QTest::newRow("empty other") << ""
                                 << "Iets" << true;
    QTest::newRow("FileName letters digits @ _") << "Project_2024@home"
                                                 << "FileName" << true;
    QTest::newRow("FileName with dot") << "project.xml"
                                       << "FileName" << false;
    QTest::newRow("FileName with hyphen") << "a-b"
                                          << "FileName" << false;
    QTest::newRow("MemberName punctuation") << "Bad & WC (1/2): +,-.@_"
                                            << "MemberName" << true;
    QTest::newRow("MemberName with !") << "Hal!"
                                       << "MemberName" << false;
    QTest::newRow("MemberName with accent") << "Caf\u00e9"
                                            << "MemberName" << false;
    QTest::newRow("MemberName with tab") << "a\tb"
                                         << "MemberName" << false;
    QTest::newRow("other type accepts anything") << "!?*\u00e9"
                                                 << "Vrij" << true;
    QTest::newRow("type is case-sensitive") << "a b"
                                            << "filename" << true;
}

void TstCStuffUtilities::validString() {
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(bool, valid);
    QCOMPARE(FCStuff.ValidString(text, type), valid);
}

// The rows mark the edges of the domain check: "a.be" with four characters is rejected and "ab.be"
// with five is accepted, and a domain ending in a dot plus one letter is rejected. The local part
// may hold letters, digits, dot, hyphen and underscore, but not a plus or a blank. Exactly one "@"
// with a non-empty part before it is required.
void TstCStuffUtilities::isEmailValid_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("domain of four characters") << "jan@a.be" << false;
    QTest::newRow("domain of five, dot at 3") << "jan@ab.be" << true;
    QTest::newRow("domain ending in dot and one letter") << "jan@abcde.f" << false;
    QTest::newRow("ordinary") << "info@korvane.example" << true;
    QTest::newRow("local part with dot, hyphen, underscore") << "j.de-smet_2@mail.korvane.be" << true;
    QTest::newRow("no @") << "jan.korvane.be" << false;
    QTest::newRow("empty local part") << "@korvane.be" << false;
    QTest::newRow("second @") << "jan@korvane@be.be" << false;
    QTest::newRow("no dot in domain") << "jan@korvanebe" << false;
    QTest::newRow("blank") << "jan peeters@korvane.be" << false;
    QTest::newRow("plus") << "jan+x@korvane.be" << false;
    QTest::newRow("empty") << "" << false;
}

void TstCStuffUtilities::isEmailValid() {
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(FCStuff.IsEmailValid(address), valid);
}

// The rows show the split. A text of at most eight characters stays whole in the first part. A
// longer text is cut at a blank, hyphen, underscore or "(" (the separator is dropped), and neither
// part is shortened. A long text with no separator, or one that starts with a separator, gives two
// empty parts. Among repeated hyphens the first one is used.
void TstCStuffUtilities::splitTekst2maal8_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("hyphen") << "Voordeur-Achter"
                            << "Voordeur"
                            << "Achter";
    QTest::newRow("blank wins over hyphen") << "Poort achter-tuin"
                                            << "Poort"
                                            << "achter-tuin";
    QTest::newRow("ten letters") << "Voordeuren"
                                 << ""
                                 << "";
    QTest::newRow("separator in front only") << "-Voordeuren"
                                             << ""
                                             << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("eight characters") << "Voor-deur"
                                      << "Voor"
                                      << "deur";
    QTest::newRow("at most eight") << "Garage 1"
                                   << "Garage 1"
                                   << "";
    QTest::newRow("parenthesis last") << "Hal(boven) links"
                                      << "Hal"
                                      << "boven) links";
    QTest::newRow("parts not cut") << "Slaapkamerdeur_Achterzijde"
                                   << "Slaapkamerdeur"
                                   << "Achterzijde";
    QTest::newRow("first occurrence") << "a-b-c-d-e-f"
                                      << "a"
                                      << "b-c-d-e-f";
}

void TstCStuffUtilities::splitTekst2maal8() {
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Both outputs start as "oud". The comparisons then prove that each output is overwritten,
    // also when the expected result is empty.
    QString r1 = QStringLiteral("oud");
    QString r2 = QStringLiteral("oud");
    TdmCStuff::SplitTekst2maal8(text, r1, r2);
    QCOMPARE(r1, first);
    QCOMPARE(r2, second);

    // The first result may be the caller's text itself.
    QString same = text;
    // The same QString is both the input and the first output here. The split must therefore still
    // see the whole text after it starts writing the first result.
    TdmCStuff::SplitTekst2maal8(same, same, r2);
    QCOMPARE(same, first);
    QCOMPARE(r2, second);
}

// ---------------------------------------------------------------------------
// Streams

void TstCStuffUtilities::streamCopyInChunks_data() {
    // The expected counts fit a copier that reads 1 MiB chunks and stops after the first read that
    // is shorter than a chunk. For example, 1000 bytes takes one short read. Exactly 1 MiB takes
    // one full read plus one read of 0 bytes. 2.5 MiB takes two full reads and a half read.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("reads");
    QTest::newRow("empty") << qint64(0) << 1;
    QTest::newRow("small") << qint64(1000) << 1;
    QTest::newRow("exactly 1 MiB") << qint64(1048576) << 2;
    QTest::newRow("1 MiB + 1") << qint64(1048577) << 2;
    QTest::newRow("2.5 MiB") << qint64(1048576 * 5 / 2) << 3;
}

// The source is opened Unbuffered, so every read the copier makes reaches readData once and the
// counts stay exact. A successful copy must send no diagnostic line.
void TstCStuffUtilities::streamCopyInChunks() {
    QFETCH(qint64, size);
    QFETCH(int, reads);
    const QByteArray data = pattern(size);
    CountingStream source(data);
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QBuffer target;
    QVERIFY(target.open(QIODevice::ReadWrite));
    DiagnosticCapture diagnostics;

    FCStuff.DataSnapStream2MemoryStream(&source, &target);

    QCOMPARE(source.reads(), reads);
    QCOMPARE(target.buffer().size(), data.size());
    QVERIFY(target.buffer() == data);
    QVERIFY(diagnostics.lines().isEmpty());
}

void TstCStuffUtilities::streamCopyReadErrorIsLogged() {
    // The first read delivers 1 MiB and the second fails. The copy must stop with 1 MiB in the
    // target and log one line that carries the stream's error string, without throwing.
    CountingStream source(pattern(3 * 1048576), 2);
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QBuffer target; // a memory stream that was never opened is usable
    DiagnosticCapture diagnostics;

    FCStuff.DataSnapStream2MemoryStream(&source, &target);

    QCOMPARE(source.reads(), 2);
    QCOMPARE(target.buffer().size(), 1048576);
    const QStringList sent = diagnostics.lines();
    QCOMPARE(sent.size(), 1);
    // The exact prefix, spacing included, is compared against what the memory-stream copier sends.
    QVERIFY2(sent.first().startsWith(QStringLiteral("Fout inDataSnapStream2MemoryStream: ")),
             qPrintable(sent.first()));
    QVERIFY(sent.first().contains(QStringLiteral("verbinding verbroken")));
}

void TstCStuffUtilities::fileStreamReceivesWhatWasRead() {
    const QByteArray data = pattern(3 * 1048576);
    // The third read fails, so two full chunks (2 MiB) should already be in the file when the
    // error is logged.
    CountingStream source(data, 3);
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("stroom.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    DiagnosticCapture diagnostics;

    FCStuff.DataSnapStream2FileStream(&source, &file);
    // Closing flushes the file, so the read-back below sees everything written.
    file.close();

    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must hold exactly the bytes read before the failure, in order, and nothing of the
    // failed read.
    QVERIFY(file.readAll() == data.left(2 * 1048576));
    const QStringList sent = diagnostics.lines();
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent.first().startsWith(QStringLiteral("Fout in DataSnapStream2FileStream: ")),
             qPrintable(sent.first()));
}

// 1 MiB + 12345 bytes needs one full read and one short read, which is why source.reads() must be
// 2.
void TstCStuffUtilities::fileStreamCopy() {
    const QByteArray data = pattern(1048576 + 12345);
    CountingStream source(data);
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("stroom.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    DiagnosticCapture diagnostics;

    FCStuff.DataSnapStream2FileStream(&source, &file);
    file.close();

    QCOMPARE(source.reads(), 2);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == data);
    QVERIFY(diagnostics.lines().isEmpty());
}

// A null source for the memory copy, and a file that was never opened for the file copy, must each
// log one line instead of throwing. The lines arrive in the order of the calls.
void TstCStuffUtilities::streamCopyWithoutStreamIsLogged() {
    DiagnosticCapture diagnostics;
    QBuffer target;
    FCStuff.DataSnapStream2MemoryStream(nullptr, &target);
    QTemporaryDir folder;
    QFile closed(folder.filePath(QStringLiteral("dicht.bin")));
    CountingStream source(QByteArray("abc"));
    // This source is opened buffered, unlike the others, because its read count is not checked.
    QVERIFY(source.open(QIODevice::ReadOnly));
    FCStuff.DataSnapStream2FileStream(&source, &closed); // a file stream that is not open
    const QStringList sent = diagnostics.lines();
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.at(0).startsWith(QStringLiteral("Fout inDataSnapStream2MemoryStream: ")));
    QVERIFY(sent.at(1).startsWith(QStringLiteral("Fout in DataSnapStream2FileStream: ")));
}

// ---------------------------------------------------------------------------
// Version, identity, programs

void TstCStuffUtilities::buildInfo() {
    QCOMPARE(FCStuff.GetBuildInfoAsString(), QStringLiteral("2.0.0.0"));
    QCOMPARE(FCStuff.GetBuildInfoAsString3(), QStringLiteral("2.0.0"));
    // Each output starts at 9 so the comparisons prove that GetBuildInfo writes all four.
    quint16 v1 = 9, v2 = 9, v3 = 9, v4 = 9;
    FCStuff.GetBuildInfo(v1, v2, v3, v4);
    QCOMPARE(v1, quint16(2));
    QCOMPARE(v2, quint16(0));
    QCOMPARE(v3, quint16(0));
    QCOMPARE(v4, quint16(0));
}

// The expected shape is 32 upper-case hex digits in 8-4-4-4-12 groups, plus four hyphens and two
// braces, 38 characters in all. Two calls must differ.
void TstCStuffUtilities::generateGuid() {
    const QRegularExpression shape(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString first = FCStuff.GenerateGuid();
    const QString second = FCStuff.GenerateGuid();
    QCOMPARE(first.size(), 38);
    QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(shape.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
}

// Parsing and printing the address again must give the same text. That proves GetIP returns plain
// dotted IPv4 and not, for example, an IPv6 form.
void TstCStuffUtilities::getIP() {
    const QString ip = FCStuff.GetIP();
    QHostAddress address;
    QVERIFY2(address.setAddress(ip), qPrintable(ip));
    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    QCOMPARE(address.toString(), ip); // dotted form
}

// The expected name comes from running "id -un", so this test needs a POSIX system with id on the
// PATH.
void TstCStuffUtilities::getUserName() {
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    QVERIFY(id.waitForFinished());
    const QString expected = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(FCStuff.GetUserName(), expected);
}

void TstCStuffUtilities::executeAndWaitWaits() {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("klaar.txt"));
    // Blanks around the command line are trimmed; double quotes group an
    // argument (the platform's command-line rules); the child's late write
    // proves that the call waited for its end.
    FCStuff.ExecuteAndWait(QStringLiteral("   /bin/sh -c \"sleep 0.3; echo x > ") + target +
                           QStringLiteral("\"  "));
    // The file exists only if the shell ran to its end, since the echo runs after the sleep.
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("x\n"));
}

// A 20 ms timer runs while a child sleeps for 0.5 s. Its ticks can only be delivered if
// ExecuteAndWait keeps processing events while it waits. About 25 ticks are possible, and at least
// 5 are required; 450 ms leaves slack for the child's timing.
void TstCStuffUtilities::executeAndWaitKeepsEventsFlowing() {
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    FCStuff.ExecuteAndWait(QStringLiteral("sleep 0.5"));
    QVERIFY(clock.elapsed() >= 450);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

// The rows give the errno each case must report: ENOENT for a missing path, a program not on the
// PATH, or a blank command line, and EACCES for a folder.
void TstCStuffUtilities::executeAndWaitCannotStart_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("missing path") << "/nonexistent/tessaro-helper --x" << ENOENT;
    QTest::newRow("not on PATH") << "tessaro-no-such-program-42" << ENOENT;
    QTest::newRow("empty") << "   " << ENOENT;
    QTest::newRow("a folder") << "/tmp" << EACCES;
}

// A start failure must be thrown as EOSError carrying the errno and reporting its own class name.
void TstCStuffUtilities::executeAndWaitCannotStart() {
    QFETCH(QString, command);
    QFETCH(int, errorCode);
    try {
        FCStuff.ExecuteAndWait(command);
        QFAIL("no error raised");
    } catch (const EOSError &e) {
        QCOMPARE(e.errorCode(), errorCode);
        QCOMPARE(e.className(), QStringLiteral("EOSError"));
    }
}

// The folder holds two plain subfolders, a hidden one, a nested folder and a file. Only the three
// direct subfolders may be listed, hidden ones included. Each name must be followed by
// LineBreak(), and there must be exactly as many breaks as names, so no empty entry occurs. An
// empty folder gives an empty string.
void TstCStuffUtilities::getSubDirectories() {
    QTemporaryDir folder;
    QDir dir(folder.path());
    for (const char *name : {"Alpha", "beta gamma", ".verborgen"})
        QVERIFY(dir.mkdir(QString::fromLatin1(name)));
    QVERIFY(dir.mkdir(QStringLiteral("Alpha/binnen")));
    QFile file(dir.filePath(QStringLiteral("bestand.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QString result = FCStuff.GetSubDirectories(folder.path());
    QVERIFY(result.endsWith(TdmCStuff::LineBreak()));
    QStringList names = result.split(TdmCStuff::LineBreak(), Qt::SkipEmptyParts);
    QCOMPARE(result.count(TdmCStuff::LineBreak()), names.size());
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral(".verborgen"), QStringLiteral("Alpha"),
                                 QStringLiteral("beta gamma")}));

    QTemporaryDir empty;
    QCOMPARE(FCStuff.GetSubDirectories(empty.path()), QString());
}

// A missing folder must throw EOSError with ENOENT, and a path to a plain file must throw EOSError
// too; its code is not checked.
void TstCStuffUtilities::getSubDirectoriesOfMissingFolder() {
    QTemporaryDir folder;
    try {
        FCStuff.GetSubDirectories(folder.filePath(QStringLiteral("bestaat-niet")));
        QFAIL("no error raised");
    } catch (const EOSError &e) {
        QCOMPARE(e.errorCode(), ENOENT);
    }
    QFile file(folder.filePath(QStringLiteral("bestand")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY_THROWS_EXCEPTION(EOSError, FCStuff.GetSubDirectories(file.fileName()));
}

void TstCStuffUtilities::deleteFiles() {
    QTemporaryDir folder;
    QDir dir(folder.path());
    // Each file is created empty and closed when its QFile leaves scope at the end of the
    // iteration.
    for (const char *name : {"a.tmp", "b.tmp", ".c.tmp", "d.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(dir.mkdir(QStringLiteral("map.tmp")));

    // The wildcard must also remove the hidden ".c.tmp", but not the folder "map.tmp" or the file
    // that does not match.
    FCStuff.DeleteFiles(folder.path(), QStringLiteral("*.tmp")); // no trailing separator

    QStringList left = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("d.txt"), QStringLiteral("map.tmp")}));
    // A folder that does not exist must be accepted without an exception.
    FCStuff.DeleteFiles(folder.filePath(QStringLiteral("bestaat-niet")), QStringLiteral("*")); // no error
}

// ---------------------------------------------------------------------------
// HTTP

void TstCStuffUtilities::getPublicIP_data() {
    // The rows expect the text after the first ": " up to the next "<". The result is "n/a" when
    // there is no ": ", no "<" after it, an empty body, or any status other than 200, even when
    // the body would parse.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("check page")
        << 200
        << QByteArray("<html><head><title>Current IP Check</title></head><body>Current IP Address: "
                      "203.0.113.7</body></html>\r\n")
        << "203.0.113.7";
    QTest::newRow("first colon-blank")
        << 200 << QByteArray("IP: 198.51.100.1</b> Poort: 8245</b>") << "198.51.100.1";
    QTest::newRow("no colon-blank") << 200 << QByteArray("<body>203.0.113.7</body>") << "n/a";
    QTest::newRow("no end tag") << 200 << QByteArray("Address: 203.0.113.7") << "n/a";
    QTest::newRow("empty body") << 200 << QByteArray() << "n/a";
    QTest::newRow("server error") << 500 << QByteArray("<p>Address: 203.0.113.7</p>") << "n/a";
    QTest::newRow("not found") << 404 << QByteArray("Not: found</p>") << "n/a";
}

void TstCStuffUtilities::getPublicIP() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    serve(status, body);
    QCOMPARE(FCStuff.GetPublicIP(), expected);
    // Exactly one request shows the lookup does not retry, whatever the status.
    QCOMPARE(FRequests, 1);
}

// The lookup port is pointed at a second server that only answers 301 with a Location of the main
// server. The result and the single counted request show the redirect was followed. The second
// server's own request is not counted.
void TstCStuffUtilities::getPublicIPFollowsRedirect() {
    serve(200, "<body>Current IP Address: 192.0.2.44</body>");
    // The lookup service moved: "/" of a second server redirects to the first.
    QHttpServer moved;
    moved.route(QStringLiteral("/"), [this] {
        QHttpServerResponse response(QHttpServerResponder::StatusCode::MovedPermanently);
        response.setHeader("Location", QByteArray("http://127.0.0.1:") + QByteArray::number(FPort) + "/");
        return response;
    });
    const quint16 port = moved.listen(QHostAddress::LocalHost);
    QVERIFY(port != 0);
    // The setting is put back right after the call, before any QCOMPARE can end the test early, so
    // later tests still reach the main server.
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QString::number(port));
    const QString result = FCStuff.GetPublicIP();
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QString::number(FPort));
    QCOMPARE(result, QStringLiteral("192.0.2.44"));
    QCOMPARE(FRequests, 1);
}

void TstCStuffUtilities::getPublicIPWithoutServer() {
    // Nobody listens on this port, so the connection is refused and the lookup must give "n/a"
    // rather than throw.
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QString::number(closedPort()));
    const QString result = FCStuff.GetPublicIP();
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QString::number(FPort));
    QCOMPARE(result, QStringLiteral("n/a"));
}

// HasInternet is expected to be true only for status 200 with a body of at least one byte; 204,
// 503 and an empty 200 page give false.
void TstCStuffUtilities::hasInternet_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("expected");
    QTest::newRow("page") << 200 << QByteArray("<html>welkom</html>") << true;
    QTest::newRow("one byte") << 200 << QByteArray("x") << true;
    QTest::newRow("empty page") << 200 << QByteArray() << false;
    QTest::newRow("no content") << 204 << QByteArray() << false;
    QTest::newRow("server error") << 503 << QByteArray("bezet") << false;
}

void TstCStuffUtilities::hasInternet() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, expected);
    serve(status, body);
    QCOMPARE(FCStuff.HasInternet(), expected);
    QCOMPARE(FRequests, 1);

    // No server at all.
    ImplementationSettings::setValue(ImplementationSettings::ProbeSite,
                                     QStringLiteral("127.0.0.1:") + QString::number(closedPort()));
    // The probe site is restored right after the call and before the check, for the same reason as
    // in getPublicIPFollowsRedirect.
    const bool withoutServer = FCStuff.HasInternet();
    ImplementationSettings::setValue(ImplementationSettings::ProbeSite,
                                     QStringLiteral("127.0.0.1:") + QString::number(FPort));
    QVERIFY(!withoutServer);
}

// Three calls go to a server that accepts connections and never replies. With a 300 ms limit each
// one must give up. Together they must take at least 3 × 300 − 50 = 850 ms, and well under the
// default limit.
void TstCStuffUtilities::httpTimeLimit() {
    // A server that accepts connections and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Accepted sockets are collected so the test can show connections were made, and delete them
    // at the end.
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort());
    // The limit is in milliseconds and is global to TdmCStuff. cleanup() restores 10000 after this
    // test.
    TdmCStuff::SetHttpTimeout(300);
    QCOMPARE(TdmCStuff::HttpTimeout(), 300);

    QElapsedTimer clock;
    clock.start();
    ImplementationSettings::setValue(ImplementationSettings::ProbeSite, host);
    QVERIFY(!FCStuff.HasInternet());
    ImplementationSettings::setValue(ImplementationSettings::ProbeSite,
                                     QStringLiteral("127.0.0.1:") + QString::number(FPort));
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort,
                                     QString::number(silent.serverPort()));
    QCOMPARE(FCStuff.GetPublicIP(), QStringLiteral("n/a"));
    ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QString::number(FPort));
    try {
        FCStuff.GetNuvoName(host);
        QFAIL("no error raised");
    } catch (const ENetHTTPClientException &e) {
        QCOMPARE(e.className(), QStringLiteral("ENetHTTPClientException"));
        // Status 0 marks a failure without any HTTP answer, here a time-out.
        QCOMPARE(e.statusCode(), 0);
    }
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 3 * 300 - 50, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    // A non-empty list proves the connections were accepted. The waiting therefore came from the
    // missing answer, not from a refused connection.
    QVERIFY(!held.isEmpty());
    qDeleteAll(held);
}

// The rows expect the text after the first "Zone Name: " up to the next "<", with line breaks and
// blanks trimmed and entities such as &amp; decoded. When that is missing or empty, the text of
// the cell after "Friendly Name" is used. With neither, the result is an empty string. A charset
// in the content type is honoured, and without one the page is read as UTF-8.
void TstCStuffUtilities::getNuvoName_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("mimeType");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zone name") << QByteArray("<tr><td>Zone Name: Living <br></td></tr>")
                               << QByteArray("text/html") << "Living";
    QTest::newRow("line breaks, tabs and entities")
        << QByteArray("<table>\r\n\t<tr><td>Zone Name: Bar &amp; &quot;Keuken&quot;\r\n\t <td>&apos;s</td>")
        << QByteArray("text/html") << "Bar & \"Keuken\"";
    QTest::newRow("friendly name when no zone")
        << QByteArray("<tr><td>Friendly Name</td>\n\t<td>Nuvo P1 \n</td></tr>") << QByteArray("text/html")
        << "Nuvo P1";
    QTest::newRow("friendly name when zone empty")
        << QByteArray("Zone Name: <br>Friendly Name</td><td>Terras</td>") << QByteArray("text/html")
        << "Terras";
    QTest::newRow("first zone name") << QByteArray("Zone Name: Eerste<br>Zone Name: Tweede<br>")
                                     << QByteArray("text/html") << "Eerste";
    QTest::newRow("neither") << QByteArray("<html><body>Nuvo</body></html>") << QByteArray("text/html") << "";
    QTest::newRow("empty page") << QByteArray() << QByteArray("text/html") << "";
    QTest::newRow("latin-1 page") << QByteArray("Zone Name: Caf\xe9<br>")
                                  << QByteArray("text/html; charset=ISO-8859-1") << "Caf\u00e9";
    QTest::newRow("utf-8 page") << QByteArray("Zone Name: Caf\xc3\xa9<br>") << QByteArray("text/html")
                                << "Caf\u00e9";
}

void TstCStuffUtilities::getNuvoName() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, mimeType);
    QFETCH(QString, expected);
    serve(200, page, mimeType);
    QCOMPARE(FCStuff.GetNuvoName(QStringLiteral("127.0.0.1:") + QString::number(FPort)), expected);
    // Exactly one request per name lookup, so neither the zone-name nor the friendly-name fallback
    // fetches a second page.
    QCOMPARE(FRequests, 1);
}

// A 404 must raise ENetHTTPClientException with status 404 and a message. An address where nothing
// listens must raise the same class, which can also be caught through the base Exception type with
// its class name intact.
void TstCStuffUtilities::getNuvoNameFailures() {
    serve(404, "Zone Name: Living<br>");
    try {
        FCStuff.GetNuvoName(QStringLiteral("127.0.0.1:") + QString::number(FPort));
        QFAIL("no error raised");
    } catch (const ENetHTTPClientException &e) {
        QCOMPARE(e.statusCode(), 404);
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY_THROWS_EXCEPTION(ENetHTTPClientException, FCStuff.GetNuvoName(QStringLiteral("127.0.0.1:") +
                                                                          QString::number(closedPort())));
    // Caught as any error of the program, with its class name.
    try {
        FCStuff.GetNuvoName(QStringLiteral("127.0.0.1:") + QString::number(closedPort()));
        QFAIL("no error raised");
    } catch (const Exception &e) {
        QCOMPARE(e.className(), QStringLiteral("ENetHTTPClientException"));
    }
}

void TstCStuffUtilities::getNuvoNameAddress_data() {
    // %1 is the port of the test server on 127.0.0.1.
    QTest::addColumn<QString>("address");
    // sent tells whether the address may reach the server. Only a plain host and port are
    // accepted. Every other row must fail with status 0 and no request.
    QTest::addColumn<bool>("sent");
    QTest::newRow("ip and port") << "127.0.0.1:%1" << true;
    QTest::newRow("host name and port") << "localhost:%1" << true;
    QTest::newRow("user info before the host") << "127.0.0.9@127.0.0.1:%1" << false;
    QTest::newRow("user and password") << "a:b@127.0.0.1:%1" << false;
    QTest::newRow("path after the port") << "127.0.0.1:%1/other?x=" << false;
    QTest::newRow("fragment") << "127.0.0.1:%1#" << false;
    QTest::newRow("backslash") << "127.0.0.1:%1\\x" << false;
    QTest::newRow("blank inside") << "127.0.0.1 :%1" << false;
    // Putting 7 before the port makes it too large for any port of 1000 or more. For example,
    // 40000 becomes 740000, above 65535.
    QTest::newRow("port out of range") << "127.0.0.1:7%1" << false;
    QTest::newRow("empty port") << "127.0.0.1:" << false;
    QTest::newRow("empty") << "" << false;
}

// The address is taken as an address, never as part of a URL.
void TstCStuffUtilities::getNuvoNameAddress() {
    QFETCH(QString, address);
    QFETCH(bool, sent);
    serve(200, "Zone Name: Living<br>");
    // Rows without "%1" are used as they stand, so arg() is never called on a text that has no
    // placeholder.
    const QString text = address.contains(QStringLiteral("%1")) ? address.arg(FPort) : address;
    if (sent) {
        QCOMPARE(FCStuff.GetNuvoName(text), QStringLiteral("Living"));
    } else {
        try {
            FCStuff.GetNuvoName(text);
            QFAIL("no error raised");
        } catch (const ENetHTTPClientException &e) {
            QCOMPARE(e.statusCode(), 0);
        }
    }
    // Zero requests for a rejected address proves it was refused before anything was sent. It did
    // not become a different URL that reached the server.
    QCOMPARE(FRequests, sent ? 1 : 0);
}

int main(int argc, char **argv) {
    // The application object is created first, because the local HTTP server, the timers and the
    // waits for child processes need it. qExec then runs the private slots in the order they are
    // declared.
    QCoreApplication app(argc, argv);
    TstCStuffUtilities test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cstuff_utilities.moc"
