#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

// The save dialog of every save-as and export: the toolkit's file dialog in
// save mode that makes sure the name it returns carries one of the offered
// suffixes. When it had to append the suffix itself and a file of that name
// exists, it asks before overwriting (for a name typed with its suffix the
// toolkit's dialog has asked already).
//
//   FileSaveDlg dlg(parent, caption, folder + "/name", "*.wtp *.stl;;*.wtp");
//   if (dlg.exec() == 1) save(dlg.getSelectedFile());
//
// Under the save hook of FileDlg the hook's answer stands in for the modal
// run; the suffix and the overwrite rules apply to it alike.
class FileSaveDlg : public QFileDialog {
    Q_OBJECT
public:
    FileSaveDlg(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);

    // The file to write, or "" when none was chosen: the first chosen file,
    // with "." and the selected entry's first suffix appended unless its
    // suffix is one of the filter's (ignoring case). suffixAdded, when
    // given, tells whether that suffix was appended.
    QString getSelectedFile(bool* suffixAdded = nullptr) const;

    // Every suffix of every filter entry, in filter order.
    const QStringList& suffixes() const { return m_suffixes; }

public slots:
    // 1 when a file was chosen and not declined at the overwrite question,
    // else 0.
    int exec() override;

private:
    QStringList chosenFiles() const;
    QString chosenFilter() const;

    QStringList m_suffixes;
    QString m_directory;
    // The hook's answer, while one stands in for the dialog.
    bool m_hooked = false;
    QString m_hookFile;
    QString m_hookFilter;
};
