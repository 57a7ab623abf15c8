#pragma once

#include <vector>

#include "SupportAddPointPoly.h"

namespace support {

// Points for all overhangs of one part, with the rim count brought near the
// number the part needs.
class SupportAddPointOverhang {
public:
    void initVals(const SupportParam& param, int spanTolerance, int stepTolerance);
    int addPoints(const std::vector<part_overhang_t>& overhangs, int k, Paths& layoutPaths,
                  std::vector<SupportPath>& out);
    void iterativeAddPoints(const Paths& rims, int k, support_add_info_t& info, std::vector<SupportPath>& out);
    void sortByCentorid(const Paths& paths, Paths& sorted);

    int32_t spanTolerance = 250;
    int32_t stepTolerance = 50;
    bool ascending = false;
    SupportAddPointPoly poly;
};

} // namespace support
