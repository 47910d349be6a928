// Pure pieces of the server that decide what is accepted and how answers go out, and the
// answer a loopback client gets.
#include <gtest/gtest.h>
#include <zlib.h>

#include "compress.h"
#include "request.h"
#include "server_client.h"

namespace tovio::test {
namespace {

using tovio::server::acceptsGzip;
using tovio::server::gzipFast;
using tovio::server::jsonDepthWithin;
using tovio::server::loopbackAddress;

TEST(AnswerShape, WhoGetsGzip) {
    struct Case {
        const char* header;
        bool gzip;
    } cases[] = {
        {"", false},
        {"br", false},
        {"gzip", true},
        {"gzip, deflate, br", true},
        {"br, gzip;q=0.5", true},
        {"gzip;q=0", false},
        {"x-gzip", false},
        {"deflate, gzip ;q=1.0", true},
    };
    // A q value of 0 refuses gzip, x-gzip does not count as gzip, and space before ;q is
    // tolerated.
    for (const auto& c : cases)
        EXPECT_EQ(acceptsGzip(c.header), c.gzip) << c.header;
    for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(loopbackAddress(a)) << a;
    for (const char* a : {"10.0.0.1", "128.0.0.1", "::2", "1.127.0.0"})
        EXPECT_FALSE(loopbackAddress(a)) << a;
}

TEST(AnswerShape, GzipRoundTrip) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "{\"id\":" + std::to_string(i) + ",\"kind\":\"direct\"},";
    std::string packed = gzipFast(text);
    // 20000 nearly identical records must compress at least four to one.
    EXPECT_LT(packed.size(), text.size() / 4);
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper rather than a raw zlib stream.
    ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    // The buffer is larger than the original text, so one Z_FINISH call can write everything and
    // must report Z_STREAM_END; total_out then trims the spare bytes.
    std::string out(text.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(out, text);
}

TEST(AnswerShape, NestingDepth) {
    struct Case {
        std::string text;
        bool within;
    } cases[] = {
        {"{}", true},
        {std::string(32, '[') + std::string(32, ']'), true},
        {std::string(33, '[') + std::string(33, ']'), false},
        // Brackets inside texts do not count, escaped quotes do not end them.
        {"{\"a\":\"" + std::string(100, '[') + "\"}", true},
        {"{\"a\":\"\\\"" + std::string(100, '{') + "\"}", true},
        {"{\"a\":\"\\\\\"," + std::string(40, '[') + "}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonDepthWithin(c.text, 32), c.within) << c.text.substr(0, 60);
}

// A loopback client that asks for Brotli gets the answer plain, and the library does not
// compress it either.
using LoopbackAnswer = DemoTest;

TEST_F(LoopbackAnswer, IsNotCompressed) {
    httplib::Client http("127.0.0.1", server.port());
    // Turning off decompression keeps the raw body and headers, so a Content-Encoding header would
    // be seen rather than undone by the client.
    http.set_decompress(false);
    auto r = http.Get("/api/v1/chat/chats", {{"Cookie", "velk_session=" + tokenOf(asha)},
                                             {"Accept-Encoding", "br, gzip"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_FALSE(r->has_header("Content-Encoding"));
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    // The first byte must be a plain {, not the start of a compressed stream.
    EXPECT_EQ(r->body.front(), '{');
}

}  // namespace
}  // namespace tovio::test
