#pragma once

#include <QMap>
#include <QString>

class CheckedSettings;
class QSettings;
class QWidget;

// The rules the slice and support profile imports share.
namespace ProfileImport {

// Whether an imported profile of the file's printer model may go on: a
// file of another model (or of none, -1) asks first, and only "Yes" goes
// on; Escape or closing the box is a No.
bool confirmMachine(QWidget* parent, int fileMachineId, int machineId);
// The same with the box's own title.
bool confirmMachine(QWidget* parent, const QString& title, int fileMachineId, int machineId);

// Whether the checked file may be imported: not when it is larger than any
// exchange file or holds a value that cannot be read safely. Then a line
// goes to standard output, and why (when given) names the file and the
// fault for the message.
bool readable(const CheckedSettings& file, const QString& path, QString* why);

// A group name that can become a profile: at most 128 characters and no
// control character (below 0x20, or 0x7F).
bool validProfileName(const QString& name);

// The key's value when the file holds one that is a finite number; else
// the value stays as it was (a field keeps its default). "nan" and "inf"
// are no numbers here.
void readNumber(const QSettings& s, const QString& key, float& value);
void readNumber(const QSettings& s, const QString& key, double& value);

// The next free number of each name base, for naming copies: a name
// "base-n" makes base's number at least n + 1; any other name counts as
// its own base with 1. Add the list's names in list order.
void countName(QMap<QString, int>& map, const QString& name);
// The name a new copy of name gets, and the map as it is once that copy is
// stored: the name itself while no profile holds it, else name-n with the
// next free n (of name, or of name-1 for a name that is itself numbered).
QString uniqueName(const QString& name, QMap<QString, int>& map, bool profileExists);

} // namespace ProfileImport
