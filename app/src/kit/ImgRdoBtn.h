#pragma once

#include <QPixmap>
#include <QRadioButton>
#include <QString>

// A radio button drawn from pictures: normal, pressed (shown while checked),
// hover and disabled, the current one scaled over the whole button. The
// whole button is the hit area, not only the indicator.
class ImgRdoBtn : public QRadioButton {
    Q_OBJECT
public:
    ImgRdoBtn(int w, int h, const QString& normal, const QString& pressed, const QString& hover,
              const QString& disabled);

    void setChecked(bool checked);
    // Disabled shows the disabled picture, or the normal one without it.
    void setEnabled(bool enabled);
    void setDisabled(bool disabled);

    // The picture drawn now, for the tests.
    const QPixmap& currentPixmap() const { return *m_current; }

public slots:
    void onToggle(bool checked);

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    const QPixmap* m_current; // one of the members below, never a copy
    QPixmap m_normal;
    QPixmap m_pressed;
    QPixmap m_hover;
    QPixmap m_disabled;
};
