#include "content/avatar_looks.h"
#include "content/content.h"
#include "content/keeper_looks.h"
#include "content/speech_lines.h"

#include <QSet>
#include <QtTest>

// The cast: every venue has a keeper of their own, matching the keeper's voice, and no keeper
// looks like another keeper or like any figure a player may choose.
class TestKeeperLooks : public QObject {
    Q_OBJECT

private slots:
    // Catches a venue whose keeper falls back to another's look, a keeper listed twice, and a
    // keeper drawn as a man with a woman's voice or the other way round.
    void every_venue_has_its_own_keeper()
    {
        QSet<QString> seen;
        for (const KeeperLook &k : KeeperLooks::all()) {
            QVERIFY2(!seen.contains(k.venue), qPrintable(k.venue));
            seen.insert(k.venue);
        }
        for (const QString &venue : Content::all_ids()) {
            QVERIFY2(seen.contains(venue), qPrintable(venue));
            QCOMPARE(KeeperLooks::of(venue).venue, venue);
            QCOMPARE(KeeperLooks::of(venue).look.female,
                     SpeechLines::venue_voice(venue) == u"female");
        }
    }

    // Catches two keepers, or a keeper and a player figure, that one could take for the same
    // person: fewer than two of the features that tell faces apart differ.
    void no_two_figures_share_a_look()
    {
        QStringList shared;
        const QList<KeeperLook> &keepers = KeeperLooks::all();
        for (int i = 0; i < keepers.size(); ++i) {
            for (int j = i + 1; j < keepers.size(); ++j)
                if (KeeperLooks::differences(keepers[i].look, keepers[j].look) < 2)
                    shared << keepers[i].venue + u" ~ " + keepers[j].venue;
            for (const AvatarLook &avatar : AvatarLooks::all())
                if (KeeperLooks::differences(keepers[i].look, avatar) < 2)
                    shared << keepers[i].venue + u" ~ avatar " + avatar.name;
        }
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(u'\n')));
    }

    // Catches a measure that cannot tell people apart, or tells one person from themself.
    void the_measure_sees_faces_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("expected");
        QTest::newRow("the same figure") << 0 << 0;
        QTest::newRow("a close shade of hair") << 1 << 0;
        QTest::newRow("other hair and glasses") << 2 << 2;
    }
    void the_measure_sees_faces()
    {
        QFETCH(int, change);
        QFETCH(int, expected);
        const AvatarLook a = AvatarLooks::look(0);
        AvatarLook b = a;
        if (change == 1)
            b.hair_color = qRgb(qRed(a.hair_color) + 10, qGreen(a.hair_color), qBlue(a.hair_color));
        if (change == 2) {
            b.hair =
                a.hair == AvatarLook::Hair::Bun ? AvatarLook::Hair::Bob : AvatarLook::Hair::Bun;
            b.extras ^= AvatarLook::Glasses;
        }
        QCOMPARE(KeeperLooks::differences(a, b), expected);
    }
};

QTEST_GUILESS_MAIN(TestKeeperLooks)
#include "tst_keeper_looks.moc"
