// The person window: the people of the project on every keypad, one code for
// a person on several keypads, erasing a person everywhere, end days.
#include "uPersonsForm.h"
#include "ui_uPersonsForm.h"

#include "Dialogs.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TCodeEndDates.h"
#include "TKeypadPeople.h"
#include "TKeypadRoad.h"
#include "TListItemDelegate.h"
#include "TPersonsModel.h"
#include "TPrintList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

// Hook that Open calls after each show; Open calls a copy of it, so the hook may set OnShown to
// something else while it runs.
std::function<void(TPersonsForm *)> TPersonsForm::OnShown;
// A QPointer, so it reads null once the window, which deletes itself on close, is gone; the next
// Open then builds a new window.
QPointer<TPersonsForm> TPersonsForm::FCurrent;

namespace {

// How long the note that a print was handed over stays.
constexpr int PrintedNoteMs = 4000;
// Coming to the front reads the people again, unless that was just done.
constexpr int FreshForMs = 2000;
// Default and narrowest width of a keypad column; Reload widens a column whose header lines need
// more room.
constexpr int KeypadColumnWidth = 96;
// Room beside a keypad's name in its column's header.
constexpr int HeaderPadding = 24;
// Shared by the cell delegate and the row header, so drawn items and rows keep one height.
constexpr int RowHeight = 24;
// The end day a new one starts from: a week's stay.
constexpr int DefaultDays = 7;

} // namespace

// Builds the widgets, the model and the connections, then reads the people once; Reload uses
// FModel and the table, so it has to come last.
TPersonsForm::TPersonsForm(const TLinks &Links, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TPersonsForm>())
    , FLinks(Links) {
    ui->setupUi(this);
    ui->lblPrinted->hide();
    // Single-shot timer that hides the print note; each print restarts it, so the note stays
    // PrintedNoteMs after the last print.
    FPrintedNote = new QTimer(this);
    FPrintedNote->setSingleShot(true);
    FPrintedNote->setInterval(PrintedNoteMs);
    connect(FPrintedNote, &QTimer::timeout, ui->lblPrinted, &QWidget::hide);

    FModel = new TPersonsModel(this);
    FModel->setObjectName(QStringLiteral("PersonsItems"));
    FModel->SetPicture(QPixmap(QStringLiteral(":/ui/key.png")));
    QTableView *table = ui->tvPersons;
    table->setModel(FModel);
    // A keypad's cell is drawn as a code list item: the key, the code
    // number and the state's badge.
    table->setItemDelegate(new TListItemDelegate(RowHeight, 12, table));
    // The end column is drawn as plain text, not as a code list item like the keypad columns.
    table->setItemDelegateForColumn(TPersonsModel::EndColumn, new QStyledItemDelegate(table));
    QHeaderView *columns = table->horizontalHeader();
    columns->setDefaultSectionSize(KeypadColumnWidth);
    // Users cannot resize columns; Reload sets each keypad column's width.
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setDefaultAlignment(Qt::AlignCenter);
    QHeaderView *rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(RowHeight);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    ui->lwKeypads->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->lwKeypads->setTextElideMode(Qt::ElideRight);
    // A week from today until a stored end day replaces it; the date field stays off until the
    // check box turns it on through the connection below.
    ui->deEndDate->setDate(Today().addDays(DefaultDays));
    ui->deEndDate->setEnabled(false);
    connect(ui->chkEndDate, &QCheckBox::toggled, ui->deEndDate, &QWidget::setEnabled);
    connect(ui->edFilter, &QLineEdit::textChanged, this, &TPersonsForm::edFilterChange);
    // Changing the current row refills the panel through ShowPerson; Reload, Prepare and
    // edFilterChange block this signal when they restore the selection, so typed panel contents
    // survive.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPersonsForm::tvPersonsChange);
    connect(ui->btnPlaceCode, &QPushButton::clicked, this, &TPersonsForm::btnPlaceCodeClick);
    connect(ui->btnRevoke, &QPushButton::clicked, this, &TPersonsForm::btnRevokeClick);
    connect(ui->btnSaveEndDate, &QPushButton::clicked, this, &TPersonsForm::btnSaveEndDateClick);
    connect(ui->btnPrint, &QPushButton::clicked, this, &TPersonsForm::btnPrintClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TPersonsForm::reject);

    Reload();
}

TPersonsForm::~TPersonsForm() = default;

// Keeps one window at a time: an open one gets the new links and rereads its people, otherwise a
// new window is made and remembered in FCurrent.
TPersonsForm *TPersonsForm::Open(const TLinks &Links, QWidget *parent) {
    TPersonsForm *form = FCurrent;
    if (form) {
        form->FLinks = Links;
        form->Reload();
    } else {
        form = new TPersonsForm(Links, parent);
        form->setAttribute(Qt::WA_DeleteOnClose);
        FCurrent = form;
    }
    form->show();
    form->raise();
    form->activateWindow();
    // The hook is a copy: it may replace itself.
    if (const auto hook = OnShown)
        hook(form);
    return form;
}

TPersonsForm *TPersonsForm::Current() {
    return FCurrent;
}

// All end-day checks go through here, so a Clock in the links decides what today is; without it
// the system clock does.
QDate TPersonsForm::Today() const {
    return (FLinks.Clock ? FLinks.Clock() : QDateTime::currentDateTime()).date();
}

// Reloading is skipped while a change runs, before the model and the first read exist, and within
// FreshForMs of the last read, so quick focus changes don't reread each time.
bool TPersonsForm::event(QEvent *Event) {
    // Changes made in the main window meanwhile show when the window comes
    // to the front again.
    if (Event->type() == QEvent::WindowActivate && !FRunning && FModel && FReloaded.isValid() &&
        FReloaded.elapsed() > FreshForMs)
        Reload();
    return QDialog::event(Event);
}

// Rebuilds the table from the project's keypads and the road's slot states; without a road the
// people list stays empty. The chosen row is kept by name, since SetPeople replaces every row.
void TPersonsForm::Reload() {
    FReloaded.start();
    const QModelIndex current = ui->tvPersons->currentIndex();
    const QString chosen = current.isValid() ? FModel->Person(current.row()).Name : QString();
    TKeypadPeople people;
    if (FLinks.Road)
        people.Read(TKeypadModule::ProjectKeypads(), FLinks.Road->States());
    // Ends is dereferenced without a check, so the links must always carry an end-day store.
    FModel->SetPeople(people, *FLinks.Ends, Today());
    // A keypad's column as wide as its name.
    QHeaderView *columns = ui->tvPersons->horizontalHeader();
    const QFontMetrics metrics(columns->font());
    for (int column = TPersonsModel::FirstKeypadColumn; column < FModel->columnCount(); ++column) {
        int width = KeypadColumnWidth;
        for (const QString &line :
             FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line) + HeaderPadding);
        columns->resizeSection(column, width);
    }
    // The chosen person stays chosen; what the panel holds stays as typed.
    if (const int row = FModel->RowOf(chosen); row >= 0) {
        // Without the blocker, tvPersonsChange would run ShowPerson and overwrite what the panel
        // holds.
        const QSignalBlocker quiet(ui->tvPersons->selectionModel());
        ui->tvPersons->setCurrentIndex(FModel->index(row, TPersonsModel::EndColumn));
    }
    // Uses the name in the panel, not the selected row, as the panel may hold a person typed by
    // hand.
    FillKeypads(ui->edPersonName->text());
    UpdateCount();
}

// One checkable item per project keypad, with the person's code numbers there and the keypad's
// MemberID in UserRole, which btnPlaceCodeClick uses to find the keypad again.
void TPersonsForm::FillKeypads(const QString &Name) {
    // Ticks stay as the user left them; a person chosen afresh ticks anew.
    QSet<QString> ticked;
    for (int i = 0; i < ui->lwKeypads->count(); ++i)
        if (ui->lwKeypads->item(i)->checkState() == Qt::Checked)
            ticked << ui->lwKeypads->item(i)->data(Qt::UserRole).toString();
    // Old ticks are kept only when the panel still shows the same person by key; otherwise each
    // keypad is ticked where the person already has a code.
    const bool keep = FPanelPerson && *FPanelPerson == TKeypadPeople::Key(Name);
    FPanelPerson = TKeypadPeople::Key(Name);
    const TKeypadPeople &people = FModel->People();
    const TKeypadPeople::TPerson *person = people.Find(Name);
    ui->lwKeypads->clear();
    for (int k = 0; k < people.Keypads().size(); ++k) {
        const TKeypadModule &module = people.Keypads().at(k);
        // Slots runs parallel to Keypads: Slots.at(k) holds the person's slots on keypad k.
        const bool has = person && !person->Slots.at(k).isEmpty();
        QStringList numbers;
        if (has)
            for (const TKeypadPeople::TSlot &slot : person->Slots.at(k))
                numbers << QString::number(slot.Slot + 1);
        // Slot numbers show from 1: slots 0 and 3 read as "– code 1, 4".
        auto *item = new QListWidgetItem(
            TPersonsModel::KeypadText(module) +
            (has ? QStringLiteral(" \u2013 code ") + numbers.join(QStringLiteral(", ")) : QString()));
        item->setToolTip(has ? TPersonsModel::KeypadText(module) + QStringLiteral(": ") +
                                   TPersonsModel::SlotsText(person->Slots.at(k))
                             : TPersonsModel::KeypadText(module));
        item->setData(Qt::UserRole, module.MemberID);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState((keep ? ticked.contains(module.MemberID) : has) ? Qt::Checked : Qt::Unchecked);
        ui->lwKeypads->addItem(item);
    }
}

// Fills the panel for Name: the code field empties, and the end day shows ticked if one is stored,
// otherwise unticked at today plus DefaultDays.
void TPersonsForm::ShowPerson(const QString &Name) {
    ui->edPersonName->setText(Name);
    ui->edPersonCode->clear();
    const QDate end = FLinks.Ends->End(Name);
    ui->chkEndDate->setChecked(end.isValid());
    ui->deEndDate->setDate(end.isValid() ? end : Today().addDays(DefaultDays));
    // Resetting the panel person makes FillKeypads tick by the person's codes, not by earlier
    // ticks.
    FPanelPerson.reset();
    FillKeypads(Name);
}

// Readies the panel for placing Code for Name: the row is chosen when present, all ticks are
// cleared, and the code is set after ShowPerson because ShowPerson empties the code field.
void TPersonsForm::Prepare(const QString &Name, const QString &Code) {
    if (const int row = FModel->RowOf(Name); row >= 0) {
        const QSignalBlocker quiet(ui->tvPersons->selectionModel());
        ui->tvPersons->setCurrentIndex(FModel->index(row, TPersonsModel::EndColumn));
    }
    ShowPerson(Name.trimmed());
    // Also on other keypads: the user ticks which.
    for (int i = 0; i < ui->lwKeypads->count(); ++i)
        ui->lwKeypads->item(i)->setCheckState(Qt::Unchecked);
    ui->edPersonCode->setText(Code);
    ui->lwKeypads->setFocus();
}

// Only a valid current row refills the panel; a table without a current row leaves the panel
// alone.
void TPersonsForm::tvPersonsChange() {
    const QModelIndex current = ui->tvPersons->currentIndex();
    if (current.isValid())
        ShowPerson(FModel->Person(current.row()).Name);
}

// The chosen person stays selected if the new filter still shows them, again without touching the
// panel.
void TPersonsForm::edFilterChange() {
    const QModelIndex current = ui->tvPersons->currentIndex();
    const QString chosen = current.isValid() ? FModel->Person(current.row()).Name : QString();
    FModel->SetFilter(ui->edFilter->text());
    if (const int row = FModel->RowOf(chosen); row >= 0) {
        const QSignalBlocker quiet(ui->tvPersons->selectionModel());
        ui->tvPersons->setCurrentIndex(FModel->index(row, TPersonsModel::EndColumn));
    }
    UpdateCount();
}

// Shows rows passing the filter against all people, e.g. "3 van 10 personen"; an empty project
// gets its own line.
void TPersonsForm::UpdateCount() {
    const int total = FModel->Total();
    if (total == 0) {
        ui->lblCount->setText(QStringLiteral("Geen personen met een code"));
        return;
    }
    ui->lblCount->setText(QStringLiteral("%1 van %2 %3")
                              .arg(FModel->rowCount())
                              .arg(total)
                              .arg(total == 1 ? QStringLiteral("persoon") : QStringLiteral("personen")));
}

// True, after showing why, when a change of this window or of the Codes link is running or Blocked
// returns a reason; an empty reason lets the action go on.
bool TPersonsForm::Refused() {
    QString why;
    if (FRunning || (FLinks.Codes && FLinks.Codes->Running()))
        why = QStringLiteral("Er loopt al een wijziging. Probeer het zo meteen opnieuw.");
    else if (FLinks.Blocked)
        why = FLinks.Blocked();
    if (why.isEmpty())
        return false;
    Dialogs::ShowMessage(why);
    return true;
}

// Locks the three change buttons and tells the links that work runs; ShowResults unlocks, and the
// callers' scope guards send Working(false).
void TPersonsForm::StartRun(const QString &Name) {
    FRunning = true;
    for (QWidget *w : {static_cast<QWidget *>(ui->btnPlaceCode), static_cast<QWidget *>(ui->btnRevoke),
                       static_cast<QWidget *>(ui->btnSaveEndDate)})
        w->setEnabled(false);
    ui->lwResult->clear();
    ui->lblResult->setText(QStringLiteral("Bezig voor %1...").arg(Name));
    if (FLinks.Working)
        FLinks.Working(true);
}

// Each result is a line: refused keypads show in red, waiting ones in orange, others in the
// default colour.
void TPersonsForm::ShowResults(const QString &Title,
                               const QList<TKeypadPersonCodes::TKeypadResult> &Results) {
    FRunning = false;
    for (QWidget *w : {static_cast<QWidget *>(ui->btnPlaceCode), static_cast<QWidget *>(ui->btnRevoke),
                       static_cast<QWidget *>(ui->btnSaveEndDate)})
        w->setEnabled(true);
    ui->lblResult->setText(Title);
    ui->lwResult->clear();
    if (Results.isEmpty())
        ui->lwResult->addItem(QStringLiteral("Geen klavier gewijzigd"));
    for (const TKeypadPersonCodes::TKeypadResult &r : Results) {
        auto *item = new QListWidgetItem(r.Text(), ui->lwResult);
        if (r.Kind == TKeypadPersonCodes::TKind::Refused)
            item->setForeground(QColor(0xb0, 0x00, 0x00));
        else if (r.Kind == TKeypadPersonCodes::TKind::Waiting)
            item->setForeground(QColor(0xa0, 0x5a, 0x00));
    }
}

// The texts of the result list, top to bottom.
QStringList TPersonsForm::ResultLines() const {
    QStringList lines;
    for (int i = 0; i < ui->lwResult->count(); ++i)
        lines << ui->lwResult->item(i)->text();
    return lines;
}

// A failed save is logged when dmCStuff exists and is always shown to the user.
void TPersonsForm::SetEnd(const QString &Name, const QDate &End) {
    FLinks.Ends->Set(Name, End);
    QString error;
    if (FLinks.Ends->Save(&error))
        return;
    if (dmCStuff)
        dmCStuff->AddLogList(QStringLiteral("De einddata zijn niet bewaard: ") + error);
    Dialogs::ShowMessage(QStringLiteral("De einddatum is niet bewaard: ") + error);
}

// Checks name and code, collects the ticked keypads by MemberID, refuses an end day of today or
// earlier, then has Codes place the code and reports per keypad.
void TPersonsForm::btnPlaceCodeClick() {
    const QString name = ui->edPersonName->text().trimmed();
    const QString code = ui->edPersonCode->text();
    if (const QString problem = TKeypadPersonCodes::Problem(name, code); !problem.isEmpty()) {
        Dialogs::ShowMessage(problem);
        return;
    }
    QList<TKeypadModule> keypads;
    // Each ticked item is matched to the model's keypads by the MemberID stored in it.
    for (int i = 0; i < ui->lwKeypads->count(); ++i)
        if (ui->lwKeypads->item(i)->checkState() == Qt::Checked)
            for (const TKeypadModule &m : FModel->People().Keypads())
                if (m.MemberID == ui->lwKeypads->item(i)->data(Qt::UserRole).toString())
                    keypads << m;
    if (keypads.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Vink de klavieren aan waarop de code moet komen."));
        return;
    }
    const QDate end = ui->chkEndDate->isChecked() ? ui->deEndDate->date() : QDate();
    if (end.isValid() && end <= Today()) {
        Dialogs::ShowMessage(
            QStringLiteral("Kies een einddatum na vandaag: op die dag worden de codes gewist."));
        return;
    }
    if (Refused())
        return;
    StartRun(name);
    // The callback holds a QPointer and its own copy of the links, so a window closed meanwhile is
    // skipped while Working(false) still reaches the links.
    FLinks.Codes->Place(name, code, keypads,
                        [self = QPointer<TPersonsForm>(this), links = FLinks, name,
                         end](const QList<TKeypadPersonCodes::TKeypadResult> &Results) {
                            // Runs on every way out of the callback, the early return for a gone
                            // window included.
                            const auto done = qScopeGuard([&links] {
                                if (links.Working)
                                    links.Working(false);
                            });
                            if (!self)
                                return;
                            // The end day is stored if at least one keypad was not refused, or if
                            // the person already had a code before.
                            const bool any = std::any_of(Results.cbegin(), Results.cend(), [](const auto &r) {
                                return r.Kind != TKeypadPersonCodes::TKind::Refused;
                            });
                            // The end day belongs to a person who has a code.
                            if (any || self->FModel->People().Find(name))
                                self->SetEnd(name, end);
                            self->ui->edPersonCode->clear();
                            self->ShowResults(QStringLiteral("Code van %1").arg(name), Results);
                            // The new codes and states show in the table.
                            self->Reload();
                        });
}

// Asks for a confirmation that lists the keypads where the person has codes, then asks Codes to
// erase the person's codes, passing all project keypads.
void TPersonsForm::btnRevokeClick() {
    const QString name = ui->edPersonName->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Kies eerst een persoon."));
        return;
    }
    const TKeypadPeople::TPerson *person = FModel->People().Find(name);
    if (!person) {
        Dialogs::ShowMessage(QStringLiteral("%1 heeft geen code in het project.").arg(name));
        return;
    }
    if (Refused())
        return;
    QStringList keypads;
    for (int k = 0; k < FModel->People().Keypads().size(); ++k)
        if (!person->Slots.at(k).isEmpty())
            keypads << TPersonsModel::KeypadText(FModel->People().Keypads().at(k));
    // The name as the model holds it is used in the question, the run and the callback.
    const QString who = person->Name;
    if (Dialogs::MessageDlg(QStringLiteral("Alle codes van %1 worden gewist op:").arg(who) + u'\r' +
                                keypads.join(u'\r') + u'\r' + QStringLiteral("Ben je zeker?"),
                            Dialogs::mtWarning, Dialogs::mbYes | Dialogs::mbNo, this,
                            Dialogs::mbNo) != Dialogs::mrYes)
        return;
    StartRun(who);
    FLinks.Codes->Erase(who, FModel->People().Keypads(), QString(),
                        [self = QPointer<TPersonsForm>(this), links = FLinks,
                         who](const QList<TKeypadPersonCodes::TKeypadResult> &Results) {
                            const auto done = qScopeGuard([&links] {
                                if (links.Working)
                                    links.Working(false);
                            });
                            if (!self)
                                return;
                            // The end day is cleared only when no keypad refused and one is
                            // stored.
                            const bool refused =
                                std::any_of(Results.cbegin(), Results.cend(), [](const auto &r) {
                                    return r.Kind == TKeypadPersonCodes::TKind::Refused;
                                });
                            // Gone everywhere: no end day is left to keep.
                            if (!refused && self->FLinks.Ends->End(who).isValid())
                                self->SetEnd(who, QDate());
                            self->ShowResults(QStringLiteral("Overal wissen: %1").arg(who), Results);
                            self->Reload();
                        });
}

// Stores only the end day, without the bus; it needs a person with a code and a day after today,
// and an unticked box stores an invalid date.
void TPersonsForm::btnSaveEndDateClick() {
    const QString name = ui->edPersonName->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Kies eerst een persoon."));
        return;
    }
    if (!FModel->People().Find(name)) {
        Dialogs::ShowMessage(QStringLiteral("%1 heeft geen code in het project.").arg(name));
        return;
    }
    const QDate end = ui->chkEndDate->isChecked() ? ui->deEndDate->date() : QDate();
    if (end.isValid() && end <= Today()) {
        Dialogs::ShowMessage(
            QStringLiteral("Kies een einddatum na vandaag: op die dag worden de codes gewist."));
        return;
    }
    SetEnd(name, end);
    Reload();
}

// Only rows passing the filter are printed, each giving the model's lines for that row.
QStringList TPersonsForm::PrintLines() const {
    QStringList lines;
    for (int row = 0; row < FModel->rowCount(); ++row)
        lines << FModel->PrintLines(row);
    return lines;
}

// The heading time comes from the links' Clock when set; the callback shows the print note and
// starts its timer.
void TPersonsForm::btnPrintClick() {
    TPrintList::Print(dmTheLocations->ProjDir, FLinks.Clock ? FLinks.Clock() : QDateTime::currentDateTime(),
                      PrintLines(), QStringLiteral("Personen en hun klavieren"), this, [this] {
                          ui->lblPrinted->show();
                          FPrintedNote->start();
                      });
}
