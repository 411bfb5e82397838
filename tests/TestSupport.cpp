#include "TestSupport.h"

#include "Dialogs.h"
#include "ImplementationSettings.h"
#include "SharedFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
    // The runtime folder is limited to its owner, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", documents().toLocal8Bit());
    // Removed again in the destructor, so later code falls back to the normal shared documents
    // folder.
    SharedFolders::setCommonDocumentsOverride(documents());
    Dialogs::setTestMode(true);

    const QString loopback = QStringLiteral("127.0.0.1");
    for (const char *key : LoopbackHosts)
        ImplementationSettings::setValue(key, loopback);
}

TestEnvironment::~TestEnvironment() {
    SharedFolders::setCommonDocumentsOverride(QString());
    // Drops every host set to loopback in the constructor.
    ImplementationSettings::reset();
}

QProcessEnvironment TestEnvironment::programEnvironment() {
    // Read at call time, so after the constructor has run it already carries the private HOME and
    // XDG folders set with qputenv.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *key : LoopbackHosts)
        environment.insert(QStringLiteral("TESSARO_") + QString::fromLatin1(key).toUpper(),
                           QStringLiteral("127.0.0.1"));
    return environment;
}

QString TestEnvironment::documents() const {
    return FDir->path() + QStringLiteral("/home/Documents");
}

QString TestEnvironment::sharedDir() {
    const QString dir = QStringLiteral(TESSARO_SHARED_DIR);
    // An absolute path only when the folder exists; otherwise empty, so a test can skip.
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

QString builtProgram(const QString &relativePath) {
    return QStringLiteral(TESSARO_BINARY_DIR) + u'/' + relativePath;
}

QList<QPair<QString, QByteArray>> corpusFiles(const QString &folder) {
    QList<QPair<QString, QByteArray>> files;
    const QDir corpus(folder);
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        // A file that cannot be opened still appears, with empty bytes.
        files.append({name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
    }
    return files;
}

bool replayCorpus(const QString &folder, int (*entry)(const uint8_t *data, size_t size)) {
    const auto files = corpusFiles(folder);
    for (const auto &[name, data] : files)
        entry(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    return !files.isEmpty();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // On failure QVERIFY records it and returns from this function, so nothing is written.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}
