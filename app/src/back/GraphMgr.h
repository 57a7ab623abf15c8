#pragma once

#include "back/DataRecords.h"
#include "back/Singleton.h"

#include "graph/CollisionInfo.h"
#include "graph/CutPlaneType.h"
#include "graph/DentalBaseParam.h"
#include "graph/Eraser.h"
#include "graph/FontModel.h"
#include "graph/GcodeId.h"
#include "graph/GraphTypes.h"
#include "graph/HoleStructure.h"
#include "graph/MeshCheck.h"
#include "graph/Model.h"
#include "graph/ModelLayout.h"
#include "graph/ModelManipulation.h"
#include "graph/ModelMatrixPairs.h"
#include "graph/PlatHole.h"
#include "graph/ProcessCB.h"
#include "graph/Project.h"
#include "graph/SliceModel.h"
#include "graph/Support.h"
#include "graph/SupportParam.h"
#include "graph/SupportRaft.h"
#include "graph/TimeParam.h"

#include <support/SimpleHollowParam.h>
#include <support/SupportStructure.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Plane.h>
#include <zrmesh/Vector3.h>

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct LabelMerge;

namespace graph {
class EditManager;
class GraphFactory;
class MaterialManager;
class ModelManager;
class ProjectManager;
class SceneManager;
} // namespace graph

Q_DECLARE_METATYPE(graph::ModelPtr)
Q_DECLARE_METATYPE(graph::GcodeId)
Q_DECLARE_METATYPE(graph::ProjectPtr)
Q_DECLARE_METATYPE(graph::ModelPtrs)
Q_DECLARE_METATYPE(graph::SupportPtrs)
Q_DECLARE_METATYPE(graph::SupportRaftPtrs)
Q_DECLARE_METATYPE(std::vector<zrmesh::Vector3>)
Q_DECLARE_METATYPE(graph::ModelMatrixPairs)
Q_DECLARE_METATYPE(graph::LayoutType)
Q_DECLARE_METATYPE(graph::SliceModelPtr)
Q_DECLARE_METATYPE(graph::SupportParam)
Q_DECLARE_METATYPE(graph::MeshCheck)

// What a task reads of the scene, taken on the GUI thread when the task is
// handed over (GraphMgr::snapshot). A task never reads the live scene: the
// GUI thread keeps drawing and editing it while the task runs.
struct SceneSnapshot {
    graph::ModelPtrs models;    // every scene model, in scene order
    int supportType = 0;        // the support type in use (mesh saves)
    zrmesh::Vector3 buildSize;  // the frame's build volume, mm (layouts)
    QString projectName;        // the project's own path (saves under it)
    bool projectDirty = false;  // changed since it was last saved or opened
    bool previewing = false;    // a sliced file is shown: no project save
    quint64 editStamp = 0;      // projEdited count; a save compares it
    zrmesh::Plane cutPlane;     // the cut plane and its type (0 drawn, else
    int cutPlaneType = 0;       // a graph::CutPlaneType) as they stand
};

// The application's one entry to the scene library: makes and owns the five
// scene managers and forwards every scene operation to them, emitting the
// change signals the windows listen to. Used through Singleton<GraphMgr>.
//
// Threads. GraphMgr belongs to the GUI thread. Its first use builds the scene
// and must come on the GUI thread with the 3D view's OpenGL context current,
// before TaskMgr::init (asserted). Every operation is for the GUI thread,
// except:
// - the worker-side operations (loadModel ... layoutModel below), which
//   tasks call on the task thread. They compute through a manager and, on
//   success, emit a worker-side signal whose private slot then puts the
//   result into the scene on the GUI thread. The ones that need the scene's
//   models take a SceneSnapshot that the task's owner took with snapshot()
//   on the GUI thread at hand-over; their forms without one take it on the
//   calling thread and are for the GUI thread only (asserted).
// - collisionCheck with a list, which the collision thread calls.
// A refused edit (the manager answers false or a non-zero code) emits
// nothing.
//
// Shutdown: the main window asks whether to abort a running task, then calls
// uninitialize, which waits until the task thread has ended before it
// unloads the boolean kit, and stops the collision thread.
class GraphMgr : public QObject, public Singleton<GraphMgr> {
    Q_OBJECT
public:
    // Throws when a manager cannot be made (the factory has printed which):
    // the holder stays empty and the start stops there.
    GraphMgr();

    // Waits for the task thread to end (stopping it after its running task
    // when TaskMgr::exit has not been called), unloads the boolean kit, then
    // stops the collision thread, waiting at most 1000 ms for it.
    void uninitialize();

    // GUI thread, at hand-over: what the task's forms below read.
    SceneSnapshot snapshot();

    // Worker-side operations (task thread). Results: the manager's code (0
    // success, 2 out of memory, other values failure), true on success for
    // the saves.
    int loadModel(const QString& path, graph::ProcessCB callback, void* user);
    int loadProj(const QString& path, graph::ProcessCB callback, void* user);
    int loadGcode(const QString& path, const QString& name, graph::ProcessCB callback, void* user);
    int repairModel(const graph::ModelPtrs& models, graph::ProcessCB callback, void* user);
    // The snapshot's models, with their supports for support types 0 and 2.
    bool saveModel(const QString& path, const SceneSnapshot& scene, graph::ProcessCB callback, void* user);
    bool saveModel(const QString& path, graph::ProcessCB callback, void* user);
    // Saves the snapshot's models as a project under the path; the project
    // takes the name (and counts as saved) on the GUI thread afterwards,
    // when projStateUpdated follows.
    bool saveProj(const QString& path, const QImage& image, const SceneSnapshot& scene, graph::ProcessCB callback,
                  void* user);
    bool saveProj(const QString& path, const QImage& image, graph::ProcessCB callback, void* user);
    // Under the project's own name; nothing is written when unchanged.
    bool saveProj(const QImage& image, const SceneSnapshot& scene, graph::ProcessCB callback, void* user);
    bool saveProj(const QImage& image, graph::ProcessCB callback, void* user);
    int prepareSupport(graph::ProcessCB callback, void* user, const graph::SupportParam& param,
                       const SceneSnapshot& scene);
    int prepareSupport(graph::ProcessCB callback, void* user, const graph::SupportParam& param);
    int generateSupport(const graph::ModelPtrs& models, const graph::SupportParam& param, bool prepared,
                        const SceneSnapshot& scene, graph::ProcessCB callback, void* user);
    int generateSupport(const graph::ModelPtrs& models, const graph::SupportParam& param, bool prepared,
                        graph::ProcessCB callback, void* user);
    // At least 4 mm² of the model lie flat in its lowest plane, or it is
    // made of contour layers: it needs no base (a closed model that only
    // touches the platform at a point or a round cap does not stand on
    // one).
    bool standsOnFlatBase(const graph::ModelPtr& model);
    int generateBase(const graph::ModelPtrs& models, const graph::DentalBaseParam& param, graph::ProcessCB callback,
                     void* user);
    // With the snapshot's cut plane: the GUI thread may place another while
    // the cut runs.
    int cutModel(const graph::ModelPtrs& models, bool keepPos, const SceneSnapshot& scene,
                 graph::ProcessCB callback, void* user);
    int cutModel(const graph::ModelPtrs& models, bool keepPos, graph::ProcessCB callback, void* user);
    int extractShellModel(const graph::ModelPtrs& models, const support::SimpleHollowParam& param,
                          graph::ProcessCB callback, void* user);
    int eraseModel(const graph::ModelPtrs& models, const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brush,
                   const graph::EraserParam& param, graph::ProcessCB callback, void* user);
    int splitModelHole(const graph::ModelPtrs& models, graph::ProcessCB callback, void* user);
    int layoutModel(float space, graph::LayoutType type, float offset, const SceneSnapshot& scene,
                    graph::ProcessCB callback, void* user);
    // Merges each model's labels into its mesh, compiles what the merged
    // mesh adds to the body's display lists and finds its closedness: all
    // the end of the label mode needs but putting the meshes in. Reads only
    // the merges; the task thread's context is current.
    void mergeLabels(std::vector<LabelMerge>& merges, graph::ProcessCB callback, void* user);
    // For the tests: from how many faces of labelled models on the end of
    // the label mode merges on the task thread (300 000); returns the
    // previous value.
    static size_t setOffThreadLabelFaces(size_t faces);

    // View and camera.
    void render();
    void setViewport(int x, int y, int width, int height);
    bool setViewMode(int x, int y);
    void translate(int x0, int y0, int x1, int y1);
    void mouseRotate(int dx, int dy);
    void mouseScale(int x, int y, float factor);
    void scale(float factor);
    void yaw(float angle);
    void pitch(float angle);
    bool setProjectionMode(graph::ProjectionMode mode);
    void enableMouseRotate(bool enable);
    bool setRotationBallRadius(float radius);
    graph::RenderMode getRenderMode();
    void setRenderMode(graph::RenderMode mode);
    void setHighlightType(graph::HighlightType type);
    // The five frame values of a printer record.
    void setFrameSize(float x, float y, float z, float platformX, float platformY);
    void setPlatHoles(const std::vector<graph::PlatHole>& holes);
    void setSteepAngle(float degrees);
    void clearVisualSlice();
    bool clearHighlightStatus();
    bool getModelThumb(QImage& image, int width, int height, bool withSupports, bool alpha, float margin);
    void getModelAabb(QVector3D& min, QVector3D& max, bool full);

    // Navigation cube and clip values.
    void setViewBoxVisible(bool visible);
    bool isViewBoxVisible();
    void setViewBoxPosition(int x, int y);
    void setViewBoxSize(float size);
    void updateViewBoxTexture(QImage* normal, QImage* highlighted);
    float getUpperClipValue();
    float getLowerClipValue();
    void setUpperClipValue(float height);
    void setLowerClipValue(float height);

    // Picking.
    void setPickMode(graph::PickMode mode);
    bool pointPick(int x, int y, bool hoverOnly);
    bool pointPickModel(int x, int y, bool hoverOnly);
    bool pointPickSelectedModel(int x, int y);
    bool pointPickEraser(int x, int y, bool hoverOnly);
    bool rectanglePick(int x0, int y0, int x1, int y1);
    bool clearPickedModel();
    bool clearPickedSupports();
    void clearSupportPickState();
    // Flips the first model of that display name whose pick state differs.
    void toggleModel(const QString& name, bool picked);
    bool isFacetPickEnabled();
    void enableFacetPick(bool enable);
    void showPickedFacet(bool show);
    void highlightPickedFacet(int x, int y);
    void resetHover();

    // Model queries.
    int getModelCnt();
    void getModelList(graph::ModelPtrs& models);
    void getErrorModelList(graph::ModelPtrs& models, bool unused);
    bool isModelError(const graph::ModelPtr& model);
    // The models of the repair that modelRepaired announces, while its
    // listeners run (each mesh model carries what its repair did); GUI thread.
    const graph::ModelPtrs& lastRepairedModels() const { return m_lastRepaired; }
    // The display name; returns whether the model is picked.
    bool getModelInfo(graph::ModelPtr model, QString& name, bool& picked);
    int getPickedModelCnt();
    void getPickedModelList(graph::ModelPtrs& models);
    int getPickedSlcCnt();
    void getPickedModelPos(float& x, float& y, float& z);
    void getPickedModelSize(float& x, float& y, float& z);
    void getModelScreenPos(const graph::ModelPtr& model, int& x, int& y);
    bool getPickedModelScreenPos(int& x, int& y);
    bool hasSlc();
    bool isModelInPlatform();
    bool isModelListInPlatformOrCenter(const graph::ModelPtrs& models);
    QColor getModelColor(graph::ExtruderType type);
    void getExtruderUsed(bool& second, bool& first);
    void removeUnrenderableModel();
    QStringList getModelExtList();
    QStringList getSlcExtList();
    QStringList getXSvgExtList();
    QStringList getProjExtList();
    QStringList getProjExtListR();
    QString getProjectName();
    bool isProjNew();
    bool isDirty();
    // The name shown for the scene and proposed for saving.
    QString getSceneName();

    // Model edits.
    void setDraggingMode(graph::DraggingMode mode);
    void beginDragPickedModel(int x, int y);
    void dragPickedModel(int x, int y, bool alongZ);
    void endDragPickedModel();
    // Appends the read-outs of the running drag.
    void getDragText(QVector<graph::TextInfo>& texts);
    bool movePickedModel(float x, float y, float z);
    bool rotatePickedModel(float x, float y, float z, float angle);
    bool scalePickedModel(float x, float y, float z);
    int mirrorPickedModel(graph::AxisType axis);
    bool setPickedModelExtruder(graph::ExtruderType type);
    void setEnableRotate(bool enable);
    bool centerAndPlatformModelList(const graph::ModelPtrs& models);
    int layoutModelList(const graph::ModelPtrs& models);
    int levelModel(const graph::ModelPtr& model);
    bool snapModel();
    bool deleteModelList(const graph::ModelPtrs& models);

    // Supports.
    bool beginAddSupport(int x, int y);
    bool dragPreviewSupport(int x, int y, const graph::SupportParam& param);
    bool endAddSupport(int x, int y, const graph::SupportParam& param);
    bool addSupport(int x, int y, const graph::SupportParam& param, bool preview);
    bool mouseMoveForSupport(int x, int y, const graph::SupportParam& param, bool showHeight, bool preview);
    void resetPreviewedSupport();
    // True when a support was under the point and went.
    bool deleteSupport(int x, int y);
    void removePickedModelSupport(bool withCommand);
    void removeModelSupport(bool withCommand);
    bool updateSupportParam(support::SupportStructureParam& param);
    bool getPickedSupportParam(support::SupportStructureParam& param, unsigned int& differing);
    int getCurrentSupportType();
    int getModelSupportCnt();
    float getSupportMaxTipSize();
    bool hasSupportRaft();
    int getPickedModelSupportCnt();
    int getPickedSupportCnt();
    bool hasSupportPicked();

    // Drain holes; the manager answers 0 for success.
    int addHole(int x, int y, const graph::HoleParam& param, bool preview);
    int removeHole(int x, int y);
    int removePickedHoles();
    int removeModelHoles(bool undoable);
    void resetPreviewedHole();
    int getHoleCnt();
    int getPickedModelHoleCnt();
    void getHoleModelList(graph::ModelPtrs& models);

    // Cut plane.
    void addCutPlane(graph::CutPlaneType type);
    void addCutPlane(float a, float b, float c, float d);
    // True when the point grabs the plane (a drag follows).
    bool beginDragCutPlane(float x, float y);
    void dragCutPlane(float x, float y);
    void endDragCutPlane();
    float getCutPlaneDist();
    void setCutPlaneDist(float distance);
    void removeCutPlane();

    // Labels and eraser.
    int addFontModel(int x, int y, const graph::FontModelParam& param, bool preview);
    // The picked label of the label mode takes the parameters (undoably);
    // the edit manager's codes.
    int updatePickedFontModel(const graph::FontModelParam& param);
    int validFontModel();
    void showEraser(const graph::EraserParam& param);
    void hideEraser();
    void restEraserPosition();
    void beginDragEraser(int x, int y);
    void dragEraser(int x, int y, bool vertical);
    void endDragEraser();
    std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> getEraserMeshInfo();
    graph::EraserParam getEraserParam();

    // Print-file preview and sliced files.
    int getGcodeType();
    bool isGcodeInFrame();
    int getGcodeLayerCnt();
    float getGcodeLayerHeight();
    QString getGcodeFileName();
    // The name the shown preview goes by: the name it was loaded under (the
    // print task's for a slice just made), else its file's name.
    QString getGcodeName();
    QString getGcodeMaterialName();
    // Seconds to whole minutes, a started minute counting whole.
    static int wholeMinutes(float seconds);
    // The bytes as UTF-8, or as Latin-1 when they are no valid UTF-8.
    static QString textFromBytes(const std::string& bytes);
    // Minutes, a started minute counting whole.
    float getGcodeEstimatedTime(graph::PrinterType type);
    void setGcodeUpperLayer(int layer);
    void setGcodeLowerLayer(int layer);
    unsigned long getVagueLayer();
    void setVagueLayer(unsigned long layer);
    void getSliceModelInfo(const graph::SliceModelPtr& model, DMachineId id, graph::SliceModelInfo& info);
    int getSliceLayerCount(const graph::SliceModelPtr& model);
    bool getSliceLayerImage(const graph::SliceModelPtr& model, unsigned int layer, graph::SliceModelLayerData& data);
    bool getSlicePreviewImage(const graph::SliceModelPtr& model, QImage& image);

    // Undo.
    bool canUndoEdit();
    bool canRedoEdit();
    void clearUndoStack();

    // The synchronous collision check of the whole scene.
    void collisionCheck();
    // The collision thread's forwards: the entries are gathered and the
    // marks stored on the GUI thread; the check of a list runs on the
    // collision thread and reads only the list.
    void collisionModelInfos(std::vector<graph::CollisionInfo>& infos);
    void collisionCheck(std::vector<graph::CollisionInfo>& infos);
    void setModelCollision(const std::map<graph::ModelPtr, bool>& collisions);

public slots:
    void setHomeView();
    void setTopView();
    void setBottomView();
    void setLeftView();
    void setRightView();
    void setFrontView();
    void setBackView();
    void setShowOutline(bool show);
    void setShowOverhang(bool show);
    void setVisualSlice(bool show);
    void setShowSupportSphere(bool show);
    void newProj();
    void centerPickedModel();
    void deletePickedModel();
    void deletePickedSupport();
    void duplicatePickedModel();
    void orientModelByHole();
    // GUI thread: lays out the scene as it is now.
    int layoutModel(float space, graph::LayoutType type, float offset, graph::ProcessCB callback, void* user);
    void maximizePickedModel();
    void onPlatformPickedModel();
    void onPlatformPickedModelInd();
    void pickAll();
    void redoEdit();
    void resetModelExtruder();
    void resetPickedModelExtruder();
    void resetPickedModelPos();
    void resetPickedModelRotation();
    void resetPickedModelSize();
    void undoEdit();
    void undoAllCutCommand();
    // Millilitres.
    float getPrintVolume();
    // Whole minutes, a started minute counting whole; 0 for an empty scene.
    // The printer's slice settings in use give the times; where they name no
    // record, or one without a layer height, the default record does.
    int getPrintTime();

signals:
    void bracketChanged(); // declared for listeners; nothing emits it
    void cutPosChanged();
    void dentalBaseGenerated(graph::ModelPtrs idList, std::vector<bool> smallHoleFlags);
    void gcodeLoaded();
    void modelLoaded(graph::ModelPtrs idList);
    void modelRepaired();
    void modelExtractShelled();
    void modelCntChanged();
    void pickedModelChanged();
    void pickedModelMoved();
    void pickedModelRotated();
    void pickedModelScaled();
    void pickedSupportChanged();
    // The scene was edited; the printability verdict is new when it arrives.
    void projEdited();
    void projLoaded();
    void projStateUpdated();
    void sceneUpdated();
    void undoRedoEdit();
    void holeCntChanged();
    void supportCntChanged();
    void screenPosChanged();
    void sceneModelChanged();
    void sliceModelLoaded(graph::SliceModelPtr model, QString fileName); // nothing emits it
    // New models (loaded or duplicated) that found no room on the platform
    // and stand beside it, by their display names.
    void noRoomOnPlatform(QStringList names);
    // The load's test of these models has marked them (after modelLoaded:
    // a big mesh is shown before its test ends).
    void modelChecked(graph::ModelPtrs idList);

    // Worker-side signals: emitted on the task thread, handled only by the
    // private slots below (on the GUI thread, queued). By value: the queued
    // event keeps the results alive until the slot has run.
    void _gcodeLoaded(graph::GcodeId id);
    void _modelCuted(graph::ModelPtrs idList, graph::ModelPtrs retList);
    void _modelExtractShelled(graph::ModelPtrs idList, graph::ModelPtrs retList);
    void _modelHoleSplited(graph::ModelPtrs idList, std::vector<graph::ModelPtrs> newList);
    void _modelLoaded(graph::ModelPtrs idList);
    void _modelChecked(graph::ModelPtr model, graph::MeshCheck check);
    void _modelRepaired(graph::ModelPtrs idList);
    void _projectLoaded(graph::ProjectPtr ptr, QString path);
    // The generation's models, the scene it was computed for and its
    // request go with it, for the edit manager's record.
    void _supportGenerated(graph::SupportPtrs idList, graph::SupportRaftPtrs rafts, bool cleanCache,
                           graph::ModelPtrs models, graph::ModelPtrs sceneModels, graph::SupportParam param);
    void _baseGenerated(graph::ModelPtrs idList, graph::ModelPtrs retList, std::vector<zrmesh::Vector3> baseCenters,
                        std::vector<zrmesh::Vector3> baseNormals, std::vector<bool> smallHoleFlags);
    void _modelErased(graph::ModelPtrs idList, graph::ModelPtrs newList);
    void _modelLayouted(graph::ModelMatrixPairs modelTransform, graph::LayoutType type);
    void _projectSaved(QString path, quint64 editStamp);
    void _supportPrepared(graph::ModelPtrs sceneModels);

private slots:
    void onLoadModel(graph::ModelPtrs idList);
    void onModelChecked(graph::ModelPtr model, graph::MeshCheck check);
    void onLoadProject(graph::ProjectPtr ptr, QString path);
    void onLoadGcode(graph::GcodeId id);
    void onRepairModel(graph::ModelPtrs idList);
    void onSupportGenerated(graph::SupportPtrs idList, graph::SupportRaftPtrs rafts, bool cleanCache,
                            graph::ModelPtrs models, graph::ModelPtrs sceneModels, graph::SupportParam param);
    void onBaseGenerated(graph::ModelPtrs idList, graph::ModelPtrs retList, std::vector<zrmesh::Vector3> baseCenters,
                         std::vector<zrmesh::Vector3> baseNormals, std::vector<bool> smallHoleFlags);
    void onCutModel(graph::ModelPtrs idList, graph::ModelPtrs retList);
    void onExtractShellModel(graph::ModelPtrs idList, graph::ModelPtrs retList);
    void onModelErased(graph::ModelPtrs idList, graph::ModelPtrs newIdList);
    void onModelHoleSplited(graph::ModelPtrs idList, std::vector<graph::ModelPtrs> newIdList);
    void onModelLayouted(graph::ModelMatrixPairs modelTransform, graph::LayoutType type);
    void onProjectEdited();
    void onProjectSaved(QString path, quint64 editStamp);
    void onSupportPrepared(graph::ModelPtrs sceneModels);

private:
    using Signal = void (GraphMgr::*)();
    // Emits the change signals in order.
    void emitEach(std::initializer_list<Signal> order);
    static void registerTypes();
    void setDefaultColors();
    void connectResults();
    // Asserts the GUI thread for the forms that read the live scene.
    void assertGuiThread() const;
    // The background re-check of the whole scene.
    void needCollisionCheck();
    void hideFacet();
    // Tells of new models standing beside the platform, when there are any.
    void reportNoRoom(const graph::ModelPtrs& models);
    void setView(graph::ViewMode mode);
    bool saveProjWritten(const QString& path, const QImage& image, const SceneSnapshot& scene,
                         graph::ProcessCB callback, void* user);
    // At the end of the label mode, before the scene leaves it: the labels
    // of big models are merged on the task thread while the window keeps
    // drawing (taking no input), and the scene takes the merged meshes.
    // Nothing for small ones, or when the task thread is busy: the scene
    // then merges them itself. The merges whose meshes the scene took, for
    // their verdicts.
    std::vector<LabelMerge> mergeLabelsOffThread();
    graph::GraphFactory* m_factory = nullptr;
    graph::SceneManager* m_sceneMgr = nullptr;
    graph::MaterialManager* m_materialMgr = nullptr;
    graph::ModelManager* m_modelMgr = nullptr;
    graph::ProjectManager* m_projectMgr = nullptr;
    graph::EditManager* m_editMgr = nullptr;
    // The frame as last set, for the layout's snapshot.
    zrmesh::Vector3 m_buildSize;
    QString m_gcodeName; // the shown preview's name as loaded; GUI thread
    // Counts projEdited; GUI thread.
    quint64 m_editStamp = 0;
    graph::ModelPtrs m_lastRepaired;
};
