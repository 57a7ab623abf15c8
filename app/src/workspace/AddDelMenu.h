#pragma once

#include "kit/ImgRdoBtn.h"

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

// The two-button "Add"/"Delete" panel that StackMenu and MakeHoleMenu share:
// the add button checked at the start, the buttons' radio exclusivity keeping
// one of them checked, texts following the language and sizes the font size.
class AddDelMenu : public QWidget {
    Q_OBJECT
public:
    ImgRdoBtn* addBtn() { return &m_addBtn; }
    ImgRdoBtn* delBtn() { return &m_delBtn; }
    QLabel* addLabel() { return &m_addLbl; }
    QLabel* delLabel() { return &m_delLbl; }

public slots:
    virtual void onBtnToggled(bool checked);
    void onFontSizeChanged(int size);

protected:
    // Label widths per font size 0, 1 and 2 (any other).
    struct LabelWidths {
        int add[3];
        int del[3];
    };
    AddDelMenu(const QKeySequence& addKey, const QKeySequence& delKey, const LabelWidths& widths);
    // The subclass's constructor calls it once it is whole.
    void finish();

    virtual void translate();
    virtual QBoxLayout* createBtnLblLayout(QWidget* btn, QLabel* label);
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();

    ImgRdoBtn m_addBtn;
    QLabel m_addLbl;
    ImgRdoBtn m_delBtn;
    QLabel m_delLbl;
    LabelWidths m_widths;
};
