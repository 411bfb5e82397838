/*
 * Forwards each proxy method to the server method "TServerMethodsQMS.<name>" through a TDBXCommand
 * that command() creates and prepares on first use and keeps in that method's own member. Every
 * method follows the same order: fetch the command, write its inputs into the leading parameter
 * positions, run ExecuteUpdate, then read any result back by position. parameter() checks each
 * position against the command's parameter list, and setObject() turns an object argument into
 * JSON. A static table pairs each method name with its member, so CommandOf and CommandCount can
 * look commands up by name without creating any.
 */
#include "DSClientClassesQMS.h"

#include "DBXCommand.h"
#include "DBXConnection.h"
#include "DBXError.h"
#include "Exception.h"

#include <QJsonObject>
#include <QObject>

namespace {

// Raised by command() with the tag "EInvalidOperation" when the base class reports no connection.
const QString NilConnectionMessage =
    QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened.");

// The value of the command's parameter at position index, as the server
// described the method.
TDBXValue &parameter(TDBXCommand &c, int index) {
    auto &params = c.Parameters();
    // Positions count from 0, inputs first. A position past the end throws instead of indexing the
    // list: asking for index 1 of a command with only one parameter gives
    // "TServerMethodsQMS.EchoString has no parameter 1", with the command's text in front.
    if (index < 0 || size_t(index) >= params.size())
        throw TDBXError(QStringLiteral("%1 has no parameter %2").arg(c.Text()).arg(index));
    return params[size_t(index)]->Value();
}

// An object goes as a JSON value (null when absent); once marshalled it is
// the proxy's to free when the proxy owns what passes through it.
void setObject(TDBXValue &value, QObject *object, bool instanceOwner) {
    // A null object is sent as JSON null and nothing is deleted, whatever instanceOwner says.
    if (!object) {
        value.SetJSONValue(QJsonValue());
        return;
    }
    // Only the class name and the object name travel: a QPushButton named "btnOk" goes as
    // {"type":"QPushButton","name":"btnOk"}.
    value.SetJSONValue(
        QJsonObject{{QStringLiteral("type"), QString::fromLatin1(object->metaObject()->className())},
                    {QStringLiteral("name"), object->objectName()}});
    // The object is deleted only after its JSON has been built from it; with an instance-owning
    // proxy the caller must not touch Sender again after the call.
    if (instanceOwner)
        delete object;
}

} // namespace

// One row of commandSlots(): the server method name and the proxy member that holds that method's
// command.
struct TServerMethodsQMSClient::CommandSlot {
    const char *MethodName;
    // A pointer to member, so one static table serves every proxy instance; it is read with
    // this->*Command.
    std::unique_ptr<TDBXCommand> TServerMethodsQMSClient::*Command;
};

// Each method needs a row here with the same name it passes to command(), or CommandOf will not
// find its command and CommandCount will not count it. The table is built once, on the first call.
const TServerMethodsQMSClient::CommandSlot *TServerMethodsQMSClient::commandSlots(int &count) {
    static const CommandSlot table[] = {
        {"dspMembersBeforeApplyUpdates", &TServerMethodsQMSClient::FdspMembersBeforeApplyUpdatesCommand},
        {"BackupToZRV", &TServerMethodsQMSClient::FBackupToZRVCommand},
        {"EchoString", &TServerMethodsQMSClient::FEchoStringCommand},
        {"Servertime", &TServerMethodsQMSClient::FServertimeCommand},
        {"GetPYXUpdateNr", &TServerMethodsQMSClient::FGetPYXUpdateNrCommand},
        {"GetMemberState", &TServerMethodsQMSClient::FGetMemberStateCommand},
        {"GetButtonActieNaam", &TServerMethodsQMSClient::FGetButtonActieNaamCommand},
        {"SetButtonActieNaam", &TServerMethodsQMSClient::FSetButtonActieNaamCommand},
        {"GetServerUpdateNr", &TServerMethodsQMSClient::FGetServerUpdateNrCommand},
        {"GetServerVersion", &TServerMethodsQMSClient::FGetServerVersionCommand},
        {"GetGuardianVersion", &TServerMethodsQMSClient::FGetGuardianVersionCommand},
        {"GetServerVersion3", &TServerMethodsQMSClient::FGetServerVersion3Command},
        {"GetServerID", &TServerMethodsQMSClient::FGetServerIDCommand},
        {"GetServerIP", &TServerMethodsQMSClient::FGetServerIPCommand},
        {"GetServerGUID", &TServerMethodsQMSClient::FGetServerGUIDCommand},
        {"GetServerPublicIP", &TServerMethodsQMSClient::FGetServerPublicIPCommand},
        {"GetServerPublicIP_Auto", &TServerMethodsQMSClient::FGetServerPublicIP_AutoCommand},
        {"GetServerBusPort", &TServerMethodsQMSClient::FGetServerBusPortCommand},
        {"GetServerLXPPort", &TServerMethodsQMSClient::FGetServerLXPPortCommand},
        {"GetServerLXPIP", &TServerMethodsQMSClient::FGetServerLXPIPCommand},
        {"GetServerBusConnected", &TServerMethodsQMSClient::FGetServerBusConnectedCommand},
        {"GetServerTCPPort", &TServerMethodsQMSClient::FGetServerTCPPortCommand},
        {"GetServerHTTPort", &TServerMethodsQMSClient::FGetServerHTTPortCommand},
        {"GetServerRESTPort", &TServerMethodsQMSClient::FGetServerRESTPortCommand},
        {"GetServerRest_E", &TServerMethodsQMSClient::FGetServerRest_ECommand},
        {"GetRebootPort", &TServerMethodsQMSClient::FGetRebootPortCommand},
        {"GetFirebirdConnected", &TServerMethodsQMSClient::FGetFirebirdConnectedCommand},
        {"GetBackupTime", &TServerMethodsQMSClient::FGetBackupTimeCommand},
        {"GetBusMonitor", &TServerMethodsQMSClient::FGetBusMonitorCommand},
        {"GetIClientDataMonitor", &TServerMethodsQMSClient::FGetIClientDataMonitorCommand},
        {"SetServerPublicIP", &TServerMethodsQMSClient::FSetServerPublicIPCommand},
        {"UploadDatabase", &TServerMethodsQMSClient::FUploadDatabaseCommand},
        {"SetServerPublicIP_Auto", &TServerMethodsQMSClient::FSetServerPublicIP_AutoCommand},
        {"SetServerBusPort", &TServerMethodsQMSClient::FSetServerBusPortCommand},
        {"SetServerLXPPort", &TServerMethodsQMSClient::FSetServerLXPPortCommand},
        {"SetServerTCPPort", &TServerMethodsQMSClient::FSetServerTCPPortCommand},
        {"SetServerHTTPort", &TServerMethodsQMSClient::FSetServerHTTPortCommand},
        {"SetServerRESTPort", &TServerMethodsQMSClient::FSetServerRESTPortCommand},
        {"SetServerRest_E", &TServerMethodsQMSClient::FSetServerRest_ECommand},
        {"SetRebootPort", &TServerMethodsQMSClient::FSetRebootPortCommand},
        {"RestartMeAfterUpdate", &TServerMethodsQMSClient::FRestartMeAfterUpdateCommand},
    };
    // Callers loop over the returned array up to this row count.
    count = int(std::size(table));
    return table;
}

// Both constructors only hand the connection (and the owner flag) to TDSAdminClient; no command is
// made until a method runs.
TServerMethodsQMSClient::TServerMethodsQMSClient(TDBXConnection *ADBXConnection)
    : TDSAdminClient(ADBXConnection) {}

TServerMethodsQMSClient::TServerMethodsQMSClient(TDBXConnection *ADBXConnection, bool AInstanceOwner)
    : TDSAdminClient(ADBXConnection, AInstanceOwner) {}

// The unique_ptr members free every command that was made, before the base class is destroyed.
TServerMethodsQMSClient::~TServerMethodsQMSClient() = default;

// Command is passed by reference so the new command is stored back into the method's member;
// MethodName is appended to "TServerMethodsQMS.", so "EchoString" gives the text
// "TServerMethodsQMS.EchoString".
TDBXCommand &TServerMethodsQMSClient::command(std::unique_ptr<TDBXCommand> &Command, const char *MethodName) {
    if (!Command) {
        // The connection goes away when sqlQMS is closed.
        TDBXConnection *connection = DBXConnection();
        // Without a connection nothing is created and Command stays empty, so the next call checks
        // again and builds the command once a connection is there.
        if (!connection)
            throw Exception(NilConnectionMessage, QStringLiteral("EInvalidOperation"));
        std::unique_ptr<TDBXCommand> created = connection->CreateCommand();
        created->SetCommandType(TDBXCommandTypes::DSServerMethod);
        created->SetText(QStringLiteral("TServerMethodsQMS.") + QLatin1String(MethodName));
        created->Prepare();
        // Kept only once prepared, so a failed prepare is tried again.
        Command = std::move(created);
    }
    // Once stored, the command is reused without asking for the connection again, even if
    // DBXConnection() has since become null.
    return *Command;
}

// A linear search by exact, case-sensitive name without the "TServerMethodsQMS." prefix:
// "EchoString" matches, while "echostring" and "TServerMethodsQMS.EchoString" give nullptr. A
// known name whose method has not been called yet also gives nullptr.
const TDBXCommand *TServerMethodsQMSClient::CommandOf(const QString &MethodName) const {
    int count = 0;
    const CommandSlot *table = commandSlots(count);
    for (int i = 0; i < count; ++i) {
        if (MethodName == QLatin1String(table[i].MethodName))
            return (this->*table[i].Command).get();
    }
    return nullptr;
}

// Counts the members that hold a command, meaning methods whose first call got past Prepare. A
// fresh proxy gives 0; calling EchoString twice and Servertime once gives 2.
int TServerMethodsQMSClient::CommandCount() const {
    int count = 0;
    const CommandSlot *table = commandSlots(count);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        if (this->*table[i].Command)
            ++made;
    }
    return made;
}

void TServerMethodsQMSClient::dspMembersBeforeApplyUpdates(QObject *Sender, QVariant &OwnerData) {
    TDBXCommand &c = command(FdspMembersBeforeApplyUpdatesCommand, "dspMembersBeforeApplyUpdates");
    // Sender goes at position 0 and may already be deleted when this line returns, if the proxy is
    // the instance owner.
    setObject(parameter(c, 0), Sender, InstanceOwner());
    // OwnerData is in-out at position 1: its value is sent, and after the call it is replaced with
    // what comes back at the same position.
    parameter(c, 1).SetAsVariant(OwnerData);
    c.ExecuteUpdate();
    // Not reached when ExecuteUpdate throws, so on failure OwnerData keeps the caller's value.
    OwnerData = parameter(c, 1).AsVariant();
}

bool TServerMethodsQMSClient::BackupToZRV() {
    TDBXCommand &c = command(FBackupToZRVCommand, "BackupToZRV");
    c.ExecuteUpdate();
    // With no inputs, the result sits at position 0, as in every getter without arguments here.
    return parameter(c, 0).GetBoolean();
}

QString TServerMethodsQMSClient::EchoString(const QString &Value) {
    TDBXCommand &c = command(FEchoStringCommand, "EchoString");
    // The reused command still holds the last call's inputs. Each method writes every input before
    // executing, so no value from an earlier call is sent.
    parameter(c, 0).SetWideString(Value);
    c.ExecuteUpdate();
    // Inputs take the leading positions and the result takes the next one: here Value is at 0 and
    // the echo at 1.
    return parameter(c, 1).GetWideString();
}

QDateTime TServerMethodsQMSClient::Servertime() {
    TDBXCommand &c = command(FServertimeCommand, "Servertime");
    c.ExecuteUpdate();
    return parameter(c, 0).AsDateTime();
}

int TServerMethodsQMSClient::GetPYXUpdateNr() {
    TDBXCommand &c = command(FGetPYXUpdateNrCommand, "GetPYXUpdateNr");
    c.ExecuteUpdate();
    // Integers travel as 32-bit values in both directions, here and in every port getter and
    // setter.
    return parameter(c, 0).GetInt32();
}

QString TServerMethodsQMSClient::GetMemberState() {
    TDBXCommand &c = command(FGetMemberStateCommand, "GetMemberState");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetButtonActieNaam(const QString &MemberID) {
    TDBXCommand &c = command(FGetButtonActieNaamCommand, "GetButtonActieNaam");
    parameter(c, 0).SetWideString(MemberID);
    c.ExecuteUpdate();
    return parameter(c, 1).GetWideString();
}

bool TServerMethodsQMSClient::SetButtonActieNaam(const QString &MemberID, const QString &Naam) {
    TDBXCommand &c = command(FSetButtonActieNaamCommand, "SetButtonActieNaam");
    parameter(c, 0).SetWideString(MemberID);
    parameter(c, 1).SetWideString(Naam);
    c.ExecuteUpdate();
    // With two inputs at 0 and 1, the result moves to 2.
    return parameter(c, 2).GetBoolean();
}

int TServerMethodsQMSClient::GetServerUpdateNr() {
    TDBXCommand &c = command(FGetServerUpdateNrCommand, "GetServerUpdateNr");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

QString TServerMethodsQMSClient::GetServerVersion() {
    TDBXCommand &c = command(FGetServerVersionCommand, "GetServerVersion");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetGuardianVersion() {
    TDBXCommand &c = command(FGetGuardianVersionCommand, "GetGuardianVersion");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetServerVersion3() {
    TDBXCommand &c = command(FGetServerVersion3Command, "GetServerVersion3");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetServerID() {
    TDBXCommand &c = command(FGetServerIDCommand, "GetServerID");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetServerIP() {
    TDBXCommand &c = command(FGetServerIPCommand, "GetServerIP");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetServerGUID() {
    TDBXCommand &c = command(FGetServerGUIDCommand, "GetServerGUID");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QString TServerMethodsQMSClient::GetServerPublicIP() {
    TDBXCommand &c = command(FGetServerPublicIPCommand, "GetServerPublicIP");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

bool TServerMethodsQMSClient::GetServerPublicIP_Auto() {
    TDBXCommand &c = command(FGetServerPublicIP_AutoCommand, "GetServerPublicIP_Auto");
    c.ExecuteUpdate();
    return parameter(c, 0).GetBoolean();
}

int TServerMethodsQMSClient::GetServerBusPort() {
    TDBXCommand &c = command(FGetServerBusPortCommand, "GetServerBusPort");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

int TServerMethodsQMSClient::GetServerLXPPort() {
    TDBXCommand &c = command(FGetServerLXPPortCommand, "GetServerLXPPort");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

QString TServerMethodsQMSClient::GetServerLXPIP() {
    TDBXCommand &c = command(FGetServerLXPIPCommand, "GetServerLXPIP");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

bool TServerMethodsQMSClient::GetServerBusConnected() {
    TDBXCommand &c = command(FGetServerBusConnectedCommand, "GetServerBusConnected");
    c.ExecuteUpdate();
    return parameter(c, 0).GetBoolean();
}

int TServerMethodsQMSClient::GetServerTCPPort() {
    TDBXCommand &c = command(FGetServerTCPPortCommand, "GetServerTCPPort");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

int TServerMethodsQMSClient::GetServerHTTPort() {
    TDBXCommand &c = command(FGetServerHTTPortCommand, "GetServerHTTPort");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

int TServerMethodsQMSClient::GetServerRESTPort() {
    TDBXCommand &c = command(FGetServerRESTPortCommand, "GetServerRESTPort");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

bool TServerMethodsQMSClient::GetServerRest_E() {
    TDBXCommand &c = command(FGetServerRest_ECommand, "GetServerRest_E");
    c.ExecuteUpdate();
    return parameter(c, 0).GetBoolean();
}

int TServerMethodsQMSClient::GetRebootPort() {
    TDBXCommand &c = command(FGetRebootPortCommand, "GetRebootPort");
    c.ExecuteUpdate();
    return parameter(c, 0).GetInt32();
}

bool TServerMethodsQMSClient::GetFirebirdConnected() {
    TDBXCommand &c = command(FGetFirebirdConnectedCommand, "GetFirebirdConnected");
    c.ExecuteUpdate();
    return parameter(c, 0).GetBoolean();
}

QString TServerMethodsQMSClient::GetBackupTime() {
    TDBXCommand &c = command(FGetBackupTimeCommand, "GetBackupTime");
    c.ExecuteUpdate();
    return parameter(c, 0).GetWideString();
}

QByteArray TServerMethodsQMSClient::GetBusMonitor(int DagenGeleden) {
    TDBXCommand &c = command(FGetBusMonitorCommand, "GetBusMonitor");
    parameter(c, 0).SetInt32(DagenGeleden);
    c.ExecuteUpdate();
    // DagenGeleden goes as a 32-bit integer at 0, and the stream comes back at 1 as a QByteArray,
    // so all of it is held in memory at once.
    return parameter(c, 1).GetStream();
}

QByteArray TServerMethodsQMSClient::GetIClientDataMonitor(int DagenGeleden) {
    // Same layout as GetBusMonitor; only the server method differs.
    TDBXCommand &c = command(FGetIClientDataMonitorCommand, "GetIClientDataMonitor");
    parameter(c, 0).SetInt32(DagenGeleden);
    c.ExecuteUpdate();
    return parameter(c, 1).GetStream();
}

void TServerMethodsQMSClient::SetServerPublicIP(const QString &ServerPublicIP) {
    TDBXCommand &c = command(FSetServerPublicIPCommand, "SetServerPublicIP");
    // Setters write only position 0 and read nothing back. A failure shows only as an exception
    // from command(), parameter() or ExecuteUpdate.
    parameter(c, 0).SetWideString(ServerPublicIP);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::UploadDatabase(const QString &GUID, const QByteArray &FileStream) {
    TDBXCommand &c = command(FUploadDatabaseCommand, "UploadDatabase");
    parameter(c, 0).SetWideString(GUID);
    // The whole FileStream is passed at position 1, after GUID at 0; no result is read.
    parameter(c, 1).SetStream(FileStream);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerPublicIP_Auto(bool ServerPublicIP_Auto) {
    TDBXCommand &c = command(FSetServerPublicIP_AutoCommand, "SetServerPublicIP_Auto");
    // The flag goes as a boolean at position 0.
    parameter(c, 0).SetBoolean(ServerPublicIP_Auto);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerBusPort(int ServerBusPort) {
    TDBXCommand &c = command(FSetServerBusPortCommand, "SetServerBusPort");
    parameter(c, 0).SetInt32(ServerBusPort);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerLXPPort(int ServerLXPPort) {
    TDBXCommand &c = command(FSetServerLXPPortCommand, "SetServerLXPPort");
    parameter(c, 0).SetInt32(ServerLXPPort);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerTCPPort(int ServerTCPPort) {
    TDBXCommand &c = command(FSetServerTCPPortCommand, "SetServerTCPPort");
    parameter(c, 0).SetInt32(ServerTCPPort);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerHTTPort(int ServerHTTPort) {
    TDBXCommand &c = command(FSetServerHTTPortCommand, "SetServerHTTPort");
    parameter(c, 0).SetInt32(ServerHTTPort);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerRESTPort(int ServerRESTPort) {
    TDBXCommand &c = command(FSetServerRESTPortCommand, "SetServerRESTPort");
    parameter(c, 0).SetInt32(ServerRESTPort);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetServerRest_E(bool ServerRest_E) {
    TDBXCommand &c = command(FSetServerRest_ECommand, "SetServerRest_E");
    parameter(c, 0).SetBoolean(ServerRest_E);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::SetRebootPort(int RebootPort) {
    TDBXCommand &c = command(FSetRebootPortCommand, "SetRebootPort");
    parameter(c, 0).SetInt32(RebootPort);
    c.ExecuteUpdate();
}

void TServerMethodsQMSClient::RestartMeAfterUpdate() {
    TDBXCommand &c = command(FRestartMeAfterUpdateCommand, "RestartMeAfterUpdate");
    // No parameters in or out; the call only runs the server method.
    c.ExecuteUpdate();
}
