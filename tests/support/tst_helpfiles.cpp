// The addresses of the help pages, the PDF manual and the data sheets, caught
// by URL handlers instead of a browser.
#include "ImplementationSettings.h"
#include "KVC_HelpFiles.h"
#include "TestSupport.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>
#include <functional>

// Test object that stands in as the URL handler for http and https, so every address a help
// function opens is recorded here rather than handed to a browser.
class TstHelpFiles : public QObject {
    Q_OBJECT

public:
    // Q_INVOKABLE because QDesktopServices reaches the handler by the method name "openUrl"
    // through the meta-object system; each call appends the full address as text.
    Q_INVOKABLE void openUrl(const QUrl &url) { FOpened << url.toString(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void addresses_data();
    void addresses();

private:
    std::unique_ptr<TestEnvironment> FEnv;
    QStringList FOpened;
};

void TstHelpFiles::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    // Two hosts, so that one cannot stand in for the other.
    ImplementationSettings::setValue(ImplementationSettings::MakerWebHost, QStringLiteral("127.0.0.1"));
    ImplementationSettings::setValue(ImplementationSettings::DataSheetHost, QStringLiteral("127.0.0.2"));
    // The expected manual addresses below carry this name, both as a folder and as the PDF's name.
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    // From here on, any http or https address opened through QDesktopServices ends up in openUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

void TstHelpFiles::cleanupTestCase() {
    // The handlers are removed before the test object, which they point to, is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    FEnv.reset();
}

using Open = std::function<void()>;
// Registered so a std::function can be a QTest data column; each row pairs one call with the one
// address it must open.
Q_DECLARE_METATYPE(Open)

void TstHelpFiles::addresses_data() {
    QTest::addColumn<Open>("open");
    QTest::addColumn<QString>("address");
    QTest::newRow("help page") << Open([] { THelpFiles::ShowHelp(QStringLiteral("Introductie.html")); })
                               << QStringLiteral("http://127.0.0.1/Manual/Tessaro/HTML/Introductie.html");
    QTest::newRow("configuration help")
        << Open([] { THelpFiles::ShowHelp(QStringLiteral("HetConfiguratiescherm.html")); })
        << QStringLiteral("http://127.0.0.1/Manual/Tessaro/HTML/HetConfiguratiescherm.html");
    QTest::newRow("PDF manual") << Open([] { THelpFiles::GetManualPDF(); })
                                << QStringLiteral("http://127.0.0.1/Manual/Tessaro/PDF/Tessaro.pdf");
    QTest::newRow("data sheet") << Open([] { THelpFiles::ShowDataSheet(QStringLiteral("PYX_42.pdf")); })
                                << QStringLiteral("http://127.0.0.2/DataSheet/PYX_42.pdf");
    // The address is expected to come back unchanged, scheme, path and query included.
    QTest::newRow("site as given") << Open([] {
        THelpFiles::ShowSite(QStringLiteral("https://127.0.0.1/a/b?c=1"));
    }) << QStringLiteral("https://127.0.0.1/a/b?c=1");
}

void TstHelpFiles::addresses() {
    QFETCH(Open, open);
    QFETCH(QString, address);
    // Cleared per row, so comparing with a one-element list fails if the call opens nothing or
    // more than one address.
    FOpened.clear();
    open();
    QCOMPARE(FOpened, QStringList{address});
}

int main(int argc, char **argv) {
    // QGuiApplication rather than QCoreApplication, because QDesktopServices is part of the GUI
    // module.
    QGuiApplication app(argc, argv);
    TstHelpFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_helpfiles.moc"
