#pragma once

#include <QString>

// The text of a printer's status type. Types the table lacks read as busy
// on a device row (something is going on) and as idle on a printer choice
// row (it can take a job).
enum class UnknownStatus { Busy, Idle };
QString printerStatusText(int type, UnknownStatus unknown);
