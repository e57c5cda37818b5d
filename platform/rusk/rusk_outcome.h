// Result objects (Boost.Outcome) whose unchecked use is an internal error:
// asking a result for its value when it holds an error, or for its error
// when it holds a value, reports a broken invariant instead of undefined
// behaviour.
//   boost::outcome_v2::result<void, DCL_ERROR, RUSK::OUTCOME_IE_POLICY>
#pragma once

#include <boost/outcome/result.hpp>  // brings the policy base with it

#include "msg/msg.h"

namespace RUSK {

struct OUTCOME_IE_POLICY : BOOST_OUTCOME_V2_NAMESPACE::policy::base {
    template <class Impl>
    static constexpr void wide_value_check(Impl&& self) {
        if (!base::_has_value(static_cast<Impl&&>(self)))
            MSG_INTERNAL_ERROR::report("result.has_value()", "RUSK", "rusk/rusk_outcome", __LINE__);
    }
    template <class Impl>
    static constexpr void wide_error_check(Impl&& self) {
        if (!base::_has_error(static_cast<Impl&&>(self)))
            MSG_INTERNAL_ERROR::report("result.has_error()", "RUSK", "rusk/rusk_outcome", __LINE__);
    }
    template <class Impl>
    static constexpr void wide_exception_check(Impl&& self) {
        if (!base::_has_exception(static_cast<Impl&&>(self)))
            MSG_INTERNAL_ERROR::report("result.has_exception()", "RUSK", "rusk/rusk_outcome", __LINE__);
    }
};

}  // namespace RUSK
