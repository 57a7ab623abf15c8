#pragma once

#include <QPixmap>
#include <QRadioButton>
#include <QRect>
#include <QString>

// A picture radio button that also folds out: a click turns its expanded
// state over, and it counts as checked while expanded. Only the hit
// rectangle (from the top-left corner) takes clicks.
class ImgExpandBtn : public QRadioButton {
    Q_OBJECT
public:
    ImgExpandBtn(int w, int h, int hitW, int hitH, const QString& normal, const QString& hover,
                 const QString& expandedPic, const QString& disabled);

    void setChecked(bool state);
    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    // Height first, then width; the corner stays.
    void setHitSize(int height, int width);

    bool isExpanded() const { return m_expanded; }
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
    bool m_expanded = false;
    bool m_hover = false;
    QRect m_hitRect;
    const QPixmap* m_current;
    QPixmap m_normal;
    QPixmap m_hoverPic;
    QPixmap m_expandedPic;
    QPixmap m_disabled;
};
