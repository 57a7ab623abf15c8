// The steps of a projection raft after the off-screen render, on a
// 1000 x 1000 footprint of a dental-like arch: growing by the margin,
// tracing, polygons and the plate mesh. Goal: under 30 ms per raft for
// margins up to 15 mm.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include <QImage>

#include "contour/Contours.h"
#include "graph/ModelProject.h"

namespace {

// An arch 50 mm across, 10 mm thick, as the thresholded image shows it.
QImage archImage(float extent)
{
    QImage image(1000, 1000, QImage::Format_Grayscale8);
    image.fill(0);
    const float pixel = extent / 1000.0f;
    for (int r = 0; r < 1000; ++r) {
        uchar* line = image.scanLine(r);
        for (int c = 0; c < 1000; ++c) {
            const float x = (c - 500) * pixel, y = (500 - r) * pixel + 10.0f;
            const float d = std::sqrt(x * x + y * y);
            line[c] = (d > 15.0f && d < 25.0f && y > -5.0f) ? 1 : 0;
        }
    }
    return image;
}

void BM_RaftSteps(benchmark::State& state)
{
    const float offset = static_cast<float>(state.range(0));
    const float extent = graph::ModelProject::imageExtent(50.0f, offset);
    const QImage source = archImage(extent);
    const float pixel = extent / 1000.0f;
    for (auto _ : state) {
        QImage image = source;
        graph::ModelProject::makeOffset(image, static_cast<int>(offset / pixel));
        std::vector<std::vector<graph::Point>> contours;
        std::vector<graph::Node> hierarchy;
        graph::findContours(image, contours, hierarchy);
        std::vector<graph::ModelProject::Polygon> polygons;
        graph::ModelProject::convertPolygons(polygons, contours, hierarchy, graph::Point{500, 500}, pixel);
        auto mesh = graph::ModelProject::buildMesh(polygons, 0.5f);
        benchmark::DoNotOptimize(mesh);
    }
}

} // namespace

BENCHMARK(BM_RaftSteps)->Arg(0)->Arg(2)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
