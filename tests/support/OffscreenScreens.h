// OffscreenScreens.h — the monitors of the offscreen platform, for test programs that start the
// toolkit themselves.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

namespace formtest {

struct Screen {
    QString name;
    QRect geometry; // in the toolkit's global coordinates
    int dpi = 96;   // logical dots per inch: the screen's text size
};

// Writes the layout of these screens, in this order, for the offscreen platform and selects that
// platform with it (QT_QPA_PLATFORM). Call before the toolkit starts; false when the layout
// cannot be written. The layout file lasts as long as the object.
class OffscreenScreens {
public:
    bool Use(const QList<Screen>& screens);

private:
    QTemporaryDir dir_;
};

} // namespace formtest
