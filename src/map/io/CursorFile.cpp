#include "map/io/CursorFile.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>

namespace tl::map {

std::optional<QCursor> loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // ICONDIR (reserved 0, type 2 for a cursor, count), then the first ICONDIRENTRY, whose colour-plane
    // and bit-count fields hold the hot spot.
    if (bytes.size() < 22)
        return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<quint16>(b) != 0 || qFromLittleEndian<quint16>(b + 2) != 2 ||
        qFromLittleEndian<quint16>(b + 4) == 0)
        return std::nullopt;
    const int hotX = qFromLittleEndian<quint16>(b + 10);
    const int hotY = qFromLittleEndian<quint16>(b + 12);
    QImage image = QImage::fromData(bytes, "cur");
    if (image.isNull())
        image = QImage::fromData(bytes, "ico");
    if (image.isNull())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), std::min(hotX, image.width() - 1),
                   std::min(hotY, image.height() - 1));
}

} // namespace tl::map
