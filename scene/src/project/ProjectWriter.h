#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <zrmesh/Mesh.h>

#include "graph/Model.h"
#include "graph/ProcessCB.h"
#include "graph/Support.h"

class QImage;
class QString;

namespace graph {

class SlcModel;

// Writes a scene as a version 1600 project file (layout in ProjectFormat.h).
// The file is written beside the target under a temporary name and renamed
// over it only when every byte went out: a failed save leaves the earlier
// file as it was. Only reads the models; one writer per save.
class ProjectWriter {
public:
    // The scene's models under the path: 0 written; 1 refused (a sliced file
    // is previewed, no path, a model that cannot be stored), not opened or
    // not completely written; 2 out of memory; 3 another standard
    // exception; 1 any other exception. The progress callback may be null.
    static int saveScene(const QString& path, const QImage& preview1, const QImage& preview2, ProcessCB cb,
                         void* user);

    // The same for the given models, in their order.
    int write(const std::string& utf8Path, const ModelPtrs& models, const QImage& preview1, const QImage& preview2,
              ProcessCB cb, void* user);

private:
    struct DataEntry {
        ModelPtr model;
        int32_t index = 0;
    };

    // Each returns the number of bytes it wrote.
    void getModelDataMap(const ModelPtrs& models);
    int64_t calcWriteSize(const ModelPtrs& models, int64_t previewBytes) const;
    int64_t writeHeaderInfo(int32_t preview1Size, int32_t preview2Size);
    int64_t writeImage(const QImage& mirrored);
    int64_t writeProjectInfo(int32_t blocks, int32_t models);
    int64_t writeModelData(ProcessCB cb, void* user);
    int64_t writeMeshInfo(const zrmesh::Mesh* mesh, int32_t meshState, ProcessCB cb, void* user);
    int64_t writeSlcInfo(const SlcModel& model, ProcessCB cb, void* user);
    int64_t writeModelInfo(const ModelPtrs& models);
    int64_t writeSupportRaftInfo(const Model& model);
    void initSupportInfo(const SupportPtr& support, std::vector<SupportPtr>& list);
    int64_t writeSupportInfo(const Support& support);
    int64_t writeHoleInfo(const Model& model);
    static int calcPercent(int64_t done, int64_t total);

    void bytes(const void* data, size_t size);
    template <typename T>
    void value(const T& v)
    {
        bytes(&v, sizeof(T));
    }
    void name(const std::string& text);
    void report(ProcessCB cb, void* user);

    std::fstream m_stream;
    std::string m_path;
    int64_t m_position = 0;
    int64_t m_estimate = 1;
    std::unordered_map<const void*, DataEntry> m_dataMap;
    // The data map's models by block index.
    std::vector<ModelPtr> m_blocks;
    std::unordered_map<const Support*, int32_t> m_supportIndex;
};

} // namespace graph
