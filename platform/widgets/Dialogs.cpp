/*
 * Routes every message box through one seam. In test mode nothing is shown: each text is added to
 * a shared list, and the answer comes from a queue of preset results or else from the default
 * button. Out of test mode, MessageDlg maps the Button bits and message type onto a QMessageBox
 * and maps the pressed button back to a ModalResult. All seam state lives in one function-local
 * static guarded by a mutex. afterShow gives other dialogs the same non-blocking behaviour.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMutex>
#include <QTimer>
#include <deque>

namespace {
// Shared by all calls: answers is consumed front first, and shown grows until clearShownMessages
// empties it.
struct SeamState {
    QMutex lock;
    bool testMode = false;
    std::deque<int> answers;
    QStringList shown;
};
SeamState &seam() {
    static SeamState state;
    return state;
}

// Maps one Button bit to its ModalResult; mbCancel, zero or an or-ed set of bits all fall to
// mrCancel.
int answerOf(int button) {
    switch (button) {
    case Dialogs::mbOK:
        return Dialogs::mrOk;
    case Dialogs::mbYes:
        return Dialogs::mrYes;
    case Dialogs::mbNo:
        return Dialogs::mrNo;
    default:
        return Dialogs::mrCancel;
    }
}

// The answer under test when nothing is preset is the default button if it is among those offered,
// else the first of OK, Yes, No offered. For example, mbYes|mbNo with no default gives mrYes.
int defaultAnswer(int buttons, int defaultButton) {
    if (defaultButton & buttons)
        return answerOf(defaultButton);
    if (buttons & Dialogs::mbOK)
        return Dialogs::mrOk;
    if (buttons & Dialogs::mbYes)
        return Dialogs::mrYes;
    if (buttons & Dialogs::mbNo)
        return Dialogs::mrNo;
    return Dialogs::mrCancel;
}

// Returns true (and the answer) when the seam answers instead of a real box.
bool answeredBySeam(const QString &text, int buttons, int *answer, int defaultButton = 0) {
    QMutexLocker locker(&seam().lock);
    if (!seam().testMode)
        return false;
    // The text is recorded before an answer is chosen, so ShowMessage texts are listed too, and
    // ShowMessage also takes a preset answer off the queue.
    seam().shown << text;
    if (!seam().answers.empty()) {
        *answer = seam().answers.front();
        seam().answers.pop_front();
    } else {
        *answer = defaultAnswer(buttons, defaultButton);
    }
    return true;
}
} // namespace

void Dialogs::ShowMessage(const QString &Msg) {
    int answer = 0;
    if (answeredBySeam(Msg, mbOK, &answer))
        return;
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), Msg);
}

int Dialogs::MessageDlg(const QString &Msg, MsgType DlgType, int Buttons, QWidget *parent,
                        int DefaultButton) {
    int answer = 0;
    if (answeredBySeam(Msg, Buttons, &answer, DefaultButton))
        return answer;

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (DlgType) {
    case mtWarning:
        icon = QMessageBox::Warning;
        break;
    case mtError:
        icon = QMessageBox::Critical;
        break;
    case mtInformation:
        icon = QMessageBox::Information;
        break;
    case mtConfirmation:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons standard;
    if (Buttons & mbOK)
        standard |= QMessageBox::Ok;
    if (Buttons & mbCancel)
        standard |= QMessageBox::Cancel;
    if (Buttons & mbYes)
        standard |= QMessageBox::Yes;
    if (Buttons & mbNo)
        standard |= QMessageBox::No;
    QMessageBox box(icon, QApplication::applicationName(), Msg, standard,
                    parent ? parent : QApplication::activeWindow());
    // Only a single bit that is also offered picks a default; anything else leaves the style's
    // choice.
    switch (DefaultButton & Buttons) {
    case mbOK:
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case mbCancel:
        box.setDefaultButton(QMessageBox::Cancel);
        break;
    case mbYes:
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case mbNo:
        box.setDefaultButton(QMessageBox::No);
        break;
    default:
        break;
    }
    // Escape or closing the box ends in the default branch and is reported as mrCancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

void Dialogs::setTestMode(bool on) {
    QMutexLocker locker(&seam().lock);
    seam().testMode = on;
}

bool Dialogs::testMode() {
    QMutexLocker locker(&seam().lock);
    return seam().testMode;
}

void Dialogs::presetAnswer(int modalResult) {
    QMutexLocker locker(&seam().lock);
    seam().answers.push_back(modalResult);
}

QStringList Dialogs::shownMessages() {
    QMutexLocker locker(&seam().lock);
    return seam().shown;
}

void Dialogs::clearShownMessages() {
    QMutexLocker locker(&seam().lock);
    seam().shown.clear();
}

void Dialogs::afterShow(QDialog *dialog, const std::function<void()> &hook) {
    if (hook) {
        // A zero delay with the dialog as context runs once control is back in the event loop
        // (after showEvent, inside exec), and is dropped if the dialog is deleted first. The hook
        // runs outside test mode as well.
        QTimer::singleShot(0, dialog, [dialog, hook] {
            hook();
            if (dialog->isModal() && dialog->isVisible())
                dialog->reject();
        });
    } else if (dialog->isModal() && testMode()) {
        QTimer::singleShot(0, dialog, &QDialog::reject);
    }
}
