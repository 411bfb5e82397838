#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

// Message boxes of the program. Under test, nothing is shown: every text is
// recorded and questions get the preset answers (or the default button), so
// a test never blocks on a modal box.
class Dialogs {
public:
    enum MsgType { mtWarning, mtError, mtInformation, mtConfirmation };
    enum Button { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

    static void ShowMessage(const QString &Msg);
    // Buttons is an or-ed set of Button values; returns a ModalResult.
    // DefaultButton (one Button value, 0: the style's choice) is the one
    // Enter presses, and the answer under test when none was preset.
    static int MessageDlg(const QString &Msg, MsgType DlgType, int Buttons, QWidget *parent = nullptr,
                          int DefaultButton = 0);

    // Test seam.
    static void setTestMode(bool on);
    static bool testMode();
    static void presetAnswer(int modalResult);
    static QStringList shownMessages();
    static void clearShownMessages();
    // For a dialog's showEvent: runs a test's hook (when there is one) once
    // the dialog shows, then ends the dialog if it is modal and still open;
    // without a hook, test mode ends a modal dialog at once. Either way a
    // test never blocks on it.
    static void afterShow(QDialog *dialog, const std::function<void()> &hook);
};
