/*
 * Keeps one TCP link to the bus, runs a receive thread that reads two-byte telegrams, and builds
 * the telegram sequences that program the member selected in the project data. SetConnection
 * connects on a pool thread. TCPClientConnected then starts a 200 ms watchdog on the main thread
 * and wakes the receive thread, while TCPClientDisconnected and ResetLink stop both. The receive
 * thread repeats TcpThreadRun; each telegram goes through HandOverAndWait to TranslateData on the
 * main thread, and the receive thread blocks until that handler has run or the hand-over is
 * cancelled. FLock guards the shared flags, counters and hand-over tickets, and FWake announces
 * their changes. The send methods read address and group from the data module and write each
 * telegram as two bytes through SendData.
 */
#include "KVC_BusConnection.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "Field.h"
#include "KVC_BusTelegramReader.h"
#include "KVC_CStuff.h"
#include "TessApplication.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <thread>

// Cleared by the destructor only while it still points at the object being destroyed.
TdmBusConnection *dmBusConnection = nullptr;

namespace {

// How long the receive thread waits for data in one step.
constexpr int ReceiveWaitMs = 2;
// A write that finds no room in the send buffer for this long fails (and is
// logged) rather than holding the main thread.
constexpr int WriteTimeoutMs = 5000;

// Throws instead of returning null, so a sequence that reads the member fails with an Exception
// before its first telegram is written.
TClientDataSet *Members() {
    if (!DataModuleKVS || !DataModuleKVS->cdsMembers)
        throw Exception(QStringLiteral("The project data module does not exist"));
    return DataModuleKVS->cdsMembers;
}

int MemberInt(const QString &Name) {
    return Members()->FieldByName(Name)->AsInteger();
}

// Same rule for the selected action lines: without a selected dataset, every LineInt call throws.
TClientDataSet *SelectedLines() {
    if (!DataModuleKVS || !DataModuleKVS->SelDataSet)
        throw Exception(QStringLiteral("No action dataset is selected"));
    return DataModuleKVS->SelDataSet;
}

int LineInt(const QString &Name) {
    return SelectedLines()->FieldByName(Name)->AsInteger();
}

// Telegram 1 of every programming sequence: the selected member.
struct Header {
    int Address;
    int Group;
};

Header SelectedHeader() {
    return {MemberInt(QStringLiteral("Address")), MemberInt(QStringLiteral("Group"))};
}

// Without dmCStuff, the line is dropped, and only the callers' CodeLog entries remain.
void AddLogList(const QString &Line) {
    if (dmCStuff)
        dmCStuff->AddLogList(Line);
}

} // namespace

TdmBusConnection::TdmBusConnection(QObject *parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("dmBusConnection"));
    TCPClient.SetConnectTimeout(0);
    TCPClient.SetWriteTimeout(WriteTimeoutMs);
    // These may be invoked from the pool thread that runs Connect, which is why both handlers
    // check the current thread and queue main-thread work.
    TCPClient.OnConnected = [this] { TCPClientConnected(); };
    TCPClient.OnDisconnected = [this] { TCPClientDisconnected(); };
}

TdmBusConnection::~TdmBusConnection() {
    DataModuleDestroy();
    if (dmBusConnection == this)
        dmBusConnection = nullptr;
}

// The order matters. FDestroying comes first, so queued notifications and watchdog creation do
// nothing. Setting FTerminate and cancelling every posted hand-over releases a receive thread
// blocked in ThreadLoop or HandOverAndWait. The disconnect ends reads and connects. The pool tasks
// and the thread still use this object, so both are waited for before anything is freed.
void TdmBusConnection::DataModuleDestroy() {
    FDestroying = true;
    if (TCPTimer) {
        TCPTimer->stop();
        delete TCPTimer;
        TCPTimer = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTerminate = true;
        FHandCancelled = FHandPosted;
    }
    FWake.notify_all();
    // Wakes a receive thread that waits for a byte and ends a connect under way.
    TCPClient.Disconnect();
    {
        std::unique_lock<std::mutex> lock(FLock);
        // Pool tasks capture this; waiting until FConnectTasks is zero keeps them from touching
        // the object after it is gone.
        FWake.wait(lock, [this] { return FConnectTasks == 0; });
    }
    if (TcpThread) {
        // Returns once ThreadLoop has seen FTerminate; only then is the QThread deleted.
        TcpThread->wait();
        delete TcpThread;
        TcpThread = nullptr;
    }
}

// --- link -----------------------------------------------------------------

void TdmBusConnection::SetConnection(const QString &IP, int Poort) {
    // If the disconnect throws, the link is reset completely before the new host and port are set.
    try {
        TCPClient.Disconnect();
    } catch (const std::exception &) {
        ResetConnection();
    }
    TCPClient.SetHost(IP);
    TCPClient.SetPort(quint16(Poort));
    try {
        if (!TcpThread)
            CreateTheThread();
        // The epoch of the link being set up is captured here, so a failed connect resets only
        // that link; ResetConnectionOf does nothing once TCPClient.Epoch() has moved on.
        const quint64 epoch = TCPClient.Epoch();
        {
            std::lock_guard<std::mutex> lock(FLock);
            // No new task starts after destruction began. Counting under the same lock as
            // FTerminate means DataModuleDestroy's wait covers every task that did start.
            if (FTerminate)
                return;
            ++FConnectTasks;
        }
        QThreadPool::globalInstance()->start([this, epoch] {
            try {
                TCPClient.Connect(epoch);
            } catch (const std::exception &) {
                // A connect overtaken by a later SetConnection or reset leaves
                // that one's link alone.
                ResetConnectionOf(epoch);
            }
            // The count drops and FWake is signalled even when Connect threw, because
            // DataModuleDestroy waits for this.
            std::lock_guard<std::mutex> lock(FLock);
            --FConnectTasks;
            FWake.notify_all();
        });
    } catch (const std::exception &) {
        ResetConnection();
    }
}

void TdmBusConnection::ResetConnection() {
    ResetLink(true, 0);
}

void TdmBusConnection::ResetConnectionOf(quint64 Epoch) {
    ResetLink(false, Epoch);
}

// With anyEpoch the current link is always torn down. Otherwise the reset goes ahead only while
// Epoch is still current and Disconnect(Epoch) reports that it closed that link. Input is then
// discarded, and the disconnect handler runs directly, which stops the watchdog and the receive
// loop and fires DisconnectEvent. Errors are logged, never thrown, because the callers are catch
// blocks and other threads.
void TdmBusConnection::ResetLink(bool anyEpoch, quint64 Epoch) {
    try {
        if (!anyEpoch && TCPClient.Epoch() != Epoch)
            return;
        StopWatchdog();
        if (anyEpoch)
            TCPClient.Disconnect();
        else if (!TCPClient.Disconnect(Epoch))
            return;
        TCPClient.DiscardInput();
        TCPClientDisconnected();
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("Het loopt fout bij ResetConnection"), E);
    }
}

void TdmBusConnection::CreateTheThread() {
    TcpThread = QThread::create([this] { ThreadLoop(); });
    TcpThread->setObjectName(QStringLiteral("Bus Verbinding"));
    // The thread idles until a link comes up.
    TcpThread->start(QThread::NormalPriority);
}

// FLock is held except during one receive step. While FRunning stays true, the wait returns at
// once, so steps repeat back to back, and FTerminate is checked before each one.
void TdmBusConnection::ThreadLoop() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FRunning || FTerminate; });
        if (FTerminate)
            return;
        const quint64 started = FStartCount;
        lock.unlock();
        if (!TCPClient.Session()) {
            // The link went down before the stop reached this thread; a start
            // that came in meanwhile belongs to a new link and stands.
            lock.lock();
            // FStartCount tells a stale start from a new one. If StartThread ran after started was
            // read, the counts differ, and FRunning stays true for the new link.
            if (FStartCount == started)
                FRunning = false;
            continue;
        }
        TcpThreadRun(TcpThread);
        lock.lock();
    }
}

// Raising FStartCount with FRunning lets ThreadLoop tell this start from the one it was serving.
void TdmBusConnection::StartThread() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRunning = true;
        ++FStartCount;
    }
    FWake.notify_all();
}

// Cancelling pending hand-overs releases a receive thread waiting in HandOverAndWait, which then
// returns an empty error without the work having run.
void TdmBusConnection::StopThread() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRunning = false;
    }
    CancelHandOver();
}

// Holding the session's shared_ptr keeps it alive for the whole read even if the main thread
// disconnects meanwhile. The epoch taken with it makes any reset here hit only this link.
void TdmBusConnection::TcpThreadRun(QThread *) {
    quint64 epoch = 0;
    const std::shared_ptr<BlockingTcpSession> session = TCPClient.Session(&epoch);
    // Without a link there is nothing to read or to reset: the stop that
    // goes with its end is on its way.
    if (!session)
        return;
    try {
        quint8 lsb, msb;
        if (TBusTelegramReader::ReadTelegram(*session, ReceiveWaitMs, lsb, msb)) {
            // Kept for LocalTranslateData, which replays the last telegram on the main thread.
            Lsb = lsb;
            Msb = msb;
            const QString error = HandOverAndWait([this, lsb, msb] {
                if (TranslateData)
                    TranslateData(lsb, msb);
            });
            // A telegram the window could not handle ends the link like a
            // read error, instead of a message for every telegram after it.
            if (!error.isEmpty()) {
                CodeLog().Send(QStringLiteral("Fout bij TranslateData: ") + error);
                if (dmCStuff)
                    dmCStuff->AddLogList(QStringLiteral("Fout bij TranslateData: ") + error);
                ResetConnectionOf(epoch);
                return;
            }
        }
    } catch (const std::exception &) {
        ResetConnectionOf(epoch);
    }
    // exchange(false) reads and clears the flag in one step, so each posted request is sent once.
    // PendingRequest is read after that, and a request is still handled after a failed read.
    if (PendingRequestOn.exchange(false)) {
        // The request reads the member from the project data, which belongs
        // to the main thread; sent from there, its telegrams cannot mix with
        // the main thread's own.
        const int request = PendingRequest;
        if (const QString error = HandOverAndWait([this, request] { SendDS(request, false, 0); });
            !error.isEmpty())
            CodeLog().Send(QStringLiteral("Fout bij SendDS: ") + error);
    }
}

void TdmBusConnection::LocalTranslateData() {
    if (TranslateData)
        TranslateData(Lsb, Msb);
}

bool TdmBusConnection::ConnectPending() {
    std::lock_guard<std::mutex> lock(FLock);
    return FConnectTasks > 0;
}

// Runs Work on the main thread and waits for it. Each call takes a higher ticket. The queued call
// skips any ticket at or below FHandCancelled, and the waiter wakes once FHandDone or
// FHandCancelled reaches its ticket. Example: ticket 5 is posted and StopThread sets
// FHandCancelled to 5; the waiter returns an empty string, and the queued call returns without
// running Work. When FRunning is false or FTerminate is set, nothing is posted and the result is
// empty.
QString TdmBusConnection::HandOverAndWait(std::function<void()> Work) {
    quint64 ticket;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FRunning || FTerminate)
            return {};
        ticket = ++FHandPosted;
        FHandError.clear();
    }
    QMetaObject::invokeMethod(
        this,
        [this, ticket, work = std::move(Work)] {
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (ticket <= FHandCancelled)
                    return;
            }
            // Done records completion in its destructor, so FHandDone advances and the waiter
            // wakes even when work throws.
            struct Done {
                TdmBusConnection *module;
                quint64 ticket;
                ~Done() {
                    {
                        std::lock_guard<std::mutex> lock(module->FLock);
                        module->FHandDone = std::max(module->FHandDone, ticket);
                    }
                    module->FWake.notify_all();
                }
            } done{this, ticket};
            QString error;
            try {
                work();
            } catch (const std::exception &E) {
                error = exceptionMessage(E);
                // An empty string means success to the caller, so a failure with an empty message
                // is reported as "?".
                if (error.isEmpty())
                    error = QStringLiteral("?");
            } catch (...) {
                error = QStringLiteral("?");
            }
            if (!error.isEmpty()) {
                std::lock_guard<std::mutex> lock(FLock);
                FHandError = error;
            }
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(FLock);
    FWake.wait(lock, [this, ticket] { return FHandDone >= ticket || FHandCancelled >= ticket; });
    return FHandDone >= ticket ? FHandError : QString();
}

void TdmBusConnection::CancelHandOver() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FHandCancelled = FHandPosted;
    }
    FWake.notify_all();
}

void TdmBusConnection::FireOnMainThread(const std::function<void()> &Notification, bool Connected) {
    if (FDestroying)
        return;
    // On the main thread, the handler runs at once. From other threads, it is queued.
    if (QThread::currentThread() == thread()) {
        if (Notification)
            Notification();
        return;
    }
    // Read when it runs: a handler assigned meanwhile is the one that counts.
    // A change that the main thread has overtaken by then (a link reset or
    // made again there) is not reported: the window would show the old state.
    QMetaObject::invokeMethod(
        this,
        [this, &Notification, Connected] {
            if (Notification && TCPClient.Connected() == Connected)
                Notification();
        },
        Qt::QueuedConnection);
}

void TdmBusConnection::TCPClientConnected() {
    CodeLog().Send(QStringLiteral("TCPClient.Connected"));
    // The watchdog is made on the main thread, which runs its timer. By the
    // time it runs there this link may have been dropped or replaced; a
    // watchdog started then would reset the next link while it connects.
    quint64 epoch = 0;
    TCPClient.Session(&epoch);
    const auto createWatchdog = [this, epoch] {
        // An existing timer, or destruction under way, means no second watchdog is made.
        if (TCPTimer || FDestroying)
            return;
        quint64 now = 0;
        if (!TCPClient.Session(&now) || now != epoch)
            return;
        TCPTimer = new QTimer(this);
        // Every 200 ms, WatchdogStep resets the link once TCPClient reports it is no longer
        // connected.
        TCPTimer->setInterval(200);
        connect(TCPTimer, &QTimer::timeout, this, &TdmBusConnection::WatchdogStep);
        TCPTimer->start();
    };
    if (QThread::currentThread() == thread())
        createWatchdog();
    else
        QMetaObject::invokeMethod(this, createWatchdog, Qt::QueuedConnection);
    FireOnMainThread(ConnectEvent, true);
    // The receive loop is woken only if its thread exists; SetConnection creates it before
    // connecting.
    if (TcpThread)
        StartThread();
}

void TdmBusConnection::TCPClientDisconnected() {
    CodeLog().Send(QStringLiteral("TCPClient.DisConnected"));
    // The watchdog and the receive loop are stopped, which also cancels pending hand-overs, before
    // the window hears of the disconnect.
    StopWatchdog();
    if (TcpThread)
        StopThread();
    FireOnMainThread(DisconnectEvent, false);
}

// The timer belongs to the main thread, so calls from other threads only queue the stop.
void TdmBusConnection::StopWatchdog() {
    if (QThread::currentThread() == thread()) {
        if (TCPTimer)
            TCPTimer->stop();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (TCPTimer)
                TCPTimer->stop();
        },
        Qt::QueuedConnection);
}

void TdmBusConnection::WatchdogStep() {
    if (!TCPClient.Connected())
        ResetConnection();
}

void TdmBusConnection::FireEraseBusMonitor(bool EraseBM) {
    if (EraseBM && EraseBusMonitor)
        EraseBusMonitor();
}

// Each telegram is two bytes, each cut to its low 8 bits: 0xF0 + group 3 is 0xF3, and 300 becomes
// 44. Without a link, the telegram is dropped silently. A write error is logged rather than
// thrown, so the later telegrams of a sequence are still tried.
void TdmBusConnection::SendData(int SLsb, int SMsb, bool EraseBM) {
    FireEraseBusMonitor(EraseBM);
    if (!TCPClient.Connected())
        return;
    try {
        TCPClient.WriteByte(quint8(SLsb & 0xFF));
        TCPClient.WriteByte(quint8(SMsb & 0xFF));
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("Fout bij SendData"), E);
        AddLogList(QStringLiteral("Fout bij SendData: ") + exceptionMessage(E));
    }
}

// --- telegram sequences ------------------------------------------------------

void TdmBusConnection::SendProgramToModule() {
    const Header h = SelectedHeader();
    SendData(h.Address, 0xF0 + h.Group, false);
}

// The three telegrams are the member header, the data pair, and the selected line's ActionNr.
void TdmBusConnection::SendDataSetDetail(int Lsb, int Msb) {
    const Header h = SelectedHeader();
    const int line = LineInt(QStringLiteral("ActionNr"));
    SendData(h.Address, 0xF0 + h.Group, false);
    SendData(Lsb, Msb, false);
    SendData(line, 0, false);
}

void TdmBusConnection::SendDataSetDetailACT(int Lsb, int Msb, int act) {
    SendDataSetDetailActBank(Lsb, Msb, act, 0);
}

// Same three telegrams, but address and group come from the arguments instead of the selected
// member.
void TdmBusConnection::SendDataSetDetailACTAG(int A, int G, int Lsb, int Msb, int act) {
    SendData(A, 0xF0 + G, false);
    SendData(Lsb, Msb, false);
    SendData(act, 0, false);
}

void TdmBusConnection::SendDataSetDetailActBank(int Lsb, int Msb, int act, int bank) {
    const Header h = SelectedHeader();
    SendData(h.Address, 0xF0 + h.Group, false);
    SendData(Lsb, Msb, false);
    SendData(act, bank, false);
}

void TdmBusConnection::ProgramALine(bool GoNext) {
    const Header h = SelectedHeader();
    TClientDataSet *lines = SelectedLines();
    // Only when On_Off is -1 are the line's values sent. Then Aad 12, Function 0x80 and Agr 3 give
    // the data pair 12, 0x83; any other On_Off value sends 0, 0.
    const bool active = LineInt(QStringLiteral("On_Off")) == -1;
    int dataLsb = 0, dataMsb = 0;
    if (active) {
        dataLsb = LineInt(QStringLiteral("Aad"));
        dataMsb = LineInt(QStringLiteral("Function")) + LineInt(QStringLiteral("Agr"));
    }
    const int line = LineInt(QStringLiteral("ActionNr"));
    SendData(h.Address, 0xF0 + h.Group, false);
    SendData(dataLsb, dataMsb, false);
    SendData(line, 0, false);
    // The cursor moves only after the telegrams, so repeated calls program the lines one by one.
    if (GoNext)
        lines->Next();
}

void TdmBusConnection::ClearADataLine(bool Flank, bool Send, bool SwitchLine) {
    TClientDataSet *lines = SelectedLines();
    try {
        lines->Edit();
        lines->FieldByName(QStringLiteral("Function"))->SetAsInteger(0);
        if (Flank)
            lines->FieldByName(QStringLiteral("Flank"))->SetAsInteger(0);
        lines->FieldByName(QStringLiteral("ActionID"))->SetAsString(QString());
        lines->FieldByName(QStringLiteral("On_Off"))->SetAsInteger(0);
        lines->FieldByName(QStringLiteral("DataName"))->SetAsString(QString());
        lines->FieldByName(QStringLiteral("DataAd"))->SetAsInteger(0);
        lines->FieldByName(QStringLiteral("DataGr"))->SetAsInteger(0);
        lines->Post();
    } catch (const std::exception &) {
        // A half-cleared line must not be posted later by the next move.
        if (lines->State() == dsEdit || lines->State() == dsInsert)
            lines->Cancel();
        AddLogList(QStringLiteral("Fout bij wissen van een actie in: ") +
                   lines->FieldByName(QStringLiteral("MemberID"))->AsString() +
                   QStringLiteral(" in actienummer: ") +
                   lines->FieldByName(QStringLiteral("ActionNr"))->AsString());
    }
    // Both sends run even if clearing failed and was cancelled above. A failure while sending the
    // next line's zeros is ignored.
    if (Send)
        SendDataSetDetail(0, 0);
    if (SwitchLine) {
        try {
            SendDataSetDetailACT(0, 0, LineInt(QStringLiteral("ActionNr")) + 1);
        } catch (const std::exception &) {
        }
    }
}

void TdmBusConnection::SendParameters() {
    FireEraseBusMonitor(true);
    const Header h = SelectedHeader();
    int bits1 = 0, bits2 = 0;
    // A Param field equal to -1 sets its bit: Param1 and Param3 set give bits1 = 5, and
    // Param9..Param16 fill bits2 the same way.
    for (int k = 1; k <= 8; ++k) {
        if (MemberInt(QStringLiteral("Param%1").arg(k)) == -1)
            bits1 |= 1 << (k - 1);
        if (MemberInt(QStringLiteral("Param%1").arg(k + 8)) == -1)
            bits2 |= 1 << (k - 1);
    }
    const QString version = Members()->FieldByName(QStringLiteral("Version"))->AsString();
    // The third telegram carries 126 when Version starts with "QTV_3" or ends with "192", and 0
    // otherwise.
    const int line =
        version.startsWith(QLatin1String("QTV_3")) || version.endsWith(QLatin1String("192")) ? 126 : 0;
    SendData(h.Address, 0xF0 + h.Group, false);
    SendData(bits1, bits2, false);
    SendData(line, 0, false);
}

void TdmBusConnection::SendInitialize(bool EraseBM) {
    FireEraseBusMonitor(EraseBM);
    const Header h = SelectedHeader();
    // Unlike the other sequences, this one opens with a fixed 0, 0xF0 telegram before the member's
    // address with 0xB0 + Group.
    SendData(0, 0xF0, false);
    SendData(h.Address, 0xB0 + h.Group, false);
    SendData(1, 0, false);
}

void TdmBusConnection::SendDS(int DSFunct, bool EraseBM, int Grp) {
    FireEraseBusMonitor(EraseBM);
    const Header h = SelectedHeader();
    // The function goes first, with 0xE0 + Grp, then the member's address with 0xD0 + Group; e.g.
    // DSFunct 15, Grp 0, address 12, group 3 gives 15, 0xE0 and 12, 0xD3.
    SendData(DSFunct, 0xE0 + Grp, false);
    SendData(h.Address, 0xD0 + h.Group, false);
}

void TdmBusConnection::SendDSAG(int A, int G, int DSFunct, bool EraseBM, int Grp) {
    FireEraseBusMonitor(EraseBM);
    SendData(DSFunct, 0xE0 + Grp, false);
    SendData(A, 0xD0 + G, false);
}

void TdmBusConnection::SendMiscSelect(int MSFunct, bool EraseBM) {
    FireEraseBusMonitor(EraseBM);
    const Header h = SelectedHeader();
    SendData(MSFunct, 0x40, false);
    SendData(h.Address, 0xD0 + h.Group, false);
}

void TdmBusConnection::SendVersion(bool EraseBM) {
    if (ClearLedVersionEvent)
        ClearLedVersionEvent();
    FireEraseBusMonitor(EraseBM);
    const int memberType = MemberInt(QStringLiteral("MemberType"));
    // For these three MemberType values, only the message is shown and no telegram is sent. The
    // LED is cleared and the monitor erased before this check.
    if (memberType == 26 || memberType == 4 || memberType == 19) {
        Dialogs::ShowMessage(QStringLiteral("Van deze members kan je geen versie opvragen.") + QChar(u'\r') +
                             QStringLiteral("Het zijn virtuele members"));
        return;
    }
    const Header h = SelectedHeader();
    SendData(15, 0xE0, false);
    SendData(h.Address, 0xD0 + h.Group, false);
}

void TdmBusConnection::SendReboot(bool EraseBM) {
    FireEraseBusMonitor(EraseBM);
    const Header h = SelectedHeader();
    SendData(16, 0xE0, false);
    SendData(h.Address, 0xD0 + h.Group, false);
    // The wait shown is the group times 10 seconds, e.g. 30 s for group 3.
    Dialogs::ShowMessage(QStringLiteral("Wacht ") + QString::number(h.Group * 10) +
                         QStringLiteral(" seconden tot de module terug opstart met 'System ") +
                         QString::number(h.Group) + u'.' + QString::number(h.Address) + u'.');
}

void TdmBusConnection::SendSingle(int FunctionBase, bool EraseBM) {
    FireEraseBusMonitor(EraseBM);
    const Header h = SelectedHeader();
    // One telegram: SendToggle for address 12 in group 2 sends 12, 0x22.
    SendData(h.Address, FunctionBase + h.Group, false);
}

void TdmBusConnection::SendReset(bool EraseBM) {
    SendSingle(0x10, EraseBM);
}

void TdmBusConnection::SendToggle(bool EraseBM) {
    SendSingle(0x20, EraseBM);
}

void TdmBusConnection::SendSet(bool EraseBM) {
    SendSingle(0x30, EraseBM);
}

void TdmBusConnection::SendStatus(bool EraseBM) {
    SendSingle(0x50, EraseBM);
}

void TdmBusConnection::SendTimer(bool EraseBM) {
    SendSingle(0x60, EraseBM);
}

void TdmBusConnection::SendDimmer(bool EraseBM) {
    SendSingle(0x80, EraseBM);
}

void TdmBusConnection::Prog8CharText(const QString &str, int Position, int bank) {
    // The text is cut or padded with spaces to 8 characters and sent as four telegram triples, two
    // characters each, at Position to Position + 3. Only the low byte of each character goes out,
    // and a NUL is sent as a space.
    const QString text = str.left(8).leftJustified(8, u' ');
    const Header h = SelectedHeader();
    for (int i = 0; i < 4; ++i) {
        int pair[2];
        for (int j = 0; j < 2; ++j) {
            const char16_t unit = text.at(2 * i + j).unicode();
            pair[j] = unit == 0 ? ' ' : (unit & 0xFF);
        }
        SendData(h.Address, 0xF0 + h.Group, false);
        SendData(pair[0], pair[1], false);
        SendData(Position + i, bank, false);
    }
}

// Digits 1-9 map to their own value, '0' to 0xB, and any other or missing character to 0xD; the
// first two form CodeLsb and the last two CodeMsb. "6103" gives nibbles 6, 1, 0xB, 3, so Lsb 22
// and Msb 59; "61" gives Lsb 22 and Msb 0xDD (221).
void TdmBusConnection::KeypadCodeWord(const QString &Code, int &CodeLsb, int &CodeMsb) {
    int nibble[4];
    for (int i = 0; i < 4; ++i) {
        const char16_t c = i < Code.size() ? Code.at(i).unicode() : 0;
        if (c >= u'1' && c <= u'9')
            nibble[i] = c - u'0';
        else if (c == u'0')
            nibble[i] = 0xB;
        else
            nibble[i] = 0xD;
    }
    CodeLsb = nibble[0] + 16 * nibble[1];
    CodeMsb = nibble[2] + 16 * nibble[3];
}

void TdmBusConnection::ProgCode4Digits(const QString &str, int Position) {
    int codeLsb, codeMsb;
    KeypadCodeWord(str.left(4), codeLsb, codeMsb);
    const Header h = SelectedHeader();
    SendData(h.Address, 0xF0 + h.Group, false);
    SendData(codeLsb, codeMsb, false);
    SendData(Position, 0, false);
}
