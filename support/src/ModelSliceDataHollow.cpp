// Hollowing: the model is sliced at the hollowing step, every layer's outline
// is split into parts, and the shell builder turns them into the inner
// surface of a wall of the requested thickness.
#include <cmath>
#include <cstdio>

#include "HollowData.h"
#include "HollowLayers.h"
#include "HollowMesh.h"
#include "ModelSliceData.h"

namespace support {

namespace {

// Slicing and the wall layer count divide by the step, and a wall below one
// unit is no wall; both are refused with a line on standard output.
bool hollowRefused(const SimpleHollowParam& param)
{
    const double step = std::round(static_cast<double>(param.precision) * kUnitsPerMM);
    if (!(step >= 1.0 && step < 1e9)) {
        std::printf("hollow precision (%g) gives no slice step\n", static_cast<double>(param.precision));
        return true;
    }
    const double wall = std::round(static_cast<double>(param.shellThickness) * kUnitsPerMM);
    if (!(wall >= 1.0 && wall < 1e9)) {
        std::printf("hollow shell thickness (%g) gives no wall\n", static_cast<double>(param.shellThickness));
        return true;
    }
    return false;
}

} // namespace

void ModelSliceData::makeInteriorShell(const ModelInfo& model,
                                       std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                                       const SimpleHollowParam& param, ProgressCallback callback, void* user,
                                       int firstPercent, int lastPercent)
{
    // Never hand back a stale shell.
    out.first.reset();
    out.second = zrmesh::Matrix4::identity;
    if (hollowRefused(param)) return;

    const float a = static_cast<float>(firstPercent);
    const float b = static_cast<float>(lastPercent);
    const float d = b - a;
    const float p = param.precision;

    HollowData data;
    sliceHollowLayers(model, p, data, callback, user, firstPercent, lastPercent);

    auto mesh = std::make_shared<zrmesh::Mesh>();
    HollowMesh builder;
    builder.setCallback(callback, user, 0.2f * d + a, b);
    builder.makeInteriorShell(data, *mesh, hollowParamFor(param));
    out.first = mesh;
}

} // namespace support
