#pragma once

#include <QObject>
#include <QString>

class TDataSnapConnection;

// Points the project data module at a data source and opens the connection:
// the home server (Connect2DS_QMS), a local project database file
// (Connect2LocalDataBase) or the maker's cloud server (Connect2DS_ZRV).
// Apart from sqlZRV every object touched belongs to DataModuleKVS, which must
// exist. All operations block the user-interface thread while connecting.
class TdmDSConnection : public QObject {
    Q_OBJECT
public:
    // The cloud server's ports; Connect2DS_ZRV takes others only from tests.
    static constexpr int ZRVTCPPort = 10044;
    static constexpr int ZRVHTTPPort = 10045;

    explicit TdmDSConnection(QObject *parent = nullptr);
    ~TdmDSConnection() override;

    TdmDSConnection(const TdmDSConnection &) = delete;
    TdmDSConnection &operator=(const TdmDSConnection &) = delete;

    // The connection to the cloud server (owned by this module).
    TDataSnapConnection *sqlZRV = nullptr;

    // The Firebird credentials of Connect2LocalDataBase; a program that works
    // on local databases sets them, this one leaves them empty.
    static QString FirebirdUserName;
    static QString FirebirdPassword;

    // Saves and closes open project data, disconnects, points every provider
    // dataset at dspcQMS and, when TheHost is not empty, connects sqlQMS over
    // tcp/ip once. A failure only switches the parameters to http on
    // TheHTTPPort: the caller's own connect then uses http. Raises nothing
    // for a failed connect.
    void Connect2DS_QMS(const QString &TheHost, int TheTCPPort, int TheHTTPPort, const QString &TheUser,
                        const QString &ThePassword);

    // Saves and closes open project data, disconnects and sets fdcLocal up
    // for ProjDir + TheGuid + ".fdb"; the provider datasets then read through
    // their local providers. Does not open the connection.
    void Connect2LocalDataBase(const QString &TheGuid);

    // Connects sqlZRV to the cloud server (host from the implementation
    // setting CloudServerHost) over tcp/ip on TheTCPPort, then once over http
    // on TheHTTPPort. The second failure is logged, not raised. Returns
    // whether sqlZRV is connected.
    bool Connect2DS_ZRV(const QString &TheUser, const QString &ThePassword, int TheTCPPort = ZRVTCPPort,
                        int TheHTTPPort = ZRVHTTPPort);

private:
    // Steps shared by the home-server and local connections.
    void CloseProjectData();
};

// The one instance, created by the program body.
extern TdmDSConnection *dmDSConnection;
