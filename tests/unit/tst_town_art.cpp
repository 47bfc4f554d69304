#include "town/town_art.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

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

        const auto characters = TownArt::parse_character_regions(R"({"3_0_idle": [0, 0, 180, 360], "2_0_0": null})");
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
        write(dir.filePath("avatars/regions.json"), R"({"5": {"0_idle": [20, 40, 100, 100], "1_idle": [0, 0, 20, 40]}})");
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
};

QTEST_GUILESS_MAIN(TestTownArt)
#include "tst_town_art.moc"
