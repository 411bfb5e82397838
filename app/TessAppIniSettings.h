#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>

// The program's nine user settings. Class-level only: the values are shared
// program-wide and change only through their setters, each of which writes the
// key through to the settings file at once, so the file always holds the last
// value set, even after an abnormal end. A write the platform refuses raises
// EIniFileException "Unable to write to <path>"; nothing here catches it.
class TTessAppIniSettings {
public:
    TTessAppIniSettings() = delete;

    // Reads every key (missing or unparsable ones give their defaults) and
    // passes each to its setter, so afterwards the file holds all nine keys.
    // A file that exists but cannot be read raises EIniFileException "Unable
    // to read <path>: <reason>" and is left as it is.
    static void LoadTessAppSettings();

    static QString ServerIP();
    static int ServerTCP();
    static int ServerHTTP();
    static int ScreenLeft();
    static int ScreenTop();
    static int ScreenHeight();
    static int ScreenWidth();
    static QString O1MMemberID();
    static QDateTime UpdateTime();
    // The main window's stored place (Left, Top, Width, Height), and whether
    // it is still the default of a first start.
    static QRect Screen();
    static bool ScreenIsDefault();

    // Every assignment writes and flushes, also when the value is unchanged.
    static void SetServerIP(const QString &Value);
    static void SetServerTCP(int Value);
    static void SetServerHTTP(int Value);
    static void SetScreenLeft(int Value);
    static void SetScreenTop(int Value);
    static void SetScreenHeight(int Value);
    static void SetScreenWidth(int Value);
    static void SetO1MMemberID(const QString &Value);
    // Stored with its date only; read back as midnight of that day.
    static void SetUpdateTime(const QDateTime &Value);
};
