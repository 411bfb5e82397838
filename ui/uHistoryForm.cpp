// The history window: the history lines of the log list, filtered and printed.
#include "uHistoryForm.h"
#include "ui_uHistoryForm.h"

#include "FormatSettings.h"
#include "KVC_TheLocations.h"
#include "TPrintList.h"
#include "TWindowPlacement.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>

std::function<void(THistoryForm *)> THistoryForm::OnShown;
QPointer<THistoryForm> THistoryForm::FCurrent;

namespace {

constexpr int HistoryDays = 30;
// How long the note that a print was handed over stays.
constexpr int PrintedNoteMs = 4000;

} // namespace

THistoryForm::THistoryForm(const QString &LogFolder, const QDate &Today, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::THistoryForm>())
    , FLogFolder(LogFolder) {
    ui->setupUi(this);
    ui->lblPrinted->hide();
    FPrintedNote = new QTimer(this);
    FPrintedNote->setSingleShot(true);
    FPrintedNote->setInterval(PrintedNoteMs);
    connect(FPrintedNote, &QTimer::timeout, ui->lblPrinted, &QWidget::hide);

    FItems = new QStandardItemModel(0, ColumnCount, this);
    FItems->setObjectName(QStringLiteral("HistoryItems"));
    FItems->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Gebruiker"),
                                       QStringLiteral("Module"), QStringLiteral("Code"),
                                       QStringLiteral("Wat")});
    // A first click on a column sorts from A (or the lowest number) up; on
    // the date, newest first.
    for (int column = 0; column < ColumnCount; ++column)
        FItems->setHeaderData(column, Qt::Horizontal,
                              int(column == ColWhen ? Qt::DescendingOrder : Qt::AscendingOrder),
                              Qt::InitialSortOrderRole);
    FFiltered = new QSortFilterProxyModel(this);
    FFiltered->setObjectName(QStringLiteral("HistoryFilter"));
    FFiltered->setSourceModel(FItems);
    FFiltered->setFilterKeyColumn(-1);
    FFiltered->setFilterCaseSensitivity(Qt::CaseInsensitive);
    FFiltered->setSortRole(SortRole);
    FFiltered->setSortLocaleAware(true);
    ui->lvHistory->setModel(FFiltered);
    ui->lvHistory->setSortingEnabled(true);
    ui->lvHistory->sortByColumn(ColWhen, Qt::DescendingOrder);
    FitColumns();

    Fill(TCodeHistory::Read(LogFolder, Today, HistoryDays));

    connect(ui->edFilter, &QLineEdit::textChanged, this, &THistoryForm::edFilterChange);
    connect(ui->btnPrint, &QPushButton::clicked, this, &THistoryForm::btnPrintClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &THistoryForm::reject);
}

THistoryForm::~THistoryForm() = default;

THistoryForm *THistoryForm::Open(const QString &LogFolder, const QDate &Today,
                                 const std::function<QDateTime()> &Clock, QWidget *parent) {
    THistoryForm *form = FCurrent;
    if (form) {
        form->FLogFolder = LogFolder;
        form->Reload(Today);
    } else {
        form = new THistoryForm(LogFolder, Today, parent);
        form->setAttribute(Qt::WA_DeleteOnClose);
        FCurrent = form;
        // Never larger than the screen it opens on.
        TWindowPlacement::FitOnScreen(form);
    }
    form->Clock = Clock;
    form->show();
    form->raise();
    form->activateWindow();
    // The hook is a copy: it may replace itself.
    if (const auto hook = OnShown)
        hook(form);
    return form;
}

THistoryForm *THistoryForm::Current() {
    return FCurrent;
}

void THistoryForm::Reload(const QDate &Today) {
    FItems->removeRows(0, FItems->rowCount());
    Fill(TCodeHistory::Read(FLogFolder, Today, HistoryDays));
}

// "Wat" must stay in sight: date, user and what take the room their texts
// need, module and code share what is left (cut short, whole in the tooltip),
// so the table never needs a sideways scroll.
void THistoryForm::FitColumns() {
    QHeaderView *header = ui->lvHistory->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    for (const int column : {ColWhen, ColUser, ColWhat})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    for (const int column : {ColModule, ColCode})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    ui->lvHistory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->lvHistory->setTextElideMode(Qt::ElideRight);
}

QAbstractItemModel *THistoryForm::Rows() const {
    return FFiltered;
}

void THistoryForm::Fill(const QList<TCodeHistoryEntry> &Entries) {
    for (const TCodeHistoryEntry &entry : Entries) {
        QString code;
        if (entry.Slot != 0)
            code = QString::number(entry.Slot) + QStringLiteral(") ") + entry.SlotName;
        const QStringList texts{
            FormatSettings::DateToStr(entry.When.date()) + u' ' +
                FormatSettings::TimeToStr(entry.When.time()),
            entry.User, entry.ModuleName + QStringLiteral(" (%1.%2)").arg(entry.Group).arg(entry.Address),
            code.trimmed(), entry.What};
        QList<QStandardItem *> row;
        for (int column = 0; column < ColumnCount; ++column) {
            // A name may hold a line break; the table shows it on one line.
            const QString text = QString(texts.at(column)).replace(u'\n', u' ').replace(u'\r', u' ');
            auto *item = new QStandardItem(text);
            item->setEditable(false);
            item->setToolTip(text);
            // The date as a moment, the code by its number (the whole
            // module's events before slot 1), the rest as text whatever its
            // case (a locale-aware compare alone heeds case).
            if (column == ColWhen)
                item->setData(entry.When, SortRole);
            else if (column == ColCode)
                item->setData(entry.Slot, SortRole);
            else
                item->setData(text.toCaseFolded(), SortRole);
            row << item;
        }
        FItems->appendRow(row);
    }
    UpdateCount();
}

void THistoryForm::edFilterChange() {
    FFiltered->setFilterFixedString(ui->edFilter->text());
    UpdateCount();
}

void THistoryForm::UpdateCount() {
    const int total = FItems->rowCount();
    if (total == 0) {
        ui->lblCount->setText(QStringLiteral("Geen wijzigingen in de laatste %1 dagen").arg(HistoryDays));
        return;
    }
    ui->lblCount->setText(QStringLiteral("%1 van %2 %3")
                              .arg(FFiltered->rowCount())
                              .arg(total)
                              .arg(total == 1 ? QStringLiteral("regel") : QStringLiteral("regels")));
}

QString THistoryForm::PrintLine(int Row) const {
    QStringList texts;
    for (int column = 0; column < ColumnCount; ++column)
        texts << FFiltered->index(Row, column).data().toString();
    return texts.join(QStringLiteral(" | "));
}

void THistoryForm::btnPrintClick() {
    QStringList lines;
    for (int row = 0; row < FFiltered->rowCount(); ++row)
        lines << PrintLine(row);
    // The note sits beside the buttons; the main window's panel may be
    // hidden behind this window.
    TPrintList::Print(dmTheLocations->ProjDir, Clock ? Clock() : QDateTime::currentDateTime(), lines,
                      QString(), this, [this] {
                          ui->lblPrinted->show();
                          FPrintedNote->start();
                      });
}
