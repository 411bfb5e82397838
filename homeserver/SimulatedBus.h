#pragma once

#include "SimulatedKeypad.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <memory>
#include <vector>

class TBusPortServer;

// The bus behind the bus port when no real one is attached: the project's
// keypad members as simulated modules. What the modules send is queued and
// goes out at the pace a real field bus would carry.
class TSimulatedBus : public QObject {
    Q_OBJECT
public:
    // pace: telegrams per second the modules send; 0 sends at once.
    TSimulatedBus(TBusPortServer &port, int pace, QObject *parent = nullptr);

    // A module for every member whose VERSION begins with PYX or WOJ (any
    // case), its memory filled from the member's keypad code rows.
    void loadModules(QSqlDatabase db);
    const std::vector<std::unique_ptr<TSimulatedKeypad>> &modules() const { return FModules; }

    void telegram(quint8 lsb, quint8 msb);

    // The module at (group, address) hears everything and answers nothing.
    void silence(int group, int address);
    // Some background traffic for the bus monitor: the door-lock relay
    // toggles every few seconds.
    void startBackgroundTraffic(int intervalMs = 5000);

private:
    void sendQueued();

    TBusPortServer &FPort;
    int FPace;
    std::vector<std::unique_ptr<TSimulatedKeypad>> FModules;
    QList<QPair<quint8, quint8>> FQueue;
    qsizetype FQueueHead = 0;
    // Modules whose answer is in the queue, with the queue position after
    // its last telegram.
    QHash<const TSimulatedKeypad *, qsizetype> FBusyUntil;
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FSent = 0;
    QList<QPair<int, int>> FSilent;
    QTimer FTraffic;
};
