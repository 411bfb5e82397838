#pragma once

#include "DataPacket.h"

#include <QByteArray>
#include <QString>

// The engine's published XML data-packet form, byte for byte as the engine
// writes it: a single line, the prolog, two spaces, DATAPACKET with METADATA
// (FIELDS, PARAMS) and ROWDATA; a null is a missing attribute.
//
// The writer uses the default prolog (no encoding declaration) and keeps the
// file pure ASCII by writing every other character as a decimal character
// reference, so any XML reader gets the text right. The reader takes what the
// engine writes in either of its modes (UTF-8, or raw Windows-1252 bytes with
// no declaration), resolves a change log to the current rows, and raises
// EDatabaseError naming the source for anything it cannot take whole.
class TDataPacketXml {
public:
    static QByteArray Write(const TDataPacket &packet);
    // source names the file in error messages.
    static TDataPacket Read(const QByteArray &data, const QString &source);

    // True when the name ends in ".xml", without regard to case.
    static bool IsXmlFileName(const QString &fileName);
    // True when the bytes look like XML (after an optional byte-order mark and blanks).
    static bool LooksLikeXml(const QByteArray &data);
};
