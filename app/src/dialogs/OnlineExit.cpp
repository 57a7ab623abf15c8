/*
 * Holds one exit flag for the process; the atomic exchange lets only the first of several callers
 * emit requested().
 */
#include "dialogs/OnlineExit.h"

#include "back/Singleton.h"

OnlineExit* OnlineExit::instance()
{
    return Singleton<OnlineExit>::instance();
}

void OnlineExit::request()
{
    OnlineExit* self = instance();
    if (!self->m_requested.exchange(true))
        emit self->requested();
}

bool OnlineExit::isRequested()
{
    return instance()->m_requested.load();
}
