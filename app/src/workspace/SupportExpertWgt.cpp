#include "workspace/SupportExpertWgt.h"

SupportExpertWgt::SupportExpertWgt(QWidget* parent) : OverlayWgt(parent, QColor(0, 101, 186, 102), 6)
{
    setFixedSize(260, 420);
    hide();
}
