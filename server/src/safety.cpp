/*
 * Decides from two players' records alone who may reach, befriend, read unfiltered or share a room
 * with whom, keeping no state between calls.
 */
#include "safety.h"

namespace Safety {

namespace {

bool in_youth_room(const Record &r)
{
    return r.room && r.room->cohort == u"youth";
}

} // namespace

bool may_contact(const Record &a, const Record &b)
{
    if (a.youth == b.youth)
        return true;
    const Record &adult = a.youth ? b : a;
    const Record &young = a.youth ? a : b;
    // The order matters: both rooms are known to be set before either is dereferenced.
    return adult.teacher && in_youth_room(adult) && young.room && *young.room == *adult.room;
}

bool may_befriend(const Record &a, const Record &b)
{
    return a.youth == b.youth;
}

bool filtered(const Record &from, const Record &to)
{
    return from.youth || to.youth || in_youth_room(from) || in_youth_room(to);
}

bool may_stay(const Record &player)
{
    return !in_youth_room(player) || player.youth || player.teacher;
}

} // namespace Safety
