// The message fuzzer's seed corpus replayed through the fuzz target's own
// checks, and a logged-in session's stream, which the fuzzer cannot reach
// without the password.
#include "DataSnapDispatcher.h"
#include "DataSnapWire.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <memory>

// Declared here, defined by the fuzz target this test is linked with; each call hands it one whole
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

class TstDataSnapCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }
    void corpusReplays();
    void loggedInStreamReplays_data();
    void loggedInStreamReplays();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

void TstDataSnapCorpus::corpusReplays() {
    // replayCorpus receives the corpus folder fixed at build time and the target itself, and the
    // case passes only when it returns true.
    QVERIFY(replayCorpus(QStringLiteral(TESSARO_DATASNAP_CORPUS_DIR), LLVMFuzzerTestOneInput));
}

void TstDataSnapCorpus::loggedInStreamReplays_data() {
    QTest::addColumn<int>("piece");
    // The value reaches the target only as the first byte of the stream built below; the row names
    // say how it is meant to cut the rest.
    QTest::newRow("whole frames") << 31;
    QTest::newRow("byte by byte") << 0;
    QTest::newRow("odd pieces") << 6;
}

void TstDataSnapCorpus::loggedInStreamReplays() {
    QFETCH(int, piece);
    // The login below spells the user "QMS", while this check asks the dispatcher to accept the
    // lower-case "qms" with the same password.
    QVERIFY(TDataSnapDispatcher::credentialsValid(QStringLiteral("qms"),
                                                  TDataSnapDispatcher::expectedPassword()));
    const QJsonObject login{{QStringLiteral("op"), QStringLiteral("auth")},
                            {QStringLiteral("user"), QStringLiteral("QMS")},
                            {QStringLiteral("password"), TDataSnapDispatcher::expectedPassword()}};
    // The same object serves twice: as the second, variant-typed parameter and as the call's
    // ownerData.
    const QJsonObject variant{{QStringLiteral("type"), QStringLiteral("string")},
                              {QStringLiteral("value"), QStringLiteral("1,2")}};
    const QJsonObject call{{QStringLiteral("op"), QStringLiteral("call")},
                           {QStringLiteral("method"), QStringLiteral("TServerMethodsQMS.EchoString")},
                           {QStringLiteral("params"),
                            QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                   {QStringLiteral("value"), QStringLiteral("Voordeur")}},
                                       QJsonObject{{QStringLiteral("type"), QStringLiteral("variant")},
                                                   {QStringLiteral("value"), variant}}}},
                           {QStringLiteral("ownerData"), variant}};
    QByteArray stream(1, char(piece));
    // Login frame, call frame, then six bytes whose length prefix 0,0,0,2 announces the two bytes
    // "{]", which are not JSON, then the call again after that broken frame.
    stream += TDataSnapWire::frame(login) + TDataSnapWire::frame(call) + QByteArray("\0\0\0\2{]", 6) +
              TDataSnapWire::frame(call);
    // The return value is not checked: the case passes as long as this call comes back.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(stream.constData()), size_t(stream.size()));
}

QTEST_GUILESS_MAIN(TstDataSnapCorpus)

#include "tst_datasnap_corpus.moc"
