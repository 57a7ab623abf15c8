#pragma once

#include "com/com.h"

#include <QString>

// The user's words for why an exchange with a printer failed, made from what
// the protocol object noted (com::failure_info): which step failed and how
// the printer answered, so that a message names its cause. Translated in the
// context "com"; any thread.
namespace ComCause {

// Why a connection could not be made: nothing listens, no answer in time,
// the printer is controlled by another program, or it answered a command
// unexpectedly (named, with what it sent).
QString connectText(const com::failure_info& failure);
// The printer reports a model the built-in printer table does not hold.
QString unknownModelText(const QString& machineType);
// Why an upload, or the start of its print, failed.
QString uploadText(const com::failure_info& failure);
// The cause of a failure as such: the wording both of the above share.
QString exchangeText(const com::failure_info& failure);

} // namespace ComCause
