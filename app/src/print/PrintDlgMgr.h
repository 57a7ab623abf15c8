#pragma once

#include <QString>

// The printing dialog's way to send the sliced file to one printer of
// MultiComMgr: checks that the printer is of the current model and can take
// the job, says why in a warning box when not, and hands the job to
// MultiSendMgr. Used through Singleton<PrintDlgMgr>, on the GUI thread.
class PrintDlgMgr {
public:
    // taskName is the name the printer stores the file under. True when
    // the upload was started. A printer that is not ready is skipped by the
    // send without a word: skipped (when given) tells the caller so.
    bool startPrint(const QString& filePath, const QString& taskName, int id, bool printNow,
                    bool* skipped = nullptr);

    // The longest file name (its UTF-8 bytes) a printer takes.
    static constexpr int maxFileNameBytes = 256;
};
