/*
 * Reopens the same protocol object, so ComMgr's m_com pointer stays valid.
 */
#include "back/ComReconnect.h"

#include "com/com.h"

ComReconnect::ComReconnect(int timeout) : m_timeout(timeout) {}

ComRet* ComReconnect::exec(com::Com* com)
{
    com->disconnect();
    return done(com->connect(m_timeout, true, false));
}
