/*
 * Tests the pronunciation lexicon at two levels. First a small lexicon built in memory is applied
 * to short texts; then the recordings tool is run as a separate process on the real course, and
 * the list of jobs it writes is parsed and checked. The second test also loads the lexicon file
 * itself, so it can look for spellings the tool left unreplaced and, through the course's own
 * speech lines, for entries that nothing uses. The course and the tool are located by compile-time
 * definitions.
 */
#include "pronunciation.h"

#include "content/speech_lines.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject read_json(const QString &path)
{
    // A file that cannot be opened, or whose root is not an object, gives an empty object; the
    // caller sees no error.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

} // namespace

class TestSpeechJobs : public QObject {
    Q_OBJECT

private slots:
    void lexicon_replaces_whole_words_data();
    void lexicon_replaces_whole_words();
    void recordings_say_the_lexicon_forms();
};

void TestSpeechJobs::lexicon_replaces_whole_words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("capital at the start, mark kept") << u"Evet, lütfen."_qs << u"[[E]], lütfen."_qs;
    QTest::newRow("Turkish capitals") << u"HAYIR!"_qs << u"[[H]]!"_qs;
    // "peki" inside a longer word is another word.
    QTest::newRow("only whole words") << u"Pekiştirmek evetler"_qs << u"Pekiştirmek evetler"_qs;
    // Only the suffixed form is a key here, so the bare name after the comma keeps its spelling.
    QTest::newRow("name with its suffix") << u"İspanya'ya, İspanya"_qs << u"[[S]], İspanya"_qs;
    // The keys hayıra and pekiyi have no apostrophe, yet match text that has a straight or a curly
    // one. The shorter keys hayır and peki must not win, or the suffix would be left behind.
    QTest::newRow("key without the apostrophe") << u"Hayır'a PEKİ’Yİ"_qs << u"[[HA]] [[PY]]"_qs;
    QTest::newRow("phrase") << u"Teşekkürler, hoşça kalın!"_qs << u"Teşekkürler, [[K]]!"_qs;
    // The comma breaks the phrase, so the key with a plain space does not match.
    QTest::newRow("phrase split by a mark") << u"Hoşça, kalın"_qs << u"Hoşça, kalın"_qs;
    QTest::newRow("every occurrence") << u"evet evet"_qs << u"[[E]] [[E]]"_qs;
    // A block already in double brackets passes through unchanged, even though it holds a key;
    // only the second word is replaced.
    QTest::newRow("phonemes left alone") << u"[['evet]] evet"_qs << u"[['evet]] [[E]]"_qs;
    // An apostrophe before a suffix would be a pause in the recording.
    QTest::newRow("apostrophe dropped")
        << u"Kerem'in, Çınar Parkı’na 'evet'"_qs << u"Keremin, Çınar Parkına '[[E]]'"_qs;
}

// Catches a lexicon that misses a word because of its case, a following mark or an apostrophe,
// or that changes part of a longer word.
void TestSpeechJobs::lexicon_replaces_whole_words()
{
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    // Each key has its own short form, so a failing row shows which entry matched. Some keys begin
    // with another key, as pekiyi does with peki.
    const Pronunciation lexicon = Pronunciation::from_map({{u"evet"_qs, u"[[E]]"_qs},
                                                           {u"hayır"_qs, u"[[H]]"_qs},
                                                           {u"peki"_qs, u"[[P]]"_qs},
                                                           {u"hayıra"_qs, u"[[HA]]"_qs},
                                                           {u"pekiyi"_qs, u"[[PY]]"_qs},
                                                           {u"ispanya'ya"_qs, u"[[S]]"_qs},
                                                           {u"hoşça kalın"_qs, u"[[K]]"_qs}});
    QCOMPARE(lexicon.spoken(text), spoken);
}

// Runs the recordings tool on our course with our lexicon. Catches a lexicon the build does not
// pass on, a word the synthesiser would still read from its spelling, and a lexicon entry that
// no line uses (a misspelt key).
void TestSpeechJobs::recordings_say_the_lexicon_forms()
{
    const QDir source(QStringLiteral(KOLVEY_SOURCE_DIR));
    QString error;
    const Pronunciation lexicon =
        Pronunciation::from_file(source.filePath(u"course/pronunciation.json"_qs), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The checks further down cover only entries that are present, so a deleted entry would pass
    // them. This list makes its loss fail.
    for (const QString &word :
         {u"tarihî"_qs,    u"evet"_qs,        u"hayır"_qs,    u"nasıl"_qs,      u"sonra"_qs,
          u"yarın"_qs,     u"şimdi"_qs,       u"peki"_qs,     u"ispanya'ya"_qs, u"hoşça kalın"_qs,
          u"kırmızı"_qs,   u"istemiyorum"_qs, u"vermeyin"_qs, u"kâğıda"_qs,     u"dükkân"_qs,
          u"kartınız"_qs,  u"biletiniz"_qs,   u"odanız"_qs,   u"aktarma"_qs,    u"danışma"_qs,
          u"kısa"_qs,      u"değil"_qs,       u"şekersiz"_qs, u"sola"_qs,       u"sekiz"_qs,
          u"nasılsınız"_qs})
        QVERIFY2(lexicon.keys().contains(word), qPrintable(word));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath(u"jobs.list"_qs);
    QProcess tool;
    tool.start(QStringLiteral(KOLVEY_SPEECHJOBS),
               {u"--course"_qs, source.filePath(u"course/course.json"_qs), u"--data"_qs,
                source.filePath(u"data"_qs), u"--speech-dir"_qs, dir.filePath(u"speech"_qs),
                u"--out"_qs, list, u"--lexicon"_qs,
                source.filePath(u"course/pronunciation.json"_qs)});
    // False also when the tool could not be started. The exit code means something only once the
    // process has finished.
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QFile f(list);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The list is a flat run of fields ended by NUL, three to a job, with the output path second
    // and the text third.
    const QList<QByteArray> fields = f.readAll().split('\0');
    QMap<QString, QString> spoken; // file name -> text given to the synthesiser
    // The bound skips an incomplete tail: two jobs with a closing NUL split into seven fields, so
    // i takes 0 and 3 and stops at 6.
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3)
        spoken.insert(QFileInfo(QString::fromUtf8(fields.at(i + 1))).fileName(),
                      QString::fromUtf8(fields.at(i + 2)));

    // The four clips of the player naming the old bazaar.
    for (const QString &clip :
         {u"hillcrest_stop_0_answer_female.mp3"_qs, u"hillcrest_stop_0_answer_male.mp3"_qs,
          u"southbank_stop_0_answer_female.mp3"_qs, u"southbank_stop_0_answer_male.mp3"_qs}) {
        // A clip missing from the list yields an empty string here, so it fails as well.
        QVERIFY2(spoken.value(clip).contains(u"[[ta*ih'i:]]"_qs),
                 qPrintable(clip + u": "_qs + spoken.value(clip)));
        QVERIFY2(!spoken.value(clip).contains(u"Tarihî"_qs), qPrintable(clip));
    }
    static const QRegularExpression joined(QStringLiteral("\\w['’]\\w"));
    // Phoneme blocks are removed before looking for apostrophes because they use the mark
    // themselves, as in h'i above. The match is lazy, so text between two blocks is kept and still
    // checked.
    static const QRegularExpression phonemes(QStringLiteral("\\[\\[.*?\\]\\]"));
    for (auto it = spoken.begin(); it != spoken.end(); ++it) {
        // Keys are searched for in the text after replacement, so any hit is a word the tool left
        // in its ordinary spelling.
        QVERIFY2(lexicon.used_in(it.value()).isEmpty(),
                 qPrintable(it.key() + u": "_qs + it.value()));
        QVERIFY2(!joined.match(QString(it.value()).remove(phonemes)).hasMatch(),
                 qPrintable(it.key() + u" keeps an apostrophe: "_qs + it.value()));
    }

    QMap<int, QJsonObject> chapters;
    for (int n = 2; n <= 8; ++n)
        chapters.insert(n, read_json(source.filePath(u"data/chapter%1.json"_qs.arg(n))));
    // Usage is collected from the lines as written, since the tool's output should no longer
    // contain the keys.
    QSet<QString> used, files;
    for (const SpeechLine &line :
         SpeechLines::all(read_json(source.filePath(u"course/course.json"_qs)), chapters)) {
        files.insert(line.file);
        for (const QString &key : lexicon.used_in(line.text))
            used.insert(key);
    }
    // Both sides count distinct files, so a clip shared by several lines counts once. Only the
    // numbers are compared, not the names.
    QCOMPARE(spoken.size(), files.size());
    for (const QString &key : lexicon.keys())
        QVERIFY2(used.contains(key), qPrintable(u"no recording says \""_qs + key + u'"'));
}

QTEST_GUILESS_MAIN(TestSpeechJobs)
#include "tst_speech_jobs.moc"
