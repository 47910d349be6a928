// The media gallery over 1,000 photos: paging to the next picture once it has been made ready
// (decoded beside the current one), and the resident memory the gallery adds after every photo
// has been shown once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include "screens/gallery_pictures.h"
#include "screens/media_gallery.h"
#include "support/resident_memory.h"
#include "widgets/zoom_image_view.h"

namespace tovio {
namespace {

constexpr int kPhotos = 1000;
constexpr int kSources = 8;
constexpr QSize kWindow(1280, 800);
constexpr QSize kPhoto(4000, 3000);

using bench::residentKb;

// A few camera-sized JPEGs with detail in them (so that they do not compress to nothing).
const QList<QByteArray>& sources() {
    static const QList<QByteArray> made = [] {
        QList<QByteArray> list;
        for (int s = 0; s < kSources; ++s) {
            QImage picture(kPhoto, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    line[x] = qRgb((x * 7 + s * 31) & 255, (y * 5 + x / 3) & 255,
                                   ((x ^ y) + s * 17) & 255);
                }
            }
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            picture.save(&out, "JPEG", 85);
            list << bytes;
        }
        return list;
    }();
    return made;
}

QList<GalleryItem> photos() {
    QList<GalleryItem> items;
    for (int i = 0; i < kPhotos; ++i) {
        GalleryItem item;
        item.message.id = i + 1;
        item.message.kind = MessageKind::image;
        item.message.mediaUrl = QStringLiteral("/media/%1.jpg").arg(i);
        item.message.sender = QStringLiteral("asha");
        item.sender = QStringLiteral("Asha");
        items << item;
    }
    return items;
}

// Each file is its own copy, as a download would be.
QCoro::Task<QByteArray> fetchPhoto(GalleryItem item) {
    const QByteArray& source = sources()[int(item.message.id % kSources)];
    co_return QByteArray(source.constData(), source.size());
}

MediaGallery* openGallery() {
    auto* gallery = new MediaGallery(photos(), 0, false, {}, {}, fetchPhoto);
    gallery->resize(kWindow);
    gallery->show();
    return gallery;
}

void waitReady(MediaGallery* gallery, int index) {
    const qint64 id = gallery->items()[index].message.id;
    while (!gallery->pictures()->picture(id)) {
        QApplication::processEvents();
    }
}

void BM_PageToNextDecodedPicture(benchmark::State& state) {
    sources();
    MediaGallery* gallery = openGallery();
    QPixmap frame(kWindow);
    waitReady(gallery, 0);
    int next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        if (next == kPhotos) {
            gallery->go(0);
            next = 1;
        }
        waitReady(gallery, next);  // the neighbour the gallery made ready
        state.ResumeTiming();
        gallery->go(next);
        gallery->render(&frame);
        state.PauseTiming();
        ++next;
        QApplication::processEvents();  // the next neighbour starts loading
        state.ResumeTiming();
    }
    delete gallery;
}
BENCHMARK(BM_PageToNextDecodedPicture)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ResidentMemoryAfterEveryPhoto(benchmark::State& state) {
    sources();
    for (auto _ : state) {
        const long before = residentKb();
        MediaGallery* gallery = openGallery();
        for (int i = 0; i < kPhotos; ++i) {
            gallery->go(i);
            waitReady(gallery, i);
        }
        QApplication::processEvents();
        const long after = residentKb();
        state.counters["before_MiB"] = double(before) / 1024.0;
        state.counters["added_MiB"] = double(after - before) / 1024.0;
        delete gallery;
    }
}
BENCHMARK(BM_ResidentMemoryAfterEveryPhoto)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tovio
