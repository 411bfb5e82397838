/*
 * Keeps the nine settings in one function-local Values record and mirrors each to the
 * application's settings file. Getters read the record only; setters store into it and then write
 * the key; LoadTessAppSettings reads every key and passes it through the setters. Every file
 * access goes through appIni, which needs dmTheLocations with TheAppIni opened, so
 * SetBasicLocations must run before loading or any setter, or EIniFileException is thrown. Until
 * loading runs, the getters give the record's initial values: empty strings, zeros and the zero
 * date.
 */
#include "TessAppIniSettings.h"

#include "FormatSettings.h"
#include "IniFile.h"
#include "KVC_TheLocations.h"

namespace {

const QString SectionPath = QStringLiteral("Path");
const QString SectionScreen = QStringLiteral("Screen");
const QString SectionO1M = QStringLiteral("O1M");
const QString SectionUpdate = QStringLiteral("Update");
// Screen() is compared with this, so a place stored as 0, 0, 1024, 768 counts as the default even
// when the user set it.
const QRect DefaultScreen(0, 0, 1024, 768);

// Fields start at zero or empty, not at the file defaults (10013, 10014, DefaultScreen); those
// only arrive through LoadTessAppSettings.
struct Values {
    QString ServerIP;
    int ServerTCP = 0;
    int ServerHTTP = 0;
    int ScreenLeft = 0;
    int ScreenTop = 0;
    int ScreenHeight = 0;
    int ScreenWidth = 0;
    QString O1MMemberID;
    QDateTime UpdateTime = FormatSettings::ZeroDateTime();
};

// Built on first use, so the date needs no time zone data during static
// initialisation.
Values &values() {
    static Values v;
    return v;
}

// The settings file; a setter that runs before the folders are known raises
// instead of dropping the value without a word.
IniFile &appIni() {
    // Both cases fail: the module not yet created, or created but SetBasicLocations not yet run.
    if (!dmTheLocations || !dmTheLocations->TheAppIni)
        throw EIniFileException(QStringLiteral("Unable to write to the settings file: it is not open"));
    return *dmTheLocations->TheAppIni;
}

} // namespace

void TTessAppIniSettings::LoadTessAppSettings() {
    // Each value is written back before the next key is read, which gives a
    // new file its sections in this order.
    SetServerIP(appIni().ReadString(SectionPath, QStringLiteral("ServerIP"), QString()));
    // 10013 and 10014 match the fallbacks the settings dialog uses for port text that is not a
    // whole number.
    SetServerTCP(appIni().ReadInteger(SectionPath, QStringLiteral("ServerTCP"), 10013));
    SetServerHTTP(appIni().ReadInteger(SectionPath, QStringLiteral("ServerHTTP"), 10014));
    // A fresh file gets Left 0, Top 0, Height 768, Width 1024 from DefaultScreen.
    SetScreenLeft(appIni().ReadInteger(SectionScreen, QStringLiteral("Left"), DefaultScreen.left()));
    SetScreenTop(appIni().ReadInteger(SectionScreen, QStringLiteral("Top"), DefaultScreen.top()));
    SetScreenHeight(appIni().ReadInteger(SectionScreen, QStringLiteral("Height"), DefaultScreen.height()));
    SetScreenWidth(appIni().ReadInteger(SectionScreen, QStringLiteral("Width"), DefaultScreen.width()));
    SetO1MMemberID(appIni().ReadString(SectionO1M, QStringLiteral("O1MMemberID"), QString()));
    SetUpdateTime(appIni().ReadDate(SectionUpdate, QStringLiteral("Time"), FormatSettings::ZeroDateTime()));
}

QString TTessAppIniSettings::ServerIP() {
    return values().ServerIP;
}

int TTessAppIniSettings::ServerTCP() {
    return values().ServerTCP;
}

int TTessAppIniSettings::ServerHTTP() {
    return values().ServerHTTP;
}

int TTessAppIniSettings::ScreenLeft() {
    return values().ScreenLeft;
}

int TTessAppIniSettings::ScreenTop() {
    return values().ScreenTop;
}

int TTessAppIniSettings::ScreenHeight() {
    return values().ScreenHeight;
}

int TTessAppIniSettings::ScreenWidth() {
    return values().ScreenWidth;
}

QRect TTessAppIniSettings::Screen() {
    // QRect takes width before height, so the arguments are reordered from the stored Left, Top,
    // Height, Width; e.g. Height 600 and Width 800 give a rect 800 wide and 600 high.
    return QRect(ScreenLeft(), ScreenTop(), ScreenWidth(), ScreenHeight());
}

bool TTessAppIniSettings::ScreenIsDefault() {
    // Before loading all four values are zero, so this is false until LoadTessAppSettings has run.
    return Screen() == DefaultScreen;
}

QString TTessAppIniSettings::O1MMemberID() {
    return values().O1MMemberID;
}

QDateTime TTessAppIniSettings::UpdateTime() {
    return values().UpdateTime;
}

// The file writes through on every write (IniFile replaces it whole and
// flushes), so storing and writing is all a setter has to do.

void TTessAppIniSettings::SetServerIP(const QString &Value) {
    // The value is stored before appIni is reached, so when appIni or the write throws, the getter
    // already returns the new value while the file keeps the old one; every setter below has the
    // same order.
    values().ServerIP = Value;
    appIni().WriteString(SectionPath, QStringLiteral("ServerIP"), Value);
}

void TTessAppIniSettings::SetServerTCP(int Value) {
    values().ServerTCP = Value;
    appIni().WriteInteger(SectionPath, QStringLiteral("ServerTCP"), Value);
}

void TTessAppIniSettings::SetServerHTTP(int Value) {
    values().ServerHTTP = Value;
    appIni().WriteInteger(SectionPath, QStringLiteral("ServerHTTP"), Value);
}

void TTessAppIniSettings::SetScreenLeft(int Value) {
    values().ScreenLeft = Value;
    appIni().WriteInteger(SectionScreen, QStringLiteral("Left"), Value);
}

void TTessAppIniSettings::SetScreenTop(int Value) {
    values().ScreenTop = Value;
    appIni().WriteInteger(SectionScreen, QStringLiteral("Top"), Value);
}

void TTessAppIniSettings::SetScreenHeight(int Value) {
    values().ScreenHeight = Value;
    appIni().WriteInteger(SectionScreen, QStringLiteral("Height"), Value);
}

void TTessAppIniSettings::SetScreenWidth(int Value) {
    values().ScreenWidth = Value;
    appIni().WriteInteger(SectionScreen, QStringLiteral("Width"), Value);
}

void TTessAppIniSettings::SetO1MMemberID(const QString &Value) {
    values().O1MMemberID = Value;
    appIni().WriteString(SectionO1M, QStringLiteral("O1MMemberID"), Value);
}

void TTessAppIniSettings::SetUpdateTime(const QDateTime &Value) {
    values().UpdateTime = Value;
    appIni().WriteDate(SectionUpdate, QStringLiteral("Time"), Value);
}
