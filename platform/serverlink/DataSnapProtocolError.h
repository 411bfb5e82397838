#pragma once

#include "Exception.h"

// A message of the server link that does not follow the protocol: a frame
// too large, text that is not a JSON object, a value of the wrong kind.
// Class name "EDataSnapProtocolError".
class EDataSnapProtocolError : public Exception {
public:
    explicit EDataSnapProtocolError(const QString &message);
};
