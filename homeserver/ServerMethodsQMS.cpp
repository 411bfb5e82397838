/*
 * Builds the table of callable server methods once, in the constructor, and looks methods up in
 * it. Each entry pairs a name and its parameter list with a body, and helper lambdas in addMethods
 * turn a name and a database setting into a ready getter or setter. A caller finds a method by
 * name without regard to case, fills one value per parameter, and runs the body. The body writes
 * its result into the last value, or throws Exception to refuse the call. The getters for the bus,
 * TCP and HTTP ports, the bind address and the bus connection read FRunning, so until setRunning
 * is called they report zeros, an empty address and a disconnected bus.
 */
#include "ServerMethodsQMS.h"

#include "Exception.h"
#include "HomeDatabase.h"
#include "TessaroVersion.h"
#include "WholeFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

using P = TServerMethodsQMS::TParameter;
using T = TDBXDataType;
constexpr auto In = TDBXParameterDirection::In;

// Every input parameter of the table is built here from a Latin-1 name with direction In.
P in(const char *name, T type) {
    return P{QString::fromLatin1(name), type, In};
}

// Refuses any value outside the port range before anything is stored. For example, 70000 for
// "ServerBusPort" throws "ServerBusPort must be 0 to 65535, not 70000".
int portArgument(const TDBXValue &value, const char *what) {
    const int port = value.GetInt32();
    if (port < 0 || port > 65535)
        throw Exception(
            QStringLiteral("%1 must be 0 to 65535, not %2").arg(QString::fromLatin1(what)).arg(port),
            QStringLiteral("EArgumentOutOfRangeException"));
    return port;
}

// Settings keep booleans as this text, which boolSetting compares against.
QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TServerMethodsQMS::TServerMethodsQMS(THomeDatabase &database, TLog log)
    : FDatabase(database)
    , FLog(std::move(log)) {
    addMethods();
}

// A result type other than Unknown appends a ReturnValue parameter after the inputs, so the body
// finds its result in the last value. Unknown means the method has no result and the last value is
// an input.
void TServerMethodsQMS::add(const QString &name, const QList<TParameter> &parameters, TDBXDataType result,
                            TBody body) {
    TMethod method{name, parameters, std::move(body)};
    if (result != TDBXDataType::Unknown)
        method.Parameters << P{QStringLiteral("ReturnParameter"), result,
                               TDBXParameterDirection::ReturnValue};
    FMethods << method;
}

// The returned pointer points into FMethods, which only the constructor fills, so it stays valid
// for the object's lifetime.
const TServerMethodsQMS::TMethod *TServerMethodsQMS::find(const QString &name) const {
    for (const TMethod &method : FMethods)
        if (method.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &method;
    return nullptr;
}

// Names come back in registration order.
QStringList TServerMethodsQMS::methodNames() const {
    QStringList names;
    for (const TMethod &method : FMethods)
        names << method.Name;
    return names;
}

// For kind "BusMonitor" and daysAgo 1 this gives <data folder>/QMS_Data/BusMonitor/BusMonitor
// followed by yesterday's date as yyyy-MM-dd and ".xml".
QString TServerMethodsQMS::dailyFile(const QString &kind, int daysAgo) const {
    const QDate day = QDate::currentDate().addDays(-daysAgo);
    return FDatabase.dataFolder() + QStringLiteral("/QMS_Data/") + kind + u'/' + kind +
           day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xml");
}

void TServerMethodsQMS::addMethods() {
    THomeDatabase &db = FDatabase;
    // A missing setting reads as "0", and text that is not a number also converts to 0.
    auto intSetting = [&db](const char *name) {
        return db.setting(QString::fromLatin1(name), QStringLiteral("0")).toInt();
    };
    // Only the exact text "true" counts; a missing setting, or any other text, is false.
    auto boolSetting = [&db](const char *name) {
        return db.setting(QString::fromLatin1(name), QStringLiteral("false")) == QLatin1String("true");
    };
    // The getter helpers register methods without inputs, so v.last() is the result slot.
    auto textGetter = [this](const char *name, std::function<QString()> get) {
        add(QString::fromLatin1(name), {}, T::WideString,
            [get](QList<TDBXValue> &v) { v.last().SetWideString(get()); });
    };
    auto intGetter = [this](const char *name, std::function<int()> get) {
        add(QString::fromLatin1(name), {}, T::Int32,
            [get](QList<TDBXValue> &v) { v.last().SetInt32(get()); });
    };
    auto boolGetter = [this](const char *name, std::function<bool()> get) {
        add(QString::fromLatin1(name), {}, T::Boolean,
            [get](QList<TDBXValue> &v) { v.last().SetBoolean(get()); });
    };
    // The parameter name is also the word used in the range error. portArgument throws before
    // setSetting, so an out-of-range port is never stored.
    auto portSetter = [this, &db](const char *name, const char *parameter, const char *setting) {
        add(QString::fromLatin1(name), {in(parameter, T::Int32)}, T::Unknown,
            [&db, parameter, setting](QList<TDBXValue> &v) {
                db.setSetting(QString::fromLatin1(setting), QString::number(portArgument(v[0], parameter)));
            });
    };
    auto boolSetter = [this, &db](const char *name, const char *parameter, const char *setting) {
        add(QString::fromLatin1(name), {in(parameter, T::Boolean)}, T::Unknown,
            [&db, setting](QList<TDBXValue> &v) {
                db.setSetting(QString::fromLatin1(setting), boolText(v[0].GetBoolean()));
            });
    };
    // The one input is the number of days back, and the stream result holds the file's bytes.
    auto streamGetter = [this](const char *name, const char *kind) {
        add(QString::fromLatin1(name), {in("DagenGeleden", T::Int32)}, T::Stream,
            [this, kind](QList<TDBXValue> &v) {
                const int daysAgo = v[0].GetInt32();
                if (daysAgo < 0)
                    throw Exception(QStringLiteral("DagenGeleden must be 0 or more, not %1").arg(daysAgo),
                                    QStringLiteral("EArgumentOutOfRangeException"));
                // Day counts above 36500 are clamped to that.
                QFile file(dailyFile(QString::fromLatin1(kind), qMin(daysAgo, 36500)));
                // No file that day: an empty stream.
                v.last().SetStream(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(""));
            });
    };

    // 1
    add(QStringLiteral("dspMembersBeforeApplyUpdates"),
        {in("Sender", T::JsonValue),
         P{QStringLiteral("OwnerData"), T::Variant, TDBXParameterDirection::InOut}},
        T::Unknown, [this](QList<TDBXValue> &v) {
            // The owner data identifies the client; it goes back as it came.
            FLog(QStringLiteral("dspMembersBeforeApplyUpdates: owner data \"%1\"")
                     .arg(v[1].AsVariant().toString()));
        });
    // 2
    add(QStringLiteral("BackupToZRV"), {}, T::Boolean, [this](QList<TDBXValue> &v) {
        // Always answers false, and the log line records why.
        FLog(QStringLiteral("BackupToZRV: no cloud server is configured; nothing was backed up"));
        v.last().SetBoolean(false);
    });
    // 3, 4, 5
    add(QStringLiteral("EchoString"), {in("Value", T::WideString)}, T::WideString,
        [](QList<TDBXValue> &v) { v.last().SetWideString(v[0].GetWideString()); });
    // Local time of the server.
    add(QStringLiteral("Servertime"), {}, T::DateTime,
        [](QList<TDBXValue> &v) { v.last().SetAsDateTime(QDateTime::currentDateTime()); });
    intGetter("GetPYXUpdateNr", [&db] { return db.pyxUpdateNr(); });
    // 6: member states come from the bus; without a bus there are none.
    textGetter("GetMemberState", [] { return QString(); });
    // 7, 8
    add(QStringLiteral("GetButtonActieNaam"), {in("MemberID", T::WideString)}, T::WideString,
        [&db](QList<TDBXValue> &v) { v.last().SetWideString(db.buttonActionName(v[0].GetWideString())); });
    // The database's own success flag becomes the result.
    add(QStringLiteral("SetButtonActieNaam"), {in("MemberID", T::WideString), in("Naam", T::WideString)},
        T::Boolean, [&db](QList<TDBXValue> &v) {
            v.last().SetBoolean(db.setButtonActionName(v[0].GetWideString(), v[1].GetWideString()));
        });
    // 9 to 28
    intGetter("GetServerUpdateNr", [&db] { return db.serverUpdateNr(); });
    textGetter("GetServerVersion", [] { return QStringLiteral(TESSARO_VERSION_STRING); });
    // No guardian process watches this server.
    textGetter("GetGuardianVersion", [] { return QString(); });
    textGetter("GetServerVersion3", [] {
        return QStringLiteral("%1.%2.%3")
            .arg(TESSARO_VERSION_MAJOR)
            .arg(TESSARO_VERSION_MINOR)
            .arg(TESSARO_VERSION_PATCH);
    });
    textGetter("GetServerID", [] { return QSysInfo::machineHostName(); });
    // A specific bind address is reported as it is. A wildcard or unparsable one falls back to the
    // first non-loopback IPv4 address of the machine, and then to 127.0.0.1.
    textGetter("GetServerIP", [this] {
        const QHostAddress bound(FRunning.BindAddress);
        if (!bound.isNull() && bound != QHostAddress::AnyIPv4 && bound != QHostAddress::Any &&
            bound != QHostAddress::AnyIPv6)
            return bound.toString();
        for (const QHostAddress &address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address.toString();
        return QStringLiteral("127.0.0.1");
    });
    textGetter("GetServerGUID", [&db] { return db.setting(QStringLiteral("ServerGUID")); });
    textGetter("GetServerPublicIP", [&db] { return db.setting(QStringLiteral("ServerPublicIP")); });
    boolGetter("GetServerPublicIP_Auto", [boolSetting] { return boolSetting("ServerPublicIP_Auto"); });
    // Bus, TCP and HTTP ports come from the running server, not from the stored settings, since a
    // stored port only takes effect at the next start; the LXP, REST and reboot ports are read
    // from the settings.
    intGetter("GetServerBusPort", [this] { return FRunning.BusPort; });
    intGetter("GetServerLXPPort", [intSetting] { return intSetting("ServerLXPPort"); });
    textGetter("GetServerLXPIP", [&db] { return db.setting(QStringLiteral("ServerLXPIP")); });
    // An unset BusConnected tests false, so the result is false without calling it.
    boolGetter("GetServerBusConnected", [this] { return FRunning.BusConnected && FRunning.BusConnected(); });
    intGetter("GetServerTCPPort", [this] { return FRunning.TcpPort; });
    intGetter("GetServerHTTPort", [this] { return FRunning.HttpPort; });
    intGetter("GetServerRESTPort", [intSetting] { return intSetting("ServerRESTPort"); });
    boolGetter("GetServerRest_E", [boolSetting] { return boolSetting("ServerRest_E"); });
    intGetter("GetRebootPort", [intSetting] { return intSetting("RebootPort"); });
    // An Exception while reaching the database counts as not connected rather than failing the
    // call.
    boolGetter("GetFirebirdConnected", [&db] {
        try {
            return db.database().isOpen();
        } catch (const Exception &) {
            return false;
        }
    });
    textGetter("GetBackupTime", [&db] { return db.setting(QStringLiteral("BackupTime")); });
    // 29, 30
    streamGetter("GetBusMonitor", "BusMonitor");
    streamGetter("GetIClientDataMonitor", "IClientDataMonitor");
    // 31
    add(QStringLiteral("SetServerPublicIP"), {in("ServerPublicIP", T::WideString)}, T::Unknown,
        [&db](QList<TDBXValue> &v) {
            db.setSetting(QStringLiteral("ServerPublicIP"), v[0].GetWideString());
        });
    // 32
    add(QStringLiteral("UploadDatabase"), {in("GUID", T::WideString), in("FileStream", T::Stream)},
        T::Unknown, [this, &db](QList<TDBXValue> &v) {
            // Anchored to the whole text: "$" alone lets a trailing line break through.
            static const QRegularExpression guid(
                QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9{}-]{1,64}")));
            const QString name = v[0].GetWideString();
            // The name becomes a file name: nothing that could leave the folder.
            if (!guid.match(name).hasMatch())
                throw Exception(QStringLiteral("UploadDatabase: \"%1\" is not a GUID").arg(name),
                                QStringLiteral("EArgumentException"));
            // Uploads are kept apart from the daily files, in their own folder below the data
            // folder.
            const QString folder = db.dataFolder() + QStringLiteral("/Uploads");
            QDir().mkpath(folder);
            // For the name "{AB-12}" this gives <data folder>/Uploads/{AB-12}.fdb.
            const QString fileName = folder + u'/' + name + QStringLiteral(".fdb");
            const QByteArray bytes = v[1].GetStream();
            QString error;
            // Any result other than Done throws with the error text, so the log line below is only
            // written after a complete write.
            if (TWholeFile::Replace(fileName, bytes, &error) != TWholeFile::Done)
                throw Exception(QStringLiteral("UploadDatabase: cannot write %1: %2").arg(fileName, error),
                                QStringLiteral("EFCreateError"));
            FLog(QStringLiteral("UploadDatabase: stored %1 bytes as %2").arg(bytes.size()).arg(fileName));
        });
    // 33 to 40
    boolSetter("SetServerPublicIP_Auto", "ServerPublicIP_Auto", "ServerPublicIP_Auto");
    portSetter("SetServerBusPort", "ServerBusPort", "ServerBusPort");
    portSetter("SetServerLXPPort", "ServerLXPPort", "ServerLXPPort");
    portSetter("SetServerTCPPort", "ServerTCPPort", "ServerTCPPort");
    portSetter("SetServerHTTPort", "ServerHTTPort", "ServerHTTPort");
    portSetter("SetServerRESTPort", "ServerRESTPort", "ServerRESTPort");
    boolSetter("SetServerRest_E", "ServerRest_E", "ServerRest_E");
    portSetter("SetRebootPort", "RebootPort", "RebootPort");
    // 41
    add(QStringLiteral("RestartMeAfterUpdate"), {}, T::Unknown, [this](QList<TDBXValue> &) {
        // Only logs; the call succeeds with no effect.
        FLog(QStringLiteral("RestartMeAfterUpdate: this server does not update itself; it keeps running"));
    });
}
