#pragma once

#include "TCodeHistory.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace Ui {
class THistoryForm;
}

// The change history of the last 30 days, newest first: who saved, erased
// or read out what. A filter narrows the rows; the print button prints the
// rows shown, as the code list is printed.
class THistoryForm : public QDialog {
    Q_OBJECT
public:
    enum Column { ColWhen, ColUser, ColModule, ColCode, ColWhat, ColumnCount };

    THistoryForm(const QString &LogFolder, const QDate &Today, QWidget *parent = nullptr);
    ~THistoryForm() override;

    // Shows the window modally.
    static void ShowModal(const QString &LogFolder, const QDate &Today,
                          const std::function<QDateTime()> &Clock, QWidget *parent);

    // The moment of a print (its file name and heading); the system clock
    // when empty.
    std::function<QDateTime()> Clock;

    // The rows shown, after the filter.
    QAbstractItemModel *Rows() const;
    // The printed text of a shown row.
    QString PrintLine(int Row) const;

    // --- seam -------------------------------------------------------------------
    // Called (queued) each time the window is shown; tests drive it here by
    // the object names of its components. A modal window still open when it
    // returns is closed, so exec() never waits for a user. With no hook, under
    // the Dialogs test mode a modal window closes at once.
    static std::function<void(THistoryForm *)> OnShown;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Fill(const QList<TCodeHistoryEntry> &Entries);
    void edFilterChange();
    void btnPrintClick();
    void UpdateCount();

    std::unique_ptr<Ui::THistoryForm> ui;
    QStandardItemModel *FItems = nullptr;
    QSortFilterProxyModel *FFiltered = nullptr;
};
