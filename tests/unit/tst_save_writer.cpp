#include "platform/files.h"
#include "platform/save_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>

// The save writer over real files in a temporary folder: order, replacement of waiting writes,
// failures, reads of what is still queued, and nothing lost when the writer or the program ends.
class TestSaveWriter : public QObject {
    Q_OBJECT

private slots:
    void later_writes_win_and_every_caller_hears_in_order();
    void a_failed_write_is_reported_and_the_next_one_still_lands();
    void a_queued_write_reads_as_the_new_bytes();
    void ending_the_writer_finishes_every_write();
    void a_save_just_before_the_program_ends_lands();
    void a_special_file_at_the_temporary_name_fails_the_save_data();
    void a_special_file_at_the_temporary_name_fails_the_save();
    void a_save_too_large_to_read_back_keeps_the_last_one();

private:
    QString file(const QString &name) const { return dir.filePath(name); }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// Would catch a write that overtakes one handed over before it, a caller of a replaced write
// who never hears back (or hears twice), or an older copy landing last.
void TestSaveWriter::later_writes_win_and_every_caller_hears_in_order()
{
    Files::SaveWriter writer;
    const QStringList paths = {file(u"order/a.json"_qs), file(u"order/b.json"_qs)};
    struct Heard {
        int path;
        int serial;
        bool ok;
    };
    std::vector<Heard> heard;
    const int rounds = 100;
    for (int i = 0; i < rounds; ++i)
        for (int p = 0; p < 2; ++p)
            writer.write(paths[p], QByteArray::number(p) + ':' + QByteArray::number(i), this,
                         [&heard, p, i](bool ok) {
                             heard.push_back({p, i, ok});
                         });
    QTRY_COMPARE(int(heard.size()), 2 * rounds);

    std::map<int, int> last = {{0, -1}, {1, -1}};
    for (const Heard &h : heard) {
        QVERIFY(h.ok);
        QVERIFY2(h.serial > last[h.path], "a caller heard out of order or twice");
        last[h.path] = h.serial;
    }
    // The last write of a, handed over before the last write of b, is heard first.
    const auto final_of = [&](int p) {
        for (size_t i = 0; i < heard.size(); ++i)
            if (heard[i].path == p && heard[i].serial == rounds - 1)
                return int(i);
        return -1;
    };
    QVERIFY(final_of(0) < final_of(1));
    QCOMPARE(read(paths[0]), QByteArray("0:99"));
    QCOMPARE(read(paths[1]), QByteArray("1:99"));
}

// Would catch a failure that is swallowed, or a writer that stops after one.
void TestSaveWriter::a_failed_write_is_reported_and_the_next_one_still_lands()
{
    Files::SaveWriter writer;
    // A file where the folder should be: nothing can be written under it.
    QVERIFY(Files::write_atomically(file(u"blocker"_qs), "x"));
    std::vector<std::pair<QString, bool>> heard;
    writer.write(file(u"blocker/profile.json"_qs), "{}", this,
                 [&](bool ok) { heard.emplace_back(u"blocked"_qs, ok); });
    writer.write(file(u"free/profile.json"_qs), "{}", this,
                 [&](bool ok) { heard.emplace_back(u"free"_qs, ok); });
    QTRY_COMPARE(int(heard.size()), 2);
    QCOMPARE(heard[0], std::make_pair(u"blocked"_qs, false));
    QCOMPARE(heard[1], std::make_pair(u"free"_qs, true));
    QCOMPARE(read(file(u"free/profile.json"_qs)), QByteArray("{}"));

    // A caller whose context is gone is not called at all.
    bool called = false;
    auto context = std::make_unique<QObject>();
    writer.write(file(u"free/other.json"_qs), "1", context.get(), [&](bool) { called = true; });
    context.reset();
    writer.finish();
    QTest::qWait(20);
    QVERIFY(!called);
}

// Would catch a restore right after a save that reads the file's older contents while the new
// ones still wait behind a slow write.
void TestSaveWriter::a_queued_write_reads_as_the_new_bytes()
{
    const QString path = file(u"read/profile.json"_qs);
    QVERIFY(Files::write_atomically(path, "old"));
    Files::SaveWriter &writer = Files::SaveWriter::shared();
    writer.write(file(u"read/large.bin"_qs), QByteArray(32 << 20, 'x'));
    writer.write(path, "new");
    QByteArray bytes;
    QCOMPARE(Files::read_regular(path, 1024, &bytes), Files::Read::ok);
    QCOMPARE(bytes, QByteArray("new"));
    // The limit holds for queued bytes as for the file.
    QCOMPARE(Files::read_regular(path, 2, &bytes), Files::Read::too_large);
    writer.finish();
    QCOMPARE(read(path), QByteArray("new"));
    QVERIFY(!writer.queued_bytes(path, &bytes));

    // Bytes made when their turn comes read the same while they wait, and land.
    const QString made = file(u"read/pending.json"_qs);
    writer.write(file(u"read/large.bin"_qs), QByteArray(32 << 20, 'y'));
    writer.write_made(made, [] { return QByteArray("[1,2]"); });
    QCOMPARE(Files::read_regular(made, 1024, &bytes), Files::Read::ok);
    QCOMPARE(bytes, QByteArray("[1,2]"));
    writer.finish();
    QCOMPARE(read(made), QByteArray("[1,2]"));
}

// Would catch a writer whose end drops the writes still waiting.
void TestSaveWriter::ending_the_writer_finishes_every_write()
{
    auto writer = std::make_unique<Files::SaveWriter>();
    for (int i = 0; i < 20; ++i)
        writer->write(file(u"end/%1.json"_qs.arg(i)), QByteArray::number(i));
    writer.reset();
    for (int i = 0; i < 20; ++i)
        QCOMPARE(read(file(u"end/%1.json"_qs.arg(i))), QByteArray::number(i));
}

// Would catch a program that ends with the last save still on the writer's thread.
void TestSaveWriter::a_save_just_before_the_program_ends_lands()
{
    for (int run = 0; run < 10; ++run) {
        const QString path = file(u"exit/%1/profile.json"_qs.arg(run));
        QProcess child;
        child.start(QStringLiteral(KOLVEY_SAVE_THEN_EXIT), {path});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject saved = QJsonDocument::fromJson(read(path)).object();
        QCOMPARE(saved.value(u"speech_level").toDouble(-1), 0.25);
    }
}

// Whatever stands at the temporary name: a link is never written through (to wherever it points),
// a FIFO never holds the writer in its open, and the save fails with the last good one kept.
void TestSaveWriter::a_special_file_at_the_temporary_name_fails_the_save_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << u"link"_qs;
    QTest::newRow("FIFO") << u"fifo"_qs;
    QTest::newRow("link to a FIFO") << u"link to fifo"_qs;
    QTest::newRow("dangling link") << u"dangling"_qs;
}

void TestSaveWriter::a_special_file_at_the_temporary_name_fails_the_save()
{
    QFETCH(QString, kind);
    QTemporaryDir here;
    const QString path = here.filePath(u"profile.json"_qs);
    const QString temp = path + u".tmp"_qs;
    const QString target = here.filePath(u"elsewhere.txt"_qs);
    const QString fifo = here.filePath(u"pipe"_qs);
    QVERIFY(Files::write_atomically(path, "good"));
    QVERIFY(Files::write_atomically(target, "untouched"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (kind == u"link")
        QVERIFY(QFile::link(target, temp));
    else if (kind == u"fifo")
        QVERIFY(QFile::rename(fifo, temp));
    else if (kind == u"link to fifo")
        QVERIFY(QFile::link(fifo, temp));
    else
        QVERIFY(QFile::link(here.filePath(u"nothing"_qs), temp));

    Files::SaveWriter writer;
    std::promise<bool> heard;
    auto outcome = heard.get_future();
    writer.write(path, "new", this, [&](bool ok) { heard.set_value(ok); });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             10000);
    QVERIFY(!outcome.get());
    QCOMPARE(read(path), QByteArray("good"));
    QCOMPARE(read(target), QByteArray("untouched"));
    QVERIFY(!QFile::exists(here.filePath(u"nothing"_qs)));
    // Play goes on: the next save, once the name is free, lands.
    QVERIFY(QFile::remove(temp));
    QVERIFY(Files::write_atomically(path, "newer"));
    QCOMPARE(read(path), QByteArray("newer"));
}

// A save over the read limit would load as unreadable: the writer refuses it, the last good one
// stays, and a save of exactly the limit still reads back.
void TestSaveWriter::a_save_too_large_to_read_back_keeps_the_last_one()
{
    const QString path = file(u"large/profile.json"_qs);
    Files::SaveWriter writer;
    std::vector<bool> heard;
    const QByteArray edge(qsizetype(Files::SAVE_LIMIT), 'e');
    writer.write(path, edge, this, [&](bool ok) { heard.push_back(ok); });
    writer.write_made(
        path + u".other"_qs, [] { return QByteArray(qsizetype(Files::SAVE_LIMIT) + 1, 'o'); }, this,
        [&](bool ok) { heard.push_back(ok); });
    QTRY_COMPARE(heard.size(), size_t(2));
    QCOMPARE(heard, (std::vector<bool>{true, false}));
    QByteArray back;
    QCOMPARE(Files::read_regular(path, Files::SAVE_LIMIT, &back), Files::Read::ok);
    QCOMPARE(back.size(), edge.size());

    writer.write(path, QByteArray(qsizetype(Files::SAVE_LIMIT) + 1, 'x'), this,
                 [&](bool ok) { heard.push_back(ok); });
    QTRY_COMPARE(heard.size(), size_t(3));
    QVERIFY(!heard.back());
    QCOMPARE(Files::read_regular(path, Files::SAVE_LIMIT, &back), Files::Read::ok);
    QCOMPARE(back, edge);
    QVERIFY(!QFile::exists(path + u".other"_qs));
}

QTEST_GUILESS_MAIN(TestSaveWriter)
#include "tst_save_writer.moc"
