/*
 * Measures and paints the rows of a message list: bubble rows through MessageBubble objects, other
 * rows as centred chips or a loading spinner. Three caches work together. sizes_ keeps measured
 * heights per message id. A pool of at most kKeptBubbles laid-out bubbles is reused least recently
 * used first, through keptAt_ (id to slot) and used_ (use stamps). pictures_ holds one rendered
 * pixmap per pool slot, so scrolling copies pixels instead of repainting. Each entry records what
 * it was made from and is rebuilt when any of that differs. A theme change drops pictures and
 * chips but keeps heights. Find highlights are drawn over a bubble, never into its picture.
 */
#include "screens/bubble_delegate.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>

#include "screens/message_list_model.h"
#include "ui/theme.h"
#include "widgets/image_cache.h"

namespace tovio {

namespace {

// Built once, on first use, from the application font as it is at that moment.
const QFont& chipFont() {
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

// Whether `p` draws into pixels, where a kept picture of a bubble can stand in for it.
bool rastered(const QPainter& p) {
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster;
}

}  // namespace

BubbleDelegate::BubbleDelegate(MessageListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {
    // kept_ and used_ grow with the pool, while pictures_ has a slot for every possible pool index
    // from the start, so pictures_[slot] is valid for any slot bubble() hands out.
    kept_.reserve(kKeptBubbles);
    pictures_.resize(kKeptBubbles);
    used_.reserve(kKeptBubbles);
    // Pictures hold the colours they were painted in.
    connect(&themeChanges(), &Notifier::changed, this, [this] { forgetPictures(); });
}

// Emptying kept_, used_ and keptAt_ together keeps them in step, and the next bubble() call fills
// the slots again from 0.
void BubbleDelegate::forgetPictures() {
    for (auto& picture : pictures_) {
        picture.pixmap = QPixmap();
    }
    kept_.clear();
    used_.clear();
    keptAt_.clear();
    chips_.clear();
}

// A stored height is reused only when the row's look, the row width and window_ all match the
// values it was measured with. Rows that aren't bubbles, and bubbles whose message or inputs_ is
// missing, return kChipHeight without storing it, so they are measured properly once those become
// available.
int BubbleDelegate::rowHeight(int index) const {
    const MessageRow& row = model_->row(index);
    if (row.kind != MessageRow::Kind::bubble) {
        return kChipHeight;
    }
    const int width = rowWidth();
    auto it = sizes_.find(row.id);
    if (it != sizes_.end() && it->look == row.look && it->width == width && it->window == window_) {
        return it->height;
    }
    const Message* m = model_->message(index);
    if (!m || !inputs_) {
        return kChipHeight;
    }
    const int height = MessageBubble::measure(*m, inputs_(*m), width, window_);
    ++measured_;
    sizes_.insert(row.id, Size{row.look, width, window_, height});
    return height;
}

QSize BubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(option);
    return QSize(rowWidth(), rowHeight(index.row()));
}

// Finds the pool slot for a bubble row's message. A new id takes the next slot while the pool is
// below kKeptBubbles; after that it takes the slot with the smallest use stamp. For example, with
// stamps {7,3,9}, slot 1 is reused and its former id loses its mapping.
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
            // The old mapping is removed only while it still names this slot, so an id mapped to
            // another slot keeps its entry.
            if (keptAt_.value(kept_[slot]->id(), -1) == slot) {
                keptAt_.remove(kept_[slot]->id());
            }
        }
        keptAt_.insert(m->id, slot);
    }
    MessageBubble& b = *kept_[slot];
    // The bubble is laid out again only when the slot held another message, the message's
    // signature with its inputs changed, or the width or window differ.
    if (b.id() != m->id || b.laidOutSignature() != MessageBubble::signature(*m, input) ||
        b.laidOutWidth() != width || b.laidOutWindow() != window_) {
        b.setUp(*m, input, width, window_);
        ++laidOut_;
    }
    // clock_ grows on every call, so the slot used last has the largest stamp and is the last one
    // to be taken.
    used_[slot] = ++clock_;
    return &b;
}

void BubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // Selection and swipes are the view's; a row painted from outside it shows neither.
    paintRow(*painter, option.rect, index.row());
}

void BubbleDelegate::paintRow(QPainter& p, const QRect& rect, int rowIndex,
                              std::pair<int, int> selection, int shift) const {
    const MessageRow& row = model_->row(rowIndex);
    // Pictures and chips are rendered at the target's pixel ratio so they stay sharp; a painter
    // with no device counts as ratio 1.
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
            // A picture that is not loaded yet and not known to have failed is requested, and this
            // pass draws without it. When it arrives, its non-zero cacheKey no longer matches the
            // stored 0, which forces the kept picture to be rebuilt.
            if (!picture && !failed && needPicture_) {
                if (const Message* m = model_->message(rowIndex)) {
                    needPicture_(*m, key);
                }
            }
        }
        // Drawn onto anything but the screen's raster (a printer, a PDF, a recording of what is
        // drawn), the bubble draws itself: its text stays text.
        if (!rastered(p)) {
            b->paint(p, QPointF(rect.topLeft() + QPoint(shift, 0)), picture, failed, selection);
            paintFound(p, *b, rect.topLeft() + QPoint(shift, 0));
            return;
        }
        // The bubble is painted into its picture once, and again only when what it shows
        // changes; scrolling then only copies pictures.
        Picture& kept = pictures_[size_t(keptAt_.value(b->id()))];
        const qint64 image = picture ? picture->cacheKey() : 0;
        // Width and window are packed into a QSize only so they can be compared together.
        const QSize widths(b->laidOutWidth(), b->laidOutWindow());
        if (kept.id != b->id() || kept.signature != b->laidOutSignature() ||
            kept.widths != widths || kept.image != image || kept.failed != failed ||
            kept.selection != selection || kept.ratio != ratio || kept.pixmap.isNull()) {
            // Painting at minus the bounds' top-left puts that corner at the pixmap's origin, and
            // kept.at adds it back when the pixmap is drawn. For example, bounds at (40,4) of size
            // 300x80 at ratio 2 give a 600x160 pixmap drawn at rect.topLeft()+(40,4).
            const QRect box = b->bounds();
            kept.pixmap = QPixmap(box.size() * ratio);
            kept.pixmap.setDevicePixelRatio(ratio);
            kept.pixmap.fill(Qt::transparent);
            QPainter painter(&kept.pixmap);
            b->paint(painter, -QPointF(box.topLeft()), picture, failed, selection);
            painter.end();
            kept.at = box.topLeft();
            kept.id = b->id();
            kept.signature = b->laidOutSignature();
            kept.widths = widths;
            kept.image = image;
            kept.failed = failed;
            kept.selection = selection;
            kept.ratio = ratio;
        }
        p.drawPixmap(rect.topLeft() + kept.at + QPoint(shift, 0), kept.pixmap);
        paintFound(p, *b, rect.topLeft() + QPoint(shift, 0));
        return;
    }
    // Each chip pixmap spans the full row width, so a new width makes every cached chip stale.
    if (chipsWidth_ != rect.width()) {
        chips_.clear();
        chipsWidth_ = rect.width();
    }
    const bool spinner = row.kind == MessageRow::Kind::top && loadingTop_;
    if (!rastered(p)) {
        paintChip(p, QRect(rect.left(), rect.top(), rect.width(), kChipHeight), row.kind, spinner,
                  row.text);
        return;
    }
    // All spinners share the empty key because the spinner does not depend on the row's text.
    const QString& key = spinner ? QString() : row.text;
    auto it = chips_.find(key);
    // A chip cached at another pixel ratio is replaced under the same key.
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

void BubbleDelegate::setFound(const QString& text, qint64 current) {
    found_ = text;
    foundCurrent_ = current;
}

// Matching ignores case, and matches never overlap because each search resumes at the end of the
// previous match. For example, "aa" in "aaaa" gives [0,2) and [2,4).
QList<std::pair<int, int>> BubbleDelegate::foundIn(const QString& text) const {
    QList<std::pair<int, int>> ranges;
    if (found_.isEmpty()) {
        return ranges;
    }
    for (qsizetype at = text.indexOf(found_, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(found_, at + found_.size(), Qt::CaseInsensitive)) {
        ranges.append({int(at), int(at + found_.size())});
    }
    return ranges;
}

void BubbleDelegate::paintFound(QPainter& p, const MessageBubble& b, QPoint origin) const {
    if (found_.isEmpty() || !b.hasText()) {
        return;
    }
    const auto ranges = foundIn(b.text().text());
    if (ranges.isEmpty()) {
        return;
    }
    const HudTheme& theme = currentTheme();
    // Only the message whose id is foundCurrent_ gets the current-match colour.
    const QColor& fill = b.id() == foundCurrent_ ? theme.findCurrent : theme.findMatch;
    const QPointF at = QPointF(origin) + b.textOrigin();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& [start, end] : ranges) {
        for (const QRectF& box : b.text().rangeRects(start, end)) {
            p.drawRoundedRect(box.translated(at), 3, 3);
        }
    }
    p.restore();
}

void BubbleDelegate::paintChip(QPainter& p, const QRect& rect, MessageRow::Kind kind, bool spinner,
                               const QString& text) const {
    const HudTheme& theme = currentTheme();
    p.setRenderHint(QPainter::Antialiasing);
    if (spinner) {
        // Qt angles are in sixteenths of a degree, so this draws three quarters of an 18-pixel
        // circle, starting at the top and running clockwise.
        const QRectF arc(rect.center().x() - 9, rect.center().y() - 9, 18, 18);
        p.setPen(QPen(theme.brand, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(arc, 90 * 16, -270 * 16);
        return;
    }
    const QColor tint = kind == MessageRow::Kind::system ? theme.secondary : theme.brand;
    p.setFont(chipFont());
    const QFontMetricsF metrics(chipFont());
    // The chip keeps 24 pixels clear on each side of the row, and its text has 12 pixels of
    // padding at each end. Text wider than the room left wraps, and the chip then takes nearly the
    // full row height. For example, a 400-pixel row gives maxWidth 352, so text wider than 328
    // wraps.
    const qreal maxWidth = rect.width() - 48;
    const bool wraps = metrics.horizontalAdvance(text) > maxWidth - 24;
    const qreal width = std::min(maxWidth, metrics.horizontalAdvance(text) + 24);
    const qreal height = wraps ? kChipHeight - 4 : 24;
    const QRectF chip(rect.center().x() - width / 2, rect.top() + (kChipHeight - height) / 2, width,
                      height);
    p.setPen(QPen(withOpacity(tint, 0.35), 1));
    p.setBrush(theme.dayChip);
    // A radius of half the height gives the chip fully rounded ends.
    p.drawRoundedRect(chip, height / 2, height / 2);
    p.setPen(tint);
    p.drawText(chip.adjusted(12, 0, -12, 0),
               Qt::AlignCenter | (wraps ? Qt::TextWordWrap : Qt::TextSingleLine), text);
}

}  // namespace tovio
