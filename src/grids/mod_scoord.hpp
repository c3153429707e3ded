// mod_scoord: depths of terrain-following s-coordinate levels.
#pragma once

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

} // namespace zirmo::mod_scoord
