// The bottom-hole infill on layers sliced from a mesh. The slicing stages
// report progress in this process, so these tests live with the other
// in-process slicing runs.
#include <gtest/gtest.h>

#include <vector>

#include "slice_fixtures.h"
#include "zrslicer/bottom_hole_infill.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

TEST(SliceInfill, BottomHoleOfASlicedTunnelGetsTheLatticeInTheFirstLayersOnly) {
  SliceHarness harness;
  harness.data.config.layerHeight = 0.1f;
  harness.data.config.bottomHoleInfill.enable = true;
  // A 30 mm column with a 12 mm tunnel, 3 mm high.
  harness.addMesh(tunnel_triangles(30, 12, 3));
  harness.run();
  const std::vector<PolygonParts> before = volume_outlines(harness.data, 0);
  ASSERT_EQ(before.size(), 30u);

  testing::internal::CaptureStdout();
  BottomHoleInfill().doCraft(harness.data);
  testing::internal::GetCapturedStdout();
  const std::vector<PolygonParts> after = volume_outlines(harness.data, 0);
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(after[i].size(), 1u);
    const double grown = Polygon::area(after[i][0]) - Polygon::area(before[i][0]);
    if (i < 10) {
      // Walls over about half the tunnel's 144 mm².
      EXPECT_NEAR(grown / 144e6, 0.5, 0.1);
    } else {
      EXPECT_EQ(after[i][0], before[i][0]);
    }
  }
}

}  // namespace
}  // namespace zrslicer
