#include "project/ProjectReaderLegacy.h"

#include "project/ProjectReader.h"

namespace graph::projectread {

namespace {

[[noreturn]] void notYet(const ProjectReader& reader)
{
    throw ProjectFormatError("project file version " + std::to_string(reader.version()) + " is not read yet");
}

} // namespace

int parserProject_zrp_350(ProjectReader& reader, Project&) { notYet(reader); }
void parserProject_zrp_380(ProjectReader& reader, Project&) { notYet(reader); }
void parserProject_zrp_390(ProjectReader& reader, Project&) { notYet(reader); }
void parserProject_vqp_110(ProjectReader& reader, Project&) { notYet(reader); }
int parserProject_vqp_140(ProjectReader& reader, Project&) { notYet(reader); }

void getLegacySupportStructure(ProjectReader& reader, int32_t, const ModelPtr&, const support::SupportParam&)
{
    notYet(reader);
}

} // namespace graph::projectread
