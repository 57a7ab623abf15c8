// Layer images at 1920 × 1080: one dense layer drawn by filling each part
// even-odd against subtracting its hole path from its outer path (the same
// pixels), the grouping of its rings into parts alone, 600 such layers
// written to a wts file, and the whole engine run of a 5 million triangle
// torus to a wts file of 600 layers.
#include "zrslicer/disk_file.h"
#include "zrslicer/export_base_img.h"
#include "zrslicer/export_wts.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"
#include "zrslicer/zr_slicer.h"

#include "export/ring_nesting.h"

#include "dense_layer.h"
#include "sphere_stl.h"
#include "torus_stl.h"

#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace zrslicer;

// Two 20,000-point rings of 30 mm radius with 100 bores each.
Polygons denseLayer() { return bench_layer::makeLayer(); }

class Raster : public ExportBaseImg {
 public:
  void init_vals(const slicer_config_t& config) override { init_img_vals(config); }
  void do_export(slice_data_t&) override {}
};

void BM_DrawEvenOdd(benchmark::State& state) {
  Raster raster;
  raster.init_vals(slicer_config_t());
  const Polygons rings = denseLayer();
  QImage image(1920, 1080, QImage::Format_Grayscale8);
  const int grey = int(state.range(0));
  for (auto _ : state) {
    image.fill(0);
    raster.draw_image(rings, grey, 0.01f, 1.f / 111.f, image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Grouping a dense layer's rings into parts without a union.
void BM_NestDenseLayer(benchmark::State& state) {
  const Polygons rings = denseLayer();
  nested_rings_t nested;
  for (auto _ : state) {
    if (!nest_rings(rings, 300.0, 333.0, nested)) state.SkipWithError("not nested");
    benchmark::DoNotOptimize(nested.parts.data());
  }
}

// The outer path minus the hole path of every part.
void BM_DrawSubtracted(benchmark::State& state) {
  const Polygons rings = denseLayer();
  QImage image(1920, 1080, QImage::Format_Grayscale8);
  auto polygon = [](const Path& ring) {
    QPolygonF p;
    for (const IntPoint& q : ring) p << QPointF(float(q.X) * 0.01f + 960.f, float(q.Y) * (1.f / 111.f) + 540.f);
    return p;
  };
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    for (const Polygons& part : Polygon::split(rings)) {
      QPainterPath outer, holes;
      outer.addPolygon(polygon(part[0]));
      outer.closeSubpath();
      for (std::size_t i = 1; i < part.size(); ++i) {
        holes.addPolygon(polygon(part[i]));
        holes.closeSubpath();
      }
      painter.fillPath(outer.subtracted(holes), QBrush(Qt::white));
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

std::string scratch(const char* name) { return "/tmp/sv_export_bench_" + std::to_string(getpid()) + name; }

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The engine takes only PNG or JPEG thumbnails; their first bytes tell.
const std::string k_png("\x89PNG\r\n\x1a\n", 8);

void BM_Wts600DenseLayers(benchmark::State& state) {
  slice_data_t data;
  data.config.poly2img.grayLevel = int(state.range(0));
  volume_data_t volume;
  volume.parts.emplace_back();
  volume.parts[0].polys[part_polygon_type_t::outline] = denseLayer();
  layer_data_t layer;
  layer.thickness = 40;
  layer.volumes.push_back(volume);
  data.layers.assign(600, layer);
  writeText(scratch("small.png"), k_png + "s");
  writeText(scratch("normal.png"), k_png + "n");
  for (auto _ : state) {
    opt_data_t options;
    options.smallThumb = std::make_shared<DiskFile>(scratch("small.png"));
    options.normalThumb = std::make_shared<DiskFile>(scratch("normal.png"));
    options.wts = std::make_shared<DiskFile>(scratch("out.wts"));
    {
      ExportWts writer(options);
      writer.init_vals(data.config);
      writer.do_export(data);
    }
    options.wts->commit();
  }
  for (const char* name : {"small.png", "normal.png", "out.wts"}) std::remove(scratch(name).c_str());
}

void quiet(float, void*) {}

// The whole run: loading, slicing and the wts file. The torus is 24 mm
// high, so 0.04 mm layers give 600 of them.
void BM_EngineTorusToWts(benchmark::State& state) {
  static const bench_torus::StlFile torus("/tmp/sv_export_bench_torus_");
  writeText(scratch(".cfg"), "layerHeight = 0.04\n[raft]\nenable = false\n[poly2img]\ngrayLevel = 16\n");
  writeText(scratch("small.png"), k_png + "s");
  writeText(scratch("normal.png"), k_png + "n");
  for (auto _ : state) {
    opt_data_t options;
    options.config = std::make_shared<DiskFile>(scratch(".cfg"));
    options.models.emplace_back();
    options.models[0].file = std::make_shared<DiskFile>(torus.path);
    options.smallThumb = std::make_shared<DiskFile>(scratch("small.png"));
    options.normalThumb = std::make_shared<DiskFile>(scratch("normal.png"));
    options.wts = std::make_shared<DiskFile>(scratch("out.wts"));
    ZRSlicer::do_slice(options, quiet, nullptr);
  }
  for (const char* name : {".cfg", "small.png", "normal.png", "out.wts"}) std::remove(scratch(name).c_str());
}

// The whole run of a 5 million triangle sphere 20 mm across to an SVG file
// at 0.05 mm: 400 layers.
void BM_EngineSphereToSvg(benchmark::State& state) {
  static const bench_sphere::StlFile sphere("/tmp/sv_export_bench_sphere_");
  writeText(scratch(".cfg"), "layerHeight = 0.05\n[raft]\nenable = false\n");
  for (auto _ : state) {
    opt_data_t options;
    options.config = std::make_shared<DiskFile>(scratch(".cfg"));
    options.models.emplace_back();
    options.models[0].file = std::make_shared<DiskFile>(sphere.path);
    options.svg = std::make_shared<DiskFile>(scratch("out.svg"));
    ZRSlicer::do_slice(options, quiet, nullptr);
  }
  for (const char* name : {".cfg", "out.svg"}) std::remove(scratch(name).c_str());
}

BENCHMARK(BM_DrawEvenOdd)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NestDenseLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawSubtracted)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Wts600DenseLayers)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EngineTorusToWts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EngineSphereToSvg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
