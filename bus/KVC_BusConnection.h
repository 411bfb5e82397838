#pragma once

// The link to the building bus: one TCP connection to the home server's bus
// port, the receive thread "Bus Verbinding" that hands every telegram to the
// main thread, the link watchdog, and every telegram sequence the program
// sends. A telegram is two bytes, LSB then MSB; the MSB holds the function
// code (high nibble) and the group (low nibble).

#include "BlockingTcpClient.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;
class QTimer;
class TClientDataSet;

using TTranslateData = std::function<void(quint8 LSB, quint8 MSB)>;
using TConnectEvent = std::function<void()>;
using TDisconnectEvent = std::function<void()>;
using TClearLedVersionEvent = std::function<void()>;
using TEraseBusMonitor = std::function<void()>;

class TdmBusConnection : public QObject {
    Q_OBJECT
public:
    // Lives on the main thread: the notifications below reach it there.
    explicit TdmBusConnection(QObject *parent = nullptr);
    // Runs DataModuleDestroy; the link is dropped without notifications.
    ~TdmBusConnection() override;

    // The link. The main window reads TCPClient.Connected() directly.
    BlockingTcpClient TCPClient;
    // The telegram last read by the receive thread.
    std::atomic<quint8> Lsb{0};
    std::atomic<quint8> Msb{0};
    // Absent until the first SetConnection; then reused for every link.
    QThread *TcpThread = nullptr;
    // Absent until the first link came up.
    QTimer *TCPTimer = nullptr;

    // Notifications; an empty one is not called. TranslateData, ConnectEvent
    // and DisconnectEvent are called on the main thread; ClearLedVersionEvent
    // and EraseBusMonitor on the thread of the operation that fires them.
    TTranslateData TranslateData;
    TConnectEvent ConnectEvent;
    TDisconnectEvent DisconnectEvent;
    TClearLedVersionEvent ClearLedVersionEvent;
    TEraseBusMonitor EraseBusMonitor;

    // A data request (SendDS with PendingRequest) that the receive thread
    // has sent after its next step.
    std::atomic<bool> PendingRequestOn{false};
    std::atomic<int> PendingRequest{0};

    // --- link ---------------------------------------------------------------
    // (Re)connects to IP:Poort on the shared worker pool; returns at once.
    void SetConnection(const QString &IP, int Poort);
    // True while a connect started by SetConnection has not ended yet
    // (connected or failed).
    bool ConnectPending();
    // Drops the link, discards unread bytes and reports the link as down.
    // Any thread; never raises.
    void ResetConnection();
    // Creates the receive thread, stopped.
    void CreateTheThread();
    // One step of the receive loop (receive thread).
    void TcpThreadRun(QThread *Sender);
    // Fires TranslateData with Lsb, Msb (main thread).
    void LocalTranslateData();
    // Writes the telegram (low 8 bits of SLsb, low 8 bits of SMsb) as two
    // one-byte writes while the link is up; nothing while it is down. A write
    // error is logged and swallowed.
    void SendData(int SLsb, int SMsb, bool EraseBM);
    void TCPClientConnected();
    void TCPClientDisconnected();
    // Stops the watchdog and ends the receive thread.
    void DataModuleDestroy();

    // --- telegram sequences ----------------------------------------------------
    // "Header" is (ADDRESS, 0xF0 + GROUP) of the current member of cdsMembers;
    // the action line is the current record of DataModuleKVS->SelDataSet.
    void SendProgramToModule();
    void SendDataSetDetail(int Lsb, int Msb);
    void SendDataSetDetailACT(int Lsb, int Msb, int act);
    void SendDataSetDetailACTAG(int A, int G, int Lsb, int Msb, int act);
    void SendDataSetDetailActBank(int Lsb, int Msb, int act, int bank);
    void ProgramALine(bool GoNext);
    void ClearADataLine(bool Flank, bool Send, bool SwitchLine);
    void SendParameters();
    void SendInitialize(bool EraseBM);
    void SendDS(int DSFunct, bool EraseBM, int Grp);
    // SendDS to the module at group G, address A, named by the caller.
    void SendDSAG(int A, int G, int DSFunct, bool EraseBM, int Grp);
    void SendMiscSelect(int MSFunct, bool EraseBM);
    void SendVersion(bool EraseBM);
    void SendReboot(bool EraseBM);
    void SendReset(bool EraseBM);
    void SendToggle(bool EraseBM);
    void SendSet(bool EraseBM);
    void SendStatus(bool EraseBM);
    void SendTimer(bool EraseBM);
    void SendDimmer(bool EraseBM);
    void Prog8CharText(const QString &str, int Position, int bank);
    void ProgCode4Digits(const QString &str, int Position);

    // The data word of a keypad code: one nibble per character (digit 1-9 its
    // value, 0 as 11, anything else 13), character 1 in the low nibble of the
    // LSB, character 4 in the high nibble of the MSB. Only the first four
    // characters count; a missing one counts as a non-digit.
    static void KeypadCodeWord(const QString &Code, int &CodeLsb, int &CodeMsb);

private:
    void ThreadLoop();
    void StartThread();
    void StopThread();
    // Runs Work on the main thread and waits until it has run. Gives up (and
    // Work is dropped) when the receive thread is stopped or ends meanwhile,
    // so the main thread may stop or end it without waiting for itself.
    // Returns the message of an error that Work raised, empty when none.
    QString HandOverAndWait(std::function<void()> Work);
    void CancelHandOver();
    // Calls Notification on the main thread: at once when already there,
    // otherwise queued, and then only while the link is still (Connected) or
    // still not connected.
    void FireOnMainThread(const std::function<void()> &Notification, bool Connected);
    void StopWatchdog();
    void WatchdogStep();
    // ResetConnection for the link of Epoch only; a later link is left alone.
    void ResetConnectionOf(quint64 Epoch);
    void ResetLink(bool anyEpoch, quint64 Epoch);
    void FireEraseBusMonitor(bool EraseBM);
    void SendSingle(int FunctionBase, bool EraseBM);

    // Receive thread state and the waiting hand-over, under one lock.
    std::mutex FLock;
    std::condition_variable FWake;
    bool FRunning = false;
    bool FTerminate = false;
    quint64 FStartCount = 0;
    quint64 FHandPosted = 0;
    quint64 FHandDone = 0;
    quint64 FHandCancelled = 0;
    // The error of the last hand-over, read by the receive thread.
    QString FHandError;
    // Connect tasks still on the worker pool.
    int FConnectTasks = 0;
    std::atomic<bool> FDestroying{false};
};

// The program-wide instance, created by the program body after DataModuleKVS.
extern TdmBusConnection *dmBusConnection;
