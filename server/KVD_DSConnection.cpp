/*
 * Switches the project data module between the home server, a local Firebird file and the cloud
 * server. Both project connections first run CloseProjectData, which saves open data and closes
 * fdcLocal and sqlQMS. They then re-point every dataset that has a provider name: at dspcQMS for
 * the home server, or at no remote server for the local file. sqlZRV is the only connection owned
 * here; Connect2DS_ZRV rewrites its parameters before each attempt. Every access to DataModuleKVS
 * goes through dataModule(), so each call fails before changing anything when the module is
 * absent.
 */
#include "KVD_DSConnection.h"

#include "ClientDataSet.h"
#include "DSProviderConnection.h"
#include "DataMod.h"
#include "DataSnapConnection.h"
#include "DiagnosticLogger.h"
#include "Exception.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "LocalConnection.h"
#include "uOpenDataSets.h"

// Cleared by the destructor only while it still points at the instance being destroyed.
TdmDSConnection *dmDSConnection = nullptr;

QString TdmDSConnection::FirebirdUserName;
QString TdmDSConnection::FirebirdPassword;

namespace {

// Throws an EInvalidOperation Exception rather than returning a null reference, so callers never
// test for null.
TDataModuleKVS &dataModule() {
    if (!DataModuleKVS)
        throw Exception(QStringLiteral("DataModuleKVS is not created"), QStringLiteral("EInvalidOperation"));
    return *DataModuleKVS;
}

} // namespace

TdmDSConnection::TdmDSConnection(QObject *parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("dmDSConnection"));
    // Parented to this module, so Qt deletes it together with the module.
    sqlZRV = new TDataSnapConnection(this);
    sqlZRV->setObjectName(QStringLiteral("sqlZRV"));
    sqlZRV->SetDriverName(QStringLiteral("DataSnap"));
    sqlZRV->SetLoginPrompt(false);
    // Initial parameters only: Connect2DS_ZRV overwrites protocol, host, port, user and password
    // before every connect.
    sqlZRV->Params() = {QStringLiteral("DriverName=DataSnap"),
                        QStringLiteral("CommunicationProtocol=tcp/ip"),
                        QStringLiteral("DatasnapContext=datasnap/"),
                        QStringLiteral("Filters={}"),
                        QStringLiteral("BufferKBSize=1000"),
                        QStringLiteral("HostName=") + ImplementationSettings::cloudServerHost(),
                        QStringLiteral("Port=%1").arg(ZRVTCPPort),
                        QStringLiteral("DSAuthenticationUser=kvconfig"),
                        QStringLiteral("DSJazzyvniujdyclOylxqwnm=5W1R28A37N7M47X4U3L1B36D9O8O0954")};
}

TdmDSConnection::~TdmDSConnection() {
    // Destroying any other instance leaves the global pointer alone.
    if (dmDSConnection == this)
        dmDSConnection = nullptr;
}

void TdmDSConnection::CloseProjectData() {
    TDataModuleKVS &d = dataModule();
    // Saving happens only while cdsMembers is open, and before either connection closes, so the
    // data is written while its source is still reachable.
    if (d.cdsMembers->Active())
        TOpenDataSets::SaveAllXML(true);
    if (d.fdcLocal->Connected())
        d.fdcLocal->Close();
    if (d.sqlQMS->Connected())
        d.sqlQMS->Close();
}

void TdmDSConnection::Connect2DS_QMS(const QString &TheHost, int TheTCPPort, int TheHTTPPort,
                                     const QString &TheUser, const QString &ThePassword) {
    TDataModuleKVS &d = dataModule();
    CloseProjectData();
    // Datasets without a provider (local and daily ones, clones) keep theirs.
    for (TClientDataSet *ds : d.AllDataSets()) {
        if (!ds->ProviderName().isEmpty())
            ds->SetRemoteServer(d.dspcQMS);
    }
    // With an empty host the datasets are already re-pointed, but sqlQMS stays closed after
    // CloseProjectData.
    if (TheHost.isEmpty())
        return;

    TDataSnapConnection *link = d.sqlQMS;
    link->SetParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip"));
    link->SetParam(QStringLiteral("HostName"), TheHost);
    link->SetParam(QStringLiteral("Port"), QString::number(TheTCPPort));
    link->SetParam(QStringLiteral("DSAuthenticationUser"), TheUser);
    link->SetParam(QStringLiteral("DSAuthenticationPassword"), ThePassword);
    try {
        link->SetConnected(true);
    } catch (...) {
        // The caller connects again right away, then over http; its attempt
        // is the one that reports.
        link->SetParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("http"));
        link->SetParam(QStringLiteral("Port"), QString::number(TheHTTPPort));
    }
}

void TdmDSConnection::Connect2LocalDataBase(const QString &TheGuid) {
    TDataModuleKVS &d = dataModule();
    CloseProjectData();

    // No separator is added, so ProjDir must end with one: "C:/Proj/" and "abc" give
    // "C:/Proj/abc.fdb". Without dmTheLocations the path is just "abc.fdb".
    const QString projDir = dmTheLocations ? dmTheLocations->ProjDir : QString();
    const QString database = projDir + TheGuid + QStringLiteral(".fdb");
    // Cleared first so no database or credentials from an earlier project remain among the
    // parameters.
    d.fdcLocal->Params().clear();
    d.fdcLocal->Params() << QStringLiteral("DriverID=FB") << QStringLiteral("Database=") + database
                         << QStringLiteral("User_Name=") + FirebirdUserName
                         << QStringLiteral("Password=") + FirebirdPassword;
    d.fdcLocal->SetDatabaseName(database);

    // Without a remote server a dataset reads and applies through its own
    // provider on fdcLocal; every local provider is reachable that way.
    for (TClientDataSet *ds : d.AllDataSets()) {
        if (!ds->ProviderName().isEmpty())
            ds->SetRemoteServer(nullptr);
    }
}

bool TdmDSConnection::Connect2DS_ZRV(const QString &TheUser, const QString &ThePassword, int TheTCPPort,
                                     int TheHTTPPort) {
    // Closed first so the new parameters take effect on the following connect.
    sqlZRV->Close();
    sqlZRV->SetParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip"));
    sqlZRV->SetParam(QStringLiteral("HostName"), ImplementationSettings::cloudServerHost());
    sqlZRV->SetParam(QStringLiteral("Port"), QString::number(TheTCPPort));
    sqlZRV->SetParam(QStringLiteral("DSAuthenticationUser"), TheUser);
    sqlZRV->SetParam(QStringLiteral("DSAuthenticationPassword"), ThePassword);
    try {
        sqlZRV->SetConnected(true);
    } catch (...) {
        sqlZRV->SetParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("http"));
        sqlZRV->SetParam(QStringLiteral("Port"), QString::number(TheHTTPPort));
        try {
            sqlZRV->SetConnected(true);
        } catch (const std::exception &E) {
            // Logged as "ClassName: message" to the code log and, when dmCStuff exists, to the
            // day's log list.
            const QString line = exceptionClassName(E) + QStringLiteral(": ") + exceptionMessage(E);
            CodeLog().Send(line);
            if (dmCStuff)
                dmCStuff->AddLogList(line);
        }
    }
    // The result is read from the connection itself, so it is false after two failed attempts.
    return sqlZRV->Connected();
}
