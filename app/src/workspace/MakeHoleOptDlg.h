#pragma once

#include "kit/TitleDlg.h"

// The drain hole options (shape, sizes, depth, direction). For now an empty
// dialog of its final size.
class MakeHoleOptDlg : public TitleDlg {
public:
    explicit MakeHoleOptDlg(QWidget* parent = nullptr);
};
