#include "town/png_pixels.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>

// The PNG decoder against Qt's own reader, over PNGs of every colour form written by Qt.
class TestPngPixels : public QObject {
    Q_OBJECT

    // A picture with every channel varying across it, alpha running from 0 to 255 when `alpha`.
    static QImage pattern(bool alpha)
    {
        QImage image(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(
                    x, y,
                    qRgba(x * 7, y * 11, (x * y) % 256, alpha ? (x * 23 + y * 5) % 256 : 255));
        if (alpha) {
            image.setPixel(0, 0, qRgba(200, 100, 50, 0));
            image.setPixel(1, 0, qRgba(200, 100, 50, 255));
        }
        return image;
    }

    static QByteArray png(const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            qFatal("cannot write a test PNG");
        return bytes;
    }

    static QImage decode(const QByteArray &bytes)
    {
        return PngPixels::decode(reinterpret_cast<const uchar *>(bytes.constData()),
                                 std::size_t(bytes.size()));
    }

private slots:
    void decodes_like_the_reader_in_the_fastest_format_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("rgba") << pattern(true) << true << 0;
        QTest::newRow("rgb") << pattern(false).convertToFormat(QImage::Format_RGB32) << false << 0;
        QTest::newRow("grey") << pattern(false).convertToFormat(QImage::Format_Grayscale8) << false
                              << 0;
        QImage palette =
            pattern(false).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QList<QRgb> colours = palette.colorTable();
        colours[0] = qRgba(10, 20, 30, 0);
        colours[1] = qRgba(250, 128, 3, 90);
        palette.setColorTable(colours);
        QTest::newRow("palette with transparent colours") << palette << true << 0;
        // Sixteen bits a channel come down to eight, rounded either way.
        QTest::newRow("16-bit rgba")
            << pattern(true).convertToFormat(QImage::Format_RGBA64) << true << 1;
    }

    // Would catch channels in the wrong order, a picture left unpremultiplied or premultiplied
    // twice, an opaque picture given an alpha channel, a colour form not expanded, or rows cut
    // short or out of step.
    void decodes_like_the_reader_in_the_fastest_format()
    {
        QFETCH(QImage, image);
        QFETCH(bool, transparent);
        QFETCH(int, tolerance);
        const QByteArray bytes = png(image);
        const QImage decoded = decode(bytes);
        QCOMPARE(decoded.size(), image.size());
        QCOMPARE(decoded.format(),
                 transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        QImage expected = QImage::fromData(bytes, "png").convertToFormat(decoded.format());
        if (tolerance == 0) {
            QCOMPARE(decoded, expected);
            return;
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = decoded.pixel(x, y), b = expected.pixel(x, y);
                for (int shift : {0, 8, 16, 24})
                    QVERIFY2(qAbs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) <= tolerance,
                             qPrintable(u"pixel %1,%2"_qs.arg(x).arg(y)));
            }
    }

    // Would catch a damaged or cut-short file given as a picture (with garbage rows), or a read
    // past the end of the bytes.
    void damaged_bytes_give_no_picture()
    {
        const QByteArray good = png(pattern(true));
        QVERIFY(!decode(good).isNull());
        const qsizetype pixels = good.indexOf("IDAT");
        QVERIFY(pixels > 0);
        QByteArray flipped = good;
        flipped[pixels + 20] = char(flipped[pixels + 20] ^ 0x40);
        const QList<QByteArray> damaged = {good.left(pixels + 30), good.left(good.size() - 12),
                                           flipped, QByteArray("not a picture at all"),
                                           QByteArray()};
        for (const QByteArray &bytes : damaged)
            QVERIFY(decode(bytes).isNull());
        QVERIFY(PngPixels::decode(nullptr, 100).isNull());
    }
};

QTEST_GUILESS_MAIN(TestPngPixels)
#include "tst_png_pixels.moc"
