#pragma once

#include <QPointer>
#include <QWidget>

// The window shown while the program loads and while it waits for the home
// server: 640 x 480, no border, no title-bar buttons. It only shows and hides.
class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreen(QWidget *parent = nullptr);
    ~TSplashScreen() override;

    // The main window registers itself here once it exists; from then on every
    // show centres the splash over it. Before that it shows at (0, 0).
    void SetMainForm(QWidget *MainForm);
    QWidget *MainForm() const { return FMainForm; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    QPointer<QWidget> FMainForm;
};

// The one instance, created by the program body.
extern TSplashScreen *SplashScreen;
