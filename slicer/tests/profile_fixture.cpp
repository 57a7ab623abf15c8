/*
 * Puts together the JSON text of a print profile from fixed pieces and a few caller values.
 * profile_section makes one complete section object, and profile_json wraps such strings in the
 * outer object. Values go in without escaping, so kind must hold no quotes or backslashes.
 */
#include "profile_fixture.h"

#include <sstream>

std::string profile_section(const std::string& kind, int first, int last, double layerHeight) {
  std::ostringstream s;
  s << R"({"general": {"printMode": ")" << kind << R"(", "firstLayer": )" << first
    << R"(, "lastLayer": )" << last << R"(, "layerHeight": )" << layerHeight << "},"
    << R"("projector": {"lightIntensity": 80, "baseTime": 2.5, "lightOnDelay": 0.5, "lightOffDelay": 0.25},)"
    << R"("image": {"xyAliasing": true, "zAliasing": false, "grayLevel": 16, "adjustX": 100.5, "adjustY": 99.5, "outlineOffset": -0.02},)"
    << R"("zAxis": {)";
  const char* motion = R"({"dist": 5, "accDecTime": 0.2, "speed": 3})";
  if (kind == "dlp") {
    s << R"("slowLift": )" << motion
      << R"(, "fastLift": {"dist": 6, "accDecTime": 0.3, "speed": 9},)"
      << R"("fastDrop": {"dist": 7, "accDecTime": 0.4, "speed": 8}, "slowDrop": {"dist": 1, "accDecTime": 0.1, "speed": 2})";
  } else if (kind == "fastDlp") {
    s << R"("slowLift": )" << motion;
  } else if (kind == "clip") {
    s << R"("accDecTime": 0.5, "speed": 1.5)";
  } else {
    // Every kind other than the three above lands here, and its name still goes into printMode as
    // given.
    s << R"("accDecTime": 0.5, "speed": 1.5, "backflowIntervel": 20, "backflowLiftDist": 2.5)";
  }
  // Closes the zAxis object, then the section itself.
  s << "}}";
  return s.str();
}

std::string profile_json(const std::vector<std::string>& sections) {
  std::string s = R"({"preparation": {"startLift": 10, "waitTime": 2.5}, "sections": [)";
  // The comma goes before each section but the first, so there is no trailing one, and an empty
  // list gives a valid empty array.
  for (size_t i = 0; i < sections.size(); ++i) s += (i ? ",\n" : "\n") + sections[i];
  return s + "]}";
}
