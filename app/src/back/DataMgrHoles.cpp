// Platform hole layouts, generated from each platform's grid rule. Mirrors
// are made by negation, so the mirror of 0 is -0; the order is the rule's.
#include "back/DataMgr.h"

namespace {

void add(std::vector<graph::PlatHole>& holes, float x, float y, float radius)
{
    holes.push_back(graph::PlatHole{x, y, radius});
}

} // namespace

void DataMgr::initPlatHoles89(std::vector<graph::PlatHole>& holes)
{
    const float r = 4.0f;
    add(holes, 0.0f, -42.0f, r);
    add(holes, 0.0f, 42.0f, r);
    for (int j = 0; j < 2; ++j) {
        const float y = 28.0f * float(j) + 14.0f;
        for (int i = 1; i <= 2; ++i) {
            const float x = 35.0f * float(i);
            add(holes, x, y, r);
            add(holes, -x, y, r);
            add(holes, x, -y, r);
            add(holes, -x, -y, r);
        }
    }
}

// A staggered grid; all four mirrors are always appended, so the positions on
// row 0 and those with x = 0 occur twice.
void DataMgr::initPalvane6KXLHoles(std::vector<graph::PlatHole>& holes)
{
    const float r = 3.0f;
    for (int i = 0; i <= 6; ++i) {
        const float y = 13.0f * float(i);
        const float offset = i % 2 == 0 ? 15.0f : 0.0f;
        for (int j = 0; j <= 4; ++j) {
            const float x = 30.0f * float(j) + offset;
            add(holes, x, y, r);
            add(holes, -x, y, r);
            add(holes, x, -y, r);
            add(holes, -x, -y, r);
        }
    }
}

void DataMgr::initPlatHolesBriskoS(std::vector<graph::PlatHole>& holes)
{
    const float r = 2.5f;
    for (int i = 0; i < 2; ++i) {
        const float y = 22.0f * float(i) + 11.0f;
        for (int j = 0; j < 4; ++j) {
            const float x = 22.0f * float(j);
            add(holes, x, y, r);
            add(holes, x, -y, r);
            if (x != 0.0f) {
                add(holes, -x, y, r);
                add(holes, -x, -y, r);
            }
        }
    }
}

void DataMgr::initR5164KHoles(std::vector<graph::PlatHole>& holes)
{
    const float r = 2.5f;
    for (int i = 0; i <= 4; ++i) {
        const float y = 20.0f * float(i);
        for (int j = 0; j <= 6; ++j) {
            const float x = 22.0f * float(j);
            add(holes, x, y, r);
            if (y != 0.0f)
                add(holes, x, -y, r);
            if (x != 0.0f)
                add(holes, -x, y, r);
            if (x != 0.0f && y != 0.0f)
                add(holes, -x, -y, r);
        }
    }
}

void DataMgr::initR3384KHoles(std::vector<graph::PlatHole>& holes)
{
    const float r = 2.5f;
    for (int i = 0; i <= 3; ++i) {
        const float y = 15.0f * float(i) + 7.5f;
        for (int j = 0; j <= 5; ++j) {
            const float x = 16.5f * float(j) + 8.25f;
            add(holes, x, y, r);
            add(holes, x, -y, r);
            add(holes, -x, y, r);
            add(holes, -x, -y, r);
        }
    }
}

// Two grids; the second sits at the centres of the squares of the first.
void DataMgr::initPalvanePlatHoles(std::vector<graph::PlatHole>& holes)
{
    const float r = 2.0f;
    for (int i = 0; i <= 14; ++i)
        for (int j = 0; j <= 8; ++j)
            add(holes, 140.0f - 20.0f * float(i), 80.0f - 20.0f * float(j), r);
    for (int i = 0; i <= 13; ++i)
        for (int j = 0; j <= 7; ++j)
            add(holes, 130.0f - 20.0f * float(i), 70.0f - 20.0f * float(j), r);
}
