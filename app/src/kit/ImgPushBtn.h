#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

// A button drawn from one picture per state: normal, pressed, hover and
// disabled, each scaled over the whole button. A picture whose path is empty
// or names nothing is null and draws nothing. A checked checkable button
// shows its pressed picture until the mouse is over it.
class ImgPushBtn : public QAbstractButton {
    Q_OBJECT
public:
    // Fixed size w × h; no parent (a layout adopts it).
    ImgPushBtn(int w, int h, const QString& normal, const QString& pressed, const QString& hover,
               const QString& disabled);

    // Enabling shows the normal picture, disabling the disabled one (the
    // normal one when there is none). The picture also follows a change of
    // the enabled state made another way (through a parent, for example).
    void setEnabled(bool enabled);
    void setDisabled(bool disabled);
    // New pictures for the four states; the state shown stays.
    void resetImage(const QString& normal, const QString& pressed, const QString& hover, const QString& disabled);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

    // For buttons that draw by rules of their own.
    const QPixmap& currentPicture() const { return *m_current; }
    const QPixmap& pressedPicture() const { return m_pressed; }

private:
    void showPicture(const QPixmap& picture);
    const QPixmap& disabledOrNormal() const;

    QPixmap m_normal;
    QPixmap m_pressed;
    QPixmap m_hover;
    QPixmap m_disabled;
    const QPixmap* m_current = &m_normal; // one of the four, never a copy
};
