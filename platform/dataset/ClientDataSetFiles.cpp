// The file operations of TClientDataSet: the XML data packet for names ending
// in ".xml", the binary form otherwise.

#include "ClientDataSet.h"
#include "DataPacketBinary.h"
#include "DataPacketXml.h"
#include "WholeFile.h"

#include <QFile>

void TClientDataSet::SaveToFile(const QString &fileName) {
    const QString name = fileName.isEmpty() ? FFileName : fileName;
    if (name.isEmpty())
        raise(QStringLiteral("Missing file name"));
    const TDataPacket packet = DataPacket();
    const QByteArray bytes = TDataPacketXml::IsXmlFileName(name) ? TDataPacketXml::Write(packet)
                                                                 : TDataPacketBinary::Write(packet);
    // A failed save leaves the old file whole.
    QString error;
    if (TWholeFile::Replace(name, bytes, &error) != TWholeFile::Done)
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(name, error),
                        QStringLiteral("EFCreateError"));
}

void TClientDataSet::LoadFromFile(const QString &fileName) {
    const QString name = fileName.isEmpty() ? FFileName : fileName;
    if (name.isEmpty())
        raise(QStringLiteral("Missing file name"));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(name, file.errorString()),
                        QStringLiteral("EFOpenError"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(name, file.errorString()),
                        QStringLiteral("EReadError"));
    // The content decides the form, so a renamed file still loads. The whole
    // packet is read before the dataset is touched.
    TDataPacket packet;
    if (TDataPacketBinary::IsBinaryPacket(bytes))
        packet = TDataPacketBinary::Read(bytes, name);
    else if (TDataPacketXml::LooksLikeXml(bytes))
        packet = TDataPacketXml::Read(bytes, name);
    else
        raise(QStringLiteral("%1: not a dataset file").arg(name));
    LoadFromPacket(std::move(packet));
}
