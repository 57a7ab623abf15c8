#pragma once

// The project files written by project_fixtures.py, made once per test
// program in a temporary folder.

#include <string>

#include <QByteArray>

namespace testproject {

// The folder holding the written files; empty when python3 failed.
const std::string& fixtureDir();
std::string fixture(const std::string& name);
QByteArray fixtureBytes(const std::string& name);
// Writes the bytes into a file of that name in a scratch folder and
// returns its path.
std::string writeScratch(const std::string& name, const QByteArray& bytes);

} // namespace testproject
