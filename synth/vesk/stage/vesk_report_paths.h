// Hierarchy paths of names as the reports show them: paths in the design.
// A child partition keeps its names in a namespace of its own, rooted at
// the partition's instance, so a path there is relative to the partition;
// the reports put the partition's own path in the design before it.
#pragma once

#include <string>
#include <unordered_map>

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class TARN_DESIGN;
class TARN_PARTITION;

// The path of the partition's instance in the design ("|a|b") when the
// partition's names are a namespace of its own; empty otherwise (the top,
// or a partition whose names are still those of the design).
std::string vesk_partition_path_prefix(const TARN_PARTITION& partition);

// The design paths of names from any partition of a design.
class VESK_DESIGN_PATHS {
public:
    explicit VESK_DESIGN_PATHS(TARN_DESIGN* design);
    // The short hierarchy path of the name in the design, in format 0
    // ("|a|b", the root "|") or 1 ("a|b", the root "").
    std::string short_hpath(const HDB_INSTANCE_NAME* iname, int format) const;
    // The prefix of the names of the namespace (empty when none).
    const std::string& prefix_of(const HDB_NAMESPACE* ns) const;

private:
    std::unordered_map<const HDB_NAMESPACE*, std::string> m_prefixes;
};

// A short hierarchy path (format 0) of a partition's own names put below
// the partition's prefix, in format 0 or 1.
std::string vesk_prefixed_hpath(const std::string& prefix, const std::string& path, int format);
