#include "platform/loop.h"

#include <QTest>

class TestLoop : public QObject {
    Q_OBJECT

private slots:
    // Catches ticks that drift off their 1/60 s grid, or that rush to catch up after a stall
    // (several frames in a burst): the next deadline is the first grid point still ahead.
    void deadlines_stay_on_the_grid_data()
    {
        QTest::addColumn<qint64>("deadline");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("next");
        const qint64 P = Loop::PERIOD_NS;
        QTest::newRow("on time") << P << P << 2 * P;
        QTest::newRow("a little late") << P << P + P / 3 << 2 * P;
        QTest::newRow("early") << 5 * P << 5 * P - 900'000 << 6 * P;
        QTest::newRow("late past the next") << P << 2 * P + 1 << 3 * P;
        QTest::newRow("a stall of many frames") << P << 10 * P + P / 2 << 11 * P;
        QTest::newRow("exactly on a later point") << P << 4 * P << 5 * P;
    }
    void deadlines_stay_on_the_grid()
    {
        QFETCH(qint64, deadline);
        QFETCH(qint64, now);
        QFETCH(qint64, next);
        QCOMPARE(Loop::next_deadline(deadline, now), next);
    }

    // Catches work meant for after a frame that runs before what is already queued (and so
    // before the frame's paint, which is queued too), or after its context died.
    void after_paint_runs_after_what_is_queued()
    {
        QStringList order;
        QObject context;
        Loop::after_paint(&context, [&] { order << QStringLiteral("after paint"); });
        QMetaObject::invokeMethod(
            &context, [&] { order << QStringLiteral("queued"); }, Qt::QueuedConnection);
        QCoreApplication::postEvent(&context, new QEvent(QEvent::User), Qt::LowEventPriority);
        auto *gone = new QObject;
        Loop::after_paint(gone, [&] { order << QStringLiteral("dead context"); });
        delete gone;
        QTRY_COMPARE(order.size(), 2);
        QTest::qWait(20);
        QCOMPARE(order, (QStringList{QStringLiteral("queued"), QStringLiteral("after paint")}));
    }
};

QTEST_GUILESS_MAIN(TestLoop)
#include "tst_loop.moc"
