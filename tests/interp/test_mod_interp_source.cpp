// The source a horizontal method can take: the least sizes of the schemes and the stop of a
// source that holds no cell of them.
#include "interp/mod_interp.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <string>

using zirmo::test::Lines;
using zirmo::test::Outcome;
using zirmo::test::run_captured;
namespace mi = zirmo::mod_interp;
namespace mc = zirmo::mod_conf;

namespace {

// One cell of the bilinear scheme is 2 x 2 points; Akima's bands are spread from 3 points of each
// row and column; "no_xy" interpolates each column where it stands.
TEST(LeastSourcePoints, OneCellOfEachScheme) {
    EXPECT_EQ(mi::least_source_points("bilin"), 2);
    EXPECT_EQ(mi::least_source_points("akima"), 3);
    EXPECT_EQ(mi::least_source_points("no_xy"), 1);
    // Other spellings are the interpolation driver's to refuse.
    EXPECT_EQ(mi::least_source_points("Bilin"), 1);
}

TEST(CheckSourceSize, SourceWithoutOneCellStops) {
    const struct {
        const char* method;
        int ni, nj;
        bool stops;
        const char* least;
    } cases[] = {
        {"bilin", 1, 1, true, "2 x 2"},  {"bilin", 10, 1, true, "2 x 2"}, {"bilin", 1, 10, true, "2 x 2"},
        {"bilin", 2, 2, false, ""},      {"akima", 1, 1, true, "3 x 3"},  {"akima", 10, 1, true, "3 x 3"},
        {"akima", 2, 10, true, "3 x 3"}, {"akima", 10, 2, true, "3 x 3"}, {"akima", 3, 3, false, ""},
        {"no_xy", 1, 1, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.ni) + " x " + std::to_string(c.nj));
        mc::ninput_group in;
        in.cf_in = "tas.nc";
        in.cv_in = "tas";
        mc::noutput_group out;
        out.cmethod = c.method;
        mc::source_domain src;
        src.ni_in = c.ni;
        src.nj_in = c.nj;
        const Outcome o = run_captured([&] { mi::check_source_size(in, out, src); });
        EXPECT_EQ(o.stopped, c.stops);
        if (!c.stops) {
            EXPECT_TRUE(o.lines.empty());
            continue;
        }
        const std::string m = std::string("\"") + c.method + "\"";
        EXPECT_EQ(o.lines, (Lines{" ERROR (mod_interp): the source field tas of tas.nc is " + std::to_string(c.ni) +
                                      " x " + std::to_string(c.nj) + " points, too few for method " + m + "!",
                                  "    => method " + m + " needs at least " + c.least +
                                      " source points, one cell of the scheme"}));
    }
}

} // namespace
