#pragma once

#include "kit/ImgPushBtn.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// An image button centred above its caption (the icon bar over the view).
class ImgLabelBtn : public QWidget {
    Q_OBJECT
public:
    // The button's size and pictures as for ImgPushBtn, then the caption; no
    // parent.
    ImgLabelBtn(int w, int h, const QString& normal, const QString& pressed, const QString& hover,
                const QString& disabled, const QString& caption);

    ImgPushBtn* button() { return &m_button; }
    QLabel* label() { return &m_label; }
    // Between button and caption; 4 unless set.
    void setSpace(int space);
    // The button gets w × h; the caption and the whole widget int(w × 1.8).
    void setFixedSize(int w, int h);
    // The button only: the caption keeps its look.
    void setEnabled(bool enabled);

private:
    ImgPushBtn m_button;
    QLabel m_label;
    QVBoxLayout m_layout;
};
