#pragma once

#include "DBXConnection.h"
#include "DSAdminClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>

class QObject;
class TDBXCommand;

// Client proxy of the home server's method class "TServerMethodsQMS": each
// method calls the server method of the same name and hands back its result.
// One command per method is created, prepared on the method's first call and
// reused for the life of the proxy. Errors of the connection, the transport
// or the server reach the caller unchanged.
//
// Types as they travel: strings QString, integers 32-bit int, booleans bool,
// date-times QDateTime (local time), streams QByteArray (a value: the
// instance-owner flag has nothing to hand over for them), the variant
// OwnerData QVariant read back by reference. An object argument (Sender) is
// sent as a JSON value, null when absent, and deleted once it has been
// marshalled when the proxy is the instance owner.
class TServerMethodsQMSClient : public TDSAdminClient {
public:
    // Both raise "Connection cannot be nil.  Make sure the connection has
    // been opened." when ADBXConnection is nullptr (sqlQMS not connected).
    explicit TServerMethodsQMSClient(TDBXConnection *ADBXConnection);
    TServerMethodsQMSClient(TDBXConnection *ADBXConnection, bool AInstanceOwner);
    ~TServerMethodsQMSClient() override;

    void dspMembersBeforeApplyUpdates(QObject *Sender, QVariant &OwnerData);
    bool BackupToZRV();
    QString EchoString(const QString &Value);
    QDateTime Servertime();
    int GetPYXUpdateNr();
    QString GetMemberState();
    QString GetButtonActieNaam(const QString &MemberID);
    bool SetButtonActieNaam(const QString &MemberID, const QString &Naam);
    int GetServerUpdateNr();
    QString GetServerVersion();
    QString GetGuardianVersion();
    QString GetServerVersion3();
    QString GetServerID();
    QString GetServerIP();
    QString GetServerGUID();
    QString GetServerPublicIP();
    bool GetServerPublicIP_Auto();
    int GetServerBusPort();
    int GetServerLXPPort();
    QString GetServerLXPIP();
    bool GetServerBusConnected();
    int GetServerTCPPort();
    int GetServerHTTPort();
    int GetServerRESTPort();
    bool GetServerRest_E();
    int GetRebootPort();
    bool GetFirebirdConnected();
    QString GetBackupTime();
    QByteArray GetBusMonitor(int DagenGeleden);
    QByteArray GetIClientDataMonitor(int DagenGeleden);
    void SetServerPublicIP(const QString &ServerPublicIP);
    void UploadDatabase(const QString &GUID, const QByteArray &FileStream);
    void SetServerPublicIP_Auto(bool ServerPublicIP_Auto);
    void SetServerBusPort(int ServerBusPort);
    void SetServerLXPPort(int ServerLXPPort);
    void SetServerTCPPort(int ServerTCPPort);
    void SetServerHTTPort(int ServerHTTPort);
    void SetServerRESTPort(int ServerRESTPort);
    void SetServerRest_E(bool ServerRest_E);
    void SetRebootPort(int RebootPort);
    void RestartMeAfterUpdate();

    // The command of a method (its name as above) once it has been called,
    // else nullptr; and how many commands exist.
    const TDBXCommand *CommandOf(const QString &MethodName) const;
    int CommandCount() const;

private:
    struct CommandSlot;
    static const CommandSlot *commandSlots(int &count);

    // The method's command, created and prepared on first use.
    TDBXCommand &command(std::unique_ptr<TDBXCommand> &Command, const char *MethodName);

    std::unique_ptr<TDBXCommand> FdspMembersBeforeApplyUpdatesCommand;
    std::unique_ptr<TDBXCommand> FBackupToZRVCommand;
    std::unique_ptr<TDBXCommand> FEchoStringCommand;
    std::unique_ptr<TDBXCommand> FServertimeCommand;
    std::unique_ptr<TDBXCommand> FGetPYXUpdateNrCommand;
    std::unique_ptr<TDBXCommand> FGetMemberStateCommand;
    std::unique_ptr<TDBXCommand> FGetButtonActieNaamCommand;
    std::unique_ptr<TDBXCommand> FSetButtonActieNaamCommand;
    std::unique_ptr<TDBXCommand> FGetServerUpdateNrCommand;
    std::unique_ptr<TDBXCommand> FGetServerVersionCommand;
    std::unique_ptr<TDBXCommand> FGetGuardianVersionCommand;
    std::unique_ptr<TDBXCommand> FGetServerVersion3Command;
    std::unique_ptr<TDBXCommand> FGetServerIDCommand;
    std::unique_ptr<TDBXCommand> FGetServerIPCommand;
    std::unique_ptr<TDBXCommand> FGetServerGUIDCommand;
    std::unique_ptr<TDBXCommand> FGetServerPublicIPCommand;
    std::unique_ptr<TDBXCommand> FGetServerPublicIP_AutoCommand;
    std::unique_ptr<TDBXCommand> FGetServerBusPortCommand;
    std::unique_ptr<TDBXCommand> FGetServerLXPPortCommand;
    std::unique_ptr<TDBXCommand> FGetServerLXPIPCommand;
    std::unique_ptr<TDBXCommand> FGetServerBusConnectedCommand;
    std::unique_ptr<TDBXCommand> FGetServerTCPPortCommand;
    std::unique_ptr<TDBXCommand> FGetServerHTTPortCommand;
    std::unique_ptr<TDBXCommand> FGetServerRESTPortCommand;
    std::unique_ptr<TDBXCommand> FGetServerRest_ECommand;
    std::unique_ptr<TDBXCommand> FGetRebootPortCommand;
    std::unique_ptr<TDBXCommand> FGetFirebirdConnectedCommand;
    std::unique_ptr<TDBXCommand> FGetBackupTimeCommand;
    std::unique_ptr<TDBXCommand> FGetBusMonitorCommand;
    std::unique_ptr<TDBXCommand> FGetIClientDataMonitorCommand;
    std::unique_ptr<TDBXCommand> FSetServerPublicIPCommand;
    std::unique_ptr<TDBXCommand> FUploadDatabaseCommand;
    std::unique_ptr<TDBXCommand> FSetServerPublicIP_AutoCommand;
    std::unique_ptr<TDBXCommand> FSetServerBusPortCommand;
    std::unique_ptr<TDBXCommand> FSetServerLXPPortCommand;
    std::unique_ptr<TDBXCommand> FSetServerTCPPortCommand;
    std::unique_ptr<TDBXCommand> FSetServerHTTPortCommand;
    std::unique_ptr<TDBXCommand> FSetServerRESTPortCommand;
    std::unique_ptr<TDBXCommand> FSetServerRest_ECommand;
    std::unique_ptr<TDBXCommand> FSetRebootPortCommand;
    std::unique_ptr<TDBXCommand> FRestartMeAfterUpdateCommand;
};
