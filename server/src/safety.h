#pragma once

#include "live.h"

#include <optional>

// Who may see, meet, message or hear whom. Each judgement is a pure function of the two players'
// records as they stand at that moment: their age bands, the teacher flag and the room each is
// present in. Nothing here depends on where a channel or a request was made, so every exchange
// asks again and a change of band or room takes effect on the next one.
//
// Players of one band reach each other freely. An adult and a youth reach each other only while
// the adult is a teacher present in that youth's room, which is a youth room; a friendship, which
// outlives any room, is never made or shown between the bands.
namespace Safety {

struct Record {
    qint64 uid = 0;
    bool youth = true; // no declared age counts as young
    bool teacher = false;
    std::optional<Live::RoomKey> room; // the room the player is present in, if any
};

// Whether a request, a channel and its exchanges, or a profile read may pass between the two.
bool may_contact(const Record &a, const Record &b);

// Whether the two may become friends, or be shown to each other as friends.
bool may_befriend(const Record &a, const Record &b);

// Whether a text from `from` to `to` is checked for contact details before delivery: anything
// said to or by a youth, and anything said inside a youth room.
bool filtered(const Record &from, const Record &to);

// Whether the player may stay in the room they are in: a youth room holds youths and teachers.
bool may_stay(const Record &player);

} // namespace Safety
