#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMutex>
#include <QTimer>
#include <deque>

namespace {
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

int defaultAnswer(int buttons) {
    if (buttons & Dialogs::mbOK)
        return Dialogs::mrOk;
    if (buttons & Dialogs::mbYes)
        return Dialogs::mrYes;
    if (buttons & Dialogs::mbNo)
        return Dialogs::mrNo;
    return Dialogs::mrCancel;
}

// Returns true (and the answer) when the seam answers instead of a real box.
bool answeredBySeam(const QString &text, int buttons, int *answer) {
    QMutexLocker locker(&seam().lock);
    if (!seam().testMode)
        return false;
    seam().shown << text;
    if (!seam().answers.empty()) {
        *answer = seam().answers.front();
        seam().answers.pop_front();
    } else {
        *answer = defaultAnswer(buttons);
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

int Dialogs::MessageDlg(const QString &Msg, MsgType DlgType, int Buttons, QWidget *parent) {
    int answer = 0;
    if (answeredBySeam(Msg, Buttons, &answer))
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
        QTimer::singleShot(0, dialog, [dialog, hook] {
            hook();
            if (dialog->isModal() && dialog->isVisible())
                dialog->reject();
        });
    } else if (dialog->isModal() && testMode()) {
        QTimer::singleShot(0, dialog, &QDialog::reject);
    }
}
