#pragma once

// The version of this release: what the update check compares offers with
// and what the log's first line names.
inline constexpr char kAppVersion[] = "2.2.4";
