#include "town/town_art.h"

#include "platform/early_work.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>

namespace {

// Pictures written into a temporary art folder, as the generator lays them out.
struct ArtFolder {
    QTemporaryDir dir;
    ArtFolder()
    {
        QDir(dir.path()).mkpath(QStringLiteral("environments"));
        for (int i = 0; i < 4; ++i) {
            QImage picture(320, 180, QImage::Format_RGB32);
            QPainter p(&picture);
            QLinearGradient g(0, 0, 320, 180);
            g.setColorAt(0, QColor::fromHsv(40 * i, 200, 220));
            g.setColorAt(1, QColor::fromHsv(40 * i + 120, 160, 90));
            p.fillRect(picture.rect(), g);
            p.end();
            picture.save(scene(i));
        }
    }
    QString root() const { return dir.path(); }
    QString scene(int i) const
    {
        return dir.filePath(QStringLiteral("environments/scene%1.png").arg(i));
    }
};

} // namespace

class TestTownArt : public QObject {
    Q_OBJECT

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Catches a table rejected whole for one bad entry, or a bad entry let through (which would
    // draw a zero-sized or garbage frame).
    void region_tables_keep_only_sound_entries()
    {
        const auto avatars = TownArt::parse_avatar_regions(R"({
            "3": {"0_idle": [0, 0, 180, 360], "0_0": [0, 0, 0, 360], "0_1": [1, 2, 3],
                  "1_idle": ["a", 0, 1, 1], "2_idle": [10, 20, 30, 40]},
            "40": {"0_idle": [0, 0, 1, 1]}, "-1": {}, "x": {}, "7": [1, 2, 3, 4]
        })");
        QCOMPARE(avatars.keys(), QList<int>{3});
        QCOMPARE(avatars[3].size(), 2);
        QCOMPARE(avatars[3]["2_idle"], QRect(10, 20, 30, 40));
        QVERIFY(TownArt::parse_avatar_regions("[1, 2]").isEmpty());
        QVERIFY(TownArt::parse_avatar_regions("not json").isEmpty());

        const auto characters =
            TownArt::parse_character_regions(R"({"3_0_idle": [0, 0, 180, 360], "2_0_0": null})");
        QCOMPARE(characters.size(), 1);
        QVERIFY(TownArt::parse_character_regions("[]").isEmpty());
    }

    void avatar_file_names()
    {
        QCOMPARE(TownArt::avatar_file(7), QStringLiteral("avatar-07.png"));
        QCOMPARE(TownArt::avatar_file(22), QStringLiteral("avatar-22-v3.png"));
        QCOMPARE(TownArt::avatar_file(29), QStringLiteral("avatar-29-v3.png"));
        QCOMPARE(TownArt::avatar_file(30), QStringLiteral("avatar-30.png"));
    }

    // Catches frames cut outside their image, pictures retried on every frame after failing,
    // and the bus not found under either folder.
    void images_load_once_and_frames_stay_inside_them()
    {
        QTemporaryDir dir;
        QImage sheet(40, 80, QImage::Format_ARGB32);
        sheet.fill(Qt::red);
        QVERIFY(QDir().mkpath(dir.filePath("avatars")));
        QVERIFY(sheet.save(dir.filePath("avatars/avatar-05.png")));
        write(dir.filePath("avatars/regions.json"),
              R"({"5": {"0_idle": [20, 40, 100, 100], "1_idle": [0, 0, 20, 40]}})");
        QVERIFY(QDir().mkpath(dir.filePath("environments")));
        QVERIFY(sheet.save(dir.filePath("environments/bus-uk.png")));

        TownArt art;
        QVERIFY(art.avatar_image(5).isNull()); // nothing before load
        art.load(dir.path());
        QCOMPARE(art.avatar_frame(5, "1_idle").size(), QSize(20, 40));
        QCOMPARE(art.avatar_frame(5, "0_idle").size(), QSize(20, 40)); // clipped to the image
        QVERIFY(art.avatar_frame(5, "3_idle").isNull());
        QVERIFY(art.avatar_frame(6, "0_idle").isNull());
        QCOMPARE(art.bus().size(), QSize(40, 80));

        // A picture that failed is not read again, even once it appears.
        QVERIFY(art.scene("street").isNull());
        QVERIFY(sheet.save(dir.filePath("environments/street.png")));
        QVERIFY(art.scene("street").isNull());
    }

    void figure_sheets_fit_the_tallest_figure_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        QTest::newRow("1920 x 1080") << 172 * 1.2 << 21 / 36.0;
        QTest::newRow("a frame's own height") << 360.0 << 1.0;
        QTest::newRow("taller than the image") << 800.0 << 1.0;
        QTest::newRow("tiny window") << 1.0 << 1 / 36.0;
    }

    // Catches sheets made smaller than the figures drawn from them (blurred), or at a scale
    // whose frame edges fall between pixels.
    void figure_sheets_fit_the_tallest_figure()
    {
        QFETCH(double, height);
        QFETCH(double, scale);
        QCOMPARE(TownArt::figure_scale(height), scale);
        QVERIFY(TownArt::figure_scale(height) * 360 >= std::min(height, 360.0));
    }

    // Catches a room of forty players wearing forty avatars whose pictures push each other out
    // (the frames then decode sheets all the time): every figure sheet is made once on the
    // worker, and all forty stay; a new window size makes them again at its scale. Also catches
    // sheets that outlive the district that showed them.
    void forty_avatars_keep_their_figure_sheets()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("avatars")));
        QImage sheet(360, 720, QImage::Format_ARGB32);
        sheet.fill(Qt::blue);
        QByteArray regions = "{";
        for (int id = 0; id < 40; ++id) {
            QVERIFY(sheet.save(dir.filePath("avatars/" + TownArt::avatar_file(id))));
            regions += QStringLiteral("%1\"%2\": {\"0_idle\": [0, 0, 180, 360]}")
                           .arg(id ? "," : "")
                           .arg(id)
                           .toUtf8();
        }
        write(dir.filePath("avatars/regions.json"), regions + "}");
        TownArt art;
        art.load(dir.path());
        art.prefetch_figure(0);
        QVERIFY(!art.busy()); // no scale known yet: nothing is made for nothing
        art.set_figure_scale(TownArt::figure_scale(172 * 1.2));
        for (int id = 0; id < 40; ++id)
            art.prefetch_figure(id);
        QTRY_VERIFY(!art.busy());
        for (int id = 0; id < 40; ++id)
            QCOMPARE(art.figure_sheet(id, false).size(), QSize(210, 420));
        QVERIFY(!art.busy()); // none of them was made again

        art.set_figure_scale(1.0);
        QVERIFY(art.figure_sheet(3, false).isNull()); // on its way, not waited for
        QTRY_VERIFY(!art.busy());
        QCOMPARE(art.figure_sheet(3, false).size(), QSize(360, 720));
        QCOMPARE(art.figure_sheet(4, true).size(), QSize(360, 720)); // made now when waited for

        // A new district lets go of the sheets of avatars it does not show, and only of those.
        art.keep_only({art.avatar_path(3)});
        QCOMPARE(art.figure_sheet(3, false).size(), QSize(360, 720));
        QVERIFY(art.figure_sheet(4, false).isNull()); // let go: made again
        QTRY_VERIFY(!art.busy());
        QCOMPARE(art.figure_sheet(4, false).size(), QSize(360, 720));
    }

    // Catches a picture decoded at start-up that the town decodes a second time, or never
    // takes: the town's prefetch starts no job of its own, and the picture drawn is the one
    // decoded early, whether it was still being decoded or done already.
    void pictures_decoded_early_are_taken_not_decoded_again()
    {
        ArtFolder folder;
        TownArt::decode_early({folder.scene(0), folder.scene(1)});
        TownArt art;
        art.load(folder.root());
        QCOMPARE(art.scene(QStringLiteral("scene0")), TownArt::decode(folder.scene(0)));
        QTest::qWait(50);
        art.prefetch(folder.scene(1));
        QVERIFY(!art.busy());
        QVERIFY(art.cached(folder.scene(1)));
        QCOMPARE(art.scene(QStringLiteral("scene1")), TownArt::decode(folder.scene(1)));
        // Taken once: a second town decodes for itself.
        TownArt other;
        other.load(folder.root());
        other.prefetch(folder.scene(0));
        QVERIFY(other.busy());
        QTRY_VERIFY(!other.busy());
        // The first street's list names the district's background, the avatar and, in the
        // first district, the four keepers standing in the street.
        const QStringList first = TownArt::first_street(1, 3, folder.root());
        QVERIFY(first.contains(folder.root() + u"/avatars/"_qs + TownArt::avatar_file(3)));
        QVERIFY(first.contains(folder.root() + u"/characters/"_qs +
                               TownArt::keeper_file(u"market"_qs)));
        QCOMPARE(first.size(), 6);
        QCOMPARE(TownArt::first_street(2, 3, folder.root()).size(), 2);
    }

    // Catches a town that waits for the start-up thread when that thread is busy with
    // something else: a picture still queued there is decoded by the thread that wants it.
    void an_early_picture_still_queued_is_decoded_where_it_is_wanted()
    {
        ArtFolder folder;
        auto release = std::make_shared<std::promise<void>>();
        auto timed_out = std::make_shared<std::atomic<bool>>(false);
        EarlyWork::start(
            [gate = release->get_future().share(), timed_out] {
                *timed_out = gate.wait_for(std::chrono::seconds(10)) == std::future_status::timeout;
            },
            100);
        TownArt::decode_early({folder.scene(2), folder.scene(3)});
        TownArt art;
        art.load(folder.root());
        QCOMPARE(art.scene(QStringLiteral("scene2")), TownArt::decode(folder.scene(2)));
        release->set_value();
        QVERIFY2(!*timed_out, "the picture waited for the busy start-up thread");
        QCOMPARE(art.scene(QStringLiteral("scene3")), TownArt::decode(folder.scene(3)));
    }

    // Catches background work that never lands, lands in another cache entry than the one the
    // painter reads, or forgets to tell the town: after it, the picture is there without any
    // decoding on the main thread, and on_ready has been called once per result wanted soon.
    void pictures_decoded_in_the_background_land_in_the_cache()
    {
        ArtFolder folder;
        TownArt art;
        art.load(folder.root());
        int ready = 0;
        art.on_ready = [&] { ++ready; };
        art.prefetch(folder.scene(0));
        art.prefetch(folder.scene(0)); // under way already: no second job
        art.prefetch_scaled(folder.scene(1), QSize(400, 225));
        // Made ahead of need: it lands like the others, but asks for no frame.
        art.prefetch(folder.scene(2), TownArt::AHEAD);
        QVERIFY(art.busy());
        QTRY_VERIFY(!art.busy());
        QCOMPARE(ready, 2);
        QCOMPARE(art.generation(), 3);
        QVERIFY(art.cached(folder.scene(2)));
        QVERIFY(art.cached(folder.scene(0)));
        QCOMPARE(art.scene(QStringLiteral("scene0")), TownArt::decode(folder.scene(0)));
        // The worker scales exactly as the main thread would, so a picture made ahead never
        // differs from one made late.
        QCOMPARE(art.scaled(folder.scene(1), QSize(400, 225)),
                 TownArt::scale(TownArt::decode(folder.scene(1)), QSize(400, 225)));
        QVERIFY(art.scaled(folder.scene(1), QSize(401, 225)).isNull());
        // A picture already of the size asked for is its own scaled copy.
        QCOMPARE(art.scaled(folder.scene(0), QSize(320, 180)), art.scene(QStringLiteral("scene0")));
    }

    // Catches pictures of the real size (large enough for Qt to spread a scale over its pool)
    // that come out otherwise on the workers than on the main thread, or workers that wait on
    // each other for good when both scale at once.
    void full_size_pictures_scale_alike_on_both_workers()
    {
        ArtFolder folder;
        const QString big = folder.dir.filePath(QStringLiteral("environments/big.png"));
        QImage picture(1600, 900, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 1600, 900);
        g.setColorAt(0, QColor(0x6f, 0x93, 0x5e));
        g.setColorAt(1, QColor(0xd9, 0xcb, 0xae));
        p.fillRect(picture.rect(), g);
        p.end();
        QVERIFY(picture.save(big));
        TownArt art;
        art.load(folder.root());
        const QSize larger(1920, 1080), smaller(1366, 768);
        art.prefetch_scaled(big, larger, TownArt::NOW);
        art.prefetch_scaled(big, smaller, TownArt::AHEAD);
        const QImage decoded = TownArt::decode(big);
        const QImage here = TownArt::scale(decoded, larger);
        QTRY_VERIFY_WITH_TIMEOUT(!art.busy(), 10000);
        QCOMPARE(art.scaled(big, larger), here);
        QCOMPARE(art.scaled(big, smaller), TownArt::scale(decoded, smaller));
    }

    // Catches a picture kept twice (whole beside its scaled copy or its part), a part cut from
    // the wrong place, or a district change that keeps what the new district does not show.
    void pictures_are_kept_once_and_only_while_wanted()
    {
        ArtFolder folder;
        TownArt art;
        art.load(folder.root());
        const QRectF share(0, 0.18, 0.88, 0.5);
        art.prefetch(folder.scene(0));
        art.prefetch_scaled(folder.scene(1), QSize(400, 225));
        art.prefetch_part(folder.scene(2), share);
        QTRY_VERIFY(!art.busy());
        QVERIFY(art.cached(folder.scene(0)));
        QVERIFY(!art.cached(folder.scene(1)));
        QVERIFY(!art.cached(folder.scene(2)));

        const QImage whole = TownArt::decode(folder.scene(2));
        QSize size;
        const QImage part = art.part(folder.scene(2), share, &size);
        QCOMPARE(size, whole.size());
        const QRect at(part.offset(), part.size());
        QVERIFY(at.contains(QRect(0, 33, 282, 90)));
        QVERIFY(at.width() < whole.width() && at.height() < whole.height());
        QCOMPARE(part, whole.copy(at));
        // Not made ahead, a part is made when asked for, the same.
        QSize again;
        QCOMPARE(art.part(folder.scene(3), share, &again),
                 TownArt::decode(folder.scene(3)).copy(QRect(part.offset(), part.size())));
        QCOMPARE(again, size);
        QVERIFY(!art.cached(folder.scene(3)));
        QVERIFY(
            art.part(folder.dir.filePath(QStringLiteral("environments/none.png")), share, &again)
                .isNull());

        art.keep_only({folder.scene(1)});
        QVERIFY(!art.cached(folder.scene(0)));
        QVERIFY(art.scaled(folder.scene(0), QSize(320, 180)).isNull());
        QVERIFY(!art.scaled(folder.scene(1), QSize(400, 225)).isNull());
        const int before = art.generation();
        art.prefetch_part(folder.scene(2), share); // dropped: made again
        QTRY_COMPARE(art.generation(), before + 1);
    }

    // Catches a picture needed at once that waits behind the whole queue, is decoded twice into
    // the cache, or comes back wrong: asked for while queued or being decoded, it is given at
    // once and right, and the job's late result changes nothing.
    void a_picture_needed_now_is_taken_from_the_queue()
    {
        ArtFolder folder;
        TownArt art;
        art.load(folder.root());
        for (int i = 0; i < 4; ++i)
            art.prefetch(folder.scene(i), TownArt::AHEAD);
        for (int i = 3; i >= 0; --i)
            QCOMPARE(art.scene(QStringLiteral("scene%1").arg(i)), TownArt::decode(folder.scene(i)));
        QVERIFY(!art.busy());
        const int before = art.generation();
        QTest::qWait(100); // any result still on its way arrives now and is ignored
        QCOMPARE(art.generation(), before);
        for (int i = 0; i < 4; ++i)
            QVERIFY(art.cached(folder.scene(i)));
    }

    // Catches a missing picture that is retried (and warned about) on every frame, or that
    // blocks the queue: it fails once, in the background, and is then simply absent.
    void a_missing_picture_fails_once()
    {
        ArtFolder folder;
        TownArt art;
        art.load(folder.root());
        const QString missing = folder.dir.filePath(QStringLiteral("environments/none.png"));
        art.prefetch(missing);
        art.prefetch_scaled(missing, QSize(100, 100));
        QTRY_VERIFY(!art.busy());
        QVERIFY(art.scene(QStringLiteral("none")).isNull());
        art.prefetch(missing);
        QVERIFY(!art.busy());
    }

    // Catches a result delivered into a destroyed cache (a crash when a district's town goes
    // away with work queued): the late results are dropped.
    void work_outlives_its_art_harmlessly()
    {
        ArtFolder folder;
        auto art = std::make_unique<TownArt>();
        art->load(folder.root());
        for (int i = 0; i < 4; ++i)
            art->prefetch_scaled(folder.scene(i), QSize(640, 360));
        art.reset();
        QTest::qWait(200);
    }
};

QTEST_GUILESS_MAIN(TestTownArt)
#include "tst_town_art.moc"
