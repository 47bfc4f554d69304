/*
 * Checks that a notification bell turns a pending count and a locale into matching badge text,
 * tooltip and painted pixels. Qt Test runs the data function first, then the test body once per
 * row, so every row gets a fresh bell. The body sets the count, compares the texts, then renders
 * the bell into an image and samples single pixels.
 */
#include "widgets/notification_bell.h"

#include <QApplication>
#include <QImage>
#include <QTest>

class TestNotificationBell : public QObject {
    Q_OBJECT

private slots:
    void badge_and_texts_follow_the_count_data();
    void badge_and_texts_follow_the_count();
};

void TestNotificationBell::badge_and_texts_follow_the_count_data()
{
    // Names and types here must match the QFETCH calls in the test body, and each row must stream
    // its values in this order.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("none") << 0 << u"tr"_qs << QString()
                          << u"Bildirimler · 0 okunmamış bildirim / istek. Açmak için tıkla."_qs;
    QTest::newRow("negative shows no badge")
        << -3 << u"es"_qs << QString()
        << u"Notificaciones · 0 notificaciones / solicitudes sin leer. Haz clic para abrir."_qs;
    QTest::newRow("one is singular")
        << 1 << u"es"_qs << u"1"_qs
        << u"Notificaciones · 1 notificación / solicitud sin leer. Haz clic para abrir."_qs;
    QTest::newRow("one in Turkish")
        << 1 << u"tr"_qs << u"1"_qs
        << u"Bildirimler · 1 okunmamış bildirim / istek. Açmak için tıkla."_qs;
    QTest::newRow("99") << 99 << u"tr"_qs << u"99"_qs
                        << u"Bildirimler · 99 okunmamış bildirim / istek. Açmak için tıkla."_qs;
    // Only the badge is capped: 99 still shows as is, 100 becomes "99+", while the tooltip keeps
    // the exact number.
    QTest::newRow("100")
        << 100 << u"es"_qs << u"99+"_qs
        << u"Notificaciones · 100 notificaciones / solicitudes sin leer. Haz clic para abrir."_qs;
}

// The badge is drawn only for a positive count, in red at the top right corner.
void TestNotificationBell::badge_and_texts_follow_the_count()
{
    QFETCH(int, count);
    QFETCH(QString, locale);
    QFETCH(QString, badge);
    QFETCH(QString, tooltip);
    NotificationBell bell;
    bell.resize(62, 48);
    bell.set_pending(count, locale);
    QVERIFY(bell.pending_count >= 0);
    QCOMPARE(NotificationBell::badge_text(bell.pending_count), badge);
    QCOMPARE(bell.toolTip(), tooltip);
    QVERIFY(bell.text().isEmpty());
    QImage image(bell.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the colour and alpha checks
    // could read leftover memory.
    image.fill(Qt::transparent);
    bell.render(&image);
    // Samples x = 62 - 12 - 8 = 42, y = 12 - 8 = 4; with no badge this must not read as red.
    const QColor corner = image.pixelColor(62 - 12 - 8, 12 - 8);
    const bool red = corner.red() > 180 && corner.green() < 100;
    QCOMPARE(red, !badge.isEmpty());
    // The bell's ink is at the top of its dome either way.
    QVERIFY(image.pixelColor(int(0.46 * 62), int(0.56 * 48) - 13).alpha() > 0);
}

QTEST_MAIN(TestNotificationBell)
#include "tst_notification_bell.moc"
