#pragma once

#include <fstream>
#include <string>

#include <QString>

#include "graph/ProcessCB.h"

namespace engine {

// The engine driver's small file functions.
class Utils {
public:
    // The path as the file system names it (native separators, the bytes
    // the rest of the program opens it by), cut at a NUL.
    static std::string toNativeStdFilePath(const QString& path);

    // Reports from + (to - from) * percent / 100, truncated, when there is a
    // callback and a range.
    static void calcPercent(int percent, graph::ProcessCB callback, void* user, int from, int to);

    // Print time (minutes, stored x 60) and the two material amounts
    // (stored x 1000) in the header of a gx tool-path file. 0 on success; -1
    // leaves a file that cannot be opened or is shorter than the header as
    // it was.
    static int updatePrintTimeAndMaterial(const QString& path, float time, float firstMaterial,
                                          float secondMaterial);
    // A tool-path file's print time and material use, asked of the model
    // manager; the outputs start at 0. -1 when no model manager can be had.
    static int getPrintTimeAndMaterial(const QString& path, float& time, float& firstMaterial, float& secondMaterial);

    static bool openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write);
    static std::wstring utf8ToWStr(const std::string& text);
};

} // namespace engine
