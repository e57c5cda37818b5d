// Iterators over a partition tree: the children of one partition (sibling
// chain) and a whole tree in pre-order (a partition before its children,
// children in sibling order). P needs is_leaf(), begin_child() (first child
// or null) and get_next_sibling() (or null). Stepping or dereferencing past
// the end is an internal error, never tolerated silently.
#pragma once

#include <deque>

#include "msg/msg.h"

template <typename P>
class TARN_SIBLING_ITER {
public:
    TARN_SIBLING_ITER(P* current = nullptr) : m_current_sibling(current) {}
    P* operator*() const {
        if (m_current_sibling == nullptr)
            MSG_INTERNAL_ERROR::report("m_current_sibling != nullptr", "VESK", "h/tarn_partition_sys", 211);
        return m_current_sibling;
    }
    P* operator->() const { return **this; }
    TARN_SIBLING_ITER& operator++() {
        if (m_current_sibling == nullptr)
            MSG_INTERNAL_ERROR::report("m_current_sibling != nullptr", "VESK", "h/tarn_partition_sys", 189);
        m_current_sibling = m_current_sibling->get_next_sibling();
        return *this;
    }
    bool operator==(const TARN_SIBLING_ITER& o) const { return m_current_sibling == o.m_current_sibling; }
    bool operator!=(const TARN_SIBLING_ITER& o) const { return m_current_sibling != o.m_current_sibling; }
    P* get() const { return m_current_sibling; }

private:
    P* m_current_sibling;
};

template <typename P>
class TARN_TREE_ITER {
public:
    using LEVEL_IT = TARN_SIBLING_ITER<P>;
    TARN_TREE_ITER() = default;  // the end iterator
    explicit TARN_TREE_ITER(P* root) : m_root(root) {}

    P* operator*() const {
        if (m_root) return m_root;
        if (m_level_iters.empty())
            MSG_INTERNAL_ERROR::report("!m_level_iters.empty()", "VESK", "h/tarn_partition_sys", 308);
        return *m_level_iters.back();
    }
    P* operator->() const { return **this; }

    TARN_TREE_ITER& operator++() {
        if (m_root) {
            if (!m_root->is_leaf()) m_level_iters.push_back(LEVEL_IT(m_root->begin_child()));
            m_root = nullptr;
            return *this;
        }
        if (m_level_iters.empty())
            MSG_INTERNAL_ERROR::report("Increment operator called on past-the-end iterator!", "VESK",
                                       "h/tarn_partition_sys", 293);
        LEVEL_IT& level_iter = m_level_iters.back();
        if (level_iter == LEVEL_IT{})
            MSG_INTERNAL_ERROR::report("level_iter != LEVEL_IT{}", "VESK", "h/tarn_partition_sys", 273);
        P* p = *level_iter;
        ++level_iter;
        if (level_iter == LEVEL_IT{}) m_level_iters.pop_back();
        if (!p->is_leaf()) m_level_iters.push_back(LEVEL_IT(p->begin_child()));
        return *this;
    }

    bool operator!=(const TARN_TREE_ITER& o) const {
        if (m_root != o.m_root || m_level_iters.size() != o.m_level_iters.size()) return true;
        for (size_t i = 0; i < m_level_iters.size(); ++i)
            if (m_level_iters[i] != o.m_level_iters[i]) return true;
        return false;
    }
    bool operator==(const TARN_TREE_ITER& o) const { return !(*this != o); }

private:
    P* m_root = nullptr;
    std::deque<LEVEL_IT> m_level_iters;
};

// A begin/end pair usable in range-for.
template <typename IT>
struct TARN_RANGE {
    IT b, e;
    IT begin() const { return b; }
    IT end() const { return e; }
};
