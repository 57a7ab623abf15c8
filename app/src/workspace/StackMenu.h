#pragma once

#include "workspace/AddDelMenu.h"

// "Add"/"Delete" with Shift+A and Shift+D; switching changes only the
// buttons' own check state.
class StackMenu : public AddDelMenu {
public:
    StackMenu();
};
