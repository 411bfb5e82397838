#include "SimulatedBus.h"

#include "BusPortServer.h"
#include "Exception.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Code rows start at line 23; firmware 41 and older use three lines per
// code, newer firmware two.
constexpr int FirstCodeLine = 23;

// The firmware number as the client reads it: the last two characters of
// the version, 41 when they are no number.
int codeStride(const QString &version) {
    bool ok = false;
    const int firmware = version.right(2).toInt(&ok, 10);
    return (ok && version.size() >= 2 ? firmware : 41) <= 41 ? 3 : 2;
}

} // namespace

TSimulatedBus::TSimulatedBus(TBusPortServer &port, int pace, QObject *parent)
    : QObject(parent)
    , FPort(port)
    , FPace(pace) {
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TSimulatedBus::sendQueued);
    connect(&FPort, &TBusPortServer::telegramReceived, this, &TSimulatedBus::telegram);
}

void TSimulatedBus::loadModules(QSqlDatabase db) {
    FModules.clear();
    QSqlQuery members(db);
    if (!members.exec(
            QStringLiteral("SELECT \"MEMBERID\", \"GROUP\", \"ADDRESS\", \"VERSION\" FROM \"MEMBERS\"")))
        throw Exception(QStringLiteral("simulated bus: ") + members.lastError().text());
    QSqlQuery codes(db);
    codes.prepare(QStringLiteral("SELECT \"ACTIONNR\", \"DATANAME\" FROM \"PYX\" WHERE \"MEMBERID\" = ? "
                                 "AND \"ACTIONID\" = 'DATAW'"));
    while (members.next()) {
        const QString version = members.value(3).toString();
        if (!version.trimmed().startsWith(QLatin1String("PYX"), Qt::CaseInsensitive) &&
            !version.trimmed().startsWith(QLatin1String("WOJ"), Qt::CaseInsensitive))
            continue;
        auto module = std::make_unique<TSimulatedKeypad>(members.value(0).toString(),
                                                         members.value(1).toInt(), members.value(2).toInt());
        const int stride = codeStride(version);
        codes.bindValue(0, module->memberId());
        if (!codes.exec())
            throw Exception(QStringLiteral("simulated bus: ") + codes.lastError().text());
        while (codes.next()) {
            const int line = codes.value(0).toInt();
            const QString code = codes.value(1).toString();
            // Only the code row of a slot is on the module; the name row
            // lives in the project alone.
            if (line < FirstCodeLine || (line - FirstCodeLine) % stride != 0 || code.isEmpty())
                continue;
            const auto word = TSimulatedKeypad::codeWord(code);
            module->storeLine(line, word.first, word.second);
        }
        FModules.push_back(std::move(module));
    }
}

void TSimulatedBus::telegram(quint8 lsb, quint8 msb) {
    for (const auto &module : FModules) {
        if (!module->handle(lsb, msb) || FSilent.contains(qMakePair(module->group(), module->address())))
            continue;
        // A module answers one read-out at a time: while its answer is
        // still going out it ignores further requests.
        if (FBusyUntil.contains(module.get()))
            continue;
        const auto answer = module->readout();
        if (FPace <= 0) {
            for (const auto &t : answer)
                FPort.sendToAll(t.first, t.second);
            continue;
        }
        if (FQueueHead >= FQueue.size()) {
            FQueue.clear();
            FQueueHead = 0;
            FSent = 0;
            FSince.start();
        }
        FQueue.append(answer);
        FBusyUntil.insert(module.get(), FQueue.size());
        if (!FTimer.isActive())
            FTimer.start(qMax(1, 1000 / FPace));
    }
}

void TSimulatedBus::silence(int group, int address) {
    FSilent.append({group, address});
}

void TSimulatedBus::startBackgroundTraffic(int intervalMs) {
    // Toggle of the relay in group 1 at address 12 (the demo's door lock).
    connect(&FTraffic, &QTimer::timeout, this, [this] { FPort.sendToAll(12, 0x21); });
    FTraffic.start(intervalMs);
}

void TSimulatedBus::sendQueued() {
    // As many as the pace allows since the queue started, so a slow timer
    // does not slow the bus down.
    const qint64 due = FSince.elapsed() * FPace / 1000 + 1;
    while (FSent < due && FQueueHead < FQueue.size()) {
        const auto &t = FQueue.at(FQueueHead++);
        FPort.sendToAll(t.first, t.second);
        ++FSent;
    }
    for (auto it = FBusyUntil.begin(); it != FBusyUntil.end();)
        it = it.value() <= FQueueHead ? FBusyUntil.erase(it) : std::next(it);
    if (FQueueHead >= FQueue.size()) {
        FTimer.stop();
        FQueue.clear();
        FQueueHead = 0;
        FBusyUntil.clear();
    }
}
