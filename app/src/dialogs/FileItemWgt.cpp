/*
 * Draws a model's row and keeps a local copy of its pick state. The state changes in two ways:
 * updateModelInfo copies it silently from the scene, while setSelected and a mouse release change
 * it here and announce it through selectionChanged. Each change also renews the text colour and
 * repaints the background, which have to match.
 */
#include "dialogs/FileItemWgt.h"

#include "back/GraphMgr.h"
#include "back/RepairTexts.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

FileItemWgt::FileItemWgt(const graph::ModelPtr& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_label);
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    setFixedHeight(int(32 * s));
    updateModelInfo();
}

void FileItemWgt::updateModelInfo()
{
    // Writes straight into m_name and m_selected, so a refresh from the scene sends no
    // selectionChanged back.
    Singleton<GraphMgr>::instance()->getModelInfo(m_model, m_name, m_selected);
    m_label.setText(m_name);
    m_problem = RepairTexts::problem(m_model);
    setToolTip(m_problem);
    updateStyleSheet();
    update();
}

void FileItemWgt::setSelected(bool selected, bool keepOthers, QObject* origin)
{
    // Stops an update that brings nothing new from being announced again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateStyleSheet();
    emit selectionChanged(selected, keepOthers, origin);
    update();
}

void FileItemWgt::updateStyleSheet()
{
    // The blue background takes precedence: a faulty model's name is white while picked or hovered
    // and red only otherwise.
    if (m_selected || m_hover)
        setStyleSheet("QLabel { color: white;}");
    else
        setStyleSheet(m_problem.isEmpty() ? "QLabel { color: black;}" : "QLabel { color: #d0021b;}");
}

void FileItemWgt::enterEvent(QEvent* e)
{
    m_hover = true;
    updateStyleSheet();
    update();
    QWidget::enterEvent(e);
}

void FileItemWgt::leaveEvent(QEvent* e)
{
    m_hover = false;
    updateStyleSheet();
    update();
    QWidget::leaveEvent(e);
}

void FileItemWgt::mousePressEvent(QMouseEvent* e) { QWidget::mousePressEvent(e); }

void FileItemWgt::mouseReleaseEvent(QMouseEvent* e)
{
    // Flips the flag directly, so each release is announced, with the row itself as origin.
    m_selected = !m_selected;
    updateStyleSheet();
    emit selectionChanged(m_selected, e->modifiers().testFlag(Qt::ControlModifier), this);
    update();
    QWidget::mouseReleaseEvent(e);
}

void FileItemWgt::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // The condition must match the one in updateStyleSheet, or white text could land on white.
    painter.fillRect(rect(), m_hover || m_selected ? QColor("#00a3ec") : QColor(Qt::white));
    painter.end();
    QWidget::paintEvent(e);
}
