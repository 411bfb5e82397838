// The reference home server as a program: its command line, its demo
// project, its providers, what it does with peers that break the protocol,
// concurrent clients, and a kill in the middle of an apply.

#include "ClientDataSet.h"
#include "DBXCommand.h"
#include "DBXConnection.h"
#include "DBXError.h"
#include "DSProviderConnection.h"
#include "DSRemoteProvider.h"
#include "DataSnapConnection.h"
#include "Delta.h"
#include "Exception.h"
#include "Field.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <numeric>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a server method of TServerMethodsQMS without arguments and returns its integer result.
int callInt(TDataSnapConnection &link, const QString &method) {
    auto cmd = link.DBXConnection()->CreateCommand();
    cmd->SetCommandType(TDBXCommandTypes::DSServerMethod);
    cmd->SetText(QStringLiteral("TServerMethodsQMS.") + method);
    cmd->ExecuteUpdate();
    // The result is taken from the last parameter of the prepared command.
    return cmd->Parameters().back()->Value().GetInt32();
}

// A client dataset on the server's provider of that name.
struct RemoteTable {
    // Declared before Remote and DataSet, so it is built first and destroyed last: Remote keeps
    // the raw pointer Link.get(), and DataSet keeps a pointer to Remote.
    std::unique_ptr<TDataSnapConnection> Link;
    TDSProviderConnection Remote;
    TClientDataSet DataSet;

    RemoteTable(const TestHomeServer &server, const QString &protocol, const QString &provider)
        : Link(server.connection(protocol)) {
        Remote.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
        Remote.SetSQLConnection(Link.get());
        // Drops the first three characters of the provider name, so "dspPYX" gives the dataset the
        // name "cdsPYX".
        DataSet.setObjectName(QStringLiteral("cds") + provider.mid(3));
        DataSet.SetRemoteServer(&Remote);
        DataSet.SetProviderName(provider);
    }
};

QByteArray frame(const QByteArray &json) {
    QByteArray out(4, Qt::Uninitialized);
    // Four big-endian length bytes, then the JSON: "{}" goes out as 00 00 00 02 followed by the
    // two braces.
    qToBigEndian<quint32>(quint32(json.size()), out.data());
    return out + json;
}

// Reads one reply frame, or an empty object when the server closed instead.
QJsonObject readFrame(QTcpSocket &socket) {
    QByteArray buffer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        buffer += socket.readAll();
        // Only the first frame is looked at; bytes after it are dropped, and a body that is not a
        // JSON object also yields an empty object.
        if (buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            if (quint32(buffer.size()) >= length + 4)
                return QJsonDocument::fromJson(buffer.mid(4, length)).object();
        }
        // A closed socket with nothing left to read ends the wait at once; a partly received frame
        // is then thrown away.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            return {};
        // Waits at most 200 ms, so the 10 s limit is checked at least five times a second.
        socket.waitForReadyRead(200);
    }
    return {};
}

// Keypad lines changed as a client's code save does, in one change set:
// "MEMBER/LINE=NAME" sets a line to a data line with that name (the same
// values again leave it unchanged), "+MEMBER/LINE=NAME" appends one,
// "-MEMBER/LINE" deletes one. Returns the number of rows logged.
qint64 changeLines(TClientDataSet &pyx, const QStringList &changes) {
    for (const QString &change : changes) {
        const QChar kind = change.at(0);
        const QString target = kind == u'+' || kind == u'-' ? change.mid(1) : change;
        const QString member = target.section(u'/', 0, 0);
        const int line = target.section(u'/', 1).section(u'=', 0, 0).toInt();
        const QString name = target.section(u'=', 1);
        if (kind == u'+') {
            pyx.Append();
            // An appended row gets the negated line number as key, -113 in the example above, so
            // two appended lines never share one.
            pyx.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-line);
            pyx.FieldByName(QStringLiteral("MemberID"))->SetAsString(member);
            pyx.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(line);
        } else {
            // Throwing ends the calling test case with the name of the missing line.
            if (!pyx.Locate(QStringLiteral("MemberID;ActionNr"), QVariantList{member, line}, {}))
                throw Exception(QStringLiteral("no line ") + target);
            if (kind == u'-') {
                // A deleted row needs no field values and no Post, so the loop goes on to the next
                // change.
                pyx.Delete();
                continue;
            }
            pyx.Edit();
        }
        // Both set and appended lines become DATAW lines; an edit that writes the values already
        // there is still posted and logged.
        pyx.FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("DATAW"));
        pyx.FieldByName(QStringLiteral("DataName"))->SetAsString(name);
        pyx.Post();
    }
    // The caller compares this with the number of changes: every change, unchanged values
    // included, must log one row.
    return pyx.ChangeCount();
}

bool closedByServer(QTcpSocket &socket) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        // Anything the server still sends is thrown away; only the close matters.
        socket.readAll();
        // Returns false when the socket is still connected after 15 s.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        socket.waitForReadyRead(200);
    }
    return false;
}

// Writes bytes to the http port and reads what comes back until the server
// closes the connection, a response with a body is complete, or 15 s pass;
// closed tells whether the server closed.
QByteArray httpExchange(int port, const QByteArray &bytes, bool &closed) {
    QTcpSocket socket;
    // The tests talk to loopback, so no system proxy may sit in between.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    closed = false;
    // On a failed connect the reply is empty and closed stays false.
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(bytes);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        reply += socket.readAll();
        // A close by the server ends the read with everything that arrived until then.
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            closed = true;
            break;
        }
        const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
        static const QRegularExpression lengthHeader(QStringLiteral("content-length: *(\\d+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const auto length = lengthHeader.match(QString::fromLatin1(reply.left(headerEnd)));
        // Stops only for a positive Content-Length whose body has fully arrived: with the header
        // end at offset 100 and a length of 20, the reply must hold 124 bytes; a length of 0 waits
        // for the close.
        if (headerEnd >= 0 && length.hasMatch() && length.captured(1).toLongLong() > 0 &&
            reply.size() - headerEnd - 4 >= length.captured(1).toLongLong())
            break;
        socket.waitForReadyRead(200);
    }
    // Bytes that arrived after the last pass of the loop are added too.
    return reply + socket.readAll();
}

QByteArray basicAuthorization() {
    // The same credentials the server expects, as an HTTP Basic header value.
    return "Basic " + ("QMS:" + TestHomeServer::password().toLatin1()).toBase64();
}

// Open files of a process.
int openFiles(qint64 pid) {
    // Each entry of /proc/<pid>/fd is one open descriptor of the process, so this works on Linux
    // only.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

} // namespace

class TestHomeServerProgram : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> FEnv;
    // Started with the demo project in initTestCase and shared by most cases, so cases on it must
    // leave it usable for the others.
    TestHomeServer FServer;
    // Started only by the keypad counter cases, whose changes to the demo's keypad lines would
    // otherwise reach the shared server.
    TestHomeServer FCounterServer;
    QString FFolder;

private Q_SLOTS:
    void initTestCase() {
        FEnv = std::make_unique<TestEnvironment>();
        FFolder = FEnv->root();
        // The database file lies in the test environment's folder and is created there with the
        // demo project.
        const QString error = FServer.start(FFolder + QStringLiteral("/demo.fdb"), true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() {
        // Setting this variable prints the shared server's whole log at the end of the run.
        if (qEnvironmentVariableIsSet("TESSARO_SHOW_SERVER_LOG"))
            qInfo().noquote() << FServer.log();
        // Fails the run with the server's log when the shared server does not stop cleanly.
        QVERIFY2(FServer.stop(), qPrintable(FServer.log()));
        // The counter server runs only if a keypad counter case started it.
        if (FCounterServer.running())
            QVERIFY2(FCounterServer.stop(), qPrintable(FCounterServer.log()));
    }

    void refusesABadCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no database") << QStringList{QStringLiteral("--tcp-port"), QStringLiteral("0")};
        // 65536 is one past the highest TCP port.
        QTest::newRow("port out of range")
            << QStringList{QStringLiteral("--db"), QStringLiteral("x.fdb"), QStringLiteral("--tcp-port"),
                           QStringLiteral("65536")};
        QTest::newRow("bind not an address")
            << QStringList{QStringLiteral("--db"), QStringLiteral("x.fdb"), QStringLiteral("--bind"),
                           QStringLiteral("somewhere")};
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--db"), QStringLiteral("x.fdb"), QStringLiteral("--verbose")};
        // "--db" with no file name after it.
        QTest::newRow("missing value") << QStringList{QStringLiteral("--db")};
    }
    void refusesABadCommandLine() {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.setWorkingDirectory(FFolder);
        // Started directly rather than through TestHomeServer, with FFolder as working directory,
        // so a relative "x.fdb" would be created in that folder.
        process.start(builtProgram(QStringLiteral("homeserver/tessaro-homeserver")), arguments);
        QVERIFY(process.waitForFinished(30000));
        // Each bad command line must end with exit code 2 and the usage text on standard error.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("usage: tessaro-homeserver --db FILE"));
        // No database file may appear: the server must refuse before it opens or creates the
        // database.
        QVERIFY(!QFile::exists(FFolder + QStringLiteral("/x.fdb")));
    }

    void demoProjectHasKeypadsWithNumberedLines() {
        RemoteTable members(FServer, QStringLiteral("tcp/ip"), QStringLiteral("dspMembers"));
        members.DataSet.Open();
        QStringList versions;
        // Collects the Version of every member, so a failure can print the full list.
        for (members.DataSet.First(); !members.DataSet.Eof(); members.DataSet.Next())
            versions << members.DataSet.FieldByName(QStringLiteral("Version"))->AsString();
        QVERIFY2(versions.contains(QStringLiteral("PYX_42")), qPrintable(versions.join(u' ')));
        QVERIFY(versions.contains(QStringLiteral("PYX_41")));
        QVERIFY(!versions.filter(QRegularExpression(QStringLiteral("^WOJ_"))).isEmpty());
        QVERIFY(!versions.filter(QRegularExpression(QStringLiteral("^QTV_"))).isEmpty());
        QVERIFY(!versions.filter(QRegularExpression(QStringLiteral("^GLW3H_"))).isEmpty());

        RemoteTable pyx(FServer, QStringLiteral("tcp/ip"), QStringLiteral("dspPYX"));
        pyx.DataSet.Open();
        // Sorted by member and line, so each member's numbers are collected in rising order for
        // the no-gap check below.
        pyx.DataSet.SetIndexFieldNames(QStringLiteral("MemberID;ActionNr"));
        QHash<QString, QList<int>> lines;
        QHash<QString, QString> data;
        for (pyx.DataSet.First(); !pyx.DataSet.Eof(); pyx.DataSet.Next()) {
            const QString member = pyx.DataSet.FieldByName(QStringLiteral("MemberID"))->AsString();
            const int nr = pyx.DataSet.FieldByName(QStringLiteral("ActionNr"))->AsInteger();
            lines[member] << nr;
            if (pyx.DataSet.FieldByName(QStringLiteral("ActionID"))->AsString() == QLatin1String("DATAW"))
                data.insert(member + u'/' + QString::number(nr),
                            pyx.DataSet.FieldByName(QStringLiteral("DataName"))->AsString());
        }
        // The demo project has exactly three keypads with lines.
        QCOMPARE(lines.size(), 3);
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            // Numbered 1, 2, 3, ... to the end of the table, with no gap.
            for (int i = 0; i < it.value().size(); ++i)
                QCOMPARE(it.value()[i], i + 1);
            QVERIFY(it.value().size() >= 112);
        }
        // Code k of firmware 42 sits at line 23 + (k - 1) * 2, of firmware 41 at 23 + (k - 1) * 3.
        QCOMPARE(data.value(QStringLiteral("1006/23")), QStringLiteral("1234"));
        QCOMPARE(data.value(QStringLiteral("1006/24")), QStringLiteral("Familie"));
        // Code 5 of keypad 1006 sits at 23 + 4 * 2 = 31; code 1 at 23 has its name on the next
        // line, 24.
        QCOMPARE(data.value(QStringLiteral("1006/31")), QStringLiteral("7391"));
        QCOMPARE(data.value(QStringLiteral("1007/29")), QStringLiteral("9050"));
        QCOMPARE(data.value(QStringLiteral("1007/30")), QStringLiteral("Tuinman"));
        QVERIFY(!data.value(QStringLiteral("1008/23")).isEmpty());
    }

    void everyProjectTableHasItsProvider() {
        // "-- cdsX" above each table of the schema script names its provider dspX.
        QFile script(QStringLiteral(TESSARO_SCHEMA_SCRIPT));
        // TESSARO_SCHEMA_SCRIPT is fixed at build time.
        QVERIFY(script.open(QIODevice::ReadOnly));
        static const QRegularExpression comment(QStringLiteral("^-- cds(\\w+)$"),
                                                QRegularExpression::MultilineOption);
        QStringList providers;
        // Every "-- cdsX" line gives one provider name "dspX".
        for (auto it = comment.globalMatch(QString::fromUtf8(script.readAll())); it.hasNext();)
            providers << QStringLiteral("dsp") + it.next().captured(1);
        // A floor of 50 makes a regular expression that matches nothing fail here rather than pass
        // with an empty loop.
        QVERIFY(providers.size() >= 50);
        auto link = FServer.connection(QStringLiteral("http"));
        TDSProviderConnection remote;
        // Over http, and without a server class name, unlike RemoteTable.
        remote.SetSQLConnection(link.get());
        for (const QString &provider : providers) {
            TClientDataSet ds;
            ds.SetRemoteServer(&remote);
            ds.SetProviderName(provider);
            try {
                // An open that throws fails the case with the provider's name and the server's
                // message.
                ds.Open();
            } catch (const Exception &e) {
                QFAIL(qPrintable(provider + QStringLiteral(": ") + e.message()));
            }
            // Each provider must describe at least one data field.
            QVERIFY2(ds.DataFieldDefs().Count() >= 1, qPrintable(provider));
        }
    }

    void versionRowIsFoundByAllItsColumns() {
        RemoteTable versie(FServer, QStringLiteral("tcp/ip"), QStringLiteral("dspVersie"));
        versie.DataSet.Open();
        // The version table holds exactly one row.
        QCOMPARE(versie.DataSet.RecordCount(), 1);
        const int before = versie.DataSet.FieldByName(QStringLiteral("Versie"))->AsInteger();
        versie.DataSet.Edit();
        versie.DataSet.FieldByName(QStringLiteral("Versie"))->SetAsInteger(before + 5);
        versie.DataSet.Post();
        // ApplyUpdates returns the number of errors; 0 means the change was stored.
        QCOMPARE(versie.DataSet.ApplyUpdates(0), 0);
        // A second connection and dataset read the row back from the server rather than from the
        // first dataset's cache.
        RemoteTable again(FServer, QStringLiteral("tcp/ip"), QStringLiteral("dspVersie"));
        again.DataSet.Open();
        QCOMPARE(again.DataSet.FieldByName(QStringLiteral("Versie"))->AsInteger(), before + 5);
    }

    void keypadCounterCountsEveryRowSent_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("unchangedRows");
        // Keypad 1006 (firmware 42): slot 1 on lines 23/24, slot 2 on 25/26,
        // slot 10 (empty) on 41/42.
        QTest::newRow("code and name changed")
            << QStringList()
            << QStringList{QStringLiteral("1006/23=4455"), QStringLiteral("1006/24=Familie 2")} << 0;
        QTest::newRow("renamed, code unchanged")
            << QStringList()
            << QStringList{QStringLiteral("1006/25=2580"), QStringLiteral("1006/26=Schoonmaak")} << 1;
        // The before column first empties both lines, so the changes write the same values again
        // and both rows go out with no changed field.
        QTest::newRow("empty slot erased")
            << QStringList{QStringLiteral("1006/41="), QStringLiteral("1006/42=")}
            << QStringList{QStringLiteral("1006/41="), QStringLiteral("1006/42=")} << 2;
        QTest::newRow("line appended")
            << QStringList() << QStringList{QStringLiteral("+1008/113=Extra")} << 0;
        // Deletes the last line, 112, of keypad 1007.
        QTest::newRow("line deleted") << QStringList() << QStringList{QStringLiteral("-1007/112")} << 0;
    }
    void keypadCounterCountsEveryRowSent() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, changes);
        QFETCH(int, unchangedRows);
        // A server of its own: the cases change the demo's keypad lines.
        if (!FCounterServer.running()) {
            const QString error = FCounterServer.start(FFolder + QStringLiteral("/counter.fdb"), true);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        RemoteTable pyx(FCounterServer, QStringLiteral("tcp/ip"), QStringLiteral("dspPYX"));
        pyx.DataSet.Open();
        // The before changes are stored and the dataset reopened, so the delta taken below holds
        // only this row's changes.
        if (!before.isEmpty()) {
            changeLines(pyx.DataSet, before);
            QCOMPARE(pyx.DataSet.ApplyUpdates(0), 0);
            pyx.DataSet.Close();
            pyx.DataSet.Open();
        }
        // Counter value before the row's changes are applied.
        const int counter = callInt(*pyx.Link, QStringLiteral("GetPYXUpdateNr"));

        // One logged row per change, even for a change that writes the values already there.
        QCOMPARE(changeLines(pyx.DataSet, changes), qint64(changes.size()));
        const TDelta delta = pyx.DataSet.Delta();
        const auto unchanged =
            std::count_if(delta.Rows.cbegin(), delta.Rows.cend(), [](const TDelta::Row &row) {
                // A modify row with no changed bit set, that is one that carries the same values
                // again.
                return row.UpdateKind == ukModify && row.Changed.count(true) == 0;
            });
        QCOMPARE(int(unchanged), unchangedRows);
        QCOMPARE(pyx.DataSet.ApplyUpdates(0), 0);
        // The counter rises by one for every row sent, unchanged rows included: "empty slot
        // erased" sends two unchanged rows and adds 2.
        QCOMPARE(callInt(*pyx.Link, QStringLiteral("GetPYXUpdateNr")), counter + int(changes.size()));
    }

    void largeDemoProject() {
        TestHomeServer server;
        // Started without the small demo flag; "--large-demo" alone fills the database.
        const QString error =
            server.start(FFolder + QStringLiteral("/large.fdb"), false, {QStringLiteral("--large-demo")});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        RemoteTable members(server, QStringLiteral("tcp/ip"), QStringLiteral("dspMembers"));
        members.DataSet.Open();
        // The large demo has 2000 members.
        QCOMPARE(members.DataSet.RecordCount(), 2000);
        QSet<QString> ids;
        QSet<int> busPositions;
        QSet<QString> keypads;
        QSet<QString> keypadVersions;
        QHash<QString, int> kinds;
        for (members.DataSet.First(); !members.DataSet.Eof(); members.DataSet.Next()) {
            const QString id = members.DataSet.FieldByName(QStringLiteral("MemberID"))->AsString();
            const QString version = members.DataSet.FieldByName(QStringLiteral("Version"))->AsString();
            ids << id;
            // Group * 256 + Address gives one number per bus place, distinct for distinct places
            // as long as Address stays below 256.
            busPositions << members.DataSet.FieldByName(QStringLiteral("Group"))->AsInteger() * 256 +
                                members.DataSet.FieldByName(QStringLiteral("Address"))->AsInteger();
            // Counts members by the part of Version before the first "_", for example "QTV" of
            // "QTV_1".
            ++kinds[version.section(u'_', 0, 0)];
            if (version.startsWith(QLatin1String("PYX")) || version.startsWith(QLatin1String("WOJ"))) {
                keypads << id;
                keypadVersions << version;
            }
        }
        // Every member has its own ID and its own place on the bus.
        QCOMPARE(ids.size(), 2000);
        QCOMPARE(busPositions.size(), 2000);
        // 178 members have a PYX or WOJ version, that is a keypad.
        QCOMPARE(keypads.size(), 178);
        QVERIFY(kinds.value(QStringLiteral("QTV")) > 100);
        QVERIFY(kinds.value(QStringLiteral("GLW3H")) > 100);
        // The large demo must hold keypads of each of these four versions.
        for (const char *version : {"PYX_42", "PYX_41", "WOJ_42", "WOJ_43"})
            QVERIFY2(keypadVersions.contains(QLatin1String(version)), version);
        // The small demo is part of it.
        QVERIFY(members.DataSet.Locate(QStringLiteral("MemberID"), QStringLiteral("1006")));
        QCOMPARE(members.DataSet.FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Klavier voordeur"));

        RemoteTable pyx(server, QStringLiteral("tcp/ip"), QStringLiteral("dspPYX"));
        pyx.DataSet.Open();
        // 178 keypads with 112 lines each: 19936 rows.
        QCOMPARE(pyx.DataSet.RecordCount(), 178 * 112);
        QHash<QString, QList<int>> lines;
        for (pyx.DataSet.First(); !pyx.DataSet.Eof(); pyx.DataSet.Next())
            lines[pyx.DataSet.FieldByName(QStringLiteral("MemberID"))->AsString()]
                << pyx.DataSet.FieldByName(QStringLiteral("ActionNr"))->AsInteger();
        QCOMPARE(QSet<QString>(lines.keyBegin(), lines.keyEnd()), keypads);
        // 1, 2, ..., 112.
        QList<int> numbered(112);
        std::iota(numbered.begin(), numbered.end(), 1);
        // No index is set on this dataset, so the lines must already come in order from the
        // server.
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            QVERIFY2(it.value() == numbered, qPrintable(it.key()));
        // The small demo's data lines keep their places in the large one.
        QVERIFY(pyx.DataSet.Locate(QStringLiteral("MemberID;ActionNr"),
                                   QVariantList{QStringLiteral("1007"), 29}, {}));
        QCOMPARE(pyx.DataSet.FieldByName(QStringLiteral("DataName"))->AsString(), QStringLiteral("9050"));
        // The fails print the whole log, since the expected line may be missing or worded
        // otherwise.
        QVERIFY2(server.log().contains(QStringLiteral("simulated bus: 178 keypad modules")),
                 qPrintable(server.log()));
        QVERIFY(server.stop());
    }

    void tcpPeersThatBreakTheProtocol_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("replyClass");
        // Before a login, every call is refused with an authentication error.
        QTest::newRow("request before login")
            << frame(R"({"id":1,"op":"call","method":"TServerMethodsQMS.GetPYXUpdateNr","params":[]})")
            << "EAuthenticationError";
        QTest::newRow("wrong password")
            << frame(R"({"id":1,"op":"auth","user":"QMS","password":"x"})") << "EAuthenticationError";
        // A length of 3 and three bytes that are not JSON.
        QTest::newRow("not JSON") << frame("{{{") << "EDataSnapProtocolError";
        // A length prefix of 0x7fffffff, 2147483647 bytes: the server closes without a reply
        // frame.
        QTest::newRow("length beyond the limit") << QByteArray("\x7f\xff\xff\xff{}", 6) << "";
        // A length of 0: no reply frame either, only the close.
        QTest::newRow("empty frame") << QByteArray(4, '\0') << "";
        // Refused on its length alone: the rest is never sent.
        QTest::newRow("login frame too large")
            << QByteArray("\x00\x10\x00\x00{\"op\":", 10) << "EDataSnapProtocolError";
    }
    void tcpPeersThatBreakTheProtocol() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, replyClass);
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        // A raw socket, so the test controls every byte of the frames.
        socket.connectToHost(QHostAddress::LocalHost, quint16(FServer.tcpPort()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(bytes);
        // Makes sure the bytes are out before waiting for the server's answer or close.
        socket.waitForBytesWritten(5000);
        // Rows with an empty class expect no reply frame, only the close.
        if (!replyClass.isEmpty()) {
            const QJsonObject reply = readFrame(socket);
            // A missing "ok" reads as true, so a reply without it fails.
            QCOMPARE(reply.value(QStringLiteral("ok")).toBool(true), false);
            QCOMPARE(reply.value(QStringLiteral("error"))[QStringLiteral("class")].toString(), replyClass);
        }
        // Nothing is served: the server closes the connection.
        QVERIFY(closedByServer(socket));
        // And it goes on serving others.
        auto link = FServer.connection(QStringLiteral("tcp/ip"));
        // A fresh client on the same port logs in and gets the real port back.
        link->Open();
        QVERIFY(callInt(*link, QStringLiteral("GetServerTCPPort")) == FServer.tcpPort());
    }

    void httpRequestsWithoutLoginAreRefused_data() {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        // No Authorization header at all.
        QTest::newRow("no header") << QByteArray() << 401;
        QTest::newRow("wrong password") << QByteArray("Basic " + QByteArray("QMS:nope").toBase64()) << 401;
        QTest::newRow("not basic") << QByteArray("Bearer abc") << 401;
        // The only row that must be served.
        QTest::newRow("right") << QByteArray("Basic " +
                                             ("QMS:" + TestHomeServer::password().toLatin1()).toBase64())
                               << 200;
    }
    void httpRequestsWithoutLoginAreRefused() {
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/datasnap/call").arg(FServer.httpPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The "no header" row sends no Authorization header.
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = manager.post(
            request, QByteArrayLiteral(R"({"method":"TServerMethodsQMS.GetPYXUpdateNr","params":[]})"));
        // wait runs an event loop until the reply finishes or 15 s pass.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        // "ok" is true only on status 200; every refusal must name EAuthenticationError.
        QCOMPARE(body.value(QStringLiteral("ok")).toBool(), status == 200);
        if (status != 200)
            QCOMPARE(body.value(QStringLiteral("error"))[QStringLiteral("class")].toString(),
                     QStringLiteral("EAuthenticationError"));
        // The manager is destroyed at the end of this scope, so the reply need not outlive it.
        reply->deleteLater();
    }

    void httpRequestsBeyondTheLimits_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        const QByteArray post = "POST /datasnap/call HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Claims a body of 1 GiB with no login and sends one byte of it: refused with 413.
        QTest::newRow("large body without login")
            << QByteArray(post + "Content-Length: 1073741824\r\n\r\n{") << QByteArray("413");
        // With a valid login, a claimed body of 65 MiB, 68157440 bytes, is still refused with 413.
        QTest::newRow("larger than any request")
            << QByteArray(post + "Authorization: " + basicAuthorization() +
                          "\r\nContent-Length: " + QByteArray::number(65 * 1024 * 1024) + "\r\n\r\n{")
            << QByteArray("413");
        // Chunked transfer has no Content-Length and is refused with 411.
        QTest::newRow("body without a length")
            << QByteArray(post + "Transfer-Encoding: chunked\r\n\r\n10\r\n") << QByteArray("411");
        // One header line of 20000 bytes that never ends: refused with 431.
        QTest::newRow("endless headers")
            << QByteArray(post + "X-Pad: " + QByteArray(20000, 'a')) << QByteArray("431");
    }
    void httpRequestsBeyondTheLimits() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        bool closed = false;
        // The exchange ends on the server's close, on a complete response with a body, or after 15
        // s.
        const QByteArray reply = httpExchange(FServer.httpPort(), request, closed);
        // The status line must start the reply, and the server must close the connection after it.
        QVERIFY2(reply.startsWith("HTTP/1.1 " + status), reply.constData());
        QVERIFY(closed);
        // A request within the limits is served as before.
        const QByteArray body = R"({"method":"TServerMethodsQMS.GetServerHTTPort","params":[]})";
        // Connection: close, so the exchange ends on the server's close and need not rely on the
        // body length.
        const QByteArray good =
            "POST /datasnap/call HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + basicAuthorization() +
            "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        const QByteArray served = httpExchange(FServer.httpPort(), good, closed);
        // GetServerHTTPort returns the http port, which must appear in the response.
        QVERIFY2(served.startsWith("HTTP/1.1 200") && served.contains(QByteArray::number(FServer.httpPort())),
                 served.constData());
    }

    // Each row stops somewhere before a request is complete and then sends nothing more.
    void slowHttpClientsAreLetGo_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half the headers")
            << QByteArray("POST /datasnap/call HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QTest::newRow("half the body") << QByteArray("POST /datasnap/call HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                     "Content-Length: 100\r\n\r\n{\"method\":");
    }
    void slowHttpClientsAreLetGo() {
        QFETCH(QByteArray, sent);
        TestHomeServer server;
        // A server of its own with a 500 ms request timeout; closedByServer waits up to 15 s, so
        // the close must come from that timeout.
        const QString error =
            server.start(FFolder + QStringLiteral("/slow.fdb"), false,
                         {QStringLiteral("--http-request-timeout-ms"), QStringLiteral("500")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        // The "nothing" row writes no bytes at all after connecting.
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.httpPort()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(sent);
        QVERIFY(closedByServer(socket));
        QVERIFY(server.stop());
    }

    void connectionsBeyondTheLimitAreClosed_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("tcp") << QStringLiteral("tcp");
        QTest::newRow("http") << QStringLiteral("http");
        QTest::newRow("bus") << QStringLiteral("bus");
    }
    // At most 8 connections per source address and 64 in all. Every address
    // of 127.0.0.0/8 is loopback: binding the client socket to one gives it
    // that source address.
    void connectionsBeyondTheLimitAreClosed() {
        QFETCH(QString, port);
        TestHomeServer server;
        const QString error = server.start(FFolder + QStringLiteral("/limit-%1.fdb").arg(port), false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The row name selects the port under test.
        const int number = port == QLatin1String("tcp")    ? server.tcpPort()
                           : port == QLatin1String("http") ? server.httpPort()
                                                           : server.busPort();
        // Binds the client to a given loopback address before connecting, which sets the source
        // address the server counts by; returns null when the bind or connect fails.
        const auto open = [number](const QString &from) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->setProxy(QNetworkProxy::NoProxy);
            if (!socket->bind(QHostAddress(from)))
                return std::unique_ptr<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, quint16(number));
            if (!socket->waitForConnected(10000))
                return std::unique_ptr<QTcpSocket>();
            return socket;
        };
        std::vector<std::unique_ptr<QTcpSocket>> sockets;

        // One host: its ninth connection is closed.
        for (int i = 0; i < 9; ++i) {
            sockets.push_back(open(QStringLiteral("127.0.0.2")));
            QVERIFY(sockets.back());
        }
        // The ninth is closed and dropped; the first of the eight stays open.
        QVERIFY(closedByServer(*sockets.back()));
        sockets.pop_back();
        QCOMPARE(sockets.front()->state(), QAbstractSocket::ConnectedState);
        // A host elsewhere is served at once.
        if (port == QLatin1String("bus")) {
            auto other = open(QStringLiteral("127.0.0.3"));
            QVERIFY(other);
            QTRY_VERIFY2_WITH_TIMEOUT(
                server.log().contains(QStringLiteral("bus 127.0.0.3:%1 connected").arg(other->localPort())),
                qPrintable(server.log().right(700)), 10000);
        } else {
            auto link = server.connection(port == QLatin1String("tcp") ? QStringLiteral("tcp/ip")
                                                                       : QStringLiteral("http"));
            link->Open();
            // GetServerBusPort answers only on a served connection, which shows this one was
            // taken.
            QCOMPARE(callInt(*link, QStringLiteral("GetServerBusPort")), server.busPort());
        }

        // 64 in all: 8 hosts fill the port, a further host is closed.
        for (int host = 3; host <= 9; ++host)
            for (int i = 0; i < 8; ++i) {
                sockets.push_back(open(QStringLiteral("127.0.0.%1").arg(host)));
                QVERIFY(sockets.back());
            }
        auto tooMany = open(QStringLiteral("127.0.0.10"));
        QVERIFY(tooMany);
        QVERIFY(closedByServer(*tooMany));
        // The refusal leaves the oldest and newest of the 64 connections open.
        QCOMPARE(sockets.front()->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(sockets.back()->state(), QAbstractSocket::ConnectedState);
        // Room again for one once one goes.
        sockets.pop_back();
        // Dropping one host 9 connection leaves 63 on the bus.
        if (port == QLatin1String("bus")) {
            // The bus port logs each departure with the count left, so the test can wait for that
            // line.
            QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QStringLiteral("left (63 on the bus)")), 10000);
            // The server has seen the departure, so one newcomer must be taken at once.
            auto another = open(QStringLiteral("127.0.0.10"));
            QVERIFY(another);
            // Still connected after 500 ms means the newcomer was kept.
            QVERIFY(!another->waitForDisconnected(500));
        } else {
            // The tcp and http ports say nothing when a connection goes: a
            // newcomer is tried until the server has seen it go and keeps one.
            std::unique_ptr<QTcpSocket> kept;
            const auto newcomerStays = [&] {
                // Once one newcomer stays, later retries succeed without opening more.
                if (kept)
                    return true;
                auto another = open(QStringLiteral("127.0.0.10"));
                // A newcomer closed within 500 ms is dropped at the end of this call and the next
                // try opens a new one.
                if (another && !another->waitForDisconnected(500))
                    kept = std::move(another);
                return bool(kept);
            };
            QTRY_VERIFY_WITH_TIMEOUT(newcomerStays(), 10000);
        }
        // Every client socket is closed before the server is asked to stop.
        sockets.clear();
        QVERIFY(server.stop());
    }

    void everyPortServesAgainAfterRunningOutOfFiles() {
        TestHomeServer server;
        const QString error = server.start(FFolder + QStringLiteral("/files.fdb"), false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A few files to spare, then many connections to every port.
        rlimit normal = {};
        // Reads the server's current descriptor limits, kept to restore them before the stop.
        QCOMPARE(::prlimit(pid_t(server.pid()), RLIMIT_NOFILE, nullptr, &normal), 0);
        rlimit tight = normal;
        // Only the soft limit moves: with 40 descriptors open it becomes 48, and the hard limit
        // stays as it was.
        tight.rlim_cur = rlim_t(openFiles(server.pid()) + 8);
        QCOMPARE(::prlimit(pid_t(server.pid()), RLIMIT_NOFILE, &tight, nullptr), 0);
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        // 20 rounds over 3 ports: 60 connections.
        for (int i = 0; i < 20; ++i) {
            for (int port : {server.tcpPort(), server.httpPort(), server.busPort()}) {
                sockets.push_back(std::make_unique<QTcpSocket>());
                sockets.back()->setProxy(QNetworkProxy::NoProxy);
                // From hosts of their own: the clients below come from
                // 127.0.0.1, whatever the server still counts of these.
                QVERIFY(sockets.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 4))));
                // Connects from the bound address to the server's loopback port.
                sockets.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
            }
        }
        // The result is not checked: the server may be unable to take some of these connections.
        for (auto &socket : sockets)
            socket->waitForConnected(2000);
        // Every descriptor the server may have is taken.
        QTRY_VERIFY_WITH_TIMEOUT(openFiles(server.pid()) >= int(tight.rlim_cur), 10000);
        // Closing every socket ends the pressure.
        sockets.clear();
        // The pressure has ended (the limit stays): every port serves.
        for (const QString &protocol : {QStringLiteral("tcp/ip"), QStringLiteral("http")}) {
            auto link = server.connection(protocol);
            link->Open();
            // A served tcp/ip or http connection answers with the server's bus port.
            QCOMPARE(callInt(*link, QStringLiteral("GetServerBusPort")), server.busPort());
        }
        QTcpSocket first;
        QTcpSocket second;
        // Two bus clients, also from 127.0.0.1.
        for (QTcpSocket *bus : {&first, &second}) {
            bus->setProxy(QNetworkProxy::NoProxy);
            bus->connectToHost(QHostAddress::LocalHost, quint16(server.busPort()));
            QVERIFY(bus->waitForConnected(10000));
        }
        // The server may take the two at different times: a telegram sent
        // before it has both is not relayed, so send again until one is.
        for (int i = 0; i < 40 && second.bytesAvailable() < 2; ++i) {
            // The same two bytes are written each time; at most 40 tries of 250 ms, about 10 s.
            first.write("\x0c\x21", 2);
            first.flush();
            // Waits up to 250 ms for the relayed bytes on the second socket.
            second.waitForReadyRead(250);
        }
        // The second client received a relayed telegram.
        QVERIFY(second.bytesAvailable() >= 2);
        // The database engine needs files of its own to close in order.
        QCOMPARE(::prlimit(pid_t(server.pid()), RLIMIT_NOFILE, &normal, nullptr), 0);
        // Prints the end of the log when the server does not stop cleanly.
        QVERIFY2(server.stop(), qPrintable(server.log().right(700)));
    }

    void unknownFieldsRefuseTheChangeSet_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("changed row") << int(ukModify);
        QTest::newRow("new row") << int(ukInsert);
    }
    // The update kind comes from the data column as an int and is cast back below.
    void unknownFieldsRefuseTheChangeSet() {
        QFETCH(int, kind);
        auto link = FServer.connection(QStringLiteral("tcp/ip"));
        // A provider used directly, without a client dataset, so the test can send a delta holding
        // a field the table does not have.
        TDSRemoteProvider provider(QStringLiteral("dspPYX"), link.get(), QStringLiteral("TServerMethodsQMS"));
        QVariant ownerData;
        // ownerData is passed along with each request and receives what the provider returns in
        // it.
        const TDataPacket before = provider.GetData(ownerData);
        // IndexOf gives -1 for a missing field; the check also needs at least one row to copy.
        const int dataName = before.FieldDefs.IndexOf(QStringLiteral("DATANAME"));
        QVERIFY(dataName >= 0 && !before.Rows.isEmpty());
        TDelta delta;
        delta.FieldDefs = before.FieldDefs;
        // The unknown field is last, so its index is Count() - 1.
        delta.FieldDefs.Add(TFieldDef(QStringLiteral("NOSUCHFIELD"), ftString, 20));
        TDelta::Row row;
        row.UpdateKind = TUpdateKind(kind);
        // The first row's values, plus an empty one for the unknown field, so the row has one
        // value per field definition.
        row.OldValues = before.Rows.first();
        row.OldValues << QVariant();
        row.NewValues = row.OldValues;
        row.NewValues[dataName] = QStringLiteral("4711");
        // The new values change DATANAME to "4711" and give the unknown field "x".
        row.NewValues.last() = QStringLiteral("x");
        // Changed marks the two fields set above.
        row.Changed = QBitArray(delta.FieldDefs.Count());
        row.Changed.setBit(dataName);
        row.Changed.setBit(delta.FieldDefs.Count() - 1);
        // An insert carries no old values.
        if (row.UpdateKind == ukInsert)
            row.OldValues.clear();
        delta.Rows << row;
        const TApplyResult result = provider.ApplyUpdates(delta, 0, ownerData);
        // The whole change set is refused with one error naming the unknown field.
        QVERIFY(!result.Committed);
        QCOMPARE(result.Errors.size(), 1);
        QVERIFY2(result.Errors.first().Message.contains(QStringLiteral("NOSUCHFIELD")),
                 qPrintable(result.Errors.first().Message));
        // Nothing of it was stored.
        const TDataPacket after = provider.GetData(ownerData);
        // The DATANAME change in the same row was not stored either.
        QCOMPARE(after.Rows, before.Rows);
    }

    void serverMethodsTellTheTruth_data() {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<bool>("accepted");
        // Braces and digits with a dash pass the check.
        QTest::newRow("braced GUID") << QStringLiteral("{0A1B-22}") << true;
        QTest::newRow("trailing line break") << QStringLiteral("ABC\n") << false;
        QTest::newRow("path") << QStringLiteral("../x") << false;
    }
    void serverMethodsTellTheTruth() {
        QFETCH(QString, guid);
        QFETCH(bool, accepted);
        auto link = FServer.connection(QStringLiteral("tcp/ip"));
        link->Open();
        auto upload = link->DBXConnection()->CreateCommand();
        upload->SetCommandType(TDBXCommandTypes::DSServerMethod);
        upload->SetText(QStringLiteral("TServerMethodsQMS.UploadDatabase"));
        // Prepare makes the parameter list available before values are set.
        upload->Prepare();
        // Parameter 0 is the GUID and parameter 1 the database contents as a stream.
        upload->Parameters()[0]->Value().SetWideString(guid);
        upload->Parameters()[1]->Value().SetStream(QByteArrayLiteral("project"));
        bool stored = true;
        try {
            upload->ExecuteUpdate();
        } catch (const Exception &e) {
            stored = false;
            // A refused name must come back as an error saying it is not a GUID.
            QVERIFY2(e.message().contains(QStringLiteral("is not a GUID")), qPrintable(e.message()));
        }
        QCOMPARE(stored, accepted);
        // The simulated bus is attached.
        auto bus = link->DBXConnection()->CreateCommand();
        // The same link still works after a refused upload.
        bus->SetCommandType(TDBXCommandTypes::DSServerMethod);
        bus->SetText(QStringLiteral("TServerMethodsQMS.GetServerBusConnected"));
        bus->ExecuteUpdate();
        // GetServerBusConnected returns true here: the simulated bus is attached.
        QVERIFY(bus->Parameters().back()->Value().GetBoolean());
    }

    void aKilledServersEngineFolderGoesAtTheNextStart() {
        const QString folder = FFolder + QStringLiteral("/engine");
        QVERIFY(QDir().mkpath(folder));
        // Lists the engine folders in the database's folder; each name starts with
        // "tessaro-homeserver-".
        const auto engineFolders = [&folder] {
            return QDir(folder).entryList({QStringLiteral("tessaro-homeserver-*")}, QDir::Dirs);
        };
        TestHomeServer server;
        // The database lives in its own folder, so only this server's engine folder is counted.
        QString error = server.start(folder + QStringLiteral("/killed.fdb"), false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList killed = engineFolders();
        // A running server has exactly one engine folder.
        QCOMPARE(killed.size(), 1);
        // SIGKILL gives the server no chance to remove its folder.
        server.kill();
        // Starts again on the same database in the same object.
        error = server.start(folder + QStringLiteral("/killed.fdb"), false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList now = engineFolders();
        QCOMPARE(now.size(), 1);
        // Still one folder, with another name: the killed server's folder went and a new one came.
        QVERIFY(now.first() != killed.first());
        QVERIFY(server.stop());
        // A clean stop leaves no engine folder.
        QVERIFY(engineFolders().isEmpty());
    }

    void aFloodOfDiscoveryQueriesIsLoggedBriefly() {
        // The shared server must have a discovery port for this case.
        QVERIFY(FServer.discoveryPort() != 0);
        constexpr int queries = 40;
        QUdpSocket socket;
        // Port 0: the system picks the port the answers come back to.
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        // Lines logged so far, so earlier queries are not counted.
        const auto linesBefore = FServer.log().count(QStringLiteral("discovery search query"));
        for (int i = 0; i < queries; ++i)
            socket.writeDatagram(QByteArray::fromHex("000000F8"), QHostAddress::LocalHost,
                                 quint16(FServer.discoveryPort()));
        // Reads answers for up to 10 s, 200 ms at a time, until all 40 arrived.
        int answers = 0;
        QElapsedTimer timer;
        timer.start();
        while (answers < queries && timer.elapsed() < 10000) {
            socket.waitForReadyRead(200);
            while (socket.hasPendingDatagrams()) {
                socket.receiveDatagram();
                ++answers;
            }
        }
        // Every query is answered; the log has a line now and then.
        QCOMPARE(answers, queries);
        QTest::qWait(200);
        // 40 queries may add at most two log lines.
        QVERIFY2(FServer.log().count(QStringLiteral("discovery search query")) - linesBefore <= 2,
                 qPrintable(FServer.log()));
    }

    // A stop signal while replies are still on their way: every request the
    // server took is answered before the connection closes.
    void repliesUnderWayGoOutOnStop() {
        // A server of its own, since the case ends it with a signal.
        TestHomeServer server;
        const QString error = server.start(FFolder + QStringLiteral("/draining.fdb"), true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.tcpPort()));
        QVERIFY(socket.waitForConnected(10000));
        // Requests 1 to 200 follow the login with id 0, all in one write.
        constexpr int requests = 200;
        QByteArray bytes = frame(R"({"id":0,"op":"auth","user":"QMS","password":")" +
                                 TestHomeServer::password().toUtf8() + R"("})");
        for (int id = 1; id <= requests; ++id)
            bytes += frame(R"({"id":)" + QByteArray::number(id) +
                           R"(,"op":"getData","provider":"dspPYX","serverClass":"TServerMethodsQMS"})");
        // All 201 frames go out before the stop signal.
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(10000));
        // A first reply shows the server is working through the requests before the signal
        // arrives.
        QVERIFY(socket.waitForReadyRead(10000));
        // SIGTERM sent by hand, since TestHomeServer::stop would also wait for the exit.
        QCOMPARE(::kill(pid_t(server.pid()), SIGTERM), 0);
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // Reads until the server closes the connection or 30 s pass.
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 30000) {
            socket.waitForReadyRead(200);
            received += socket.readAll();
        }
        // Picks up bytes still buffered after the close.
        received += socket.readAll();
        int replies = 0;
        // Walks the frames: length at offset at, body after it; a frame cut short ends the count.
        for (qsizetype at = 0; at + 4 <= received.size();) {
            const qsizetype length = qFromBigEndian<quint32>(received.constData() + at);
            if (at + 4 + length > received.size())
                break;
            const QJsonObject reply = QJsonDocument::fromJson(received.mid(at + 4, length)).object();
            // Every reply, the login's included, must report success.
            QVERIFY(reply.value(QStringLiteral("ok")).toBool());
            ++replies;
            at += 4 + length;
        }
        // 200 requests and the login: 201 replies.
        QCOMPARE(replies, 1 + requests);
        // The server exits after draining.
        QTRY_VERIFY_WITH_TIMEOUT(!server.running(), 15000);
    }

    // Stop signals while clients apply in a loop: every apply the server
    // committed has its reply at the client. After each stop the server
    // starts again on the same database, whose rows tell what was committed.
    void everyCommittedApplyIsAnsweredOnStop() {
        // Eight rounds on one database file, each with a fresh server and a stop under load.
        constexpr int rounds = 8;
        const QString file = FFolder + QStringLiteral("/stop-applies.fdb");
        for (int round = 0; round < rounds; ++round) {
            TestHomeServer server;
            // Only the first start creates the database with the demo project; later rounds reuse
            // the file as it is.
            const QString error = server.start(file, true);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            constexpr int clients = 10;
            std::atomic<int> applied{0};
            // answered[k] is written only by thread k and read after the join, so it needs no
            // lock.
            std::vector<QList<int>> answered(clients);
            auto client = [&](int k) {
                // Odd clients use http, even ones tcp/ip.
                const QString protocol = k % 2 ? QStringLiteral("http") : QStringLiteral("tcp/ip");
                // Member "S<round>-<k>" is unique per round and client, so its rows can be told
                // apart after the restart.
                const QString member = QStringLiteral("S%1-%2").arg(round).arg(k);
                try {
                    RemoteTable pyx(server, protocol, QStringLiteral("dspPYX"));
                    pyx.DataSet.Open();
                    QElapsedTimer timer;
                    timer.start();
                    // At most 500 applies or 20 s per client.
                    for (int i = 0; i < 500 && timer.elapsed() < 20000; ++i) {
                        pyx.DataSet.Append();
                        pyx.DataSet.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-1 - i);
                        pyx.DataSet.FieldByName(QStringLiteral("MemberID"))->SetAsString(member);
                        pyx.DataSet.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(1000 + i);
                        pyx.DataSet.Post();
                        // A refused apply ends this client's loop without counting the row.
                        if (pyx.DataSet.ApplyUpdates(0) != 0)
                            return;
                        // A line is counted as answered only after its apply returned with no
                        // error.
                        answered[k].append(1000 + i);
                        ++applied;
                    }
                } catch (const std::exception &) {
                    // The server went away: the apply under way has no reply.
                }
            };
            // One thread per client.
            std::vector<std::thread> threads;
            for (int k = 0; k < clients; ++k)
                threads.emplace_back(client, k);
            // At least 20 applies are stored before the stop, so the signal lands while the
            // clients are applying.
            QTRY_VERIFY_WITH_TIMEOUT(applied >= 20, 20000);
            // SIGTERM sent by hand while the threads still run.
            QCOMPARE(::kill(pid_t(server.pid()), SIGTERM), 0);
            for (std::thread &thread : threads)
                thread.join();
            // The server exits and logs "stopping" on its way out.
            QTRY_VERIFY_WITH_TIMEOUT(!server.running(), 15000);
            QVERIFY2(server.log().contains(QStringLiteral("stopping")), qPrintable(server.log().right(700)));

            TestHomeServer again;
            // Started on the same file without the demo flag.
            const QString restart = again.start(file, false);
            QVERIFY2(restart.isEmpty(), qPrintable(restart));
            RemoteTable after(again, QStringLiteral("tcp/ip"), QStringLiteral("dspPYX"));
            after.DataSet.Open();
            std::vector<QList<int>> committed(clients);
            for (after.DataSet.First(); !after.DataSet.Eof(); after.DataSet.Next()) {
                const QString member = after.DataSet.FieldByName(QStringLiteral("MemberID"))->AsString();
                // "S3-7" with prefix "S3-" gives client 7; rows of earlier rounds are skipped.
                const QString prefix = QStringLiteral("S%1-").arg(round);
                if (member.startsWith(prefix))
                    committed[member.mid(prefix.size()).toInt()].append(
                        after.DataSet.FieldByName(QStringLiteral("ActionNr"))->AsInteger());
            }
            for (int k = 0; k < clients; ++k) {
                // The server's row order is not relied on; answered is already in rising order.
                std::sort(committed[k].begin(), committed[k].end());
                // Equal lists: every committed row had its reply and every reply belongs to a
                // committed row.
                QCOMPARE(committed[k], answered[k]);
            }
            // Each round stops its checking server before the next round starts.
            QVERIFY(again.stop());
        }
    }

    // A logged-in client that asks and asks but does not read the replies
    // is let go once the system takes no more of them.
    void aClientThatDoesNotReadItsRepliesIsLetGo() {
        // A small receive buffer, set before connecting, so that the system
        // does not take megabytes on the client's behalf.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // 4096 bytes for the receive buffer.
        const int small = 4096;
        // Set before connect, so the small buffer holds from the connection's start.
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(FServer.tcpPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connects to the shared server's tcp port on 127.0.0.1.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QTcpSocket socket;
        // The QTcpSocket takes over the connected descriptor.
        QVERIFY(socket.setSocketDescriptor(fd));
        // Qt reads at most 1024 bytes from the system, and the test never reads them, so the
        // replies pile up on the server's side.
        socket.setReadBufferSize(1024);
        // The login frame comes first, so the echo calls below are served.
        socket.write(frame(R"({"id":0,"op":"auth","user":"QMS","password":")" +
                           TestHomeServer::password().toUtf8() + R"("})"));
        // 40 replies of 1 MB each.
        const QByteArray echo = frame(
            R"({"id":1,"op":"call","method":"TServerMethodsQMS.EchoString","params":[{"type":"string","value":")" +
            QByteArray(1024 * 1024, 'e') + R"("}]})");
        // 40 echo calls of 1 MiB each.
        for (int i = 0; i < 40; ++i)
            socket.write(echo);
        // Waits up to 30 s for the server to log that it let the client go.
        QTRY_VERIFY2_WITH_TIMEOUT(FServer.log().contains(QStringLiteral("bytes of replies unread")),
                                  qPrintable(FServer.log().right(2000)), 30000);
        // Others are served as before.
        auto link = FServer.connection(QStringLiteral("tcp/ip"));
        // A new client on the same server is still served.
        link->Open();
        QCOMPARE(callInt(*link, QStringLiteral("GetServerTCPPort")), FServer.tcpPort());
    }

    void settingsAndCountersOutliveARestart() {
        const QString file = FFolder + QStringLiteral("/restart.fdb");
        TestHomeServer server;
        // Created with the demo project, then changed below.
        QString error = server.start(file, true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int counter = 0;
        {
            RemoteTable pyx(server, QStringLiteral("tcp/ip"), QStringLiteral("dspPYX"));
            pyx.DataSet.Open();
            // Deletes the first row of the demo's keypad lines.
            pyx.DataSet.Delete();
            // The delete is stored.
            QCOMPARE(pyx.DataSet.ApplyUpdates(0), 0);
            auto set = pyx.Link->DBXConnection()->CreateCommand();
            set->SetCommandType(TDBXCommandTypes::DSServerMethod);
            set->SetText(QStringLiteral("TServerMethodsQMS.SetServerRESTPort"));
            set->Prepare();
            // 8088 as the REST port setting.
            set->Parameters()[0]->Value().SetInt32(8088);
            set->ExecuteUpdate();
            counter = callInt(*pyx.Link, QStringLiteral("GetPYXUpdateNr"));
            // One stored delete moved the counter from 0 to 1.
            QCOMPARE(counter, 1);
        }
        // A clean stop before the restart.
        QVERIFY(server.stop());
        error = server.start(file, true); // --demo does not touch an existing database
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto link = server.connection(QStringLiteral("http"));
        link->Open();
        // The counter survived the restart.
        QCOMPARE(callInt(*link, QStringLiteral("GetPYXUpdateNr")), counter);
        // The REST port setting survived the restart.
        QCOMPARE(callInt(*link, QStringLiteral("GetServerRESTPort")), 8088);
        RemoteTable pyx(server, QStringLiteral("http"), QStringLiteral("dspPYX"));
        pyx.DataSet.Open();
        // 3 keypads of 112 lines, less the deleted one: 335 rows.
        QCOMPARE(pyx.DataSet.RecordCount(), 3 * 112 - 1);
        QVERIFY(server.stop());
    }

    void clientsApplyingAtOnceLoseNothing() {
        // Rows each client appends.
        constexpr int perClient = 15;
        RemoteTable before(FServer, QStringLiteral("tcp/ip"), QStringLiteral("dspPYX"));
        before.DataSet.Open();
        // Row count and counter before the three clients start.
        const int rows = before.DataSet.RecordCount();
        const int counter = callInt(*before.Link, QStringLiteral("GetPYXUpdateNr"));

        // Counted from three threads, so atomic.
        std::atomic<int> failures{0};
        QStringList errors;
        // Guards errors, which the three threads may append to at the same time.
        QMutex lock;
        // Each client appends and applies its own rows one at a time under its own member ID.
        auto client = [&](QString protocol, QString member) {
            try {
                RemoteTable pyx(FServer, protocol, QStringLiteral("dspPYX"));
                pyx.DataSet.Open();
                for (int i = 0; i < perClient; ++i) {
                    pyx.DataSet.Append();
                    pyx.DataSet.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-1 - i);
                    pyx.DataSet.FieldByName(QStringLiteral("MemberID"))->SetAsString(member);
                    pyx.DataSet.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(200 + i);
                    pyx.DataSet.Post();
                    // A refused apply counts as a failure.
                    if (pyx.DataSet.ApplyUpdates(0) != 0)
                        ++failures;
                }
            } catch (const Exception &e) {
                // A thrown error is counted and its message kept for the failure text.
                ++failures;
                QMutexLocker locker(&lock);
                errors << e.message();
            }
        };
        // Two tcp/ip clients and one http client at once.
        std::thread a(client, QStringLiteral("tcp/ip"), QStringLiteral("C1"));
        std::thread b(client, QStringLiteral("http"), QStringLiteral("C2"));
        std::thread c(client, QStringLiteral("tcp/ip"), QStringLiteral("C3"));
        a.join();
        b.join();
        c.join();
        // Prints every collected message when any client failed.
        QVERIFY2(failures == 0, qPrintable(errors.join(u'\n')));

        RemoteTable after(FServer, QStringLiteral("http"), QStringLiteral("dspPYX"));
        after.DataSet.Open();
        // Every row of all three clients was stored: 45 more rows.
        QCOMPARE(after.DataSet.RecordCount(), rows + 3 * perClient);
        // The counter rose once for each of the 45 rows.
        QCOMPARE(callInt(*after.Link, QStringLiteral("GetPYXUpdateNr")), counter + 3 * perClient);
    }

    void killedInTheMiddleOfAnApplyChangesNothing_data() {
        QTest::addColumn<QString>("protocol");
        QTest::newRow("tcp/ip") << QStringLiteral("tcp/ip");
        QTest::newRow("http") << QStringLiteral("http");
    }
    void killedInTheMiddleOfAnApplyChangesNothing() {
        QFETCH(QString, protocol);
        // protocol.size() is 6 for "tcp/ip" and 4 for "http", so each row gets its own database
        // file.
        const QString file = FFolder + QStringLiteral("/killed-%1.fdb").arg(protocol.size());
        TestHomeServer server;
        // Each keypad-action row written waits inside the apply's transaction.
        QString error =
            server.start(file, true, {QStringLiteral("--apply-delay-ms"), QStringLiteral("4000")});
        // The server runs with a 4000 ms wait on each keypad-action row applied.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int counter = 0;
        {
            RemoteTable pyx(server, protocol, QStringLiteral("dspPYX"));
            pyx.DataSet.Open();
            // Counter before the apply that is killed.
            counter = callInt(*pyx.Link, QStringLiteral("GetPYXUpdateNr"));
            for (int line : {23, 24}) {
                QVERIFY(pyx.DataSet.Locate(QStringLiteral("MemberID;ActionNr"),
                                           QVariantList{QStringLiteral("1006"), line}, {}));
                pyx.DataSet.Edit();
                pyx.DataSet.FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("9999"));
                pyx.DataSet.Post();
            }
            // Copied out, so the thread needs no access to server.
            const qint64 pid = server.pid();
            // The row's wait is a busy loop inside the transaction: half a
            // second of the server's processor time means it is in there.
            std::thread killer([pid] {
                // Returns the server's processor time in clock ticks, or -1 when the stat file
                // cannot be read.
                const auto cpuTicks = [pid] {
                    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                    if (!stat.open(QIODevice::ReadOnly))
                        return qint64(-1);
                    const QByteArray text = stat.readAll();
                    // utime and stime: fields 14 and 15, the 12th and 13th after "(name)".
                    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
                    // After the name, field 0 is field 3 of the file, so indices 11 and 12 are
                    // fields 14 and 15.
                    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
                };
                const qint64 start = cpuTicks();
                // With 100 ticks per second, half a second is 50 ticks.
                const qint64 halfSecond = ::sysconf(_SC_CLK_TCK) / 2;
                QElapsedTimer waited;
                waited.start();
                // Also gives up after 20 s, or once the process is gone, and kills in any case.
                while (cpuTicks() >= 0 && cpuTicks() < start + halfSecond && waited.elapsed() < 20000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ::kill(pid_t(pid), SIGKILL);
            });
            QElapsedTimer timer;
            timer.start();
            try {
                // The apply must throw once its server is killed.
                pyx.DataSet.ApplyUpdates(0);
                // Joined before QFAIL returns from the case, since destroying a joinable
                // std::thread terminates the program.
                killer.join();
                QFAIL("the apply of a killed server succeeded");
            } catch (const Exception &e) {
                // A killed server shows as a socket error.
                QCOMPARE(e.className(), QStringLiteral("ESocketError"));
            }
            killer.join();
            // The client did not hang on the dead server.
            QVERIFY(timer.elapsed() < 30000);
            // The link is marked as no longer connected.
            QVERIFY(!pyx.Link->Connected());
            // The rows stay in the change log for a later try.
            QCOMPARE(pyx.DataSet.ChangeCount(), qint64(2));
        }
        // Called on the object already killed, before it is started again.
        server.kill();
        // Restarts on the same file without the delay or the demo flag.
        error = server.start(file, false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        RemoteTable pyx(server, protocol, QStringLiteral("dspPYX"));
        pyx.DataSet.Open();
        QVERIFY(pyx.DataSet.Locate(QStringLiteral("MemberID;ActionNr"),
                                   QVariantList{QStringLiteral("1006"), 23}, {}));
        QCOMPARE(pyx.DataSet.FieldByName(QStringLiteral("DataName"))->AsString(), QStringLiteral("1234"));
        QVERIFY(pyx.DataSet.Locate(QStringLiteral("MemberID;ActionNr"),
                                   QVariantList{QStringLiteral("1006"), 24}, {}));
        QCOMPARE(pyx.DataSet.FieldByName(QStringLiteral("DataName"))->AsString(), QStringLiteral("Familie"));
        // The counter did not move either.
        QCOMPARE(callInt(*pyx.Link, QStringLiteral("GetPYXUpdateNr")), counter);
        QVERIFY(server.stop());
    }

    void stopsCleanlyOnSigint() {
        TestHomeServer server;
        const QString error = server.start(FFolder + QStringLiteral("/sigint.fdb"), false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto link = server.connection(QStringLiteral("tcp/ip"));
        link->Open();
        // Exit code 0 and "stopped" come only after a clean shutdown;
        // "stopping" is written before it begins.
        QVERIFY2(server.stop(SIGINT), qPrintable(server.log()));
        QVERIFY(!server.running());
        // The "stopping" line shows the server took the SIGINT path.
        QVERIFY2(server.log().contains(QStringLiteral("stopping")), qPrintable(server.log()));
    }
};

// Runs the cases without a GUI application.
QTEST_GUILESS_MAIN(TestHomeServerProgram)
#include "tst_homeserver.moc"
