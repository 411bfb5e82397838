// The report of reading out every keypad of the project.
#include "uCheckReportForm.h"
#include "ui_uCheckReportForm.h"

#include "FormatSettings.h"
#include "KVC_TheLocations.h"
#include "TPrintList.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>

// Empty unless set; Open calls it with the form each time it has shown the window, just before
// Open returns.
std::function<void(TCheckReportForm *)> TCheckReportForm::OnShown;
// A QPointer, so it turns null once the form, deleted on close, is gone; the next Open then builds
// a new window instead of using a freed one.
QPointer<TCheckReportForm> TCheckReportForm::FCurrent;

namespace {

// How long the note that a print was handed over stays.
constexpr int PrintedNoteMs = 4000;

using TOutcome = TKeypadCheckAll::TOutcome;

// Name followed by the bus address in brackets; each keypad line of a print starts with it.
QString keypadText(const TKeypadModule &Module) {
    return Module.Name + QStringLiteral(" (") + Module.BusAddress() + u')';
}

} // namespace

TCheckReportForm::TCheckReportForm(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TCheckReportForm>()) {
    ui->setupUi(this);
    // The print note stays hidden until a print is handed over; the single-shot timer hides it
    // after PrintedNoteMs, and a second print restarts that wait.
    ui->lblPrinted->hide();
    FPrintedNote = new QTimer(this);
    FPrintedNote->setSingleShot(true);
    FPrintedNote->setInterval(PrintedNoteMs);
    connect(FPrintedNote, &QTimer::timeout, ui->lblPrinted, &QWidget::hide);

    // Owned by the dialog and emptied and refilled by each Show, so the view keeps the same model
    // for the window's whole life.
    FItems = new QStandardItemModel(0, ColumnCount, this);
    FItems->setObjectName(QStringLiteral("ReportItems"));
    FItems->setHorizontalHeaderLabels({QStringLiteral("Klavier"), QStringLiteral("Adres"),
                                       QStringLiteral("Gecontroleerd"), QStringLiteral("Anders"),
                                       QStringLiteral("Toestand")});
    ui->tvReport->setModel(FItems);
    QHeaderView *header = ui->tvReport->horizontalHeader();
    header->setStretchLastSection(true);
    // The keypad name takes the spare width, the three short columns fit their texts, and the
    // state column, as last section, stretches too.
    header->setSectionResizeMode(ColKeypad, QHeaderView::Stretch);
    for (const int column : {ColAddress, ColChecked, ColDiffering})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    connect(ui->btnPrint, &QPushButton::clicked, this, &TCheckReportForm::btnPrintClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TCheckReportForm::reject);
}

TCheckReportForm::~TCheckReportForm() = default;

TCheckReportForm *TCheckReportForm::Open(const QList<TKeypadCheckAll::TKeypadResult> &Results,
                                         const QDateTime &When, const std::function<QDateTime()> &Clock,
                                         QWidget *parent) {
    // With a window already open, it is reused: a new check replaces its rows and brings it to the
    // front, so there is never a second report window.
    TCheckReportForm *form = FCurrent;
    if (!form) {
        form = new TCheckReportForm(parent);
        form->setAttribute(Qt::WA_DeleteOnClose);
        FCurrent = form;
    }
    // Set on every Open, so a later print uses the clock of the latest caller.
    form->Clock = Clock;
    form->Show(Results, When);
    form->show();
    form->raise();
    form->activateWindow();
    // The hook is a copy: it may replace itself.
    if (const auto hook = OnShown)
        hook(form);
    return form;
}

TCheckReportForm *TCheckReportForm::Current() {
    return FCurrent;
}

void TCheckReportForm::Show(const QList<TKeypadCheckAll::TKeypadResult> &Results, const QDateTime &When) {
    // Kept for Summary and PrintLines, which work from these copies and not from the table.
    FResults = Results;
    FWhen = When;
    // Old rows go first; without this a second check would append below the first.
    FItems->removeRows(0, FItems->rowCount());
    for (const TKeypadCheckAll::TKeypadResult &r : Results) {
        const bool checked = r.Outcome == TOutcome::Checked;
        // The Checked and Differing cells stay blank for a keypad that was not checked, since its
        // counts do not apply.
        const QStringList texts{r.Module.Name, r.Module.BusAddress(),
                                checked ? QString::number(r.Checked) : QString(),
                                checked ? QString::number(r.Differing) : QString(), r.StateText()};
        QList<QStandardItem *> row;
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QStandardItem(texts.at(column));
            item->setEditable(false);
            item->setToolTip(texts.at(column));
            if (column == ColChecked || column == ColDiffering)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // What asks for a look stands out: a keypad that differs or did not answer.
            if (!checked)
                item->setForeground(QColor(0xb0, 0x00, 0x00));
            else if (r.Differing > 0)
                item->setForeground(QColor(0xa0, 0x5a, 0x00));
            row << item;
        }
        FItems->appendRow(row);
    }
    ui->lblSummary->setText(Summary());
}

QString TCheckReportForm::Summary() const {
    int checked = 0;
    int differing = 0;
    int silent = 0;
    int other = 0;
    // Differing counts only among checked keypads. For example, three results (checked with 0
    // differing, checked with 2, not answering) give "3 klavieren op <moment>: 2 uitgelezen, 1 met
    // verschillen, 1 antwoordt niet".
    for (const TKeypadCheckAll::TKeypadResult &r : FResults) {
        if (r.Outcome == TOutcome::Checked) {
            ++checked;
            if (r.Differing > 0)
                ++differing;
        } else if (r.Outcome == TOutcome::NotAnswering) {
            ++silent;
        } else {
            ++other;
        }
    }
    QString text =
        QStringLiteral("%1 %2 op %3: %4 uitgelezen, %5 met verschillen, %6 %7 niet")
            .arg(FResults.size())
            .arg(FResults.size() == 1 ? QStringLiteral("klavier") : QStringLiteral("klavieren"))
            .arg(FormatSettings::DateToStr(FWhen.date()) + u' ' + FormatSettings::TimeToStr(FWhen.time()))
            .arg(checked)
            .arg(differing)
            .arg(silent)
            .arg(silent == 1 ? QStringLiteral("antwoordt") : QStringLiteral("antwoorden"));
    // Outcomes other than Checked or NotAnswering are named only when there is at least one.
    if (other > 0)
        text += QStringLiteral(", %1 niet uitgelezen of bewaard").arg(other);
    return text;
}

QStringList TCheckReportForm::PrintLines() const {
    // The summary is always the first line, so the list handed to the print is never empty, even
    // with no keypads.
    QStringList lines{Summary()};
    for (const TKeypadCheckAll::TKeypadResult &r : FResults) {
        QString line = keypadText(r.Module) + QStringLiteral(": ");
        if (r.Outcome == TOutcome::Checked)
            line += QStringLiteral("%1 codes gecontroleerd, %2 anders in de module")
                        .arg(r.Checked)
                        .arg(r.Differing);
        else
            line += r.StateText();
        lines << line;
    }
    return lines;
}

void TCheckReportForm::btnPrintClick() {
    // Passing this as Context means the lambda, and its use of ui, runs only while this form still
    // exists.
    TPrintList::Print(dmTheLocations->ProjDir, Clock ? Clock() : QDateTime::currentDateTime(), PrintLines(),
                      QStringLiteral("Alle klavieren uitgelezen"), this, [this] {
                          ui->lblPrinted->show();
                          FPrintedNote->start();
                      });
}
