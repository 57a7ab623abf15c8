#pragma once

#include <memory>

#include <zrslicer/slicer_config.h>

#include "engine/Engine.h"
#include "engine/ZRCaller.h"
#include "engine/ZRModel.h"

namespace engine {

// One slice through the engine program: the scene's models, supports, drain
// holes, label outlines and contour models go to temporary files, the engine
// runs with progress mapped onto 1..99 percent, and its output is packed
// into the requested file.
class ZREngine : public Engine {
public:
    explicit ZREngine(ModelManagerSource source = ModelManagerSource());
    ~ZREngine() override;

    int slice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
              const QImage* smallThumb, const QImage* normalThumb) override;

    // Polls the engine until it ends, reporting its fraction mapped onto
    // from..to; false when the stop flag ended it (the engine is killed).
    bool monitorSlice(int from, int to);

    // The label outline file of the text in the application's font at 256
    // pixels; false when it was not written.
    static bool saveNamePoly(const QString& text, const QString& path);

    // What the last slice wrote and named, for whoever inspects a run.
    const ZRModels& tempModels() const { return m_models; }
    const QString& engineOutputPath() const { return m_engineOutput; }
    const QString& parameterPath() const { return m_paramFile; }

protected:
    void beginSlice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
                    const QImage* smallThumb, const QImage* normalThumb);
    int endSlice(const QString& outputPath, const SliceProfile& profile, int from, int to);
    void processTempFile(const QString& outputPath);
    void saveTempModel(const graph::ModelPtrs& models, const SliceProfile& profile);
    int saveTempModel(const graph::ModelPtrs& models, int extruder, ZRModelType type,
                      const zrslicer::config_raft_name_t& raftName);
    bool removeTempFile();

private:
    void saveContourModel(const graph::ModelPtr& model, int extruder, int index,
                          const zrslicer::config_raft_name_t& raftName);
    void saveSupports(const graph::ModelPtrs& models, int index);
    void saveHoles(const graph::ModelPtrs& models);
    QString labelOutline(const graph::ModelPtr& model, const QString& name,
                         const zrslicer::config_raft_name_t& raftName);
    // The thumbnails of the source, saved; false when the slice is to stop.
    bool takeThumbnails();
    // Empties the path when there is no image.
    static void saveThumb(const QImage* image, QString& path);
    // The output a killed or crashed engine left half written.
    void removePendingOutput();

    QString m_smallThumb;
    QString m_normalThumb;
    QString m_engineOutput;
    QString m_configFile;
    QString m_paramFile;
    ZRModels m_models;
    std::unique_ptr<ZRCaller> m_caller;
};

} // namespace engine
