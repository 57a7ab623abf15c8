#pragma once

#include "workspace/EditWgt.h"

class SupportExpertWgt;

// The "Support" panel (generation, deletion and the support mode). For now
// an empty panel of its final size that the overlay menu opens and places.
class SupportWgt : public EditWgt {
public:
    SupportWgt(SupportExpertWgt* expert, QWidget* parent);

private:
    SupportExpertWgt* m_expert;
};
