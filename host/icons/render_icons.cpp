// Build tool: draws the program's SVG icon at the sizes desktops look for.
// Usage: tovio_render_icons SVG OUT_DIR
// Writes OUT_DIR/hicolor/<n>x<n>/apps/<name>.png and OUT_DIR/tovio.ico (PNG images inside).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

// PNG sizes written into the hicolor tree.
constexpr int kPngSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
// Stops at 256 because an icon directory entry stores the width and height in one byte each, where
// 0 stands for 256.
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage draw(QSvgRenderer& svg, int size) {
    // A new QImage holds undefined pixels, so it is filled transparent before the SVG is drawn
    // over it.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Icon file fields are little-endian whatever the host byte order.
void append16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}
void append32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// An icon file of PNG images (read by Windows Vista and later).
QByteArray ico(QSvgRenderer& svg) {
    QList<QByteArray> images;
    for (const int size : kIcoSizes) {
        images << png(draw(svg, size));
    }
    QByteArray out;
    append16(out, 0);  // reserved
    append16(out, 1);  // icon
    append16(out, static_cast<quint16>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image; for 7 images the
    // first PNG begins at 6 + 16 * 7 = 118.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = kIcoSizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');
        append16(out, 1);   // planes
        append16(out, 32);  // bits per pixel
        // Each entry records its PNG's length, and the running offset adds that length to find
        // where the next image starts.
        append32(out, static_cast<quint32>(images[i].size()));
        append32(out, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    // Images are appended in the same order as their entries, which keeps the recorded offsets
    // right.
    for (const QByteArray& image : images) {
        out += image;
    }
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    // Creates the missing parent directories, such as hicolor/48x48/apps, before the file is
    // opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Success means the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    // Lets the tool run without a display while still honouring a platform that is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A QGuiApplication must exist before any painting, so it is created even before the arguments
    // are checked.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovio_render_icons SVG OUT_DIR\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QSvgRenderer svg(source);
    if (!svg.isValid()) {
        std::fprintf(stderr, "tovio_render_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    // For example, icons/tovio.svg gives the name tovio and the file hicolor/48x48/apps/tovio.png.
    const QString name = QFileInfo(source).completeBaseName();
    for (const int size : kPngSizes) {
        const QString path =
            out.filePath(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size).arg(name));
        if (!write(path, png(draw(svg, size)))) {
            std::fprintf(stderr, "tovio_render_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (!write(out.filePath(QStringLiteral("tovio.ico")), ico(svg))) {
        std::fprintf(stderr, "tovio_render_icons: cannot write the icon file\n");
        return 1;
    }
    return 0;
}
