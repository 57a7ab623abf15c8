/*
 * Checks how VarLHeightMgr stores its entries, tests a height against a limit and picks a colour
 * for an index. The table and its flags are static, so they outlive a test; the storing test
 * therefore empties the table both before and after its work.
 */
#include "back/VarLHeightMgr.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Entries = QVector<VarLHeightMgr::Entry>;

} // namespace

// Stored in double, read in single precision; the answer tells whether the
// number of entries changed, not the values.
TEST(VarLHeightMgr, StoresEntries)
{
    // The result is not checked here, because it depends on how many entries were there before.
    VarLHeightMgr::setZLayerHeights({});
    EXPECT_FALSE(VarLHeightMgr::s_isEdited);
    EXPECT_EQ(VarLHeightMgr::s_baseLayerHeight, 0.18);

    const Entries first = {{0.0f, 0.05f}, {2.5f, 0.1f}, {10.25f, 0.025f}};
    EXPECT_TRUE(VarLHeightMgr::setZLayerHeights(first));
    // Filled with a stray entry to show that reading replaces the list.
    Entries read = {{9.0f, 9.0f}};
    VarLHeightMgr::getZLayerHeights(read);
    EXPECT_EQ(read, first);
    // Widening keeps the float's rounding, so the stored value differs slightly from the double
    // 0.1, yet converts back to exactly the same float.
    EXPECT_EQ(VarLHeightMgr::s_zHeights[1][1], double(0.1f)) << "kept as given, widened";

    const Entries second = {{1.0f, 0.2f}, {3.0f, 0.15f}, {7.0f, 0.05f}};
    EXPECT_FALSE(VarLHeightMgr::setZLayerHeights(second)) << "three entries again";
    VarLHeightMgr::getZLayerHeights(read);
    EXPECT_EQ(read, second) << "the values are replaced all the same";

    EXPECT_TRUE(VarLHeightMgr::setZLayerHeights({{4.0f, 0.1f}}));
    VarLHeightMgr::getZLayerHeights(read);
    EXPECT_EQ(read, (Entries{{4.0f, 0.1f}}));
    EXPECT_TRUE(VarLHeightMgr::setZLayerHeights({}));
    VarLHeightMgr::getZLayerHeights(read);
    EXPECT_TRUE(read.isEmpty());
    EXPECT_FALSE(VarLHeightMgr::s_isEdited);
}

TEST(VarLHeightMgr, OverRangeAndColours)
{
    // The limit has a small absolute tolerance: 0.004 above is accepted and 0.006 is not, equally
    // at 10 and at 1.
    const struct {
        float z;
        float top;
        bool over;
    } heights[] = {{10.004f, 10.0f, false}, {10.006f, 10.0f, true}, {10.0f, 10.0f, false},
                   {1.004f, 1.0f, false},   {1.006f, 1.0f, true},   {-0.5f, 0.0f, false}};
    for (const auto& h : heights)
        EXPECT_EQ(VarLHeightMgr::isZOverRange(h.z, h.top), h.over) << h.z << " over " << h.top;

    // Eleven colours for indexes 0 to 10, which is why the loop includes 10.
    const int scale[11][3] = {{180, 0, 0},    {140, 20, 0},   {205, 44, 0},   {251, 85, 4},
                              {246, 151, 24}, {220, 203, 39}, {179, 236, 80}, {104, 248, 146},
                              {66, 227, 190}, {35, 196, 225}, {14, 117, 254}};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(VarLHeightMgr::getLayerHeightColor(i), QColor(scale[i][0], scale[i][1], scale[i][2], 255)) << i;
    EXPECT_EQ(VarLHeightMgr::getLayerHeightColor(-1), QColor(180, 0, 0)) << "an index off the scale: its end";
    EXPECT_EQ(VarLHeightMgr::getLayerHeightColor(11), QColor(14, 117, 254));
}
