#include "screens/bubble_delegate.h"

#include <QApplication>
#include <QPainter>

#include "screens/message_list_model.h"
#include "ui/theme.h"
#include "widgets/image_cache.h"

namespace tovio {

namespace {

constexpr QRgb kGreen = 0xFF19F5A5;
constexpr QRgb kCyan = 0xFF3DD9FF;

const QFont& chipFont() {
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

}  // namespace

BubbleDelegate::BubbleDelegate(MessageListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {
    kept_.reserve(kKeptBubbles);
    pictures_.resize(kKeptBubbles);
    used_.reserve(kKeptBubbles);
}

QSize BubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(option);
    const int width = rowWidth();
    const MessageRow& row = model_->row(index.row());
    if (row.kind != MessageRow::Kind::bubble) {
        return QSize(width, kChipHeight);
    }
    auto it = sizes_.find(row.id);
    if (it != sizes_.end() && it->look == row.look && it->width == width && it->window == window_) {
        return QSize(width, it->height);
    }
    const Message* m = model_->message(index.row());
    if (!m || !inputs_) {
        return QSize(width, kChipHeight);
    }
    // A message never measured at this width gets a quick estimate (made exact later by
    // `refine` or when it is painted); a changed one is measured at once.
    const bool quick = it == sizes_.end() || it->width != width || it->window != window_;
    const int height = MessageBubble::measure(*m, inputs_(*m), width, window_, quick);
    ++measured_;
    sizes_.insert(row.id, Size{row.look, width, window_, height, !quick});
    return QSize(width, height);
}

bool BubbleDelegate::refine(int rows) {
    if (refineAt_ == -2 || !inputs_) {
        return false;
    }
    if (refineAt_ < 0 || refineAt_ >= model_->rowCount()) {
        refineAt_ = model_->rowCount() - 1;
    }
    bool changed = false;
    const int width = rowWidth();
    for (; refineAt_ >= 0 && rows > 0; --refineAt_) {
        const MessageRow& row = model_->row(refineAt_);
        if (row.kind != MessageRow::Kind::bubble) {
            continue;
        }
        auto it = sizes_.find(row.id);
        if (it == sizes_.end() || it->exact || it->look != row.look || it->width != width ||
            it->window != window_) {
            continue;
        }
        const Message* m = model_->message(refineAt_);
        if (!m) {
            continue;
        }
        const int height = MessageBubble::measure(*m, inputs_(*m), width, window_);
        changed = changed || height != it->height;
        it->height = height;
        it->exact = true;
        --rows;
    }
    if (refineAt_ < 0) {
        refineAt_ = -2;
    }
    return changed;
}

MessageBubble* BubbleDelegate::bubble(int row, int width) const {
    if (row < 0 || row >= model_->rowCount() || model_->row(row).kind != MessageRow::Kind::bubble ||
        !inputs_) {
        return nullptr;
    }
    const Message* m = model_->message(row);
    if (!m) {
        return nullptr;
    }
    const BubbleInput input = inputs_(*m);
    int slot = keptAt_.value(m->id, -1);
    if (slot < 0) {
        if (int(kept_.size()) < kKeptBubbles) {
            slot = int(kept_.size());
            kept_.push_back(std::make_unique<MessageBubble>());
            used_.push_back(0);
        } else {
            slot = int(std::min_element(used_.begin(), used_.end()) - used_.begin());
            if (keptAt_.value(kept_[slot]->id(), -1) == slot) {
                keptAt_.remove(kept_[slot]->id());
            }
        }
        keptAt_.insert(m->id, slot);
        kept_[slot]->setUp(*m, input, width, window_);
        ++laidOut_;
    } else {
        MessageBubble& b = *kept_[slot];
        if (b.laidOutSignature() != MessageBubble::signature(*m, input) ||
            b.laidOutWidth() != width || b.laidOutWindow() != window_) {
            b.setUp(*m, input, width, window_);
            ++laidOut_;
        }
    }
    used_[slot] = ++clock_;
    // What is painted is exact: correct the list's idea of the height when it was a guess.
    auto size = sizes_.find(m->id);
    if (size != sizes_.end() && size->width == width && size->window == window_ &&
        (!size->exact || size->height != kept_[slot]->height())) {
        corrected_ = corrected_ || size->height != kept_[slot]->height();
        size->height = kept_[slot]->height();
        size->exact = true;
    }
    return kept_[slot].get();
}

void BubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    paintRow(*painter, option.rect, index.row());
}

void BubbleDelegate::paintRow(QPainter& p, const QRect& rect, int rowIndex) const {
    const MessageRow& row = model_->row(rowIndex);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (row.kind == MessageRow::Kind::bubble) {
        MessageBubble* b = bubble(rowIndex, rowWidth());
        if (!b) {
            return;
        }
        const QImage* picture = nullptr;
        bool failed = false;
        if (b->wantsPicture()) {
            auto& images = ImageCache::instance();
            const QString& key = b->pictureKey();
            picture = images.find(key);
            failed = !picture && images.failed(key);
            if (!picture && !failed && needPicture_) {
                if (const Message* m = model_->message(rowIndex)) {
                    needPicture_(*m, key);
                }
            }
        }
        const auto selection = selectedId_ == b->id() ? selection_ : std::pair<int, int>{0, 0};
        // The bubble is painted into its picture once, and again only when what it shows
        // changes; scrolling then only copies pictures.
        Picture& kept = pictures_[size_t(keptAt_.value(b->id()))];
        const qint64 image = picture ? picture->cacheKey() : 0;
        if (kept.signature != b->laidOutSignature() || kept.image != image ||
            kept.failed != failed || kept.selection != selection || kept.ratio != ratio ||
            kept.pixmap.isNull()) {
            const QRect box = b->bounds();
            kept.pixmap = QPixmap(box.size() * ratio);
            kept.pixmap.setDevicePixelRatio(ratio);
            kept.pixmap.fill(Qt::transparent);
            QPainter painter(&kept.pixmap);
            b->paint(painter, -QPointF(box.topLeft()), picture, failed, selection);
            painter.end();
            kept.at = box.topLeft();
            kept.signature = b->laidOutSignature();
            kept.image = image;
            kept.failed = failed;
            kept.selection = selection;
            kept.ratio = ratio;
        }
        const int shift = swipeId_ == b->id() ? int(swipe_) : 0;
        p.drawPixmap(rect.topLeft() + kept.at + QPoint(shift, 0), kept.pixmap);
        return;
    }
    const HudTheme& theme = currentTheme();
    if (chipsWidth_ != rect.width() || chipsDark_ != theme.dark()) {
        chips_.clear();
        chipsWidth_ = rect.width();
        chipsDark_ = theme.dark();
    }
    const bool spinner = row.kind == MessageRow::Kind::top && loadingTop_;
    const QString& key = spinner ? QString() : row.text;
    auto it = chips_.find(key);
    if (it == chips_.end() || it->devicePixelRatio() != ratio) {
        QPixmap chip(QSize(rect.width(), kChipHeight) * ratio);
        chip.setDevicePixelRatio(ratio);
        chip.fill(Qt::transparent);
        QPainter painter(&chip);
        paintChip(painter, QRect(0, 0, rect.width(), kChipHeight), row.kind, spinner, row.text);
        painter.end();
        it = chips_.insert(key, chip);
    }
    p.drawPixmap(rect.topLeft(), *it);
}

void BubbleDelegate::paintChip(QPainter& p, const QRect& rect, MessageRow::Kind kind, bool spinner,
                               const QString& text) const {
    const HudTheme& theme = currentTheme();
    p.setRenderHint(QPainter::Antialiasing);
    if (spinner) {
        const QRectF arc(rect.center().x() - 9, rect.center().y() - 9, 18, 18);
        p.setPen(QPen(QColor::fromRgba(kGreen), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(arc, 90 * 16, -270 * 16);
        return;
    }
    const QColor tint = QColor::fromRgba(kind == MessageRow::Kind::system ? kCyan : kGreen);
    p.setFont(chipFont());
    const QFontMetricsF metrics(chipFont());
    const qreal maxWidth = rect.width() - 48;
    const bool wraps = metrics.horizontalAdvance(text) > maxWidth - 24;
    const qreal width = std::min(maxWidth, metrics.horizontalAdvance(text) + 24);
    const qreal height = wraps ? kChipHeight - 4 : 24;
    const QRectF chip(rect.center().x() - width / 2, rect.top() + (kChipHeight - height) / 2, width,
                      height);
    p.setPen(QPen(withOpacity(tint, 0.35), 1));
    p.setBrush(theme.dark() ? QColor(8, 16, 30, 220) : QColor(255, 255, 255, 230));
    p.drawRoundedRect(chip, height / 2, height / 2);
    p.setPen(tint);
    p.drawText(chip.adjusted(12, 0, -12, 0),
               Qt::AlignCenter | (wraps ? Qt::TextWordWrap : Qt::TextSingleLine), text);
}

}  // namespace tovio
