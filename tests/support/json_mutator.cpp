/*
 * Edits a JSON value by walking down one random path and changing a single place where the walk
 * stops; each level hands a changed copy back to its caller. New values are drawn from `atoms` and
 * `keys`, so `atoms` must not be empty. The generator is the only state that changes.
 */
#include "json_mutator.h"

#include <QJsonArray>
#include <QJsonObject>

QJsonValue JsonMutator::random_value(QRandomGenerator &r, int depth) const
{
    // Depths 0 to 2 may nest and depth 3 gives atoms only, which bounds the recursion. Kinds 2 and
    // 3 both mean an object.
    const int kind = int(r.bounded(depth > 2 ? 1 : 4));
    if (kind == 0 || keys.isEmpty())
        return atoms.at(int(r.bounded(atoms.size())));
    if (kind == 1) {
        QJsonArray a;
        for (int i = int(r.bounded(5)); i > 0; --i)
            a << random_value(r, depth + 1);
        return a;
    }
    QJsonObject o;
    for (int i = int(r.bounded(5)); i > 0; --i)
        o.insert(keys.at(int(r.bounded(keys.size()))), random_value(r, depth + 1));
    return o;
}

QJsonValue JsonMutator::mutate_tree(const QJsonValue &value, QRandomGenerator &r, int depth) const
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        const QStringList present = o.keys();
        if (present.isEmpty() || r.bounded(add_to_object_odds) == 0) {
            // When a present key is drawn, its old value is overwritten and the object does not
            // grow.
            o.insert(present.isEmpty() || r.bounded(2) ? added_key
                                                       : present.at(int(r.bounded(present.size()))),
                     random_value(r));
            return o;
        }
        const QString key = present.at(int(r.bounded(present.size())));
        const int choice = int(r.bounded(10));
        if (choice == 0)
            o.remove(key);
        else if (choice == 1 || depth >= max_depth)
            o.insert(key, random_value(r));
        else
            o.insert(key, mutate_tree(o.value(key), r, depth + 1));
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        // A filled array gets an insert in 20 % of the cases and a removal in 16 % (a fifth of the
        // other 80 %); the rest walk into one element.
        if (a.isEmpty() || r.bounded(5) == 0) {
            a.insert(int(r.bounded(a.size() + 1)), random_value(r));
        } else if (r.bounded(5) == 0) {
            a.removeAt(int(r.bounded(a.size())));
        } else {
            const int at = int(r.bounded(a.size()));
            a.replace(at, mutate_tree(a.at(at), r, depth + 1));
        }
        return a;
    }
    return random_value(r);
}
