#include "workspace/SupportWgt.h"

SupportWgt::SupportWgt(SupportExpertWgt* expert, QWidget* parent) : EditWgt(parent), m_expert(expert)
{
    setFixedSize(200, 300);
}
