#pragma once

#include "back/SupportPref.h"
#include "back/TaskEdit.h"

// Prepares the scene's models for supports when the supports mode opens.
class TaskPrepareSupport : public TaskEdit {
    Q_OBJECT
public:
    TaskPrepareSupport();
    // Also takes the scene as it is now, which the preparation reads.
    void setConfig(const SupportPref& pref);

    // What the last setConfig handed over.
    const SupportPref& pref() const { return m_pref; }

protected:
    int edit() override;

private:
    SupportPref m_pref;
};
