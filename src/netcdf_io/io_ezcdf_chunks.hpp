// io_ezcdf: the chunk writer of the unit, private to its folder.
//
// The large variables of a file that the netCDF library has defined are written chunk by chunk
// through HDF5: the chunks are laid out as the library's deflate filter receives them (the chunk's
// part beyond the variable's sizes holding the variable's fill value), compressed at the
// variable's level by libdeflate (`deflate_bytes`: the zlib format the filter writes, made several
// times faster than zlib makes it), on the calling thread or side by side on several, then written
// in the order of the chunk grid straight into the file (HDF5's direct chunk write). The file is
// the one the library would write, its filter and level included, but for the compressed bytes of
// those chunks: every reader inflates them into the same values. HDF5 is only ever called from the
// calling thread; the threads only lay out and compress.
#pragma once

#include "netcdf_io/io_ezcdf_nc.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zirmo::io_ezcdf::chunks {

/// Compresses the `n` bytes at `data` into one zlib stream (RFC 1950) of deflate blocks at
/// `level` (1 ... 9, the filter's levels; 0 stores them), in `out`. Returns false when memory
/// cannot be had.
bool deflate_bytes(const void* data, std::size_t n, unsigned level, std::vector<unsigned char>& out) noexcept;

/// Writes the whole of X into the dataset selected in `h`: X (i, j[, k]) fills the dataset's
/// sizes, or, for a variable of records, one record, `record` (from 1), the dataset grown to hold
/// it; its chunks are compressed on the calling thread (`nthreads` 1) or on `nthreads` threads of
/// the writer's own while the calling thread writes them. The values are
/// converted to `Stored`, the dataset's type. An X whose sizes are not the
/// dataset's stops the run through `sherr` with the library's "edge" status; an HDF5 failure with
/// its "HDF error", a failed compression with its memory status, all under `at`.
template <class Stored, class T, int R>
void write_whole(h5_handles& h, View<const T, R> X, std::optional<int> record, int nthreads, const nc::call_site& at);

/// The writes of whole arrays into a file being defined. Each is made through the library at once
/// (from its first element over its sizes, as `nc::put_vara` does) unless the file is written
/// chunk by chunk (`nthreads` at least 1; 0 writes everything through the library alone) and the
/// array covers its variable exactly: then it is kept, and made chunk by chunk by `finish` once
/// the library has closed the file.
class whole_writes {
  public:
    explicit whole_writes(int nthreads) : nthreads_(nthreads) {}

    /// Writes X into variable `varid` of the open file `ncid`, stored as `Stored`, or keeps it.
    template <class Stored, class T, int R> void put(int ncid, int varid, View<const T, R> X, const nc::call_site& at) {
        std::vector<int> count(X.extents().begin(), X.extents().end());
        if (nthreads_ >= 1 && nc::covers(ncid, varid, count, at)) {
            kept_.push_back({nc::dataset_name(ncid, varid, at), at,
                             [X, n = nthreads_, at](h5_handles& h) { write_whole<Stored>(h, X, {}, n, at); }});
            return;
        }
        nc::put_vara(ncid, varid, std::vector<int>(R, 1), count, X, at);
    }

    /// No write was kept.
    [[nodiscard]] bool empty() const { return kept_.empty(); }
    /// Makes the kept writes, in the order they were given, into the file `h`, reopened through
    /// HDF5; each selects its dataset.
    void finish(h5_handles& h);

  private:
    struct kept {
        std::string dataset;
        nc::call_site at;
        std::function<void(h5_handles&)> write;
    };
    int nthreads_;
    std::vector<kept> kept_;
};

} // namespace zirmo::io_ezcdf::chunks
