// The settings file fuzzer's seed corpus replayed through the fuzz target's
// own checks (reading each file, writing a key back, erasing its section).
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

class TstIniCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        FEnv = std::make_unique<TestEnvironment>();
        // The fuzz target keeps its settings file in the temporary folder.
        qputenv("TMPDIR", FEnv->root().toLocal8Bit());
    }
    void corpusReplays();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

void TstIniCorpus::corpusReplays() {
    QVERIFY(replayCorpus(QStringLiteral(TESSARO_INI_CORPUS_DIR), LLVMFuzzerTestOneInput));
}

QTEST_GUILESS_MAIN(TstIniCorpus)
#include "tst_ini_corpus.moc"
