/*
 * Builds the reader list once, on first use, and looks readers up in it by exact name.
 */
#include "readers/groups.h"

namespace svfuzz {

const std::vector<reader_t>& readers()
{
    static const std::vector<reader_t> all = [] {
        std::vector<reader_t> list;
        addMeshReaders(list);
        addEngineReaders(list);
        addSceneReaders(list);
        addPrinterReaders(list);
        addConnectionReaders(list);
        addSettingsReaders(list);
        return list;
    }();
    return all;
}

const reader_t* findReader(const std::string& name)
{
    // The static list never changes, so the returned pointer stays valid; of equal names the first
    // wins.
    for (const reader_t& r : readers()) {
        if (name == r.name) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace svfuzz
