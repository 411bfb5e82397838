#pragma once

#include "DBXValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class THomeDatabase;

// The server-method class "TServerMethodsQMS": its 41 methods with their
// parameters (inputs in order, the result last) and what each does. Getters
// give the server's configuration or state, setters store settings (a port
// setting takes effect at the next start), the counters come from the
// database, the stream methods give the daily files' bytes.
class TServerMethodsQMS {
public:
    static constexpr const char *ClassName = "TServerMethodsQMS";

    struct TParameter {
        QString Name;
        TDBXDataType Type = TDBXDataType::Unknown;
        TDBXParameterDirection Direction = TDBXParameterDirection::In;
    };
    // values: one per parameter, inputs filled, the result (if any) last and
    // null; the body sets the result and may change var parameters. Raises
    // Exception for a call it refuses.
    using TBody = std::function<void(QList<TDBXValue> &values)>;
    struct TMethod {
        QString Name;
        QList<TParameter> Parameters;
        TBody Body;
    };
    // What the running server tells about itself.
    struct TRunning {
        QString BindAddress;
        int TcpPort = 0;
        int HttpPort = 0;
        int BusPort = 0;
        std::function<bool()> BusConnected;
    };
    using TLog = std::function<void(const QString &)>;

    TServerMethodsQMS(THomeDatabase &database, TLog log);

    void setRunning(const TRunning &running) { FRunning = running; }

    // The method of that name (without the class prefix; case does not
    // matter), or nullptr.
    const TMethod *find(const QString &name) const;
    QStringList methodNames() const;

    // Daily file of a stream method: folder below the data folder, base name.
    QString dailyFile(const QString &kind, int daysAgo) const;

private:
    void add(const QString &name, const QList<TParameter> &parameters, TDBXDataType result, TBody body);
    void addMethods();

    THomeDatabase &FDatabase;
    TLog FLog;
    TRunning FRunning;
    QList<TMethod> FMethods;
};
