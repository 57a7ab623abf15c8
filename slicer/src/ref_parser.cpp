/*
 * Reads a print profile from JSON into ref_config_t and writes one back. load takes the whole file
 * into memory, checks its nesting, parses it with the Boost property tree, converts the fields and
 * lets sort_sections order the sections and check their layer ranges. The text of
 * general.printMode selects the concrete section type on reading, and the stored mode selects the
 * cast on saving. Bad input throws, and by then ref may already be partly filled.
 */
#include "zrslicer/ref_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace zrslicer {

namespace {

using boost::property_tree::ptree;

// The largest platform, mm: no length of a profile reaches beyond it.
constexpr double k_maxLength = 1000.0;
// Deeper JSON overflows the stack of the property-tree reader; a profile
// needs five levels.
constexpr int k_maxNesting = 64;

// Refuses text nested deeper than k_maxNesting before it is parsed.
void check_nesting(const std::string& text) {
  // Counts open brackets outside strings: 64 levels pass and the 65th throws. Mismatched brackets
  // are left for read_json to report.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the string and brackets
      // after it are still taken as text.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > k_maxNesting) throw std::runtime_error("ref file nested too deeply.");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

// A JSON number, read without regard to the locale.
double get_double(const ptree& tree, const std::string& path) {
  // Throws when the path is missing. The property tree keeps values as text without their JSON
  // type, so a quoted number reads like a bare one.
  const std::string text = tree.get<std::string>(path);
  const char* end = text.data() + text.size();
  double v = 0.0;
  const auto r = std::from_chars(text.data(), end, v);
  // The whole text must be consumed, so 12abc is refused. from_chars also accepts inf and nan,
  // hence the finite check.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    throw boost::property_tree::ptree_bad_data(
        "conversion of data to type \"double\" failed: " + path, text);
  return v;
}

// JSON numbers truncated toward zero; values no 32-bit integer can hold are
// refused rather than converted to garbage.
int32_t get_int(const ptree& tree, const std::string& path) {
  // The limits are one wider than the type and exclusive, because truncation comes afterwards:
  // 2147483647.9 is accepted and becomes 2147483647, while 2147483648 is refused.
  const double v = get_double(tree, path);
  if (!std::isfinite(v) || v <= double(std::numeric_limits<int32_t>::min()) - 1.0 ||
      v >= double(std::numeric_limits<int32_t>::max()) + 1.0) {
    throw boost::property_tree::ptree_bad_data(
        "conversion of data to type \"int\" failed: " + path, tree.get<std::string>(path));
  }
  return static_cast<int32_t>(v);
}

template <class T>
T clamp_to(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

void get_preparation(const ptree& tree, ref_preparation_t& prep) {
  prep.startLift = get_double(tree, "startLift");
  prep.waitTime = get_double(tree, "waitTime");
}

void get_general(const ptree& tree, ref_general_t& general) {
  // Only converted here; whether the ranges of neighbouring sections meet is checked in
  // sort_sections once all of them are read.
  general.firstLayer = get_int(tree, "firstLayer");
  general.lastLayer = get_int(tree, "lastLayer");
  general.layerHeight = get_double(tree, "layerHeight");
  // Layers of no or negative thickness would stack the print on itself;
  // none is thicker than the tallest build volume.
  if (!(general.layerHeight > 0.0 && general.layerHeight <= k_maxLength))
    throw std::runtime_error("invalid ref section layer height.");
}

void get_projector(const ptree& tree, ref_projector_t& projector) {
  projector.lightIntensity = get_double(tree, "lightIntensity");
  projector.baseTime = get_double(tree, "baseTime");
  projector.lightOnDelay = get_double(tree, "lightOnDelay");
  projector.lightOffDelay = get_double(tree, "lightOffDelay");
}

void get_image(const ptree& tree, ref_image_t& image) {
  image.xyAliasing = tree.get<bool>("xyAliasing");
  image.zAliasing = tree.get<bool>("zAliasing");
  // The same ranges as the configuration's grey level and projection
  // adjustment: fewer than 2 grey levels divide by zero when the layer
  // images are remapped, and an adjustment of 0 draws nothing.
  image.grayLevel = clamp_to(get_int(tree, "grayLevel"), 2, 256);
  image.adjustX = clamp_to(get_double(tree, "adjustX"), 50.0, 150.0);
  image.adjustY = clamp_to(get_double(tree, "adjustY"), 50.0, 150.0);
  image.outlineOffset = get_double(tree, "outlineOffset");
  // Offsets beyond the platform overflow the polygon arithmetic.
  if (!(std::fabs(image.outlineOffset) <= k_maxLength))
    throw std::runtime_error("invalid ref section image.outlineOffset.");
}

void get_dlp_motion(const ptree& tree, ref_dlp_motion_t& motion) {
  motion.dist = get_double(tree, "dist");
  motion.accDecTime = get_double(tree, "accDecTime");
  motion.speed = get_double(tree, "speed");
}

void get_common(const ptree& tree, int32_t mode, ref_section_t& section) {
  // The mode comes from the calling overload, so it matches the concrete type of the section.
  // make_sections relies on that when it casts back.
  section.general.printMode = mode;
  get_general(tree.get_child("general"), section.general);
  get_projector(tree.get_child("projector"), section.projector);
  get_image(tree.get_child("image"), section.image);
}

// The get_section overloads differ in what they expect under zAxis. This one needs all four
// motions, and a missing one throws.
void get_section(const ptree& tree, ref_dlp_section_t& section) {
  get_common(tree, ref_mode_dlp, section);
  const ptree& z = tree.get_child("zAxis");
  get_dlp_motion(z.get_child("slowLift"), section.slowLift);
  get_dlp_motion(z.get_child("fastLift"), section.fastLift);
  get_dlp_motion(z.get_child("fastDrop"), section.fastDrop);
  get_dlp_motion(z.get_child("slowDrop"), section.slowDrop);
}

void get_section(const ptree& tree, ref_fast_dlp_section_t& section) {
  get_common(tree, ref_mode_fastDlp, section);
  get_dlp_motion(tree.get_child("zAxis").get_child("slowLift"), section.slowLift);
}

void get_section(const ptree& tree, ref_clip_section_t& section) {
  get_common(tree, ref_mode_clip, section);
  const ptree& z = tree.get_child("zAxis");
  // Here the values sit directly in zAxis, not in a named motion below it.
  section.accDecTime = get_double(z, "accDecTime");
  section.speed = get_double(z, "speed");
}

void get_section(const ptree& tree, ref_backflow_clip_section_t& section) {
  get_common(tree, ref_mode_backflowClip, section);
  const ptree& z = tree.get_child("zAxis");
  section.accDecTime = get_double(z, "accDecTime");
  section.speed = get_double(z, "speed");
  // This spelling is the key in the file and must stay the same as in make_zaxis, or saved
  // profiles could no longer be loaded.
  section.backflowIntervel = get_int(z, "backflowIntervel");
  section.backflowLiftDist = get_double(z, "backflowLiftDist");
}

template <class Section>
std::shared_ptr<ref_section_t> read_section(const ptree& tree) {
  auto section = std::make_shared<Section>();
  // The type of Section picks the get_section overload, so a new section type needs its own
  // overload.
  get_section(tree, *section);
  return section;
}

void get_sections(const ptree& tree, ref_config_t& ref) {
  // The property tree stores array elements as children with empty names, so only the second
  // member is of use. Sections are appended to those already in ref.
  for (const auto& item : tree) {
    const ptree& s = item.second;
    // The dot walks into the general object. The mode is read ahead of everything else because it
    // decides which type to create.
    const std::string mode = s.get<std::string>("general.printMode");
    if (mode == "dlp") ref.sections.push_back(read_section<ref_dlp_section_t>(s));
    else if (mode == "fastDlp") ref.sections.push_back(read_section<ref_fast_dlp_section_t>(s));
    else if (mode == "clip") ref.sections.push_back(read_section<ref_clip_section_t>(s));
    else if (mode == "backflowClip")
      ref.sections.push_back(read_section<ref_backflow_clip_section_t>(s));
    else throw std::runtime_error("undefined print mode.");
  }
}

QJsonObject make_preparation(const ref_preparation_t& prep) {
  QJsonObject o;
  o["startLift"] = prep.startLift;
  o["waitTime"] = prep.waitTime;
  return o;
}

// The reverse of the comparison in get_sections. A new mode needs an entry here, in get_sections
// and in make_sections, with matching get_section and make_zaxis overloads.
const char* mode_name(int32_t mode) {
  switch (mode) {
    case ref_mode_dlp: return "dlp";
    case ref_mode_fastDlp: return "fastDlp";
    case ref_mode_clip: return "clip";
    case ref_mode_backflowClip: return "backflowClip";
    default: throw std::runtime_error("invalid ref printMode.");
  }
}

QJsonObject make_general(const ref_general_t& general) {
  QJsonObject o;
  o["firstLayer"] = general.firstLayer;
  o["lastLayer"] = general.lastLayer;
  o["layerHeight"] = general.layerHeight;
  o["printMode"] = mode_name(general.printMode);
  return o;
}

QJsonObject make_projector(const ref_projector_t& projector) {
  QJsonObject o;
  o["lightIntensity"] = projector.lightIntensity;
  o["baseTime"] = projector.baseTime;
  o["lightOnDelay"] = projector.lightOnDelay;
  o["lightOffDelay"] = projector.lightOffDelay;
  return o;
}

QJsonObject make_image(const ref_image_t& image) {
  QJsonObject o;
  o["xyAliasing"] = image.xyAliasing;
  o["zAliasing"] = image.zAliasing;
  o["grayLevel"] = image.grayLevel;
  o["adjustX"] = image.adjustX;
  o["adjustY"] = image.adjustY;
  o["outlineOffset"] = image.outlineOffset;
  return o;
}

QJsonObject make_dlp_motion(const ref_dlp_motion_t& motion) {
  QJsonObject o;
  o["dist"] = motion.dist;
  o["accDecTime"] = motion.accDecTime;
  o["speed"] = motion.speed;
  return o;
}

QJsonObject make_zaxis(const ref_dlp_section_t& s) {
  QJsonObject z;
  z["slowLift"] = make_dlp_motion(s.slowLift);
  z["fastLift"] = make_dlp_motion(s.fastLift);
  z["fastDrop"] = make_dlp_motion(s.fastDrop);
  z["slowDrop"] = make_dlp_motion(s.slowDrop);
  return z;
}

QJsonObject make_zaxis(const ref_fast_dlp_section_t& s) {
  QJsonObject z;
  z["slowLift"] = make_dlp_motion(s.slowLift);
  return z;
}

QJsonObject make_zaxis(const ref_clip_section_t& s) {
  QJsonObject z;
  z["accDecTime"] = s.accDecTime;
  z["speed"] = s.speed;
  return z;
}

QJsonObject make_zaxis(const ref_backflow_clip_section_t& s) {
  QJsonObject z;
  z["accDecTime"] = s.accDecTime;
  z["speed"] = s.speed;
  z["backflowIntervel"] = s.backflowIntervel;
  z["backflowLiftDist"] = s.backflowLiftDist;
  return z;
}

// Section must be the real type of the object, since static_cast does not check it. The cast also
// picks the make_zaxis overload; the other three blocks need only the base class.
template <class Section>
QJsonObject make_section(const ref_section_t& section) {
  QJsonObject o;
  o["general"] = make_general(section.general);
  o["projector"] = make_projector(section.projector);
  o["image"] = make_image(section.image);
  o["zAxis"] = make_zaxis(static_cast<const Section&>(section));
  return o;
}

QJsonArray make_sections(const ref_config_t& ref) {
  QJsonArray a;
  for (const auto& section : ref.sections) {
    // The stored mode stands for the concrete type, so changing printMode on an existing section
    // would lead to a wrong cast.
    switch (section->general.printMode) {
      case ref_mode_dlp: a.append(make_section<ref_dlp_section_t>(*section)); break;
      case ref_mode_fastDlp: a.append(make_section<ref_fast_dlp_section_t>(*section)); break;
      case ref_mode_clip: a.append(make_section<ref_clip_section_t>(*section)); break;
      case ref_mode_backflowClip:
        a.append(make_section<ref_backflow_clip_section_t>(*section));
        break;
      default: throw std::runtime_error("invalid ref printMode.");
    }
  }
  return a;
}

// Closes the file however the reader leaves.
struct close_guard_t {
  // A reference without ownership: the file must outlive the guard.
  IVirtualFile& file;
  ~close_guard_t() { file.close(); }
};

}  // namespace

void RefParser::load(const std::shared_ptr<IVirtualFile>& file, ref_config_t& ref) {
  ptree tree;
  std::string text;
  file->open(IVirtualFile::mode_read);
  {
    // Created after open, so a failed open does not lead to a close. The block ends before
    // parsing, so the file is already closed when bad content throws, and the stream declared
    // after the guard is destroyed before the close.
    close_guard_t guard{*file};
    std::istream in(file->rdbuf());
    in.clear();
    // Stream buffer iterators copy every byte, including the whitespace that formatted reading
    // would skip.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  check_nesting(text);
  std::istringstream in(text);
  boost::property_tree::json_parser::read_json(in, tree);
  get_preparation(tree.get_child("preparation"), ref.preparation);
  get_sections(tree.get_child("sections"), ref);
  sort_sections(ref);
}

void RefParser::sort_sections(ref_config_t& ref) {
  auto& s = ref.sections;
  // Sections may stand in any order in the file; after this the neighbours can be compared
  // pairwise.
  std::sort(s.begin(), s.end(), [](const auto& a, const auto& b) {
    return a->general.firstLayer < b->general.firstLayer;
  });
  for (size_t i = 1; i < s.size(); ++i) {
    // Each section must start right after the previous one ends, with lastLayer included: 0-9 and
    // 10-99 pass, while a start at 9 or 11 throws. The 64-bit sum keeps a lastLayer of 2147483647
    // from overflowing. No section, or a single one, passes unchecked.
    if (int64_t(s[i]->general.firstLayer) != int64_t(s[i - 1]->general.lastLayer) + 1)
      throw std::runtime_error("invalid ref section layer index.");
  }
}

void RefParser::save(std::ostream& out, const ref_config_t& ref) {
  // QJsonObject keeps its keys sorted, so the order of the assignments does not show in the file.
  QJsonObject top;
  top["preparation"] = make_preparation(ref.preparation);
  top["sections"] = make_sections(ref);
  const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
  // The whole document is built first, so an invalid print mode throws before a byte is written. A
  // failed write shows only in the state of the stream.
  out.write(bytes.constData(), bytes.size());
}

}  // namespace zrslicer
