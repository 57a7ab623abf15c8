/*
 * Saves models in one forward pass: header, previews, block and model counts, geometry blocks,
 * then one record per model with its raft, supports and holes. Before the first byte, each
 * distinct geometry gets a block number, so models that share a mesh or slice data share one block
 * and their records refer to it by index. Output passes through bytes(), which advances
 * m_position; that count drives the progress and is compared with the stream's own position before
 * the temporary is committed. A refusal or failed write travels as a SaveFailure to write(), which
 * logs it and returns 1.
 */
#include "project/ProjectWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <QImage>
#include <QString>

#include <zrmesh/SaveFile.h>

#include "EditOperationGuard.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/RenderSlcData.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "project/ProjectFormat.h"

namespace graph {

namespace pf = projectfile;

namespace {

// A refusal or a failed write: logged and answered with 1. Kept apart from
// the standard exceptions, which have results of their own.
struct SaveFailure {
    // The whole log line with its newline. It is printed through "%s", so a percent sign in a path
    // or model name stays plain text.
    std::string message;
};

// The address that stands for a model's geometry as the key of m_dataMap: models with the same
// mesh or slice data yield the same one. Null for a model of neither class or without data, which
// getModelDataMap refuses.
const void* geometryOf(const Model& model)
{
    if (const auto* mesh = dynamic_cast<const MeshModel*>(&model)) {
        return mesh->getModelMesh().get();
    }
    if (const auto* slc = dynamic_cast<const SlcModel*>(&model)) {
        return slc->data() ? slc->data()->data().get() : nullptr;
    }
    return nullptr;
}

// Counts are stored as signed 32-bit values. 2147483648 items would turn negative in the cast, so
// anything above 2147483647 is refused first.
int32_t checkedCount(size_t count, const char* what)
{
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw SaveFailure{std::string("Too Many ") + what + " To Save!\n"};
    }
    return static_cast<int32_t>(count);
}

// A mesh's variable part in the estimate. Its length, count and state fields are in the constants
// that calcWriteSize adds. Null counts as nothing, since writeMeshInfo writes an empty mesh for
// it.
int64_t meshBytes(const zrmesh::Mesh* mesh)
{
    if (!mesh) {
        return 0;
    }
    return static_cast<int64_t>(mesh->m_name.size() + pf::kVertexSize * mesh->m_vertices.size() +
                                pf::kIndexSize * mesh->m_indices.size());
}

// Bytes of a preview in the file: its pixels and the BMP headers, or 0
// for an empty image.
int32_t previewSize(const QImage& image)
{
    const qsizetype pixels = image.sizeInBytes();
    if (pixels < 1) {
        return 0;
    }
    // The header size is taken off the limit rather than added to the pixels, so the sum returned
    // below fits into int32_t.
    if (pixels > std::numeric_limits<int32_t>::max() - static_cast<qsizetype>(pf::kBmpHeaderSize)) {
        throw SaveFailure{"Preview Image Too Large To Save!\n"};
    }
    return static_cast<int32_t>(pixels + static_cast<qsizetype>(pf::kBmpHeaderSize));
}

} // namespace

// Refuses in preview mode, then hands a copy of the model list to a fresh writer, whose position
// and maps start out empty.
int ProjectWriter::saveScene(const QString& path, const QImage& preview1, const QImage& preview2, ProcessCB cb,
                             void* user)
{
    Scene* scene = Singleton<Scene>::instance();
    if (scene->getRenderMode() == RENDER_MODE_PREVIEW) {
        PublicFunc::printLog(__FILE__, __LINE__, "Not Support To Save Gcode Model!\n");
        return 1;
    }
    // A copy: the list may change on the GUI thread once the save is done.
    ModelPtrs models;
    // Copying the list can run out of memory too, and this happens outside the guarded part of
    // write(), so the result 2 has to be produced here.
    try {
        models = scene->getModel();
    } catch (const std::bad_alloc& e) {
        std::printf("Bad Alloc: %s\n", e.what());
        return 2;
    }
    return ProjectWriter().write(path.toStdString(), models, preview1, preview2, cb, user);
}

int ProjectWriter::write(const std::string& utf8Path, const ModelPtrs& models, const QImage& preview1,
                         const QImage& preview2, ProcessCB cb, void* user)
{
    if (utf8Path.empty()) {
        PublicFunc::printLog(__FILE__, __LINE__, "None FileName\n");
        return 1;
    }
    m_path = utf8Path;
    // Removes the temporary on every way out but a commit.
    zrmesh::SaveFile file(utf8Path);
    if (!file.open(m_stream, true)) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open File (%s)!\n", utf8Path.c_str());
        return 1;
    }
    const int result = runGuarded("Exception: %s\n", [&]() -> int {
        try {
            const int32_t size1 = previewSize(preview1);
            const int32_t size2 = previewSize(preview2);
            // This has to come first: calcWriteSize and writeModelData walk m_blocks, and
            // writeModelInfo looks up its indices in m_dataMap. It also refuses null models and
            // models without geometry before any byte is written, so the later steps dereference
            // the list without a check.
            getModelDataMap(models);
            m_estimate = calcWriteSize(models, static_cast<int64_t>(size1) + size2);

            writeHeaderInfo(size1, size2);
            for (const QImage* preview : {&preview1, &preview2}) {
                if (previewSize(*preview) > 0) {
                    // Flipped top to bottom, because a BMP with a positive height stores its rows
                    // from the bottom up. An empty preview is left out altogether, in step with
                    // the size 0 in the header.
                    writeImage(preview->mirrored(false, true));
                }
            }
            writeProjectInfo(checkedCount(m_blocks.size(), "Meshes"), checkedCount(models.size(), "Models"));
            report(cb, user);
            writeModelData(cb, user);
            writeModelInfo(models);
            // Flushed before the check, so that an error on data still held in the stream's buffer
            // shows up in time to prevent the commit.
            m_stream.flush();
            // Complete: the file holds exactly what was counted out.
            if (!zrmesh::checkWritten(m_stream) || static_cast<int64_t>(m_stream.tellp()) != m_position) {
                throw SaveFailure{"Fail To Write File (" + utf8Path + ")!\n"};
            }
            // The estimate need not end at exactly 100, so the last report is fixed. It precedes
            // the commit: only the return value tells whether the save succeeded.
            if (cb) {
                cb(100, user);
            }
            if (!file.commit(m_stream)) {
                throw SaveFailure{"Fail To Write File (" + utf8Path + ")!\n"};
            }
            return 0;
        } catch (const SaveFailure& failure) {
            // Caught inside the guarded call, so that runGuarded gets to see only the other
            // exceptions, whose results differ.
            PublicFunc::printLog(__FILE__, __LINE__, "%s", failure.message.c_str());
            return 1;
        }
    });
    // Closed before the temporary goes with `file`.
    if (m_stream.is_open()) {
        m_stream.close();
    }
    return result;
}

// Fills m_dataMap with a block index per geometry and m_blocks with the first model that uses it.
// If A, B and C are saved and C shares A's mesh, the blocks are A and B with indices 0 and 1, and
// C's record later refers to 0.
void ProjectWriter::getModelDataMap(const ModelPtrs& models)
{
    m_dataMap.clear();
    m_blocks.clear();
    for (const ModelPtr& model : models) {
        const void* geometry = model ? geometryOf(*model) : nullptr;
        if (!geometry) {
            throw SaveFailure{"Model Without Mesh Or Slc Data (" + (model ? model->name() : std::string()) +
                              ") Can Not Be Saved!\n"};
        }
        // Blocks are numbered in order of first use, whatever the addresses.
        const auto added = m_dataMap.emplace(geometry, DataEntry{model, static_cast<int32_t>(m_blocks.size())});
        // emplace leaves an existing entry alone. m_blocks may grow only for a new geometry;
        // otherwise the stored indices would no longer match the positions in it.
        if (added.second) {
            m_blocks.push_back(model);
        }
    }
}

// An estimate for the progress only: the links between supports, for one, are not counted. Whether
// the file is complete is judged by m_position instead.
int64_t ProjectWriter::calcWriteSize(const ModelPtrs& models, int64_t previewBytes) const
{
    int64_t total = 80 + previewBytes;
    for (const ModelPtr& block : m_blocks) {
        if (const auto mesh = PublicFunc::modelToMeshModel(block)) {
            // Five fields of 4 bytes precede the contents: kind, name length, vertex count, index
            // count and mesh state.
            total += 20 + meshBytes(mesh->getModelMesh().get());
        } else {
            // getModelDataMap let only models with mesh or slice data through, so a block that is
            // not a mesh has slice data to dereference.
            const zrmesh::slc_data_t& data = *PublicFunc::modelToSlcModel(block)->data()->data();
            total += 24 + static_cast<int64_t>(data.filePath.size());
            for (const zrmesh::slc_layer_t& layer : data.layers) {
                total += 4;
                for (const zrmesh::slc_contour_t& contour : layer) {
                    // A 4-byte point count and 8 bytes for each point: a contour of 10 points adds
                    // 84.
                    total += 4 + 8 * static_cast<int64_t>(contour.size());
                }
            }
        }
    }
    for (const ModelPtr& model : models) {
        total += 89;
        for (const SupportPtr& support : model->supports()) {
            total += 102 + 12 * static_cast<int64_t>(support->data().points.size());
        }
        const SupportRaftPtr& raft = model->supportRaft();
        if (raft && raft->mesh()) {
            total += 24 + meshBytes(raft->mesh().get());
        }
        total += 108 * static_cast<int64_t>(model->holes().size());
    }
    return total;
}

int64_t ProjectWriter::writeHeaderInfo(int32_t preview1Size, int32_t preview2Size)
{
    const int64_t start = m_position;
    const std::string text =
        std::string(pf::kHeaderWord) + pf::kHeaderVersion + pf::kHeaderTitle + PublicFunc::getTimeString();
    unsigned char header[pf::kHeaderSize] = {};
    // Longer text is cut at kHeaderTextSize; after shorter text the zeros of the cleared array
    // remain.
    std::memcpy(header, text.data(), std::min(text.size(), pf::kHeaderTextSize));
    pf::put(header, pf::kHeaderPreview1At, preview1Size);
    pf::put(header, pf::kHeaderPreview2At, preview2Size);
    bytes(header, sizeof header);
    return m_position - start;
}

// Writes a complete BMP with file header, info header and pixels. The caller must pass the image
// already flipped, as the positive height written at offset 22 declares rows that run from the
// bottom up.
int64_t ProjectWriter::writeImage(const QImage& mirrored)
{
    const int64_t start = m_position;
    const auto pixels = static_cast<uint32_t>(mirrored.sizeInBytes());
    // Fields not set below stay 0, among them the compression at offset 30, where 0 means
    // uncompressed pixels.
    unsigned char header[pf::kBmpHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    pf::put<uint32_t>(header, 2, pixels + static_cast<uint32_t>(pf::kBmpHeaderSize));
    pf::put<uint32_t>(header, 10, static_cast<uint32_t>(pf::kBmpHeaderSize));
    pf::put<uint32_t>(header, 14, static_cast<uint32_t>(pf::kBmpInfoHeaderSize));
    pf::put<int32_t>(header, 18, mirrored.width());
    pf::put<int32_t>(header, 22, mirrored.height());
    pf::put<uint16_t>(header, 26, 1);
    pf::put<uint16_t>(header, 28, static_cast<uint16_t>(mirrored.bitPlaneCount()));
    pf::put<uint32_t>(header, 34, pixels);
    pf::put<int32_t>(header, 38, mirrored.dotsPerMeterX());
    pf::put<int32_t>(header, 42, mirrored.dotsPerMeterY());
    bytes(header, sizeof header);
    // The image's own rows and channel order, unconverted.
    bytes(mirrored.constBits(), pixels);
    return m_position - start;
}

int64_t ProjectWriter::writeProjectInfo(int32_t blocks, int32_t models)
{
    const int64_t start = m_position;
    value(blocks);
    value(models);
    return m_position - start;
}

int64_t ProjectWriter::writeModelData(ProcessCB cb, void* user)
{
    const int64_t start = m_position;
    // Blocks carry no number in the file. Their order is what the data index of a model record
    // refers to, so they must be written exactly in the order of m_blocks.
    for (const ModelPtr& block : m_blocks) {
        if (const auto mesh = PublicFunc::modelToMeshModel(block)) {
            // Written here and not in writeMeshInfo, because that method also serves rafts, whose
            // mesh has no kind in front. writeSlcInfo writes its kind itself.
            value<int32_t>(pf::BLOCK_MESH);
            writeMeshInfo(mesh->getModelMesh().get(), mesh->meshCheckState(), cb, user);
        } else {
            writeSlcInfo(*PublicFunc::modelToSlcModel(block), cb, user);
        }
    }
    return m_position - start;
}

// Writes the name, both counts and the state, then the vertices and the indices. A null mesh is
// written as an empty one, so the fields are present in either case.
int64_t ProjectWriter::writeMeshInfo(const zrmesh::Mesh* mesh, int32_t meshState, ProcessCB cb, void* user)
{
    const int64_t start = m_position;
    static const zrmesh::Mesh empty;
    const zrmesh::Mesh& m = mesh ? *mesh : empty;
    name(m.m_name);
    value(static_cast<uint32_t>(m.m_vertices.size()));
    value(static_cast<uint32_t>(m.m_indices.size()));
    value(meshState);
    // Runs of 500 straight from the arrays; the last run may be empty.
    auto runs = [&](const auto& items, size_t itemSize) {
        const size_t count = items.size();
        // 1200 items go out as 500, 500 and 200; 1000 items as 500, 500 and an empty run, for
        // which bytes() returns at once. Progress is reported after each run, also the empty one.
        for (size_t done = 0, pass = 0; pass <= count / pf::kChunkItems; ++pass) {
            const size_t n = std::min(pf::kChunkItems, count - done);
            bytes(items.data() + done, n * itemSize);
            done += n;
            report(cb, user);
        }
    };
    runs(m.m_vertices, pf::kVertexSize);
    runs(m.m_indices, pf::kIndexSize);
    return m_position - start;
}

// Each level is preceded by its count: layers, then contours in a layer, then points in a contour.
// An empty layer or contour therefore still writes its 0 and keeps its place.
int64_t ProjectWriter::writeSlcInfo(const SlcModel& model, ProcessCB cb, void* user)
{
    const int64_t start = m_position;
    const zrmesh::slc_data_t& data = *model.data()->data();
    value<int32_t>(pf::BLOCK_SLC);
    name(data.filePath);
    value(static_cast<uint32_t>(data.layers.size()));
    value(pf::kSlcUnitMillimetres);
    value(data.layerThickness);
    value(data.firstZ);
    for (const zrmesh::slc_layer_t& layer : data.layers) {
        value(static_cast<uint32_t>(layer.size()));
        for (const zrmesh::slc_contour_t& contour : layer) {
            value(static_cast<uint32_t>(contour.size()));
            // The points are copied as they lie in memory, so the point type has to be
            // kSlcPointSize bytes with no padding between elements.
            bytes(contour.data(), pf::kSlcPointSize * contour.size());
        }
        report(cb, user);
    }
    return m_position - start;
}

// Writes each model as a fixed record followed by raft, supports and holes. The raft flag and the
// two counts in the record are what tell how much follows, so they must agree with what is written
// afterwards.
int64_t ProjectWriter::writeModelInfo(const ModelPtrs& models)
{
    const int64_t start = m_position;
    for (const ModelPtr& model : models) {
        namespace mr = pf::modelrecord;
        unsigned char record[mr::kSize] = {};
        const bool mesh = PublicFunc::isMeshModel(model);
        pf::put<int32_t>(record, mr::kKind, mesh ? pf::BLOCK_MESH : pf::BLOCK_SLC);
        pf::put<int32_t>(record, mr::kSequence, model->sequence());
        // The lookup finds its entry because getModelDataMap went through the same list. A
        // geometry exchanged in between would make at() throw.
        pf::put<int32_t>(record, mr::kDataIndex, m_dataMap.at(geometryOf(*model)).index);
        pf::put<int32_t>(record, mr::kExtruder, model->extruder());
        pf::put<int32_t>(record, mr::kSupportCount, checkedCount(model->supports().size(), "Supports"));
        pf::put<int32_t>(record, mr::kHoleCount, checkedCount(model->holes().size(), "Holes"));
        // The same test as in writeSupportRaftInfo, so the flag is 1 exactly when a raft record
        // follows.
        pf::put<uint8_t>(record, mr::kHasRaft, model->supportRaft() ? 1 : 0);
        pf::putMatrix(record, mr::kMatrix, model->fullTransformedMatrix());
        bytes(record, sizeof record);

        writeSupportRaftInfo(*model);

        std::vector<SupportPtr> list;
        // Indices count within one model. The list is completed before the first support is
        // written, because a support may link to one that comes later.
        m_supportIndex.clear();
        for (const SupportPtr& support : model->supports()) {
            initSupportInfo(support, list);
        }
        for (const SupportPtr& support : list) {
            writeSupportInfo(*support);
        }
        writeHoleInfo(*model);
    }
    return m_position - start;
}

int64_t ProjectWriter::writeSupportRaftInfo(const Model& model)
{
    const int64_t start = m_position;
    const SupportRaftPtr& raft = model.supportRaft();
    if (!raft) {
        return 0;
    }
    namespace rr = pf::raftrecord;
    unsigned char record[rr::kSize] = {};
    pf::put<int32_t>(record, rr::kType, raft->raftType());
    pf::put<float>(record, rr::kHeight, raft->height());
    pf::put<float>(record, rr::kOffset, raft->offset());
    pf::putMatrix(record, rr::kMatrix, raft->transformMatrix());
    bytes(record, sizeof record);
    // A raft without a mesh (type 0) is stored with an empty one.
    writeMeshInfo(raft->mesh().get(), pf::kRaftMeshState, nullptr, nullptr);
    return m_position - start;
}

void ProjectWriter::initSupportInfo(const SupportPtr& support, std::vector<SupportPtr>& list)
{
    // Taken before the push, so the index equals the support's place in the list, starting at 0.
    m_supportIndex.emplace(support.get(), static_cast<int32_t>(list.size()));
    list.push_back(support);
}

int64_t ProjectWriter::writeSupportInfo(const Support& support)
{
    const int64_t start = m_position;
    namespace sr = pf::supportrecord;
    const support::SupportData& data = support.data();
    const support::SupportStructureParam& param = support.param();
    // Only links within this model: a position elsewhere would mean nothing
    // to a reader.
    std::vector<std::pair<uint8_t, int32_t>> links;
    for (const SupportConnection& connection : support.connections()) {
        // The other end is held weakly. A support that no longer exists is dropped just like one
        // that belongs to another model.
        const SupportPtr other = connection.second.lock();
        const auto found = other ? m_supportIndex.find(other.get()) : m_supportIndex.end();
        if (found != m_supportIndex.end()) {
            links.emplace_back(connection.first ? 1 : 0, found->second);
        }
    }
    unsigned char record[sr::kSize] = {};
    pf::put<uint8_t>(record, sr::kHasTop, data.hasTop ? 1 : 0);
    pf::put<uint8_t>(record, sr::kHasBottom, data.hasBottom ? 1 : 0);
    pf::put<uint8_t>(record, sr::kBottomOnModel, data.bottomOnModel ? 1 : 0);
    pf::put<uint16_t>(record, sr::kStructureType, static_cast<uint16_t>(support.supportType()));
    pf::put<int32_t>(record, sr::kSupportType, support.type());
    pf::put<float>(record, sr::kPostSize, param.postSize);
    pf::put<float>(record, sr::kTipSize, param.tipSize);
    pf::put<float>(record, sr::kTipAngle, param.tipAngle);
    // The sign carries the tip type: a ball size of 0.8 is stored as 0.8 for tip type 1 and as
    // -0.8 for any other.
    pf::put<float>(record, sr::kBallSize, param.tipType == 1 ? param.tipBallSize : -param.tipBallSize);
    pf::put<float>(record, sr::kBaseSize, param.baseSize);
    pf::put<float>(record, sr::kBaseHeight, param.baseHeight);
    pf::put<uint32_t>(record, sr::kPointCount, static_cast<uint32_t>(data.points.size()));
    pf::putMatrix(record, sr::kMatrix, support.transformMatrix());
    // The number left after the filter above, not the number of connections, as it must match the
    // entries written below.
    pf::put<uint32_t>(record, sr::kLinkCount, static_cast<uint32_t>(links.size()));
    bytes(record, sizeof record);
    bytes(data.points.data(), sr::kPointSize * data.points.size());
    for (const auto& link : links) {
        // The fields are placed at offsets 0 and 1 by hand. Writing the pair from memory would
        // include the padding between its members.
        unsigned char entry[sr::kLinkSize];
        pf::put<uint8_t>(entry, 0, link.first);
        pf::put<int32_t>(entry, 1, link.second);
        bytes(entry, sizeof entry);
    }
    return m_position - start;
}

int64_t ProjectWriter::writeHoleInfo(const Model& model)
{
    const int64_t start = m_position;
    namespace hr = pf::holerecord;
    // No count is written here; it already stands in the model's record.
    for (const HoleStructurePtr& hole : model.holes()) {
        const HoleParam& param = hole->param();
        unsigned char record[hr::kRecordSize] = {};
        pf::put<int32_t>(record, hr::kShape, param.shape);
        pf::put<float>(record, hr::kSize, param.size);
        pf::put<float>(record, hr::kBottomSize, param.bottomSize);
        pf::put<float>(record, hr::kDepth, param.depth);
        pf::put<int32_t>(record, hr::kDirection, param.direction);
        pf::put(record, hr::kPosition, hole->position());
        pf::put(record, hr::kNormal, hole->normal());
        pf::putMatrix(record, hr::kMatrix, hole->transformedMatrix());
        bytes(record, sizeof record);
    }
    return m_position - start;
}

// Truncates, so 999 of 1000 gives 99. The total must not be 0: m_estimate starts at 1, and
// calcWriteSize begins its sum at 80.
int ProjectWriter::calcPercent(int64_t done, int64_t total)
{
    return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100.0f);
}

void ProjectWriter::bytes(const void* data, size_t size)
{
    if (size == 0) {
        return;
    }
    m_stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Stop at the first failed write (a full disk, a removed volume).
    if (!zrmesh::checkWritten(m_stream)) {
        throw SaveFailure{"Fail To Write File (" + m_path + ")!\n"};
    }
    // Counted only after a successful check, which lets write() compare the sum with the stream's
    // position.
    m_position += static_cast<int64_t>(size);
}

// The length counts bytes, not characters, and no terminating zero is written.
void ProjectWriter::name(const std::string& text)
{
    value(static_cast<uint32_t>(text.size()));
    bytes(text.data(), text.size());
}

void ProjectWriter::report(ProcessCB cb, void* user)
{
    if (cb) {
        cb(calcPercent(m_position, m_estimate), user);
    }
}

} // namespace graph
