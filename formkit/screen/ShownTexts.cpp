#include "ShownTexts.h"

#include "Pixels.h"
#include "Surface.h"

namespace formkit {

ShownTexts::ShownTexts(Surface* surface) : QObject(surface), surface_(surface) {}

void ShownTexts::Drawn(const QRect& cell, const QString& text)
{
    // A text drawn over another, with or without a background, leaves no readable text there.
    // The same text drawn again in its place (a clock's every tick) changes nothing. The texts kept
    // never overlap, so that text is the only one under its cell.
    const Text drawn{cell, text};
    if (texts_.contains(drawn))
        return;
    const auto under = [&](const Text& other) { return other.cell.intersects(cell); };
    if (texts_.removeIf(under) == 0 && text.isEmpty())
        return;
    if (!text.isEmpty())
        texts_.append(drawn);
    emit Changed();
}

void ShownTexts::Erased(const QRegion& clip, const QRect& rect)
{
    // Most fills lie beside every text: the bounds tell, with no region asked.
    const QRect within = clip.boundingRect() & rect;
    if (texts_.removeIf([&](const Text& t) { return Meet(t.cell, within) && clip.intersects(t.cell & rect); }) > 0)
        emit Changed();
}

} // namespace formkit
