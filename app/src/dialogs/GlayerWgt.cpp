/*
 * Shows the number of layers and keeps a slider and a number field on the same layer.
 * Construction, a loaded slice file, translate() and a language change all run onGCodeLoaded,
 * which takes the count from GraphMgr. Both controls report to onLayerChanged, which tells them
 * apart by sender().
 */
#include "dialogs/GlayerWgt.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>
#include <QVBoxLayout>

GlayerWgt::GlayerWgt()
{
    // The order matters: the first values are set before the signals are connected, and the font
    // step comes last because it measures the finished layout.
    m_field.setValidator(&m_validator);
    onGCodeLoaded();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void GlayerWgt::translate() { onGCodeLoaded(); }

void GlayerWgt::setupLayout()
{
    m_caption.setWordWrap(true);
    m_caption.setAlignment(Qt::AlignCenter);
    m_field.setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(&m_caption), static_cast<QWidget*>(&m_slider),
                       static_cast<QWidget*>(&m_field)})
        layout->addLayout(Utils::newCenterWgtsLayout(w, QBoxLayout::LeftToRight));
}

void GlayerWgt::connectEvent()
{
    connect(&m_slider, &QSlider::valueChanged, this, &GlayerWgt::onLayerChanged);
    connect(&m_field, &QLineEdit::editingFinished, this, &GlayerWgt::onLayerChanged);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::gcodeLoaded, this, &GlayerWgt::onGCodeLoaded);
}

void GlayerWgt::onGCodeLoaded()
{
    const int n = Singleton<GraphMgr>::instance()->getGcodeLayerCnt();
    m_validator.setRange(1, n);
    m_caption.setText(QString("%1\n%2").arg(n).arg(tr("Layers")));
    // With 250 layers the slider runs from 1 to 250 and stands at 250. With a count of 0, QSlider
    // raises the maximum to the minimum, leaving 1 as its one value.
    m_slider.setRange(1, n);
    m_slider.setValue(n);
    // Also when the value did not move (no preview: the one value 1).
    m_field.setText(QString::number(m_slider.value()));
}

void GlayerWgt::onLayerChanged()
{
    if (sender() == &m_slider) {
        m_field.setText(QString::number(m_slider.value()));
        return;
    }
    // Blocked so the slider's echo does not rewrite what was typed.
    const bool was = m_slider.blockSignals(true);
    // Text that is no number converts to 0, and the slider bounds that to its minimum.
    m_slider.setValue(m_field.text().toInt(nullptr, 10));
    m_slider.blockSignals(was);
}

void GlayerWgt::onFontSizeChanged(int size)
{
    static const int captionWidth[] = {60, 90, 120};
    static const int fieldWidth[] = {40, 60, 80};
    // Sizes other than 0 and 1 use the last entry, so the index stays inside both tables.
    const int i = size == 0 || size == 1 ? size : 2;
    m_caption.setMaximumWidth(captionWidth[i]);
    m_field.setFixedWidth(fieldWidth[i]);
    // Must follow the two widths above, since the size hint is computed from them.
    setFixedWidth(sizeHint().width());
}

void GlayerWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        onGCodeLoaded();
    QWidget::changeEvent(e);
}
