#include "screens/video_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "i18n/i18n.h"

namespace tovio {

struct VideoPage::Parts {};

VideoPage::VideoPage(const Message&, bool, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(t("Could not play here."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

VideoPage::~VideoPage() = default;

void VideoPage::setActive(bool active) {
    active_ = active;
}

QWidget* makeVideoPage(const Message& message, bool secret, std::function<void()> onTap) {
    auto* page = new VideoPage(message, secret);
    if (onTap) {
        QObject::connect(page, &VideoPage::tapped, page, std::move(onTap));
    }
    return page;
}

}  // namespace tovio
