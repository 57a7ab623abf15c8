/*
 * Builds the shared body of the option dialogs and appends it to the caller's layout, so whatever
 * that layout already holds stays above the rows.
 */
#include "workspace/OptionGrid.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPushButton>

void layoutOptionRows(QBoxLayout* main, std::initializer_list<std::pair<QWidget*, QWidget*>> rows, QPushButton* ok,
                      QPushButton* cancel, int buttonSpacing)
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(20);
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(row.first, r, 0);
        grid->addWidget(row.second, r, 1);
        ++r;
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    // This stretch and the one after Cancel share the spare width equally, which keeps the pair
    // centred.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    main->setContentsMargins(20, 16, 20, 20);
    main->setSpacing(20);
    main->addLayout(grid);
    main->addLayout(buttons);
}
