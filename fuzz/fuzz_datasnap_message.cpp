// Feeds an arbitrary byte stream to the home server's tcp/ip message path:
// the frame splitter, the JSON message parser, the login check that the
// first frame must pass, and the value decoders every request and reply
// goes through (parameters, owner data, packets, deltas, apply results).
// Only the protocol's own exception may come out of a decoder; whatever a
// decoder accepts must encode again and decode to the same JSON.
//
// Input: byte 0 picks the size of the pieces the stream arrives in, the rest
// is the stream itself.
//
//   ./fuzz_datasnap_message -max_total_time=300 corpus-dir <repo>/fuzz/corpus/datasnap
//
// The same entry point replays the seed corpus in the home server tests.
#include "DataSnapDispatcher.h"
#include "DataSnapWire.h"
#include "Exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QJsonValue &detail) {
    const QByteArray text = QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact);
    std::fprintf(stderr, "%s: %s\n", what, text.constData());
    std::abort();
}

// Runs one decoder; a protocol error is an answer, anything else escapes.
template <typename F> bool decodes(F work) {
    try {
        work();
        return true;
    } catch (const Exception &) {
        return false;
    }
}

void checkVariant(const QJsonValue &json) {
    QJsonObject encoded;
    if (!decodes([&] { encoded = TDataSnapWire::encodeVariant(TDataSnapWire::decodeVariant(json)); }))
        return;
    QJsonObject again;
    if (!decodes([&] { again = TDataSnapWire::encodeVariant(TDataSnapWire::decodeVariant(encoded)); }) ||
        again != encoded)
        fail("a variant does not decode as it was encoded", encoded);
}

void checkParameters(const QJsonValue &params) {
    const QJsonArray list = params.toArray();
    for (const QJsonValue &entry : list)
        for (const TDBXDataType type :
             {TDBXDataType::Unknown, TDBXDataType::WideString, TDBXDataType::Int32, TDBXDataType::Boolean,
              TDBXDataType::DateTime, TDBXDataType::Stream, TDBXDataType::JsonValue, TDBXDataType::Variant}) {
            QJsonObject encoded;
            if (!decodes([&] {
                    encoded = TDataSnapWire::encodeParameter(TDataSnapWire::decodeParameter(entry, type));
                }))
                continue;
            QJsonObject again;
            if (!decodes([&] {
                    again = TDataSnapWire::encodeParameter(TDataSnapWire::decodeParameter(encoded, type));
                }) ||
                again != encoded)
                fail("a parameter does not decode as it was encoded", encoded);
        }
}

void checkDelta(const QJsonValue &json) {
    QJsonObject encoded;
    if (!decodes([&] { encoded = TDataSnapWire::encodeDelta(TDataSnapWire::decodeDelta(json)); }))
        return;
    // Inserted rows lose their key on the way, so only the second trip must be exact.
    QJsonObject again;
    if (!decodes([&] { again = TDataSnapWire::encodeDelta(TDataSnapWire::decodeDelta(encoded)); }))
        fail("an encoded delta is refused", encoded);
    QJsonObject third;
    if (!decodes([&] { third = TDataSnapWire::encodeDelta(TDataSnapWire::decodeDelta(again)); }) ||
        third != again)
        fail("a delta does not decode as it was encoded", again);
}

void checkPacket(const QJsonValue &json) {
    QJsonObject encoded;
    if (!decodes([&] { encoded = TDataSnapWire::encodePacket(TDataSnapWire::decodePacket(json)); }))
        return;
    QJsonObject again;
    if (!decodes([&] { again = TDataSnapWire::encodePacket(TDataSnapWire::decodePacket(encoded)); }) ||
        again != encoded)
        fail("a packet does not decode as it was encoded", encoded);
    // The compact form carries the same table.
    QJsonObject compact;
    if (!decodes([&] {
            compact = TDataSnapWire::encodePacket(TDataSnapWire::decodePacketBinary(
                TDataSnapWire::encodePacketBinary(TDataSnapWire::decodePacket(encoded))));
        }) ||
        compact != encoded)
        fail("a packet does not come back whole from its binary form", encoded);
}

// A binary packet from a peer: refused or read, never more.
void checkPacketBinary(const QJsonValue &json) {
    if (!json.isUndefined())
        decodes([&] { TDataSnapWire::decodePacketBinary(json); });
}

// What the server does with one frame's payload, short of the database.
// Returns false where the server closes the connection.
bool handleFrame(const QByteArray &payload, bool &authenticated) {
    QJsonObject request;
    if (!decodes([&] { request = TDataSnapWire::parseObject(payload); }))
        return authenticated;
    // The decoders are reached after login on the server and with every
    // reply on the client, so all of them see every message; the password a
    // fuzzer cannot guess must not hide them.
    checkParameters(request.value(QStringLiteral("params")));
    if (request.contains(QStringLiteral("ownerData")))
        checkVariant(request.value(QStringLiteral("ownerData")));
    checkDelta(request.value(QStringLiteral("delta")));
    checkPacket(request.value(QStringLiteral("packet")));
    checkPacketBinary(request.value(QStringLiteral("packetBinary")));
    decodes([&] { TDataSnapWire::decodeApplyResult(request, 3); });
    decodes([&] { TDataSnapWire::decodeApplyResult(request, 0); });
    const QString op = request.value(QStringLiteral("op")).toString();
    if (!authenticated) {
        if (op != QLatin1String("auth"))
            return false;
        if (!TDataSnapDispatcher::credentialsValid(request.value(QStringLiteral("user")).toString(),
                                                   request.value(QStringLiteral("password")).toString()))
            return false;
        authenticated = true;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 32 + 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QByteArray buffer;
    bool authenticated = false;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        buffer += stream.mid(at, piece);
        for (;;) {
            QByteArray payload;
            bool complete = false;
            if (!decodes([&] { complete = TDataSnapWire::takeFrame(buffer, payload); }))
                return 0; // the stream cannot be followed any further
            if (!complete)
                break;
            if (payload.isEmpty() || payload.size() > qsizetype(TDataSnapWire::MaxFrameSize))
                fail("a frame out of range was taken", QString::number(payload.size()));
            if (!handleFrame(payload, authenticated))
                return 0;
        }
        if (buffer.size() > stream.size())
            fail("the frame buffer grew past its input", QString::number(buffer.size()));
    }
    return 0;
}
