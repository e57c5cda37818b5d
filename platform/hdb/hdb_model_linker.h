// Model linker of a design database: which stored models have been linked
// into which partition (a child's models attached to its parent).
#pragma once

#include <string>
#include <utility>
#include <vector>

class LOMB_MODEL;

class HDB_MODEL_LINKER {
public:
    // Records that model (stored at path) is linked into the partition.
    void link(const std::string& partition, const std::string& path, LOMB_MODEL* model) {
        m_links.push_back({partition, {path, model}});
    }
    bool is_linked(const std::string& path) const {
        for (const auto& l : m_links)
            if (l.second.first == path) return true;
        return false;
    }
    size_t size() const { return m_links.size(); }
    // The model linked last into the partition at path, or null.
    LOMB_MODEL* find(const std::string& partition, const std::string& path) const {
        for (auto l = m_links.rbegin(); l != m_links.rend(); ++l)
            if (l->first == partition && l->second.first == path) return l->second.second;
        return nullptr;
    }
    // Forgets the links of the partition at path; true when there was one.
    bool unlink(const std::string& partition, const std::string& path) {
        size_t before = m_links.size();
        std::erase_if(m_links, [&](const auto& l) { return l.first == partition && l.second.first == path; });
        return m_links.size() != before;
    }
    // Forgets every link (the models themselves belong to their partitions).
    void reset() { m_links.clear(); }

private:
    std::vector<std::pair<std::string, std::pair<std::string, LOMB_MODEL*>>> m_links;
};
