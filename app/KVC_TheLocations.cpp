/*
 * Holds the program-wide folder paths and settings-file objects. SetBasicLocations builds every
 * path from the shared documents folder and AppName, creates the folders and opens TheAppIni. The
 * destructor frees the five IniFile pointers and clears the global when it points here.
 */
#include "KVC_TheLocations.h"

#include "IniFile.h"
#include "SharedFolders.h"

#include <QDir>
#include <QFile>

// Cleared by the destructor only while it still points at the instance being destroyed, so
// destroying any other instance leaves it alone.
TdmTheLocations *dmTheLocations = nullptr;

namespace {

// Creates every missing level; an existing folder is fine and a failure is
// left to the file operations that follow.
void forceFolder(const QString &folder) {
    QDir().mkpath(folder);
}

} // namespace

TdmTheLocations::TdmTheLocations(QObject *parent)
    : QObject(parent) {}

TdmTheLocations::~TdmTheLocations() {
    DataModuleDestroy();
    if (dmTheLocations == this)
        dmTheLocations = nullptr;
}

void TdmTheLocations::DataModuleDestroy() {
    // Each pointer is nulled after its delete, so an unset one (nullptr) costs nothing and a
    // second call deletes nothing twice.
    for (IniFile **ini : {&TheAppIni, &TheTempIni, &TheServerIni, &TheServerEPIni, &TheProjectIni}) {
        delete *ini;
        *ini = nullptr;
    }
}

void TdmTheLocations::SetBasicLocations() {
    // Every folder ends with this separator, so each subfolder below is plain concatenation, e.g.
    // TheDataFolder + "QMS_Data" + separator.
    const QString separator = QDir::separator();
    const QString base = SharedFolders::CommonDocuments();

    TheLogFolder = base + separator + QStringLiteral("DMKV") + separator;
    forceFolder(TheLogFolder);
    ThebaggerFolder = base + separator + QStringLiteral("bagger") + separator;
    forceFolder(ThebaggerFolder);
    TheDataFolder = base + separator + QStringLiteral("Korvane") + separator;
    forceFolder(TheDataFolder);

    // Only QMS gets these four folders; for any other AppName those fields keep whatever they held
    // before.
    if (AppName == QLatin1String("QMS")) {
        TheQMS_DataFolder = TheDataFolder + QStringLiteral("QMS_Data") + separator;
        TheQMS_BusMonFolder = TheQMS_DataFolder + QStringLiteral("BusMonitor") + separator;
        TheQMS_MemberStateFolder = TheQMS_DataFolder + QStringLiteral("MemberState") + separator;
        TheQMS_IClientDataMonitorFolder =
            TheQMS_DataFolder + QStringLiteral("IClientDataMonitor") + separator;
        forceFolder(TheQMS_DataFolder);
        forceFolder(TheQMS_BusMonFolder);
        forceFolder(TheQMS_MemberStateFolder);
        forceFolder(TheQMS_IClientDataMonitorFolder);
    }

    // The guardian and controller programs share the server's settings file.
    if (AppName == QLatin1String("QMSGuardianController") || AppName == QLatin1String("QMSGuardian") ||
        AppName == QLatin1String("QMSController"))
        TheAppIniFileName = TheDataFolder + QStringLiteral("QMS") + QStringLiteral(".ini");
    else
        TheAppIniFileName = TheDataFolder + AppName + QStringLiteral(".ini");

    // Older configuration programs kept their settings in kvs.ini.
    const QString legacyIni = TheDataFolder + QStringLiteral("kvs.ini");
    // The rename happens only when the new file is missing and kvs.ini exists, so an existing
    // KVConfig.ini is never overwritten; a failed rename is not reported.
    if (AppName == QLatin1String("KVConfig") && !QFile::exists(TheAppIniFileName) && QFile::exists(legacyIni))
        QFile::rename(legacyIni, TheAppIniFileName);

    // The old object goes first, so a repeated call does not leak it; opening after the rename
    // lets it see the migrated file.
    delete TheAppIni;
    TheAppIni = new IniFile(TheAppIniFileName);
}
