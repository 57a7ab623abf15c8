#pragma once

#include "back/TaskEdit.h"

// Lays the scene's models out on the platform.
class TaskLayout : public TaskEdit {
    Q_OBJECT
public:
    TaskLayout();
    // Also takes the scene as it is now, which the layout reads.
    void setArgs(graph::LayoutType type, float space, float offset);
    graph::LayoutType type() const { return m_type; }
    float space() const { return m_space; }
    float offset() const { return m_offset; }

protected:
    int edit() override;

private:
    graph::LayoutType m_type = graph::LAYOUT_DEFAULT;
    float m_space = 0.0f;
    float m_offset = 0.0f;
};
