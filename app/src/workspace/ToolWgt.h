#pragma once

#include "workspace/EditWgt.h"

// The "Tool" panel (plane cut, eraser and labels). For now an empty panel of
// its final size that the overlay menu opens and places.
class ToolWgt : public EditWgt {
public:
    explicit ToolWgt(QWidget* parent);
};
