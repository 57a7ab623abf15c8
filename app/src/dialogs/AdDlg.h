#pragma once

#include "dialogs/AdInfo.h"
#include "kit/ImgPushBtn.h"

#include <QCheckBox>
#include <QDialog>
#include <QPixmap>

// The advertisement: its picture over the whole frameless dialog, a close
// button in the top right corner and "Don't show this message again" at the
// bottom right. A click on the picture opens the advertised link (web
// addresses only) and leaves the dialog open.
class AdDlg : public QDialog {
    Q_OBJECT
public:
    explicit AdDlg(QWidget* parent);

    // Shows the advertisement modally when it can be shown (an id, not
    // suppressed, in its period, a link other than "none" and a picture for
    // the UI language); true when it was shown and has been closed.
    bool exec(const AdInfo& info);

    QString link() const { return m_link; }
    const QPixmap& picture() const { return m_img; }
    ImgPushBtn* closeButton() { return &m_closeBtn; }
    QCheckBox* checkBox() { return &m_checkBox; }

    void translate();
    void onDisableChanged(int state);
    void onFontSizeChanged(int size);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void setupLayout();

    QString m_link;
    QPixmap m_img;
    ImgPushBtn m_closeBtn;
    QCheckBox m_checkBox;
    AdInfo m_adInfo;
};
