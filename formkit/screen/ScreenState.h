// ScreenState.h — what the screen path keeps while the toolkit runs. The application's toolkit
// object owns it, so it is made with the application and goes with it.
#pragma once

#include "SoleInstance.h"

#include <QPointer>
#include <QVarLengthArray>

class QAbstractEventDispatcher;

namespace formkit {

class Surface;

// The surfaces waiting for the end of a PresentsAtEnd (the GUI thread's only).
struct WaitingPresents {
    int holders = 0;
    bool posting = false; // an event loop ran inside the outermost holder
    // A few windows at most: kept inside, with no allocation on every tick.
    QVarLengthArray<QPointer<Surface>, 4> surfaces;
    // The dispatcher that tells when an event loop inside a holder is about to wait.
    QPointer<QAbstractEventDispatcher> watched;
};

// Current() is the state of the running toolkit; null while there is no application object.
class ScreenState : public SoleInstance<ScreenState> {
public:
    WaitingPresents waiting;
};

} // namespace formkit
