/*
 * Unlinks one node from another by pointer identity, on this side only, leaving the other node's
 * list alone.
 */
#include "PathNode.h"

#include <algorithm>

namespace support {

void PathNode::removeConnection(const std::shared_ptr<PathNode>& node)
{
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&](const std::shared_ptr<PathNode>& c) { return c.get() == node.get(); });
    if (it != m_connections.end()) m_connections.erase(it);
}

} // namespace support
