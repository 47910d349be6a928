#include <gtest/gtest.h>

#include <QJsonDocument>

#include "screens/chat_list_model.h"

namespace tovio {
namespace {

Chat chatFrom(const char* json) {
    return Chat::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(ChatRowPreview, FirstRuleThatApplies) {
    struct Case {
        const char* name;
        const char* chat;
        QStringList typing;  // the store's typing entry for the chat
        const char* preview;
        std::optional<Tick> tick;
        const char* sender;
    };
    const Case cases[] = {
        {"typing in the chat",
         R"({"id":1,"typing":["ravi"],"last":{"id":5,"text":"hi"}})",
         {},
         "typing…",
         {},
         ""},
        {"typing from the store",
         R"({"id":1,"last":{"id":5,"text":"hi"}})",
         {"ravi"},
         "typing…",
         {},
         ""},
        {"invite beats the last message",
         R"({"id":1,"kind":"secret","secret":{"state":"pending"},"last":{"id":5,"text":"x"}})",
         {},
         "🔒 Secret chat invite — tap to accept",
         {},
         ""},
        {"accepted here, waiting for them",
         R"({"id":1,"kind":"secret","secret":{"state":"pending","my_device":"abc"}})",
         {},
         "🔒 Waiting for them to accept",
         {},
         ""},
        {"nothing yet", R"({"id":1})", {}, "Tap to start chatting", {}, ""},
        {"call event",
         R"({"id":1,"last":{"id":5,"kind":"system",)"
         R"("text":"{\"event\":\"call\",\"kind\":\"video\",\"state\":\"missed\"}"}})",
         {},
         "📵 Missed video call",
         {},
         ""},
        {"other event in a group",
         R"({"id":1,"kind":"group","last":{"id":5,"kind":"system","text":"{\"event\":\"left\"}"}})",
         {},
         "Group updated",
         {},
         ""},
        {"other event in a secret chat",
         R"({"id":1,"kind":"secret","secret":{"state":"active"},)"
         R"("last":{"id":5,"kind":"system","text":"not json"}})",
         {},
         "🔒 Secret chat",
         {},
         ""},
        {"own, read",
         R"({"id":1,"receipts":{"read":5,"delivered":5},)"
         R"("last":{"id":5,"sender":"asha","text":"hi"}})",
         {},
         "hi",
         Tick::read,
         ""},
        {"own, delivered",
         R"({"id":1,"receipts":{"read":4,"delivered":5},)"
         R"("last":{"id":5,"sender":"asha","text":"hi"}})",
         {},
         "hi",
         Tick::delivered,
         ""},
        {"own, sent",
         R"({"id":1,"last":{"id":5,"sender":"asha","text":"hi"}})",
         {},
         "hi",
         Tick::sent,
         ""},
        {"own, deleted: no ticks",
         R"({"id":1,"last":{"id":5,"sender":"asha","text":"hi","deleted":true}})",
         {},
         "🚫 This message was deleted",
         {},
         ""},
        {"others in a group",
         R"({"id":1,"kind":"group","last":{"id":5,"sender":"ravi","kind":"image","text":""}})",
         {},
         "📷 Photo",
         {},
         "ravi: "},
    };
    for (const auto& c : cases) {
        const ChatRow row = chatRow(chatFrom(c.chat), c.typing, QStringLiteral("asha"));
        EXPECT_EQ(row.preview, QString::fromUtf8(c.preview)) << c.name;
        EXPECT_EQ(row.tick, c.tick) << c.name;
        EXPECT_EQ(row.sender, QString::fromUtf8(c.sender)) << c.name;
    }
}

}  // namespace
}  // namespace tovio
