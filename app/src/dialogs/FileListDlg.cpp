/*
 * Keeps one row widget per scene model in a list and carries picks in both directions. A row's
 * selectionChanged ends in GraphMgr::toggleModel, and GraphMgr's pick signal makes the rows
 * refresh themselves. When models come or go, or an edit is undone or redone, syncFiles throws the
 * rows away and builds new ones, so a row pointer must not be kept across a rebuild. Window
 * geometry is read from ConfigMgr at construction and written back on close.
 */
#include "dialogs/FileListDlg.h"

#include "dialogs/FileItemWgt.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QEvent>
#include <QListWidgetItem>
#include <QMainWindow>
#include <QStyle>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }

float fontScale() { return Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize()); }

} // namespace

FileListDlg::FileListDlg(QWidget* parent) : TitleDlg(parent, 4, Qt::WindowCloseButtonHint), m_list(QString(), 6)
{
    // The rows keep their own selection, which follows the scene's picking.
    m_list.setSelectionMode(QAbstractItemView::NoSelection);
    m_list.setStyleSheet("QListWidget { border: none; background: white; padding: 0px; outline: none; }"
                         "QListWidget::item { color: black; background: white; height: 32px; }"
                         "QListWidget::item:hover { color: white; background: #00a3ec; }"
                         "QListWidget::item:selected { color: white; background: #00a3ec; }");
    setWindowTitle(ts(12));
    initGeometry();
    syncFiles();
    mainLayout()->addWidget(&m_list);

    GraphMgr& g = graphMgr();
    // Only these two signals rebuild the rows. A change of picking just refreshes the existing
    // ones, which is cheaper and keeps the row widgets alive.
    connect(&g, &GraphMgr::modelCntChanged, this, &FileListDlg::syncFiles);
    connect(&g, &GraphMgr::undoRedoEdit, this, &FileListDlg::syncFiles);
    connect(&g, &GraphMgr::pickedModelChanged, this, &FileListDlg::onPickedModelChanged);
    // A loaded model's problem is known once its test has ended.
    connect(&g, &GraphMgr::modelChecked, this, &FileListDlg::onPickedModelChanged);
    // The dialog is the context object, so the lambda is disconnected when the dialog is
    // destroyed.
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
}

void FileListDlg::show()
{
    activateWindow();
    TitleDlg::show();
}

QVector<FileItemWgt*> FileListDlg::rows() const
{
    // The cast gives null for an item whose widget is missing or of another type, and that null
    // stays in the result to keep its indexes equal to the list's. Callers therefore test each
    // pointer.
    QVector<FileItemWgt*> result;
    result.reserve(m_list.count());
    for (int i = 0; i < m_list.count(); ++i)
        result.append(qobject_cast<FileItemWgt*>(m_list.itemWidget(m_list.item(i))));
    return result;
}

void FileListDlg::adjustSize() { TitleDlg::adjustSize(); }

void FileListDlg::initGeometry()
{
    const QRect stored = Singleton<ConfigMgr>::instance()->fileListDlgRect;
    // A null rectangle, with width and height both 0, means that nothing has been stored yet. A
    // stored one sets place and size and skips the font-scaled defaults below.
    if (!stored.isNull()) {
        setGeometry(stored);
        return;
    }
    const float s = fontScale();
    setFixedSize(int(200 * s), int(220 * s));
    const QWidget* main = parentWidget();
    if (!main)
        return;
    // menuWidget, not menuBar: the latter would make a menu bar.
    const auto* window = qobject_cast<const QMainWindow*>(main);
    const QWidget* menu = window ? window->menuWidget() : nullptr;
    const int menuHeight = menu ? menu->height() : 0;
    // Leaves a gap of 8 to the parent's right edge. With the parent at x 100, 1000 wide and a
    // scale of 1.5, x is 1100 - 300 - 8 = 792.
    const int x = int(float(main->x() + main->width()) - 200 * s - 8);
    const int y = main->y() + 2 * style()->pixelMetric(QStyle::PM_TitleBarHeight) + menuHeight + 8;
    move(x, y);
}

void FileListDlg::syncFiles()
{
    graph::ModelPtrs models;
    graphMgr().getModelList(models);
    // Silences the list's own signals during the rebuild. The rows are separate objects, so their
    // signals are not blocked by this.
    m_list.blockSignals(true);
    // The list lets go of the old rows from the event loop, so a rebuild
    // asked for from inside a row's own handler leaves that row alive until
    // the handler has returned.
    m_list.clear();
    for (const graph::ModelPtr& model : models) {
        auto* row = new FileItemWgt(model, this);
        connect(row, &FileItemWgt::selectionChanged, this, &FileListDlg::onItemSelectionChanged);
        auto* item = new QListWidgetItem(&m_list);
        // A list item does not take its size from the widget set on it, so the row's size has to
        // be handed over as the hint.
        item->setSizeHint(row->size());
        // The list takes ownership of the row here, which is why clear() is enough to dispose of
        // it.
        m_list.setItemWidget(item, row);
    }
    m_list.blockSignals(false);
}

void FileListDlg::onPickedModelChanged()
{
    for (FileItemWgt* row : rows())
        if (row)
            row->updateModelInfo();
}

// Brings the scene in line with a click on a row. With A and B picked and C clicked without
// keepOthers, A and B are toggled off in the scene and in their rows, then C is toggled on. With
// keepOthers the loop is skipped and C alone changes.
void FileListDlg::onItemSelectionChanged(bool selected, bool keepOthers, QObject* origin)
{
    if (origin == this)
        return; // one of the unpicks below
    // The row is known only as the signal's sender, so a direct call of this method ends here
    // without effect.
    auto* sender = qobject_cast<FileItemWgt*>(QObject::sender());
    if (!sender)
        return;
    const QString name = sender->fileName();
    GraphMgr& g = graphMgr();
    if (!keepOthers) {
        for (FileItemWgt* row : rows()) {
            if (!row || row == sender || !row->isSelected())
                continue;
            g.toggleModel(row->fileName(), false);
            // Passing this dialog as the origin lets the test at the top recognise the row's
            // signal. Otherwise each unpick would be handled as a click of its own.
            row->setSelected(false, false, this);
        }
    }
    g.toggleModel(name, selected);
}

void FileListDlg::onFontSizeChanged(int fontSize)
{
    // Uses the size from the signal, not the one UiStateMgr reports. The fixed size set below also
    // replaces a size restored from the configuration.
    const float s = Utils::fontScaleFactor(fontSize);
    m_list.setMinimumWidth(int(200 * s));
    setFixedSize(int(200 * s), int(220 * s));
    TitleDlg::updateFontSize();
    Utils::needAdjustSize(this);
}

void FileListDlg::closeEvent(QCloseEvent* e)
{
    // geometry() leaves out the window frame, as setGeometry() in initGeometry does, so the window
    // does not drift from one session to the next. It must be assigned before syncHistory to be
    // part of that write.
    Singleton<ConfigMgr>::instance()->fileListDlgRect = geometry();
    ConfigMgr::syncHistory();
    TitleDlg::closeEvent(e);
}

void FileListDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        setWindowTitle(ts(12));
        Utils::needAdjustSize(this);
    }
    TitleDlg::changeEvent(e);
}
