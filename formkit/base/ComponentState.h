// ComponentState.h — what the component model keeps while the toolkit runs. The application's
// toolkit object owns it, so it is made with the application and goes with it.
#pragma once

#include "Components.h"
#include "SoleInstance.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

namespace formkit {

// Current() is the state of the running toolkit; null while there is no application object.
class ComponentState : public SoleInstance<ComponentState> {
public:
    // Reads the class registrations made before main() ran.
    ComponentState();

    // The component classes form descriptions may name, by class name.
    QHash<QString, ComponentFactory> components;
    // What a screen reader is told of the objects of a class, by class name.
    QHash<QByteArray, AccessibleFactory> accessibles;
    // Shows a failure that escaped an event handler; empty: the standard error stream.
    std::function<void(const Exception&)> eventFailure;
    // How many form readings are going on (a form's creation handler may make another).
    int formReadings = 0;
};

} // namespace formkit
