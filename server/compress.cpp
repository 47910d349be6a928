/*
 * Builds gzip answer bodies and decides when to send them. gzipFast deflates a whole buffer in one
 * call. loopbackAddress recognizes a local peer from the text form of its address. acceptsGzip
 * reads a client's Accept-Encoding list.
 */
#include "compress.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace tovio::server {

std::string gzipFast(std::string_view data) {
    z_stream z{};
    // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound is the largest output this input can produce, so the single Z_FINISH call below
    // always has room to end the stream. The string is then cut to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The stream is ended before the result is checked, so zlib's state is freed on failure too.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

bool loopbackAddress(const std::string& address) {
    // Matching is by text prefix: any 127.x.x.x address, the IPv6 loopback, and IPv4 loopback
    // mapped into IPv6.
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

bool acceptsGzip(const std::string& acceptEncoding) {
    size_t pos = 0;
    while (pos <= acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', pos);
        if (end == std::string::npos)
            end = acceptEncoding.size();
        std::string item = acceptEncoding.substr(pos, end - pos);
        size_t b = item.find_first_not_of(' ');
        item = b == std::string::npos ? std::string() : item.substr(b);
        // Items are trimmed only on the left, and the first item starting with gzip decides. For
        // example, " gzip;q=0.5" gives true, "gzip;q=0" gives false, and "gzipx" gives false.
        if (item.rfind("gzip", 0) == 0) {
            std::string rest = item.substr(4);
            rest.erase(0, rest.find_first_not_of(' '));
            if (rest.empty())
                return true;
            auto q = rest.find("q=");
            if (rest[0] == ';' && q != std::string::npos)
                return std::strtod(rest.c_str() + q + 2, nullptr) > 0;
            return rest[0] == ';';
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace tovio::server
