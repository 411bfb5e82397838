/*
 * Turns the command line into THomeServerOptions, checking every value as it is read and throwing
 * Exception with a one-line reason on the first bad one. Options may come in any order; a repeated
 * option takes its last value, except --silent-module, which adds a module each time.
 */
#include "HomeServerOptions.h"

#include "Exception.h"

#include <QHostAddress>

namespace {

// Accepts 0 to 65535; 0 stands for a port the system chooses.
int portValue(const QString &option, const QString &text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        throw Exception(QStringLiteral("%1: \"%2\" is not a port number (0 to 65535)").arg(option, text));
    return port;
}

} // namespace

QString THomeServerOptions::usage() {
    return QStringLiteral(
        "usage: tessaro-homeserver --db FILE [--demo | --large-demo] [--bind ADDR] [--tcp-port N] "
        "[--http-port N] [--bus-port N] [--discovery-port N] [--apply-delay-ms N] [--module-pace N] "
        "[--no-bus-traffic] [--silent-module GROUP.ADDRESS] [--http-request-timeout-ms N]\n"
        "  --demo        a new database gets a small demo project\n"
        "  --large-demo  a new database gets the demo project enlarged for benchmarks: "
        "2000 members, 178 keypads with 112 action lines each");
}

THomeServerOptions THomeServerOptions::parse(const QStringList &arguments) {
    THomeServerOptions options;
    // Starts at index 1 because the first argument is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString option = arguments.at(i);
        // Moves i past the value it returns, so the loop continues with the option after it; a
        // value-taking option at the very end throws.
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw Exception(QStringLiteral("%1 needs a value").arg(option));
            return arguments.at(++i);
        };
        if (option == QLatin1String("--db")) {
            options.DatabaseFile = value();
        } else if (option == QLatin1String("--demo")) {
            options.Demo = true;
        } else if (option == QLatin1String("--large-demo")) {
            // Implies --demo, so the later Demo checks cover the large project too.
            options.Demo = true;
            options.LargeDemo = true;
        } else if (option == QLatin1String("--bind")) {
            options.BindAddress = value();
            // Only a literal address passes; a host name such as localhost does not parse and is
            // refused.
            if (QHostAddress(options.BindAddress).isNull())
                throw Exception(
                    QStringLiteral("--bind: \"%1\" is not an IP address").arg(options.BindAddress));
        } else if (option == QLatin1String("--tcp-port")) {
            options.TcpPort = portValue(option, value());
        } else if (option == QLatin1String("--http-port")) {
            options.HttpPort = portValue(option, value());
        } else if (option == QLatin1String("--bus-port")) {
            options.BusPort = portValue(option, value());
        } else if (option == QLatin1String("--discovery-port")) {
            options.DiscoveryPort = portValue(option, value());
        } else if (option == QLatin1String("--apply-delay-ms")) {
            bool ok = false;
            const QString text = value();
            options.ApplyDelayMs = text.toInt(&ok);
            if (!ok || options.ApplyDelayMs < 0 || options.ApplyDelayMs > 600000)
                throw Exception(QStringLiteral("--apply-delay-ms: \"%1\" is not 0 to 600000").arg(text));
        } else if (option == QLatin1String("--http-request-timeout-ms")) {
            bool ok = false;
            const QString text = value();
            options.HttpRequestTimeoutMs = text.toInt(&ok);
            if (!ok || options.HttpRequestTimeoutMs < 1 || options.HttpRequestTimeoutMs > 600000)
                throw Exception(
                    QStringLiteral("--http-request-timeout-ms: \"%1\" is not 1 to 600000").arg(text));
        } else if (option == QLatin1String("--module-pace")) {
            bool ok = false;
            const QString text = value();
            options.ModulePace = text.toInt(&ok);
            if (!ok || options.ModulePace < 0 || options.ModulePace > 1000000)
                throw Exception(QStringLiteral("--module-pace: \"%1\" is not 0 to 1000000").arg(text));
        } else if (option == QLatin1String("--no-bus-traffic")) {
            options.BusTraffic = false;
        } else if (option == QLatin1String("--silent-module")) {
            const QString text = value();
            // Example: "3.17" gives group 3 and address 17; "3.17.1" or "3" give a part count
            // other than 2, leave the ok flags false and throw.
            const QStringList parts = text.split(u'.');
            bool groupOk = false;
            bool addressOk = false;
            const int group = parts.size() == 2 ? parts.at(0).toInt(&groupOk) : -1;
            const int address = parts.size() == 2 ? parts.at(1).toInt(&addressOk) : -1;
            if (!groupOk || !addressOk || group < 0 || group > 15 || address < 0 || address > 255)
                throw Exception(
                    QStringLiteral("--silent-module: \"%1\" is not GROUP.ADDRESS (0-15.0-255)").arg(text));
            options.SilentModules.append({group, address});
        } else if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            options.Help = true;
        } else {
            // Anything that is not a known option throws, including a bare value with no option
            // before it.
            throw Exception(QStringLiteral("unknown option \"%1\"").arg(option));
        }
    }
    // With --help the database file may be left out, so the usage text can be shown alone.
    if (!options.Help && options.DatabaseFile.isEmpty())
        throw Exception(QStringLiteral("--db FILE is required"));
    return options;
}
