#pragma once

#include "back/SupportPref.h"
#include "back/TaskEdit.h"

// Generates supports (and rafts) for the models from a support solution;
// the flag tells that the scene was prepared for supports already.
class TaskGenSupport : public TaskEdit {
    Q_OBJECT
public:
    TaskGenSupport();
    // Also takes the scene as it is now: the preparation that a generation
    // without one runs reads it.
    void setArgs(const graph::ModelPtrs& models, const SupportPref& pref, bool prepared);

    // What the last setArgs handed over.
    const SupportPref& pref() const { return m_pref; }
    bool prepared() const { return m_prepared; }

protected:
    int edit() override;

private:
    bool m_prepared = false;
    SupportPref m_pref;
};
