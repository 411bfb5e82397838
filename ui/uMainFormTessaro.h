#pragma once

// The main window: the keypad modules of the project, the code slots of the
// selected module, editing and programming a code, reading a module back over
// the bus, the bus monitor, and the server session behind all of it.
//
// Implementation files by concern:
//   uMainFormTessaro.cpp         life cycle, server session, timers, indicators
//   uMainFormTessaroLists.cpp    module list and code list
//   uMainFormTessaroCodes.cpp    code editing and programming
//   uMainFormTessaroReadOut.cpp  read-out, incoming telegrams, bus monitor
//   uMainFormTessaroPrint.cpp    printing the code list
//   uMainFormTessaroHelp.cpp     help, about box, remote assistance
//   uMainFormTessaroStates.cpp   code slot states, changes that wait for the
//                                bus, reconnecting
//
// What happens to a code, a module or the slot states is decided by the
// keypad road (keypad/TKeypadRoad); the window asks it and shows the result.

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class TCodeSlotStates;
class TKeypadRoad;
struct TKeypadModule;
class TListItemsModel;
class TPYXUpdatePoller;

namespace Ui {
class TMainFormTessaro;
}

class TMainFormTessaro : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate: settings, server session, project data and bus link.
    explicit TMainFormTessaro(QWidget *parent = nullptr);
    ~TMainFormTessaro() override;

    TMainFormTessaro(const TMainFormTessaro &) = delete;
    TMainFormTessaro &operator=(const TMainFormTessaro &) = delete;

    // --- state ------------------------------------------------------------
    // The window's copy of the home server's keypad change counter.
    int PYXUpdateNr = 0;
    // TCP port of the home server's bus link, as the server reported it.
    int ServerBusPort = 0;
    // Read-out state.
    bool ReadItOut = false;
    int ReadCount = 0;
    int DownloadByte = 0;
    int DownloadMax = 244;
    int DetectCounter = 0;
    // The selected code slot.
    int CodeActionNr = 0;
    int SelectedCode = 0;
    // The last received telegram, for the monitor line.
    QString FunctionMon;
    QString NameMon;
    QString IDMon;
    int AddressMon = 0;
    int GroupMon = 0;

    // --- life cycle and server session --------------------------------------
    void FormCreate();
    void FormShow();
    void FormClose();
    void OpenProject();
    void OpenProjectData();
    void SetConnection();
    void ShowSettings();
    void SetCaptionWithBuild();
    void UpdateCheckResult(bool NewVersion);
    void ConnectEvent();
    void DisconnectEvent();
    void timerNowTimer();
    void timerProgrammedTimer();
    void imgPanTryToConnectClick();
    void btnRefreshClick();
    void mSettingsClick();
    void mCloseClick();

    // --- module and code lists ------------------------------------------------
    void SetTheTiles();
    void SetCodeNames();
    void SelectCodeRows();
    void ShowSelectedCode();
    void lbSelectChange();
    void lbCodesChange();
    void mOnly1ModuleClick();
    void MenuItem3Click();

    // --- code editing --------------------------------------------------------
    void SaveCode();
    void EraseCode();
    bool CodeIsUnique(const QString &Code);
    static bool IsAllDigits(const QString &Text);
    void ClearCodeFields();
    void Edit2Typing();
    void btnSaveCodeClick();
    void btnEraseCodeClick();

    // --- read-out and incoming telegrams --------------------------------------
    void StartReadOut();
    void ProcessReadOut();
    static QString DecodeCodeBytes(int CodeByte1, int CodeByte2);
    void TranslateData(quint8 LSB, quint8 MSB);
    void TimerROTimer();
    void mReadOutModuleClick();
    void btnDownloadModuleClick();

    // --- bus monitor view ------------------------------------------------------
    void mShowBusmonitorClick();
    void mHistoryClick();
    void btnShowBusMonitorClick();
    void loMonitorClick();
    void btnEraseBusMonClick();
    void ClearBusMonitor();

    // --- printing, help, about box, remote assistance ----------------------------
    void btnPrintClick();
    void mHelpmeClick();
    void mAboutClick();
    void mAnyDeskClick();
    void btnAnyDeskClick();

    // --- slot layout of a keypad module (TKeypadLayout) ---------------------------
    static int FirmwareOf(const QString &Version);
    static int SlotStep(int Firmware);
    static int SlotCount(int Firmware);

    // --- seams --------------------------------------------------------------
    // The configuration dialog. Empty: the built-in dialog is shown.
    static std::function<void(TMainFormTessaro *)> SettingsDialog;
    // Closing the window ends the process at once; tests turn that off.
    static bool EndProcessOnClose;
    // How long the first show waits for a bus connect still under way before
    // it decides on the daily read-out.
    static int ConnectWaitMs;
    // The moment "now" (today's read-out check, the log list's day).
    static std::function<QDateTime()> Clock;
    // The first pause before the window connects the bus again by itself
    // after the link dropped; each next pause doubles, up to 30 times this.
    static int ReconnectBaseMs;
    // The first pause before the window tries an unreachable home server
    // again; each next pause doubles, up to 30 times this.
    static int ServerRetryBaseMs;

    // The states of the project's code slots (for tests).
    const TCodeSlotStates &SlotStates() const;
    // The road of every code change and read-out.
    TKeypadRoad &Road() const { return *FRoad; }
    // Server work of a change or a read-out is under way: the window takes
    // no second change meanwhile.
    bool Busy() const;
    // The module selected in the module list, named in full.
    TKeypadModule CurrentModule() const;

    // The list models (for printing and for tests).
    TListItemsModel *ModuleItems() const { return FModuleItems; }
    TListItemsModel *CodeItems() const { return FCodeItems; }

    // --- people on every keypad, every keypad read out, codes that end --------
    // (uMainFormTessaroPersons.cpp)
    void CreatePersonComponents();
    void mPersonsClick();
    void mCheckAllKeypadsClick();
    void btnOtherKeypadsClick();
    // Erases the codes of the people whose end day has come: at start and
    // every minute.
    void EraseEndedCodes();
    class TPersonParts *FPersonParts = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void ConnectHandlers();
    void PlaceOverlays();
    QDateTime Now() const;
    // The current member's Version, and the slot layout it gives.
    QString CurrentVersion() const;
    int CurrentFirmware() const;
    // Whether there is a current module at all (the one module chosen may
    // have left the project).
    bool HasCurrentModule() const;
    int SelectedCodeIndex() const;
    void SelectCodeIndex(int Index);
    void SelectModuleIndex(int Index);
    void LocateSelectedModule();
    // Runs Work with every bus notification cleared, so nothing reaches a
    // window under construction or destruction.
    void DetachBus();
    // The daily read-out, once no bus connect is under way any more.
    void DailyReadOut();
    void DailyReadOutWait(int WaitedMs);
    // Brings the progress bar up to the "Readout" telegrams counted.
    void ShowBusy();
    // Hands the selected slot's change to the keypad road and shows its result.
    void ChangeSelectedSlot(const QString &Code, const QString &Name, bool Erase);
    // Stops taking "Readout" telegrams for the read-out under way.
    void StopCollecting();
    // The code boxes and buttons: usable only with a slot selected, read-only
    // while a change is under way.
    void UpdateCodeControls();
    void SetBusy(bool Busy);
    // The read-out button and menu item: only with a bus link, outside a
    // change or a read-out.
    void UpdateReadOutControls();
    // The keypad picture, the caption and the code panel's colour of the
    // selected module.
    void ShowModuleDetails();
    // The home server did not answer: try again after a growing pause, off
    // the window's thread (through the change-counter poll).
    void ScheduleServerRetry();
    void ShowProgrammed(const QString &Text, const QString &Warning, bool Failed);
    void HideOverlay();
    // The main layout and the menu commands that would reload or re-select
    // the module's rows under a read-out; the menu bar lies outside the
    // overlay.
    void EnableMain(bool Enabled);
    void StartLogListDay();
    void StartPoll();
    void PollResult(bool Ok, int Value, const QString &Error);
    void ShowPopupMenu(QWidget *Source, const QPoint &Pos);
    void RecolourCodeDetails(bool Green);

    // --- code slot states, waiting changes, reconnecting, history --------------
    QString CurrentMemberID() const;
    // Reads the project's state file; an unreadable one is reported once.
    void LoadSlotStates();
    // Sends every waiting slot, oldest first, with what the server holds now.
    void SendWaitingSlots();
    void ScheduleReconnect();
    void ReconnectNow();

    std::unique_ptr<Ui::TMainFormTessaro> ui;
    TListItemsModel *FModuleItems = nullptr;
    TListItemsModel *FCodeItems = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *mOnly1Module = nullptr;
    QTimer *timerNow = nullptr;
    QTimer *timerProgrammed = nullptr;
    QTimer *TimerRO = nullptr;
    std::unique_ptr<TPYXUpdatePoller> FPoller;
    QDate FLogListDate;
    bool FShown = false;
    // Lists filled by the program do not run their selection handlers.
    bool FBuildingLists = false;
    // Raised whenever PYXUpdateNr is set by the window itself; a poll
    // answer asked for under an older value is dropped.
    quint64 FPollGeneration = 0;
    quint64 FPollStartedGeneration = 0;
    bool FClosing = false;
    // Programmatic changes of edCode do not count as typing.
    bool FSettingCode = false;
    // "Readout" telegrams of this read-out, and when the bar last showed them.
    int FBusyCount = 0;
    QElapsedTimer FBusyShown;
    TKeypadRoad *FRoad = nullptr;
    bool FBusy = false;
    // The project's data are loaded from the server.
    bool FProjectOpen = false;
    // The poll has link parameters to ask the server with.
    bool FPollReady = false;
    // A failed poll holds the next one back (growing pause).
    QElapsedTimer FPollFailedAt;
    int FPollPauseMs = 0;
    bool FInSettings = false;
    QTimer *timerReconnect = nullptr;
    int FReconnectDelayMs = 0;
};

// The one instance, created by the program body.
extern TMainFormTessaro *MainFormTessaro;
