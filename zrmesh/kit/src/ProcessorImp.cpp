/*
 * Runs boolean modes on the operands of two channels and keeps the preparation for the next mode.
 * Process checks its arguments, has prepare() build a Solid per channel and an Arrangement of the
 * two, and then takes the mode's result from the arrangement. prepare() skips that work as long as
 * signature() gives the same numbers as last time. The processor owns operands and result, so
 * pointers it hands out die with Reset or Destroy, a result's also with the next Process.
 */
#include "ProcessorImp.h"

namespace ivkit {

ivbool3d::Object* ProcessorImp::AddSource(int channel, ivbool3d::Object* source)
{
    if (channel != ivbool3d::CHANNEL_MODEL && channel != ivbool3d::CHANNEL_TOOL) {
        return nullptr;
    }
    try {
        auto object = std::make_unique<ObjectImp>();
        // Without a source the object starts empty, and the caller fills it through the returned
        // pointer.
        if (source != nullptr) {
            object->copyFrom(*source);
        }
        m_sources[channel].push_back(std::move(object));
        return m_sources[channel].back().get();
    } catch (...) {
        return nullptr;
    }
}

std::vector<uint64_t> ProcessorImp::signature() const
{
    std::vector<uint64_t> sig;
    for (const auto& channel : m_sources) {
        // The count keeps operands that moved between channels apart.
        sig.push_back(channel.size());
        for (const auto& object : channel) {
            // One operand per channel gives six numbers: 1, address, revision, 1, address,
            // revision.
            sig.push_back(reinterpret_cast<uintptr_t>(object.get()));
            sig.push_back(object->revision());
        }
    }
    return sig;
}

bool ProcessorImp::prepare()
{
    std::vector<uint64_t> sig = signature();
    // A failure is remembered too: unchanged operands that could not be built are refused at once.
    if (m_cached && sig == m_signature) {
        return m_prepared;
    }
    m_cached = false;
    m_prepared = false;
    m_arrangement.reset();
    for (int c = 0; c < 2; ++c) {
        m_solids[c].reset();
        if (m_sources[c].empty()) {
            return false;
        }
        std::vector<const ObjectImp*> objects;
        for (const auto& object : m_sources[c]) {
            objects.push_back(object.get());
        }
        m_solids[c] = std::make_unique<Solid>();
        if (m_solids[c]->build(objects) != Solid::Status::Ok) {
            m_solids[c].reset();
            break;
        }
    }
    if (m_solids[0] && m_solids[1]) {
        m_arrangement = std::make_unique<Arrangement>();
        m_prepared = m_arrangement->build(*m_solids[0], *m_solids[1]) == Arrangement::Status::Ok;
        if (!m_prepared) {
            m_arrangement.reset();
        }
    }
    m_signature = std::move(sig);
    m_cached = true;
    return m_prepared;
}

bool ProcessorImp::Process(ivbool3d::boolean_mode mode, unsigned flags)
{
    try {
        // Dropped first, so that GetResult returns null after any failure below.
        m_result.reset();
        if (flags != ivbool3d::PROCESS_TRIANGLES) {
            return false;
        }
        if (mode != ivbool3d::BOOLEAN_UNION && mode != ivbool3d::BOOLEAN_INTERSECTION &&
            mode != ivbool3d::BOOLEAN_DIFFERENCE && mode != ivbool3d::BOOLEAN_TRIM) {
            return false;
        }
        if (!prepare()) {
            return false;
        }
        std::vector<ivbool3d::Point3f> points;
        std::vector<uint32_t> tris;
        m_arrangement->takeRoom(points, tris);
        if (!m_arrangement->result(mode, points, tris)) {
            return false;
        }
        m_result = std::make_unique<ObjectImp>(std::move(points), std::move(tris));
        return true;
    } catch (...) {
        // Out of memory on the way: drop the half-done work.
        m_result.reset();
        m_cached = false;
        m_arrangement.reset();
        return false;
    }
}

ivbool3d::Object* ProcessorImp::GetResult()
{
    return m_result.get();
}

void ProcessorImp::Reset()
{
    // From the last built to the first: a solid may view an operand's index array instead of
    // copying it, so the operands go after the solids.
    m_result.reset();
    m_arrangement.reset();
    m_solids[0].reset();
    m_solids[1].reset();
    m_cached = false;
    m_prepared = false;
    m_signature.clear();
    m_sources[0].clear();
    m_sources[1].clear();
}

void ProcessorImp::Destroy()
{
    delete this;
}

} // namespace ivkit
