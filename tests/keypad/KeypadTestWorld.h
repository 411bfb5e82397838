#pragma once

#include "TKeypadRoad.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class TestHomeServer;
class UiTestWorld;

// The keypad road without a window, against the reference home server with
// a fresh copy of the demo project: the program's modules, the project's
// rows as the window holds them, a road of its own with its state file in a
// temporary folder, and the bus link handing the road every telegram (a
// read-out started on the road is collected).
class KeypadTestWorld {
public:
    KeypadTestWorld();
    ~KeypadTestWorld();
    KeypadTestWorld(const KeypadTestWorld &) = delete;
    KeypadTestWorld &operator=(const KeypadTestWorld &) = delete;

    // Starts the server (with extra options), the modules, the rows and the
    // bus link; a test failure when any of it does not come up. Prepare runs
    // once the server is up, before the rows are read.
    void start(const QStringList &extra = {}, const std::function<void(TestHomeServer &)> &Prepare = {});
    TestHomeServer &server();
    TKeypadRoad &road() { return *FRoad; }

    static TKeypadModule module(const QString &MemberID);
    TKeypadRoad::TChangeResult change(const QString &MemberID, int Slot, const QString &Code,
                                      const QString &Name, bool Erase = false);
    // Connects the bus link again and waits until it is up.
    void connectBus();
    QStringList logList() const;

private:
    std::unique_ptr<UiTestWorld> FWorld;
    std::unique_ptr<TKeypadRoad> FRoad;
    std::unique_ptr<QTemporaryDir> FStatesDir;
};
