// Makes hierarchy-database assignments of a namespace from the assignment
// library's project assignments: an assignment naming an entity goes to the
// section of that entity's source component, any other to the global
// section; its variable, value and arguments are kept.
#pragma once

class ACF_ASSIGNMENT;
class HDB_ASSIGNMENT;
class HDB_NAMESPACE;

class HDB_CAP_ASSIGNMENT_MAKER {
public:
    HDB_CAP_ASSIGNMENT_MAKER(HDB_NAMESPACE* ns, bool unused) : m_ns(ns) {}
    // What make gives: the new assignment, or none for a variable the
    // assignment library does not know.
    struct RESULT {
        HDB_ASSIGNMENT* assignment = nullptr;
    };
    RESULT make(const ACF_ASSIGNMENT& assignment) const;

private:
    HDB_NAMESPACE* m_ns;
};
