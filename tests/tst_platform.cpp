#include "TestSupport.h"

#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "ImplementationSettings.h"
#include "IniFile.h"
#include "SingleInstanceLock.h"
#include "TessApplication.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

class TstPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }
    void placeholder() { QVERIFY(!FEnv->root().isEmpty()); }

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

int main(int argc, char **argv)
{
    TessApplication app(argc, argv);
    TstPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
