/*
 * Construction publishes the one live ScreenState to Current(); destruction withdraws it.
 */
#include "ScreenState.h"

#include "Surface.h"

#include <QAbstractEventDispatcher>

namespace formkit {

namespace {

ScreenState* g_current = nullptr;

} // namespace

ScreenState::ScreenState()
{
    Q_ASSERT(!g_current);
    g_current = this;
}

ScreenState::~ScreenState()
{
    // A Surface destroyed later finds null and skips the waiting list.
    g_current = nullptr;
}

ScreenState* ScreenState::Current()
{
    return g_current;
}

} // namespace formkit
