#pragma once

#include "kit/ListWgt.h"
#include "kit/TitleDlg.h"

#include <QVector>

class FileItemWgt;

// The tool window that lists the scene's models, one row per model in scene
// order, and picks them in step with the 3D view: a click picks the row's
// model alone (or unpicks it, with the others), a control-click adds or
// removes one model. The rows follow the scene's picking, and the list is
// rebuilt whenever models come or go and after every undo or redo. Not
// modal. Its place and size are kept as "fileListDlgRect" of group
// "history", stored whenever it is closed; the first time it opens at the
// top right of its parent, the main window, below the menu bar.
class FileListDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit FileListDlg(QWidget* parent = nullptr);

    // Brings the window forward, then shows it.
    void show();

    ListWgt* list() { return &m_list; }
    // The rows, in list order.
    QVector<FileItemWgt*> rows() const;

public slots:
    void adjustSize();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initGeometry();
    void syncFiles();
    void onPickedModelChanged();
    void onItemSelectionChanged(bool selected, bool keepOthers, QObject* origin);
    void onFontSizeChanged(int fontSize);

    ListWgt m_list;
};
