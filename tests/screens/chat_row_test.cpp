/*
 * Checks the chat list's row logic without a server. chatRow turns a chat, its typing entry and
 * the own username into preview text, a tick and a sender prefix. The other tests cover the
 * delegate's hover painting and how ChatListModel replaces rows and shows drafts. Chats are built
 * from JSON, so each case states only the fields it needs. The model tests connect to dataChanged
 * and modelReset to record exactly which rows setRows or refreshDrafts repaints, and they compare
 * rendered images or pixels to see the hover and the draft mark.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "screens/chat_list_model.h"
#include "screens/chat_row_delegate.h"
#include "ui/theme.h"

namespace tovio {
namespace {

// Parses a JSON literal into a Chat; malformed text gives an empty object, so a typo yields a
// default chat instead of an error.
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
    // Each case isolates one rule. Where a chat could match several, the expected text is the
    // earlier rule's, as with typing over a last message or an invite over a last message.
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
        // The own username decides whether ticks show. With read 5 and last id 5 the tick is read;
        // with read 4 and delivered 5 it is delivered; with no receipts it is sent. A group
        // message from another user gets a sender prefix instead.
        const ChatRow row = chatRow(chatFrom(c.chat), c.typing, QStringLiteral("asha"));
        EXPECT_EQ(row.preview, QString::fromUtf8(c.preview)) << c.name;
        EXPECT_EQ(row.tick, c.tick) << c.name;
        EXPECT_EQ(row.sender, QString::fromUtf8(c.sender)) << c.name;
    }
}

// A row under the pointer is painted lighter, unless it is the open chat's (already marked).
TEST(ChatRowDelegate, HoverLightsARowThatIsNotSelected) {
    Chat chat;
    chat.id = 7;
    chat.title = QStringLiteral("ravi");
    ChatListModel model;
    model.setRows({chatRow(chat, {}, QStringLiteral("asha"))});
    ChatRowDelegate delegate;
    // Renders row 0 onto a fresh image filled with the window colour, with only the hover state
    // varying, so any pixel difference comes from hover.
    const auto render = [&](bool hovered) {
        QImage image(400, ChatRowDelegate::kRowHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(currentTheme().window);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = hovered ? QStyle::State_MouseOver : QStyle::State_None;
        delegate.paint(&painter, option, model.index(0));
        return image;
    };
    EXPECT_NE(render(true), render(false));
    // Once this chat is the selected one, hover adds nothing to the painting.
    delegate.setSelected(chat.id);
    EXPECT_EQ(render(true), render(false));
}

TEST(ChatListModel, OnlyRowsThatChangedAreReplacedAndRepainted) {
    const auto rowsOf = [](const QStringList& previews) {
        QList<ChatRow> rows;
        for (int i = 0; i < previews.size(); ++i) {
            Chat chat;
            chat.id = i + 1;
            chat.title = QStringLiteral("chat %1").arg(i + 1);
            // Each chat's preview text comes from the list, so changing one string changes only
            // that row.
            chat.last = Preview{100 + i, QStringLiteral("ravi"), MessageKind::text, previews[i]};
            rows.append(chatRow(chat, {}, QStringLiteral("asha")));
        }
        return rows;
    };
    ChatListModel model;
    model.setRows(rowsOf({"a", "b", "c", "d", "e"}));
    for (int i = 0; i < model.rowCount(); ++i) {
        // Gives every row a layout cache, so the end of the test can tell which rows were
        // replaced.
        model.row(i).laid = std::make_shared<ChatRow::Laid>();  // as painting leaves them
    }
    QList<std::pair<int, int>> repainted;  // first and last row of each dataChanged
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         repainted.append({from.row(), to.row()});
                     });
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    struct Case {
        const char* what;
        QStringList previews;
        QList<std::pair<int, int>> repainted;  // first and last row of each dataChanged
    };
    // The cases run in sequence on the same model, and each is compared with the one before.
    // Adjacent changed rows repaint as one range, as rows 3 and 4 give a single dataChanged from 3
    // to 4.
    const Case cases[] = {
        {"nothing changed", {"a", "b", "c", "d", "e"}, {}},
        {"one row", {"a", "B", "c", "d", "e"}, {{1, 1}}},
        {"two runs", {"A", "B", "c", "D", "E"}, {{0, 0}, {3, 4}}},
        {"back to the same", {"A", "B", "c", "D", "E"}, {}},
    };
    for (const Case& c : cases) {
        repainted.clear();
        model.setRows(rowsOf(c.previews));
        EXPECT_EQ(repainted, c.repainted) << c.what;
        for (int i = 0; i < model.rowCount(); ++i) {
            EXPECT_EQ(model.row(i).preview, c.previews[i]) << c.what;
        }
    }
    // No case resets the whole model; every update comes through dataChanged.
    EXPECT_EQ(resets, 0);
    // Rows never changed keep what painting laid out; replaced rows are laid out afresh.
    EXPECT_NE(model.row(2).laid, nullptr);
    EXPECT_EQ(model.row(1).laid, nullptr);
}

// A chat's unsent text stands in its row after "Draft:", unless someone is typing there.
TEST(ChatListModel, DraftsStandInsteadOfThePreview) {
    // Draft 1 has a line break and extra spaces, which show as a single space in the row text.
    QHash<qint64, QString> drafts{{1, "see you\n  at noon"}, {2, "later"}};
    ChatListModel model;
    // The model asks this callback for each chat's draft by id; a missing id gives an empty
    // string, which counts as no draft.
    model.setDraftSource([&](qint64 id) { return drafts.value(id); });
    const auto rowFor = [](qint64 id, QStringList typing) {
        Chat chat;
        chat.id = id;
        chat.title = QStringLiteral("chat %1").arg(id);
        chat.last = Preview{10, QStringLiteral("asha"), MessageKind::text, QStringLiteral("hi")};
        return chatRow(chat, typing, QStringLiteral("asha"));
    };
    model.setRows({rowFor(1, {}), rowFor(2, {"ravi"}), rowFor(3, {})});
    struct Case {
        int row;
        bool drafted;
        const char* shown;
    };
    // Row 1 has a draft, but someone is typing there, so typing wins; row 2 has no draft.
    for (const Case& c : {Case{0, true, "chat 1, Draft: see you at noon"},
                          Case{1, false, "chat 2, typing…"}, Case{2, false, "chat 3, hi"}}) {
        EXPECT_EQ(model.row(c.row).showsDraft(), c.drafted) << c.row;
        EXPECT_EQ(model.index(c.row).data().toString(), QString::fromUtf8(c.shown)) << c.row;
    }

    // A changed draft repaints its row only.
    QList<int> repainted;
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { repainted.append(from.row()); });
    // Row 1 loses its draft and row 3 gains one, so rows 0 and 2 repaint; row 1 still shows typing
    // and does not repaint.
    drafts.remove(1);
    drafts.insert(3, "new");
    model.refreshDrafts();
    EXPECT_EQ(repainted, QList<int>({0, 2}));
    EXPECT_EQ(model.index(0).data().toString(), "chat 1, hi");
    EXPECT_EQ(model.index(2).data().toString(), "chat 3, Draft: new");

    // The mark is painted in its own colour.
    ChatRowDelegate delegate;
    QImage image(400, ChatRowDelegate::kRowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(currentTheme().window);
    QPainter painter(&image);
    delegate.paintRow(painter, image.rect(), model.row(2), false, QFont());
    painter.end();
    // Looks for any pixel exactly in the theme's draft colour, which shows the mark was painted in
    // it.
    const QRgb mark = currentTheme().draftMark.rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            found = image.pixel(x, y) == mark;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tovio
