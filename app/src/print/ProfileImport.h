#pragma once

#include <QString>

class QSettings;
class QWidget;

// The rules the slice and support profile imports share.
namespace ProfileImport {

// Whether an imported profile of the file's printer model may go on: a
// file of another model (or of none, -1) asks first, and only "Yes" goes
// on; Escape or closing the box is a No.
bool confirmMachine(QWidget* parent, int fileMachineId, int machineId);

// A group name that can become a profile: at most 128 characters and no
// control character (below 0x20, or 0x7F).
bool validProfileName(const QString& name);

// The key's value when the file holds one that is a finite number; else
// the value stays as it was (a field keeps its default). "nan" and "inf"
// are no numbers here.
void readNumber(const QSettings& s, const QString& key, float& value);

} // namespace ProfileImport
