/*
 * Resolves implementation settings by key from four sources in order: in-process overrides from
 * setValue, an environment variable named TESSARO_ plus the upper-cased key, the Implementation
 * group of the ini file named by TESSARO_IMPLEMENTATION_INI, and a built-in default table. The
 * overrides are shared process-wide behind one mutex, and reset clears them. A key found in no
 * source gives an empty string.
 */
#include "ImplementationSettings.h"

#include <QHash>
#include <QMutex>
#include <QSettings>

namespace {

struct Overrides {
    QMutex lock;
    QHash<QString, QString> values;
};

Overrides &overrides() {
    static Overrides instance;
    return instance;
}

const QHash<QString, QString> &defaults() {
    // Reserved example domains: a build that forgets to set a host can never
    // reach somebody else's machine by accident.
    static const QHash<QString, QString> values{
        {QStringLiteral("MakerWebHost"), QStringLiteral("www.korvane.example")},
        {QStringLiteral("DataSheetHost"), QStringLiteral("docs.korvane.example")},
        {QStringLiteral("IpLookupHost"), QStringLiteral("checkip.korvane.example")},
        {QStringLiteral("IpLookupPort"), QStringLiteral("8245")},
        {QStringLiteral("ProbeSite"), QStringLiteral("www.korvane.example")},
        {QStringLiteral("AnyDeskDownloadHost"), QStringLiteral("download.anydesk.com")},
        {QStringLiteral("CloudServerHost"), QStringLiteral("cloud.korvane.example")},
        {QStringLiteral("ProductConstant"), QStringLiteral("KVTS719")},
        {QStringLiteral("MakerName"), QStringLiteral("Korvane")},
        {QStringLiteral("MakerAddress"), QStringLiteral("Industrieweg 12, 9000 Gent")},
        {QStringLiteral("MakerPhone"), QStringLiteral("+32 9 000 00 00")},
        {QStringLiteral("MakerEmail"), QStringLiteral("info@korvane.example")},
        {QStringLiteral("DiscoveryBroadcastAddress"), QStringLiteral("255.255.255.255")},
        {QStringLiteral("DiscoveryPort"), QStringLiteral("30718")},
    };
    return values;
}

} // namespace

QString ImplementationSettings::defaultValue(const char *key) {
    return defaults().value(QString::fromLatin1(key));
}

QString ImplementationSettings::value(const char *key) {
    const QString name = QString::fromLatin1(key);
    {
        // The lock covers only the override lookup; the environment and ini reads run without it.
        QMutexLocker locker(&overrides().lock);
        const auto it = overrides().values.constFind(name);
        if (it != overrides().values.constEnd())
            return it.value();
    }
    // The key "DiscoveryPort" becomes "TESSARO_DISCOVERYPORT"; a variable that is set but empty
    // still wins over the file and the default.
    const QByteArray envName = "TESSARO_" + QByteArray(key).toUpper();
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    const QString iniPath = qEnvironmentVariable("TESSARO_IMPLEMENTATION_INI");
    if (!iniPath.isEmpty()) {
        // A missing file or key gives an invalid QVariant, so the lookup falls through to the
        // default.
        QSettings ini(iniPath, QSettings::IniFormat);
        const QVariant fromFile = ini.value(QStringLiteral("Implementation/") + name);
        if (fromFile.isValid())
            return fromFile.toString();
    }
    return defaultValue(key);
}

int ImplementationSettings::intValue(const char *key) {
    bool ok = false;
    const int result = value(key).toInt(&ok);
    // A value that is not an integer falls back to the default's number: "abc" for DiscoveryPort
    // gives 30718, and a key with no numeric default gives 0.
    return ok ? result : defaultValue(key).toInt();
}

void ImplementationSettings::setValue(const char *key, const QString &value) {
    QMutexLocker locker(&overrides().lock);
    overrides().values.insert(QString::fromLatin1(key), value);
}

void ImplementationSettings::reset() {
    QMutexLocker locker(&overrides().lock);
    overrides().values.clear();
}
