#include "zrslicer/export_base_img.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "export/le_bytes.h"
#include "export/ring_nesting.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/i_virtual_file.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// Bytes of images the workers may hold at once; beyond it fewer layers are
// drawn at a time, so large images do not multiply with the thread count.
constexpr int64_t k_canvasBudget = int64_t(1) << 30;
// Layers encoded ahead of the writer, per worker.
constexpr std::size_t k_layersPerWorker = 4;

const layer_data_t& layer_at(const slice_data_t& data, std::size_t index) {
  const std::size_t raft = data.raftLayers.size();
  return index < raft ? data.raftLayers[index] : data.layers.at(index - raft);
}

void clear_image(QImage& image) {
  // The whole buffer, row padding included, so the stream is reproducible.
  std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
}

void write_record(std::ostream& out, const layer_buffers_t& buffers) {
  uint8_t head[4];
  le::put_u32(head, static_cast<uint32_t>(buffers.rleLength));
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(buffers.compressed.data()),
            static_cast<std::streamsize>(buffers.compressedLength));
}

// zlib's compress() with a stream kept per thread: setting one up takes a
// few hundred kilobytes, fresh for every layer otherwise. Reset, a stream
// gives the bytes a new one gives.
class deflater_t {
 public:
  deflater_t() { std::memset(&m_stream, 0, sizeof m_stream); }
  ~deflater_t() {
    if (m_ready) deflateEnd(&m_stream);
  }
  deflater_t(const deflater_t&) = delete;
  deflater_t& operator=(const deflater_t&) = delete;

  // As compress(): all of `source` at once, finished; `length` holds the
  // room at `dest` and then the bytes written.
  bool run(const Bytef* source, uLong sourceLen, Bytef* dest, uLongf& length) {
    // Set up on first use, and again after a set-up that found no memory.
    if (!m_ready) {
      std::memset(&m_stream, 0, sizeof m_stream);
      m_ready = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK;
      if (!m_ready) return false;
    } else if (deflateReset(&m_stream) != Z_OK) {
      return false;
    }
    const uInt most = uInt(-1);
    uLong left = length;
    length = 0;
    m_stream.next_out = dest;
    m_stream.avail_out = 0;
    m_stream.next_in = const_cast<Bytef*>(source);
    m_stream.avail_in = 0;
    int status;
    do {
      if (m_stream.avail_out == 0) {
        m_stream.avail_out = left > uLong(most) ? most : uInt(left);
        left -= m_stream.avail_out;
      }
      if (m_stream.avail_in == 0) {
        m_stream.avail_in = sourceLen > uLong(most) ? most : uInt(sourceLen);
        sourceLen -= m_stream.avail_in;
      }
      status = deflate(&m_stream, sourceLen ? Z_NO_FLUSH : Z_FINISH);
    } while (status == Z_OK);
    length = m_stream.total_out;
    return status == Z_STREAM_END;
  }

 private:
  z_stream m_stream;
  bool m_ready = false;
};

bool deflate_whole(const Bytef* source, uLong sourceLen, Bytef* dest, uLongf& length) {
  thread_local deflater_t deflater;
  return deflater.run(source, sourceLen, dest, length);
}

struct canvas_t {
  QImage image;
  layer_buffers_t buffers;
};

// The workers' images and buffers; at most `limit` exist, a worker waits
// for a free one beyond that.
class CanvasPool {
 public:
  CanvasPool(std::size_t limit, std::function<QImage()> make) : m_limit(limit), m_make(std::move(make)) {}

  std::unique_ptr<canvas_t> acquire() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_free.empty() || m_made < m_limit; });
    if (!m_free.empty()) {
      std::unique_ptr<canvas_t> canvas = std::move(m_free.back());
      m_free.pop_back();
      return canvas;
    }
    ++m_made;
    lock.unlock();
    try {
      auto canvas = std::make_unique<canvas_t>();
      canvas->image = m_make();
      return canvas;
    } catch (...) {
      lock.lock();
      --m_made;
      m_changed.notify_one();
      throw;
    }
  }

  void release(std::unique_ptr<canvas_t> canvas) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_free.push_back(std::move(canvas));
    }
    m_changed.notify_one();
  }

 private:
  std::size_t m_limit;
  std::function<QImage()> m_make;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::unique_ptr<canvas_t>> m_free;
  std::size_t m_made = 0;
};

// One canvas for the life of one layer's encoding.
struct canvas_lease_t {
  explicit canvas_lease_t(CanvasPool& p) : pool(p), canvas(p.acquire()) {}
  ~canvas_lease_t() { pool.release(std::move(canvas)); }
  canvas_lease_t(const canvas_lease_t&) = delete;
  canvas_lease_t& operator=(const canvas_lease_t&) = delete;
  CanvasPool& pool;
  std::unique_ptr<canvas_t> canvas;
};

}  // namespace

ExportBaseImg::~ExportBaseImg() = default;

int ExportBaseImg::image_width() const { return m_flip ? m_poly2img.pixelY : m_poly2img.pixelX; }

int ExportBaseImg::image_height() const { return m_flip ? m_poly2img.pixelX : m_poly2img.pixelY; }

void ExportBaseImg::init_img_vals(const slicer_config_t& config) {
  m_poly2img = config.poly2img;
  m_flip = m_poly2img.flipXy;
  m_halfPixelX = float(m_poly2img.pixelX / 2);
  m_halfPixelY = float(m_poly2img.pixelY / 2);
  const int64_t width = image_width();
  const int64_t height = image_height();
  if (width <= 0 || height <= 0) throw std::runtime_error("invalid layer image size.");
  const int64_t stride = (width + 3) / 4 * 4;
  if (stride * height > k_maxImageBytes)
    throw std::runtime_error("layer image too large: " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels.");
  m_image = make_image();
}

QImage ExportBaseImg::make_image() const {
  QImage image(image_width(), image_height(), QImage::Format_Grayscale8);
  if (image.isNull()) throw std::runtime_error("fail to allocate layer image.");
  clear_image(image);
  return image;
}

void ExportBaseImg::get_layer_param(const ref_section_t* section, int& grayLevel, float& scaleX,
                                    float& scaleY) const {
  float adjustX, adjustY;
  if (section) {
    grayLevel = section->image.xyAliasing ? section->image.grayLevel : 2;
    adjustX = float(section->image.adjustX);
    adjustY = float(section->image.adjustY);
  } else {
    grayLevel = m_poly2img.grayLevel;
    adjustX = m_poly2img.adjustX;
    adjustY = m_poly2img.adjustY;
  }
  // The configured pixel grid, also under flip.
  scaleX = float(m_poly2img.pixelX) / m_poly2img.sizeX * (adjustX / 100.f) * 0.001f;
  scaleY = float(m_poly2img.pixelY) / m_poly2img.sizeY * (adjustY / 100.f) * 0.001f;
}

namespace {

// Rows of one strip of an anti-aliased drawing. Qt's anti-aliasing
// rasteriser walks a whole path again for every band of rows its small
// cell pool holds; a dense layer drawn strip by strip, each strip given
// only the edges near it, costs a fraction of that.
constexpr int k_stripRows = 32;

struct mapped_ring_t {
  QPolygonF points;  // in pixels
  double top = 0, bottom = 0;
};

// Ring r's points as strip s needs them, in ring order: points from
// start[ringAt[r] + s - firstStrip[r]] to the next entry, for strips
// firstStrip[r] to lastStrip[r]; a ring not cut (cut[r] == 0) is reduced
// strip by strip instead.
struct strip_cuts_t {
  std::vector<QPointF> points;
  std::vector<std::size_t> start;
  std::vector<std::size_t> ringAt;
  std::vector<int> firstStrip, lastStrip;
  std::vector<char> cut;
  std::vector<std::pair<double, double>> reach;  // per point of one ring
};

// Buffers of one thread, kept from layer to layer.
struct draw_scratch_t {
  std::vector<mapped_ring_t> rings;  // of every part, part after part
  std::size_t used = 0;
  std::vector<std::size_t> partStart;  // part k: rings [partStart[k], partStart[k + 1])
  QPolygonF near;
  strip_cuts_t cuts;
  // Cleared for every part: clearing keeps its element storage.
  QPainterPath path;
  nested_rings_t nested;
  std::size_t points = 0;

  // A huge layer's buffers are not held on to.
  void release_if_large() {
    if (points > (std::size_t(1) << 22)) *this = draw_scratch_t();
  }
};

draw_scratch_t& draw_scratch() {
  thread_local draw_scratch_t buffers;
  return buffers;
}

// The ring as strip [lo, hi) needs it: each run of points below lo (or at
// or above hi) reduced to its first and last point. Every edge the run
// made and the edge that replaces it lie in rows outside the strip, and
// the rasteriser works out a row from the edges crossing that row alone;
// the strip's edges are kept point for point.
void near_strip(const QPolygonF& ring, double lo, double hi, QPolygonF& out) {
  out.clear();
  const int n = ring.size();
  if (n == 0) return;
  auto side = [&](int i) {
    const double y = ring[i].y();
    return y < lo ? -1 : (y >= hi ? 1 : 0);
  };
  int prev = side(n - 1), cur = side(0);
  for (int i = 0; i < n; ++i) {
    const int next = side(i + 1 < n ? i + 1 : 0);
    if (cur == 0 || prev != cur || next != cur) out.append(ring[i]);
    prev = cur;
    cur = next;
  }
}

// Strip s covers rows [s * k_stripRows, ...) and, with one row of margin
// either side against the rounding to fixed point, the heights [lo, hi).
void strip_window(int s, int rows, double& lo, double& hi) {
  const int y0 = s * k_stripRows;
  const int y1 = std::min(rows, y0 + k_stripRows);
  lo = double(y0) - 1.0;
  hi = double(y1) + 1.0;
}

// Each ring as near_strip() gives it for every strip, in one pass over the
// ring instead of one per strip: near_strip() keeps a point exactly where
// the heights from the lowest to the highest of it and its two neighbours
// reach into [lo, hi). Points a strip keeps are copied; where long edges
// would make that many times the layer's points, the rest of the rings are
// left to near_strip().
void cut_into_strips(const std::vector<mapped_ring_t>& rings, std::size_t count, int rows, strip_cuts_t& out) {
  const int strips = (rows + k_stripRows - 1) / k_stripRows;
  out.points.clear();
  out.start.clear();
  out.ringAt.resize(count);
  out.firstStrip.resize(count);
  out.lastStrip.resize(count);
  out.cut.assign(count, 0);
  std::size_t total = 0;
  for (std::size_t r = 0; r < count; ++r) total += std::size_t(rings[r].points.size());
  const std::size_t budget = 2 * total + 256;
  // The strips a height range may reach into, a strip more either way;
  // the exact test below decides.
  auto strip_of = [&](double y) {
    return int(std::clamp(std::floor(y / k_stripRows), -2.0, double(strips) + 1.0));
  };
  for (std::size_t r = 0; r < count; ++r) {
    const QPolygonF& ring = rings[r].points;
    const int n = ring.size();
    const int first = std::max(0, strip_of(rings[r].top - 1.0) - 1);
    const int last = std::min(strips - 1, strip_of(rings[r].bottom + 1.0) + 1);
    if (n == 0 || first > last) continue;  // drawn in no strip
    out.ringAt[r] = out.start.size();
    out.firstStrip[r] = first;
    out.lastStrip[r] = last;
    std::vector<std::pair<double, double>>& reach = out.reach;
    reach.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      const double prev = ring[i > 0 ? i - 1 : n - 1].y(), y = ring[i].y(), next = ring[i + 1 < n ? i + 1 : 0].y();
      reach[std::size_t(i)] = {std::min({prev, y, next}), std::max({prev, y, next})};
    }
    // Count per strip, then place: each strip's points stay in ring order.
    const std::size_t base = out.start.size();
    out.start.resize(base + std::size_t(last - first) + 2, 0);
    auto each_strip = [&](int i, auto&& take) {
      const auto& [low, high] = reach[std::size_t(i)];
      const int s0 = std::max(first, strip_of(low - 1.0) - 1);
      const int s1 = std::min(last, strip_of(high + 1.0) + 1);
      for (int s = s0; s <= s1; ++s) {
        double lo, hi;
        strip_window(s, rows, lo, hi);
        if (high >= lo && low < hi) take(s);
      }
    };
    for (int i = 0; i < n; ++i) each_strip(i, [&](int s) { ++out.start[base + std::size_t(s - first) + 1]; });
    const std::size_t origin = out.points.size();
    out.start[base] = origin;
    for (std::size_t k = base + 1; k < out.start.size(); ++k) out.start[k] += out.start[k - 1];
    if (out.start.back() > budget) {
      out.start.resize(base);
      return;
    }
    out.points.resize(out.start.back());
    // Each strip's entry moves along its points while they are placed and
    // is put back after.
    for (int i = 0; i < n; ++i)
      each_strip(i, [&](int s) { out.points[out.start[base + std::size_t(s - first)]++] = ring[i]; });
    for (std::size_t k = out.start.size() - 1; k > base; --k) out.start[k] = out.start[k - 1];
    out.start[base] = origin;
    out.cut[r] = 1;
  }
}

// The pixels a fill of points within [left, right] × [top, bottom] can
// touch, with a margin against the rasteriser's rounding; the whole image
// where a bound is no number.
pixel_box_t pixels_reached(double left, double top, double right, double bottom, int width, int height) {
  auto span = [](double lo, double hi, int size, int& from, int& to) {
    double a = std::floor(lo) - 2.0, b = std::ceil(hi) + 3.0;
    if (!(a >= 0.0)) a = 0.0;
    if (!(b <= double(size))) b = double(size);
    from = int(std::min(a, double(size)));
    to = int(std::max(b, 0.0));
  };
  pixel_box_t box;
  span(left, right, width, box.col0, box.col1);
  span(top, bottom, height, box.row0, box.row1);
  return box;
}

}  // namespace

void ExportBaseImg::draw_image(const Polygons& rings, int grayLevel, float scaleX, float scaleY,
                               QImage& image) const {
  std::vector<const Path*> refs;
  refs.reserve(rings.size());
  for (const Path& ring : rings) refs.push_back(&ring);
  draw_rings(refs, grayLevel, scaleX, scaleY, image);
}

void ExportBaseImg::draw_rings(const std::vector<const Path*>& rings, int grayLevel, float scaleX,
                               float scaleY, QImage& image, pixel_box_t* reach) const {
  if (reach) *reach = pixel_box_t();
  if (rings.empty()) return;
  draw_scratch_t& work = draw_scratch();
  struct release_t {
    draw_scratch_t& work;
    ~release_t() { work.release_if_large(); }
  } release{work};
  work.used = 0;
  work.points = 0;
  work.partStart.clear();
  const float height = float(image.height());
  double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
  auto map = [&](const Path& ring) {
    if (work.used == work.rings.size()) work.rings.emplace_back();
    mapped_ring_t& to = work.rings[work.used++];
    to.points.resize(int(ring.size()));
    work.points += ring.size();
    QPointF* at = to.points.data();
    double ringTop = HUGE_VAL, ringBottom = -HUGE_VAL;
    for (const IntPoint& p : ring) {
      const float x = float(p.X);
      const float y = float(p.Y);
      if (m_flip)
        *at = QPointF(y * scaleY + m_halfPixelY, height - x * scaleX - m_halfPixelX);
      else
        *at = QPointF(x * scaleX + m_halfPixelX, y * scaleY + m_halfPixelY);
      ringTop = std::min(ringTop, at->y());
      ringBottom = std::max(ringBottom, at->y());
      left = std::min(left, at->x());
      right = std::max(right, at->x());
      ++at;
    }
    to.top = ringTop;
    to.bottom = ringBottom;
    top = std::min(top, ringTop);
    bottom = std::max(bottom, ringBottom);
  };
  // Rings that already form a clean nested set need no union to be grouped;
  // a pixel the antialiasing touches lies within three pixels of an edge.
  nested_rings_t& nested = work.nested;
  if (nest_rings(rings, 3.0 / std::fabs(double(scaleX)), 3.0 / std::fabs(double(scaleY)), nested)) {
    for (const std::vector<uint32_t>& part : nested.parts) {
      work.partStart.push_back(work.used);
      for (const uint32_t r : part) map(nested.ring(rings, r));
    }
  } else {
    Polygons whole;
    whole.reserve(rings.size());
    for (const Path* ring : rings) whole.push_back(*ring);
    for (const Polygons& part : Polygon::split(whole)) {
      work.partStart.push_back(work.used);
      for (const Path& ring : part) map(ring);
    }
  }
  work.partStart.push_back(work.used);
  if (reach) *reach = pixels_reached(left, top, right, bottom, image.width(), image.height());

  QPainter painter;
  if (!painter.begin(&image)) throw std::runtime_error("fail to draw layer image.");
  painter.setRenderHint(QPainter::Antialiasing, grayLevel != 2);
  const QBrush white(QColor(255, 255, 255));
  const std::size_t parts = work.partStart.size() - 1;
  // The rings of one part do not cross (they come from a union), so filling
  // them even-odd covers what the outer ring minus its holes covers, with
  // the same pixels and without clipping paths against each other. Parts
  // stay separate fills: one path over a whole layer rasterises slower.
  if (grayLevel == 2) {
    QPainterPath& path = work.path;
    for (std::size_t k = 0; k < parts; ++k) {
      path.clear();
      path.setFillRule(Qt::OddEvenFill);
      for (std::size_t r = work.partStart[k]; r < work.partStart[k + 1]; ++r) {
        if (work.rings[r].points.empty()) continue;
        path.addPolygon(work.rings[r].points);
        path.closeSubpath();
      }
      painter.fillPath(path, white);
    }
  } else {
    // A pixel's coverage comes from the edges crossing its row, so a strip
    // clipped to its rows gets the pixels the whole fill gives them; the
    // parts are filled in the same order in every strip.
    const int rows = image.height();
    strip_cuts_t& cuts = work.cuts;
    cut_into_strips(work.rings, work.used, rows, cuts);
    for (int y0 = 0, strip = 0; y0 < rows; y0 += k_stripRows, ++strip) {
      const int y1 = std::min(rows, y0 + k_stripRows);
      double lo, hi;
      strip_window(strip, rows, lo, hi);
      painter.setClipRect(QRect(0, y0, image.width(), y1 - y0));
      for (std::size_t k = 0; k < parts; ++k) {
        QPainterPath& path = work.path;
        path.clear();
        path.setFillRule(Qt::OddEvenFill);
        bool any = false;
        for (std::size_t r = work.partStart[k]; r < work.partStart[k + 1]; ++r) {
          const mapped_ring_t& ring = work.rings[r];
          if (ring.points.empty() || ring.bottom < lo || ring.top >= hi) continue;
          if (ring.top >= lo && ring.bottom < hi) {
            path.addPolygon(ring.points);
          } else if (cuts.cut[r]) {
            if (strip < cuts.firstStrip[r] || strip > cuts.lastStrip[r]) continue;
            const std::size_t at = cuts.ringAt[r] + std::size_t(strip - cuts.firstStrip[r]);
            const std::size_t from = cuts.start[at], to = cuts.start[at + 1];
            if (to - from < 2) continue;
            work.near.resize(int(to - from));
            std::copy(cuts.points.begin() + std::ptrdiff_t(from), cuts.points.begin() + std::ptrdiff_t(to),
                      work.near.begin());
            path.addPolygon(work.near);
          } else {
            near_strip(ring.points, lo, hi, work.near);
            if (work.near.size() < 2) continue;
            path.addPolygon(work.near);
          }
          path.closeSubpath();
          any = true;
        }
        if (any) painter.fillPath(path, white);
      }
    }
  }
  painter.end();
}

namespace {

// The remap of `grayLevel` levels; false where there is none. It keeps 0.
bool gray_level_table(int grayLevel, uint8_t table[256]) {
  // Below 2 levels the remap would divide by zero.
  if (grayLevel <= 2 || grayLevel == 256) return false;
  const float levels = float(grayLevel);
  const float top = float(grayLevel - 1);
  for (int v = 0; v < 256; ++v) {
    const int t = int(float(v) * 0.00390625f * levels);
    table[v] = uint8_t(int(float(t) / top * 255.f) & 0xff);
  }
  return true;
}

void remap_bytes(const uint8_t* table, uint8_t* bytes, std::size_t n) {
  // Most of a layer is black or white, which the table leaves as they are:
  // eight such bytes at a time are passed over.
  const bool keepBlack = table[0] == 0, keepWhite = table[255] == 255;
  std::size_t i = 0;
  for (uint64_t word; i + 8 <= n; i += 8) {
    std::memcpy(&word, bytes + i, sizeof word);
    if ((word == 0 && keepBlack) || (word == ~uint64_t(0) && keepWhite)) continue;
    for (std::size_t k = i; k < i + 8; ++k) bytes[k] = table[bytes[k]];
  }
  for (; i < n; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace

void ExportBaseImg::set_image_gray_level(int grayLevel, QImage& image) {
  uint8_t table[256];
  if (gray_level_table(grayLevel, table))
    remap_bytes(table, image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
}

namespace {

// The first byte from `j` to `end` that differs from `value`, or `end`.
std::size_t run_end(const uint8_t* bytes, std::size_t j, std::size_t end, uint8_t value) {
  // Eight bytes at a time through long runs; in the word that differs,
  // its lowest differing byte is the first in memory.
  const uint64_t pattern = 0x0101010101010101ull * value;
  for (uint64_t word; j + 8 <= end; j += 8) {
    std::memcpy(&word, bytes + j, sizeof word);
    if (word != pattern) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return j + std::size_t(__builtin_ctzll(word ^ pattern)) / 8;
#else
      break;
#endif
    }
  }
  while (j < end && bytes[j] == value) ++j;
  return j;
}

// (value, run length - 1) pairs of runs of at most 256 bytes. `stretch(j,
// inside, end)` tells the stretch of bytes from j to end that lie all
// inside the part to be read or all outside it, where every byte is zero.
template <class Stretch>
std::size_t rle_code(const uint8_t* bytes, std::size_t length, std::vector<uint8_t>& out, Stretch&& stretch) {
  std::size_t used = 0;
  std::size_t i = 0;
  bool inside = false;
  std::size_t stretchEnd = 0;
  auto locate = [&](std::size_t j) {
    if (j >= stretchEnd) stretch(j, inside, stretchEnd);
  };
  while (i < length) {
    if (out.size() < used + 2) out.resize(std::max<std::size_t>({used + 2, out.size() * 2, 1 << 16}));
    locate(i);
    const uint8_t value = inside ? bytes[i] : 0;
    const std::size_t end = std::min(length, i + 256);
    std::size_t j = i + 1;
    while (j < end) {
      locate(j);
      const std::size_t stop = std::min(end, stretchEnd);
      if (!inside) {
        if (value != 0) break;
        j = stop;
        continue;
      }
      j = run_end(bytes, j, stop, value);
      if (j < stop) break;
    }
    out[used++] = value;
    out[used++] = uint8_t(j - i - 1);
    i = j;
  }
  return used;
}

void deflate_rle(layer_buffers_t& buffers) {
  if (buffers.rleLength > UINT32_MAX) throw std::runtime_error("layer image too large.");
  const uLong bound = compressBound(static_cast<uLong>(buffers.rleLength));
  if (buffers.compressed.size() < bound) buffers.compressed.resize(bound);
  uLongf length = bound;
  if (!deflate_whole(buffers.rle.data(), static_cast<uLong>(buffers.rleLength), buffers.compressed.data(), length))
    throw std::runtime_error("zlib compress error.");
  // The record's size is stored in 32 bits.
  if (length > UINT32_MAX - 4) throw std::runtime_error("layer image too large.");
  buffers.compressedLength = length;
}

}  // namespace

std::size_t ExportBaseImg::rle_compress(const uint8_t* bytes, std::size_t length, std::vector<uint8_t>& out) {
  return rle_code(bytes, length, out, [length](std::size_t, bool& inside, std::size_t& end) {
    inside = true;
    end = length;
  });
}

std::size_t ExportBaseImg::rle_compress(const uint8_t* bytes, std::size_t length, std::size_t rowBytes,
                                        const pixel_box_t& given, std::vector<uint8_t>& out) {
  if (rowBytes == 0) return rle_compress(bytes, length, out);
  const std::size_t rows = (length + rowBytes - 1) / rowBytes;
  const std::size_t col0 = std::size_t(std::max(0, given.col0));
  const std::size_t col1 = std::min(rowBytes, std::size_t(std::max(0, given.col1)));
  const std::size_t row0 = std::size_t(std::max(0, given.row0));
  const std::size_t row1 = std::min(rows, std::size_t(std::max(0, given.row1)));
  const bool none = col0 >= col1 || row0 >= row1;
  return rle_code(bytes, length, out, [&](std::size_t j, bool& inside, std::size_t& end) {
    const std::size_t r = j / rowBytes, c = j % rowBytes;
    inside = false;
    if (none || r >= row1)
      end = length;
    else if (r < row0)
      end = row0 * rowBytes + col0;
    else if (c < col0)
      end = r * rowBytes + col0;
    else if (c < col1) {
      inside = true;
      end = r * rowBytes + col1;
    } else
      end = r + 1 < row1 ? (r + 1) * rowBytes + col0 : length;
    end = std::min(end, length);
  });
}

void ExportBaseImg::compress_image(const QImage& image, layer_buffers_t& buffers) {
  buffers.rleLength = rle_compress(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()), buffers.rle);
  deflate_rle(buffers);
}

void ExportBaseImg::encode_layer(const slice_data_t& data, std::size_t index, QImage& image,
                                 layer_buffers_t& buffers) const {
  const layer_data_t& layer = layer_at(data, index);
  int grayLevel;
  float scaleX, scaleY;
  get_layer_param(layer.section, grayLevel, scaleX, scaleY);
  // Only where the last layer drew in this image, which is all zero
  // elsewhere: a layer's part covers a fraction of the image, and the
  // image a thread holds does not stay in its cache.
  uint8_t* bits = image.bits();
  const auto rowBytes = std::size_t(image.bytesPerLine());
  const auto length = static_cast<std::size_t>(image.sizeInBytes());
  if (buffers.drawnOn == bits) {
    const pixel_box_t& box = buffers.drawn;
    const int row1 = std::min(box.row1, image.height());
    const int col1 = std::min(box.col1, image.width());
    for (int r = std::max(0, box.row0); r < row1 && box.col0 < col1; ++r)
      std::memset(bits + std::size_t(r) * rowBytes + std::size_t(std::max(0, box.col0)), 0,
                  std::size_t(col1 - std::max(0, box.col0)));
  } else {
    clear_image(image);
  }
  buffers.drawnOn = nullptr;
  thread_local std::vector<const Path*> rings;
  get_layer_rings(layer, rings);
  pixel_box_t reach;
  draw_rings(rings, grayLevel, scaleX, scaleY, image, &reach);
  buffers.drawnOn = bits;
  buffers.drawn = reach;
  // The remap leaves zero as it is.
  uint8_t table[256];
  if (!reach.empty() && gray_level_table(grayLevel, table)) {
    for (int r = reach.row0; r < reach.row1; ++r)
      remap_bytes(table, bits + std::size_t(r) * rowBytes + std::size_t(reach.col0), std::size_t(reach.col1 - reach.col0));
  }
  buffers.rleLength = rle_compress(bits, length, rowBytes, reach, buffers.rle);
  deflate_rle(buffers);
}

int64_t ExportBaseImg::write_layer_image(std::ostream& out, const slice_data_t& data, int index) {
  if (index < 0) throw std::out_of_range("layer index");
  encode_layer(data, static_cast<std::size_t>(index), m_image, m_buffers);
  write_record(out, m_buffers);
  return int64_t(m_buffers.compressedLength) + 4;
}

std::size_t ExportBaseImg::layers_in_flight(std::size_t workers) {
  return k_layersPerWorker * std::max<std::size_t>(1, workers);
}

void ExportBaseImg::write_layer_images(std::ostream& out, const slice_data_t& data, std::size_t count,
                                       const std::function<void(std::size_t, uint64_t)>& written) {
  if (count == 0) return;
  const std::size_t workers = std::min<std::size_t>(std::max(1u, zrmesh::threadCount()), count);
  // Image, run-length stream and zlib stream of each canvas.
  const int64_t canvasBytes = 3 * std::max<int64_t>(1, m_image.sizeInBytes());
  const std::size_t canvases =
      std::max<std::size_t>(1, std::min<std::size_t>(workers, std::size_t(k_canvasBudget / canvasBytes)));
  CanvasPool pool(canvases, [this] { return make_image(); });

  // Each worker takes the next layer as soon as it is free; this thread
  // writes the records in export order as soon as the next one is ready and
  // encodes layers itself while it is not. Layer i waits in record slot
  // i % window, so at most `window` layers are encoded ahead of the writer.
  const std::size_t window = std::min(count, layers_in_flight(workers));
  std::vector<layer_buffers_t> records(window);
  std::vector<char> ready(window, 0);
  std::mutex mutex;
  std::condition_variable roomMade;   // the writer moved on, or a failure
  std::condition_variable recordMade; // a layer was encoded, or a failure
  std::size_t next = 0;     // the first layer nobody has taken
  std::size_t writeAt = 0;  // the first layer not written
  bool failed = false;
  std::size_t errorIndex = count;
  std::exception_ptr layerError, writeError;

  // Layer i, taken under the lock, encoded outside it.
  auto encode = [&](std::size_t i) {
    try {
      canvas_lease_t lease(pool);
      encode_layer(data, i, lease.canvas->image, lease.canvas->buffers);
      const layer_buffers_t& from = lease.canvas->buffers;
      layer_buffers_t& to = records[i % window];
      to.rleLength = from.rleLength;
      to.compressedLength = from.compressedLength;
      to.compressed.assign(from.compressed.begin(), from.compressed.begin() + std::ptrdiff_t(from.compressedLength));
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
        if (i < errorIndex) {
          errorIndex = i;
          layerError = std::current_exception();
        }
      }
      roomMade.notify_all();
      recordMade.notify_all();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready[i % window] = 1;
    }
    recordMade.notify_one();
  };
  auto has_room = [&] { return next < count && next < writeAt + window; };

  auto writer = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (writeAt < count && !failed) {
      if (ready[writeAt % window]) {
        const std::size_t i = writeAt;
        lock.unlock();
        try {
          const layer_buffers_t& record = records[i % window];
          write_record(out, record);
          if (written) written(i, uint64_t(record.compressedLength) + 4);
        } catch (...) {
          lock.lock();
          failed = true;
          writeError = std::current_exception();
          lock.unlock();
          roomMade.notify_all();
          return;
        }
        lock.lock();
        ready[i % window] = 0;
        ++writeAt;
        // Also wakes the workers waiting for room after the last layer was
        // taken, so they see there is none.
        roomMade.notify_all();
      } else if (has_room()) {
        const std::size_t i = next++;
        lock.unlock();
        encode(i);
        lock.lock();
      } else {
        // The next record is being encoded by a worker.
        recordMade.wait(lock, [&] { return failed || ready[writeAt % window]; });
      }
    }
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      roomMade.wait(lock, [&] { return failed || next >= count || has_room(); });
      if (failed || next >= count) return;
      const std::size_t i = next++;
      lock.unlock();
      encode(i);
      lock.lock();
    }
  };
  zrmesh::parallelChunks(workers, workers, [&](std::size_t chunk, std::size_t, std::size_t) {
    if (chunk == 0)
      writer();
    else
      worker();
  });
  if (layerError) std::rethrow_exception(layerError);
  if (writeError) std::rethrow_exception(writeError);
}

std::string ExportBaseImg::read_whole_file(IVirtualFile& file) {
  file.open(IVirtualFile::mode_read);
  struct closer_t {
    IVirtualFile& file;
    ~closer_t() { file.close(); }
  } closer{file};
  std::istream in(file.rdbuf());
  in.exceptions(std::ios_base::badbit | std::ios_base::failbit);
  std::ostringstream copy;
  write_file(copy, 0, in);
  return copy.str();
}

namespace {

// The first bytes of a thumbnail: a PNG or a JPEG image.
void check_image(const unsigned char* head, int64_t length, const char* what, const IVirtualFile& file) {
  static const unsigned char k_png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto* disk = dynamic_cast<const DiskFile*>(&file);
  const std::string name = disk ? disk->path() : std::string();
  if (length <= 0) throw std::runtime_error(std::string(what) + " file is empty: " + name);
  const bool png = length >= 8 && std::memcmp(head, k_png, sizeof k_png) == 0;
  const bool jpeg = length >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
  if (!png && !jpeg) throw std::runtime_error(std::string(what) + " file is no PNG or JPEG image: " + name);
}

}  // namespace

void ExportBaseImg::check_thumbnail(const std::shared_ptr<IVirtualFile>& file, const char* what) {
  if (!file) throw std::runtime_error("not specify thumbnail file.");
  file->open(IVirtualFile::mode_read);
  struct closer_t {
    IVirtualFile& file;
    ~closer_t() { file.close(); }
  } closer{*file};
  unsigned char head[8];
  int64_t length = 0;
  while (length < int64_t(sizeof head)) {
    const int64_t n = file->read(head + length, uint32_t(sizeof head - size_t(length)));
    if (n <= 0) break;
    length += n;
  }
  check_image(head, length, what, *file);
}

std::string ExportBaseImg::read_thumbnail(const std::shared_ptr<IVirtualFile>& file, const char* what) {
  if (!file) throw std::runtime_error("not specify thumbnail file.");
  std::string bytes = read_whole_file(*file);
  check_image(reinterpret_cast<const unsigned char*>(bytes.data()), int64_t(bytes.size()), what, *file);
  return bytes;
}

void ExportBaseImg::open_output(IVirtualFile& file, std::ostream& out) {
  file.open(IVirtualFile::mode_write);
  out.rdbuf(file.rdbuf());
  out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
}

}  // namespace zrslicer
