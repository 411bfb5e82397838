// The keypad fuzzer's seed corpus replayed through the fuzz target's own
// checks, and the seeds' sequences checked for what they must do to the
// module, which the fuzzer's invariants alone do not pin down.
#include "SimulatedKeypad.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

class TstKeypadCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }
    void corpusReplays();
    void seedSequences_data();
    void seedSequences();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

void TstKeypadCorpus::corpusReplays() {
    QVERIFY(replayCorpus(QStringLiteral(TESSARO_KEYPAD_CORPUS_DIR), LLVMFuzzerTestOneInput));
}

void TstKeypadCorpus::seedSequences_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<int>("readouts");
    // The memory bytes 58 and 59 (line 29) after the sequence; the memory starts zeroed.
    QTest::addColumn<int>("byte58");
    QTest::addColumn<int>("byte59");
    QTest::newRow("programming") << "programming-sequence" << 0 << 0x21 << 0x3B;
    QTest::newRow("other bank is not kept") << "programming-other-bank" << 0 << 0 << 0;
    QTest::newRow("read-out") << "readout-request" << 1 << 0 << 0;
    QTest::newRow("programming then read-out") << "programming-then-readout" << 1 << 0x21 << 0x3B;
    QTest::newRow("other modules and functions") << "readout-other-module" << 0 << 0 << 0;
    // The first request's telegrams become the header's data and line words
    // (bank 0xD3, not kept); only the second asks for a read-out.
    QTest::newRow("header then read-outs") << "header-interrupted-by-readout" << 1 << 0 << 0;
}

void TstKeypadCorpus::seedSequences() {
    QFETCH(QString, seed);
    QFETCH(int, readouts);
    QFETCH(int, byte58);
    QFETCH(int, byte59);
    QFile file(QDir(QStringLiteral(TESSARO_KEYPAD_CORPUS_DIR)).filePath(seed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QVERIFY(data.size() >= 2);

    TSimulatedKeypad module(QStringLiteral("seed"), quint8(data.at(0)), quint8(data.at(1)));
    int asked = 0;
    for (qsizetype at = 2; at + 1 < data.size(); at += 2)
        asked += module.handle(quint8(data.at(at)), quint8(data.at(at + 1))) ? 1 : 0;
    QCOMPARE(asked, readouts);
    QCOMPARE(module.memory().size(), qsizetype(TSimulatedKeypad::MemorySize));
    QCOMPARE(quint8(module.memory().at(58)), quint8(byte58));
    QCOMPARE(quint8(module.memory().at(59)), quint8(byte59));

    const QList<QPair<quint8, quint8>> answer = module.readout();
    QCOMPARE(answer.size(), qsizetype(489));
    QCOMPARE(answer.at(2 * 58), qMakePair(quint8(byte58), quint8(0x90 + module.group())));
    QCOMPARE(answer.at(2 * 59), qMakePair(quint8(byte59), quint8(0x90 + module.group())));
}

QTEST_GUILESS_MAIN(TstKeypadCorpus)

#include "tst_keypad_corpus.moc"
