#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "api/models.h"

class QListView;
class QStackedLayout;

namespace tovio {

class StatusListModel;

// The "Status" tab: one's own updates, then the others' (not yet seen first, each section in
// the server's order). A tap opens the viewer; one's own row also starts posting. The lists are
// the server's: they load once when the tab is first shown and again after every viewer closes,
// after every post, and on F5.
class StatusScreen : public QWidget {
    Q_OBJECT

  public:
    explicit StatusScreen(QWidget* parent = nullptr);

    const std::optional<StatusGroup>& mine() const { return mine_; }
    const QList<StatusGroup>& others() const { return others_; }
    const QStringList& colours() const { return colours_; }
    bool loading() const { return loading_; }
    QListView* list() const { return list_; }
    StatusListModel* model() const { return model_; }

    // (Re)loads the lists; failures show the server's error and keep what was shown.
    QCoro::Task<> reload();
    // Opens the viewer on `group`, waits until it closes and reloads.
    QCoro::Task<> view(StatusGroup group, bool mine = false);
    // The posting flow: text or a photo or video.
    QCoro::Task<> add();
    // What a tap on row `index` of the list does (`pos` in the list's viewport).
    void tapRow(int index, const QPoint& pos = {});

  signals:
    // After every load, successful or not.
    void loaded();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<> load();
    QCoro::Task<> postMedia(UploadFile file);
    void showRows();

    std::optional<StatusGroup> mine_;
    QList<StatusGroup> others_;
    QStringList colours_;
    bool loading_ = true;
    bool posting_ = false;
    bool started_ = false;

    QStackedLayout* body_ = nullptr;
    QListView* list_ = nullptr;
    StatusListModel* model_ = nullptr;
};

}  // namespace tovio
