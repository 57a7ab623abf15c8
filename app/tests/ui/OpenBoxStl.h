#pragma once

#include <QByteArray>

// A binary STL of a 10 mm box with its top left open (one hole of four
// edges), its lowest corner at the given point.
inline QByteArray openBoxStl(float x = 0, float y = 0, float z = 0)
{
    const float v[8][3] = {{x, y, z},          {x + 10, y, z},          {x, y + 10, z},          {x + 10, y + 10, z},
                           {x, y, z + 10},     {x + 10, y, z + 10},     {x, y + 10, z + 10},     {x + 10, y + 10, z + 10}};
    const int faces[10][3] = {{0, 2, 3}, {0, 3, 1}, {0, 1, 5}, {0, 5, 4}, {2, 6, 7},
                              {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    QByteArray bytes(80, ' ');
    const quint32 count = 10;
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& f : faces) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (int k : f)
            bytes.append(reinterpret_cast<const char*>(v[k]), 12);
        bytes.append(2, '\0');
    }
    return bytes;
}
