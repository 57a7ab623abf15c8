#include "dialogs/SpeedTestThd.h"

#include "dialogs/OnlineCfg.h"
#include "dialogs/WebGet.h"

SpeedTestThd::SpeedTestThd(const QString& base) : m_base(base), m_testUrl(base + "hello") {}

void SpeedTestThd::run()
{
    const int limit = OnlineCfg::current().helloTimeoutMs;
    // An empty base is no server: nothing is sent.
    const bool answered = !m_base.isEmpty() && webGet(m_testUrl, -1, limit).ok;
    emit testFinished(answered ? m_base : QString());
}
