/*
 * Rounds the menu's lower corners with a mask rebuilt at each resize.
 */
#include "kit/Menu.h"

#include "kit/RoundedMask.h"

Menu::Menu(QWidget* parent) : QMenu(parent) {}

Menu::Menu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void Menu::resizeEvent(QResizeEvent*) { setMask(lowerRoundedMask(size(), 5, 5)); }
