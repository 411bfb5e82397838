#pragma once

#include "ClientDataSet.h"
#include "DSProviderConnection.h"
#include "DataSnapConnection.h"
#include "TestHomeServer.h"
#include "TestSupport.h"
#include "uMainFormTessaro.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class TMainFormTessaro;
class TdmTheLocations;
class TdmCStuff;
class TDataModuleKVS;
class TdmBusConnection;
class TdmFindServers;
class TdmDSConnection;

// Another bus client on the home server's bus port: records every telegram
// the relay hands it (a client never gets its own telegrams back).
class BusListener : public QObject {
    Q_OBJECT
public:
    explicit BusListener(int port);
    bool connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    // Puts one telegram on the bus, as a module would.
    void send(int lsb, int msb);
    // Telegrams (LSB, MSB) received so far.
    std::vector<std::pair<int, int>> telegrams() const;
    void clear() { FBytes.clear(); }
    // Whether the telegrams hold this sequence one after the other.
    bool contains(const std::vector<std::pair<int, int>> &sequence) const;

private:
    QTcpSocket FSocket;
    QByteArray FBytes;
};

// Another client of the home server: the keypad-action rows through the
// server's provider, and its change counter.
class OtherClient {
public:
    struct Line {
        QString ActionID;
        QString DataName;
    };

    explicit OtherClient(const TestHomeServer &server);
    int pyxUpdateNr();
    // Every line of a keypad by its number, read in one request.
    QMap<int, Line> lines(const QString &memberId);
    // DataName of a keypad's line, or a null text when the line is missing.
    QString dataName(const QString &memberId, int actionNr);
    void setDataName(const QString &memberId, int actionNr, const QString &value);
    void deleteLine(const QString &memberId, int actionNr);
    // Gives a line another number.
    void renumber(const QString &memberId, int actionNr, int newActionNr);

private:
    bool locate(const QString &memberId, int actionNr);
    std::unique_ptr<TDataSnapConnection> FLink;
    TDSProviderConnection FRemote;
    TClientDataSet FPyx;
};

// The world of one window test: a private environment, the reference home
// server with the demo project (a fresh copy for every test), the program's
// modules and the main window, made anew for every test.
class UiTestWorld {
public:
    // The demo keypads.
    static constexpr const char *Pyx42 = "1006";
    static constexpr const char *Pyx41 = "1007";
    static constexpr const char *Woj = "1008";

    UiTestWorld();
    ~UiTestWorld();

    // Starts the home server on a fresh copy of the demo project.
    void startServer(const QStringList &extra = {});
    TestHomeServer &server() { return FServer; }
    // The database file the server was last started on.
    QString projectFile() const { return FProjectFile; }
    // Points the settings file at the server (or at host:port given).
    void writeServerSettings();
    void writeSetting(const QString &section, const QString &key, const QString &value);
    // Marks today's read-out as done, so the window does not read out at start.
    void readOutDoneToday();
    // The stored time of the last read-out, invalid when none is stored.
    QDateTime storedReadOutTime() const;

    // Creates the modules in the program's order and the window, and shows it.
    TMainFormTessaro *openWindow();
    // Closes the window as the user does, then frees it and the modules.
    void closeWindow();
    // closeWindow, then removes the print files and log lists the window
    // wrote, so that the next test starts without them.
    void closeWindowAndRemoveItsFiles();
    TMainFormTessaro *window() const { return FWindow; }

    template <typename T> T *widget(const char *name) const;
    // Selects a module in the module list, or a code in the code list, as a
    // click does (the selection handlers run).
    void selectModule(const QString &memberId);
    void selectCode(int index);
    // Types a name, then the code digit by digit, as the user does (the
    // fourth digit saves).
    void typeCode(const QString &name, const QString &code);
    // Waits (bounded) until a change or read-out the window handed to the
    // server has shown its result.
    void waitWhileBusy() const;
    // Waits (bounded) until the window's bus link is up.
    void waitForBusLink() const;
    // The telegrams the listener got from the window up to now: the window's
    // own bus link sends a marker after whatever it sent before, and the
    // listener's telegrams before the marker are returned once it arrives
    // (the marker left out). Only while the window's bus link is up.
    std::vector<std::pair<int, int>> telegramsUpToNow(BusListener &bus) const;
    // Waits (bounded) until a change-counter poll of the window that started
    // after this call has been answered and handled: the server has then
    // answered three more of the counter's questions, and the window asks
    // the next only once it has handled the answer to the last one.
    void waitForFreshPoll() const;
    // Lines of today's log list.
    QStringList logList() const;
    QString settingsFile() const;
    QString root() const { return FEnv->root(); }
    // Every file under the test's home folder but the server's own (its
    // database holds the codes) that holds one of texts, as Latin-1 or
    // UTF-16, each as "text in path". The given ports and the server's are
    // blanked first: random numbers that may hold a code's digits by chance.
    // scanned: how many files were read.
    QStringList clientFilesHolding(const QStringList &texts, const QList<int> &ports = {},
                                   int *scanned = nullptr) const;

private:
    std::unique_ptr<TestEnvironment> FEnv;
    QString FTemplate;
    int FServerCount = 0;
    QString FProjectFile;
    TestHomeServer FServer;
    TMainFormTessaro *FWindow = nullptr;
};

template <typename T> T *UiTestWorld::widget(const char *name) const {
    return FWindow ? FWindow->findChild<T *>(QLatin1String(name)) : nullptr;
}
