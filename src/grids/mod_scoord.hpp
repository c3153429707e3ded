// mod_scoord: depths of terrain-following s-coordinate levels.
//
// Levels count from the bottom: level 1 is the deepest, level N nearest the surface. Depths are
// in metres, negative below the surface. (ji, jj, jk) are 1-based; ji varies fastest.
#pragma once

#include "support/array.hpp"

namespace zirmo::mod_scoord {

/// Parameters of an s-coordinate grid, in the order a whole namelist value lists them.
struct scoord_params {
    int vtransform = 0;   // vertical transformation kind
    int vstretching = 0;  // stretching function kind
    int nlevels = 0;      // number of s-levels
    float theta_s = 0.0F; // surface stretching parameter
    float theta_b = 0.0F; // bottom stretching parameter
    float tcline = 0.0F;  // critical depth hc (m)
    float hmin = 0.0F;    // minimum depth (m)
};

/// The only transformation and stretching function whose depths are computed.
inline constexpr int vtransform_computed = 2;
inline constexpr int vstretching_computed = 4;

/// Depths of the s-levels k = 1 ... `nlevels` of every point of a grid, for transformation 2 with
/// stretching function 4: z(i, j, k) = h * (hc * s(k) + h * C(k)) / (hc + h), hc = `tcline`, with
/// the s values s(k) and stretching values C(k) of `compute_scoord_2_4`; a point where hc + h = 0
/// gets 0 at every level. Prints " Vtransform = 2" and " Vstretching = 4".
/// h: bathymetry (ni, nj), m, positive downwards. [out] z: (ni, nj, nk), nk >= `nlevels`; levels
/// beyond `nlevels` are not touched. Transformation 1 and stretchings 1 to 3 (known, not
/// provided), any other transformation or stretching, and `nlevels` <= 0 stop the run with a
/// message.
void depth_from_scoord(const scoord_params& params, View<const float, 2> h, View<float, 3> z);

/// The s values and stretching values of the levels k = 1 ... `nlevels` of the stretching-4
/// curve, whatever `vtransform` and `vstretching` say. [out] cs: C(k), sc: s(k), each of at least
/// `nlevels` values. `nlevels` <= 0 stops the run with a message. Prints nothing else.
void compute_scoord_2_4(const scoord_params& params, View<double, 1> cs, View<double, 1> sc);

} // namespace zirmo::mod_scoord
