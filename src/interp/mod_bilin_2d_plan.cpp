// mod_bilin_2d: the plan of a mapping, made once per run, and its apply to a field: the steps of
// the per-point routine that do not depend on the field taken out of the loop over the fields.
#include "interp/mod_bilin_2d.hpp"

#include "support/create.hpp"
#include "support/fatal.hpp"
#include "support/threads.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace zirmo::mod_bilin_2d {

namespace {

PointPlan fixed(float value) {
    PointPlan p;
    p.value = value;
    return p;
}

/// Offset of source point (i, j) in a contiguous field of ni columns.
std::int32_t offset_of(const Point& c, int ni) { return static_cast<std::int32_t>((c.i - 1) + ni * (c.j - 1)); }

/// Corner k's term of a weighted point: its value times its weight; with weight 0 the zero that
/// product would give for a number, whatever the value (a NaN or an infinity never reaches the
/// sum); 0 w for a corner beyond the last column, never read.
float term(const PointPlan& p, const float* z, int k) {
    const float w = p.w[static_cast<std::size_t>(k)];
    if (w != 0.0f) return z[p.at[static_cast<std::size_t>(k)]] * w;
    if ((p.beyond >> k) & 1U) return 0.0f * w;
    return std::copysign(0.0f, z[p.at[static_cast<std::size_t>(k)]]) * w;
}

} // namespace

PointPlan cell_plan(int ewper, int ip, int jp, int iqdrn, double alpha, double beta, int ni, int nj) {
    // The per-point step up to the values of the field; `point_value` ends it.
    ZIRMO_ASSERT(ip >= 1 && ip <= ni && jp >= 1 && jp <= nj, "nearest source point outside the source field");
    const std::array<Point, 4> c = cell_corners(iqdrn, ip, jp, west_column(ip, ni, ewper), east_column(ip, ni, ewper));
    PointPlan p;
    // Each weight is formed in double precision and applied in single precision.
    p.w = {static_cast<float>((1.0 - alpha) * (1.0 - beta)), static_cast<float>(alpha * (1.0 - beta)),
           static_cast<float>(alpha * beta), static_cast<float>((1.0 - alpha) * beta)};
    p.value = ((p.w[0] + p.w[1]) + p.w[2]) + p.w[3];
    if (p.value == 0.0f) return fixed(bl_zero_weights);
    for (const Point& q : c)
        if (q.i < 1 || q.j < 1) return fixed(bl_corner_outside);
    for (const Point& q : c)
        if (q.j > nj) return fixed(bl_above_top_row);
    p.kind = PointKind::weighted;
    for (std::size_t k = 0; k < 4; ++k) {
        // Without periodicity the east neighbour of the last column lies beyond the grid: harmless
        // only when it carries no weight (a nearest point on the east edge, stored with alpha = 0).
        if (c[k].i > ni) {
            if (p.w[k] != 0.0f) return fixed(bl_corner_outside);
            p.beyond = static_cast<std::uint8_t>(p.beyond | (1U << k));
            p.at[k] = offset_of(c[0], ni); // never read
        } else {
            p.at[k] = offset_of(c[k], ni);
        }
        if (p.w[k] == 0.0f) p.kind = PointKind::weighted_zeros;
    }
    return p;
}

float point_value(const PointPlan& p, const float* z) {
    switch (p.kind) {
    case PointKind::fixed:
        return p.value;
    case PointKind::copy:
        return z[p.at[0]];
    case PointKind::weighted:
        return (((z[p.at[0]] * p.w[0] + z[p.at[1]] * p.w[1]) + z[p.at[2]] * p.w[2]) + z[p.at[3]] * p.w[3]) / p.value;
    case PointKind::weighted_zeros:
        return (((term(p, z, 0) + term(p, z, 1)) + term(p, z, 2)) + term(p, z, 3)) / p.value;
    }
    return p.value;
}

BilinPlan make_plan(const Mapping& m, int ewper, View<const double, 2> X1, View<const double, 2> Y1,
                    View<const double, 2> X2, View<const double, 2> Y2) {
    const int nx = X2.extent(0), ny = X2.extent(1);
    const int nxi = X1.extent(0), nyi = X1.extent(1);
    ZIRMO_ASSERT(m.imetrics.extent(0) == nx && m.imetrics.extent(1) == ny, "mapping and target of other shapes");
    ZIRMO_ASSERT(static_cast<long long>(nxi) * nyi <= std::numeric_limits<std::int32_t>::max(),
                 "source field beyond 32-bit offsets");
    BilinPlan plan;
    plan.nxi = nxi;
    plan.nyi = nyi;
    plan.nx = nx;
    plan.ny = ny;
    resize_checked(plan.points, "bilinear_plan", static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    threads::for_each(1, ny, nx, [&](int jj) {
        for (int ji = 1; ji <= nx; ++ji) {
            PointPlan& p = plan.points[static_cast<std::size_t>(ji - 1) + static_cast<std::size_t>(nx) * (jj - 1)];
            const int ip = m.imetrics(ji, jj, 1), jp = m.imetrics(ji, jj, 2);
            if (ip < 1 || jp < 1) {
                p = fixed(bl_no_mapping);
                continue;
            }
            ZIRMO_ASSERT(ip <= nxi && jp <= nyi, "mapping index beyond the source grid");
            const bool same_lon = std::abs(mod_manip::dege_to_degwe_scal(X1(ip, jp)) -
                                           mod_manip::dege_to_degwe_scal(X2(ji, jj))) < coincidence;
            if (same_lon && std::abs(Y1(ip, jp) - Y2(ji, jj)) < coincidence) {
                p = PointPlan{};
                p.kind = PointKind::copy;
                p.at[0] = offset_of(Point{ip, jp}, nxi);
                continue;
            }
            p = cell_plan(ewper, ip, jp, m.imetrics(ji, jj, 3), m.rab(ji, jj, 1), m.rab(ji, jj, 2), nxi, nyi);
        }
    });
    plan.made = true;
    return plan;
}

Array2i8 points_without_value(const BilinPlan& plan) {
    ZIRMO_ASSERT(plan.made, "plan asked before it is made");
    Array2i8 none(plan.nx, plan.ny);
    std::vector<std::int8_t>& v = none.values();
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = plan.points[k].kind == PointKind::fixed ? 1 : 0;
    return none;
}

void apply_plan(const BilinPlan& plan, View<const float, 2> Z1, View<float, 2> Z2) {
    ZIRMO_ASSERT(plan.made && Z1.extent(0) == plan.nxi && Z1.extent(1) == plan.nyi && Z1.is_contiguous(),
                 "plan applied to a source field of another shape");
    ZIRMO_ASSERT(Z2.extent(0) == plan.nx && Z2.extent(1) == plan.ny, "plan applied to a target of another shape");
    const float* z = Z1.data();
    const int nx = plan.nx;
    // Target points are independent: the rows are shared among the threads.
    threads::for_each(1, plan.ny, nx, [&](int jj) {
        const PointPlan* row = plan.points.data() + static_cast<std::size_t>(nx) * (jj - 1);
        for (int ji = 1; ji <= nx; ++ji) Z2(ji, jj) = point_value(row[ji - 1], z);
    });
}

} // namespace zirmo::mod_bilin_2d
