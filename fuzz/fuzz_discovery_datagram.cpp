// Feeds arbitrary sequences of datagrams from a few loopback senders to the
// discovery module's read handler, as if they had arrived on its UDP endpoint.
// The handler must never raise or log a failure, must add exactly one row per
// announcing address with the port of its first announcement, and may only
// ever write well-formed MAC, Type and Version texts.
//
// Input: records of [sender byte][length byte][length bytes of datagram];
// a cut-off last record is sent as far as it goes.
//
//   ./fuzz_discovery_datagram -max_total_time=300 corpus-dir <repo>/fuzz/corpus/discovery
//
// The same entry point replays the seed corpus in the server tests.
#include "ClientDataSet.h"
#include "DiagnosticLogger.h"
#include "Field.h"
#include "ImplementationSettings.h"
#include "KVC_FindServers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUdpSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

struct Harness {
    Harness() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "fuzz_discovery_datagram";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // Search and detail queries go to a socket of our own on loopback,
        // never to the network.
        sink.bind(QHostAddress::LocalHost, 0);
        CodeLog().setEnabled(true);
        withSettings([this] { module = new TdmFindServers; });
    }

    template <typename F> void withSettings(F work) {
        const QString oldAddress = ImplementationSettings::discoveryBroadcastAddress();
        const QString oldPort = ImplementationSettings::value(ImplementationSettings::DiscoveryPort);
        ImplementationSettings::setValue(ImplementationSettings::DiscoveryBroadcastAddress,
                                         QStringLiteral("127.0.0.1"));
        ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort,
                                         QString::number(sink.localPort()));
        work();
        ImplementationSettings::setValue(ImplementationSettings::DiscoveryBroadcastAddress, oldAddress);
        ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort, oldPort);
    }

    QUdpSocket sink;
    // Lives until the process ends, like the program's own instance.
    TdmFindServers *module = nullptr;
};

const QRegularExpression &macPattern() {
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-F]{0,2}-){5}[0-9A-F]{0,2}$"));
    return pattern;
}

const QRegularExpression &versionPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[1-9A-F]{0,2}\\.[1-9A-F]{0,2}$"));
    return pattern;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Never destroyed: its sockets must not outlive the application object.
    static Harness &harness = *new Harness;
    TClientDataSet *cds = harness.module->cdsFindServers;

    bool logged = false;
    QString loggedLine;
    const int sink = CodeLog().addSink([&](const QString &line) {
        logged = true;
        loggedLine = line;
    });

    QStringList expectedPorts;
    QStringList announced;
    harness.withSettings([&] {
        harness.module->Search4LXP();
        size_t at = 0;
        while (at + 2 <= size) {
            const QHostAddress sender(quint32(0x7F000001u + data[at] % 3));
            const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
            const QByteArray datagram(reinterpret_cast<const char *>(data + at + 2), qsizetype(length));
            at += 2 + length;
            if (datagram.size() >= 4 && datagram.startsWith(QByteArray::fromHex("000000F9")) &&
                !announced.contains(sender.toString())) {
                const auto byteAt = [&](int i) { return i < datagram.size() ? quint8(datagram[i]) : 0; };
                expectedPorts << QString::number(byteAt(25) * 256 + byteAt(24));
                announced << sender.toString();
            }
            harness.module->udpFindServersUDPRead(datagram, sender);
        }
    });
    CodeLog().removeSink(sink);
    if (logged)
        fail("the handler logged a failure", loggedLine);

    if (cds->RecordCount() != expectedPorts.size())
        fail(
            "rows",
            QStringLiteral("%1 rows for %2 announcements").arg(cds->RecordCount()).arg(expectedPorts.size()));
    cds->First();
    for (const QString &port : std::as_const(expectedPorts)) {
        const QString mac = cds->FieldByName(QStringLiteral("MAC"))->AsString();
        const QString type = cds->FieldByName(QStringLiteral("Type"))->AsString();
        const QString version = cds->FieldByName(QStringLiteral("Version"))->AsString();
        if (cds->FieldByName(QStringLiteral("Port"))->AsString() != port)
            fail("port",
                 cds->FieldByName(QStringLiteral("Port"))->AsString() + QStringLiteral(" != ") + port);
        if (!cds->FieldByName(QStringLiteral("IP"))->AsString().startsWith(QLatin1String("127.0.0.")))
            fail("IP", cds->FieldByName(QStringLiteral("IP"))->AsString());
        if (!mac.isEmpty() && !macPattern().match(mac).hasMatch())
            fail("MAC", mac);
        static const QStringList types{QString(),
                                       QStringLiteral("QMS"),
                                       QStringLiteral("QMS2"),
                                       QStringLiteral("LXP"),
                                       QStringLiteral("LXQ"),
                                       QStringLiteral("LXP-2")};
        if (!types.contains(type))
            fail("Type", type);
        if (type.startsWith(QLatin1String("QMS"))
                ? !version.isEmpty()
                : !version.isEmpty() && !versionPattern().match(version).hasMatch())
            fail("Version", version);
        if (mac.isEmpty() && !(type.isEmpty() && version.isEmpty()))
            fail("a row with Type or Version but no MAC", type + u'/' + version);
        cds->Next();
    }
    return 0;
}
