#pragma once

#include "TKeypadCheckAll.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QStandardItemModel;
class QTimer;

namespace Ui {
class TCheckReportForm;
}

// The report of "Alle klavieren uitlezen": per keypad the codes checked, how
// many differ from the project, or that it did not answer; printable, never
// a code. Not modal, one of it: a new check replaces what it shows.
class TCheckReportForm : public QDialog {
    Q_OBJECT
public:
    enum Column { ColKeypad, ColAddress, ColChecked, ColDiffering, ColState, ColumnCount };

    explicit TCheckReportForm(QWidget *parent = nullptr);
    ~TCheckReportForm() override;

    // Shows the one report window with Results of the check that ended at When.
    static TCheckReportForm *Open(const QList<TKeypadCheckAll::TKeypadResult> &Results, const QDateTime &When,
                                  const std::function<QDateTime()> &Clock, QWidget *parent);
    static TCheckReportForm *Current();

    void Show(const QList<TKeypadCheckAll::TKeypadResult> &Results, const QDateTime &When);
    QString Summary() const;
    QStandardItemModel *Rows() const { return FItems; }
    // The lines a print hands over.
    QStringList PrintLines() const;
    // The moment of a print; the system clock when empty.
    std::function<QDateTime()> Clock;

    // --- seam -------------------------------------------------------------------
    static std::function<void(TCheckReportForm *)> OnShown;

private:
    void btnPrintClick();

    std::unique_ptr<Ui::TCheckReportForm> ui;
    QStandardItemModel *FItems = nullptr;
    QList<TKeypadCheckAll::TKeypadResult> FResults;
    QDateTime FWhen;
    QTimer *FPrintedNote = nullptr;
    static QPointer<TCheckReportForm> FCurrent;
};
