#include "ScreenState.h"

#include "Surface.h"

#include <QAbstractEventDispatcher>

namespace formkit {

ScreenState::ScreenState() : windowPutEnabled(qEnvironmentVariable("FORMKIT_X11_PUT") != QLatin1String("0")) {}

} // namespace formkit
