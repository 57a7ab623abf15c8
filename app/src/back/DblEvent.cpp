#include "back/DblEvent.h"

#include "back/FlagLock.h"

DblEvent::DblEvent(bool value) : m_flag(value) {}

bool DblEvent::get() const
{
    FlagLock lock(m_lock, FlagLock::Read);
    return m_flag;
}

void DblEvent::set(bool value)
{
    FlagLock lock(m_lock, FlagLock::Write);
    if (value == m_flag)
        return;
    // The waiters run only once the write lock is let go, so they see the
    // value stored after the wake.
    (value ? m_becameTrue : m_becameFalse).wakeAll();
    m_flag = value;
}

void DblEvent::waitTrue(unsigned long ms) const
{
    FlagLock lock(m_lock, FlagLock::Read);
    if (!m_flag)
        lock.wait(m_becameTrue, ms);
}

void DblEvent::waitFlse(unsigned long ms) const
{
    FlagLock lock(m_lock, FlagLock::Read);
    if (m_flag)
        lock.wait(m_becameFalse, ms);
}
