// PixelDpi.h — a toolkit control drawn at the sizes it has at 96 dpi, whatever text size the
// desktop sets. The forms give their controls' bounds and fonts in pixels. A form made for another
// text size scales those itself.
#pragma once

#include <QPaintDevice>

namespace formkit {

// The style sizes check marks, frames and margins by the dpi of the widget's font. The widget gives
// its font its own dpi. At 96 they keep the size the form's pixels were laid out for.
template <class Widget>
class AtPixelDpi : public Widget {
public:
    using Widget::Widget;

protected:
    int metric(QPaintDevice::PaintDeviceMetric metric) const override
    {
        if (metric == QPaintDevice::PdmDpiX || metric == QPaintDevice::PdmDpiY)
            return kPixelDpi;
        return Widget::metric(metric);
    }

private:
    static constexpr int kPixelDpi = 96;
};

} // namespace formkit
