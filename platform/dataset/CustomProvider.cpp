/*
 * The default binary path for a provider: it takes the whole packet from GetData and writes its
 * rows through the binary packet writer.
 */
#include "CustomProvider.h"

#include "DataPacketBinary.h"

TCustomProvider::TCustomProvider(const QString &name)
    : FName(name) {}

TCustomProvider::~TCustomProvider() = default;

QByteArray TCustomProvider::GetDataBinary(QVariant &ownerData, int &rowCount) {
    const TDataPacket packet = GetData(ownerData);
    TDataPacketBinaryWriter writer(packet.FieldDefs.DataFields(), packet.Params);
    for (const TRowValues &row : packet.Rows)
        writer.AddRow(row);
    // rowCount is the writer's own count, which equals the number of rows written.
    rowCount = writer.RowCount();
    return writer.Finish();
}
