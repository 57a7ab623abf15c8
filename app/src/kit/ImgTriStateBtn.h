#pragma once

#include <QPixmap>
#include <QRadioButton>
#include <QRect>
#include <QString>

// A three-state picture button: unchecked; checked and folded in; checked
// and folded out. A click on an unchecked button checks and folds it out, on
// a checked one folds it in or out; being unchecked (by a sibling, say)
// folds it in. It keeps its checked state in a flag of its own, apart from
// the radio button's.
class ImgTriStateBtn : public QRadioButton {
    Q_OBJECT
public:
    ImgTriStateBtn(int w, int h, int hitW, int hitH, const QString& normal, const QString& checked,
                   const QString& hover, const QString& checkedExpanded, const QString& disabled);

    // Stores the state and emits toggled, which leaves the radio button's
    // own check state alone.
    void setChecked(bool state);
    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    void updateExpandPix();
    // Stores the expanded flag without a signal.
    void setExpaned(bool state);
    // Height first, then width; the corner stays.
    void setHitSize(int height, int width);

    bool checkedFlag() const { return m_checked; }
    bool isExpanded() const { return m_expanded; }
    bool enabledFlag() const { return m_enabled; }
    const QRect& hitRect() const { return m_hitRect; }
    const QPixmap& currentPixmap() const { return *m_current; }

signals:
    void expanded(bool state);

public slots:
    void onClick();
    void onToggle(bool checked);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void applyPicture();

    // Set from the start, so a new button takes clicks before anyone enables it.
    bool m_enabled = true;
    bool m_checked = false;
    bool m_expanded = false;
    bool m_hover = false;
    QRect m_hitRect;
    const QPixmap* m_current;
    QPixmap m_normal;
    QPixmap m_checkedPic;
    QPixmap m_hoverPic;
    QPixmap m_checkedExpanded;
    QPixmap m_disabled;
};
