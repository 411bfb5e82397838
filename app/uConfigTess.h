#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class TConfigTess;
}

// The settings dialog "Software instellingen": a settings code opens the page
// where the home server's address and ports are chosen, helped by a search
// for home servers on the LAN. OK stores them in the settings file and lets
// the main window open the project. Without a chosen server the program
// cannot work, so the dialog asks the application to end when it closes
// without one, and after the third wrong code.
//
// The main window creates it without owner, shows it with exec() and frees
// it. The dialog knows the main window only as a reference for its size and
// place, and reaches it through OpenProject.
class TConfigTess : public QDialog {
    Q_OBJECT
public:
    // MainForm: the window whose size and place the dialog takes and over
    // which it is centred; may be null. It does not own the dialog.
    explicit TConfigTess(QWidget *MainForm = nullptr);
    ~TConfigTess() override;

    TConfigTess(const TConfigTess &) = delete;
    TConfigTess &operator=(const TConfigTess &) = delete;

    // Called by OK after the choice is stored: the main window's OpenProject.
    std::function<void()> OpenProject;

    // Attempt counter of the code page: 1 at every show, raised by each
    // wrong code.
    int FalseCode = 1;

    // The settings code, compared as text.
    static constexpr const char *SettingsCode = "2749";

    // --- event handlers -----------------------------------------------------
    void FormCreate();
    void FormShow();
    void btnConfigClick();
    void tiFindServersTimer();
    void btnFindServersClick();
    void btnOKClick();
    // Runs whenever the dialog closes, by any means.
    void FormCloseQuery();
    void Image5Click();

    QTimer *tiFindServers = nullptr;

    // --- seams ----------------------------------------------------------------
    // Asks the application to end; the program ends once control is back in
    // its own event loop. Tests put a counter here.
    static std::function<void()> Terminate;
    // Called (queued) each time a dialog is shown; tests drive the dialog
    // from here by the object names of its components. A modal dialog still
    // open when it returns is closed, so exec() never waits for a user. With
    // no hook, under the Dialogs test mode a modal dialog closes at once.
    static std::function<void(TConfigTess *)> OnShown;

    // Closing the dialog goes through here, also for Escape and reject().
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool CheckAccessCode();
    void FillServerList();
    void ShowServerInUse();
    void StartSearch();
    void StopSearch();

    std::unique_ptr<Ui::TConfigTess> ui;
    QPointer<QWidget> FMainForm;
    // The application has been asked to end: the dialog closes without the
    // no-server message.
    bool FTerminating = false;
};
