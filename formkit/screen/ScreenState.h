// ScreenState.h — what the screen path keeps while the toolkit runs. The application's toolkit
// object owns it, so it is made with the application and goes with it.
#pragma once

#include "SoleInstance.h"

#include <QHash>
#include <QPointer>
#include <QVarLengthArray>

class QAbstractEventDispatcher;
struct xcb_connection_t;

namespace formkit {

class Surface;

// What was found out about a window, once. It says whether the window takes the pixels as they are.
// It holds the graphics context of its screen's depth-24 drawables to put them with.
struct WindowFacts {
    bool usable = false;
    quint32 gc = 0;
};

// What PutOnWindow knows of the application's X11 connection and its windows. The window last put
// to is looked up first, since a clock puts to one window all day.
struct KnownWindows {
    bool asked = false;
    xcb_connection_t* connection = nullptr;
    QHash<quint32, WindowFacts> windows;
    QHash<quint32, quint32> contexts; // by root
    quint32 lastWindow = 0;
    WindowFacts lastFacts;
};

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
    ScreenState();

    WaitingPresents waiting;
    KnownWindows known;
    // Whether PutOnWindow puts. A developer sets FORMKIT_X11_PUT to "0" to compare with the
    // toolkit's flush.
    bool windowPutEnabled;
};

} // namespace formkit
