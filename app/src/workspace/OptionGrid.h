#pragma once

#include <initializer_list>
#include <utility>

class QBoxLayout;
class QPushButton;
class QWidget;

// The small option dialogs' body: a grid of label and field rows (vertical
// spacing 8, horizontal 20) over a centred OK and Cancel row, in margins of
// 20, 16, 20, 20 with 20 between them.
void layoutOptionRows(QBoxLayout* main, std::initializer_list<std::pair<QWidget*, QWidget*>> rows, QPushButton* ok,
                      QPushButton* cancel, int buttonSpacing);
