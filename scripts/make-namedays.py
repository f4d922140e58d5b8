#!/usr/bin/env python3
"""Builds resources/namedays.txt, the name-day list installed with the program.

Fixed name days come from the public-domain list of Greek name days by alexstyl ("Greek-namedays",
recurring_namedays.json, Unlicense). Each name becomes one line "name=yyyy-mm-dd" for the given year: the
installed list cannot know the day/month order of the system it lands on, and the program reads this form as
well as the system's own and rewrites every line in the system's form at its first run. A name day on
29 February keeps that day (it reads as 28 February in other years).

Movable name days are the program's own table of feasts computed from Easter; they are written undated (the
bare name text), so the first run gives each its date of the year. Names of the source's Easter-related list
that the program's table does not hold are left out: nothing would move them on in later years.

Usage: make-namedays.py RECURRING_JSON OUTPUT [YEAR]
"""

import json
import sys

# The program's movable feasts, in the order of its table (src/calendar/namedaycalc.cpp).
MOVABLE = [
    "Θεόδωρος*", "Θεοδώρα*",
    "Αναστάσιος*", "Αναστασία*", "Στασινός*", "Στασινή*", "Ανέστης*", "Λάμπρος*", "Λαμπρινή*", "Πασχάλης*",
    "Πασχαλίνα*",
    "Ραφαήλ*", "Νικόλαος*",
    "Γεώργιος*", "Γεωργία*",
    "Μάρκος*",
    "Ρεβέκκα*", "Αβραάμ*", "Αδάμ*", "Αδαμάντιος*", "Διαμαντής*", "Αδαμαντία*", "Διαμαντούλα*", "Δανάη*",
    "Δανιήλ*", "Εύα*", "Ισαάκ*",
    "Γρηγόριος*", "Γρηγορία*",
    "Λάζαρος*",
    "Βάϊος*", "Βάγια*", "Δάφνη*", "Δάφνης*",
    "Θεοχάρης*",
    "Πηγή*", "Κρήνη*", "Ζήσης*", "Ζήσιμος*", "Ζωή*", "Παναγιώτης*", "Παναγιώτα*",
    "Θωμάς*", "Θωμαή*",
    "Μυροφόρα*",
    "Βηθεσδά*", "Βερσεβέ*",
    "Νεφέλη*",
    "Ψυχοσάββατο Β'*",
    "της Πεντηκοστής*",
    "Τριάδα*", "Αγίου Πνεύματος*", "Κόρη*", "Κορίνα*", "Κορίνος*",
    "Αγ.Πάντων*",
    "Αξιος*", "Αξια*", "Λωξάνδρα*", "Ορθοδόξης*", "Ορθοδοξία*", "Ρωξάνη*",
    "Πάγκαλος*",
]


# Latin letters that look like Greek ones, as typed by mistake inside a Greek name of the source.
LOOKALIKES = str.maketrans("ABEZHIKMNOPTYXoiv", "ΑΒΕΖΗΙΚΜΝΟΡΤΥΧοιν")


def clean(name):
    name = " ".join(name.split())
    if any("\u0370" <= c <= "\u03ff" for c in name):
        name = name.translate(LOOKALIKES)
    return name


def fixed_lines(entries, year):
    dated = []
    for order, entry in enumerate(entries):
        day, month = (int(part) for part in entry["date"].split("/"))
        for name in entry["names"]:
            name = clean(name)
            if name and "=" not in name and not name.endswith("*"):
                dated.append(((month, day, order), name))
    dated.sort(key=lambda item: item[0])
    seen = set()
    lines = []
    for (month, day, _), name in dated:
        if (name, month, day) in seen:
            continue
        seen.add((name, month, day))
        lines.append(f"{name}={year:04d}-{month:02d}-{day:02d}")
    return lines


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    year = int(sys.argv[3]) if len(sys.argv) == 4 else 2026
    with open(sys.argv[1], encoding="utf-8") as f:
        entries = json.load(f)["data"]
    lines = fixed_lines(entries, year) + MOVABLE
    with open(sys.argv[2], "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("utf-8"))


if __name__ == "__main__":
    main()
