/*
 * Keeps an object's visibility, status, dirty, attach and highlight state; each setter compares
 * with the present value first and calls needUpdate or needResave only on a real change.
 */
#include "graph/Object.h"

namespace graph {

void Object::show()
{
    if (!m_visible) {
        needUpdate();
        m_visible = true;
    }
}

void Object::hide()
{
    if (m_visible) {
        needUpdate();
        m_visible = false;
    }
}

// Replaces the whole status mask, where setStatus and unsetStatus touch only the bits passed in.
void Object::resetStatus(int status)
{
    if (m_status != status) {
        m_status = status;
        needUpdate();
    }
}

void Object::setStatus(RenderStatus status)
{
    if ((m_status & status) == 0) {
        m_status |= status;
        needUpdate();
    }
}

void Object::unsetStatus(RenderStatus status)
{
    if ((m_status & status) != 0) {
        m_status &= ~static_cast<int>(status);
        needUpdate();
    }
}

// The flag goes up before needResave runs, and further calls stay silent while it is up.
void Object::setDirtyFlag()
{
    if (!m_dirty) {
        m_dirty = true;
        needResave();
    }
}

void Object::setAttachFlag(bool attach)
{
    if (m_attached != attach) {
        m_attached = attach;
        needResave();
        needUpdate();
    }
}

void Object::enableHighlight(bool enable)
{
    if (m_highlight != enable) {
        m_highlight = enable;
        needUpdate();
    }
}

} // namespace graph
