#include "TestSupport.h"

#include "Dialogs.h"
#include "ImplementationSettings.h"
#include "SharedFolders.h"

#include <QDir>

namespace {
// Every outside host of the implementation settings; tests point them all at
// loopback.
const char *const LoopbackHosts[] = {ImplementationSettings::MakerWebHost,
                                     ImplementationSettings::DataSheetHost,
                                     ImplementationSettings::IpLookupHost,
                                     ImplementationSettings::ProbeSite,
                                     ImplementationSettings::AnyDeskDownloadHost,
                                     ImplementationSettings::CloudServerHost,
                                     ImplementationSettings::DiscoveryBroadcastAddress};
} // namespace

TestEnvironment::TestEnvironment()
    : FDir(std::make_unique<QTemporaryDir>()) {
    const QString root = FDir->path();
    for (const char *sub : {"home", "home/Documents", "config", "data", "cache", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", documents().toLocal8Bit());
    SharedFolders::setCommonDocumentsOverride(documents());
    Dialogs::setTestMode(true);

    const QString loopback = QStringLiteral("127.0.0.1");
    for (const char *key : LoopbackHosts) {
        ImplementationSettings::setValue(key, loopback);
        // Programs the test starts take the same hosts from the environment.
        qputenv((QByteArray("TESSARO_") + QByteArray(key).toUpper()).constData(), loopback.toLatin1());
    }
}

TestEnvironment::~TestEnvironment() {
    SharedFolders::setCommonDocumentsOverride(QString());
    ImplementationSettings::reset();
    for (const char *key : LoopbackHosts)
        qunsetenv((QByteArray("TESSARO_") + QByteArray(key).toUpper()).constData());
}

QString TestEnvironment::documents() const {
    return FDir->path() + QStringLiteral("/home/Documents");
}

QString TestEnvironment::sharedDir() {
    const QString dir = QStringLiteral(TESSARO_SHARED_DIR);
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

QString builtProgram(const QString &relativePath) {
    return QStringLiteral(TESSARO_BINARY_DIR) + u'/' + relativePath;
}
