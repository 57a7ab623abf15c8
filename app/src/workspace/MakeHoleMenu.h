#pragma once

#include "workspace/AddDelMenu.h"

// Switches the drain-hole tool between adding (A) and deleting (D) holes.
class MakeHoleMenu : public AddDelMenu {
public:
    MakeHoleMenu();

    void onBtnToggled(bool checked) override;

protected:
    void translate() override;
    QBoxLayout* createBtnLblLayout(QWidget* btn, QLabel* label) override;
};
