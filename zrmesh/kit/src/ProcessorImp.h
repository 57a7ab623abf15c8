#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Arrangement.h"
#include "ObjectImp.h"
#include "Solid.h"
#include "zrmesh/ivbool3d.h"

namespace ivkit {

// One boolean processor. The operands are checked and laid against each
// other once; further modes on the same operands reuse that work.
class ProcessorImp final : public ivbool3d::Processor {
public:
    ivbool3d::Object* AddSource(int channel, ivbool3d::Object* source) override;
    bool Process(ivbool3d::boolean_mode mode, unsigned flags) override;
    ivbool3d::Object* GetResult() override;
    void Reset() override;
    void Destroy() override;

private:
    // The operands' revisions when the arrangement was built.
    std::vector<uint64_t> signature() const;
    bool prepare();

    std::vector<std::unique_ptr<ObjectImp>> m_sources[2];
    std::unique_ptr<ObjectImp> m_result;

    // Cached work for the operands of m_signature; m_prepared tells whether
    // it succeeded.
    bool m_cached = false;
    bool m_prepared = false;
    std::vector<uint64_t> m_signature;
    std::unique_ptr<Solid> m_solids[2];
    std::unique_ptr<Arrangement> m_arrangement;
};

} // namespace ivkit
