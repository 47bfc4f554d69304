#!/usr/bin/env python3
"""Prints how far the course's choices can be guessed without reading them.

Usage: tools/coursecheck/fairness.py [course.json]

For each way of guessing it gives the share of steps it wins (a tie between choices counts as a
draw among them): picking the longest choice, the choice sharing most words with the keeper's
line, and the one sharing most words with the Turkish goal, and the opposite of each. It also counts the steps whose right
choice is strictly the longest, the right button per step number, and the wrong choices that
repeat a choice of another venue. Texts are compared folded as the answer rule folds them.
"""
import json
import os
import sys
import unicodedata

APOSTROPHES = "'`\u00b4\u2018\u2019\u02bc"


def fold(text):
    out, space = [], False
    for ch in unicodedata.normalize("NFD", text):
        cat = unicodedata.category(ch)
        if cat.startswith("M") or ch in APOSTROPHES:
            continue
        if not (cat.startswith("L") or cat.startswith("N")):
            space = bool(out)
            continue
        if space:
            out.append(" ")
        space = False
        out.append("i" if ch == "\u0131" else ch.lower())
    return "".join(out)


def overlap(choice, line):
    return len(set(fold(choice).split()) & set(fold(line).split()))


def guess_share(scores, right):
    """What a guesser who takes the highest score wins, ties drawn at random."""
    best = max(scores)
    top = [i for i, s in enumerate(scores) if s == best]
    return 1.0 / len(top) if right in top else 0.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "course",
                                                                "course.json")
    with open(path, encoding="utf-8") as f:
        lessons = json.load(f)["lessons"]
    steps = 0
    strictly_longest = longest = keeper = goal = 0.0
    shortest = keeper_fewest = goal_fewest = 0.0
    buttons = {}
    seen = {}  # folded choice -> first venue
    copies = []
    wrong = 0
    for venue, lesson in lessons.items():
        for number, step in enumerate(lesson):
            choices, right = step["choices"], step["correct"]
            steps += 1
            lengths = [len(fold(c)) for c in choices]
            longest += guess_share(lengths, right)
            if all(lengths[right] > n for i, n in enumerate(lengths) if i != right):
                strictly_longest += 1
            shortest += guess_share([-n for n in lengths], right)
            with_keeper = [overlap(c, step["say"]) for c in choices]
            with_goal = [overlap(c, step["goal"]) for c in choices]
            keeper += guess_share(with_keeper, right)
            goal += guess_share(with_goal, right)
            keeper_fewest += guess_share([-n for n in with_keeper], right)
            goal_fewest += guess_share([-n for n in with_goal], right)
            buttons.setdefault(number, [0] * len(choices))[right] += 1
            for i, c in enumerate(choices):
                key = fold(c)
                if i != right:
                    wrong += 1
                    if key in seen and seen[key] != venue:
                        copies.append(f"{venue}[{number}] «{c}» (also at {seen[key]})")
                seen.setdefault(key, venue)
    pct = lambda x: f"{100.0 * x / steps:.1f} %"
    print(f"steps: {steps}")
    print(f"right choice strictly longest: {int(strictly_longest)} ({pct(strictly_longest)})")
    print(f"picking the longest wins: {pct(longest)}")
    print(f"picking most words shared with the keeper's line wins: {pct(keeper)}")
    print(f"picking most words shared with the Turkish goal wins: {pct(goal)}")
    print(f"the opposite guesses win: shortest {pct(shortest)}, fewest words shared with the "
          f"keeper's line {pct(keeper_fewest)}, with the goal {pct(goal_fewest)}")
    overall = [sum(counts[b] for counts in buttons.values()) for b in range(3)]
    print("right button over all steps: " + ", ".join(f"button {b + 1}: {n}"
                                                      for b, n in enumerate(overall)))
    for number in sorted(buttons):
        counts = buttons[number]
        total = sum(counts)
        shown = ", ".join(f"button {b + 1}: {n}" for b, n in enumerate(counts))
        print(f"step {number + 1}: {shown} (most {100.0 * max(counts) / total:.0f} % of {total})")
    print(f"wrong choices repeating another venue's choice: {len(copies)} of {wrong}")
    for line in copies:
        print("  " + line)


if __name__ == "__main__":
    main()
