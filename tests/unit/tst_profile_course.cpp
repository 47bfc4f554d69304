/*
 * Checks the course data a profile falls back on when none is handed to it. initTestCase() mounts
 * the built module once; the tests then compare the shared course with one read from the source
 * files, build a small course from JSON to pin down how quest kinds are chosen, and restore a save
 * file against the mounted course. The mount has to come first, because ProfileCourse::current()
 * builds its course once and keeps it.
 */
#include "profile_fixtures.h"

#include "content/chapter_content.h"
#include "distribution/modules.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "profile/profile_course.h"

#include <QResource>
#include <QTemporaryDir>
#include <QTest>

using namespace ProfileFixtures;

// The course a profile sees at start-up: the mounted module and the application's chapter data,
// the same course that course authors check with kolvey-profile from the source files.
class TestProfileCourse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mounted_course_matches_the_source_files();
    void quest_kinds_come_from_the_first_listing_chapter();
    void default_profile_restores_against_the_mounted_course();

private:
    // A member, so the directory lasts as long as the test object and is removed with it.
    QTemporaryDir user_data;
};

// Qt Test calls this slot before the first test. Both directories are set before mount(), so the
// run uses the freshly built modules and an empty user directory instead of the account's own
// files.
void TestProfileCourse::initTestCase()
{
    QVERIFY(QResource::registerResource(QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-app.rcc")));
    Paths::set_user_data_dir(user_data.path());
    Modules::set_native_dir(QStringLiteral(KOLVEY_BUILD_DIR "/modules"));
    QVERIFY(Modules::mount());
}

// Catches a start-up course that reads another file or section than the one authors edit.
void TestProfileCourse::mounted_course_matches_the_source_files()
{
    const auto mounted = ProfileCourse::current();
    const auto source =
        ProfileCourse::from_files(QStringLiteral(KOLVEY_SOURCE_DIR "/course/course.json"),
                                  QStringLiteral(KOLVEY_SOURCE_DIR "/data"));
    // Has to be checked before the pointer is used below.
    QVERIFY(source);
    QCOMPARE(ProfileCourse::current(), mounted); // built once, then shared
    QCOMPARE(mounted->learning, u"tr"_qs);
    // Two empty glossaries would compare equal, so a course that failed to load could pass without
    // this line.
    QVERIFY(!mounted->glossary.isEmpty());
    QCOMPARE(mounted->glossary, source->glossary);
    QCOMPARE(mounted->words, source->words);
    QCOMPARE(mounted->quest_ids, source->quest_ids);
    // Looping over one side is enough, since the id lists were just found equal.
    for (const QString &id : mounted->quest_ids) {
        QCOMPARE(mounted->quest_points(id), source->quest_points(id));
        QCOMPARE(mounted->two_stage(id), source->two_stage(id));
    }
    // Starts at 2 because chapter 1 has no data file of its own.
    for (int n = 2; n <= 8; ++n) {
        QCOMPARE(mounted->chapter_quests(n), source->chapter_quests(n));
        QCOMPARE(mounted->chapter_words(n), source->chapter_words(n));
    }
}

void TestProfileCourse::quest_kinds_come_from_the_first_listing_chapter()
{
    // Listed as a board in chapter 3 and as a delivery in chapter 5: chapter 3 decides.
    const QJsonObject course{
        {u"quests"_qs, QJsonObject{{u"twice"_qs, QJsonObject{{u"points"_qs, 12}}},
                                   {u"later"_qs, QJsonObject{{u"points"_qs, u"x"_qs}}},
                                   {u"apples"_qs, QJsonObject{}}}}};
    // A QHash has no fixed order, so "first" must mean the lowest chapter number and not the first
    // entry met while iterating.
    const QHash<int, QJsonObject> chapters{
        {3, QJsonObject{{u"quests"_qs,
                         QJsonObject{{u"twice"_qs, QJsonObject{{u"kind"_qs, u"board"_qs}}}}}}},
        {5, QJsonObject{{u"quests"_qs,
                         QJsonObject{{u"twice"_qs, QJsonObject{{u"kind"_qs, u"deliver"_qs}}},
                                     {u"later"_qs, QJsonObject{{u"kind"_qs, u"deliver"_qs}}}}}}},
    };
    const auto c = ProfileCourse::from_json(course, chapters);
    QVERIFY(!c->two_stage(u"twice"_qs));
    QVERIFY(c->two_stage(u"later"_qs));
    QVERIFY(c->two_stage(u"apples"_qs)); // listed nowhere, two-stage by its id
    QCOMPARE(c->quest_points(u"twice"_qs), 12);
    // Its points are the string "x"; a value that is not a number counts as 0.
    QCOMPARE(c->quest_points(u"later"_qs), 0);
    // Only the kind is settled by the first chapter. The quest still belongs to both chapters that
    // list it.
    QVERIFY(c->chapter_quests(3).contains(u"twice"_qs) &&
            c->chapter_quests(5).contains(u"twice"_qs));
}

void TestProfileCourse::default_profile_restores_against_the_mounted_course()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"profile.json"_qs);
    // Any word will do, so the test does not depend on what the glossary contains, only on it not
    // being empty.
    const QString word = *ProfileCourse::current()->glossary.cbegin();
    QVERIFY(write(path, "{\"schema\":1,\"completed\":[\"market\"],\"learned\":[\"" + word.toUtf8() +
                            "\",\"not-a-glossary-word\"]}"));
    // No course is passed, which makes the profile use the mounted one.
    Profile p(path);
    QVERIFY(p.restore());
    // The word the glossary does not have is dropped, and restore() still succeeds.
    QCOMPARE(p.learned, QStringList{word});
    // The file lists "market" as finished and names no rewards, yet restoring gives 30 points, as
    // much as three questions at 10. The learned word adds nothing.
    QCOMPARE(p.points(), 30);
}

QTEST_GUILESS_MAIN(TestProfileCourse)
#include "tst_profile_course.moc"
