// Laying a coverage on premultiplied ARGB pixels, shared by the area and the line rasterisers.
#pragma once

#include <QRgb>
#include <QtGlobal>

#include <cstring>

namespace tl::map::blend {

// A pixel of this coverage or more takes the colour whole (255 of 255, rounded).
constexpr float kWhole = 254.5f / 255.f;

// Each channel of a premultiplied pixel times a / 255, rounded.
inline QRgb multiply(QRgb p, uint a)
{
    quint64 t = (p & 0xff00ff) | (quint64(p & 0xff00ff00) << 24);
    t *= a;
    t = (t + ((t >> 8) & 0xff00ff00ff00ff) + 0x80008000800080) >> 8;
    t &= 0xff00ff00ff00ff;
    return QRgb(t | (t >> 24));
}

// Lays colour (premultiplied) over pixel at a coverage of a / 255: the colour itself where both are whole.
inline void lay(QRgb& pixel, QRgb colour, uint a)
{
    if (a == 0)
        return;
    if (a == 255 && qAlpha(colour) == 255) {
        pixel = colour;
        return;
    }
    const QRgb src = multiply(colour, a);
    pixel = src + multiply(pixel, 255 - qAlpha(src));
}

// Whether the 64 values from v are all +0, tested a block at a time (the loop's fixed length lets the
// compiler take it in vector steps): the buffers are mostly empty at the edges of what was drawn.
inline bool blockEmpty(const float* v)
{
    quint32 any = 0;
    for (int i = 0; i < 64; ++i) {
        quint32 b;
        std::memcpy(&b, v + i, sizeof b);
        any |= b;
    }
    return any == 0;
}

} // namespace tl::map::blend
