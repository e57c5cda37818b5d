#include "ddm/ddm_annex.h"

DDM_DB::ANNEX& DDM_DB::annex() {
    if (!m_annex) m_annex = std::make_unique<ANNEX>();
    return *m_annex;
}
