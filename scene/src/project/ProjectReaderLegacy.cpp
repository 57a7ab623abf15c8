/*
 * Rebuilds models with their supports and holes from the project layouts of versions 200 to 1400.
 * The stream is read strictly forward, so the fields must be taken in the order the version stored
 * them; one wrong branch misreads everything after it. Up to 1100 a ModelHeader is usually filled
 * first, and modelFromHeader then reads the body, supports and holes it announces. From 1200 on,
 * shared data blocks are loaded first and the model records refer to them by index. ProjectReader
 * supplies the stream, the version and the shared readers, and finished models are appended to
 * Project::models.
 */
#include "project/ProjectReaderLegacy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <support/SupportGenerator.h>
#include <zrmesh/ReadFailure.h>

#include "graph/DataCache.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/SupportParam.h"
#include "project/ProjectReadFormat.h"
#include "project/ProjectReader.h"

namespace graph::projectread {

namespace {

// The smallest support record of any version (310: two flags, a skipped
// word and a point count): a count that does not fit even these is refused.
constexpr size_t kLeastSupportRecord = 10;

std::string fixedName(ProjectStream& in, const char* what)
{
    // The whole 16-byte field is consumed even for a short name, which keeps the stream in step
    // with the next field.
    char text[16];
    in.read(text, sizeof text, what);
    // A name that fills all 16 bytes has no zero byte.
    return std::string(text, strnlen(text, sizeof text));
}

// The model header of versions 200 to 1100, whatever its layout.
struct ModelHeader {
    std::string name;
    bool slc = false;
    // Stays EXTRUDER_NONE for an SLC model: readHeader360 reads the slot word there but does not
    // keep it.
    ExtruderType slot = EXTRUDER_NONE;
    // Signed as stored; modelFromHeader passes it through in.count before any support is read.
    int32_t supports = 0;
    // Stays 0 below version 1100, where the header has no hole count.
    int32_t holes = 0;
    zrmesh::Matrix4 matrix;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    int32_t errorState = 0;
    // This and the fields below it are filled for an SLC model, while vertices, indices and
    // errorState are filled for a mesh.
    bool inches = false;
    float firstZ = 0.0f;
    float thickness = 0.0f;
    uint32_t layers = 0;
};

// Bytes one header takes, used to bound the model count before anything is reserved. 88 is the
// 16-byte name, two 4-byte counts and a 64-byte matrix; version 300 adds the material flag and the
// support count, giving 96, and 330 adds the error state. It must match what readHeader350 reads.
size_t header350Size(int32_t version)
{
    if (version < PROJECT_FILE_VERSION_ZRP_300) {
        return 88;
    }
    return version < PROJECT_FILE_VERSION_ZRP_330 ? 96 : kModelHeader350Size;
}

// Versions 200 to 350: a name, the counts, the matrix, then (by version) the
// material flag, the support count and the mesh error state.
ModelHeader readHeader350(ProjectStream& in, int32_t version)
{
    const char* what = "a model header";
    ModelHeader h;
    h.name = fixedName(in, what);
    h.vertices = in.u32(what);
    h.indices = in.u32(what);
    h.matrix = in.matrix(what);
    // Versions below 300 store no flag, so the 0 kept here puts their models in EXTRUDER_SECOND.
    int32_t material = 0;
    if (version >= PROJECT_FILE_VERSION_ZRP_300) {
        material = in.i32(what);
        h.supports = in.i32(what);
    }
    if (version >= PROJECT_FILE_VERSION_ZRP_330) {
        h.errorState = in.i32(what);
    }
    // Zero means the second extruder and any other value the first, unlike readHeader360, where 1
    // is the first, 2 the second and the rest none.
    h.slot = material == 0 ? EXTRUDER_SECOND : EXTRUDER_FIRST;
    return h;
}

// Versions 360 to 1100.
ModelHeader readHeader360(ProjectStream& in, int32_t version)
{
    const char* what = "a model header";
    ModelHeader h;
    h.name = fixedName(in, what);
    h.slc = in.i32(what) != 0;
    // Read for both kinds of model to keep the position, but used for meshes alone.
    const int32_t slot = in.i32(what);
    h.supports = in.i32(what);
    if (version >= PROJECT_FILE_VERSION_110) {
        h.holes = in.i32(what);
    }
    h.matrix = in.matrix(what);
    if (h.slc) {
        // The flag is inverted: a stored 0 means inches.
        h.inches = in.i32(what) == 0;
        h.firstZ = in.f32(what);
        h.thickness = in.f32(what);
        h.layers = in.u32(what);
    } else {
        h.slot = slot == 1 ? EXTRUDER_FIRST : slot == 2 ? EXTRUDER_SECOND : EXTRUDER_NONE;
        h.vertices = in.u32(what);
        h.indices = in.u32(what);
        h.errorState = in.i32(what);
        // Three words were read above and this skips a fourth, so the mesh part takes 16 bytes
        // like the four SLC fields. That lets readModels360 use one header size for both kinds.
        in.skip(4, what);
    }
    return h;
}

// The support parameter block of versions 200 to 370 (empty for 200 and
// 300), handed to the edit-mode cache.
support::SupportParam getSupportParamInfo(ProjectReader& reader)
{
    ProjectStream& in = reader.in();
    const int32_t version = reader.version();
    const char* what = "the support parameter block";
    support::SupportParam p = reader.defaultSupportParam();
    p.type = static_cast<support::SupportType>(0);
    p.structureParam.tipType = 2;
    p.structureParam.tipBallSize = 1.0f;
    // Versions 200 and 300 store no block, so nothing is read here and the sizes are zeroed
    // instead of keeping the defaults.
    if (version < PROJECT_FILE_VERSION_ZRP_310) {
        p.structureParam.postSize = 0.0f;
        p.structureParam.tipSize = 0.0f;
        p.structureParam.baseSize = 0.0f;
    } else if (version == PROJECT_FILE_VERSION_ZRP_310) {
        // Version 310 stores four floats without a type, so the type stays 0. The first float is
        // not used, and the sizes are twice the stored values: 0.5 becomes 1.0.
        float v[4];
        in.read(v, sizeof v, what);
        p.structureParam.postSize = 2.0f * v[1];
        p.structureParam.tipSize = 2.0f * v[2];
        p.structureParam.baseSize = 2.0f * v[3];
    } else {
        const int32_t type = in.i32(what);
        float v[5];
        in.read(v, sizeof v, what);
        p.type = static_cast<support::SupportType>(type);
        // Type 1 takes its post size from the fifth float, other types from the second. With v[1]
        // = 0.5 and v[4] = 0.8, type 1 gets 1.6 and the others 1.0.
        p.structureParam.postSize = 2.0f * (type == 1 ? v[4] : v[1]);
        p.structureParam.tipSize = 2.0f * v[2];
        p.structureParam.baseSize = 2.0f * v[3];
    }
    DataCache* cache = Singleton<DataCache>::instance();
    // The cached record is fetched, changed in one member and set again, so its other settings
    // survive the load.
    SupportParam cached = cache->supportParam();
    cached.supportParam = p;
    cache->setSupportParam(cached);
    return p;
}

// The counts come from the header read earlier, whereas ProjectReader::getMesh takes name and
// counts from the stream right before the body.
void getMesh_vqp_110(ProjectReader& reader, zrmesh::Mesh& mesh, const ModelHeader& h)
{
    mesh.m_name = reader.meshName(h.name);
    reader.getMeshBody(mesh, h.vertices, h.indices);
}

// Reads the layers and nothing else; the callers have already set firstZ and layerThickness from
// the header.
void getSlcModel_vqp_110(ProjectReader& reader, zrmesh::slc_data_t& slc, uint32_t layers, bool inches)
{
    reader.getSlcBody(slc, layers, inches);
}

// A model from its header and body, then its supports and (1100) holes.
ModelPtr modelFromHeader(ProjectReader& reader, const ModelHeader& h, const support::SupportParam& params)
{
    ModelPtr model;
    if (h.slc) {
        auto slc = std::make_shared<zrmesh::slc_data_t>();
        slc->firstZ = h.firstZ;
        slc->layerThickness = h.thickness;
        slc->filePath = h.name;
        getSlcModel_vqp_110(reader, *slc, h.layers, h.inches);
        model = reader.makeSlcModel(slc);
    } else {
        auto mesh = std::make_shared<zrmesh::Mesh>();
        getMesh_vqp_110(reader, *mesh, h);
        auto meshModel = std::make_shared<MeshModel>(mesh);
        meshModel->setMeshCheckState(h.errorState);
        meshModel->setExtruder(h.slot);
        model = meshModel;
    }
    model->setInitMatrix(h.matrix);
    // The count is checked against the smallest record of any version; getLegacySupportStructure
    // checks again with the size of its own version. With 100 bytes left, 11 supports are too many
    // here, as they need at least 110.
    if (reader.in().count(h.supports, kLeastSupportRecord, "support count") > 0) {
        reader.getSupportStructure(h.supports, model, params);
        reader.report();
    }
    // Holes follow the supports in the stream, so this call cannot move ahead of them.
    reader.getHoleStructure(h.holes, model);
    return model;
}

// 360 to 1100: header and body per model.
void readModels360(ProjectReader& reader, Project& project, int32_t count, const support::SupportParam& params)
{
    ProjectStream& in = reader.in();
    // The 1100 header is longer by the hole count, so the bound depends on the version.
    const size_t headerSize = reader.version() >= PROJECT_FILE_VERSION_110 ? kModelHeader110Size : kModelHeader360Size;
    const uint64_t n = in.count(count, headerSize, "model count");
    // Scaffolds call this function repeatedly on the same project, so the room is added to the
    // models already there.
    project.models.reserve(project.models.size() + n);
    for (uint64_t i = 0; i < n; ++i) {
        const ModelHeader h = readHeader360(in, reader.version());
        project.models.push_back(modelFromHeader(reader, h, params));
    }
}

// The scaffold record and its extra blocks; returns its model count.
int32_t readScaffold(ProjectStream& in)
{
    const char* what = "a scaffold record";
    in.skip(4, what);
    // The first count announces one optional block, the second an array, and both lie between this
    // record and the first model.
    const int32_t first = in.i32(what);
    const int32_t second = in.i32(what);
    const int32_t models = in.i32(what);
    // The element size passed is 0 because the block's length does not grow with this count.
    in.count(first, 0, "scaffold's first extra count");
    if (first > 0) {
        // One block, whatever the count.
        in.skip(kScaffoldExtra1Size, "a scaffold's extra block");
    }
    in.skip(in.count(second, kScaffoldExtra2Size, "scaffold's second extra count") * kScaffoldExtra2Size,
            "a scaffold's extra blocks");
    // Bounded against real record sizes by the callers, since the size of a model record differs
    // between versions.
    in.count(models, 0, "scaffold's model count");
    return models;
}

// 390 to 1100: scaffolds of models with headers; 0 scaffolds open empty.
void readScaffolds390(ProjectReader& reader, Project& project)
{
    // The scaffold count stands before the previews, so it is read first even though it is used
    // after them.
    ProjectStream& in = reader.in();
    const int32_t scaffolds = in.i32("the scaffold count");
    reader.skipPreviews();
    if (scaffolds == 0) {
        // An empty project counts as success here, while parserProject_vqp_140 returns 1 for the
        // same case.
        std::printf("no scaffold in project\n");
        return;
    }
    const uint64_t n = in.count(scaffolds, kScaffoldRecordSize, "scaffold count");
    // From 380 on every support record carries its own shape, so the defaults passed here are not
    // what shapes the supports.
    const support::SupportParam params = reader.defaultSupportParam();
    for (uint64_t i = 0; i < n; ++i) {
        readModels360(reader, project, readScaffold(in), params);
    }
}

void readSupportFlags(ProjectStream& in, _SupportInfo& info)
{
    info.hasTop = in.u8("a support record") != 0;
    info.hasBottom = in.u8("a support record") != 0;
}

// The points must be read and not be empty, since the last one is taken as the bottom. A bottom at
// z = 0.0005 still counts as standing at level zero, one at 0.5 as standing on the model.
void setBottomOnModel(_SupportInfo& info)
{
    info.bottomOnModel = info.hasBottom && info.points.back().z > 0.001f;
}

// The file's support type and shape (310 to 370).
void buildWithFileParams(Support& support, const _SupportInfo& info, const support::SupportParam& params)
{
    // The file stores no support mesh; it is generated from the points, so structure.data has to
    // be filled before the generator runs.
    support::SupportStructure structure;
    structure.data = ProjectReader::supportData(info);
    structure.meshes =
        support::SupportGenerator().getSupportMeshInfo(params.type, structure.data, params.structureParam, 0.2f);
    support.setData(structure, params);
    support.setSupportType(support::STRUCTURE_POST);
}

// Used for the versions without a matrix in the record. Version 310 may hold 0 or 1 points, which
// readPoints does not accept, so those are read here: one point is kept, and none leaves the
// vector empty for the caller to skip.
void readPointsOf(ProjectReader& reader, _SupportInfo& info, const char* what)
{
    info.pointSize = reader.in().u32(what);
    if (reader.version() == PROJECT_FILE_VERSION_ZRP_310 && info.pointSize < 2) {
        info.points.resize(reader.in().count(info.pointSize, 12, "support point count"));
        reader.in().read(info.points.data(), info.points.size() * 12, what);
        return;
    }
    reader.readPoints(info);
}

float length(const zrmesh::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A direction of length 0 is taken as it is.
zrmesh::Vector3 unit(const zrmesh::Vector3& v)
{
    const float l = length(v);
    return l > 0.0f ? zrmesh::Vector3(v.x / l, v.y / l, v.z / l) : v;
}

// All headers are stored together, then the parameter block, then the bodies in header order. The
// headers therefore have to be kept until the block has been read.
int parserModels350(ProjectReader& reader, Project& project, int32_t count)
{
    ProjectStream& in = reader.in();
    const int32_t version = reader.version();
    const uint64_t n = in.count(count, header350Size(version), "model count");
    std::vector<ModelHeader> headers;
    headers.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        headers.push_back(readHeader350(in, version));
    }
    const support::SupportParam params = getSupportParamInfo(reader);
    project.models.reserve(n);
    for (const ModelHeader& h : headers) {
        project.models.push_back(modelFromHeader(reader, h, params));
    }
    return 0;
}

} // namespace

// Turns records of 17 floats into supports of two or four points, ordered from top to bottom. The
// records hold no flags, so both ends are marked present.
void getSupportStructure_zrp_300(ProjectReader& reader, int32_t count, const ModelPtr& model)
{
    ProjectStream& in = reader.in();
    const uint64_t n = in.count(count, kSupport300Size, "support count");
    support::SupportParam params = reader.defaultSupportParam();
    params.type = static_cast<support::SupportType>(0);
    for (uint64_t i = 0; i < n; ++i) {
        float r[17];
        in.read(r, sizeof r, "a support record");
        // The points and lengths below are computed from these floats, so one bad value would
        // spread into the generated mesh.
        for (float v : r) {
            if (!std::isfinite(v)) {
                throw ProjectFormatError("project file holds a value that is not a number in a support record");
            }
        }
        // The first record sets the sizes for the whole model; later records contribute their own
        // radius and geometry but not their sizes.
        if (i == 0) {
            params.structureParam.postSize = r[0];
            params.structureParam.tipSize = r[8];
            params.structureParam.baseSize = r[16];
        }
        const float radius = r[0];
        const zrmesh::Vector3 top(r[1], r[2], r[3]);
        const zrmesh::Vector3 up(r[4], r[5], r[6]);
        float v = r[7];
        const zrmesh::Vector3 bottom(r[9], r[10], r[11]);
        const zrmesh::Vector3 down(r[12], r[13], r[14]);

        support::SupportStructure structure;
        structure.data.hasTop = true;
        structure.data.hasBottom = true;
        // A top lower than twice the radius gets a straight post down to z = 0, and the stored
        // bottom is ignored. With radius 1 and top.z 1.5 the difference is -0.5, so this branch is
        // taken.
        if (top.z - 2.0f * radius < -0.001f) {
            structure.data.points = {top, zrmesh::Vector3(top.x, top.y, 0.0f)};
        } else {
            // A bottom above level zero uses the upper length at the lower end too; otherwise the
            // record's own lower length applies.
            float w = bottom.z > 0.001f ? v : r[15];
            const float span = top.z - bottom.z;
            // A zero sum would divide by zero; nothing to shorten then.
            if (span - (v + w) < -0.001f && v + w > 0.0f) {
                // Both lengths shrink by the same factor so that together they fit the height.
                // With span 3, v 2 and w 4, k is 0.5 and they become 1 and 2.
                const float k = span / (v + w);
                v *= k;
                w *= k;
            }
            const zrmesh::Vector3 u = unit(up);
            const zrmesh::Vector3 d = unit(down);
            // The inner points lie against the stored directions, v from the top and w from the
            // bottom. A top at z 10 with up (0, 0, 1) and v 2 puts the second point at z 8.
            structure.data.points = {top, zrmesh::Vector3(top.x - v * u.x, top.y - v * u.y, top.z - v * u.z),
                                     zrmesh::Vector3(bottom.x - w * d.x, bottom.y - w * d.y, bottom.z - w * d.z),
                                     bottom};
        }
        structure.meshes =
            support::SupportGenerator().getSupportMeshInfo(params.type, structure.data, params.structureParam, 0.0f);
        auto support = std::make_shared<Support>(structure, params);
        support->setSupportType(support::STRUCTURE_POST);
        support->setParentModel(model);
        model->addSupport(support);
    }
}

void getLegacySupportStructure(ProjectReader& reader, int32_t count, const ModelPtr& model,
                               const support::SupportParam& params)
{
    const int32_t version = reader.version();
    if (version == PROJECT_FILE_VERSION_ZRP_300) {
        getSupportStructure_zrp_300(reader, count, model);
        return;
    }
    ProjectStream& in = reader.in();
    const char* what = "a support record";
    // The smallest record of the version bounds the count.
    size_t least = 10;
    // Sizes without points or links: two flags, a skipped word and the point count make 10, and a
    // 64-byte matrix makes 74. Version 380 adds a type and four floats (94), 1100 two more floats
    // (102). 1400 has a 2-byte structure type in place of the skipped word and adds a link count
    // (104).
    if (version >= PROJECT_FILE_VERSION_140) {
        least = 104;
    } else if (version >= PROJECT_FILE_VERSION_110) {
        least = 102;
    } else if (version >= PROJECT_FILE_VERSION_ZRP_380) {
        least = 94;
    } else if (version >= PROJECT_FILE_VERSION_ZRP_340 || version < PROJECT_FILE_VERSION_ZRP_300) {
        least = 74;
    }
    // The supports are created up front because readLinks joins a support to others in this list.
    const std::vector<SupportPtr> supports = makeSupports(in.count(count, least, "support count"), model);
    const bool fromRecord = version >= PROJECT_FILE_VERSION_ZRP_380;
    const bool withMatrix = version >= PROJECT_FILE_VERSION_ZRP_340 || version < PROJECT_FILE_VERSION_ZRP_300;
    for (size_t i = 0; i < supports.size(); ++i) {
        _SupportInfo info;
        readSupportFlags(in, info);
        if (version >= PROJECT_FILE_VERSION_140) {
            info.structureType = static_cast<support::SupportStructureType>(in.u16(what));
            reader.readShape(info, true);
        } else if (version >= PROJECT_FILE_VERSION_110) {
            reader.readShape(info, true);
            in.skip(4, what);
        } else if (fromRecord) {
            reader.readShape(info, false);
            in.skip(4, what);
        } else {
            in.skip(4, what);
        }
        // The matrix lies between the point count and the points, so it is stored in info and
        // applied once the support has been built.
        if (version >= PROJECT_FILE_VERSION_140) {
            info.pointSize = in.u32(what);
            info.matrix = in.matrix(what);
            info.linkCount = in.u32(what);
            reader.readPoints(info);
        } else if (withMatrix) {
            info.pointSize = in.u32(what);
            info.matrix = in.matrix(what);
            reader.readPoints(info);
        } else {
            readPointsOf(reader, info, what);
        }
        if (info.points.empty()) {
            // Only 310 keeps such a record, and leaves it out.
            continue;
        }
        // Needs the points, and must precede the conversion that takes info.
        setBottomOnModel(info);
        if (fromRecord) {
            ProjectReader::convertSupportInfo(*supports[i], info, 0.0f);
        } else {
            buildWithFileParams(*supports[i], info, params);
        }
        // The links follow the points of the same record, so they are read before the next record
        // starts.
        if (version >= PROJECT_FILE_VERSION_140) {
            reader.readLinks(supports, i, info.linkCount);
        }
        model->addSupport(supports[i]);
        if (withMatrix) {
            supports[i]->transform(info.matrix);
        }
    }
    // Earlier versions filled the cache from the file's parameter block in getSupportParamInfo.
    // Here it is done per model, so a later model with supports replaces what an earlier one
    // cached.
    if (fromRecord) {
        reader.cacheFirstSupportParam(model);
    }
}

int parserProject_zrp_350(ProjectReader& reader, Project& project)
{
    ProjectStream& in = reader.in();
    const int32_t version = reader.version();
    // Version 350 puts a kind word before the model count; the other versions start with the count
    // itself.
    if (version == PROJECT_FILE_VERSION_ZRP_350) {
        const int32_t kind = in.i32("the project kind");
        const int32_t count = in.i32("the model count");
        if (kind == 1) {
            // One SLC model, whatever the count says.
            const char* what = "the SLC header";
            in.skip(16, what);
            const bool inches = in.i32(what) == 0;
            auto slc = std::make_shared<zrmesh::slc_data_t>();
            slc->firstZ = in.f32(what);
            slc->layerThickness = in.f32(what);
            const uint32_t layers = in.u32(what);
            const int32_t supports = in.i32(what);
            const zrmesh::Vector3 position = in.vector3(what);
            // The parameter block lies between the SLC header and the layers, so it must be read
            // before them.
            const support::SupportParam params = getSupportParamInfo(reader);
            getSlcModel_vqp_110(reader, *slc, layers, inches);
            ModelPtr model = reader.makeSlcModel(slc);
            zrmesh::Matrix4 matrix;
            // This header stores a position instead of a matrix; it goes into the fourth column,
            // which holds the translation.
            matrix[0][3] = position.x;
            matrix[1][3] = position.y;
            matrix[2][3] = position.z;
            model->setInitMatrix(matrix);
            if (in.count(supports, kLeastSupportRecord, "support count") > 0) {
                reader.getSupportStructure(supports, model, params);
                reader.report();
            }
            project.models.push_back(model);
            return 0;
        }
        // Kind 1 was handled above and 0 means meshes; any other value ends the read with result 1
        // and a message.
        if (kind != 0) {
            PublicFunc::printLog(__FILE__, __LINE__, "Invalid model type (%i)!\n", kind);
            zrmesh::noteReadFailure("The project holds a model of an unknown kind (" + std::to_string(kind) + ").");
            return 1;
        }
        in.count(count, 0, "model count");
        return parserModels350(reader, project, count);
    }
    return parserModels350(reader, project, in.i32("the model count"));
}

void parserProject_zrp_380(ProjectReader& reader, Project& project)
{
    ProjectStream& in = reader.in();
    const int32_t count = in.i32("the model count");
    // Previews exist from 370 on and lie between the model count and the parameter block.
    if (reader.version() >= PROJECT_FILE_VERSION_ZRP_370) {
        reader.skipPreviews();
    }
    // Below 380 one block in the file shapes the supports. From 380 on there is no block, and
    // calling getSupportParamInfo would consume model bytes.
    const support::SupportParam params =
        reader.version() < PROJECT_FILE_VERSION_ZRP_380 ? getSupportParamInfo(reader) : reader.defaultSupportParam();
    readModels360(reader, project, count, params);
}

void parserProject_zrp_390(ProjectReader& reader, Project& project) { readScaffolds390(reader, project); }

void parserProject_vqp_110(ProjectReader& reader, Project& project) { readScaffolds390(reader, project); }

int parserProject_vqp_140(ProjectReader& reader, Project& project)
{
    ProjectStream& in = reader.in();
    int32_t blocks = 0;
    int32_t scaffolds = 0;
    // From 1300 on the previews come before the two counts, in earlier versions after them.
    if (reader.version() >= PROJECT_FILE_VERSION_130) {
        reader.skipPreviews();
        blocks = in.i32("the data block count");
        scaffolds = in.i32("the scaffold count");
    } else {
        blocks = in.i32("the data block count");
        scaffolds = in.i32("the scaffold count");
        reader.skipPreviews();
    }
    if (scaffolds == 0) {
        std::printf("no scaffold in project\n");
        zrmesh::noteReadFailure("The project holds no model.");
        return 1;
    }
    // Both counts are checked before getModelData starts loading; a data block takes at least 4
    // bytes.
    in.count(blocks, 4, "data block count");
    const uint64_t n = in.count(scaffolds, kScaffoldRecordSize, "scaffold count");
    // Must run before the records, because modelFromRecord duplicates the model of a block loaded
    // here. Several records can thus share one block.
    reader.getModelData(blocks);
    const support::SupportParam params = reader.defaultSupportParam();
    const char* what = "a model record";
    for (uint64_t s = 0; s < n; ++s) {
        const uint64_t models = in.count(readScaffold(in), kModelRecord140Size, "scaffold's model count");
        for (uint64_t i = 0; i < models; ++i) {
            // The record holds no geometry: kind and dataIndex name the block, and the supports
            // and holes follow the matrix directly.
            const int32_t kind = in.i32(what);
            const int32_t sequence = in.i32(what);
            const int32_t dataIndex = in.i32(what);
            const int32_t slot = in.i32(what);
            const int32_t supports = in.i32(what);
            const int32_t holes = in.i32(what);
            const zrmesh::Matrix4 matrix = in.matrix(what);
            const ModelPtr model = reader.modelFromRecord(kind, sequence, dataIndex, slot, matrix);
            if (in.count(supports, kLeastSupportRecord, "support count") > 0) {
                reader.getSupportStructure(supports, model, params);
                reader.report();
            }
            reader.getHoleStructure(holes, model);
            project.models.push_back(model);
        }
    }
    return 0;
}

} // namespace graph::projectread
