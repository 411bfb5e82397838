#pragma once

#include <QObject>
#include <QString>

class IniFile;

// Knows where the program keeps its files: the folders under the all-users
// shared documents folder and the settings file. The application name decides
// which optional folders exist and how the settings file is named, because the
// same module serves the other programs of the family.
class TdmTheLocations : public QObject {
    Q_OBJECT
public:
    explicit TdmTheLocations(QObject *parent = nullptr);
    // Frees the settings-file objects that are set.
    ~TdmTheLocations() override;

    TdmTheLocations(const TdmTheLocations &) = delete;
    TdmTheLocations &operator=(const TdmTheLocations &) = delete;

    // Computes and creates the folders and opens TheAppIni. Reads AppName,
    // which must be set first. Failures to create a folder are not reported:
    // the file operations in it fail later on their own.
    void SetBasicLocations();

    // Every folder field ends with the native separator.
    QString ProjDir;
    QString ProjDirName;
    QString TheQMS_DataFolder;
    QString AppName;
    // The settings-file objects are owned by this module.
    IniFile *TheAppIni = nullptr;
    QString TheAppIniFileName;
    IniFile *TheTempIni = nullptr;
    QString TheTempIniFileName;
    IniFile *TheProjectIni = nullptr;
    QString TheProjectIniFileName;
    IniFile *TheServerIni = nullptr;
    QString TheServerIniFileName;
    IniFile *TheServerEPIni = nullptr;
    QString TheServerEPIniFileName;
    QString TheDataFolder;
    QString ThebaggerFolder;
    QString TheLogFolder;
    QString TheQMS_BusMonFolder;
    QString TheQMS_MemberStateFolder;
    QString TheQMS_IClientDataMonitorFolder;

private:
    void DataModuleDestroy();
};

// The one instance, created by the program body.
extern TdmTheLocations *dmTheLocations;
