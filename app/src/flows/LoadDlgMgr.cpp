/*
 * Turns a wish to open or save into arguments for one of two reused task objects, hands it to
 * TaskMgr and reacts to the signals that come back. Starting a task is refused while another runs,
 * since the task objects are shared between calls. A project load passes through
 * questionSaveAndWait, which runs a nested event loop until the save has stopped. Arriving models
 * are placed at once or parked in m_awaitingCheck until their test is over, and names without room
 * gather in m_noRoom until the load ends.
 */
#include "flows/LoadDlgMgr.h"

#include "flows/FlowUtils.h"
#include "kit/FileDlg.h"
#include "kit/FileSaveDlg.h"
#include "kit/MsgDlg.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/TaskLoadFile.h"
#include "back/TaskMgr.h"
#include "back/TaskSaveFile.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include "graph/MeshModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

QString suffixOf(const QString& path) { return QFileInfo(path).suffix(); }

// One spelling per file: through links and "..", where it exists.
QString samePath(const QString& path)
{
    const QFileInfo info(path);
    // The canonical path is empty for a file that does not exist, such as a new save target. The
    // absolute path then stands in, so that two missing files do not compare equal.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The project's picture in its file.
QImage projectThumb()
{
    QImage thumb;
    gm()->getModelThumb(thumb, 256, 256, true, true, 0.0f);
    return thumb;
}

} // namespace

LoadDlgMgr::LoadDlgMgr()
{
    connect(gm(), &GraphMgr::modelLoaded, this, &LoadDlgMgr::onModelLoaded);
    connect(gm(), &GraphMgr::modelChecked, this, &LoadDlgMgr::onModelChecked);
    connect(tasks(), &TaskMgr::taskErrored, this, &LoadDlgMgr::onSaveProjErrored);
    connect(gm(), &GraphMgr::noRoomOnPlatform, this, &LoadDlgMgr::onNoRoomOnPlatform);
    connect(tasks(), &TaskMgr::taskStoped, this, &LoadDlgMgr::onTaskStoped);
}

TaskLoadFile& LoadDlgMgr::loadTask()
{
    // Never destroyed, like the task thread it belongs to.
    static TaskLoadFile* task = new TaskLoadFile;
    return *task;
}

TaskSaveFile& LoadDlgMgr::saveTask()
{
    static TaskSaveFile* task = new TaskSaveFile;
    return *task;
}

QStringList LoadDlgMgr::getAcceptedFileList(const QStringList& files)
{
    QStringList free;
    QStringList alone;
    // Suffixes in free may come in any number, those in alone just as a single path. The count is
    // that of the paths given, not of those accepted: a project beside one unknown file already
    // yields an empty list, while a.stl with an unknown b.txt yields a.stl.
    switch (Singleton<UiStateMgr>::instance()->uiMode()) {
    case UiModeModels:
        free = gm()->getModelExtList() + gm()->getSlcExtList();
        alone = gm()->getProjExtListR() + gm()->getXSvgExtList();
        break;
    case UiModeSlicePreview:
        alone = gm()->getXSvgExtList();
        break;
    default:
        return QStringList();
    }
    QStringList accepted;
    for (const QString& file : files) {
        const QString suffix = suffixOf(file).toLower();
        if (alone.contains(suffix)) {
            if (files.size() != 1)
                return QStringList();
            accepted << file;
        } else if (free.contains(suffix)) {
            accepted << file;
        }
    }
    return accepted;
}

bool LoadDlgMgr::loadFile()
{
    if (flows::refusedWhileBusy())
        return false;
    const QStringList projects = gm()->getProjExtListR();
    const QStringList meshes = gm()->getModelExtList() + gm()->getSlcExtList();
    const QStringList prints = gm()->getXSvgExtList();
    QString filter;
    if (Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview) {
        filter = Utils::toQtFilter(prints);
    } else {
        const QStringList all = projects + meshes + prints;
        filter = Utils::toQtFilter(&all, &projects, &meshes, &prints, nullptr);
    }
    QStringList files = FileDlg::getOpenFileNames(flows::mainWnd(), ts(20), config()->loadFileDir, filter);
    if (files.isEmpty())
        return false;
    // The filter alone does not keep apart files that must not be loaded together: two slice files
    // picked at once end in the warning.
    files = getAcceptedFileList(files);
    if (files.isEmpty()) {
        MsgDlg::warning(flows::mainWnd(), ts(17), ts(324));
        return false;
    }
    if (!loadFile(files))
        return false;
    // Remembered after the hand-over, so a cancelled, unsuitable or refused choice leaves the
    // folder as it was.
    config()->loadFileDir = QFileInfo(files.first()).absolutePath();
    return true;
}

bool LoadDlgMgr::loadFile(QString fileName) { return loadFile(QStringList{fileName}); }

bool LoadDlgMgr::loadFile(QStringList fileList)
{
    if (flows::refusedWhileBusy())
        return false;
    const QStringList projects = gm()->getProjExtListR();
    // Asked before setArgs, because the answer may itself start a save and wait for it. Cancelling
    // or a failed save drops the whole list, with nothing handed over yet.
    for (const QString& file : qAsConst(fileList)) {
        if (projects.contains(suffixOf(file), Qt::CaseInsensitive) && !questionSaveAndWait(QString()))
            return false;
    }
    loadTask().setArgs(fileList, QString(), false);
    // Takes the answer of doTask, so a refused load does not hold back messages: while this is
    // false, onNoRoomOnPlatform tells at once.
    m_loading = tasks()->doTask(&loadTask());
    // Stored in the form samePath gives, so that saveFileAs recognises the same file when it is
    // reached through a link.
    for (const QString& file : qAsConst(fileList))
        m_sourceFiles.insert(samePath(file));
    for (const QString& file : qAsConst(fileList))
        emit fileLoaded(file);
    return true;
}

bool LoadDlgMgr::questionSaveAndWait(const QString& text)
{
    if (!gm()->isDirty())
        return true;
    // Answer 0 saves first, 1 goes on without saving, and any other stops the caller.
    const int answer = MsgDlg::question3(flows::mainWnd(), ts(17), text.isEmpty() ? ts(339) : text);
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;
    QEventLoop loop;
    // Queued from the task thread, so it reaches the loop once it runs.
    connect(tasks(), &TaskMgr::taskStoped, &loop, &QEventLoop::quit);
    // Set before the save is handed over, because onSaveProjErrored can only clear it: an error of
    // an earlier task is forgotten here, and one of this save still shows in the result.
    saveSucceeded = true;
    if (!saveProj())
        return false;
    // User input is held back during the wait, so no click or key can edit the scene or start
    // another load while the save runs. Signals from the task thread still come through.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return saveSucceeded;
}

bool LoadDlgMgr::saveProj()
{
    if (flows::refusedWhileBusy())
        return false;
    QImage thumb;
    // A project never saved needs a name first; cancelling that dialog returns false, which also
    // keeps questionSaveAndWait from waiting. The picture is drawn once the name is known, so a
    // cancelled dialog costs no drawing.
    if (gm()->isProjNew()) {
        const QString name = getSaveFileName(Utils::toQtFilter(gm()->getProjExtList()), flows::mainWnd(), QString());
        if (name.isEmpty())
            return false;
        thumb = projectThumb();
        saveTask().setFileName(thumb, name, true);
    } else {
        thumb = projectThumb();
        saveTask().setFileName(thumb, QString(), false);
    }
    // A refusal here (the thread has ended) must not leave a caller waiting
    // for a save that never runs.
    return tasks()->doTask(&saveTask());
}

void LoadDlgMgr::saveFileAs()
{
    if (flows::refusedWhileBusy())
        return;
    const QStringList projects = gm()->getProjExtList();
    const QStringList meshes = gm()->getModelExtList();
    QString filter;
    // Mesh formats are offered only for a scene with models and without SLC data; otherwise the
    // filter holds projects alone.
    if (gm()->getModelCnt() != 0 && !gm()->hasSlc()) {
        const QStringList both = projects + meshes;
        filter = Utils::toQtFilter(&both, &projects, &meshes, nullptr);
    } else {
        filter = Utils::toQtFilter(projects);
    }
    const QString name = getSaveFileName(filter, flows::mainWnd(), QString());
    if (name.isEmpty())
        return;
    // The save task tells the kinds apart ignoring case: so does this.
    const QString suffix = suffixOf(name);
    const bool project = projects.contains(suffix, Qt::CaseInsensitive);
    // Both questions concern mesh files, one for a scene with holes and one for supports. Any
    // answer but 0 leaves without writing.
    if (!project) {
        if (gm()->getHoleCnt() != 0 && MsgDlg::question(flows::mainWnd(), ts(17), ts(310).arg(suffix)) != 0)
            return;
        // Only writing over the scan a model came from loses anything.
        if (gm()->getModelSupportCnt() != 0 && m_sourceFiles.contains(samePath(name)) &&
            MsgDlg::question(flows::mainWnd(), ts(17), ts(311)) != 0)
            return;
    }
    QImage image = project ? projectThumb() : QImage();
    saveTask().setFileName(image, name, true);
    tasks()->doTask(&saveTask());
}

QString LoadDlgMgr::proposedName()
{
    // The project's own name once it has one; for models alone the first
    // one's, whichever file came last.
    const QString scene = gm()->getSceneName();
    // The suffix decides: only a scene name with a project suffix goes before the name of the
    // first model.
    if (gm()->getProjExtListR().contains(suffixOf(scene), Qt::CaseInsensitive))
        return QFileInfo(scene).completeBaseName();
    graph::ModelPtrs models;
    gm()->getModelList(models);
    if (!models.empty()) {
        // Just the last suffix is dropped, so part.v2.stl proposes part.v2. A name that leaves
        // nothing, such as .stl, falls through to the scene name and at last to text 5.
        const QString first = QFileInfo(QString::fromStdString(models.front()->pureName())).completeBaseName();
        if (!first.isEmpty())
            return first;
    }
    const QString last = QFileInfo(scene).completeBaseName();
    return last.isEmpty() ? ts(5) : last;
}

QString LoadDlgMgr::getSaveFileName(const QString& filter, QWidget* parent, const QString& name)
{
    const QString proposed = name.isEmpty() ? proposedName() : name;
    FileSaveDlg dlg(parent, ts(22), Utils::joinPath(config()->loadFileDir, proposed), filter);
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    const QString file = dlg.getSelectedFile();
    // The open dialog starts in the same folder, so saving elsewhere also moves where the next
    // load begins.
    config()->loadFileDir = QFileInfo(file).absolutePath();
    ConfigMgr::syncHistory();
    return file;
}

namespace {

// Models that are not meshes fail the cast and count as tested, so a list without meshes, or an
// empty one, is not pending.
bool checkPending(const graph::ModelPtrs& models)
{
    return std::any_of(models.begin(), models.end(), [](const graph::ModelPtr& m) {
        const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(m);
        return mesh && mesh->meshCheckPending();
    });
}

} // namespace

// With automatic layout a list waits as a whole: one untested mesh among five holds back the other
// four, since they are laid out together. Without it, models that do not already lie as GraphMgr's
// test wants are moved only if the user answers 0.
void LoadDlgMgr::onModelLoaded(graph::ModelPtrs idList)
{
    if (config()->autoLayout) {
        if (checkPending(idList))
            m_awaitingCheck.push_back(idList);
        else
            placeOnPlatform(idList);
        return;
    }
    if (gm()->isModelListInPlatformOrCenter(idList))
        return;
    if (MsgDlg::question(flows::mainWnd(), ts(17), ts(330)) == 0)
        gm()->centerAndPlatformModelList(idList);
}

void LoadDlgMgr::onModelChecked()
{
    // Finished lists leave m_awaitingCheck before the first one is placed, so a further call of
    // this slot during the placing does not find them again. With one list still pending and
    // another tested, the first stays and the second goes on.
    std::vector<graph::ModelPtrs> ready;
    for (auto it = m_awaitingCheck.begin(); it != m_awaitingCheck.end();) {
        if (checkPending(*it)) {
            ++it;
            continue;
        }
        ready.push_back(*it);
        it = m_awaitingCheck.erase(it);
    }
    graph::ModelPtrs scene;
    gm()->getModelList(scene);
    // Models are compared by pointer, so one counts as present only if the very same object is in
    // the scene. A list emptied this way is skipped.
    for (graph::ModelPtrs& list : ready) {
        // Those taken out of the scene meanwhile stay where they are.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const graph::ModelPtr& m) {
                                      return std::find(scene.begin(), scene.end(), m) == scene.end();
                                  }),
                   list.end());
        if (!list.empty())
            placeOnPlatform(list);
    }
}

void LoadDlgMgr::placeOnPlatform(const graph::ModelPtrs& idList)
{
    // Only a model that came alone is levelled; a longer list goes straight to the layout.
    // Levelling comes first, so that the layout works with the levelled model.
    if (idList.size() == 1)
        gm()->levelModel(idList.front());
    gm()->layoutModelList(idList);
}

// Called for an error of any task, not just of a save; questionSaveAndWait sets the flag afresh
// before relying on it.
void LoadDlgMgr::onSaveProjErrored() { saveSucceeded = false; }

void LoadDlgMgr::onNoRoomOnPlatform(QStringList names)
{
    m_noRoom += names;
    // The files of one load arrive one by one, all before its end: one box
    // for all of them.
    if (!m_loading)
        tellNoRoom();
}

void LoadDlgMgr::onTaskStoped(TaskBase* task)
{
    // Compared by address, because the preview load of SliceDlgAid is another TaskLoadFile object.
    // The end of that, of a save or of a slice must not end the gathering of names.
    if (task != &loadTask())
        return;
    m_loading = false;
    tellNoRoom();
}

void LoadDlgMgr::tellNoRoom()
{
    if (m_noRoom.isEmpty())
        return;
    const QString names = m_noRoom.join(", ");
    // Emptied before the box opens, so that names arriving while it is shown start a new list and
    // are not told twice.
    m_noRoom.clear();
    const QString text = QCoreApplication::translate("def", "No room on the platform for %1.").arg(names);
    MsgDlg::information(flows::mainWnd(), ts(17), text);
}
