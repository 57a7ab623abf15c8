#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <support/SupportData.h>
#include <support/SupportParam.h>
#include <support/SupportStructure.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/SlcData.h>

#include "graph/Model.h"
#include "graph/ProcessCB.h"
#include "graph/Project.h"
#include "graph/Support.h"
#include "project/ProjectStream.h"

namespace graph {

// One support record as read.
struct _SupportInfo {
    bool hasTop = false;
    bool hasBottom = false;
    bool bottomOnModel = false;
    support::SupportStructureType structureType = support::STRUCTURE_POST;
    uint32_t pointSize = 0;
    support::SupportType type = support::SUPPORT_TYPE_PILLAR;
    float postSize = 0.0f;
    float tipSize = 0.0f;
    float tipAngle = 0.0f;
    // Positive: a ball tip of this size; otherwise a plain tip of the negated size.
    float ballSize = 0.0f;
    float baseSize = 0.0f;
    float baseHeight = 0.0f;
    zrmesh::Matrix4 matrix;
    // Links of versions 1400 and up.
    uint32_t linkCount = 0;
    std::vector<zrmesh::Vector3> points;
};

namespace projectread {

// The version a header text names, 0 when none; the text ends at its first
// zero byte or after 64 bytes.
int32_t getVersionNum(const char* header, size_t size);

// Reads a whole project file into a new project (the scene is not touched):
// 0 success, 1 unreadable or refused content (with a message), 2 out of
// memory, 3 another standard exception, 5 an unknown version. The project
// is used only when the result is 0 (null after a refused read, empty when
// the file did not open); version gets the header's version once read.
int readProjectFile(ProjectPtr& project, const std::string& utf8Path, const std::string& fileName,
                    int32_t& version, ProcessCB callback, void* user);

// The state of one read: the input, the file's version, the data blocks
// read so far and the progress callback. The readers of every version share
// these operations.
class ProjectReader {
public:
    ProjectReader(ProjectStream& in, int32_t version, std::string fileName, ProcessCB callback, void* user);

    ProjectStream& in() { return m_in; }
    int32_t version() const { return m_version; }
    void report();

    // The reader of the file's version; 0 or 1.
    int parse(Project& project);
    // Versions 1500 and 1600.
    int parserProject_vqp(Project& project);
    // Both preview sizes, then both previews.
    void skipPreviews();

    // The data blocks of versions 1200 and up, entered by position.
    void getModelData(int32_t blocks);
    // A model of a record from 1200 on: a duplicate of the named block's model
    // with the record's sequence number, matrix and material slot.
    ModelPtr modelFromRecord(int32_t kind, int32_t sequence, int32_t dataIndex, int32_t slot,
                             const zrmesh::Matrix4& matrix);

    // A mesh with its name and counts; returns the stored mesh error state.
    int32_t getMesh(zrmesh::Mesh& mesh);
    // Vertices, then indices, each count checked against the bytes left and
    // every index against the vertex count; normals and box follow.
    void getMeshBody(zrmesh::Mesh& mesh, uint32_t vertexCount, uint32_t indexCount);
    // The stored name, or the project file's name for an empty one.
    std::string meshName(const std::string& stored) const;
    std::string getName();
    size_t generateNormal(zrmesh::Mesh& mesh);

    void getSlcModel(zrmesh::slc_data_t& slc);
    // The layers; x and y in inches are turned into millimetres.
    void getSlcBody(zrmesh::slc_data_t& slc, uint32_t layerCount, bool inches);
    ModelPtr makeSlcModel(const std::shared_ptr<zrmesh::slc_data_t>& slc);

    void getSupportRaft(const ModelPtr& model);
    // By the file's version; params carries the file's support parameters.
    void getSupportStructure(int32_t count, const ModelPtr& model, const support::SupportParam& params);
    void getSupportStructure_dlp_150(int32_t count, const ModelPtr& model, float raftHeight);
    // The fixed part of the records of 1500 and 1600 and then the points.
    _SupportInfo readSupportInfo150();
    // The support type and the shape floats: six of them, or from 380 to
    // 1000 postSize, tipSize, baseSize and the ball size, the tip angle and
    // base height then taken as 20 and 0.4.
    void readShape(_SupportInfo& info, bool withAngleAndHeight);
    // pointSize points; at least 2.
    void readPoints(_SupportInfo& info);
    // The stored flags (byte 0 cleared) and points.
    static support::SupportData supportData(const _SupportInfo& info);
    static void convertSupportInfo(Support& support, const _SupportInfo& info, float raftHeight);
    // Reads the links of support `index` and joins it to those of the list.
    void readLinks(const std::vector<SupportPtr>& supports, size_t index, uint32_t linkCount);
    // Hands the edit-mode cache the defaults with the shape of the model's
    // first support.
    void cacheFirstSupportParam(const ModelPtr& model) const;
    void getHoleStructure(int32_t count, const ModelPtr& model);

    const support::SupportParam& defaultSupportParam() const { return m_defaults; }
    static support::SupportParam makeDefaultSupportParam();

private:
    ProjectStream& m_in;
    int32_t m_version = 0;
    std::string m_fileName;
    ProcessCB m_callback = nullptr;
    void* m_user = nullptr;
    std::map<int32_t, ModelPtr> m_modelIndexMap;
    // Raft meshes report no progress.
    bool m_quiet = false;
    support::SupportParam m_defaults;
};

// Empty supports with the model as parent, one per stored record.
std::vector<SupportPtr> makeSupports(uint64_t count, const ModelPtr& model);

} // namespace projectread
} // namespace graph
