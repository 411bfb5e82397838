#pragma once

#include "DataPacket.h"

#include <QByteArray>
#include <QString>

// The dataset file form for names that do not end in ".xml": compact,
// little-endian, closed by a CRC-32 so that a damaged or cut-off file is
// refused as a whole. The layout is described in docs/dataset-files.md.
class TDataPacketBinary {
public:
    static QByteArray Write(const TDataPacket &packet);
    // source names the file in error messages; raises EDatabaseError.
    static TDataPacket Read(const QByteArray &data, const QString &source);

    // True when the bytes begin with this form's signature.
    static bool IsBinaryPacket(const QByteArray &data);
    // The eight signature bytes.
    static QByteArray Signature();
};

// Writes the binary form row by row, for a source that produces rows one at
// a time (a query) and need not hold them all first.
class TDataPacketBinaryWriter {
public:
    // Raises EDatabaseError for a field type the form cannot hold.
    explicit TDataPacketBinaryWriter(const TFieldDefs &defs,
                                     const QList<QPair<QString, QString>> &params = {});
    // Raises EDatabaseError for a row of the wrong width.
    void AddRow(const TRowValues &row);
    int RowCount() const { return FRowCount; }
    // The whole packet; the writer is empty afterwards.
    QByteArray Finish();

private:
    TFieldDefs FDefs;
    QByteArray FOut;
    QByteArray FMask;
    qsizetype FRowCountAt = 0;
    int FRowCount = 0;
};
