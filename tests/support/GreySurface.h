// GreySurface.h — a top-level surface of 60 x 40 painted grey, for tests of what a surface hands over.
#pragma once

#include "Pixels.h"
#include "Surface.h"

namespace formtest {

// Shown at once; its canvas is where a test's handlers draw.
struct GreySurface : formkit::SurfacePainter {
    GreySurface()
    {
        surface.SetPainter(this);
        surface.resize(60, 40);
        surface.show();
    }
    void PaintSurface(formkit::Surface& target, std::span<const QRect> area) override
    {
        target.PaintWithin(formkit::RegionOf(area), [&] {
            target.Canvas()->Brush()->SetColor(0x808080);
            target.Canvas()->FillRect(QRect(0, 0, 60, 40));
        });
    }
    // Fills a rectangle of the canvas, outside any paint.
    void Fill(const QRect& rect, TColor color)
    {
        surface.Canvas()->Brush()->SetColor(color);
        surface.Canvas()->FillRect(rect);
    }
    formkit::Surface surface{nullptr};

protected:
    // A test's own window derives from it and is never destroyed through it.
    ~GreySurface() = default;
};

} // namespace formtest
