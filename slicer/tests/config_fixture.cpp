/*
 * Gives tests a complete configuration text and a field-by-field comparison of two parsed
 * configurations. The comparison covers each key that the text sets, so the two need to grow
 * together when a setting is added.
 */
#include "config_fixture.h"

// The compiler joins these literals into one string, so each setting needs its own \n or it runs
// into the next key. Names repeat between sections, such as enable, thickness and density, and
// printMode stands both at the top and under dlpBaseParam, so a line moved past a header sets
// another field. The space of 0 makes Space::doCraft return at once; a test of support spacing has
// to set another value. To be seen from other source files, this const pointer needs an earlier
// extern declaration.
const char* const k_defaultConfigText =
    "precision = 0.1\n"
    "layerHeight = 0.18\n"
    "printMode = dlpBase\n"
    "\n[fixOpenPoly]\n"
    "enable = true\nmaxGapDist = 15\nmaxGapRatio = 0.5\n"
    "\n[dimension]\n"
    "enable = false\ninnerOfs = 0\nouterOfs = 0\n"
    "\n[raft]\n"
    "enable = true\nmargin = 5\nthickness = 0.2\nsquareOutline = true\n"
    "outlineZPrecision = 0.1\nbevelEdge = false\nedgeAngle = 30\nedgeHeight = 2\n"
    "edgeThickness = 1\n"
    "\n[raftName]\n"
    "enable = true\nlineHeight = 5\nthickness = 0.2\nmaxMargin = 1\n"
    "\n[infill]\n"
    "enable = false\nhollowTouchPlat = false\ntopSolidCnt = 40\nbottomSolidCnt = 40\n"
    "shellThickness = 2\ninfillThickness = 1\ndensity = 0.2\nzPrecision = 0.1\n"
    "\n[bottomHoleInfill]\n"
    "enable = false\nlayerCnt = 10\ninfillThickness = 2\ndensity = 0.5\n"
    "\n[dieHole]\n"
    "minHoleArea = 1\nmaxEstimatedArea = 150\nminHoleAngle = 45\n"
    "\n[supportSpace]\n"
    "space = 0\ntipTopHeight = 0.6\nmaxSpaceAngle = 30\nmaxSpliceDist = 0.05\n"
    "\n[poly2img]\n"
    "sizeX = 192\nsizeY = 120\nsizeZ = 200\npixelX = 1920\npixelY = 1080\n"
    "adjustX = 100\nadjustY = 100\ngrayLevel = 256\nflipXy = false\n"
    "\n[dlpBaseParam]\n"
    "baseTime = 3\nattachLayerCnt = 4\nattachTime = 5\ngradualTimeLayerCnt = 8\n"
    "lightIntensityRatio = 1\nprintMode = 0\ncolor = red\n";

// Floating-point fields are compared exactly, with no tolerance, so a value that changes in its
// last bit on the way through text counts as different. A NaN in any of them makes a configuration
// unequal even to itself.
bool config_equal(const zrslicer::slicer_config_t& a, const zrslicer::slicer_config_t& b) {
  // In each pair of references the last letter names the side, a or b. A term that used the same
  // side twice, such as ba.density with ba.density, would hide a difference in that field.
  const auto& fa = a.fixOpenPoly;
  const auto& fb = b.fixOpenPoly;
  const auto& da = a.dimension;
  const auto& db = b.dimension;
  const auto& ra = a.raft;
  const auto& rb = b.raft;
  const auto& na = a.raftName;
  const auto& nb = b.raftName;
  const auto& ia = a.infill;
  const auto& ib = b.infill;
  const auto& ba = a.bottomHoleInfill;
  const auto& bb = b.bottomHoleInfill;
  const auto& ha = a.dieHole;
  const auto& hb = b.dieHole;
  const auto& sa = a.supportSpace;
  const auto& sb = b.supportSpace;
  const auto& pa = a.poly2img;
  const auto& pb = b.poly2img;
  const auto& la = a.dlpBaseParam;
  const auto& lb = b.dlpBaseParam;
  // A field left out of this chain can differ without any test noticing, so new settings belong
  // here too. The outer printMode and the one in dlpBaseParam are separate fields, and both are
  // compared.
  return a.precision == b.precision && a.layerHeight == b.layerHeight &&
         a.printMode == b.printMode && fa.enable == fb.enable &&
         fa.maxGapDist == fb.maxGapDist && fa.maxGapRatio == fb.maxGapRatio &&
         da.enable == db.enable && da.innerOfs == db.innerOfs && da.outerOfs == db.outerOfs &&
         ra.enable == rb.enable && ra.margin == rb.margin && ra.thickness == rb.thickness &&
         ra.squareOutline == rb.squareOutline && ra.outlineZPrecision == rb.outlineZPrecision &&
         ra.bevelEdge == rb.bevelEdge && ra.edgeAngle == rb.edgeAngle &&
         ra.edgeHeight == rb.edgeHeight && ra.edgeThickness == rb.edgeThickness &&
         na.enable == nb.enable && na.lineHeight == nb.lineHeight &&
         na.thickness == nb.thickness && na.maxMargin == nb.maxMargin &&
         ia.enable == ib.enable && ia.hollowTouchPlat == ib.hollowTouchPlat &&
         ia.topSolidCnt == ib.topSolidCnt && ia.bottomSolidCnt == ib.bottomSolidCnt &&
         ia.shellThickness == ib.shellThickness && ia.infillThickness == ib.infillThickness &&
         ia.density == ib.density && ia.zPrecision == ib.zPrecision &&
         ba.enable == bb.enable && ba.layerCnt == bb.layerCnt &&
         ba.infillThickness == bb.infillThickness && ba.density == bb.density &&
         ha.minHoleArea == hb.minHoleArea && ha.maxEstimatedArea == hb.maxEstimatedArea &&
         ha.minHoleAngle == hb.minHoleAngle && sa.space == sb.space &&
         sa.tipTopHeight == sb.tipTopHeight && sa.maxSpaceAngle == sb.maxSpaceAngle &&
         sa.maxSpliceDist == sb.maxSpliceDist && pa.sizeX == pb.sizeX && pa.sizeY == pb.sizeY &&
         pa.sizeZ == pb.sizeZ && pa.pixelX == pb.pixelX && pa.pixelY == pb.pixelY &&
         pa.adjustX == pb.adjustX && pa.adjustY == pb.adjustY && pa.grayLevel == pb.grayLevel &&
         pa.flipXy == pb.flipXy && la.baseTime == lb.baseTime &&
         la.attachLayerCnt == lb.attachLayerCnt && la.attachTime == lb.attachTime &&
         la.gradualTimeLayerCnt == lb.gradualTimeLayerCnt &&
         la.lightIntensityRatio == lb.lightIntensityRatio && la.printMode == lb.printMode &&
         la.color == lb.color;
}
