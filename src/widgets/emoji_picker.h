#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QLineEdit;
class QListView;
class QToolButton;

namespace tovio {

class EmojiCatalog;

// The emoji shown in the picker's grid, with their names as tool tips.
class EmojiGridModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;
    void setEmoji(QStringList emoji, QStringList names);
    const QStringList& emoji() const { return emoji_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QStringList emoji_;
    QStringList names_;
};

// One painted cell of the grid: the emoji, on a round box when hovered or current.
class EmojiCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Choosing an emoji: a search field (names and keywords in English and the interface language),
// the category tabs with the recently used emoji first, the skin tone, and a painted grid. The
// recent emoji and the tone are kept in the preferences.
class EmojiPicker : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRecentCategory = -1;
    static constexpr int kRecentMax = 32;

    // `catalog` null: the shared catalogue of the interface language.
    explicit EmojiPicker(QWidget* parent = nullptr,
                         std::shared_ptr<const EmojiCatalog> catalog = nullptr);
    ~EmojiPicker() override;

    // Whether there is a catalogue to pick from (else the control that opens it is hidden).
    static bool available();

    QLineEdit* searchField() const { return search_; }
    QListView* grid() const { return grid_; }
    // The category shown: kRecentCategory or a catalogue group.
    int category() const { return category_; }
    void setCategory(int category);
    int tone() const { return tone_; }
    void setTone(int tone);
    // What the grid shows, in order.
    QStringList shown() const { return model_->emoji(); }
    QStringList recent() const { return recent_; }

    // Chooses the emoji of the grid's row: it becomes the most recent and `picked` fires.
    void choose(int row);
    // Back to the start: no search, the recent emoji when there are some.
    void reset();
    void retranslate();

  signals:
    void picked(const QString& emoji);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refill();
    void saveRecent() const;

    std::shared_ptr<const EmojiCatalog> catalog_;
    QLineEdit* search_;
    QButtonGroup* tabs_;
    QButtonGroup* tones_;
    QListView* grid_;
    EmojiGridModel* model_;
    int category_ = kRecentCategory;
    int tone_ = 0;
    QStringList recent_;
};

}  // namespace tovio
