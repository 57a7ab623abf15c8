#include "workspace/StatusBar.h"

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }
