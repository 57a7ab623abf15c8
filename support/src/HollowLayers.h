#pragma once

#include "HollowData.h"
#include "support/ModelInfo.h"
#include "support/ProgressCallback.h"

namespace support {

// The model sliced from the platform up at the hollowing step (mm), each
// layer's outline split into one poly per part. Reports the first fifth of
// the range: slicing up to 15 %, splitting up to 20 %.
void sliceHollowLayers(const ModelInfo& model, float precision, HollowData& data, ProgressCallback callback,
                       void* user, int firstPercent, int lastPercent);

} // namespace support
