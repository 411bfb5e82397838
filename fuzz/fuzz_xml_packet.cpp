// Feeds arbitrary bytes to the XML data-packet reader. Anything it accepts must
// be a consistent packet that the writer can write and the reader read back
// to the same bytes; anything else must be refused with EDatabaseError.
//
//   ./fuzz_xml_packet -max_total_time=300 corpus-dir <repo>/fuzz/corpus/xml [more seed dirs]
#include "DataPacketXml.h"
#include "DatabaseError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    TDataPacket packet;
    try {
        packet = TDataPacketXml::Read(input, QStringLiteral("fuzz.xml"));
    } catch (const EDatabaseError &) {
        return 0;
    }
    packet.validate();
    const QByteArray written = TDataPacketXml::Write(packet);
    const QByteArray again =
        TDataPacketXml::Write(TDataPacketXml::Read(written, QStringLiteral("written.xml")));
    if (again != written) {
        std::fprintf(stderr, "round trip changed the packet:\n%s\n%s\n", written.constData(),
                     again.constData());
        std::abort();
    }
    return 0;
}
