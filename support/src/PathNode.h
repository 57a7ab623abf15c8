#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "SupportPath.h"
#include "support/SupportStructure.h"

namespace support {

// A support path in the graph of generated supports: a post or a link,
// with the nodes it is joined to. A link and its posts hold each other, so
// joined nodes form reference cycles until clearConnection.
class PathNode : public SupportPath {
public:
    PathNode() = default;
    explicit PathNode(const SupportPath& path) : SupportPath(path) {}

    void setSupportStructureType(SupportStructureType type) { m_type = type; }
    SupportStructureType supportStructureType() const { return m_type; }

    const std::vector<std::shared_ptr<PathNode>>& connections() const { return m_connections; }
    void addConnection(const std::shared_ptr<PathNode>& node) { m_connections.push_back(node); }
    // Erases the first entry naming the same node.
    void removeConnection(const std::shared_ptr<PathNode>& node);
    void clearConnection() { std::vector<std::shared_ptr<PathNode>>().swap(m_connections); }

private:
    SupportStructureType m_type = STRUCTURE_POST;
    std::vector<std::shared_ptr<PathNode>> m_connections;
};

using PathNodePtr = std::shared_ptr<PathNode>;

// Clears the connections of every node of the given lists when it goes out
// of scope, so that posts and links are freed once converted, also when the
// conversion throws.
class ConnectionRelease {
public:
    explicit ConnectionRelease(std::initializer_list<const std::vector<PathNodePtr>*> lists) : m_lists(lists) {}
    ~ConnectionRelease()
    {
        for (const std::vector<PathNodePtr>* list : m_lists)
            for (const PathNodePtr& node : *list) node->clearConnection();
    }
    ConnectionRelease(const ConnectionRelease&) = delete;
    ConnectionRelease& operator=(const ConnectionRelease&) = delete;

private:
    std::vector<const std::vector<PathNodePtr>*> m_lists;
};

} // namespace support
