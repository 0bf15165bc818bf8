// Messages.h — window messages as a form's Dispatch receives them.
#pragma once

#include <QtGlobal>

// One window message: identifier, word parameter, long parameter, result.
struct TMessage {
    quint32 Msg = 0;
    quint32 WParam = 0;
    qint32 LParam = 0;
    qint32 Result = 0;
};

constexpr quint32 WM_NCHITTEST = 0x0084;
constexpr quint32 WM_NCLBUTTONDOWN = 0x00A1;
constexpr quint32 WM_NCRBUTTONDOWN = 0x00A4;

constexpr qint32 HTNOWHERE = 0;
constexpr qint32 HTCLIENT = 1;
constexpr qint32 HTCAPTION = 2;

// A screen point packed into a long parameter: X in the low 16 bits, Y in the high 16 bits.
constexpr qint32 PointToLParam(int x, int y)
{
    return static_cast<qint32>((static_cast<quint32>(static_cast<quint16>(y)) << 16) | static_cast<quint16>(x));
}
constexpr int LParamX(qint32 lParam)
{
    return static_cast<qint16>(static_cast<quint32>(lParam) & 0xFFFFu);
}
constexpr int LParamY(qint32 lParam)
{
    return static_cast<qint16>(static_cast<quint32>(lParam) >> 16);
}
