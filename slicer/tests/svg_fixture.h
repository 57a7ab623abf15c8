#pragma once
// Writing SVG layer files from hand-built layers and reading them back.

#include <QDomDocument>
#include <QDomElement>

#include <string>
#include <utility>
#include <vector>

#include "zrslicer/slice_data.h"

namespace zrslicer {

// The SVG text that the writer makes of `data`.
std::string svg_of(slice_data_t& data, const std::string& materialName = "");

// The parsed file; parse failures are reported as test failures.
QDomDocument parse_svg(const std::string& text);

// The element children of `parent` named `tag`, in document order.
std::vector<QDomElement> children(const QDomElement& parent, const QString& tag);

using svg_ring_t = std::vector<std::pair<double, double>>;
// The rings of a path's d attribute; false when it is not of the form
// "M x y L x y … Z " with three decimals per number.
bool parse_path(const std::string& d, std::vector<svg_ring_t>& rings);

// The ring in micrometres, as written; the start point may differ.
bool same_ring(const svg_ring_t& written, const Path& ring);

}  // namespace zrslicer
