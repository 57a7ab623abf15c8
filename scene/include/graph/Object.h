#pragma once

#include "graph/GraphTypes.h"

namespace graph {

// Base of everything that lives in the scene. Every setter compares first, so
// the hooks needUpdate (redraw, derived state) and needResave (unsaved
// changes) run once per real change.
class Object {
public:
    Object() = default;
    // A copy starts afresh: visible, clean, unattached, highlight on, no status.
    Object(const Object&) {}
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    virtual bool isVisible() const { return m_visible; }
    // The hook runs before the flag changes, so it still sees the old value.
    virtual void show();
    virtual void hide();

    virtual int status() const { return m_status; }
    virtual void resetStatus(int status);
    virtual void setStatus(RenderStatus status);
    virtual void unsetStatus(RenderStatus status);
    virtual bool isPicked() const { return (m_status & RENDER_STATUS_PICKED) != 0; }
    virtual bool isHovered() const { return (m_status & RENDER_STATUS_HOVERED) != 0; }

    virtual bool isDirty() const { return m_dirty; }
    // Silent: the scene lowers every flag when the project is saved.
    virtual void clearDirtyFlag() { m_dirty = false; }
    virtual void setDirtyFlag();

    virtual bool isAttached() const { return m_attached; }
    virtual void setAttachFlag(bool attach);

    virtual void enableHighlight(bool enable);
    virtual bool isHighlightEnabled() const { return m_highlight; }

    virtual void needUpdate() {}
    virtual void needResave() {}

private:
    bool m_visible = true;
    bool m_dirty = false;
    bool m_attached = false;
    bool m_highlight = true;
    int m_status = RENDER_STATUS_NONE;
};

} // namespace graph
