/*
 * Tests the help feature. Topic decoding, search filtering and ordering, and the texts shown for
 * answers and tickets are checked as pure functions. Against a demo-site server, LinkTest cases
 * check refresh, falling back to saved topics offline, asking questions, filing tickets and the
 * server's request limit. Saved topics live in Prefs, so the offline checks depend on a successful
 * load earlier in the same test.
 */
#include "link/velk_help.h"

#include <QJsonArray>
#include <QJsonObject>

#include "link/link_fixture.h"
#include "support/async.h"
#include "utils/ordered_json.h"

namespace tovio {
namespace {

using test::await;
using test::LinkTest;

// A topic without an "id" gives an empty string, so such topics still count in comparisons.
QStringList ids(const QList<VelkTopic>& topics) {
    QStringList out;
    for (const VelkTopic& t : topics)
        out << t.value("id").toString();
    return out;
}

// Both {"topics":[...]} and a bare array are accepted, and non-object elements are dropped. Any
// other shape, bad JSON or empty text gives an empty list.
TEST(VelkHelpDecode, ObjectsOfEitherShape) {
    struct Case {
        const char* text;
        QStringList ids;
    };
    const Case cases[] = {
        {R"({"topics":[{"id":"a"},3,"x",{"id":"b"}]})", {"a", "b"}},
        {R"([{"id":"a"}])", {"a"}},
        {R"({"topics":[]})", {}},
        {R"({"other":[{"id":"a"}]})", {}},
        {R"({"topics":{"id":"a"}})", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(velkHelpDecode(c.text)), c.ids) << c.text;
    }
    EXPECT_FALSE(velkHelpBuiltIn().isEmpty());
}

// Each whitespace-separated word must appear, ignoring case, somewhere in the title, summary,
// tags, steps or purpose, and different words may match different fields. A blank query shows
// everything; "photo calls" finds nothing because no single topic has both.
TEST(VelkHelpShown, EveryWordAnywhereInAnyOrder) {
    const QList<VelkTopic> topics = velkHelpDecode(R"([
        {"id":"a","title":"Secret chats","summary":"Sealed on the device"},
        {"id":"b","title":"Calls","tags":["Video","voice"],"steps":["Open the chat"]},
        {"id":"c","title":"Status","purpose":"Share a photo for a day"}])");
    struct Case {
        const char* query;
        const char* openId;
        QStringList ids;
    };
    const Case cases[] = {
        {"", "", {"a", "b", "c"}},         {"   ", "", {"a", "b", "c"}},
        {"  DEVICE   secret ", "", {"a"}}, {"chat", "", {"a", "b"}},  // a title and a step
        {"video  OPEN", "", {"b"}},                                   // a tag and a step
        {"photo day", "", {"c"}},          {"photo calls", "", {}},
        {"", "c", {"c", "a", "b"}},  // the opened topic first
        {"chat", "b", {"b", "a"}},
    };
    // openId moves that topic to the front only among the topics that pass the filter: with "chat"
    // and "b", b comes before a and c stays out.
    for (const Case& c : cases) {
        EXPECT_EQ(ids(velkHelpShown(topics, c.query, c.openId)), c.ids) << c.query;
    }
}

// No response gives the offline text and 429 gives the rate-limit text. In an answer each "**" is
// removed and single stars stay, so "***phone**" becomes "*phone"; a source that is not an object,
// like 5, is dropped.
TEST(VelkHelpAnswers, MessagesOfAnswers) {
    EXPECT_EQ(velkAnswerOf(std::nullopt).answer,
              "No internet — showing the help saved on this device.");
    EXPECT_EQ(velkAnswerOf(QJsonObject{{"_status", 429}}).answer,
              "Too many requests — please try again later.");
    const VelkAnswer a =
        velkAnswerOf(QJsonObject{{"_status", 200},
                                 {"answer", "**Calls**: tap * the ***phone**"},
                                 {"sources", QJsonArray{QJsonObject{{"id", "x"}}, 5}}});
    EXPECT_EQ(a.answer, "Calls: tap * the *phone");
    EXPECT_EQ(a.sources.size(), 1);

    // An empty contact or a blank message yields a problem text; only a filled contact and message
    // pass.
    EXPECT_FALSE(velkTicketProblem("", "help").isEmpty());
    EXPECT_FALSE(velkTicketProblem("98", "  ").isEmpty());
    EXPECT_TRUE(velkTicketProblem("98", "help").isEmpty());
    // The ticket number comes from ticket_id. An answer with ok false and status 429 gives the
    // rate-limit text, while 500 or no answer at all gives the generic failure text.
    EXPECT_EQ(velkTicketResult(QJsonObject{{"ok", true}, {"ticket_id", 12}}),
              "Thank you — we will reply on your phone or email. Ticket no. 12");
    EXPECT_EQ(velkTicketResult(QJsonObject{{"ok", false}, {"_status", 429}}),
              "Too many requests — please try again later.");
    EXPECT_EQ(velkTicketResult(QJsonObject{{"_status", 500}}),
              "Could not send — please try again.");
    EXPECT_EQ(velkTicketResult(std::nullopt), "Could not send — please try again.");
}

// Before any fetch the saved list equals the built-in one. After one good load the server is
// stopped, and the failed refresh still leaves the fetched topics saved and questions answered
// with the offline text.
TEST_F(LinkTest, HelpLoadsAndWorksOfflineAfterOneLoad) {
    EXPECT_EQ(ids(velkHelpSaved()), ids(velkHelpBuiltIn()));  // nothing stored yet
    copyDemoSite();
    startServer();
    const auto fetched = await(velkHelpRefresh());
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(ids(*fetched).contains("password"));

    server.reset();
    goOffline();
    EXPECT_FALSE(await(velkHelpRefresh()));
    EXPECT_EQ(ids(velkHelpSaved()), ids(*fetched));
    EXPECT_EQ(await(velkHelpAsk("how do I call", "en")).answer.toStdString(),
              "No internet — showing the help saved on this device.");
}

// The server returns an empty topic list. The refresh reports failure, and the list already in
// "velk.help.topics" is not overwritten.
TEST_F(LinkTest, EmptyTopicsAnswerKeepsTheStoredTopics) {
    copyDemoSite();
    test::writeAll(site() + "/help/tovio.json", R"({"topics":[]})");
    startServer();
    prefs->setValue("velk.help.topics", R"([{"id":"kept"}])");
    EXPECT_FALSE(await(velkHelpRefresh()));
    EXPECT_EQ(ids(velkHelpSaved()), QStringList{"kept"});
}

TEST_F(LinkTest, QuestionsAndTicketsReachTheServer) {
    copyDemoSite();
    startServer();
    const VelkAnswer answer = await(velkHelpAsk("I forgot my password", "en"));
    EXPECT_TRUE(answer.answer.startsWith("Forgot your password: ")) << answer.answer.toStdString();
    EXPECT_FALSE(answer.answer.contains("**"));
    ASSERT_FALSE(answer.sources.isEmpty());
    EXPECT_EQ(answer.sources.first().value("id").toString(), "password");

    // A blank name and padded contact and message are still accepted. The second ticket gets a
    // different number, so each ticket is numbered by the server.
    const QString first = await(velkHelpTicket("  ", " asha@example.com ", " It hangs "));
    EXPECT_TRUE(first.startsWith("Thank you — we will reply on your phone or email. Ticket no. "))
        << first.toStdString();
    const QString second = await(velkHelpTicket("Asha", "98", "Again"));
    EXPECT_NE(first, second);
    // Refused by the server without a contact.
    const auto refused = await(
        velkHelpPost("ticket", OrderedJson{{"app", "tovio"}, {"contact", ""}, {"message", "x"}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("_status").toInt(), 400);
    EXPECT_EQ(velkTicketResult(refused), "Could not send — please try again.");
}

// Only the twelfth answer is checked, so the test holds for any server limit below twelve
// questions.
TEST_F(LinkTest, TooManyQuestionsAreTold) {
    copyDemoSite();
    startServer();
    QString last;
    for (int i = 0; i < 12; ++i) {
        last = await(velkHelpAsk("password", "en")).answer;
    }
    EXPECT_EQ(last, "Too many requests — please try again later.");
}

}  // namespace
}  // namespace tovio
