#pragma once

#include <cstdint>
#include <memory>

#include <QImage>

namespace graph {

// What a sliced result tells about itself.
struct SliceModelInfo {
    float layerHeight = 0.0f;    // millimetres
    float normalExposure = 0.0f; // seconds
    float attachExposure = 0.0f; // seconds
    int layerCount = 0;
    int attachLayerCount = 0;
    int gradualLayerCount = 0;
    int printTime = 0;           // seconds; 0 when the result gives none
    // A layer picture's extent (one unit for both) and its size in pixels.
    float physicalWidth = 0.0f;
    float physicalHeight = 0.0f;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
};

// One layer of a sliced result.
struct SliceModelLayerData {
    QImage image;
};

// A sliced result that the model manager only forwards to.
class SliceModel {
public:
    virtual ~SliceModel() = default;

    virtual void getInfo(SliceModelInfo& info) = 0;
    virtual bool getPreviewImage(QImage& image) = 0;
    virtual bool getLayerData(SliceModelLayerData& data, unsigned layer) = 0;
};

using SliceModelPtr = std::shared_ptr<SliceModel>;

} // namespace graph
