// ScreenState.h — what the screen path keeps while the toolkit runs. The application's toolkit
// object owns it, so it is made with the application and goes with it.
#pragma once

#include "SoleInstance.h"

#include <QPointer>
#include <QVarLengthArray>

namespace formkit {

class Surface;

// The surfaces waiting for the end of a PresentsAtEnd (the GUI thread's only).
struct WaitingPresents {
    int holders = 0;
    int level = 0; // the event loop level the outermost holder began at
    // A few windows at most: kept inside, with no allocation on every tick. A surface that goes
    // takes itself out.
    QVarLengthArray<Surface*, 4> surfaces;
    // Watches the events an event loop inside a holder delivers. Made with the application.
    QPointer<QObject> watch;
};

// Current() is the state of the running toolkit; null while there is no application object.
class ScreenState : public SoleInstance<ScreenState> {
public:
    WaitingPresents waiting;
};

} // namespace formkit
