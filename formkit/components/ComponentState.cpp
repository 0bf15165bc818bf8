/*
 * Copies every registered class's maker and accessible factory, where it has one, into tables
 * keyed by class name, and publishes the one live instance through Current(), which gives null
 * before and after its lifetime.
 */
#include "ComponentState.h"

namespace formkit {

namespace {

ComponentState* g_current = nullptr;

} // namespace

ComponentState::ComponentState()
{
    Q_ASSERT(!g_current);
    g_current = this;
    for (const ClassRegistration* r : ClassRegistration::All()) {
        if (r->MakeFunction())
            components.insert(QString::fromLatin1(r->ClassName()), r->MakeFunction());
        if (r->Accessible())
            accessibles.insert(QByteArray(r->ClassName()), r->Accessible());
    }
}

ComponentState::~ComponentState()
{
    g_current = nullptr;
}

ComponentState* ComponentState::Current()
{
    return g_current;
}

} // namespace formkit
