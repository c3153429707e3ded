// mod_interp: whether the source grid holds one cell of the horizontal method, checked once the
// source domain is set up, before any output file is made.
#include "interp/mod_interp.hpp"

#include "interp/mod_akima_2d.hpp"
#include "interp/mod_bilin_2d.hpp"
#include "support/console.hpp"
#include "support/fatal.hpp"

#include <string>
#include <string_view>

namespace zirmo::mod_interp {

int least_source_points(std::string_view cmethod) {
    if (cmethod == "bilin") return mod_bilin_2d::least_source_points;
    if (cmethod == "akima") return mod_akima_2d::least_source_points;
    return 1;
}

void check_source_size(const mod_conf::ninput_group& ninput, const mod_conf::noutput_group& noutput,
                       const mod_conf::source_domain& src) {
    const int least = least_source_points(noutput.cmethod.str());
    if (src.ni_in >= least && src.nj_in >= least) return;
    const std::string method = "\"" + noutput.cmethod.str() + "\"";
    fail({console::list_text("ERROR (mod_interp): the source field ", ninput.cv_in, " of ", ninput.cf_in, " is",
                             src.ni_in, " x", src.nj_in, " points, too few for method ", method, "!"),
          console::list_text("   => method ", method, " needs at least", least, " x", least,
                             " source points, one cell of the scheme")});
}

} // namespace zirmo::mod_interp
