#pragma once

#include <QString>

// The contact filter of the youth rooms: whether a chat message carries a way to reach its writer
// outside the game (a link or a domain, an e-mail address, a handle on another service, a phone
// number), so that it is held for a moderator instead of being delivered.
//
// The text is first brought to one plain form, so that the usual disguises read as what they
// stand for: compatibility forms (full-width and circled digits, ligatures) folded, digits of
// every script made ASCII, invisible characters and combining marks dropped, look-alike Cyrillic
// and Greek letters made Latin, and written-out "at"/"dot" ("arroba", "punto", "nokta", "(at)",
// ".dot.") turned into "@" and "." where an address follows. Ordinary chat in Turkish and Spanish
// (times, ages, prices, "en punto") is left alone.
bool needs_review(const QString &text);

// The plain form the filter looks at (for the tests and for a moderator's view of why a
// message was held).
QString contact_normal_form(const QString &text);
