#include "town/picture_store.h"
#include "town/town_art.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The store of decoded pictures over real PNG files and a real store folder.
class TestPictureStore : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { PictureStore::close(); }

    // Would catch a kept picture that comes back with other pixels, one used for a PNG that has
    // changed since, a damaged entry taken as a picture, or a store that grows without bound.
    void a_kept_picture_maps_back_only_for_the_same_png()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(u"scene.png"_qs);
        QVERIFY(picture(QColor(10, 120, 200, 180)).save(png));
        const QImage decoded = TownArt::decode(png);

        // Closed: nothing is kept or found.
        PictureStore::keep(png, decoded);
        QVERIFY(PictureStore::load(png).isNull());

        const QString store = dir.filePath(u"store"_qs);
        PictureStore::open(store);
        QVERIFY(PictureStore::load(png).isNull());
        PictureStore::keep(png, decoded);
        const QImage kept = PictureStore::load(png);
        QCOMPARE(kept, decoded);
        QCOMPARE(kept.format(), decoded.format());

        // Another picture under the same name is a new entry.
        QVERIFY(picture(QColor(200, 20, 20)).save(png));
        QVERIFY(PictureStore::load(png).isNull());
        QVERIFY(picture(QColor(10, 120, 200, 180)).save(png));
        QCOMPARE(PictureStore::load(png), decoded);

        // A cut-short entry is no picture.
        const QStringList entries = QDir(store).entryList({u"*.pixels"_qs}, QDir::Files);
        QCOMPARE(entries.size(), 1);
        QFile entry(QDir(store).filePath(entries.first()));
        QVERIFY(entry.resize(entry.size() - 4));
        QVERIFY(PictureStore::load(png).isNull());

        // The store keeps only its newest entries.
        for (int i = 0; i < 70; ++i) {
            const QString other = dir.filePath(u"other%1.png"_qs.arg(i));
            QVERIFY(picture(QColor(i * 3, 0, 0)).save(other));
            PictureStore::keep(other, TownArt::decode(other));
        }
        QCOMPARE(QDir(store).entryList({u"*.pixels"_qs}, QDir::Files).size(), 64);
    }

    // A FIFO where the store or the picture should be never holds the caller in its open (the
    // main thread waits on the store at start): it is simply no picture.
    void a_special_file_is_no_picture_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("entry is a FIFO") << u"entry"_qs;
        QTest::newRow("entry links to a FIFO") << u"entry link"_qs;
        QTest::newRow("picture is a FIFO") << u"picture"_qs;
    }
    void a_special_file_is_no_picture()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString png = dir.filePath(u"scene.png"_qs);
        const QString fifo = dir.filePath(u"pipe"_qs);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(picture(Qt::red).save(png));
        PictureStore::open(dir.filePath(u"store"_qs));
        PictureStore::keep(png, TownArt::decode(png));
        const QStringList entries =
            QDir(dir.filePath(u"store"_qs)).entryList({u"*.pixels"_qs}, QDir::Files);
        QCOMPARE(entries.size(), 1);
        const QString entry = dir.filePath(u"store/"_qs + entries.first());
        QVERIFY(QFile::remove(where == u"picture" ? png : entry));
        if (where == u"entry link")
            QVERIFY(QFile::link(fifo, entry));
        else
            QVERIFY(QFile::rename(fifo, where == u"picture" ? png : entry));

        auto loading = std::async(std::launch::async, [&] { return PictureStore::load(png); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go before failing.
            const int fd = ::open(QFile::encodeName(where == u"picture" ? png : fifo).constData(),
                                  O_WRONLY | O_NONBLOCK);
            loading.wait();
            ::close(fd);
            QFAIL("the load waited on a FIFO");
        }
        QVERIFY(loading.get().isNull());
    }

private:
    static QImage picture(const QColor &color)
    {
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.fillRect(8, 8, 40, 30, color);
        return image;
    }
};

QTEST_GUILESS_MAIN(TestPictureStore)
#include "tst_picture_store.moc"
