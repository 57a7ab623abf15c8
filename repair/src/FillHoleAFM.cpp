#include "FillHole.h"

namespace zrrepair {

// The advancing front is not built yet: such loops stay open, and there
// are no front vertices to smooth.
bool FillHole::fillHoleAFM(HoleLoop& /*loop*/, int32_t /*shellId*/) { return false; }

void FillHole::refineNewAddFace() {}

} // namespace zrrepair
