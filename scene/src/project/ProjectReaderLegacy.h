#pragma once

#include <cstdint>

#include <support/SupportParam.h>

#include "graph/Model.h"
#include "graph/Project.h"

namespace graph::projectread {

class ProjectReader;

// Readers of the versions before 1500; each reads what follows the header
// text into the project.
// 200 to 350: 0, or 1 for an unknown project kind of 350.
int parserProject_zrp_350(ProjectReader& reader, Project& project);
// 360 to 380.
void parserProject_zrp_380(ProjectReader& reader, Project& project);
// 390 and 1000.
void parserProject_zrp_390(ProjectReader& reader, Project& project);
// 1100.
void parserProject_vqp_110(ProjectReader& reader, Project& project);
// 1200 to 1400: 0, or 1 without scaffolds.
int parserProject_vqp_140(ProjectReader& reader, Project& project);

// The 68-byte geometric support records of version 300.
void getSupportStructure_zrp_300(ProjectReader& reader, int32_t count, const ModelPtr& model);

// The support records of one model for the versions before 1500.
void getLegacySupportStructure(ProjectReader& reader, int32_t count, const ModelPtr& model,
                               const support::SupportParam& params);

} // namespace graph::projectread
