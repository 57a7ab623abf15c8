/*
 * Builds the one table that ties the names in the configuration file to fields of slicer_config_t,
 * with an optional range for each. The parser walks it from top to bottom to load, to clamp and to
 * save, so an entry added here takes part in all three. Its order is also the order of the saved
 * text. The keys of one section must stay together and the keys without a section must come first,
 * since save writes a header whenever the section changes.
 */
#include "config/config_keys.h"

namespace zrslicer {

namespace {

// T is deduced from the accessor alone. ZR_FIELD returns the member in parentheses, which makes
// decltype(auto) a reference, so a float member gives a config_key_t<float>.
template <class T>
config_key_t<T> key(const char* section, const char* name, T& (*field)(slicer_config_t&)) {
  // With ranged false, clamp_field returns before it looks at the two zeros.
  return {section, name, field, false, 0.0, 0.0};
}

// The bounds are doubles whatever T is, so entries may give them as 0, 100 or 0.025. A range has
// an effect on float and int32_t fields only; clamp_field passes over the other types.
template <class T>
config_key_t<T> key(const char* section, const char* name, T& (*field)(slicer_config_t&),
                    double lo, double hi) {
  // Both bounds are allowed values: with 0.2 and 2 for the raft thickness, 0.1 becomes 0.2, 3
  // becomes 2, and 2 stays.
  return {section, name, field, true, lo, hi};
}

}  // namespace

// The unary plus turns each lambda into the plain function pointer the table holds.
#define ZR_FIELD(member) +[](slicer_config_t& c) -> decltype(auto) { return (c.member); }

// The table is built at the first call and lives until the program ends, so callers may keep the
// reference. The language makes that first build happen once even when several threads call
// together.
const std::vector<any_config_key_t>& config_keys() {
  // Each entry becomes the variant alternative of its field's type; a field of a type that
  // any_config_key_t does not list fails to compile.
  static const std::vector<any_config_key_t> keys = {
      key("", "precision", ZR_FIELD(precision), 0.01, 0.5),
      key("", "layerHeight", ZR_FIELD(layerHeight), 0.01, 0.5),
      key("", "printMode", ZR_FIELD(printMode)),

      key("fixOpenPoly", "enable", ZR_FIELD(fixOpenPoly.enable)),
      key("fixOpenPoly", "maxGapDist", ZR_FIELD(fixOpenPoly.maxGapDist), 0, 100),
      key("fixOpenPoly", "maxGapRatio", ZR_FIELD(fixOpenPoly.maxGapRatio), 0, 1),

      key("dimension", "enable", ZR_FIELD(dimension.enable)),
      key("dimension", "innerOfs", ZR_FIELD(dimension.innerOfs), -10, 10),
      key("dimension", "outerOfs", ZR_FIELD(dimension.outerOfs), -10, 10),

      key("raft", "enable", ZR_FIELD(raft.enable)),
      key("raft", "margin", ZR_FIELD(raft.margin), 0, 15),
      key("raft", "thickness", ZR_FIELD(raft.thickness), 0.2, 2),
      key("raft", "squareOutline", ZR_FIELD(raft.squareOutline)),
      key("raft", "outlineZPrecision", ZR_FIELD(raft.outlineZPrecision), 0.01, 1),
      key("raft", "bevelEdge", ZR_FIELD(raft.bevelEdge)),
      key("raft", "edgeAngle", ZR_FIELD(raft.edgeAngle), 15, 75),
      key("raft", "edgeHeight", ZR_FIELD(raft.edgeHeight), 1, 5),
      key("raft", "edgeThickness", ZR_FIELD(raft.edgeThickness), 0.5, 5),

      key("raftName", "enable", ZR_FIELD(raftName.enable)),
      // Bounded by the raft they stand on: beyond these every length of
      // the text layout overflows.
      key("raftName", "lineHeight", ZR_FIELD(raftName.lineHeight), 0.1, 15),
      key("raftName", "thickness", ZR_FIELD(raftName.thickness), 0, 5),
      key("raftName", "maxMargin", ZR_FIELD(raftName.maxMargin), 0, 15),

      key("infill", "enable", ZR_FIELD(infill.enable)),
      key("infill", "hollowTouchPlat", ZR_FIELD(infill.hollowTouchPlat)),
      key("infill", "topSolidCnt", ZR_FIELD(infill.topSolidCnt), 1, 300),
      key("infill", "bottomSolidCnt", ZR_FIELD(infill.bottomSolidCnt), 1, 300),
      key("infill", "shellThickness", ZR_FIELD(infill.shellThickness), 0.2, 10),
      key("infill", "infillThickness", ZR_FIELD(infill.infillThickness), 0.1, 5),
      key("infill", "density", ZR_FIELD(infill.density), 0, 1),
      key("infill", "zPrecision", ZR_FIELD(infill.zPrecision), 0.025, 0.25),

      key("bottomHoleInfill", "enable", ZR_FIELD(bottomHoleInfill.enable)),
      key("bottomHoleInfill", "layerCnt", ZR_FIELD(bottomHoleInfill.layerCnt), 1, 1000),
      key("bottomHoleInfill", "infillThickness", ZR_FIELD(bottomHoleInfill.infillThickness), 0.1, 10),
      key("bottomHoleInfill", "density", ZR_FIELD(bottomHoleInfill.density), 0, 1),

      key("dieHole", "minHoleArea", ZR_FIELD(dieHole.minHoleArea), 0.5, 10),
      key("dieHole", "maxEstimatedArea", ZR_FIELD(dieHole.maxEstimatedArea), 100, 300),
      key("dieHole", "minHoleAngle", ZR_FIELD(dieHole.minHoleAngle), 30, 75),

      key("supportSpace", "space", ZR_FIELD(supportSpace.space), 0, 1),
      key("supportSpace", "tipTopHeight", ZR_FIELD(supportSpace.tipTopHeight), 0, 5),
      key("supportSpace", "maxSpaceAngle", ZR_FIELD(supportSpace.maxSpaceAngle), 15, 75),
      key("supportSpace", "maxSpliceDist", ZR_FIELD(supportSpace.maxSpliceDist), 0, 0.1),

      key("poly2img", "sizeX", ZR_FIELD(poly2img.sizeX), 1, 1000),
      key("poly2img", "sizeY", ZR_FIELD(poly2img.sizeY), 1, 1000),
      key("poly2img", "sizeZ", ZR_FIELD(poly2img.sizeZ), 1, 1000),
      key("poly2img", "pixelX", ZR_FIELD(poly2img.pixelX), 256, 51200),
      key("poly2img", "pixelY", ZR_FIELD(poly2img.pixelY), 256, 51200),
      key("poly2img", "adjustX", ZR_FIELD(poly2img.adjustX), 50, 150),
      key("poly2img", "adjustY", ZR_FIELD(poly2img.adjustY), 50, 150),
      key("poly2img", "grayLevel", ZR_FIELD(poly2img.grayLevel), 2, 256),
      key("poly2img", "flipXy", ZR_FIELD(poly2img.flipXy)),

      key("dlpBaseParam", "baseTime", ZR_FIELD(dlpBaseParam.baseTime), 0.1, 655.34),
      key("dlpBaseParam", "attachLayerCnt", ZR_FIELD(dlpBaseParam.attachLayerCnt), 0, 10),
      key("dlpBaseParam", "attachTime", ZR_FIELD(dlpBaseParam.attachTime), 0.1, 655.34),
      key("dlpBaseParam", "gradualTimeLayerCnt", ZR_FIELD(dlpBaseParam.gradualTimeLayerCnt), 0, 100),
      key("dlpBaseParam", "lightIntensityRatio", ZR_FIELD(dlpBaseParam.lightIntensityRatio), 0.01, 2),
      key("dlpBaseParam", "printMode", ZR_FIELD(dlpBaseParam.printMode), 0, 10),
      key("dlpBaseParam", "color", ZR_FIELD(dlpBaseParam.color)),
  };
  // All callers share this vector; const keeps one from changing it while another walks it.
  return keys;
}

#undef ZR_FIELD

}  // namespace zrslicer
