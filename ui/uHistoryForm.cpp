// The history window: the history lines of the log list, filtered and printed.
#include "uHistoryForm.h"
#include "ui_uHistoryForm.h"

#include "Dialogs.h"
#include "FormatSettings.h"
#include "KVC_TheLocations.h"
#include "TPrintList.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

std::function<void(THistoryForm *)> THistoryForm::OnShown;

namespace {

constexpr int HistoryDays = 30;

} // namespace

THistoryForm::THistoryForm(const QString &LogFolder, const QDate &Today, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::THistoryForm>()) {
    ui->setupUi(this);

    FItems = new QStandardItemModel(0, ColumnCount, this);
    FItems->setObjectName(QStringLiteral("HistoryItems"));
    FItems->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Gebruiker"),
                                       QStringLiteral("Module"), QStringLiteral("Code"),
                                       QStringLiteral("Wat")});
    FFiltered = new QSortFilterProxyModel(this);
    FFiltered->setObjectName(QStringLiteral("HistoryFilter"));
    FFiltered->setSourceModel(FItems);
    FFiltered->setFilterKeyColumn(-1);
    FFiltered->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->lvHistory->setModel(FFiltered);

    Fill(TCodeHistory::Read(LogFolder, Today, HistoryDays));
    ui->lvHistory->resizeColumnsToContents();

    connect(ui->edFilter, &QLineEdit::textChanged, this, &THistoryForm::edFilterChange);
    connect(ui->btnPrint, &QPushButton::clicked, this, &THistoryForm::btnPrintClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &THistoryForm::reject);
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::ShowModal(const QString &LogFolder, const QDate &Today,
                             const std::function<QDateTime()> &Clock, QWidget *parent) {
    THistoryForm form(LogFolder, Today, parent);
    form.Clock = Clock;
    form.exec();
}

void THistoryForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The hook is a copy: it may replace itself.
    Dialogs::afterShow(this, OnShown ? std::function<void()>([this, hook = OnShown] { hook(this); })
                                     : std::function<void()>());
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
        for (const QString &text : texts) {
            // A name may hold a line break; the table shows it on one line.
            auto *item = new QStandardItem(QString(text).replace(u'\n', u' ').replace(u'\r', u' '));
            item->setEditable(false);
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
    TPrintList::Print(dmTheLocations->ProjDir, Clock ? Clock() : QDateTime::currentDateTime(), lines);
}
