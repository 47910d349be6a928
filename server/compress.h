#pragma once

#include <string>
#include <string_view>

namespace tovio::server {

// Answers are compressed at zlib's fastest level: a large chats page costs a few milliseconds
// instead of the hundreds the library's default Brotli quality takes. Loopback clients get
// them uncompressed, where the bytes cost less than the work.
std::string gzipFast(std::string_view data);
bool loopbackAddress(const std::string& address);
// Whether an Accept-Encoding header takes gzip (and does not rule it out with q=0).
bool acceptsGzip(const std::string& acceptEncoding);

}  // namespace tovio::server
