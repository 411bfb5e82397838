#pragma once

#include <QString>

class TCustomProvider;

// Hands out providers by name, like a connection to a server that offers named
// providers. A client dataset with a remote server asks it for its ProviderName.
class TCustomRemoteServer {
public:
    virtual ~TCustomRemoteServer();

    // The provider of that name (not owned by the caller); raises an Exception
    // when there is none or the server cannot be reached.
    virtual TCustomProvider *GetProvider(const QString &providerName) = 0;
};
