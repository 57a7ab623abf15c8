// The eraser. Not built yet: every operation refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

void EditManagerImpl::beginDragEraser(int, int)
{
}

void EditManagerImpl::dragEraser(int, int, bool)
{
}

void EditManagerImpl::endDragEraser()
{
}

int EditManagerImpl::setEraser(int, int, bool)
{
    return -1;
}

std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> EditManagerImpl::getEraserMeshInfo()
{
    // No brush: no mesh.
    return {nullptr, zrmesh::Matrix4::identity};
}

EraserParam EditManagerImpl::getEraserParam()
{
    EraserParam param;
    param.eraseKind = 0;
    param.shape = 0;
    param.size = 1.0f;
    param.height = 1.0f;
    return param;
}

int EditManagerImpl::eraseModel(const ModelPtrs&, ModelPtrs&, ModelPtrs&,
                                const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>&, const EraserParam&,
                                ProcessCB, void*)
{
    return 1;
}

void EditManagerImpl::showEraser(const EraserParam&)
{
}

void EditManagerImpl::hideEraser()
{
}

void EditManagerImpl::resetEraserPosition()
{
}

bool EditManagerImpl::eraserReplaceModel(const ModelPtrs&, const ModelPtrs&)
{
    return false;
}

} // namespace graph
