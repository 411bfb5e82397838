#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The connection to the home server's DataSnap service: driver name and
// "Name=Value" parameters (protocol, context, host, port, user, password).
// The transport comes with the server link; until then it never connects.
class TDataSnapConnection : public QObject {
    Q_OBJECT
public:
    explicit TDataSnapConnection(QObject *parent = nullptr);

    const QString &DriverName() const { return FDriverName; }
    void SetDriverName(const QString &name) { FDriverName = name; }
    QStringList &Params() { return FParams; }
    const QStringList &Params() const { return FParams; }
    // The value of a "Name=Value" line (name without regard to case).
    QString Param(const QString &name) const;
    // Sets or adds a "Name=Value" line.
    void SetParam(const QString &name, const QString &value);

    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool on) { FLoginPrompt = on; }

    bool Connected() const { return FConnected; }
    // Raises EDatabaseError: there is no transport yet.
    void Open();
    void Close();

private:
    QString FDriverName;
    QStringList FParams;
    bool FLoginPrompt = false;
    bool FConnected = false;
};
