/*
 * Turns an item's grid if the new sizes fit the container, and builds the three projections that
 * the overlap test between items reads; these must be rebuilt after a successful turn.
 */
#include "packing3D/PackItem.h"

#include "Guarded.h"

namespace packing3D {

bool PackItem::rotate(ROT_AXIS axis, int angle, int containerX, int containerY, int containerZ)
{
    // Only a quarter turn swaps two sizes. The test is strict: sizeZ 100 turned about X is refused
    // at containerY 100.
    if (angle == 90 || angle == 270) {
        bool fits = true;
        switch (axis) {
        case ROT_X:
            fits = sizeZ < containerY && sizeY < containerZ;
            break;
        case ROT_Y:
            fits = sizeZ < containerX && sizeX < containerZ;
            break;
        case ROT_Z:
            fits = sizeY < containerX && sizeX < containerY;
            break;
        default:
            break;
        }
        if (!fits) {
            return false;
        }
    }
    if (!rotateGrid(axis, angle)) {
        return false;
    }
    rotAngle = angle;
    rotAxis = axis;
    // Multiplying from the left applies the new turn after the earlier ones.
    totalRotMatrix = rotMatrix * totalRotMatrix;
    blindHoleDir = rotMatrix * blindHoleDir;
    return true;
}

void PackItem::getPackItemXYZProject()
{
    runGuarded(__FILE__, __LINE__, "item projections", [&] {
        std::vector<uint8_t> xy(size_t(sizeX) * sizeY, 0);
        std::vector<uint8_t> yz(size_t(sizeY) * sizeZ, 0);
        std::vector<uint8_t> xz(size_t(sizeX) * sizeZ, 0);
        forEachSetCell([&](int x, int y, int z, int64_t) {
            xy[size_t(x) + size_t(y) * sizeX] = 1;
            yz[size_t(y) + size_t(z) * sizeY] = 1;
            xz[size_t(z) + size_t(x) * sizeZ] = 1;
        });
        // Swapped only when complete, so running out of memory keeps the old projections.
        xyProject.swap(xy);
        yzProject.swap(yz);
        xzProject.swap(xz);
    });
}

} // namespace packing3D
