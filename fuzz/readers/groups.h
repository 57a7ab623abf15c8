/*
 * Declares the functions that append named readers to the caller's list, one per group, for the
 * registry to call.
 */
#pragma once

#include <vector>

#include "readers.h"

namespace svfuzz {

void addMeshReaders(std::vector<reader_t>& out);
void addEngineReaders(std::vector<reader_t>& out);
void addSceneReaders(std::vector<reader_t>& out);
void addPrinterReaders(std::vector<reader_t>& out);
void addConnectionReaders(std::vector<reader_t>& out);
void addSettingsReaders(std::vector<reader_t>& out);

} // namespace svfuzz
