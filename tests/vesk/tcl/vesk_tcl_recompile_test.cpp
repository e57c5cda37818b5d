// The details of a refused ECO recompile: one field is one change, then
// whole groups of five fields; two to four fields give none.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tcl/vesk_tcl_handlers.h"

TEST(VeskTclRecompile, EcoReasonDetails) {
    const std::string group = "u1;WIDTH;4;8;changed";
    const std::string detail = "instance=u1 property=WIDTH previous=4 current=8 status=changed";
    struct CASE {
        std::string reason;
        std::vector<std::string> details;
    };
    const std::vector<CASE> cases = {
        {"", {}},
        {"one change", {"one change"}},
        {"a;b", {}},
        {"a;b;c;d", {}},
        {group, {detail}},
        {group + ";" + group + ";extra", {detail, detail}},
        {"a;;c;d;", {"instance=a property= previous=c current=d status="}},
    };
    for (const CASE& c : cases) EXPECT_EQ(vesk_eco_reason_details(c.reason), c.details) << c.reason;
}
