#pragma once

#include "TCodeHistory.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTimer;

namespace Ui {
class THistoryForm;
}

// The change history of the last 30 days, newest first: who saved, erased
// or read out what. A filter narrows the rows, a click on a column header
// sorts them; the print button prints the rows shown, in the order shown, as
// the code list is printed. The window is not modal: the main window goes on
// working while it is open, and there is one of it.
class THistoryForm : public QDialog {
    Q_OBJECT
public:
    enum Column { ColWhen, ColUser, ColModule, ColCode, ColWhat, ColumnCount };
    // What a column sorts by: the moment, the code number, or the text.
    static constexpr int SortRole = Qt::UserRole + 1;

    THistoryForm(const QString &LogFolder, const QDate &Today, QWidget *parent = nullptr);
    ~THistoryForm() override;

    // Shows the one history window, made the first time; opened again, it
    // reads the history afresh (filter and sort order stay) and comes to the
    // front. Freed when it is closed, or with parent.
    static THistoryForm *Open(const QString &LogFolder, const QDate &Today,
                              const std::function<QDateTime()> &Clock, QWidget *parent);
    // The open history window, or null.
    static THistoryForm *Current();

    // Reads the history of the days up to Today again.
    void Reload(const QDate &Today);

    // The moment of a print (its file name and heading); the system clock
    // when empty.
    std::function<QDateTime()> Clock;

    // The rows shown, after the filter.
    QAbstractItemModel *Rows() const;
    // The printed text of a shown row.
    QString PrintLine(int Row) const;

    // --- seam -------------------------------------------------------------------
    // Called each time Open has shown the window, before Open returns; tests
    // drive it here by the object names of its components.
    static std::function<void(THistoryForm *)> OnShown;

private:
    void Fill(const QList<TCodeHistoryEntry> &Entries);
    void FitColumns();
    void edFilterChange();
    void btnPrintClick();
    void UpdateCount();

    std::unique_ptr<Ui::THistoryForm> ui;
    QString FLogFolder;
    QStandardItemModel *FItems = nullptr;
    QSortFilterProxyModel *FFiltered = nullptr;
    // Hides the note that a print was handed over.
    QTimer *FPrintedNote = nullptr;
    static QPointer<THistoryForm> FCurrent;
};
