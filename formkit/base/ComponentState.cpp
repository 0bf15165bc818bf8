/*
 * Copies the class registrations into tables keyed by class name; when two share a name, the later
 * one wins.
 */
#include "ComponentState.h"

namespace formkit {

ComponentState::ComponentState()
{
    for (const ClassRegistration* r : ClassRegistration::All()) {
        if (r->MakeFunction())
            components.insert(QString::fromLatin1(r->ClassName()), r->MakeFunction());
        if (r->Accessible())
            accessibles.insert(QByteArray(r->ClassName()), r->Accessible());
    }
}

} // namespace formkit
