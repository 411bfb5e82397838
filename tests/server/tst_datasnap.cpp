// The DataSnap client (connection, commands, remote providers) against the
// reference home server on loopback, over both transports, and against
// peers that misbehave.

#include "ClientDataSet.h"
#include "ConnectTimeout.h"
#include "DBXCommand.h"
#include "DBXConnection.h"
#include "DBXError.h"
#include "DSAdminClient.h"
#include "DSProviderConnection.h"
#include "DataSnapConnection.h"
#include "DataSnapHttpTransport.h"
#include "DataSnapProtocolError.h"
#include "DataSnapWire.h"
#include "Field.h"
#include "ReadTimeout.h"
#include "ReconcileError.h"
#include "ScriptedPeer.h"
#include "SocketError.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Calls a server method through a prepared command; inputs in order.
std::unique_ptr<TDBXCommand> command(TDataSnapConnection &link, const QString &method) {
    // Builds a prepared call to a method of TServerMethodsQMS. Callers read and fill Parameters()
    // right after this returns, with the inputs first and the return value after them, so the
    // parameter list is expected to be laid out by Prepare.
    auto cmd = link.DBXConnection()->CreateCommand();
    cmd->SetCommandType(TDBXCommandTypes::DSServerMethod);
    cmd->SetText(QStringLiteral("TServerMethodsQMS.") + method);
    cmd->Prepare();
    return cmd;
}

// Sends text through EchoString and returns what comes back. The input sits at index 0 and the
// return value follows it at index 1.
QString echoed(TDataSnapConnection &link, const QString &text) {
    auto cmd = command(link, QStringLiteral("EchoString"));
    cmd->Parameters()[0]->Value().SetWideString(text);
    cmd->ExecuteUpdate();
    return cmd->Parameters()[1]->Value().GetWideString();
}

// GetPYXUpdateNr takes no inputs, so its return value is the only parameter, at index 0. Tests
// read it before and after a change to see how far the counter moved.
int pyxUpdateNr(TDataSnapConnection &link) {
    auto cmd = command(link, QStringLiteral("GetPYXUpdateNr"));
    cmd->ExecuteUpdate();
    return cmd->Parameters()[0]->Value().GetInt32();
}

// A port on loopback that nothing listens on.
quint16 closedPort() {
    // Asks the system for any free loopback port and then releases it, so a later connection to
    // that port finds no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Every test whose _data slot calls this runs twice, once per transport, with the row name showing
// which transport failed.
void addProtocols() {
    QTest::addColumn<QString>("protocol");
    QTest::newRow("tcp/ip") << QStringLiteral("tcp/ip");
    QTest::newRow("http") << QStringLiteral("http");
}

} // namespace

class TestDataSnap : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and kept for the whole run; its root() holds the server folder that
    // the tests below write into and read from.
    std::unique_ptr<TestEnvironment> FEnv;
    TestHomeServer FServer;
    QString FFolder;

private Q_SLOTS:
    void initTestCase() {
        // The server's database and the folders the tests check on disk (Uploads, QMS_Data) all
        // live under FFolder, inside this environment's root.
        FEnv = std::make_unique<TestEnvironment>();
        FFolder = FEnv->root() + QStringLiteral("/server");
        QDir().mkpath(FFolder);
        const QString error = FServer.start(FFolder + QStringLiteral("/project.fdb"), true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() {
        // Setting TESSARO_SHOW_SERVER_LOG prints the server's log even when every test passes.
        // Otherwise the log is shown only if stop() fails.
        if (qEnvironmentVariableIsSet("TESSARO_SHOW_SERVER_LOG"))
            qInfo().noquote() << FServer.log();
        QVERIFY2(FServer.stop(), qPrintable(FServer.log()));
    }

    void connectsAndKeepsItsProtocol_data() { addProtocols(); }
    void connectsAndKeepsItsProtocol() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        QVERIFY(!link->Connected());
        QVERIFY(!link->DBXConnection());
        link->Open();
        QVERIFY(link->Connected());
        // The transport that was chosen has to show in two places: on the driver connection and in
        // the parameter list it was read from.
        QCOMPARE(link->DBXConnection()->CommunicationProtocol(), protocol);
        QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), protocol);
        // Opening an open connection does nothing; closing drops the driver connection.
        TDBXConnection *driver = link->DBXConnection();
        // SetConnected(true) on an open link has to keep the same driver object. A new pointer
        // here would mean the link reconnected.
        link->SetConnected(true);
        QCOMPARE(link->DBXConnection(), driver);
        link->Close();
        QVERIFY(!link->Connected());
        QVERIFY(!link->DBXConnection());
        link->Open();
        QVERIFY(link->Connected());
    }

    // The rows show that the user name is matched without regard to case while the password is
    // matched exactly. Only the last row of each transport expects to be let in.
    void refusesWrongCredentials_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        for (const char *protocol : {"tcp/ip", "http"}) {
            const QString p = QString::fromLatin1(protocol);
            QTest::addRow("%s wrong password", protocol) << p << "QMS"
                                                         << "0123456789ABCDEF0123456789ABCDEF" << false;
            QTest::addRow("%s wrong user", protocol)
                << p << "kvconfig" << TestHomeServer::password() << false;
            QTest::addRow("%s no credentials", protocol) << p << ""
                                                         << "" << false;
            QTest::addRow("%s password in lower case", protocol)
                << p << "QMS" << TestHomeServer::password().toLower() << false;
            QTest::addRow("%s user in lower case", protocol)
                << p << "qms" << TestHomeServer::password() << true;
        }
    }
    void refusesWrongCredentials() {
        QFETCH(QString, protocol);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        auto link = FServer.connection(protocol);
        link->SetParam(QStringLiteral("DSAuthenticationUser"), user);
        link->SetParam(QStringLiteral("DSAuthenticationPassword"), password);
        if (accepted) {
            link->Open();
            QVERIFY(link->Connected());
            // Let in means served: a call goes through.
            QCOMPARE(echoed(*link, user), user);
            return;
        }
        // A refused login has to arrive as a TDBXError that carries the server's exception class.
        // The link must then be closed with no driver connection left behind.
        try {
            link->Open();
            QFAIL("a wrong login was let in");
        } catch (const TDBXError &e) {
            QCOMPARE(e.className(), QStringLiteral("TDBXError"));
            QCOMPARE(e.ServerClassName(), QStringLiteral("EAuthenticationError"));
            QVERIFY2(e.message().contains(QStringLiteral("Authentication failed")), qPrintable(e.message()));
        }
        QVERIFY(!link->Connected());
        QVERIFY(!link->DBXConnection());
    }

    void callsServerMethodsWithTypedValues_data() { addProtocols(); }
    void callsServerMethodsWithTypedValues() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        link->Open();

        auto echo = command(*link, QStringLiteral("EchoString"));
        QCOMPARE(echo->Parameters().size(), size_t(2));
        QCOMPARE(echo->Parameters()[0]->DataType(), TDBXDataType::WideString);
        QCOMPARE(echo->Parameters()[1]->ParameterDirection(), TDBXParameterDirection::ReturnValue);
        // Quotes, a non-ASCII letter, a symbol, a character outside the Basic Multilingual Plane
        // (a surrogate pair in QString), a newline and a backslash test the escaping of both
        // transports in both directions.
        const QString text = QStringLiteral("Dag \"Jürgen\" ✓ 𝄞\n\\ end");
        echo->Parameters()[0]->Value().SetWideString(text);
        echo->ExecuteUpdate();
        QCOMPARE(echo->Parameters()[1]->Value().GetWideString(), text);
        // A prepared command is used again as it is.
        echo->Parameters()[0]->Value().SetWideString(QStringLiteral("twee"));
        echo->ExecuteUpdate();
        QCOMPARE(echo->Parameters()[1]->Value().GetWideString(), QStringLiteral("twee"));

        auto time = command(*link, QStringLiteral("Servertime"));
        time->ExecuteUpdate();
        const QDateTime serverTime = time->Parameters()[0]->Value().AsDateTime();
        // The server runs on this machine, so its clock may differ from ours only by the time the
        // call takes. One minute is generous.
        QVERIFY(qAbs(serverTime.secsTo(QDateTime::currentDateTime())) < 60);

        auto backup = command(*link, QStringLiteral("BackupToZRV"));
        backup->ExecuteUpdate();
        // The call has to return an actual false and not a null value.
        QVERIFY(!backup->Parameters()[0]->Value().IsNull());
        QCOMPARE(backup->Parameters()[0]->Value().GetBoolean(), false);

        auto setName = command(*link, QStringLiteral("SetButtonActieNaam"));
        setName->Parameters()[0]->Value().SetWideString(QStringLiteral("1006"));
        setName->Parameters()[1]->Value().SetWideString(QStringLiteral("Voordeur ") + protocol);
        setName->ExecuteUpdate();
        QCOMPARE(setName->Parameters()[2]->Value().GetBoolean(), true);
        // An unknown member is reported with a false result and not with a server error, so the
        // same command can be executed again.
        setName->Parameters()[0]->Value().SetWideString(QStringLiteral("no such member"));
        setName->ExecuteUpdate();
        QCOMPARE(setName->Parameters()[2]->Value().GetBoolean(), false);
        auto getName = command(*link, QStringLiteral("GetButtonActieNaam"));
        getName->Parameters()[0]->Value().SetWideString(QStringLiteral("1006"));
        getName->ExecuteUpdate();
        QCOMPARE(getName->Parameters()[1]->Value().GetWideString(), QStringLiteral("Voordeur ") + protocol);

        // The variant comes back from the var parameter's position.
        auto before = command(*link, QStringLiteral("dspMembersBeforeApplyUpdates"));
        QCOMPARE(before->Parameters().size(), size_t(2));
        QCOMPARE(before->Parameters()[1]->ParameterDirection(), TDBXParameterDirection::InOut);
        before->Parameters()[0]->Value().SetJSONValue(QJsonValue(QJsonValue::Null));
        before->Parameters()[1]->Value().SetAsVariant(QStringLiteral("127.0.0.1 cdsMembers"));
        before->ExecuteUpdate();
        QCOMPARE(before->Parameters()[1]->Value().AsVariant(),
                 QVariant(QStringLiteral("127.0.0.1 cdsMembers")));

        auto busPort = command(*link, QStringLiteral("GetServerBusPort"));
        busPort->ExecuteUpdate();
        // This compares the value against the port the test server was started with, so the call
        // has to reach the live server settings.
        QCOMPARE(busPort->Parameters()[0]->Value().GetInt32(), FServer.busPort());
    }

    void streamsTravelAsBytes_data() { addProtocols(); }
    void streamsTravelAsBytes() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        link->Open();
        QByteArray bytes;
        // char(i * 7) wraps around, so the 70000 bytes contain every byte value, zero included.
        // The stream is also longer than 65536 bytes.
        for (int i = 0; i < 70000; ++i)
            bytes.append(char(i * 7));
        auto upload = command(*link, QStringLiteral("UploadDatabase"));
        // The id is padded to 12 zero digits: http gives {0A1B2C3D-0000-4000-8000-000000000001}
        // and tcp/ip gives ...000000000002. Each transport row therefore writes its own file.
        upload->Parameters()[0]->Value().SetWideString(
            QStringLiteral("{0A1B2C3D-0000-4000-8000-%1}")
                .arg(protocol == QLatin1String("http") ? 1 : 2, 12, 10, QLatin1Char('0')));
        upload->Parameters()[1]->Value().SetStream(bytes);
        upload->ExecuteUpdate();
        // The server stores the upload as Uploads/<id>.fdb under its folder, and the file has to
        // match the sent bytes exactly.
        const QString stored = FFolder + QStringLiteral("/Uploads/") +
                               upload->Parameters()[0]->Value().GetWideString() + QStringLiteral(".fdb");
        QFile file(stored);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(stored));
        QCOMPARE(file.readAll(), bytes);

        // Yesterday's bus monitor file comes back whole; a day without a file is empty.
        const QString folder = FFolder + QStringLiteral("/QMS_Data/BusMonitor");
        QDir().mkpath(folder);
        QFile daily(folder + QStringLiteral("/BusMonitor") +
                    QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) +
                    QStringLiteral(".xml"));
        QVERIFY(daily.open(QIODevice::WriteOnly));
        daily.write(bytes.left(5000));
        daily.close();
        auto monitor = command(*link, QStringLiteral("GetBusMonitor"));
        monitor->Parameters()[0]->Value().SetInt32(1);
        monitor->ExecuteUpdate();
        QCOMPARE(monitor->Parameters()[1]->Value().GetStream(), bytes.left(5000));
        // No file was written for 400 days back, so an empty stream is expected here and not an
        // error.
        monitor->Parameters()[0]->Value().SetInt32(400);
        monitor->ExecuteUpdate();
        QVERIFY(monitor->Parameters()[1]->Value().GetStream().isEmpty());
    }

    void serverErrorsCarryTheirClass_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("serverClass");
        for (const char *protocol : {"tcp/ip", "http"}) {
            const QString p = QString::fromLatin1(protocol);
            QTest::addRow("%s unknown method", protocol) << p << "NoSuchMethod"
                                                         << ""
                                                         << "EMethodNotFound";
            QTest::addRow("%s port out of range", protocol) << p << "SetServerTCPPort"
                                                            << "70000"
                                                            << "EArgumentOutOfRangeException";
            QTest::addRow("%s upload outside its folder", protocol) << p << "UploadDatabase"
                                                                    << "../../etc/x"
                                                                    << "EArgumentException";
            QTest::addRow("%s negative day", protocol) << p << "GetIClientDataMonitor"
                                                       << "-1"
                                                       << "EArgumentOutOfRangeException";
        }
    }
    void serverErrorsCarryTheirClass() {
        QFETCH(QString, protocol);
        QFETCH(QString, method);
        QFETCH(QString, argument);
        QFETCH(QString, serverClass);
        auto link = FServer.connection(protocol);
        link->Open();
        try {
            auto cmd = command(*link, method);
            TDBXValue &first = cmd->Parameters()[0]->Value();
            if (first.DataType() == TDBXDataType::Int32)
                first.SetInt32(argument.toInt());
            else
                first.SetWideString(argument);
            cmd->ExecuteUpdate();
            QFAIL("no error");
        } catch (const TDBXError &e) {
            QCOMPARE(e.ServerClassName(), serverClass);
            QVERIFY(!e.message().isEmpty());
        }
        // A refused call leaves the connection usable.
        QVERIFY(link->Connected());
        // After a server-side exception the same link has to carry a new call.
        QVERIFY(pyxUpdateNr(*link) >= 0);
    }

    void commandChecksItsInput() {
        auto link = FServer.connection(QStringLiteral("tcp/ip"));
        link->Open();
        auto cmd = link->DBXConnection()->CreateCommand();
        cmd->SetCommandType(QStringLiteral("Dbx.SQL"));
        cmd->SetText(QStringLiteral("TServerMethodsQMS.EchoString"));
        QVERIFY_THROWS_EXCEPTION(TDBXError, cmd->Prepare());
        cmd->SetCommandType(TDBXCommandTypes::DSServerMethod);
        cmd->SetText(QStringLiteral("EchoString"));
        QVERIFY_THROWS_EXCEPTION(TDBXError, cmd->Prepare());
        auto echo = command(*link, QStringLiteral("EchoString"));
        // EchoString's input is declared WideString, so SetInt32 on it has to throw.
        QVERIFY_THROWS_EXCEPTION(TDBXError, echo->Parameters()[0]->Value().SetInt32(3));
        // A command outlives its connection without harm.
        link->Close();
        QVERIFY_THROWS_EXCEPTION(TDBXError, echo->ExecuteUpdate());
        QVERIFY_THROWS_EXCEPTION(Exception, TDSAdminClient(link->DBXConnection(), false));
        try {
            TDSAdminClient client(nullptr);
            QFAIL("a client was made without a connection");
        } catch (const Exception &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));
        }
    }

    void opensProvidersWithFieldDefinitions_data() { addProtocols(); }
    void opensProvidersWithFieldDefinitions() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        TDSProviderConnection remote;
        remote.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
        // The provider connection holds a raw pointer to the link. It is declared after link, so
        // it is destroyed first.
        remote.SetSQLConnection(link.get());

        TClientDataSet cdsPYX;
        cdsPYX.setObjectName(QStringLiteral("cdsPYX"));
        cdsPYX.SetRemoteServer(&remote);
        cdsPYX.SetProviderName(QStringLiteral("dspPYX"));
        // The connection opens on demand.
        cdsPYX.Open();
        QVERIFY(link->Connected());
        QVERIFY(cdsPYX.RecordCount() >= 3 * 112);
        const TFieldDefs &defs = cdsPYX.DataFieldDefs();
        QCOMPARE(defs.Count(), 9);
        QCOMPARE(defs[0].Name, QStringLiteral("PYXID"));
        QCOMPARE(defs[0].DataType, ftInteger);
        // PYXID is part of the key but is never written in updates.
        QVERIFY(defs[0].ProviderFlags.testFlag(pfInKey));
        QVERIFY(!defs[0].ProviderFlags.testFlag(pfInUpdate));
        QCOMPARE(defs.FieldByName(QStringLiteral("DATANAME")).DataType, ftString);
        QCOMPARE(defs.FieldByName(QStringLiteral("DATANAME")).Size, 20);
        // Several fields are given in one string separated by ';', and the values in the list are
        // matched in the same order.
        QVERIFY(
            cdsPYX.Locate(QStringLiteral("MemberID;ActionNr"), QVariantList{QStringLiteral("1006"), 23}, {}));
        QCOMPARE(cdsPYX.FieldByName(QStringLiteral("DataName"))->AsString(), QStringLiteral("1234"));
        QCOMPARE(cdsPYX.FieldByName(QStringLiteral("ActionID"))->AsString(), QStringLiteral("DATAW"));

        TClientDataSet cdsVersie;
        cdsVersie.SetRemoteServer(&remote);
        cdsVersie.SetProviderName(QStringLiteral("dspVersie"));
        cdsVersie.Open();
        QCOMPARE(cdsVersie.DataFieldDefs().Count(), 1);
        QCOMPARE(cdsVersie.DataFieldDefs()[0].Name, QStringLiteral("VERSIE"));

        // An unknown provider name has to fail on the server with EProviderNotFound, passed on
        // through TDBXError.
        TClientDataSet unknown;
        unknown.SetRemoteServer(&remote);
        unknown.SetProviderName(QStringLiteral("dspNothing"));
        try {
            unknown.Open();
            QFAIL("an unknown provider opened");
        } catch (const TDBXError &e) {
            QCOMPARE(e.ServerClassName(), QStringLiteral("EProviderNotFound"));
        }
    }

    void appliesAndReconciles_data() { addProtocols(); }
    void appliesAndReconciles() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        TDSProviderConnection remote;
        remote.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
        remote.SetSQLConnection(link.get());
        // Every data set in this test shares the same provider connection, so their changes all go
        // over one link.
        auto open = [&](TClientDataSet &ds, const char *provider) {
            ds.SetRemoteServer(&remote);
            ds.SetProviderName(QString::fromLatin1(provider));
            ds.Open();
        };

        TClientDataSet cdsMembers;
        open(cdsMembers, "dspMembers");
        const int members = cdsMembers.RecordCount();
        // Each transport gets its own member id: "96" for tcp/ip (6 characters) and "94" for http
        // (4 characters). This keeps the two rows from clashing in the shared database.
        const QString id = QStringLiteral("9%1").arg(protocol.size());
        cdsMembers.Append();
        cdsMembers.FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(-1);
        cdsMembers.FieldByName(QStringLiteral("MemberID"))->SetAsString(id);
        cdsMembers.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Nieuw ") + protocol);
        cdsMembers.Post();
        QVERIFY(cdsMembers.Locate(QStringLiteral("MemberID"), QVariantList{QStringLiteral("1001")}, {}));
        cdsMembers.Edit();
        cdsMembers.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Keuken ") + protocol);
        cdsMembers.Post();
        QVariant ownerSeen;
        cdsMembers.BeforeApplyUpdates = [](TClientDataSet *, QVariant &owner) {
            owner = QStringLiteral("127.0.0.1 cdsMembers");
        };
        cdsMembers.AfterApplyUpdates = [&](TClientDataSet *, QVariant &owner) { ownerSeen = owner; };
        // ApplyUpdates returns the number of rejected changes. Both the insert and the edit have
        // to be accepted, which leaves no pending changes.
        QCOMPARE(cdsMembers.ApplyUpdates(-1), 0);
        QCOMPARE(ownerSeen, QVariant(QStringLiteral("127.0.0.1 cdsMembers")));
        QCOMPARE(cdsMembers.ChangeCount(), qint64(0));

        TClientDataSet reread;
        open(reread, "dspMembers");
        QCOMPARE(reread.RecordCount(), members + 1);
        QVERIFY(reread.Locate(QStringLiteral("MemberID"), QVariantList{id}, {}));
        QVERIFY(reread.FieldByName(QStringLiteral("MemberKey"))->AsInteger() > 0);
        QCOMPARE(reread.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Nieuw ") + protocol);
        QVERIFY(reread.Locate(QStringLiteral("MemberID"), QVariantList{QStringLiteral("1001")}, {}));
        QCOMPARE(reread.FieldByName(QStringLiteral("Name"))->AsString(),
                 QStringLiteral("Keuken ") + protocol);

        // Another client deletes the row this one is changing: the change is
        // rejected and reaches the reconcile event with the server's text.
        QVERIFY(reread.Locate(QStringLiteral("MemberID"), QVariantList{id}, {}));
        QVERIFY(cdsMembers.Locate(QStringLiteral("MemberID"), QVariantList{id}, {}));
        reread.Delete();
        QCOMPARE(reread.ApplyUpdates(0), 0);
        TClientDataSet stale;
        open(stale, "dspMembers");
        QVERIFY(!stale.Locate(QStringLiteral("MemberID"), QVariantList{id}, {}));
        // cdsMembers still holds the row with its temporary key: read it again.
        cdsMembers.Close();
        cdsMembers.Open();
        // Each transport row deletes a different member, because the first row's victim is already
        // gone when the second row runs.
        const QString victim =
            protocol == QLatin1String("http") ? QStringLiteral("1004") : QStringLiteral("1002");
        QVERIFY(cdsMembers.Locate(QStringLiteral("MemberID"), QVariantList{victim}, {}));
        QVERIFY(stale.Locate(QStringLiteral("MemberID"), QVariantList{victim}, {}));
        stale.Delete();
        QCOMPARE(stale.ApplyUpdates(0), 0);
        cdsMembers.Edit();
        cdsMembers.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Verdwenen"));
        cdsMembers.Post();
        QStringList reconciled;
        // The handler records the server's message, the error class, the row it was called on and
        // the kind of update. raCancel discards the change, so ChangeCount drops to 0 even though
        // one error is counted.
        cdsMembers.OnReconcileError = [&](TClientDataSet *ds, EReconcileError &E, TUpdateKind kind,
                                          TReconcileAction &action) {
            reconciled << E.message() << E.ErrorClass()
                       << ds->FieldByName(QStringLiteral("MemberID"))->AsString()
                       << QString::number(int(kind));
            action = raCancel;
        };
        // The edit targets a row that stale has already deleted, so exactly one change fails and 1
        // is returned.
        QCOMPARE(cdsMembers.ApplyUpdates(-1), 1);
        QCOMPARE(reconciled,
                 (QStringList{QStringLiteral("Record not found or changed by another user"),
                              QStringLiteral("EDatabaseError"), victim, QString::number(int(ukModify))}));
        QCOMPARE(cdsMembers.ChangeCount(), qint64(0));
    }

    void keypadCodeSaveRaisesCounterByTwo_data() { addProtocols(); }
    void keypadCodeSaveRaisesCounterByTwo() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        TDSProviderConnection remote;
        remote.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
        remote.SetSQLConnection(link.get());
        TClientDataSet cdsPYX;
        cdsPYX.SetRemoteServer(&remote);
        cdsPYX.SetProviderName(QStringLiteral("dspPYX"));
        cdsPYX.Open();
        // The counter is read before the edits, so the checks below depend only on the change in
        // it and not on its starting value.
        const int before = pyxUpdateNr(*link);
        // Code 3 of the firmware-42 keypad: lines 27 and 28.
        for (int line : {27, 28}) {
            QVERIFY(cdsPYX.Locate(QStringLiteral("MemberID;ActionNr"),
                                  QVariantList{QStringLiteral("1006"), line}, {}));
            cdsPYX.Edit();
            cdsPYX.FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("DATAW"));
            cdsPYX.FieldByName(QStringLiteral("DataName"))
                ->SetAsString(line == 27 ? QString::number(4400 + protocol.size())
                                         : QStringLiteral("Schoonmaak ") + protocol);
            cdsPYX.Post();
        }
        QCOMPARE(cdsPYX.ApplyUpdates(0), 0);
        // Two edited rows applied in one call have to raise the counter by exactly two.
        QCOMPARE(pyxUpdateNr(*link), before + 2);
        // Reading changes nothing; other tables do not count.
        cdsPYX.Close();
        cdsPYX.Open();
        QCOMPARE(pyxUpdateNr(*link), before + 2);
    }

    // A table travels as JSON rows unless the client asks for the compact
    // binary form; both forms carry the same fields and rows, and a form the
    // server does not know is refused.
    void packetFormsCarryTheSameTable_data() { addProtocols(); }
    void packetFormsCarryTheSameTable() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        link->Open();
        // A packetFormat left undefined is not sent at all, so the first request gets the server's
        // default form. Request goes straight to the driver and bypasses the data set layer.
        const auto getData = [&](const QJsonValue &format) {
            QJsonObject request{{QStringLiteral("provider"), QStringLiteral("dspPYX")},
                                {QStringLiteral("serverClass"), QStringLiteral("TServerMethodsQMS")}};
            if (!format.isUndefined())
                request.insert(QStringLiteral("packetFormat"), format);
            return link->DBXConnection()->Request(QStringLiteral("getData"), request);
        };
        const QJsonObject asJson = getData(QJsonValue::Undefined);
        const QJsonObject asBinary = getData(QStringLiteral("binary"));
        QVERIFY(asJson.contains(QStringLiteral("packet")) &&
                !asJson.contains(QStringLiteral("packetBinary")));
        QVERIFY(asBinary.contains(QStringLiteral("packetBinary")) &&
                !asBinary.contains(QStringLiteral("packet")));
        const TDataPacket rows = TDataSnapWire::decodePacket(asJson.value(QStringLiteral("packet")));
        const TDataPacket compact =
            TDataSnapWire::decodePacketBinary(asBinary.value(QStringLiteral("packetBinary")));
        QVERIFY(rows.Rows.size() > 0);
        // Field definitions are compared field by field and the rows as a whole, so any difference
        // between the two forms fails here.
        QCOMPARE(compact.FieldDefs.Count(), rows.FieldDefs.Count());
        for (int i = 0; i < rows.FieldDefs.Count(); ++i) {
            const TFieldDef &a = rows.FieldDefs[i];
            const TFieldDef &b = compact.FieldDefs[i];
            QCOMPARE(b.Name, a.Name);
            QCOMPARE(b.DataType, a.DataType);
            QCOMPARE(b.Size, a.Size);
            QCOMPARE(b.Required, a.Required);
            QCOMPARE(b.ProviderFlags, a.ProviderFlags);
        }
        QCOMPARE(compact.Rows, rows.Rows);

        try {
            getData(QStringLiteral("xml"));
            QFAIL("an unknown packet form was served");
        } catch (const TDBXError &e) {
            QCOMPARE(e.ServerClassName(), QStringLiteral("EDataSnapProtocolError"));
        }
        // A binary packet that is cut short or not base64 is refused whole.
        const QString text = asBinary.value(QStringLiteral("packetBinary")).toString();
        QVERIFY_THROWS_EXCEPTION(EDataSnapProtocolError,
                                 TDataSnapWire::decodePacketBinary(text.left(text.size() - 8)));
        QVERIFY_THROWS_EXCEPTION(EDataSnapProtocolError,
                                 TDataSnapWire::decodePacketBinary(QStringLiteral("*!*")));
        QVERIFY_THROWS_EXCEPTION(EDataSnapProtocolError, TDataSnapWire::decodePacketBinary(42));
    }

    void silentServerTimesOut_data() { addProtocols(); }
    void silentServerTimesOut() {
        QFETCH(QString, protocol);
        // Accepts connections (the system completes them) and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        TDataSnapConnection link;
        link.Params() = {QStringLiteral("CommunicationProtocol=") + protocol,
                         QStringLiteral("HostName=127.0.0.1"),
                         QStringLiteral("Port=") + QString::number(silent.serverPort()),
                         QStringLiteral("DSAuthenticationUser=QMS"),
                         QStringLiteral("DSAuthenticationPassword=") + TestHomeServer::password(),
                         QStringLiteral("ConnectTimeout=700")};
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(EConnectTimeout, link.Open());
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(!link.Connected());
    }

    // The caller's guard and the worker's own time-out expire together:
    // whichever wins, the call ends in a time-out and the outcome is written
    // by one side only (run under ThreadSanitizer to see a race).
    void httpGuardAndWorkerTimeOutTogether() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // exchange(0) returns the old margin and sets it to zero, so the guard and the worker time
        // out at the same moment. The scope guard restores the margin even when a QVERIFY returns
        // early.
        const int margin = TDataSnapHttpTransport::GuardMarginMs.exchange(0);
        const auto restore = qScopeGuard([margin] { TDataSnapHttpTransport::GuardMarginMs = margin; });
        TDataSnapConnection link;
        link.Params() = {QStringLiteral("CommunicationProtocol=http"),
                         QStringLiteral("HostName=127.0.0.1"),
                         QStringLiteral("Port=") + QString::number(silent.serverPort()),
                         QStringLiteral("DSAuthenticationUser=QMS"),
                         QStringLiteral("DSAuthenticationPassword=") + TestHomeServer::password(),
                         QStringLiteral("ConnectTimeout=20")};
        // Forty rounds give the race between guard and worker many chances to appear, and each
        // round has to end in EConnectTimeout with the link closed.
        for (int round = 0; round < 40; ++round) {
            QVERIFY_THROWS_EXCEPTION(EConnectTimeout, link.Open());
            QVERIFY(!link.Connected());
        }
        // Afterwards the link opens on a server that answers.
        link.SetParam(QStringLiteral("Port"), QString::number(FServer.httpPort()));
        link.SetParam(QStringLiteral("ConnectTimeout"), QStringLiteral("5000"));
        link.Open();
        QCOMPARE(echoed(link, QStringLiteral("http")), QStringLiteral("http"));
    }

    void serverThatStopsAnsweringTimesOut_data() { addProtocols(); }
    void serverThatStopsAnsweringTimesOut() {
        QFETCH(QString, protocol);
        auto link = FServer.connection(protocol);
        // The server process is paused after the link opens, so the next call has to hit this 800
        // ms read limit and not a connect time-out.
        link->SetParam(QStringLiteral("CommunicationTimeout"), QStringLiteral("800"));
        link->Open();
        // SIGSTOP: the server keeps its connections but answers nothing.
        const qint64 pid = FServer.pid();
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        QElapsedTimer timer;
        timer.start();
        try {
            pyxUpdateNr(*link);
            ::kill(pid_t(pid), SIGCONT);
            QFAIL("no time-out");
        } catch (const EReadTimeout &e) {
            QCOMPARE(e.className(), QStringLiteral("EReadTimeout"));
        }
        ::kill(pid_t(pid), SIGCONT);
        QVERIFY(timer.elapsed() < 20000);
        // The link is given up; opening it again works.
        QVERIFY(!link->Connected());
        link->Open();
        QCOMPARE(echoed(*link, protocol), protocol);
    }

    // Replies that no home server sends: the call fails with a protocol error
    // and the link is given up, whatever the peer sends after.
    void malformedRepliesAreRefused_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        const QByteArray mebibyte(1024 * 1024, 'x');
        // Integer division rounds down, so adding one makes count times 1 MiB larger than
        // MaxFrameSize. A limit of 16 MiB, for example, would give 17 chunks.
        const int overLimit = int(TDataSnapWire::MaxFrameSize / mebibyte.size()) + 1;
        QTest::newRow("tcp/ip reply to another request")
            << "tcp/ip"
            << TDataSnapWire::frame({{QStringLiteral("id"), 987654}, {QStringLiteral("ok"), true}})
            << QByteArray() << 0 << "a reply to another request";
        QTest::newRow("tcp/ip not JSON") << "tcp/ip" << QByteArray::fromHex("00000008") + "nonsense"
                                         << QByteArray() << 0 << "Invalid message";
        QTest::newRow("tcp/ip frame over the limit")
            << "tcp/ip" << QByteArray::fromHex("04000001") << mebibyte << overLimit << "out of range";
        // Content-Length 8 matches the 8 bytes of "nonsense", so the HTTP framing is valid and
        // only the body fails to parse.
        QTest::newRow("http not JSON")
            << "http" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nnonsense") << QByteArray()
            << 0 << "Invalid message";
        // The declared length alone is over the limit. The client has to refuse it from the
        // header, while the peer keeps sending chunks until the client hangs up.
        QTest::newRow("http declared length over the limit")
            << "http"
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ") +
                   QByteArray::number(TDataSnapWire::MaxFrameSize + 1) + "\r\n\r\n"
            << mebibyte << overLimit << "exceeds the limit";
        // With chunked encoding no length is declared. Each chunk is its size in hex, CRLF, the
        // data and CRLF, and the running total has to trip the limit.
        QTest::newRow("http streamed over the limit")
            << "http" << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray::number(mebibyte.size(), 16) + "\r\n" + mebibyte + "\r\n"
            << overLimit << "exceeds the limit";
    }
    void malformedRepliesAreRefused() {
        QFETCH(QString, protocol);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, chunk);
        QFETCH(int, count);
        QFETCH(QString, message);
        // The peer is declared before link, so it outlives the client and can go on writing until
        // the client hangs up.
        ScriptedPeer peer(head, chunk, count);
        // A zero port means the peer failed to set up its listener.
        QVERIFY(peer.port());
        TDataSnapConnection link;
        link.Params() = {QStringLiteral("CommunicationProtocol=") + protocol,
                         QStringLiteral("HostName=127.0.0.1"),
                         QStringLiteral("Port=") + QString::number(peer.port()),
                         QStringLiteral("DSAuthenticationUser=QMS"),
                         QStringLiteral("DSAuthenticationPassword=") + TestHomeServer::password()};
        try {
            link.Open();
            QFAIL("a malformed reply was taken");
        } catch (const EDataSnapProtocolError &e) {
            // Each row names a fragment of the message it expects, so a protocol error of a
            // different kind fails the comparison.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QVERIFY(!link.Connected());
    }

    // A peer that connects and never logs in is dropped after ten seconds,
    // so it cannot hold one of the server's connections for good.
    void silentClientIsDroppedWithoutLogin() {
        QTcpSocket silent;
        // Connects to the server's TCP port directly and sends nothing, not even a login.
        silent.connectToHost(QHostAddress::LocalHost, quint16(FServer.tcpPort()));
        QVERIFY(silent.waitForConnected(5000));
        QElapsedTimer timer;
        timer.start();
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 20000);
        // 9000 ms instead of 10000 leaves slack, because the timer starts only after the connect
        // has finished.
        QVERIFY2(timer.elapsed() >= 9000, qPrintable(QString::number(timer.elapsed())));
        // The log line may be written a little after the socket closes, so it is polled for up to
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(FServer.log().contains(QStringLiteral("no login in time")), 5000);
    }

    void refusedConnectionIsASocketError_data() { addProtocols(); }
    void refusedConnectionIsASocketError() {
        QFETCH(QString, protocol);
        TDataSnapConnection link;
        link.Params() = {QStringLiteral("CommunicationProtocol=") + protocol,
                         QStringLiteral("HostName=127.0.0.1"),
                         QStringLiteral("Port=") + QString::number(closedPort())};
        try {
            link.Open();
            QFAIL("connected to a closed port");
        } catch (const ESocketError &e) {
            QCOMPARE(e.className(), QStringLiteral("ESocketError"));
            // The error code has to be ECONNREFUSED and the message the system's own text for it,
            // so nothing is wrapped or reworded.
            QCOMPARE(e.ErrorCode(), ECONNREFUSED);
            QCOMPARE(e.message(), QString::fromLocal8Bit(strerror(ECONNREFUSED)));
        }
    }

    void badParametersAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Each row breaks one parameter of an otherwise valid tcp/ip link: an unknown transport, a
        // port above 65535, an empty host, a filter and a time limit that is not a number.
        QTest::newRow("protocol") << "CommunicationProtocol"
                                  << "udp";
        QTest::newRow("port") << "Port"
                              << "70000";
        QTest::newRow("host") << "HostName"
                              << "";
        QTest::newRow("filters") << "Filters"
                                 << "{\"ZLibCompression\":{}}";
        QTest::newRow("time limit") << "ConnectTimeout"
                                    << "soon";
    }
    void badParametersAreRefused() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        auto link = FServer.connection(QStringLiteral("tcp/ip"));
        // The bad value replaces one of the good parameters. Open has to throw TDBXError before
        // anything connects, and the link has to stay closed.
        link->SetParam(name, value);
        QVERIFY_THROWS_EXCEPTION(TDBXError, link->Open());
        QVERIFY(!link->Connected());
    }
};

// Runs the tests with a QCoreApplication and no GUI, which is enough for the sockets, timers and
// threads used here.
QTEST_GUILESS_MAIN(TestDataSnap)
#include "tst_datasnap.moc"
