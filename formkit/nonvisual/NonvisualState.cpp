/*
 * Publishes the one live instance through a file-wide pointer, which the constructor sets and the
 * destructor clears.
 */
#include "NonvisualState.h"

namespace formkit {

namespace {

NonvisualState* g_current = nullptr;

} // namespace

NonvisualState::NonvisualState()
{
    Q_ASSERT(!g_current);
    g_current = this;
}

NonvisualState::~NonvisualState()
{
    g_current = nullptr;
}

NonvisualState* NonvisualState::Current()
{
    return g_current;
}

} // namespace formkit
