// mod_scoord: depths of terrain-following s-coordinate levels (transformation 2, stretching 4).
//
// The precision of each step is that of the model these grids come from: the s values and the
// surface curve are single precision, the stretching values and the depths are formed in double
// precision and the depths stored in single precision. Changing a step's precision moves the
// depths by more than their last place.
#include "grids/mod_scoord.hpp"

#include "support/console.hpp"
#include "support/fatal.hpp"

#include <cmath>
#include <string_view>

namespace zirmo::mod_scoord {

namespace {

constexpr std::string_view label_depth = "DEPTH_FROM_SCOORD";
constexpr std::string_view label_curve = "COMPUTE_SCOORD_2_4";

[[noreturn]] void stop_not_computed(std::string_view setting, int value) {
    fail({console::list_text("ERROR in ", label_depth, " (mod_scoord): ", setting, " = ", value,
                             " has no s-coordinate computation!"),
          console::list_text("   => the depths are computed for vtransform = ", vtransform_computed,
                             " with vstretching = ", vstretching_computed, " only")});
}

/// Levels are never left unset: a grid without levels is refused.
void check_levels(std::string_view label, int nlevels) {
    if (nlevels > 0) return;
    fail({console::list_text("ERROR in ", label, " (mod_scoord): nlevels = ", nlevels,
                             ", an s-coordinate grid needs at least one level!")});
}

/// s(k) and C(k) of the levels k = 1 ... N of the stretching-4 curve into sc and cs.
void stretching_4(const scoord_params& p, View<double, 1> cs, View<double, 1> sc) {
    const int n = p.nlevels;
    ZIRMO_ASSERT(cs.extent(0) >= n && sc.extent(0) >= n, "s-coordinate vectors hold fewer than nlevels values");
    const float ds = 1.0F / static_cast<float>(n);
    for (int k = 1; k <= n; ++k) {
        // k - 0.5 - N in single precision, times 1/N in double precision, kept in single precision.
        const float sdiff = static_cast<float>(k) - 0.5F - static_cast<float>(n);
        const float s = static_cast<float>(double(sdiff) * double(ds));

        float csur = 0.0F; // surface curve, single precision throughout
        if (p.theta_s > 0.0F) {
            csur = (1.0F - std::cosh(p.theta_s * s)) / (std::cosh(p.theta_s) - 1.0F);
        } else {
            csur = -(s * s);
        }

        double c = double(csur);
        if (p.theta_b > 0.0F) {
            const float ebot = std::exp(-p.theta_b);
            const float denom = 1.0F - ebot;
            c = (std::exp(double(p.theta_b) * double(csur)) - 1.0) / double(denom);
        }
        sc(k) = double(s);
        cs(k) = c;
    }
}

} // namespace

void depth_from_scoord(const scoord_params& params, View<const float, 2> h, View<float, 3> z) {
    const int ni = h.extent(0);
    const int nj = h.extent(1);
    ZIRMO_ASSERT(z.extent(0) == ni && z.extent(1) == nj, "depth array and bathymetry differ in shape");
    const double zeta = 0.0; // free-surface elevation, 0 everywhere

    if (params.vtransform == 1) fail({console::list_text("This transformation has not been coded")});
    if (params.vtransform != vtransform_computed) stop_not_computed("vtransform", params.vtransform);
    console::line("Vtransform = ", vtransform_computed);

    if (params.vstretching >= 1 && params.vstretching <= 3)
        fail({console::list_text("This stretching has not been coded")});
    if (params.vstretching != vstretching_computed) stop_not_computed("vstretching", params.vstretching);
    console::line("Vstretching = ", vstretching_computed);

    const int n = params.nlevels;
    check_levels(label_depth, n);
    ZIRMO_ASSERT(n <= z.extent(2), "more s-levels than the depth array holds");
    Array1d sc(n);
    Array1d cs(n);
    stretching_4(params, cs, sc);

    const double hc = double(params.tcline);
    for (int jj = 1; jj <= nj; ++jj) {
        for (int ji = 1; ji <= ni; ++ji) {
            const double hd = double(h(ji, jj));
            if (hc + hd == 0.0) {
                // No defined depth (a critical depth of 0 on a point of depth 0): the levels sit at the surface.
                for (int k = 1; k <= n; ++k) z(ji, jj, k) = 0.0F;
                continue;
            }
            const double rdepth = 1.0 / (hc + hd);
            for (int k = 1; k <= n; ++k) {
                const double z0 = (hc * sc(k) + hd * cs(k)) * rdepth;
                z(ji, jj, k) = static_cast<float>(zeta + (zeta + hd) * z0);
            }
        }
    }
}

void compute_scoord_2_4(const scoord_params& params, View<double, 1> cs, View<double, 1> sc) {
    check_levels(label_curve, params.nlevels);
    stretching_4(params, cs, sc);
}

} // namespace zirmo::mod_scoord
