#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAbout;
}

// The about box: the program's name, version, file date and platform, the
// maker's contact data and two links (the maker's site, the icon credit).
// The labels are filled once, when the box is created.
class TAbout : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate.
    explicit TAbout(QWidget *parent = nullptr);
    ~TAbout() override;

    TAbout(const TAbout &) = delete;
    TAbout &operator=(const TAbout &) = delete;

    void FormCreate();
    void btnCloseClick();
    // The maker's site; also a click on the logo.
    void lblSiteClick();
    void lblIcons8Click();

    // Centres the box on Window and shows it modally. Under test
    // (Dialogs::testMode()) it is shown without a modal loop, so a test never
    // blocks on it.
    void ShowModal(const QWidget *Window);

    // "Platform: " + the operating system + " 32bit" / " 64bit" of this build.
    static QString PlatformText();
    // Address of the icon supplier's site.
    static QString Icons8Site();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TAbout> ui;
};

// The one box, created by the main window on first use; owned by the
// application (no parent window), it outlives the window that asked for it.
extern TAbout *About;
