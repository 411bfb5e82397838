#include "DataMod.h"
#include "DataModSchema.h"
#include "DataTestFixture.h"
#include "TestSupport.h"

#include <QTest>

class TstDataSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyProviderOpens();

private:
    std::unique_ptr<TestEnvironment> FEnv;
    std::unique_ptr<DataTestFixture> FFixture;
};

void TstDataSchema::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    FFixture = std::make_unique<DataTestFixture>(FEnv->root());
}

void TstDataSchema::cleanupTestCase() {
    FFixture.reset();
    FEnv.reset();
}

void TstDataSchema::everyProviderOpens() {
    TDataModuleKVS *dm = FFixture->reset();
    for (TClientDataSet *ds : dm->ProjectDataSets()) {
        ds->Open();
        QVERIFY2(ds->Active(), qPrintable(ds->objectName()));
    }
}

QTEST_MAIN(TstDataSchema)
#include "tst_data_schema.moc"
