#pragma once

#include "zrmesh/ProgressCallback.h"

namespace zrmesh {

// Accumulates a progress value step by step (or takes it as a fraction) and
// reports its integer part whenever that grows, never above 100; finish()
// reports 100.
class ProgressTicker {
public:
    ProgressTicker(ProgressCallback callback, void* user, double step)
        : m_callback(callback), m_user(user), m_step(step)
    {
    }

    void advance()
    {
        if (!m_callback) {
            return;
        }
        m_value += m_step;
        if (m_value >= m_next && m_last < 100) {
            int percent = m_value >= 100.0 ? 100 : static_cast<int>(m_value);
            if (percent > m_last) {
                m_last = percent;
                m_next = percent + 1;
                m_callback(percent, m_user);
            }
        }
    }

    // For progress measured directly (bytes through a file): reports
    // done / total, taken in single precision, when its percentage grows.
    void reach(double done, double total)
    {
        if (!m_callback || total <= 0.0) {
            return;
        }
        int percent = static_cast<int>(static_cast<float>(done) * 100.0f / static_cast<float>(total));
        if (percent > 100) {
            percent = 100;
        }
        if (percent > m_last) {
            m_last = percent;
            m_next = percent + 1;
            m_value = percent;
            m_callback(percent, m_user);
        }
    }

    void finish()
    {
        if (m_callback) {
            m_callback(100, m_user);
        }
    }

private:
    ProgressCallback m_callback;
    void* m_user;
    double m_step;
    double m_value = 0.0;
    double m_next = 1.0;
    int m_last = 0;
};

} // namespace zrmesh
