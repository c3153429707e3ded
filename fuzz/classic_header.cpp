#include "classic_header.hpp"

namespace zirmo::fuzz {

namespace {

// Tags of the header's lists.
constexpr std::uint64_t tag_dimension = 0x0A;
constexpr std::uint64_t tag_variable = 0x0B;
constexpr std::uint64_t tag_attribute = 0x0C;

/// Reads the header's big-endian numbers; every read checks that the bytes are there.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size, int version) : d_(data), n_(size), version_(version) {}

    [[nodiscard]] std::size_t left() const { return n_ - k_; }

    bool number(std::size_t bytes, std::uint64_t& v) {
        if (left() < bytes) return false;
        v = 0;
        for (std::size_t b = 0; b < bytes; ++b) v = (v << 8) | d_[k_++];
        return true;
    }
    /// A count (4 bytes, 8 in CDF-5).
    bool count(std::uint64_t& v) { return number(version_ == 5 ? 8 : 4, v); }
    /// Skips `bytes` bytes rounded up to a multiple of 4.
    bool skip_padded(std::uint64_t bytes) {
        const std::uint64_t padded = (bytes + 3) / 4 * 4;
        if (bytes > left() || padded > left()) return false;
        k_ += static_cast<std::size_t>(padded);
        return true;
    }
    /// A name: its length and its characters.
    bool name() {
        std::uint64_t len = 0;
        return count(len) && skip_padded(len);
    }
    /// A list's tag and number of elements; each element takes at least `min_bytes`.
    bool list(std::uint64_t tag, std::size_t min_bytes, std::uint64_t& nelems) {
        std::uint64_t t = 0;
        if (!number(4, t) || !count(nelems)) return false;
        if (t == 0) return nelems == 0;
        return t == tag && nelems <= left() / min_bytes;
    }
    /// An attribute list.
    bool attributes() {
        std::uint64_t n = 0;
        if (!list(tag_attribute, 12, n)) return false;
        for (std::uint64_t a = 0; a < n; ++a) {
            std::uint64_t type = 0, nvalues = 0;
            if (!name() || !number(4, type) || !count(nvalues)) return false;
            const std::uint64_t width = type_width(type);
            if (width == 0 || nvalues > left() / width || !skip_padded(nvalues * width)) return false;
        }
        return true;
    }
    /// The dimension list.
    bool dimensions() {
        std::uint64_t n = 0;
        if (!list(tag_dimension, 8, n)) return false;
        for (std::uint64_t j = 0; j < n; ++j) {
            std::uint64_t len = 0;
            if (!name() || !count(len)) return false;
        }
        return true;
    }
    /// The variable list.
    bool variables() {
        std::uint64_t n = 0;
        if (!list(tag_variable, 24, n)) return false;
        for (std::uint64_t v = 0; v < n; ++v) {
            std::uint64_t ndims = 0, dimid = 0, type = 0, vsize = 0, begin = 0;
            if (!name() || !count(ndims) || ndims > left() / 4) return false;
            for (std::uint64_t j = 0; j < ndims; ++j) {
                if (!count(dimid)) return false;
            }
            if (!attributes() || !number(4, type) || !count(vsize) || !number(version_ == 1 ? 4 : 8, begin)) {
                return false;
            }
        }
        return true;
    }

  private:
    /// Bytes of one value of an external type, 0 for a type the format does not have.
    static std::uint64_t type_width(std::uint64_t type) {
        switch (type) {
        case 1: // byte
        case 2: // char
        case 7: // ubyte
            return 1;
        case 3: // short
        case 8: // ushort
            return 2;
        case 4: // int
        case 5: // float
        case 9: // uint
            return 4;
        case 6:  // double
        case 10: // int64
        case 11: // uint64
            return 8;
        default:
            return 0;
        }
    }

    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t k_ = 4; // after the magic number
    int version_;
};

} // namespace

bool classic_header_is_plausible(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 'C' || data[1] != 'D' || data[2] != 'F') return true;
    const int version = data[3];
    if (version != 1 && version != 2 && version != 5) return true;
    Reader r(data, size, version);
    std::uint64_t numrecs = 0;
    return r.count(numrecs) && r.dimensions() && r.attributes() && r.variables();
}

} // namespace zirmo::fuzz
