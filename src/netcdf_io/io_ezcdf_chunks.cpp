// io_ezcdf: the chunk writer, HDF5's handles of a file the library defined, and the writers'
// thread count.
#include "netcdf_io/io_ezcdf_chunks.hpp"

#include "support/fatal.hpp"

#include <hdf5.h>
#include <libdeflate.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zirmo::io_ezcdf {

static_assert(std::is_same_v<hid_t, std::int64_t>, "HDF5's ids are held as 64-bit integers");

int compress_threads(const std::optional<int>& requested) {
    if (requested) return std::max(*requested, 1);
#ifdef _OPENMP
    return std::max(omp_get_max_threads(), 1);
#else
    return 1;
#endif
}

int writer_threads(bool through_library, const std::optional<int>& requested) {
    return through_library ? 0 : compress_threads(requested);
}

// ---- h5_handles -------------------------------------------------------------------------------

h5_handles::h5_handles(h5_handles&& other) noexcept
    : file_(std::exchange(other.file_, -1)), dataset_(std::exchange(other.dataset_, -1)) {}

h5_handles& h5_handles::operator=(h5_handles&& other) noexcept {
    if (this != &other) {
        close_quietly();
        file_ = std::exchange(other.file_, -1);
        dataset_ = std::exchange(other.dataset_, -1);
    }
    return *this;
}

h5_handles::~h5_handles() { close_quietly(); }

h5_handles h5_handles::open(const std::string& path, std::string_view croutine, std::string_view cf,
                            std::string_view cv) {
    // HDF5 would print its own stack of messages on a failure: the failure is reported through
    // the unit's starred block instead.
    (void)H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    h5_handles h;
    h.file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (h.file_ < 0) nc::check_write(NC_EHDFERR, {croutine, cf, cv});
    return h;
}

void h5_handles::select(const std::string& name, std::string_view croutine, std::string_view cf, std::string_view cv) {
    if (dataset_ >= 0) (void)H5Dclose(std::exchange(dataset_, -1));
    dataset_ = H5Dopen2(file_, name.c_str(), H5P_DEFAULT);
    if (dataset_ < 0) nc::check_write(NC_EHDFERR, {croutine, cf, cv});
}

void h5_handles::flush(std::string_view croutine, std::string_view cf, std::string_view cv) {
    if (H5Fflush(file_, H5F_SCOPE_LOCAL) < 0) nc::check_write(NC_EHDFERR, {croutine, cf, cv});
}

void h5_handles::close(std::string_view croutine, std::string_view cf, std::string_view cv) {
    if (!is_open()) return;
    const hid_t dataset = std::exchange(dataset_, -1);
    const hid_t file = std::exchange(file_, -1);
    bool ok = dataset < 0 || H5Dclose(dataset) >= 0;
    ok = H5Fclose(file) >= 0 && ok;
    if (!ok) nc::check_write(NC_EHDFERR, {croutine, cf, cv});
}

bool h5_handles::close_quietly() noexcept {
    bool closed = dataset_ < 0 || H5Dclose(dataset_) >= 0;
    closed = (file_ < 0 || H5Fclose(file_) >= 0) && closed;
    dataset_ = -1;
    file_ = -1;
    return closed;
}

void skip_clean_up_at_exit() noexcept { (void)H5dont_atexit(); }

namespace chunks {

namespace {

/// An HDF5 id of a property list, a dataspace or a type, closed when it goes.
class h5_id {
  public:
    h5_id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    h5_id(const h5_id&) = delete;
    h5_id& operator=(const h5_id&) = delete;
    ~h5_id() {
        if (id_ >= 0) (void)close_(id_);
    }
    [[nodiscard]] hid_t get() const { return id_; }
    [[nodiscard]] bool valid() const { return id_ >= 0; }

  private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

template <class S> hid_t native_type() {
    if constexpr (std::is_same_v<S, float>) return H5T_NATIVE_FLOAT;
    if constexpr (std::is_same_v<S, double>) return H5T_NATIVE_DOUBLE;
    if constexpr (std::is_same_v<S, std::int32_t>) return H5T_NATIVE_INT32;
}

/// The compressed chunks not yet written take this many bytes of raw data at most (and at least
/// two chunks per thread): what the writer holds at once stays small.
constexpr std::size_t window_bytes = std::size_t{16} << 20;

/// What the dataset is: its sizes and chunk sizes (slowest first), its deflate level and the
/// fill value of the part of a chunk beyond its sizes.
template <class S> struct dataset_layout {
    std::vector<hsize_t> dims;
    std::vector<hsize_t> chunk;
    unsigned level = 0;
    S fill{};
};

template <class S> dataset_layout<S> layout_of(hid_t dataset, const nc::call_site& at) {
    const auto fail_h5 = [&](bool ok) {
        if (!ok) nc::check(NC_EHDFERR, at);
    };
    dataset_layout<S> l;
    const h5_id space(H5Dget_space(dataset), H5Sclose);
    fail_h5(space.valid());
    const int rank = H5Sget_simple_extent_ndims(space.get());
    fail_h5(rank >= 1);
    l.dims.resize(static_cast<std::size_t>(rank));
    l.chunk.resize(static_cast<std::size_t>(rank));
    fail_h5(H5Sget_simple_extent_dims(space.get(), l.dims.data(), nullptr) == rank);

    const h5_id plist(H5Dget_create_plist(dataset), H5Pclose);
    fail_h5(plist.valid());
    fail_h5(H5Pget_chunk(plist.get(), rank, l.chunk.data()) == rank);
    // The unit defines deflate alone (no shuffle, no checksum): the chunks are compressed here as
    // that one filter compresses them.
    std::array<unsigned, 4> values{};
    std::size_t nvalues = values.size();
    unsigned flags = 0;
    unsigned config = 0;
    const int nfilters = H5Pget_nfilters(plist.get());
    const H5Z_filter_t filter =
        nfilters >= 1 ? H5Pget_filter2(plist.get(), 0, &flags, &nvalues, values.data(), 0, nullptr, &config)
                      : H5Z_FILTER_ERROR;
    ZIRMO_ASSERT(nfilters == 1 && filter == H5Z_FILTER_DEFLATE && nvalues >= 1,
                 "a chunked variable of the unit is deflated alone");
    l.level = values[0];
    fail_h5(H5Pget_fill_value(plist.get(), native_type<S>(), &l.fill) >= 0);

    // The bytes are written as they lie in memory: the stored type must be the machine's own.
    const h5_id type(H5Dget_type(dataset), H5Tclose);
    fail_h5(type.valid());
    ZIRMO_ASSERT(H5Tequal(type.get(), native_type<S>()) > 0, "a variable stored in the machine's own type");
    return l;
}

/// Where the chunks of one write lie: the variable's sizes and chunk sizes of the dimensions
/// written (the record dimension left out, slowest first), the chunks per dimension, and X's
/// first element and strides for each of those dimensions.
template <class T, class S> struct chunk_grid {
    std::vector<hsize_t> dims;
    std::vector<hsize_t> chunk;
    std::vector<hsize_t> count; // chunks along each dimension
    std::vector<std::ptrdiff_t> stride;
    const T* data = nullptr;
    S fill{};

    [[nodiscard]] std::size_t chunk_values() const {
        std::size_t n = 1;
        for (hsize_t c : chunk) n *= static_cast<std::size_t>(c);
        return n;
    }
    [[nodiscard]] std::size_t chunks() const {
        std::size_t n = 1;
        for (hsize_t c : count) n *= static_cast<std::size_t>(c);
        return n;
    }
    /// The offset, slowest first, of chunk q of the grid (row after row, the fastest last).
    [[nodiscard]] std::vector<hsize_t> offset(std::size_t q) const {
        std::vector<hsize_t> o(dims.size());
        for (std::size_t d = dims.size(); d-- > 0;) {
            o[d] = (q % count[d]) * chunk[d];
            q /= count[d];
        }
        return o;
    }

    /// Lays out the chunk at `o` in `raw` as the filter receives it: its values slowest first,
    /// the fastest last, and the fill value where the chunk reaches beyond the variable.
    void lay_out(const std::vector<hsize_t>& o, std::vector<S>& raw) const {
        const std::size_t n = dims.size();
        const std::size_t line = static_cast<std::size_t>(chunk[n - 1]);
        const std::size_t inside = static_cast<std::size_t>(std::min(chunk[n - 1], dims[n - 1] - o[n - 1]));
        raw.resize(chunk_values());
        // The index within the chunk of every dimension but the fastest, as on an odometer.
        std::vector<hsize_t> idx(n - 1, 0);
        for (std::size_t at = 0; at < raw.size(); at += line) {
            bool within = true;
            std::ptrdiff_t src = static_cast<std::ptrdiff_t>(o[n - 1]) * stride[n - 1];
            for (std::size_t d = 0; d + 1 < n; ++d) {
                const hsize_t e = o[d] + idx[d];
                within = within && e < dims[d];
                src += static_cast<std::ptrdiff_t>(e) * stride[d];
            }
            S* out = raw.data() + at;
            std::size_t q = 0;
            if (within) {
                const T* p = data + src;
                const std::ptrdiff_t s = stride[n - 1];
                for (; q < inside; ++q) out[q] = static_cast<S>(p[static_cast<std::ptrdiff_t>(q) * s]);
            }
            std::fill(out + q, out + line, fill);
            for (std::size_t d = n - 1; d-- > 0;) {
                if (++idx[d] < chunk[d]) break;
                idx[d] = 0;
            }
        }
    }
};

/// Compresses `raw` into the zlib format of the deflate filter (`deflate_bytes` at `level`).
template <class S> int deflate(const std::vector<S>& raw, unsigned level, std::vector<unsigned char>& out) {
    return deflate_bytes(raw.data(), raw.size() * sizeof(S), level, out) ? NC_NOERR : NC_ENOMEM;
}

/// The chunks of one write, compressed by threads of their own while the calling thread writes
/// them in the grid's order. A thread takes the next chunk not taken as long as it lies within
/// `window` chunks of the first one not written, compresses it into its slot (chunk q in slot
/// q % window) and marks it ready; the calling thread waits for each chunk in turn, writes it and
/// frees its slot. The threads are made for the write: unlike a pool kept by a threading runtime,
/// they work as well in a process forked from one that wrote before.
template <class T, class S> class chunk_pipeline {
  public:
    chunk_pipeline(const chunk_grid<T, S>& g, unsigned level, std::size_t window)
        : g_(g), level_(level), total_(g.chunks()), slots_(std::min(window, total_)), status_(slots_.size()),
          ready_(slots_.size(), false) {}
    chunk_pipeline(const chunk_pipeline&) = delete;
    chunk_pipeline& operator=(const chunk_pipeline&) = delete;
    /// A stop while chunks are written lets the threads finish the chunk each has in hand.
    ~chunk_pipeline() {
        {
            const std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    /// Starts up to `nthreads` threads (one per chunk at most); returns how many were made.
    std::size_t start(int nthreads) {
        const std::size_t wanted = std::min(static_cast<std::size_t>(std::max(nthreads, 1)), total_);
        try {
            threads_.reserve(wanted);
            while (threads_.size() < wanted) threads_.emplace_back([this] { work(); });
        } catch (...) {
            // No thread more to be had: those made do the work.
        }
        return threads_.size();
    }

    /// Waits for chunk q, the first one not written, and returns its status and compressed bytes.
    std::pair<int, const std::vector<unsigned char>*> next_ready(std::size_t q) {
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [&] { return ready_[q % slots_.size()]; });
        return {status_[q % slots_.size()], &slots_[q % slots_.size()]};
    }
    /// Chunk q is written: its slot is free for chunk q + window.
    void written(std::size_t q) {
        {
            const std::lock_guard<std::mutex> lock(m_);
            ready_[q % slots_.size()] = false;
            written_ = q + 1;
        }
        room_.notify_all();
    }

    /// Compresses chunk q into `out` on the calling thread; returns its status.
    int compress(std::size_t q, std::vector<S>& raw, std::vector<unsigned char>& out) const noexcept {
        try {
            g_.lay_out(g_.offset(q), raw);
            return deflate(raw, level_, out);
        } catch (...) { // no exception leaves a thread: a failed allocation is a status
            return NC_ENOMEM;
        }
    }

  private:
    void work() noexcept {
        std::vector<S> raw;
        for (;;) {
            std::size_t q = 0;
            {
                std::unique_lock<std::mutex> lock(m_);
                room_.wait(lock, [&] { return stop_ || next_ >= total_ || next_ < written_ + slots_.size(); });
                if (stop_ || next_ >= total_) return;
                q = next_++;
            }
            // The slot is this thread's until the chunk is marked ready.
            const int status = compress(q, raw, slots_[q % slots_.size()]);
            {
                const std::lock_guard<std::mutex> lock(m_);
                status_[q % slots_.size()] = status;
                ready_[q % slots_.size()] = true;
            }
            done_.notify_one();
        }
    }

    const chunk_grid<T, S>& g_;
    unsigned level_;
    std::size_t total_;                             // chunks of the write
    std::vector<std::vector<unsigned char>> slots_; // compressed chunks, chunk q in slot q % window
    std::vector<int> status_;                       // status of the chunk in each slot
    std::vector<bool> ready_;                       // the slot holds its chunk, compressed
    std::size_t next_ = 0;                          // first chunk no thread has taken
    std::size_t written_ = 0;                       // chunks written
    bool stop_ = false;
    std::mutex m_;
    std::condition_variable room_; // a slot is free, or the work ends
    std::condition_variable done_; // a chunk is ready
    std::vector<std::thread> threads_;
};

} // namespace

bool deflate_bytes(const void* data, std::size_t n, unsigned level, std::vector<unsigned char>& out) noexcept {
    struct compressor_free {
        void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
    };
    try {
        const std::unique_ptr<libdeflate_compressor, compressor_free> c(
            libdeflate_alloc_compressor(static_cast<int>(std::min(level, 9U))));
        if (!c) return false;
        out.resize(libdeflate_zlib_compress_bound(c.get(), n));
        const std::size_t packed = libdeflate_zlib_compress(c.get(), data, n, out.data(), out.size());
        if (packed == 0) return false; // never short: the room is the compressor's own bound
        out.resize(packed);
        return true;
    } catch (...) { // a failed allocation
        return false;
    }
}

template <class Stored, class T, int R>
void write_whole(h5_handles& h, View<const T, R> X, std::optional<int> record, int nthreads, const nc::call_site& at) {
    const hid_t dataset = h.dataset();
    dataset_layout<Stored> l = layout_of<Stored>(dataset, at);
    const std::size_t lead = record ? 1 : 0; // the record dimension comes first
    const auto rank = static_cast<std::size_t>(R);
    bool fits = l.dims.size() == rank + lead && (!record || (*record >= 1 && l.chunk[0] == 1));
    for (std::size_t d = 0; fits && d < rank; ++d) {
        fits = l.dims[lead + d] == static_cast<hsize_t>(X.extent(R - 1 - static_cast<int>(d)));
    }
    if (!fits) nc::check(NC_EEDGE, at);

    chunk_grid<T, Stored> g;
    g.dims.assign(l.dims.begin() + static_cast<std::ptrdiff_t>(lead), l.dims.end());
    g.chunk.assign(l.chunk.begin() + static_cast<std::ptrdiff_t>(lead), l.chunk.end());
    for (std::size_t d = 0; d < rank; ++d) {
        g.count.push_back(g.dims[d] == 0 ? 0 : (g.dims[d] + g.chunk[d] - 1) / g.chunk[d]);
        g.stride.push_back(X.stride(R - 1 - static_cast<int>(d)));
    }
    g.data = X.data();
    g.fill = l.fill;

    if (record) {
        // The dataset grows to hold the record, as the library's write of it would make it.
        const auto rec = static_cast<hsize_t>(*record);
        if (l.dims[0] < rec) {
            l.dims[0] = rec;
            if (H5Dset_extent(dataset, l.dims.data()) < 0) nc::check_write(NC_EHDFERR, at);
        }
    }

    const std::size_t per_chunk = std::max<std::size_t>(g.chunk_values() * sizeof(Stored), 1);
    const std::size_t window = std::max(window_bytes / per_chunk, 2 * static_cast<std::size_t>(std::max(nthreads, 1)));
    std::vector<hsize_t> offset(lead + rank, 0);
    if (record) offset[0] = static_cast<hsize_t>(*record - 1);
    // HDF5 is called from this thread alone, chunk after chunk in the grid's order.
    const auto put = [&](std::size_t q, int status, const std::vector<unsigned char>& packed) {
        nc::check(status, at);
        const std::vector<hsize_t> o = g.offset(q);
        std::copy(o.begin(), o.end(), offset.begin() + static_cast<std::ptrdiff_t>(lead));
        if (H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset.data(), packed.size(), packed.data()) < 0) {
            nc::check_write(NC_EHDFERR, at);
        }
    };
    chunk_pipeline<T, Stored> p(g, l.level, window);
    if (nthreads <= 1 || p.start(nthreads) == 0) {
        // On one thread, or without a thread of its own, this one compresses each chunk before it
        // writes it.
        std::vector<Stored> raw;
        std::vector<unsigned char> packed;
        for (std::size_t q = 0; q < g.chunks(); ++q) put(q, p.compress(q, raw, packed), packed);
        return;
    }
    for (std::size_t q = 0; q < g.chunks(); ++q) {
        const auto [status, packed] = p.next_ready(q);
        put(q, status, *packed);
        p.written(q);
    }
}

template void write_whole<double>(h5_handles&, View<const double, 2>, std::optional<int>, int, const nc::call_site&);
template void write_whole<double>(h5_handles&, View<const double, 3>, std::optional<int>, int, const nc::call_site&);
template void write_whole<float>(h5_handles&, View<const float, 2>, std::optional<int>, int, const nc::call_site&);
template void write_whole<float>(h5_handles&, View<const float, 3>, std::optional<int>, int, const nc::call_site&);
template void write_whole<std::int32_t>(h5_handles&, View<const std::int32_t, 3>, std::optional<int>, int,
                                        const nc::call_site&);
template void write_whole<std::int32_t>(h5_handles&, View<const std::int16_t, 2>, std::optional<int>, int,
                                        const nc::call_site&);

void whole_writes::finish(h5_handles& h) {
    for (const kept& k : kept_) {
        h.select(k.dataset, k.at.croutine, k.at.cf, k.at.cv);
        k.write(h);
    }
}

} // namespace chunks

} // namespace zirmo::io_ezcdf
