/*
 * Tests that SetBasicLocations on a TdmTheLocations fills its folder and settings-file fields from
 * AppName and the redirected shared documents folder, and makes those folders.
 * setBasicLocations_data lists program names and what already exists on disk. setBasicLocations
 * builds that state in a fresh temporary folder, runs SetBasicLocations and checks the paths, the
 * QMS folder fields, the chosen settings file and what happened to kvs.ini. In these rows
 * QMSGuardian, QMSGuardianController and QMSController share QMS.ini, but only the exact name QMS
 * gets QMS folders. folderThatCannotBeMadeIsNotReported checks that a folder which cannot be
 * created does not stop the call.
 */
#include "TestSupport.h"

#include "IniFile.h"
#include "KVC_TheLocations.h"
#include "SharedFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstAppLocations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }
    // Each test points the override at its own QTemporaryDir, which is deleted when the test ends,
    // so the override is set back to the environment's documents folder before the next test runs.
    void cleanup() { SharedFolders::setCommonDocumentsOverride(FEnv->documents()); }

    void setBasicLocations_data();
    void setBasicLocations();
    void folderThatCannotBeMadeIsNotReported();

private:
    // Made once in initTestCase and kept for the whole case, because cleanup needs its documents()
    // after every test.
    std::unique_ptr<TestEnvironment> FEnv;
};

// foldersExist creates the folders and a marker file beforehand, qmsFolders expects the four QMS
// fields to be filled, and legacyRenamed expects kvs.ini to have been moved to the program's own
// file name.
void TstAppLocations::setBasicLocations_data() {
    QTest::addColumn<QString>("appName");
    QTest::addColumn<bool>("foldersExist");
    QTest::addColumn<QByteArray>("legacyIni"); // content of kvs.ini, null: no such file
    QTest::addColumn<QByteArray>("ownIni");    // content of the program's own file, null: none
    QTest::addColumn<QString>("iniName");
    QTest::addColumn<bool>("qmsFolders");
    QTest::addColumn<bool>("legacyRenamed");

    // Null rather than merely empty: setBasicLocations writes a file only when the array is not
    // null, so an empty non-null array would still create an empty file.
    const QByteArray none;
    // The two files hold different ServerIP values, so a check can tell which file's content ended
    // up under which name.
    const QByteArray legacy("[Path]\r\nServerIP=10.1.1.1\r\n");
    const QByteArray own("[Path]\r\nServerIP=10.2.2.2\r\n");
    QTest::newRow("Tessaro, nothing there yet")
        << "Tessaro" << false << none << none << "Tessaro.ini" << false << false;
    QTest::newRow("Tessaro, folders already there")
        << "Tessaro" << true << none << own << "Tessaro.ini" << false << false;
    QTest::newRow("Tessaro leaves kvs.ini alone")
        << "Tessaro" << false << legacy << none << "Tessaro.ini" << false << false;
    QTest::newRow("QMS") << "QMS" << false << none << none << "QMS.ini" << true << false;
    QTest::newRow("QMS, folders already there")
        << "QMS" << true << none << none << "QMS.ini" << true << false;
    QTest::newRow("QMS leaves kvs.ini alone")
        << "QMS" << false << legacy << none << "QMS.ini" << true << false;
    // The QMS match is case-sensitive: lowercase qms gets its own qms.ini and no QMS folders.
    QTest::newRow("qms is another program") << "qms" << false << none << none << "qms.ini" << false << false;
    QTest::newRow("QMSGuardian") << "QMSGuardian" << false << none << none << "QMS.ini" << false << false;
    QTest::newRow("QMSGuardian leaves kvs.ini alone")
        << "QMSGuardian" << false << legacy << none << "QMS.ini" << false << false;
    QTest::newRow("QMSGuardianController")
        << "QMSGuardianController" << false << none << none << "QMS.ini" << false << false;
    QTest::newRow("QMSController") << "QMSController" << false << none << none << "QMS.ini" << false << false;
    QTest::newRow("KVConfig without kvs.ini")
        << "KVConfig" << false << none << none << "KVConfig.ini" << false << false;
    // The only row where kvs.ini moves: KVConfig, with a legacy file and no file of its own.
    QTest::newRow("KVConfig takes over kvs.ini")
        << "KVConfig" << false << legacy << none << "KVConfig.ini" << false << true;
    // With its own file already present, KVConfig leaves kvs.ini where it is.
    QTest::newRow("KVConfig keeps its own file")
        << "KVConfig" << true << legacy << own << "KVConfig.ini" << false << false;
}

void TstAppLocations::setBasicLocations() {
    QFETCH(QString, appName);
    QFETCH(bool, foldersExist);
    QFETCH(QByteArray, legacyIni);
    QFETCH(QByteArray, ownIni);
    QFETCH(QString, iniName);
    QFETCH(bool, qmsFolders);
    QFETCH(bool, legacyRenamed);

    QTemporaryDir docs;
    SharedFolders::setCommonDocumentsOverride(docs.path());
    const QString sep = QDir::separator();
    const QString base = QDir::toNativeSeparators(docs.path());
    const QString dataFolder = base + sep + "Korvane" + sep;
    const QString keepMe = dataFolder + "keep.txt";
    if (foldersExist) {
        // Creating Korvane/QMS_Data/BusMonitor here is why, in rows without QMS folders, QMS_Data
        // exists exactly when foldersExist is set.
        for (const char *folder : {"DMKV", "bagger", "Korvane", "Korvane/QMS_Data/BusMonitor"})
            QVERIFY(QDir(docs.path()).mkpath(QString::fromLatin1(folder)));
        // keep.txt must survive SetBasicLocations, which shows that existing folders are reused
        // and not emptied.
        writeFile(keepMe, "kept");
    }
    if (!legacyIni.isNull() || !ownIni.isNull())
        QDir().mkpath(dataFolder);
    if (!legacyIni.isNull())
        writeFile(dataFolder + "kvs.ini", legacyIni);
    if (!ownIni.isNull())
        writeFile(dataFolder + iniName, ownIni);

    TdmTheLocations locations;
    // AppName must be set before SetBasicLocations, because it decides both the settings file name
    // and whether QMS folders are made.
    locations.AppName = appName;
    locations.SetBasicLocations();

    QCOMPARE(locations.TheLogFolder, base + sep + "DMKV" + sep);
    QCOMPARE(locations.ThebaggerFolder, base + sep + "bagger" + sep);
    QCOMPARE(locations.TheDataFolder, dataFolder);
    for (const QString &folder : {locations.TheLogFolder, locations.ThebaggerFolder, locations.TheDataFolder})
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    if (foldersExist)
        QCOMPARE(readFile(keepMe), QByteArray("kept"));

    const QString qmsData = dataFolder + "QMS_Data" + sep;
    const QStringList qmsFields = {locations.TheQMS_DataFolder, locations.TheQMS_BusMonFolder,
                                   locations.TheQMS_MemberStateFolder,
                                   locations.TheQMS_IClientDataMonitorFolder};
    if (qmsFolders) {
        const QStringList expected = {qmsData, qmsData + "BusMonitor" + sep, qmsData + "MemberState" + sep,
                                      qmsData + "IClientDataMonitor" + sep};
        // Comparing whole lists also checks the order: data, BusMonitor, MemberState,
        // IClientDataMonitor.
        QCOMPARE(qmsFields, expected);
        for (const QString &folder : expected)
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    } else {
        for (const QString &field : qmsFields)
            QVERIFY(field.isEmpty());
        // For programs without QMS folders, SetBasicLocations never creates QMS_Data; it exists
        // only when the test made it.
        QCOMPARE(QFileInfo::exists(qmsData), foldersExist);
    }

    QCOMPARE(locations.TheAppIniFileName, dataFolder + iniName);
    QVERIFY(locations.TheAppIni);
    QCOMPARE(locations.TheAppIni->FileName(), locations.TheAppIniFileName);

    // The legacy file moves only for the configuration program without a file of its own.
    if (legacyRenamed) {
        // After the move, kvs.ini is gone, its bytes are under the new name, and TheAppIni already
        // reads the legacy value 10.1.1.1.
        QVERIFY(!QFile::exists(dataFolder + "kvs.ini"));
        QCOMPARE(readFile(locations.TheAppIniFileName), legacyIni);
        QCOMPARE(locations.TheAppIni->ReadString("Path", "ServerIP", QString()), QString("10.1.1.1"));
    } else {
        if (!legacyIni.isNull())
            QCOMPARE(readFile(dataFolder + "kvs.ini"), legacyIni);
        if (!ownIni.isNull())
            QCOMPARE(readFile(locations.TheAppIniFileName), ownIni);
        else // opening the settings object does not create the file
            QVERIFY(!QFile::exists(locations.TheAppIniFileName));
    }

    // Slots this program never fills.
    QVERIFY(locations.ProjDir.isEmpty());
    // These fields stay empty or null after SetBasicLocations, whatever the program name.
    QVERIFY(locations.ProjDirName.isEmpty());
    QVERIFY(!locations.TheTempIni && !locations.TheProjectIni && !locations.TheServerIni &&
            !locations.TheServerEPIni);
}

void TstAppLocations::folderThatCannotBeMadeIsNotReported() {
    // A regular file where the shared documents folder should be.
    QTemporaryDir root;
    // A regular file named blocker makes every mkpath below it fail, so none of the folders can be
    // created.
    const QString blocker = root.path() + "/blocker";
    writeFile(blocker, "x");
    SharedFolders::setCommonDocumentsOverride(blocker + "/Documents");

    TdmTheLocations locations;
    locations.AppName = "Tessaro";
    // The call must return normally even though the data folder could not be made.
    locations.SetBasicLocations();
    QVERIFY(!QFileInfo::exists(locations.TheDataFolder));
    QVERIFY(locations.TheAppIni);
    // The settings file name is still built from the data folder, although that folder is missing.
    QVERIFY(locations.TheAppIniFileName.endsWith("Korvane" + QString(QDir::separator()) + "Tessaro.ini"));
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TstAppLocations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_locations.moc"
