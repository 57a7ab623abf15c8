#pragma once

#include "graph/Model.h"

#include <QLabel>
#include <QString>
#include <QWidget>

// One row of the model list: the model's display name, blue while the model
// is picked or the mouse is over the row, red with the mesh's problem as its
// tooltip while the model needs repair. A release of the mouse on the row
// flips its selection and asks for it through selectionChanged; the scene's
// own pick state comes back through updateModelInfo.
class FileItemWgt : public QWidget {
    Q_OBJECT
public:
    // Shares the model for as long as the row lives. The height is 32 pixels
    // times the font scale at construction.
    explicit FileItemWgt(const graph::ModelPtr& model, QWidget* parent = nullptr);

    // The display name and pick state from the scene; emits nothing.
    void updateModelInfo();
    QString fileName() const { return m_name; }
    // What is wrong with the model's mesh; empty for a sound one.
    QString problem() const { return m_problem; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }
    const graph::ModelPtr& model() const { return m_model; }
    QLabel* label() { return &m_label; }
    // A change of the flag is shown and announced; an equal one does nothing.
    void setSelected(bool selected, bool keepOthers, QObject* origin);

signals:
    // keepOthers: the control key was held; origin: who asked (the row for a
    // click).
    void selectionChanged(bool selected, bool keepOthers, QObject* origin);

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void updateStyleSheet();

    bool m_selected = false;
    bool m_hover = false;
    graph::ModelPtr m_model;
    QString m_name;
    QString m_problem;
    QLabel m_label;
};
