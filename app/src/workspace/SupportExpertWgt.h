#pragma once

#include "workspace/OverlayWgt.h"

// The expert support settings beside the support panel. For now an empty
// panel of its final size, hidden.
class SupportExpertWgt : public OverlayWgt {
public:
    explicit SupportExpertWgt(QWidget* parent);
};
