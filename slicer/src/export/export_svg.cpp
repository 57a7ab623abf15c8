/*
 * Writes a sliced model as one SVG document, with a group for each raft or model layer and a path
 * for each separate part of a layer. The append functions only format text into a string the
 * caller owns, while the export functions push text to the output stream. A full run writes the
 * header, then the layer groups, then the closing tag, and that order is what makes the XML well
 * formed. The header and single-layer export share one member text buffer, so they must not run at
 * the same time.
 */
#include "zrslicer/export_svg.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <vector>

#include "export/xml_format.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// With 600 layers the blocks hold 256, 256 and 88 groups.
constexpr std::size_t k_layerBlock = 256;

}  // namespace

ExportSvg::ExportSvg(const opt_data_t& options) : m_out(nullptr), m_options(options) {
  m_options.svg->open(IVirtualFile::mode_write);
  // The stream starts with a null buffer and so in a bad state. Attaching the file's buffer clears
  // that state, which has to happen before exceptions are enabled or the next line would throw at
  // once.
  m_out.rdbuf(m_options.svg->rdbuf());
  // From here a failed write throws instead of being silently ignored.
  m_out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
}

ExportSvg::~ExportSvg() { m_options.svg->close(); }

void ExportSvg::init_vals(const slicer_config_t& config) { m_color = config.dlpBaseParam.color; }

void ExportSvg::do_export(slice_data_t& data) {
  const unsigned long valid = get_valid_layer_cnt(data);
  init_sliceData_infos(data, valid);
  const std::size_t raft = data.raftLayers.size();
  const std::size_t count = raft + valid;
  export_start(data, static_cast<int>(count));

  auto layerAt = [&](std::size_t i) -> const layer_data_t& {
    // Raft layers come first: with 3 raft layers, index 2 is the last of them and index 5 is model
    // layer 2.
    return i < raft ? data.raftLayers[i] : data.layers[i - raft];
  };
  const char* stage = craft_text(craft_type_t::exportOutput);
  // Groups are formatted on worker threads and written here in export
  // order; blocks bound the text held at a time.
  std::vector<std::string> texts(std::min(count, k_layerBlock));
  // With no layers the loop is skipped, leaving a document of header and closing tag, and the
  // progress division never sees a zero count.
  for (std::size_t first = 0; first < count; first += k_layerBlock) {
    zrmesh::parallelFor(
        std::min(k_layerBlock, count - first),
        [&](std::size_t k) {
          // Strings are reused from block to block and formatting only appends, so old text must
          // go first.
          texts[k].clear();
          append_layer(texts[k], layerAt(first + k), static_cast<int>(first + k));
        },
        [&](std::size_t k) {
          export_str(texts[k]);
          // The fraction reaches exactly 1 on the last layer.
          ProgressMgr::update(craft_type_t::exportOutput, stage, float(first + k + 1) / float(count));
        });
  }
  export_end();
}

void ExportSvg::export_start(const slice_data_t& data, int layerCount) {
  const slicer_config_t& config = data.config;
  const config_dlp_base_param_t& dlp = config.dlpBaseParam;
  float minPt[3], maxPt[3];
  SliceUtils::get_print_range(data, minPt, maxPt);
  // Qt's own date format, with Latin digits whatever the user's locale.
  const std::string sliceTime =
      QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();

  std::string& t = m_text;
  t.clear();
  t += "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";
  t += "<svg xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\">\n";
  xml_format(t,
             "<printparams materialname=\"%s\" layerheight=\"%g\" volume=\"%g\" layercount=\"%d\" "
             "lightintensity=\"%g\" printmode=\"%d\" slicetime=\"%s\">\n",
             {m_options.materialName, config.layerHeight, m_volume, layerCount, dlp.lightIntensityRatio,
              dlp.printMode, sliceTime});
  xml_format(t, "<projectiontime attachlayer=\"%d\" buildinlayer=\"%d\" attachtime=\"%g\" basetime=\"%g\"/>\n",
             {dlp.attachLayerCnt, dlp.gradualTimeLayerCnt, dlp.attachTime, dlp.baseTime});
  xml_format(t, "<projectionadjust x=\"%g\" y=\"%g\" />\n", {config.poly2img.adjustX, config.poly2img.adjustY});
  xml_format(t, "<printrange minx=\"%g\" miny=\"%g\" minz=\"%g\"  maxx=\"%g\" maxy=\"%g\" maxz=\"%g\" />\n",
             {minPt[0], minPt[1], minPt[2], maxPt[0], maxPt[1], maxPt[2]});
  t += "</printparams>\n";
  t += "<g id=\"background\">\n";
  t += "</g>\n";
  export_str(t);
}

void ExportSvg::export_layer(const layer_data_t& layer, int index) {
  m_text.clear();
  append_layer(m_text, layer, index);
  export_str(m_text);
}

void ExportSvg::append_layer(std::string& text, const layer_data_t& layer, int index) const {
  const std::size_t i = static_cast<std::size_t>(index);
  // The index counts raft layers too. One beyond the stored areas or perimeters reports 0 rather
  // than reading out of bounds.
  xml_format(text, "<g id=\"layer-%d\" area=\"%g\" perimeter=\"%g\">\n",
             {index, i < m_area.size() ? m_area[i] : 0.f, i < m_perimeter.size() ? m_perimeter[i] : 0.f});
  for (const Polygons& part : Polygon::split(get_layer_polys(layer))) append_part(text, part);
  text += "</g>\n";
}

void ExportSvg::export_part(const Polygons& part) {
  std::string text;
  append_part(text, part);
  export_str(text);
}

// All rings of a part share one path, so the even-odd rule can cut holes: a point inside both an
// outer ring and an inner one is enclosed twice and stays unfilled.
void ExportSvg::append_part(std::string& text, const Polygons& part) const {
  auto coordinate = [&](ClipperLib::cInt v) {
    // Integer coordinates are scaled down by 1000, so 12345 becomes 12.345 and three decimals keep
    // the last digit.
    append_fixed(text, double(float(v) / 1000.0f), 3);
    text += ' ';
  };
  text += "<path d=\"";
  for (const Path& ring : part) {
    // The first point is read unconditionally below, so an empty ring must be skipped.
    if (ring.empty()) continue;
    text += "M ";
    coordinate(ring[0].X);
    coordinate(ring[0].Y);
    text += "L ";
    for (std::size_t k = 1; k < ring.size(); ++k) {
      coordinate(ring[k].X);
      coordinate(ring[k].Y);
    }
    // Z draws the edge back to the first point, which is therefore not repeated.
    text += "Z ";
  }
  xml_format(text, "\" style=\"fill:%s\" fill-rule=\"evenodd\"/>\n", {m_color});
}

// One write per piece: the file layer passes every write straight on.
// One write per piece: the file layer passes every write straight on.
void ExportSvg::export_str(const std::string& piece) {
  m_out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

// Closes the root element opened in the header, so nothing may be written after it.
void ExportSvg::export_end() { export_str("</svg>\n"); }

}  // namespace zrslicer
