#include "ScreenFit.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <limits>

namespace formkit {

namespace {

// The frame moved along one axis into [start, start + length), the low edge first if it is longer.
int FitAxis(int position, int size, int start, int length)
{
    return qMax(start, qMin(position, start + length - size));
}

} // namespace

QRect FitIntoAreas(const QRect& frame, const QList<QRect>& areas)
{
    // A frame across two screens that side by side hold it whole stays where it is.
    QRegion covered;
    for (const QRect& area : areas)
        covered += area;
    if (QRegion(frame).subtracted(covered).isEmpty())
        return frame;
    QRect best = frame;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& area : areas) {
        if (area.isEmpty())
            continue;
        const QPoint corner(FitAxis(frame.x(), frame.width(), area.x(), area.width()),
                            FitAxis(frame.y(), frame.height(), area.y(), area.height()));
        const QPoint move = corner - frame.topLeft();
        const qint64 distance = qint64(move.x()) * move.x() + qint64(move.y()) * move.y();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = QRect(corner, frame.size());
        }
    }
    return best;
}

QList<QRect> ScreenWorkAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace formkit
