/*
 * Loads a project file into a Project. readProjectFile opens the file, picks the version from the
 * header text and hands a ProjectStream to a ProjectReader, whose parse chooses the parser for
 * that version. For versions 1500 and 1600 the data blocks are read first into m_modelIndexMap;
 * each model record then duplicates the block it names and adds its raft, supports and holes. The
 * stream is read strictly forward, so the order of the read calls is the file layout and cannot be
 * rearranged. Malformed content is raised as ProjectFormatError and turned into a result code and
 * a note for the user in readProjectFile.
 */
#include "project/ProjectReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include <support/SupportGenerator.h>
#include <zrmesh/ReadFailure.h>
#include <zrmesh/ReadReason.h>

#include "graph/DataCache.h"
#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/RenderSlcData.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/SupportParam.h"
#include "graph/SupportRaft.h"
#include "EditOperationGuard.h"
#include "project/ProjectReadFormat.h"
#include "project/ProjectReaderLegacy.h"

namespace graph::projectread {

namespace {

// getMeshBody reads straight into the vertex array, and readPoints treats its points as one run of
// floats; both need three floats with no padding.
static_assert(sizeof(zrmesh::Vector3) == 12, "vertices are read as packed float triples");
static_assert(sizeof(zrmesh::Vector2) == 8, "contour points are read as packed float pairs");

// Both values arrive as long long whatever integer type the caller holds, so a pattern must use
// %lld for each. Text beyond 199 characters is cut off.
std::string format(const char* pattern, long long a, long long b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Throws on the first NaN or infinity among n consecutive floats. The text in what ends the
// message, so it should read on from "not a number in".
void requireFinite(const float* values, size_t n, const char* what)
{
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) {
            throw ProjectFormatError(std::string("project file holds a value that is not a number in ") + what);
        }
    }
}

// Measures by seeking to the end, then puts the position back to the start, where the header is
// read next. A failed tellg gives -1, which counts as size 0.
uint64_t fileSize(std::fstream& file)
{
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    return end > 0 ? uint64_t(end) : 0;
}

// A stored slot other than 1 or 2 becomes EXTRUDER_NONE instead of being cast to an enum value
// that may not exist.
ExtruderType slotOf(int32_t stored)
{
    return stored == 1 ? EXTRUDER_FIRST : stored == 2 ? EXTRUDER_SECOND : EXTRUDER_NONE;
}

} // namespace

// Returns the version of the first table word that the header begins with, or 0 when none fits.
// "#Ostravanelle16 Project File: ..." gives 1600.
int32_t getVersionNum(const char* header, size_t size)
{
    // strnlen stops at size, since a header whose bytes are all used has no terminating zero.
    const std::string text(header, strnlen(header, size));
    for (const HeaderWord& w : kHeaderWords) {
        if (text.compare(0, std::strlen(w.word), w.word) == 0) {
            return w.version;
        }
    }
    return 0;
}

// Returns 0 on success, 5 for a header of unknown version and 1 when the file cannot be opened or
// its content is refused. Once the file is open, a non-zero result resets project to null, so
// callers must look at the result before using it.
int readProjectFile(ProjectPtr& project, const std::string& utf8Path, const std::string& fileName,
                    int32_t& version, ProcessCB callback, void* user)
{
    project = std::make_shared<Project>();
    std::fstream file;
    if (zrmesh::noteIfUnreadable(utf8Path) || !PublicFunc::openFileStream(file, utf8Path, true, false)) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open File (%s)!\n", utf8Path.c_str());
        return 1;
    }

    // Format errors are caught inside the lambda, where their own text can be passed on to the
    // user; other exceptions are left to runGuarded.
    int result = runGuarded("Exception: %s\n", [&]() -> int {
        try {
            ProjectStream in(file, fileSize(file));
            char header[kHeaderTextSize] = {};
            // A file shorter than 64 bytes still gets its header compared, so that something which
            // is no project is reported as such and not as a truncated one.
            const uint64_t headerBytes = std::min<uint64_t>(kHeaderTextSize, in.size());
            in.read(header, headerBytes, "the header text");
            version = getVersionNum(header, size_t(headerBytes));
            int parsed = 5;
            // The header table goes no higher than 1600, so the second test matters only when a
            // newer word is added to it before a parser exists.
            if (version == 0 || version > PROJECT_FILE_VERSION_160) {
                PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open File (%s)!\nUnknown File Version (%i)!\n",
                                     utf8Path.c_str(), version);
                zrmesh::noteReadFailure(version == 0 ? std::string("The file is no project: it does not begin with a "
                                                                   "project header.")
                                                     : "The project is of version " + std::to_string(version) +
                                                           ", newer than this program reads.");
            } else {
                // Zero for a file with a whole header. For a shorter one this asks for the bytes
                // that are missing from the 64.
                in.skip(kHeaderTextSize - headerBytes, "the header text");
                ProjectReader reader(in, version, fileName, callback, user);
                parsed = reader.parse(*project);
            }
            file.close();
            // Reached for an unknown version as well as after parsing, but not when the parser
            // throws.
            if (callback) {
                callback(100, user);
            }
            return parsed;
        } catch (const ProjectFormatError& e) {
            PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open File (%s)!\n%s\n", utf8Path.c_str(), e.what());
            // The messages start in lower case with "project" and have no full stop, so they can
            // be framed here: "The project mesh index 7 is out of range of its 5 vertices." New
            // messages should keep that form.
            zrmesh::noteReadFailure(std::string("The ") + e.what() + ".");
            return 1;
        }
    });

    // Runs on whatever models were added, even after a failed parse. The support type is checked
    // here and not while reading; a single support that is not a pillar fails the whole project.
    // The break leaves only the inner loop, so the remaining models are still gone through.
    for (const ModelPtr& model : project->models) {
        model->calcVolume();
        for (const SupportPtr& support : model->supports()) {
            if (support->type() != support::SUPPORT_TYPE_PILLAR) {
                PublicFunc::printLog(__FILE__, __LINE__, "Unsupport Support Type (%i)!\n", int(support->type()));
                zrmesh::noteReadFailure("The project holds supports of a kind this program cannot open (type " +
                                        std::to_string(int(support->type())) + ").");
                result = 1;
                break;
            }
        }
    }
    // Supports are tied to their parent model and to each other, so they are taken off the models
    // explicitly before the project is let go.
    if (result != 0) {
        for (const ModelPtr& model : project->models) {
            model->clearSupport();
        }
        project.reset();
    }
    return result;
}

ProjectReader::ProjectReader(ProjectStream& in, int32_t version, std::string fileName, ProcessCB callback,
                             void* user)
    : m_in(in),
      m_version(version),
      m_fileName(std::move(fileName)),
      m_callback(callback),
      m_user(user),
      m_defaults(makeDefaultSupportParam())
{
}

// Start values for the support parameters of each model. raftHeight is what the supports of a
// version 1500 file are built on, so changing it changes how those files open. The 20.0 and 0.4 in
// structureParam are also written out in readShape and have to stay equal to the values there.
support::SupportParam ProjectReader::makeDefaultSupportParam()
{
    support::SupportParam p;
    p.type = static_cast<support::SupportType>(0);
    p.overhangAngle = 45.0f;
    p.space = 3.6f;
    p.layerHeight = 0.2f;
    p.exteriorSupport = true;
    p.linkPosts = false;
    p.bottomSupport = false;
    p.yConnection = true;
    p.bottomThickness = 0.1f;
    p.raiseHeight = 0.0f;
    p.combineRatio = 1.5f;
    p.raftHeight = 0.2f;
    p.structureParam = support::SupportStructureParam{2, 2.0f, 0.6f, 20.0f, 0.8f, 3.6f, 0.4f};
    return p;
}

// Passes the stream's position on as a percentage. m_quiet holds the reports back while a raft's
// mesh is being read.
void ProjectReader::report()
{
    if (m_callback && !m_quiet) {
        m_callback(m_in.percent(), m_user);
    }
}

// The limits are tested in rising order, so each branch takes the versions above the previous
// limit: 390 and 1000 share one parser, 1200 to 1400 another, and 1500 and 1600 reach
// parserProject_vqp. Where a parser gives no result of its own, 0 is returned unless it throws.
int ProjectReader::parse(Project& project)
{
    if (m_version <= PROJECT_FILE_VERSION_ZRP_350) {
        return parserProject_zrp_350(*this, project);
    }
    if (m_version <= PROJECT_FILE_VERSION_ZRP_380) {
        parserProject_zrp_380(*this, project);
        return 0;
    }
    if (m_version <= PROJECT_FILE_VERSION_100) {
        parserProject_zrp_390(*this, project);
        return 0;
    }
    if (m_version <= PROJECT_FILE_VERSION_110) {
        parserProject_vqp_110(*this, project);
        return 0;
    }
    if (m_version <= PROJECT_FILE_VERSION_140) {
        return parserProject_vqp_140(*this, project);
    }
    return parserProject_vqp(project);
}

// Reads the body of versions 1500 and 1600, starting right after the 64-byte header text. The two
// versions differ here in whether the raft comes before or after the supports, and in the raft
// height those supports get.
int ProjectReader::parserProject_vqp(Project& project)
{
    if (m_version < PROJECT_FILE_VERSION_150) {
        std::printf("no model in project\n");
        zrmesh::noteReadFailure("The project holds no model.");
        return 1;
    }
    skipPreviews();
    const int32_t blocks = m_in.i32("the data block count");
    const int32_t models = m_in.i32("the model count");
    if (models == 0) {
        std::printf("no model in project\n");
        zrmesh::noteReadFailure("The project holds no model.");
        return 1;
    }
    // The size given with a count is the least one item can take up: 4 bytes for a block, whose
    // kind word is there even if nothing else is, and the 89-byte fixed part for a model.
    m_in.count(blocks, 4, "data block count");
    project.models.reserve(m_in.count(models, kModelRecordSize, "model count"));
    report();
    // All blocks must be in the map before the first model record, because the records refer to
    // them by index.
    getModelData(blocks);

    for (int32_t i = 0; i < models; ++i) {
        // Six int32 values, one byte and a 64-byte matrix make up the 89 bytes of
        // kModelRecordSize. A field added here has to change that constant too.
        const int32_t kind = m_in.i32("a model record");
        const int32_t sequence = m_in.i32("a model record");
        const int32_t dataIndex = m_in.i32("a model record");
        const int32_t slot = m_in.i32("a model record");
        const int32_t supports = m_in.i32("a model record");
        const int32_t holes = m_in.i32("a model record");
        const bool hasRaft = m_in.u8("a model record") != 0;
        const zrmesh::Matrix4 matrix = m_in.matrix("a model record");
        const ModelPtr model = modelFromRecord(kind, sequence, dataIndex, slot, matrix);

        // A fresh copy for every model, so that a raft height set for one does not carry over to
        // the next.
        support::SupportParam params = m_defaults;
        if (m_version == PROJECT_FILE_VERSION_150) {
            // Support records before the raft; every support stands on the
            // default raft height.
            if (m_in.count(supports, kSupportRecordSize, "support count") > 0) {
                getSupportStructure(supports, model, params);
                report();
            }
            if (hasRaft) {
                getSupportRaft(model);
            }
        } else {
            // Each model's supports stand on its own raft, or on none: a
            // raft read before must not lift the supports of a raftless model.
            params.raftHeight = 0.0f;
            if (hasRaft) {
                // The raft has to be read before its height can be asked for, and the supports
                // need that height when their meshes are generated.
                getSupportRaft(model);
                params.raftHeight = model->supportRaft()->height();
            }
            if (m_in.count(supports, kSupportRecordSize, "support count") > 0) {
                getSupportStructure(supports, model, params);
                report();
            }
        }
        // Holes close the model's section in both versions; the next record starts directly after
        // them.
        getHoleStructure(holes, model);
        project.models.push_back(model);
    }
    return 0;
}

// Both sizes stand before either image, at bytes 64 and 68, so they are read together before
// anything is skipped.
void ProjectReader::skipPreviews()
{
    const int32_t first = m_in.i32("the preview sizes");
    const int32_t second = m_in.i32("the preview sizes");
    m_in.skip(m_in.count(first, 1, "preview 1 size"), "preview 1");
    m_in.skip(m_in.count(second, 1, "preview 2 size"), "preview 2");
}

// Fills m_modelIndexMap with one model per block, keyed by the block's position in the file. A
// block of unknown kind leaves a gap: for the kinds 0, 9, 1 the keys are 0 and 2, and a record
// naming block 1 is refused in modelFromRecord.
void ProjectReader::getModelData(int32_t blocks)
{
    for (int32_t i = 0; i < blocks; ++i) {
        const int32_t kind = m_in.i32("a data block kind");
        if (kind == 1) {
            auto slc = std::make_shared<zrmesh::slc_data_t>();
            getSlcModel(*slc);
            m_modelIndexMap[i] = makeSlcModel(slc);
        } else if (kind == 0) {
            auto mesh = std::make_shared<zrmesh::Mesh>();
            const int32_t state = getMesh(*mesh);
            auto model = std::make_shared<MeshModel>(mesh);
            model->setMeshCheckState(state);
            m_modelIndexMap[i] = model;
        }
        // Any other kind carries nothing that is known: the next block
        // starts right after its kind word.
    }
}

// Makes a scene model from the block a record names. Several records may name the same block, so
// each works on a duplicate, and the sequence, matrix and extruder are set on that copy, not on
// the entry in the map.
ModelPtr ProjectReader::modelFromRecord(int32_t kind, int32_t sequence, int32_t dataIndex, int32_t slot,
                                        const zrmesh::Matrix4& matrix)
{
    const auto found = m_modelIndexMap.find(dataIndex);
    if (found == m_modelIndexMap.end()) {
        throw ProjectFormatError(format("project model names data block %lld, which the file does not hold",
                                        dataIndex));
    }
    // A model of one kind made from a block of the other would be a mesh
    // model without a mesh, or an SLC model without layers.
    if ((kind == 0) != PublicFunc::isMeshModel(found->second)) {
        throw ProjectFormatError(
            format("project model of kind %lld names data block %lld of another kind", kind, dataIndex));
    }
    ModelPtr model = found->second->duplicate();
    model->setSequence(sequence);
    model->setInitMatrix(matrix);
    model->setExtruder(slotOf(slot));
    return model;
}

std::string ProjectReader::getName() { return m_in.name("a name"); }

// A mesh stored without a name takes the name given to the reader for the whole file.
std::string ProjectReader::meshName(const std::string& stored) const
{
    return stored.empty() ? m_fileName : stored;
}

// Reads a mesh body, which has the same layout in a data block and in a raft record. Returns the
// stored error state; a data block hands it to its model, a raft ignores it.
int32_t ProjectReader::getMesh(zrmesh::Mesh& mesh)
{
    mesh.m_name = meshName(getName());
    const uint32_t vertices = m_in.u32("a mesh's vertex count");
    const uint32_t indices = m_in.u32("a mesh's index count");
    const int32_t state = m_in.i32("a mesh's error state");
    getMeshBody(mesh, vertices, indices);
    return state;
}

// Reads vertices, then indices, and derives normals and bounding box. The counts come from the
// caller because the place where they are stored depends on the record.
void ProjectReader::getMeshBody(zrmesh::Mesh& mesh, uint32_t vertexCount, uint32_t indexCount)
{
    // Computed in 64 bits: 500,000,000 vertices already need 6,000,000,000 bytes, which would wrap
    // in 32. The test comes before the resize, so a false count is refused without allocating for
    // it.
    const uint64_t bytes = uint64_t(vertexCount) * 12 + uint64_t(indexCount) * 4;
    if (bytes > m_in.remaining()) {
        throw ProjectFormatError(format("project mesh of %lld vertices and %lld indices exceeds what the file holds",
                                        vertexCount, indexCount));
    }
    mesh.m_vertices.resize(vertexCount);
    // 1200 vertices are read as 500, 500 and 200, with a report after each run. With a count of
    // zero the loop is not entered, so no element of an empty vector is addressed.
    for (size_t done = 0; done < vertexCount; done += kReadChunk) {
        const size_t n = std::min<size_t>(kReadChunk, vertexCount - done);
        m_in.read(&mesh.m_vertices[done], n * 12, "a mesh's vertices");
        report();
    }
    mesh.m_indices.resize(indexCount);
    for (size_t done = 0; done < indexCount; done += kReadChunk) {
        const size_t n = std::min<size_t>(kReadChunk, indexCount - done);
        m_in.read(&mesh.m_indices[done], n * 4, "a mesh's indices");
        report();
    }
    // Must come before generateNormal, which works from the triangles these indices form. With 5
    // vertices, 4 is the highest index accepted.
    for (const uint32_t index : mesh.m_indices) {
        if (index >= vertexCount) {
            throw ProjectFormatError(
                format("project mesh index %lld is out of range of its %lld vertices", index, vertexCount));
        }
    }
    generateNormal(mesh);
    mesh.updateBoundingBox();
}

// Rebuilds the normals from the triangles and returns the face count. A mesh without vertices or
// indices is left as it is and gives 0.
size_t ProjectReader::generateNormal(zrmesh::Mesh& mesh)
{
    if (mesh.m_vertices.empty() || mesh.m_indices.empty()) {
        return 0;
    }
    mesh.m_normals.clear();
    mesh.generateNormal();
    return mesh.faceCount();
}

// Reads the head of an SLC block and leaves the layers to getSlcBody. Unlike a mesh, an SLC block
// without a name does not take the file name.
void ProjectReader::getSlcModel(zrmesh::slc_data_t& slc)
{
    slc.filePath = getName();
    const uint32_t layers = m_in.u32("an SLC block's layer count");
    const int32_t unit = m_in.i32("an SLC block's unit flag");
    slc.layerThickness = m_in.f32("an SLC block's layer thickness");
    slc.firstZ = m_in.f32("an SLC block's first height");
    getSlcBody(slc, layers, unit == 0);
}

void ProjectReader::getSlcBody(zrmesh::slc_data_t& slc, uint32_t layerCount, bool inches)
{
    // Heights and points that are no number, or far beyond any platform,
    // break the preview's geometry: the model is refused, not shown.
    if (!zrmesh::slcCoordinateUsable(slc.firstZ) || !zrmesh::slcCoordinateUsable(slc.layerThickness)) {
        throw ProjectFormatError("project file holds an SLC layer height that is not a usable number");
    }
    // Layers, contours and points are nested counts, each given with the least size of its item: a
    // layer holds at least its 4-byte contour count, a contour its 4-byte point count, and a point
    // is 8 bytes.
    slc.layers.resize(m_in.count(layerCount, 4, "SLC layer count"));
    for (zrmesh::slc_layer_t& layer : slc.layers) {
        layer.resize(m_in.count(m_in.u32("an SLC contour count"), 4, "SLC contour count"));
        for (zrmesh::slc_contour_t& contour : layer) {
            contour.resize(m_in.count(m_in.u32("an SLC point count"), 8, "SLC point count"));
            m_in.read(contour.data(), contour.size() * 8, "SLC points");
            // Converted before slcContourUsable is called, so that the limit is applied to
            // millimetres: a stored 10 is tested as 254.
            if (inches) {
                for (zrmesh::Vector2& p : contour) {
                    p.x *= 25.4f;
                    p.y *= 25.4f;
                }
            }
            if (!zrmesh::slcContourUsable(contour)) {
                throw ProjectFormatError(
                    format("project file holds an SLC point that is not a number or lies beyond %lld mm",
                           static_cast<long long>(zrmesh::slcCoordinateLimit)));
            }
        }
        report();
    }
}

ModelPtr ProjectReader::makeSlcModel(const std::shared_ptr<zrmesh::slc_data_t>& slc)
{
    auto model = std::make_shared<SlcModel>();
    model->setData(std::make_shared<RenderSlcData>(slc));
    return model;
}

// Reads a raft and attaches it to the model; the caller takes the raft height from there. Below
// version 1400 nothing is read and the model stays without a raft.
void ProjectReader::getSupportRaft(const ModelPtr& model)
{
    if (m_version < PROJECT_FILE_VERSION_140) {
        return;
    }
    const int32_t type = m_in.i32("a raft record");
    const float height = m_in.f32("a raft record");
    const float offset = m_in.f32("a raft record");
    const zrmesh::Matrix4 matrix = m_in.matrix("a raft record");
    auto mesh = std::make_shared<zrmesh::Mesh>();
    // getMesh would otherwise report progress for every chunk of the raft's mesh.
    m_quiet = true;
    getMesh(*mesh);
    m_quiet = false;

    auto raft = std::make_shared<SupportRaft>();
    raft->setMesh(mesh);
    raft->setHeight(height);
    raft->setOffset(offset);
    raft->setRaftType(static_cast<SupportRaftType>(type));
    raft->setTransformMatrix(matrix);
    raft->setModel(model);
    model->setSupportRaft(raft);
}

// From version 1500 on, only the raft height is needed, since each record carries its own shape;
// the older formats get the full parameters.
void ProjectReader::getSupportStructure(int32_t count, const ModelPtr& model, const support::SupportParam& params)
{
    if (m_version >= PROJECT_FILE_VERSION_150) {
        getSupportStructure_dlp_150(count, model, params.raftHeight);
    } else {
        getLegacySupportStructure(*this, count, model, params);
    }
}

// Creates all supports empty, before any is filled, so that a link can point to one further on in
// the file, such as support 0 to support 3.
std::vector<SupportPtr> makeSupports(uint64_t count, const ModelPtr& model)
{
    std::vector<SupportPtr> supports(count);
    for (SupportPtr& support : supports) {
        support = std::make_shared<Support>();
        support->setParentModel(model);
    }
    return supports;
}

// Each support is a fixed record, its points and then its links, so the links must be read before
// the next record. The matrix is applied last, once the structure has been set from the stored
// points.
void ProjectReader::getSupportStructure_dlp_150(int32_t count, const ModelPtr& model, float raftHeight)
{
    if (m_version < PROJECT_FILE_VERSION_150 || count == 0) {
        return;
    }
    const std::vector<SupportPtr> supports = makeSupports(m_in.count(count, kSupportRecordSize, "support count"), model);
    for (size_t i = 0; i < supports.size(); ++i) {
        const _SupportInfo info = readSupportInfo150();
        convertSupportInfo(*supports[i], info, raftHeight);
        readLinks(supports, i, info.linkCount);
        model->addSupport(supports[i]);
        supports[i]->transform(info.matrix);
    }
    cacheFirstSupportParam(model);
}

// Three flag bytes, a 2-byte structure type, 28 bytes from readShape, the point count, the 64-byte
// matrix and the link count make the 105 bytes of kSupportRecordSize. The points come after the
// link count, which is why readPoints is called last.
_SupportInfo ProjectReader::readSupportInfo150()
{
    _SupportInfo info;
    info.hasTop = m_in.u8("a support record") != 0;
    info.hasBottom = m_in.u8("a support record") != 0;
    info.bottomOnModel = m_in.u8("a support record") != 0;
    info.structureType = static_cast<support::SupportStructureType>(m_in.u16("a support record"));
    readShape(info, true);
    info.pointSize = m_in.u32("a support record");
    info.matrix = m_in.matrix("a support record");
    info.linkCount = m_in.u32("a support record");
    readPoints(info);
    return info;
}

// Reads the support type and the sizes, and puts the sizes into one order for both layouts. A
// short record of 2, 0.6, 3.6, 0.8 becomes 2, 0.6, 20, 0.8, 3.6, 0.4: base and ball size change
// places around the filled-in angle and height.
void ProjectReader::readShape(_SupportInfo& info, bool withAngleAndHeight)
{
    info.type = static_cast<support::SupportType>(m_in.i32("a support record"));
    float v[6];
    if (withAngleAndHeight) {
        m_in.read(v, sizeof v, "a support record");
    } else {
        // postSize, tipSize, baseSize, ball size; the rest as the defaults.
        float stored[4];
        m_in.read(stored, sizeof stored, "a support record");
        v[0] = stored[0];
        v[1] = stored[1];
        v[2] = 20.0f;
        v[3] = stored[3];
        v[4] = stored[2];
        v[5] = 0.4f;
    }
    // A NaN ball size would fail the "greater than zero" test in convertSupportInfo and pass for
    // the other tip type, so it is refused here.
    requireFinite(v, 6, "a support record");
    info.postSize = v[0];
    info.tipSize = v[1];
    info.tipAngle = v[2];
    info.ballSize = v[3];
    info.baseSize = v[4];
    info.baseHeight = v[5];
}

// Requires at least two points, which also makes taking the address of points[0] below valid. The
// points are checked as one row of floats, three for each.
void ProjectReader::readPoints(_SupportInfo& info)
{
    if (info.pointSize < 2) {
        throw ProjectFormatError(format("project support has %lld points, at least 2 are needed", info.pointSize));
    }
    info.points.resize(m_in.count(info.pointSize, 12, "support point count"));
    m_in.read(info.points.data(), info.points.size() * 12, "a support's points");
    requireFinite(&info.points[0].x, info.points.size() * 3, "a support's points");
}

void ProjectReader::readLinks(const std::vector<SupportPtr>& supports, size_t index, uint32_t linkCount)
{
    // Each link is a flag byte and an int32. Both are read even when the link is then dropped,
    // which keeps the stream in step. With 3 supports, 0 to 2 are linked, while -1 and 3 are
    // passed over.
    const uint64_t links = m_in.count(linkCount, kSupportLinkSize, "support link count");
    for (uint64_t k = 0; k < links; ++k) {
        const bool flag = m_in.u8("a support link") != 0;
        const int32_t other = m_in.i32("a support link");
        // Links to supports of other models were never stored; anything out
        // of this model's range is dropped.
        if (other >= 0 && size_t(other) < supports.size()) {
            supports[index]->addConnection(supports[size_t(other)], flag);
        }
    }
}

support::SupportData ProjectReader::supportData(const _SupportInfo& info)
{
    support::SupportData data;
    data.invalid = false;
    data.hasTop = info.hasTop;
    data.hasBottom = info.hasBottom;
    data.bottomOnModel = info.bottomOnModel;
    data.points = info.points;
    return data;
}

// Rebuilds a support from its record. The file holds no support meshes, so they are generated
// again from the points, the sizes and the raft height. The type is passed on unchecked;
// readProjectFile refuses the project later if it is not a pillar.
void ProjectReader::convertSupportInfo(Support& support, const _SupportInfo& info, float raftHeight)
{
    support::SupportStructure structure;
    structure.data = supportData(info);

    support::SupportStructureParam param;
    param.postSize = info.postSize;
    param.tipSize = info.tipSize;
    param.tipAngle = info.tipAngle;
    // The sign carries the tip type: 0.8 gives type 1 with size 0.8, and -0.8 gives type 2 with
    // size 0.8. Zero falls into the second branch.
    if (info.ballSize > 0.0f) {
        param.tipType = 1;
        param.tipBallSize = info.ballSize;
    } else {
        param.tipType = 2;
        param.tipBallSize = -info.ballSize;
    }
    param.baseSize = info.baseSize;
    param.baseHeight = info.baseHeight;

    structure.meshes = support::SupportGenerator().getSupportMeshInfo(info.type, structure.data, param, raftHeight);
    support.setData(structure, info.type, param);
    support.setSupportType(info.structureType);
}

// Puts the defaults, with the shape of the model's first support, into the shared DataCache. Each
// call overwrites the last, so after loading the cache reflects the last model whose supports were
// read.
void ProjectReader::cacheFirstSupportParam(const ModelPtr& model) const
{
    DataCache* cache = Singleton<DataCache>::instance();
    // The raft fields are not in the file: the cache keeps its own.
    SupportParam param = cache->supportParam();
    param.supportParam = m_defaults;
    if (!model->supports().empty()) {
        param.supportParam.structureParam = model->supports().front()->param();
    }
    cache->setSupportParam(param);
}

// Reads the holes of a model. Versions from 1300 on store 108 bytes for each, five 4-byte fields
// before position, normal and matrix; 1100 and 1200 store 96, with only size and depth in front.
// Earlier versions have no holes, and nothing is read for them.
void ProjectReader::getHoleStructure(int32_t count, const ModelPtr& model)
{
    if (m_version < PROJECT_FILE_VERSION_110 || count == 0) {
        return;
    }
    const bool full = m_version >= PROJECT_FILE_VERSION_130;
    const uint64_t n = m_in.count(count, full ? kHoleRecordSize : kHoleRecord110Size, "hole count");
    for (uint64_t i = 0; i < n; ++i) {
        HoleParam param;
        if (full) {
            param.shape = m_in.i32("a hole record");
            param.size = m_in.f32("a hole record");
            param.bottomSize = m_in.f32("a hole record");
            param.depth = m_in.f32("a hole record");
            param.direction = m_in.i32("a hole record");
        } else {
            // The short record describes plain cylinders, so the bottom takes the same size as the
            // top.
            param.shape = HoleParam::CYLINDER;
            param.size = m_in.f32("a hole record");
            param.bottomSize = param.size;
            param.depth = m_in.f32("a hole record");
            param.direction = 0;
        }
        const zrmesh::Vector3 position = m_in.vector3("a hole record");
        const zrmesh::Vector3 normal = m_in.vector3("a hole record");
        const zrmesh::Matrix4 matrix = m_in.matrix("a hole record");
        auto hole = std::make_shared<HoleStructure>(position, normal, param);
        hole->transform(matrix);
        hole->setParentModel(model);
        model->addHole(hole);
    }
}

} // namespace graph::projectread
