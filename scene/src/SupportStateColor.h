#pragma once

#include "graph/ColorManager.h"

namespace graph {

// The support colours by hover and pick state.
inline const Color& supportStateColor(const ColorManager& colors, bool picked, bool hovered)
{
    if (picked && hovered) {
        return colors.pickedSupportHoverColor;
    }
    if (hovered) {
        return colors.supportHoverColor;
    }
    if (picked) {
        return colors.pickedSupportColor;
    }
    return colors.supportColor;
}

} // namespace graph
