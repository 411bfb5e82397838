// The binary data-packet fuzzer's seed corpus replayed through the fuzz
// target's own checks; seeds named "bad-*" must be refused, the others read.
#include "DataPacketBinary.h"
#include "DatabaseError.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

class TstBinaryCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void corpusReplays();
};

void TstBinaryCorpus::corpusReplays() {
    const auto files = corpusFiles(QStringLiteral(TESSARO_BINARY_CORPUS_DIR));
    QVERIFY(!files.isEmpty());
    for (const auto &[name, data] : files) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
        bool refused = false;
        try {
            TDataPacketBinary::Read(data, name);
        } catch (const EDatabaseError &) {
            refused = true;
        }
        QVERIFY2(refused == name.startsWith(QStringLiteral("bad-")), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TstBinaryCorpus)
#include "tst_binary_corpus.moc"
