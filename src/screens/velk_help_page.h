#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "link/velk_help.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace tovio {

class Spinner;

// The help topics a search shows, each closed (icon, title, two lines of summary) or opened
// (with its purpose, steps, how it works and tips). A card remembers its state per topic and
// per whether it is the topic asked to be opened.
class VelkTopicModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { openRole = Qt::UserRole + 1, topicRole, idRole };

    void setTopics(const QList<VelkTopic>& topics, const QString& openId);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void toggle(int row);
    const QList<VelkTopic>& topics() const { return topics_; }

  private:
    QString stateKey(const VelkTopic& topic) const;

    QList<VelkTopic> topics_;
    QString openId_;
    QHash<QString, bool> open_;
};

// The help center: asking a question, the topics with a search, contacting support.
class VelkHelpPage : public QWidget {
    Q_OBJECT

  public:
    explicit VelkHelpPage(QWidget* parent = nullptr);

    bool offline() const { return offline_; }
    bool asking() const { return asking_; }
    const QList<VelkTopic>& topics() const { return topics_; }
    VelkTopicModel* shown() const { return model_; }
    QListView* topicList() const { return list_; }
    QLineEdit* questionField() const { return question_; }
    QLineEdit* searchField() const { return search_; }

    // Shows the topic `id` opened and first, as a source chip does.
    void openTopic(const QString& id);

  private:
    struct Asked {
        QString question;
        std::optional<QString> answer;
        QList<VelkTopic> sources;
    };

    QCoro::Task<> load();
    QCoro::Task<> sendQuestion();
    QCoro::Task<> contact();
    void redrawTopics();
    void redrawAsked();

    QList<VelkTopic> topics_;
    bool offline_ = false;
    QString query_;
    QString openId_;
    QList<std::shared_ptr<Asked>> asked_;
    bool asking_ = false;

    QLineEdit* question_;
    QPushButton* ask_;
    Spinner* askSpinner_;
    QVBoxLayout* askedColumn_;
    QLabel* offlineLine_;
    QLineEdit* search_;
    VelkTopicModel* model_;
    QListView* list_;
};

}  // namespace tovio
