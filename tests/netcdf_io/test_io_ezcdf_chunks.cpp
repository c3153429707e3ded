// io_ezcdf: the writers on several threads, which compress the chunks of a variable side by side
// and write them through HDF5, against the same writers through the netCDF library alone.
#include "netcdf_io/io_ezcdf.hpp"
#include "netcdf_io/io_ezcdf_nc.hpp"

#include "netcdf_io/test_io_ezcdf_helpers.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <netcdf.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace io = zirmo::io_ezcdf;
using namespace zirmo::test;
using zirmo::Array1d;
using zirmo::Array2d;
using zirmo::Array2f;
using zirmo::Array2i16;
using zirmo::Array3d;
using zirmo::Array3f;
using zirmo::Array3i;

namespace {

constexpr float fill = -9999.0f;

// Mid-size grids: every large variable is cut into several chunks, the last one reaching beyond
// the grid (700 columns: 2800 bytes a row of floats, 5600 of doubles).
constexpr int ni = 700;
constexpr int nj = 250;

// ---- chunk sizes ---------------------------------------------------------------------------------

struct ChunkCase {
    const char* name;
    std::vector<std::size_t> lengths; // slowest first
    std::vector<bool> unlimited;
    std::size_t value_bytes;
    std::vector<std::size_t> expected;
};

class ChunkSizes : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkSizes, AreBandsOfWholeRowsNearTheChunkSize) {
    const ChunkCase& c = GetParam();
    EXPECT_EQ(io::nc::chunk_sizes(c.lengths, c.unlimited, c.value_bytes), c.expected);
}

// 262144 bytes a chunk: 45 rows of 1442 floats (5768 bytes), 22 of 1442 doubles.
INSTANTIATE_TEST_SUITE_P(
    Table, ChunkSizes,
    ::testing::Values(ChunkCase{"RecordOfAQuarterDegreeField", {0, 1021, 1442}, {true, false, false}, 4, {1, 45, 1442}},
                      ChunkCase{"QuarterDegreeCoordinates", {1021, 1442}, {false, false}, 8, {22, 1442}},
                      ChunkCase{
                          "MappingIndicesOneComponentAChunk", {3, 1021, 1442}, {false, false, false}, 4, {1, 45, 1442}},
                      ChunkCase{"SmallRecordWhole", {5, 2, 2, 3}, {true, false, false, false}, 4, {1, 2, 2, 3}},
                      ChunkCase{"SmallLevelsWholeWithoutRecords", {4, 20, 30}, {false, false, false}, 8, {4, 20, 30}},
                      // 1092 rows of 240 bytes fit: 20 rows whole, then 54 of the 2 components, so both.
                      ChunkCase{"ComponentsTakenWhileTheyFit", {2, 20, 30}, {false, false, false}, 8, {2, 20, 30}},
                      ChunkCase{"LevelsTakenInPart", {75, 3, 1000}, {true, false, false}, 4, {1, 3, 1000}},
                      ChunkCase{"RowLongerThanAChunk", {3, 100000}, {false, false}, 8, {1, 100000}},
                      ChunkCase{"SingleRow", {1, 1442}, {false, false}, 4, {1, 1442}}),
    CaseName());

TEST(CompressThreads, AreTheRequestedCountOfAtLeastOne) {
    EXPECT_EQ(io::compress_threads(3), 3);
    EXPECT_EQ(io::compress_threads(1), 1);
    EXPECT_EQ(io::compress_threads(0), 1);
    EXPECT_EQ(io::compress_threads(-2), 1);
    EXPECT_GE(io::compress_threads(std::nullopt), 1);
}

// ---- files of HDF5 -------------------------------------------------------------------------------

/// The stored chunks of every chunked dataset of a file: for each dataset, each chunk's filter
/// mask and bytes under its offset.
using stored_chunks = std::map<std::string, std::map<std::vector<hsize_t>, std::pair<unsigned, std::string>>>;

herr_t add_name(hid_t, const char* name, const H5L_info_t*, void* names) {
    static_cast<std::vector<std::string>*>(names)->emplace_back(name);
    return 0;
}

stored_chunks chunks_of(const std::string& path) {
    stored_chunks all;
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) throw std::runtime_error("HDF5 cannot open " + path);
    std::vector<std::string> names;
    H5Literate(f, H5_INDEX_NAME, H5_ITER_INC, nullptr, add_name, &names);
    for (const std::string& name : names) {
        const hid_t d = H5Dopen2(f, name.c_str(), H5P_DEFAULT);
        const hid_t plist = H5Dget_create_plist(d);
        const bool chunked = H5Pget_layout(plist) == H5D_CHUNKED;
        H5Pclose(plist);
        const hid_t space = H5Dget_space(d);
        hsize_t n = 0;
        if (chunked && H5Dget_num_chunks(d, space, &n) >= 0) {
            auto& mine = all[name];
            for (hsize_t q = 0; q < n; ++q) {
                std::vector<hsize_t> offset(8, 0);
                unsigned mask = 0;
                haddr_t addr = 0;
                hsize_t size = 0;
                H5Dget_chunk_info(d, space, q, offset.data(), &mask, &addr, &size);
                std::string bytes(size, '\0');
                std::uint32_t read_mask = 0;
                H5Dread_chunk(d, H5P_DEFAULT, offset.data(), &read_mask, bytes.data());
                mine[offset] = {mask, bytes};
            }
        }
        H5Sclose(space);
        H5Dclose(d);
    }
    H5Fclose(f);
    return all;
}

/// Every attribute of a file, the file's own under "", as its type, length and bytes.
std::map<std::pair<std::string, std::string>, std::string> attributes_of(const ReadFile& f) {
    std::map<std::pair<std::string, std::string>, std::string> all;
    int nvars = 0;
    nc_inq_nvars(f.id(), &nvars);
    for (int v = NC_GLOBAL; v < nvars; ++v) {
        char var[NC_MAX_NAME + 1] = {};
        if (v != NC_GLOBAL) nc_inq_varname(f.id(), v, var);
        int natts = 0;
        nc_inq_varnatts(f.id(), v, &natts);
        for (int a = 0; a < natts; ++a) {
            char att[NC_MAX_NAME + 1] = {};
            nc_inq_attname(f.id(), v, a, att);
            nc_type type = NC_NAT;
            std::size_t len = 0;
            nc_inq_att(f.id(), v, att, &type, &len);
            std::size_t size = 0;
            nc_inq_type(f.id(), type, nullptr, &size);
            std::string bytes(len * size, '\0');
            nc_get_att(f.id(), v, att, bytes.data());
            all[{var, att}] = std::to_string(type) + ":" + std::to_string(len) + ":" + bytes;
        }
    }
    return all;
}

/// Every variable of a file and its values, converted to double.
std::map<std::string, std::vector<double>> variables_of(const ReadFile& f) {
    std::map<std::string, std::vector<double>> all;
    int nvars = 0;
    nc_inq_nvars(f.id(), &nvars);
    for (int v = 0; v < nvars; ++v) {
        char var[NC_MAX_NAME + 1] = {};
        nc_inq_varname(f.id(), v, var);
        all[var] = f.values(var);
    }
    return all;
}

/// The file `many/<name>`, written on several threads, holds what `one/<name>`, written on one
/// thread, holds: the same text from ncdump (dimensions, variables, attributes,
/// chunking, deflate level, every value), the same attributes and values read back, the same
/// stored chunks, byte for byte; and it is a netCDF-4 file deflated at level 9 without shuffle.
void expect_same_files(const std::string& name, const std::string& ncdump_flags = "-s") {
    const std::string one = "one/" + name;
    const std::string many = "many/" + name;
    const std::string dump = ncdump(one, ncdump_flags);
    ASSERT_NE(dump.find("_DeflateLevel = 9"), std::string::npos) << dump.substr(0, 2000);
    EXPECT_EQ(ncdump(many, ncdump_flags), dump) << name;
    {
        const ReadFile a(one);
        const ReadFile b(many);
        EXPECT_EQ(attributes_of(b), attributes_of(a)) << name;
        const auto values = variables_of(a);
        EXPECT_FALSE(values.empty()) << name;
        EXPECT_TRUE(variables_of(b) == values) << name << ": the values differ";
    }
    const stored_chunks a = chunks_of(one);
    const stored_chunks b = chunks_of(many);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a.size(), b.size()) << name;
    for (const auto& [dataset, chunks] : a) {
        const auto other = b.find(dataset);
        ASSERT_NE(other, b.end()) << dataset;
        EXPECT_EQ(chunks.size(), other->second.size()) << dataset;
        EXPECT_TRUE(chunks == other->second) << name << ": the chunks of " << dataset << " differ";
    }
    expect_netcdf4_deflated(many);
}

/// The bytes the zlib stream `packed` inflates into, by zlib itself; a stream that is not whole
/// and valid fails the test.
std::string inflated(const std::string& packed) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib cannot start inflating");
    std::string out;
    std::string room(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(room.data());
        z.avail_out = static_cast<uInt>(room.size());
        status = inflate(&z, Z_NO_FLUSH);
        out.append(room.data(), room.size() - z.avail_out);
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break; // the stream stops short
    }
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END) << "not a whole zlib stream";
    EXPECT_EQ(z.avail_in, 0U) << "bytes beyond the end of the stream";
    return out;
}

/// The file `one/<name>`, whose chunks the writer compressed itself, holds what `lib/<name>`,
/// written by the netCDF library alone (its own zlib), holds: the same text from ncdump (header,
/// chunking, deflate level 9, every value), the same attributes, and in every chunk a zlib stream
/// that zlib inflates into the very bytes of the library's chunk (the part beyond the grid
/// included); the chunks are compressed differently, and no larger than by zlib by more than 1 %.
void expect_same_as_library(const std::string& name, const std::string& ncdump_flags = "-s") {
    const std::string one = "one/" + name;
    const std::string lib = "lib/" + name;
    EXPECT_EQ(ncdump(one, ncdump_flags), ncdump(lib, ncdump_flags)) << name;
    {
        const ReadFile a(lib);
        const ReadFile b(one);
        EXPECT_EQ(attributes_of(b), attributes_of(a)) << name;
        EXPECT_TRUE(variables_of(b) == variables_of(a)) << name << ": the values differ";
    }
    const stored_chunks a = chunks_of(lib);
    const stored_chunks b = chunks_of(one);
    ASSERT_EQ(a.size(), b.size()) << name;
    std::size_t bytes_lib = 0;
    std::size_t bytes_one = 0;
    int differently = 0;
    for (const auto& [dataset, chunks] : a) {
        const auto other = b.find(dataset);
        ASSERT_NE(other, b.end()) << dataset;
        ASSERT_EQ(chunks.size(), other->second.size()) << dataset;
        for (const auto& [offset, chunk] : chunks) {
            const auto mine = other->second.find(offset);
            ASSERT_NE(mine, other->second.end()) << dataset;
            EXPECT_EQ(mine->second.first, chunk.first) << dataset << ": filter mask";
            EXPECT_TRUE(inflated(mine->second.second) == inflated(chunk.second))
                << name << ": a chunk of " << dataset << " inflates into other bytes";
            bytes_lib += chunk.second.size();
            bytes_one += mine->second.second.size();
            differently += mine->second.second != chunk.second ? 1 : 0;
        }
    }
    EXPECT_GT(differently, 0) << name << ": every chunk compressed as zlib does";
    EXPECT_LE(static_cast<double>(bytes_one), 1.01 * static_cast<double>(bytes_lib)) << name;
    expect_netcdf4_deflated(one);
}

// ---- values -----------------------------------------------------------------------------------

/// A smooth field with a block of land at the fill value, different at every record.
float field_value(int i, int j, int k, int jt) {
    if (i > 100 && i < 180 && j > 50 && j < 120) return fill;
    return static_cast<float>(15.0 + 10.0 * std::sin(0.05 * i + 0.3 * jt) * std::cos(0.07 * j) - 0.5 * k +
                              0.001 * ((i * 7 + j * 13 + jt) % 17));
}

Array2f record_2d(int jt) {
    Array2f x(ni, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) x(i, j) = field_value(i, j, 1, jt);
    return x;
}

Array3f record_3d(int nk, int jt) {
    Array3f x(ni, nj, nk);
    for (int k = 1; k <= nk; ++k)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) x(i, j, k) = field_value(i, j, k, jt);
    return x;
}

/// Curvilinear coordinates, rows bending.
struct Coordinates {
    Array2d lon{ni, nj};
    Array2d lat{ni, nj};
    Array2d lon1d{ni, 1};
    Array2d lat1d{nj, 1};
    Array1d vtime = Array1d({4}, {0.5, 1.5, 2.5, 3.5});
    Array1d vdepth = Array1d({3}, {5.0, 15.0, 30.0});

    Coordinates() {
        for (int j = 1; j <= nj; ++j) {
            for (int i = 1; i <= ni; ++i) {
                lon(i, j) = -180.0 + 0.5 * i + 0.01 * j * std::sin(0.01 * i);
                lat(i, j) = -60.0 + 0.45 * j + 0.002 * i;
            }
            lat1d(j, 1) = -60.0 + 0.45 * j;
        }
        for (int i = 1; i <= ni; ++i) lon1d(i, 1) = 0.5 * i;
    }
};

std::vector<double> widened(const std::vector<float>& v) { return {v.begin(), v.end()}; }

/// The field's values in the file, record after record: the records given, one after the other.
std::vector<double> records_of(const std::vector<std::vector<float>>& records) {
    std::vector<double> all;
    for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

class Forms : public EzcdfTest {
  protected:
    Coordinates g;

    void SetUp() override {
        std::filesystem::create_directory("one");
        std::filesystem::create_directory("many");
    }

    /// Runs `write` into `one/<name>` with the writer's own compression on one thread, then into
    /// `lib/<name>` through the library alone: `write` is handed the path and whether it writes
    /// through the library.
    void write_one_and_library(const std::string& name, const std::function<void(const std::string&, bool)>& write) {
        std::filesystem::create_directory("lib");
        for (const auto& [dir, library] : {std::pair<std::string, bool>{"one/", false}, {"lib/", true}}) {
            const Outcome o = run_captured([&] { write(dir + name, library); });
            ASSERT_FALSE(o.stopped) << dir << name << ": " << ::testing::PrintToString(o.lines);
            EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
        }
    }

    /// Runs `write` into `one/<name>` with one thread, then into `many/<name>` with 4.
    void write_both(const std::string& name, const std::function<void(const std::string&, int)>& write) {
        for (const auto& [dir, threads] : {std::pair<std::string, int>{"one/", 1}, {"many/", 4}}) {
            const Outcome o = run_captured([&] { write(dir + name, threads); });
            ASSERT_FALSE(o.stopped) << dir << name << ": " << ::testing::PrintToString(o.lines);
            EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
        }
    }
};

// ---- the mapping file ---------------------------------------------------------------------------

struct Mapping {
    Array3i imtrcs{ni, nj, 3};
    Array3d ralfbet{ni, nj, 2};
    Array2i16 iproblem{ni, nj};
    Array2f dist{ni, nj};

    Mapping() {
        for (int j = 1; j <= nj; ++j) {
            for (int i = 1; i <= ni; ++i) {
                const bool unmapped = (i + 2 * j) % 97 == 0;
                imtrcs(i, j, 1) = unmapped ? -9999 : (i * 3) % 1440 + 1;
                imtrcs(i, j, 2) = unmapped ? -9999 : j / 2 + 1;
                imtrcs(i, j, 3) = unmapped ? -9999 : (i + j) % 4 + 1;
                ralfbet(i, j, 1) = unmapped ? -9999.0 : std::fmod(0.37 * i + 0.11 * j, 1.0);
                ralfbet(i, j, 2) = unmapped ? -9999.0 : std::fmod(0.23 * j + 0.05 * i, 1.0);
                iproblem(i, j) = static_cast<std::int16_t>(unmapped ? 1 : 0);
                dist(i, j) = static_cast<float>(12.5 * std::fabs(std::sin(0.1 * i * j)));
            }
        }
    }
};

struct MappingCase {
    const char* name;
    double vflag;
    bool with_dist;
};

class MappingForms : public Forms, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MappingForms, SeveralThreadsWriteTheFileOfOneThread) {
    const MappingCase& c = GetParam();
    const Mapping m;
    write_both("map.nc", [&](const std::string& cf, int threads) {
        io::mapping_state st;
        st.compress_threads = threads;
        io::p2d_mapping_ab(st, cf, g.lon, g.lat, m.imtrcs, m.ralfbet, c.vflag, m.iproblem,
                           c.with_dist ? std::optional<zirmo::View<const float, 2>>(m.dist) : std::nullopt,
                           io::mapping_source_of(g.lon, g.lat));
    });
    expect_same_files("map.nc");

    // The values are the arrays', whatever the file holds beside them.
    const ReadFile f("many/map.nc");
    EXPECT_EQ(f.values("lon"), g.lon.values());
    EXPECT_EQ(f.values("lat"), g.lat.values());
    const std::vector<int> metrics = m.imtrcs.values();
    EXPECT_EQ(f.values("metrics"), std::vector<double>(metrics.begin(), metrics.end()));
    EXPECT_EQ(f.values("alphabeta"), m.ralfbet.values());
    const std::vector<std::int16_t> codes = m.iproblem.values();
    EXPECT_EQ(f.values("iproblem"), std::vector<double>(codes.begin(), codes.end()));
    EXPECT_EQ(f.varid("dist_np") >= 0, c.with_dist);
    if (c.with_dist) {
        EXPECT_EQ(f.values("dist_np"), widened(m.dist.values()));
    }
    EXPECT_EQ(f.att_numbers("metrics", "_FillValue"),
              c.vflag != 0.0 ? std::vector<double>{-9999.0} : std::vector<double>{});
    EXPECT_EQ(f.att_text("", "source_checksum"), io::source_checksum(g.lon, g.lat));
    // Read back by the reader of later runs.
    Array3i imtrcs(ni, nj, 3);
    Array3d ralfbet(ni, nj, 2);
    Array2i16 iproblem(ni, nj);
    io::rd_mapping_ab("many/map.nc", imtrcs, ralfbet, iproblem);
    EXPECT_EQ(imtrcs.values(), m.imtrcs.values());
    EXPECT_EQ(ralfbet.values(), m.ralfbet.values());
    EXPECT_EQ(iproblem.values(), m.iproblem.values());
}

// Without a fill value the part of a chunk beyond the grid holds the library's own fill values.
INSTANTIATE_TEST_SUITE_P(Table, MappingForms,
                         ::testing::Values(MappingCase{"FillAndDistances", -9999.0, true},
                                           MappingCase{"NoFillNoDistances", 0.0, false}),
                         CaseName());

TEST_F(Forms, MappingArraysThatDoNotCoverTheirVariablesGoThroughTheLibrary) {
    // A longitude array of fewer rows than the grid is written in its leading part by the
    // library, on any number of threads; one of more columns is refused.
    const Mapping m;
    const Array2d short_lon(ni, nj - 3);
    write_both("map.nc", [&](const std::string& cf, int threads) {
        io::mapping_state st;
        st.compress_threads = threads;
        io::p2d_mapping_ab(st, cf, short_lon, g.lat, m.imtrcs, m.ralfbet, -9999.0, m.iproblem);
    });
    expect_same_files("map.nc");

    const Array2d wide_lon(ni + 1, nj);
    io::mapping_state st;
    st.compress_threads = 4;
    const Outcome o = run_captured(
        [&] { io::p2d_mapping_ab(st, "wide.nc", wide_lon, g.lat, m.imtrcs, m.ralfbet, -9999.0, m.iproblem); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.lines, sherr_block("P2D_MAPPING_AB", "wide.nc", "lon", NC_EEDGE));
    EXPECT_FALSE(std::filesystem::exists("wide.nc"));
}

// ---- the output file ----------------------------------------------------------------------------

/// One way of writing the output file: its layout and the records it receives.
struct FieldCase {
    const char* name;
    const char* layout; // "2d", "1d" or "y1"
    const char* cv_lo;
    const char* cv_la;
    const char* cv_t; // "" for a file without a time axis
    float vflag;
    int lt;
    int nk; // 0: 2-D records
};

class FieldForms : public Forms, public ::testing::WithParamInterface<FieldCase> {
  protected:
    /// The coordinates and records of a case: lon and lat, and record jt.
    [[nodiscard]] zirmo::View<const double, 2> lon(const FieldCase& c) const {
        if (std::string(c.layout) == "1d") return g.lon1d;
        if (std::string(c.layout) == "y1") return g.lon.section(1, ni, 1, 1);
        return g.lon;
    }
    [[nodiscard]] zirmo::View<const double, 2> lat(const FieldCase& c) const {
        if (std::string(c.layout) == "1d") return g.lat1d;
        if (std::string(c.layout) == "y1") return g.lat.section(1, ni, 1, 1);
        return g.lat;
    }

    void write(const FieldCase& c, const std::string& cf, int threads) {
        io::writer_state st;
        st.compress_threads = threads;
        io::nc_out_handles h;
        const io::vatt_set f_set = vatt_of({{"units", "degC", {}}, {"valid_min", "", {-2.0f}}});
        for (int jt = 1; jt <= c.lt; ++jt) {
            if (c.nk == 0) {
                Array2f x = record_2d(jt);
                const zirmo::View<const float, 2> xv =
                    std::string(c.layout) == "y1" ? x.section(1, ni, 1, 1) : zirmo::View<const float, 2>(x);
                io::p2d_t(h, st, c.lt, jt, lon(c), lat(c), g.vtime, xv, cf, c.cv_lo, c.cv_la, c.cv_t, "sst", c.vflag,
                          {}, {}, {}, f_set, "a run");
            } else {
                const Array1d depth({c.nk},
                                    std::vector<double>(g.vdepth.values().begin(), g.vdepth.values().begin() + c.nk));
                io::p3d_t(h, st, c.lt, jt, lon(c), lat(c), depth, g.vtime, record_3d(c.nk, jt), cf, c.cv_lo, c.cv_la,
                          "deptht", c.cv_t, "votemper", c.vflag, {}, {}, {}, {}, f_set, "a run");
            }
        }
        EXPECT_FALSE(h.is_open());
    }
};

TEST_P(FieldForms, SeveralThreadsWriteTheFileOfOneThread) {
    const FieldCase& c = GetParam();
    write_both("out.nc", [&](const std::string& cf, int threads) { write(c, cf, threads); });
    expect_same_files("out.nc");

    // The records are the ones given (only the last one without a time axis).
    const bool y1 = std::string(c.layout) == "y1";
    std::vector<std::vector<float>> records;
    for (int jt = std::string(c.cv_t).empty() ? c.lt : 1; jt <= c.lt; ++jt) {
        if (c.nk > 0) {
            records.push_back(record_3d(c.nk, jt).values());
        } else if (y1) {
            const Array2f x = record_2d(jt);
            records.emplace_back(x.values().begin(), x.values().begin() + ni);
        } else {
            records.push_back(record_2d(jt).values());
        }
    }
    const ReadFile f("many/out.nc");
    EXPECT_EQ(f.values(c.nk > 0 ? "votemper" : "sst"), records_of(records));
    if (std::string(c.layout) == "2d") {
        EXPECT_EQ(f.values(c.cv_lo), g.lon.values());
        EXPECT_EQ(f.values(c.cv_la), g.lat.values());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldForms,
    ::testing::Values(FieldCase{"CurvilinearRecords", "2d", "nav_lon", "nav_lat", "time_counter", fill, 3, 0},
                      FieldCase{"OneRecordWithoutFillValue", "2d", "nav_lon", "nav_lat", "time", 0.0f, 1, 0},
                      FieldCase{"RegularRecords", "1d", "lon", "lat", "time", fill, 2, 0},
                      FieldCase{"SingleRow", "y1", "nav_lon", "nav_lat", "time", fill, 2, 0},
                      FieldCase{"WithoutTimeEveryRecordReplacesTheLast", "2d", "nav_lon", "nav_lat", "", fill, 3, 0},
                      // Coordinates named like the dimensions they are not the first of.
                      FieldCase{"CoordinatesNamedLikeTheDimensions", "2d", "x", "y", "time", fill, 2, 0},
                      FieldCase{"LevelRecords", "2d", "nav_lon", "nav_lat", "time_counter", fill, 3, 3},
                      FieldCase{"OneLevelWithoutTime", "1d", "lon", "lat", "", fill, 2, 1}),
    CaseName());

TEST_F(Forms, ChunksBeyondTheWindowOfCompressedChunksComeInOrder) {
    // 25 levels of 3 chunks: more chunks than the writer holds compressed at once (16 MiB of
    // 256 KiB chunks), so that the slots of the first are taken again by later ones. The dump
    // is the header only; the chunks, compared byte for byte, hold the values.
    constexpr int nk = 25;
    const Array3f x = record_3d(nk, 1);
    Array1d depth(nk);
    for (int k = 1; k <= nk; ++k) depth(k) = 10.0 * k;
    write_both("deep.nc", [&](const std::string& cf, int threads) {
        io::writer_state st;
        st.compress_threads = threads;
        io::nc_out_handles h;
        io::p3d_t(h, st, 1, 1, g.lon, g.lat, depth, g.vtime, x, cf, "nav_lon", "nav_lat", "deptht", "time", "votemper",
                  fill);
    });
    expect_same_files("deep.nc", "-hs");
    const ReadFile f("many/deep.nc");
    EXPECT_EQ(f.values("votemper"), widened(x.values()));
}

// ---- the library's own compression --------------------------------------------------------------

TEST_F(Forms, MappingFileHoldsWhatTheLibraryAloneWrites) {
    const Mapping m;
    write_one_and_library("map.nc", [&](const std::string& cf, bool library) {
        io::mapping_state st;
        st.compress_threads = 1;
        st.through_library = library;
        io::p2d_mapping_ab(st, cf, g.lon, g.lat, m.imtrcs, m.ralfbet, -9999.0, m.iproblem,
                           std::optional<zirmo::View<const float, 2>>(m.dist), io::mapping_source_of(g.lon, g.lat));
    });
    expect_same_as_library("map.nc");
}

TEST_F(Forms, OutputFilesHoldWhatTheLibraryAloneWrites) {
    const struct {
        const char* name;
        int nk; // 0: 2-D records
    } cases[] = {{"records.nc", 0}, {"levels.nc", 3}};
    for (const auto& c : cases) {
        write_one_and_library(c.name, [&](const std::string& cf, bool library) {
            io::writer_state st;
            st.compress_threads = 1;
            st.through_library = library;
            io::nc_out_handles h;
            for (int jt = 1; jt <= 3; ++jt) {
                if (c.nk == 0) {
                    io::p2d_t(h, st, 3, jt, g.lon, g.lat, g.vtime, record_2d(jt), cf, "nav_lon", "nav_lat",
                              "time_counter", "sst", fill);
                } else {
                    io::p3d_t(h, st, 3, jt, g.lon, g.lat, g.vdepth, g.vtime, record_3d(c.nk, jt), cf, "nav_lon",
                              "nav_lat", "deptht", "time_counter", "votemper", fill);
                }
            }
        });
        expect_same_as_library(c.name);
    }
}

TEST_F(Forms, LevelFileIsOnDiskAfterEveryRecord) {
    ASSERT_EQ(setenv("HDF5_USE_FILE_LOCKING", "FALSE", 1), 0);
    std::string dump;
    {
        io::writer_state st;
        st.compress_threads = 4;
        io::nc_out_handles h;
        io::p3d_t(h, st, 2, 1, g.lon1d, g.lat1d, g.vdepth, g.vtime, record_3d(3, 1), "sync.nc", "lon", "lat", "deptht",
                  "time", "votemper", fill);
        ASSERT_TRUE(h.writes_chunks());
        const ReadFile f(h.path());
        EXPECT_EQ(f.values("votemper"), records_of({record_3d(3, 1).values(), std::vector<float>(ni * nj * 3, fill)}));
        (void)run_captured([&] { h.close_incomplete(); });
    }
    unsetenv("HDF5_USE_FILE_LOCKING");
}

// ---- failures while the chunks are written ------------------------------------------------------

/// Runs `write` in a child process whose files may not grow beyond `limit` bytes; returns the lines
/// it printed (the child's own exit status is 1 when it stopped, 0 when it did not).
Lines with_file_size_limit(rlim_t limit, const std::function<void()>& write, int& status) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        const rlim_t hard = r.rlim_max;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
        const Outcome o = run_captured(write);
        r.rlim_cur = hard;
        setrlimit(RLIMIT_FSIZE, &r);
        std::ofstream out("lines.txt");
        for (const std::string& l : o.lines) out << l << '\n';
        out.close();
        _exit(o.stopped ? 1 : 0);
    }
    int wstatus = -1;
    waitpid(pid, &wstatus, 0);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    Lines lines = file_lines("lines.txt");
    std::filesystem::remove("lines.txt");
    return lines;
}

/// Values that hardly compress, so that a file's size follows what has been written.
template <class A> void scramble(A& a, float scale) {
    std::uint32_t s = 12345;
    for (auto& v : a.values()) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<typename A::value_type>(scale * static_cast<float>(s >> 8));
    }
}

TEST_F(Forms, FailedChunkWriteLeavesNoMappingFile) {
    Mapping m;
    Array2d lon(ni, nj);
    scramble(lon, 1.0e-7f);
    int status = -1;
    const Lines lines = with_file_size_limit(
        256 * 1024,
        [&] {
            io::mapping_state st;
            st.compress_threads = 4;
            io::p2d_mapping_ab(st, "big.nc", lon, g.lat, m.imtrcs, m.ralfbet, -9999.0, m.iproblem);
        },
        status);
    EXPECT_EQ(status, 1);
    // The library says "HDF error"; the system says why.
    EXPECT_EQ(lines,
              print_err_lines("P2D_MAPPING_AB", "file big.nc cannot be written: the file-size limit is reached"));
    // Neither the final name nor the temporary one.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"many", "one"}));
}

TEST_F(Forms, FailedChunkWriteClosesTheOutputFileIncomplete) {
    // Records of about 700 kB that hardly compress: the file may hold two and the definition.
    std::vector<Array2f> records(4, Array2f(ni, nj));
    for (std::size_t n = 0; n < records.size(); ++n) scramble(records[n], 1.0e-3f * static_cast<float>(n + 1));
    const auto write = [&](const std::string& cf, int lt) {
        io::writer_state st;
        st.compress_threads = 4;
        io::nc_out_handles h;
        for (int jt = 1; jt <= lt; ++jt) {
            io::p2d_t(h, st, lt, jt, g.lon1d, g.lat1d, g.vtime, records[static_cast<std::size_t>(jt - 1)], cf, "lon",
                      "lat", "time", "sst", fill);
        }
    };
    write("two.nc", 2);
    const auto two = static_cast<rlim_t>(std::filesystem::file_size("two.nc"));
    std::filesystem::remove("two.nc");
    int status = -1;
    const Lines lines = with_file_size_limit(
        two + 64 * 1024, [&] { write("part.nc", 4); }, status);
    EXPECT_EQ(status, 1);
    // The file cannot grow by what its close writes either: no reader could open it, and it is
    // removed rather than kept as incomplete.
    EXPECT_EQ(lines, concat(print_err_lines("P2D_T", "file part.nc cannot be written: the file-size limit is reached"),
                            {" Output file part.nc is incomplete (2 of 4 records written)",
                             "    => it could not be closed and is removed"}));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"many", "one"}));
}

} // namespace
