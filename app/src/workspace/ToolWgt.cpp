#include "workspace/ToolWgt.h"

ToolWgt::ToolWgt(QWidget* parent) : EditWgt(parent) { setFixedSize(200, 260); }
