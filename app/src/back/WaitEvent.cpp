/*
 * Guards one flag with a lock and wakes the waiting threads when it turns from false to true.
 */
#include "back/WaitEvent.h"

#include "back/FlagLock.h"

WaitEvent::WaitEvent(bool value) : m_flag(value) {}

bool WaitEvent::get() const
{
    FlagLock lock(m_lock, FlagLock::Read);
    return m_flag;
}

void WaitEvent::set(bool value)
{
    FlagLock lock(m_lock, FlagLock::Write);
    if (value == m_flag)
        return;
    if (value)
        m_becameTrue.wakeAll();
    m_flag = value;
}

bool WaitEvent::waitTrue(unsigned long ms) const
{
    FlagLock lock(m_lock, FlagLock::Read);
    if (m_flag)
        return true;
    // The flag is not read again after the wait; the result tells only how the wait ended.
    return lock.wait(m_becameTrue, ms);
}
