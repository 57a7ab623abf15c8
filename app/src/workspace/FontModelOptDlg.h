#pragma once

#include "kit/TitleDlg.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The label tool's options: text, character size and depth, kept in group
// "fontModel". Every show reloads the stored values, so Cancel, Escape and
// the close button simply forget the edits.
class FontModelOptDlg : public TitleDlg {
public:
    explicit FontModelOptDlg(QWidget* parent = nullptr);

    QLineEdit* contentEdit() { return &m_content; }
    QDoubleSpinBox* sizeBox() { return &m_size; }
    QDoubleSpinBox* depthBox() { return &m_depth; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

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

    QLabel m_contentLabel;
    QLineEdit m_content;
    QLabel m_sizeLabel;
    QDoubleSpinBox m_size;
    QLabel m_depthLabel;
    QDoubleSpinBox m_depth;
    QPushButton m_ok;
    QPushButton m_cancel;
};
