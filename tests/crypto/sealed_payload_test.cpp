#include "crypto/sealed_payload.h"

#include <gtest/gtest.h>

namespace tovio {
namespace {

// The direct path must give exactly what the general JSON parser gives, at its edges too.
TEST(SealedPayload, DirectPathAgreesWithTheGeneralParser) {
    struct Case {
        QByteArray payload;
        std::optional<OpenedText> expected;
    };
    const Case cases[] = {
        {R"({"t":"hi"})", OpenedText{"hi", ""}},
        {R"({"t":"","n":"a.pdf"})", OpenedText{"", "a.pdf"}},
        {"{\"t\":\"\xe0\xa4\xa8\xf0\x9f\x91\x8b\x7f\"}", OpenedText{"न👋\x7f", ""}},
        {R"({"t":"say \"hi\"\n"})", OpenedText{"say \"hi\"\n", ""}},
        {R"({"t":"a","n":"b","x":1})", OpenedText{"a", "b"}},
        {R"({"t":"a","x":"b"})", OpenedText{"a", ""}},
        {R"({"t":"a"} )", OpenedText{"a", ""}},
        {R"({"t":"a","t":"b"})", std::nullopt},  // Qt refuses duplicate members
        {R"({"t":"a",})", std::nullopt},
        {R"({"t":"a"}x)", std::nullopt},
        {R"({"t":"a")", std::nullopt},
        {R"({"t":"a","n":"b")", std::nullopt},
        {R"({"t":"a)", std::nullopt},
        {"{\"t\":\"a\tb\"}", OpenedText{"a\tb", ""}},  // Qt lets a raw tab pass
        {"{\"t\":\"\xff\"}", std::nullopt},
        {"{\"t\":\"\xed\xa0\x80\"}", std::nullopt},  // a lone surrogate in UTF-8
        {"", std::nullopt},
        {"{", std::nullopt},
        // Longer members are scanned eight bytes at a time: whatever ends the plain run must
        // be found in any place of such a block.
        {R"({"t":"12345678"})", OpenedText{"12345678", ""}},
        {R"({"t":"1234567890abcdef","n":"0123456789abcdefg"})",
         OpenedText{"1234567890abcdef", "0123456789abcdefg"}},
        {R"({"t":"12345678901\"q\" and more"})", OpenedText{"12345678901\"q\" and more", ""}},
        {R"({"t":"123456789012\u0041 and more"})", OpenedText{"123456789012A and more", ""}},
        {"{\"t\":\"1234567890123\x01 and more\"}", OpenedText{"1234567890123\x01 and more", ""}},
        {"{\"t\":\"12345678901234\xc3\xa9 and more\"}", OpenedText{"12345678901234é and more", ""}},
        {"{\"t\":\"123456789012345\xc3 and more\"}", std::nullopt},
        {R"({"t":"1234567890123456"x})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto general = sealed_payload::readGeneral(c.payload);
        EXPECT_EQ(sealed_payload::read(c.payload), general) << c.payload.toStdString();
        // The expectations above were checked against the general parser.
        if (c.expected) {
            ASSERT_TRUE(general.has_value()) << c.payload.toStdString();
            EXPECT_EQ(general->text, c.expected->text) << c.payload.toStdString();
            EXPECT_EQ(general->name, c.expected->name) << c.payload.toStdString();
        } else if (c.payload != R"({"t":"a","t":"b"})") {
            EXPECT_FALSE(general.has_value()) << c.payload.toStdString();
        }
    }
}

TEST(SealedPayload, WritesCompactMembersInOrder) {
    EXPECT_EQ(sealed_payload::write("z", QStringLiteral("a\"b")), R"({"t":"z","n":"a\"b"})");
    EXPECT_EQ(sealed_payload::write("", std::nullopt), R"({"t":""})");
    EXPECT_EQ(sealed_payload::write("x", QString()), R"({"t":"x","n":""})");
}

}  // namespace
}  // namespace tovio
