#pragma once

#include <ostream>
#include <string>

#include "zrslicer/export_base.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

// Writes the SVG layer file: the print parameters, then one group per
// exported layer with one filled path per connected part, in millimetres.
// One element per line; the main program's reader relies on it.
class ExportSvg : public ExportBase {
 public:
  // Opens the SVG output for writing; throws when it cannot be opened.
  explicit ExportSvg(const opt_data_t& options);
  ~ExportSvg() override;
  ExportSvg(const ExportSvg&) = delete;
  ExportSvg& operator=(const ExportSvg&) = delete;

  void init_vals(const slicer_config_t& config) override;
  void do_export(slice_data_t& data) override;

  // The XML declaration, the root tag, the print parameters and the
  // background group.
  void export_start(const slice_data_t& data, int layerCount);
  // One layer group; `index` is the export index.
  void export_layer(const layer_data_t& layer, int index);
  // One path element: an outer ring followed by its holes.
  void export_part(const Polygons& part);
  // Writes one formatted piece whole.
  void export_str(const std::string& piece);
  void export_end();

 private:
  // Safe to call from several threads at once.
  void append_layer(std::string& text, const layer_data_t& layer, int index) const;
  void append_part(std::string& text, const Polygons& part) const;

  std::ostream m_out;
  std::string m_color;
  std::string m_text;  // the piece being formatted, reused across layers
  const opt_data_t& m_options;
};

}  // namespace zrslicer
