// Contact filter benchmark, run on demand (not by CTest):
//
//   kolvey_bench_contact_filter [--texts 20000] [--seed 7]
//
// Judges everyday chat, disguised contacts and seeded texts of 300 characters (the longest a
// message may be) put together from the pieces the filter's patterns react to, the kind of input
// that makes a backtracking pattern slow. Printed: the median and the slowest judgement of each
// kind, and the slowest text (aim: every judgement well under a millisecond, as each one runs on
// the service's event loop).

#include "contact_filter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Timing {
    double median_us = 0, worst_us = 0;
    QString worst;
};

Timing judge_all(const QStringList &texts)
{
    std::vector<double> us;
    Timing timing;
    for (const QString &text : texts) {
        QElapsedTimer clock;
        clock.start();
        volatile bool held = needs_review(text);
        (void)held;
        const double spent = clock.nsecsElapsed() / 1000.0;
        us.push_back(spent);
        if (spent > timing.worst_us) {
            timing.worst_us = spent;
            timing.worst = text;
        }
    }
    std::sort(us.begin(), us.end());
    timing.median_us = us.empty() ? 0 : us[us.size() / 2];
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int count = option("--texts", 20000);
    QRandomGenerator rng(quint32(option("--seed", 7)));

    const QStringList everyday = {QStringLiteral("Saat 3'te buluşalım"),
                                  QStringLiteral("tengo 12 años"),
                                  QStringLiteral("¿qué tal? nos vemos a las 3 en punto"),
                                  QStringLiteral("Çay 5 lira, simit 10 lira")};
    const QStringList contacts = {
        QStringLiteral("kid at gmail dot com"), QStringLiteral("entra a discord.gg/abc123"),
        QStringLiteral("612-345 678"), QStringLiteral("insta: @kid_2013")};
    const QStringList pieces = {
        QStringLiteral("insta"), QStringLiteral("."),     QStringLiteral(" "),
        QStringLiteral("@"),     QStringLiteral("at"),    QStringLiteral("dot"),
        QStringLiteral("punto"), QStringLiteral("1"),     QStringLiteral("-"),
        QStringLiteral("_"),     QStringLiteral("a"),     QStringLiteral("com"),
        QStringLiteral("es"),    QStringLiteral("/"),     QStringLiteral(":"),
        QStringLiteral("("),     QStringLiteral("www"),   QStringLiteral("bir"),
        QStringLiteral("seis"),  QStringLiteral("gmail"), QStringLiteral("snap")};
    QStringList seeded;
    for (int n = 0; n < count; ++n) {
        // Few pieces repeated, as a slow pattern is found by repetition.
        const QString a = pieces.at(rng.bounded(pieces.size()));
        const QString b = pieces.at(rng.bounded(pieces.size()));
        QString text;
        while (text.size() < 300)
            text += rng.bounded(10) < 8 ? (rng.bounded(2) ? a : b)
                                        : pieces.at(rng.bounded(pieces.size()));
        text.truncate(300);
        seeded << text;
    }
    // The patterns are made on first use; that first call is not what a message costs.
    needs_review(everyday.first());

    const auto report = [](const char *kind, const QStringList &texts, int rounds) {
        QStringList all;
        for (int i = 0; i < rounds; ++i)
            all += texts;
        const Timing t = judge_all(all);
        std::printf("%-9s %6lld texts  median %7.1f us  slowest %8.1f us  %s\n", kind,
                    qint64(all.size()), t.median_us, t.worst_us, qPrintable(t.worst.left(60)));
    };
    report("everyday", everyday, 1000);
    report("contacts", contacts, 1000);
    report("seeded", seeded, 1);
    return 0;
}
