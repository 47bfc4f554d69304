#pragma once

#include <QJsonValue>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

// Seeded damage to JSON documents for the readers' fuzz tests: random values built from the
// atoms and keys that matter to one reader, and single edits somewhere inside a tree (most often
// deep down, where the rules of single records live). The same seed gives the same cases.
struct JsonMutator {
    QList<QJsonValue> atoms;
    QStringList keys;
    // The key inserted into an object with no keys, and sometimes beside existing ones.
    QString added_key;
    // One in `add_to_object_odds` object edits inserts a value next to the existing keys.
    int add_to_object_odds = 10;
    // From this depth down, a value is replaced instead of being walked into.
    int max_depth = 8;

    QJsonValue random_value(QRandomGenerator &r, int depth = 0) const;
    QJsonValue mutate_tree(const QJsonValue &value, QRandomGenerator &r, int depth = 0) const;
};
