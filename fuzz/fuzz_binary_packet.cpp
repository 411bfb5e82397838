// Feeds arbitrary bytes to the binary data-packet reader. Anything it accepts
// must be a consistent packet that the writer writes and the reader read back
// to the same bytes; anything else must be refused with EDatabaseError.
// Each input is tried as given and once more with its closing CRC-32 made
// right, so that mutations reach the reader behind the checksum.
//
//   ./fuzz_binary_packet -max_total_time=300 corpus-dir <repo>/fuzz/corpus/binary
//
// The seed corpus is replayed by the dataset file tests too.
#include "DataPacketBinary.h"
#include "DatabaseError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

quint32 crc32(const QByteArray &data, qsizetype size) {
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= static_cast<quint8>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void check(const QByteArray &input) {
    TDataPacket packet;
    try {
        packet = TDataPacketBinary::Read(input, QStringLiteral("fuzz.bin"));
    } catch (const EDatabaseError &) {
        return;
    }
    packet.validate();
    const QByteArray written = TDataPacketBinary::Write(packet);
    const QByteArray again =
        TDataPacketBinary::Write(TDataPacketBinary::Read(written, QStringLiteral("written.bin")));
    if (again != written) {
        std::fprintf(stderr, "round trip changed the packet (%lld and %lld bytes)\n", qint64(written.size()),
                     qint64(again.size()));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    check(input);
    if (input.size() > 4) {
        const qsizetype body = input.size() - 4;
        const quint32 crc = crc32(input, body);
        for (int i = 0; i < 4; ++i)
            input[body + i] = char((crc >> (8 * i)) & 0xFF);
        check(input);
    }
    return 0;
}
