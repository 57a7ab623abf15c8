#pragma once

#include "kit/ComboBox.h"
#include "kit/TitleDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

// The general preferences: language, font size, the update check after
// start, the maximised start, the automatic layout of loaded models and the
// repair hints. The controls read the settings once, when the dialog is
// built; OK stores all six (group "general_"), and a changed language or
// font size takes effect at once. Cancel stores nothing, and the next
// opening shows the unsaved choices. Run with exec().
class PrefDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit PrefDlg(QWidget* parent = nullptr);

    QTabWidget* tabs() { return &m_tabs; }
    ComboBox* languageCmb() { return &m_language; }
    ComboBox* fontSizeCmb() { return &m_fontSize; }
    ComboBox* autoUpdateCmb() { return &m_autoUpdate; }
    ComboBox* maximizedCmb() { return &m_maximized; }
    ComboBox* autoLayoutCmb() { return &m_autoLayout; }
    ComboBox* repairHintsCmb() { return &m_repairHints; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

public slots:
    void adjustSize();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    void updateFontSize();
    void onOk();

    QTabWidget m_tabs;
    QWidget m_generalPage;
    QWidget m_printPage;
    QLabel m_languageLbl;
    QLabel m_fontSizeLbl;
    QLabel m_autoUpdateLbl;
    QLabel m_maximizedLbl;
    QLabel m_autoLayoutLbl;
    QLabel m_repairHintsLbl;
    ComboBox m_language;
    ComboBox m_fontSize;
    ComboBox m_autoUpdate;
    ComboBox m_maximized;
    ComboBox m_autoLayout;
    ComboBox m_repairHints;
    QPushButton m_ok;
    QPushButton m_cancel;
};
