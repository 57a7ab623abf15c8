#pragma once

#include "kit/ComboBox.h"
#include "kit/TitleDlg.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

// The dental base options: height, where the scan's opening lies and edge
// smoothing. Every show reloads the stored values; OK stores them (the
// opening's position for this run only) and accepts.
class DentalBaseOptDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit DentalBaseOptDlg(QWidget* parent = nullptr);

    QDoubleSpinBox* heightBox() { return &m_height; }
    ComboBox* holeBox() { return &m_hole; }
    QCheckBox* smoothBox() { return &m_smooth; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

public slots:
    void adjustSize();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    void updateFontSize();
    void onOk();

    QLabel m_heightLabel;
    QDoubleSpinBox m_height;
    QLabel m_holeLabel;
    ComboBox m_hole;
    QLabel m_smoothLabel;
    QCheckBox m_smooth;
    QPushButton m_ok;
    QPushButton m_cancel;
};
