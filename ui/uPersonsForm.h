#pragma once

#include "TKeypadPersonCodes.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TCodeEndDates;
class TKeypadRoad;
class TPersonsModel;

namespace Ui {
class TPersonsForm;
}

// Every person of the project with, for each keypad, the number and state of
// the person's code there; the person's end day, marked when it comes within
// a week. Beside the list: one code for a person on the keypads ticked,
// erasing the person everywhere, and the end day. Each keypad is handled on
// its own and the result list says per keypad what happened. The window is
// not modal and there is one of it; the list is printed as the code list is
// (names, keypads, code numbers and states, never a code).
class TPersonsForm : public QDialog {
    Q_OBJECT
public:
    // What the window works with, given by the main window.
    struct TLinks {
        TKeypadRoad *Road = nullptr;
        TKeypadPersonCodes *Codes = nullptr;
        TCodeEndDates *Ends = nullptr;
        // The moment "now" (end days, a print's name); the system clock when empty.
        std::function<QDateTime()> Clock;
        // Why the main window takes no change now; empty when it does.
        std::function<QString()> Blocked;
        // A run of changes starts (true) or has ended (false).
        std::function<void(bool)> Working;
    };

    explicit TPersonsForm(const TLinks &Links, QWidget *parent = nullptr);
    ~TPersonsForm() override;

    // Shows the one person window, made the first time; opened again, it
    // reads the people afresh and comes to the front. Freed when it is
    // closed, or with parent.
    static TPersonsForm *Open(const TLinks &Links, QWidget *parent);
    // The open person window, or null.
    static TPersonsForm *Current();

    // Reads the people from the window's rows again; the chosen person stays.
    void Reload();
    // Fills the panel for Name with Code, no keypad ticked (the code panel's
    // "Ook op andere klavieren…").
    void Prepare(const QString &Name, const QString &Code);

    TPersonsModel *People() const { return FModel; }
    // The result list's lines of the last run.
    QStringList ResultLines() const;
    // The lines a print hands over.
    QStringList PrintLines() const;

    // --- seam -------------------------------------------------------------------
    // Called each time Open has shown the window, before Open returns.
    static std::function<void(TPersonsForm *)> OnShown;

protected:
    bool event(QEvent *Event) override;

private:
    QDate Today() const;
    void FillKeypads(const QString &Name);
    void ShowPerson(const QString &Name);
    void tvPersonsChange();
    void edFilterChange();
    void btnPlaceCodeClick();
    void btnRevokeClick();
    void btnSaveEndDateClick();
    void btnPrintClick();
    void UpdateCount();
    // Why no change can start now (shown to the user); false when it can.
    bool Refused();
    void StartRun(const QString &Name);
    void ShowResults(const QString &Title, const QList<TKeypadPersonCodes::TKeypadResult> &Results);
    void SetEnd(const QString &Name, const QDate &End);

    std::unique_ptr<Ui::TPersonsForm> ui;
    TLinks FLinks;
    TPersonsModel *FModel = nullptr;
    QTimer *FPrintedNote = nullptr;
    bool FRunning = false;
    QElapsedTimer FReloaded;
    // Whose keypads the panel ticks; none: they are ticked afresh.
    std::optional<QString> FPanelPerson;
    static QPointer<TPersonsForm> FCurrent;
};
