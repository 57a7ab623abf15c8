/*
 * Builds a slice profile in layers, runs the slice task and looks after its one result file.
 * getBaseProfile reads the default configuration, adds the printer's values and lets
 * getSliceProfile put the user's choice on top. doSlice clears the output path and calls
 * startSlice, which notes it in m_pendingSlicePath; onTaskFinished turns that into m_tmpSliceFile
 * once the file can be opened. A non-empty m_tmpSliceFile is the sign that a slice exists, for
 * preview, export and the validity checks, and removeTmpGcode takes it back together with the open
 * file.
 */
#include "flows/SliceDlgAid.h"

#include "flows/FlowUtils.h"
#include "flows/LoadDlgMgr.h"
#include "kit/MsgDlg.h"

#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/GraphMgr.h"
#include "back/PathMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include "engine/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTimer>

#include <zrslicer/config_parser.h>
#include <zrslicer/disk_file.h>

#include <climits>
#include <cmath>
#include <memory>

namespace {

GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

// The engine and its default configuration are built beside the program.
QString engineFolder() { return Singleton<PathMgr>::instance()->appDir(); }
QString defaultConfigPath() { return Utils::joinPath(engineFolder(), QStringLiteral("default-dlp.cfg")); }

// A layer count from a quotient, truncated; a solution of no height gives
// no count rather than an undefined conversion.
int truncCount(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Limited before the conversion, because converting a double outside the range of int is
    // undefined: 2.9 gives 2, and 1e12 gives INT_MAX.
    return value >= double(INT_MAX) ? INT_MAX : value <= double(INT_MIN) ? INT_MIN : int(value);
}

void applySolution(zrslicer::slicer_config_t& c, const SlicePrefDLP& s, double w)
{
    const double h = s.layerHeight;
    c.precision = 0.02f;
    // Either offset beyond a millionth, in either direction, switches the correction on. Both are
    // handed over halved, so 0.1 arrives as 0.05.
    c.dimension.enable = std::abs(s.innerOfs) > 0.000001f || std::abs(s.outerOfs) > 0.000001f;
    c.dimension.innerOfs = s.innerOfs * 0.5f;
    c.dimension.outerOfs = s.outerOfs * 0.5f;
    c.dlpBaseParam.baseTime = s.baseTime;
    c.dlpBaseParam.attachTime = s.attachTime;
    // Adding half a layer makes the truncation round to the nearest count. A raft of 0.5 at height
    // 0.05 needs it: the float 0.05 is slightly too large, so the plain quotient is 9.9999998 and
    // would give 9, while 10.4999998 gives 10.
    c.dlpBaseParam.attachLayerCnt = truncCount((0.5 * h + double(s.raftThickness)) / h);
    c.dlpBaseParam.gradualTimeLayerCnt = truncCount(s.gradualTimeLayer);
    c.dlpBaseParam.lightIntensityRatio = s.lightIntensity;
    c.poly2img.adjustX = s.xAdjust;
    c.poly2img.adjustY = s.yAdjust;
    // A density of 1.0 or more switches the infill off, though the value is still written.
    c.infill.enable = s.fillDensity < 1.0f;
    c.infill.density = s.fillDensity;
    // Rounded up, so that the solid layers are at least as thick as asked: 1.0 at height 0.3 is
    // 3.33 layers and becomes 4, both at the top and at the bottom.
    const int solid = truncCount(std::ceil(s.shellThickness / s.layerHeight));
    c.infill.topSolidCnt = solid;
    c.infill.bottomSolidCnt = solid;
    c.infill.shellThickness = s.fillThickness;
    c.infill.infillThickness = s.fillThickness;
    c.infill.hollowTouchPlat = s.hollowTouchPlat;
    c.raft.thickness = s.raftThickness;
    c.raft.margin = s.raftMargin;
    c.supportSpace.space = s.supportSpace;
    // Comes from the supports in the scene, not from the solution, so it is as current as the
    // moment the profile is built.
    c.supportSpace.tipTopHeight = gm()->getSupportMaxTipSize();
    c.raftName.enable = false;
    c.bottomHoleInfill.enable = s.baseInfillEnable;
    c.bottomHoleInfill.density = s.baseInfillDensity;
    c.bottomHoleInfill.infillThickness = s.baseInfillThickness;
    // Rounded to the nearest count like attachLayerCnt, but with the chosen layer height: 0.3 at
    // 0.1 gives 3.5 and so 3 layers.
    c.bottomHoleInfill.layerCnt = truncCount((0.5 * w + double(s.baseInfillHeight)) / w);
}

// Whether a file at the path can be put there by renaming a complete
// temporary over it: the folder takes new files and the path is no folder.
bool canReplace(const QString& path)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return false;
    const QFileInfo folder(target.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// A complete copy through a temporary beside the target, renamed over it
// only when written whole: a failure leaves the target as it was.
bool copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    // Copies in pieces of 1 MiB, so a large slice need not fit into memory. An empty piece means
    // the end or a read error; the check of in.error() after the loop tells them apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    // After cancelWriting this returns false and drops the temporary, so both kinds of failure
    // come out here.
    return out.commit();
}

} // namespace

SliceDlgAid::SliceDlgAid()
{
    connect(gm(), &GraphMgr::projEdited, this, &SliceDlgAid::removeTmpGcode);
    connect(tasks(), &TaskMgr::taskFinished, this, &SliceDlgAid::onTaskFinished);
    // Another print file shown discards the slice; its own preview keeps it.
    connect(gm(), &GraphMgr::gcodeLoaded, this, [this] {
        // Runs directly in the emitter's thread, so a slice that is no longer shown is gone before
        // the signal returns. loadTmpSliceFile leads here too, and then the names match and the
        // file stays.
        if (gm()->getGcodeFileName() != m_tmpSliceFile)
            removeTmpGcode();
    }, Qt::DirectConnection);
}

QString SliceDlgAid::tmpSlicePath()
{
    // The process id keeps two running programs from writing to the same file: process 4321 uses
    // slice_4321 with the first print suffix. Within one process the path stays the same from
    // slice to slice.
    const QString name =
        QStringLiteral("slice_%1.%2").arg(QCoreApplication::applicationPid()).arg(gm()->getXSvgExtList().first());
    return Utils::joinPath(Singleton<PathMgr>::instance()->tempDir(), name);
}

bool SliceDlgAid::getBaseProfile(engine::SliceProfile& profile)
{
    const QString configPath = defaultConfigPath();
    // Whatever the parser throws, for instance for a missing file, becomes a plain false. The
    // profile may be partly filled by then, so a caller must not use it after false.
    try {
        zrslicer::ConfigParser parser;
        parser.load(std::make_shared<zrslicer::DiskFile>(engine::Utils::toNativeStdFilePath(configPath)),
                    profile.config);
    } catch (...) {
        return false;
    }
    const PathMgr* paths = Singleton<PathMgr>::instance();
    if (paths->tempDir().isEmpty())
        return false;
    const UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // Without a printer model the colour, sizes and holes stay as the configuration and the
    // caller's profile had them.
    if (const DatMachine* machine = ui->machine()) {
        profile.config.dlpBaseParam.color = machine->color.toStdString();
        profile.sizeX = machine->frameSize[0];
        profile.sizeY = machine->frameSize[1];
        profile.sizeZ = machine->frameSize[2];
        // Appended, not replaced, so the caller should pass a fresh profile: one filled twice
        // would hold the holes twice.
        profile.platHoles.insert(profile.platHoles.end(), machine->platHoles.begin(), machine->platHoles.end());
    }
    profile.supportExtruder = 1;
    profile.tempDir = paths->tempDir();
    profile.appDir = paths->appDir();
    profile.configPath = configPath;
    profile.exePath = Utils::joinPath(engineFolder(), QStringLiteral("zrslicer-dlp"));
    const CfgSlice& cfg = ConfigMgr::sliceCfg(ui->machineId());
    // Material -1 marks a user profile, whose name is taken as it was typed; the name of a
    // built-in material is looked up as a text.
    profile.materialName =
        cfg.material == -1 ? cfg.materialName : TextMgr::tsQString("material", cfg.materialName);
    // Comes after the default configuration is loaded, because it overwrites values in it; the
    // other way round the defaults would win.
    getSliceProfile(profile.config);
    return true;
}

void SliceDlgAid::getSliceProfile(zrslicer::slicer_config_t& config)
{
    const int machineId = Singleton<UiStateMgr>::instance()->machineId();
    const CfgSlice& cfg = ConfigMgr::sliceCfg(machineId);
    QVector<SlicePrefDLP> solutions;
    if (cfg.material == -1) {
        if (const CustomSlnMgrDLP::Prefs* prefs = CustomSlnMgrDLP::findSln(machineId, cfg.materialName))
            solutions = *prefs;
    } else {
        solutions = ConfigMgr::solutionDLP(machineId, cfg.material);
    }
    const double w = cfg.customHeight;
    // Set even if no solution matches below; the exposure and infill values then stay those of the
    // default configuration.
    config.layerHeight = float(w);
    for (const SlicePrefDLP& s : qAsConst(solutions)) {
        // Compared with a tolerance because one side is a float: 0.05 stored as float differs from
        // the double by less than a millionth, while 0.05 and 0.06 stay apart. The first match
        // wins.
        if (std::abs(double(s.layerHeight) - w) < 0.0001) {
            applySolution(config, s, w);
            break;
        }
    }
    // Off whatever the default configuration says. The raft thickness from applySolution still
    // counts, as it sets the number of attach layers.
    config.raft.enable = false;
    config.raft.bevelEdge = false;
    config.raft.squareOutline = false;
    config.dlpBaseParam.printMode = cfg.printSpeedMode;
}

bool SliceDlgAid::doSlice(const engine::SliceProfile& profile, const graph::ModelPtrs& /*models*/,
                          const QString& taskName)
{
    const QString path = tmpSlicePath();
    // The path is the same for each slice of this process, so an earlier result may still lie
    // there. Existence is tested first because removing a missing file also fails.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        MsgDlg::critical(flows::mainWnd(), ts(11), ts(344).arg(path));
        return false;
    }
    startSlice(path, taskName, profile);
    return true;
}

void SliceDlgAid::startSlice(const QString& outputPath, const QString& taskName, const engine::SliceProfile& profile)
{
    m_taskName = taskName;
    m_pendingSlicePath = outputPath;
    // After doSlice the file itself is already gone; this still closes the handle, clears the path
    // and tells the listeners that the old slice is no more.
    if (!m_tmpSliceFile.isEmpty())
        removeTmpGcode();
    graph::ModelPtrs models;
    gm()->getModelList(models);
    m_sliceTask.setArgs(models, profile, m_pendingSlicePath);
    if (!tasks()->doTask(&m_sliceTask))
        return;
    // Each thumbnail draws every triangle of the scene: drawn one per pass
    // of the event loop once the slice runs, so that the window answers
    // (and its Cancel works) between them. The slice waits for both.
    const quint64 slice = ++m_sliceCount;
    // Nothing is drawn for a slice that has stopped meanwhile.
    const auto waiting = [this, slice] { return slice == m_sliceCount && tasks()->currentTask() == &m_sliceTask; };
    // The task object is the same for each slice, so the running task alone does not show whose
    // timer this is. If slice 3 starts while a timer of slice 2 is pending, 2 no longer equals
    // m_sliceCount and nothing is drawn.
    QTimer::singleShot(1, this, [this, waiting] {
        if (!waiting())
            return;
        // Kept in a member until the next pass, because the task gets both pictures in one call.
        gm()->getModelThumb(m_smallThumb, 44, 44, true, false, 0.1f);
        QTimer::singleShot(1, this, [this, waiting] {
            if (!waiting())
                return;
            QImage normal;
            gm()->getModelThumb(normal, 200, 240, true, false, 0.1f);
            m_sliceTask.setThumbnails(m_smallThumb, normal);
        });
    });
}

void SliceDlgAid::onTaskFinished(TaskBase* task)
{
    if (task != &m_sliceTask)
        return;
    // startSlice has dropped an earlier result together with its name, so the code normally goes
    // straight on to the new file.
    if (!m_sliceFile.fileName().isEmpty() && m_sliceFile.exists() && !m_sliceFile.remove()) {
        MsgDlg::critical(flows::mainWnd(), ts(11), m_sliceFile.errorString());
    } else {
        m_sliceFile.setFileName(m_pendingSlicePath);
        // A file that cannot be read is no slice to preview or send.
        if (m_sliceFile.open(QIODevice::ReadOnly))
            m_tmpSliceFile = m_pendingSlicePath;
        else
            m_sliceFile.setFileName(QString());
    }
    // Sent whether or not the file could be opened; a listener learns the outcome from
    // isTmpSliceFileValid.
    emit sliceProcFinished();
}

void SliceDlgAid::removeTmpGcode()
{
    if (m_tmpSliceFile.isEmpty())
        return;
    // Removing also closes the file, which has to happen before it gets another name. The signal
    // comes last, so its listeners already find no slice.
    m_sliceFile.remove();
    m_sliceFile.setFileName(QString());
    m_tmpSliceFile.clear();
    emit tmpGcodeRemoved();
}

void SliceDlgAid::cleanTmpSliceFile() { removeTmpGcode(); }

bool SliceDlgAid::canSendTmpSliceFile() const { return !m_tmpSliceFile.isEmpty(); }

bool SliceDlgAid::isTmpSliceFileValid() const { return !m_tmpSliceFile.isEmpty(); }

QString SliceDlgAid::exportTmpSliceFile(const QString& defaultName)
{
    if (m_tmpSliceFile.isEmpty())
        return QString();
    QString path;
    if (!getSaveName(path, defaultName, flows::mainWnd()))
        return QString();
    if (QFileInfo::exists(path) && !canReplace(path)) {
        MsgDlg::critical(flows::mainWnd(), ts(11), ts(344).arg(path));
        return QString();
    }
    if (!copyReplacing(m_tmpSliceFile, path)) {
        MsgDlg::critical(flows::mainWnd(), ts(11), ts(345).arg(path));
        return QString();
    }
    return path;
}

void SliceDlgAid::loadTmpSliceFile(const QString& name)
{
    if (tasks()->isBusy()) {
        MsgDlg::critical(flows::mainWnd(), ts(17), ts(356));
        return;
    }
    if (m_tmpSliceFile.isEmpty())
        return;
    // A task object of its own, so LoadDlgMgr does not take the end of this preview for the end of
    // one of its loads.
    m_previewTask.setArgs(QStringList{m_tmpSliceFile}, name, true);
    tasks()->doTask(&m_previewTask);
}

bool SliceDlgAid::getSaveName(QString& path, const QString& defaultName, QWidget* parent)
{
    LoadDlgMgr* files = Singleton<LoadDlgMgr>::instance();
    const QString filter = Utils::toQtFilter(gm()->getXSvgExtList());
    path = files->getSaveFileName(filter, parent, defaultName);
    // Counts bytes, not characters: 20 letters of two bytes each are already too long. A cancelled
    // dialog gives an empty path, which ends the loop and leads to false at the end.
    while (QFileInfo(path).fileName().toUtf8().size() >= 37) {
        const QString shortName = getShortName(QFileInfo(path), 36);
        if (MsgDlg::question(parent, ts(17), ts(349).arg(shortName)) == 0) {
            path = Utils::joinPath(QFileInfo(path).absolutePath(), shortName);
            // The shortened name was not chosen in the dialog, so the question about overwriting
            // is asked here.
            if (!QFileInfo::exists(path) || MsgDlg::question(flows::mainWnd(), ts(24), ts(309).arg(path)) == 0)
                break;
        }
        // Declined (to shorten, or to overwrite the shortened name's file):
        // another name.
        path = files->getSaveFileName(filter, parent, QString());
    }
    if (QFileInfo::exists(path) && !canReplace(path)) {
        MsgDlg::warning(parent, ts(11), ts(344).arg(path));
        return false;
    }
    return !path.isEmpty();
}

QString SliceDlgAid::getShortName(const QFileInfo& file, int maxBytes)
{
    const QString extension = QLatin1Char('.') + file.suffix();
    const QString stem = file.completeBaseName();
    // The extension is kept whole and the stem gets the rest: with 36 bytes and .svgx, 31 remain.
    // If the extension alone is too long, the limit is negative and the stem becomes empty.
    const int limit = maxBytes - extension.size();
    int k = std::max(0, std::min(limit, int(stem.size())));
    // k counts UTF-16 units and the limit bytes. A unit takes at least one byte, so starting at
    // the limit misses no longer fit; six letters of two bytes with a limit of 5 go from k = 5
    // down to 2.
    while (k > 0 && stem.left(k).toUtf8().size() > limit)
        --k;
    // Never half of a character outside the basic plane.
    if (k > 0 && stem.at(k - 1).isHighSurrogate())
        --k;
    return stem.left(k) + extension;
}
