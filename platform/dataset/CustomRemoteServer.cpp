/*
 * Defines only the out-of-line virtual destructor of the remote server interface.
 */
#include "CustomRemoteServer.h"

TCustomRemoteServer::~TCustomRemoteServer() = default;
