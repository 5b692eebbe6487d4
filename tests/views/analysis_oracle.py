#!/usr/bin/env python3
"""Independent figures of the work-time analysis' grid, read straight from a database file.

Usage: analysis_oracle.py DATABASE FIRST LAST [PERSON]

FIRST and LAST are day numbers (days since 30 December 1899) of the shown period, LAST
exclusive. With PERSON only that person's row is computed and no total row is written.

Prints one line per person in id order, "name|actual|target|difference|balance", then
"Total|actual|target|difference|" (the grid's last row). Durations are written as the
program shows them: hours right-aligned in six places, a colon, two-digit minutes.
"""
import datetime
import sqlite3
import sys

DAY_ZERO = datetime.date(1899, 12, 30)


def day_date(n):
    return DAY_ZERO + datetime.timedelta(days=n)


def duration(ticks):
    v = abs(ticks)
    hours, part = v // 10000, (v % 10000 * 60 + 5000) // 10000
    if part >= 60:
        hours, part = hours + 1, 0
    text = "%6d:%02d" % (hours, part)
    if ticks < 0:
        text = "-" + text[1:] if text[0] == " " else "-" + text
    return text


def control(db, name, default=""):
    row = db.execute("SELECT CtrlVal FROM Control WHERE CtrlName = ?", (name,)).fetchone()
    return default if row is None or row[0] is None else str(row[0])


def flag(db, name):
    text = control(db, name, "0").strip().lower()
    if text in ("true", "false"):
        return text == "true"
    try:
        return int(text) != 0
    except ValueError:
        return False


def holidays(text):
    """Fixed (month, day) pairs and single dates of the "Calendar.Freedays" text."""
    fixed, single = set(), set()
    pieces = text.split("|")[:-1]  # text after the last bar does not count
    for piece in pieces:
        day, month, year = piece.split(".", 2)
        day, month, year = int(day), int(month), int(year)
        if year == 0:
            fixed.add((month, day))
        else:
            single.add(datetime.date(year + 2000 if year < 100 else year, month, day))
    return fixed, single


def main():
    path, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    only = int(sys.argv[4]) if len(sys.argv) > 4 else None
    db = sqlite3.connect(path)
    inhibit = flag(db, "Options.InhibtFreeDayPlaner")
    seasonal = flag(db, "Options.UseSaisonPlaner")
    fixed, single = holidays(control(db, "Calendar.Freedays"))
    weeks = {row[0]: row[1:] for row in db.execute("SELECT PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6 FROM PTime")}
    season = {}
    for act, pers, value in db.execute("SELECT ActDate, PersID, Day FROM STime ORDER BY rowid"):
        season[(pers, act)] = value

    def target(n, pers):
        d = day_date(n)
        if inhibit and ((d.month, d.day) in fixed or d in single):
            return 0
        own = pers in weeks
        if seasonal and ((pers if own else -1), n) in season:
            return season[((pers if own else -1), n)]
        week = weeks.get(pers if own else -1)
        return week[d.weekday()] if week else 0

    def actual(pers, start, end):
        row = db.execute(
            "SELECT SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
            "WHERE j.PersId = ? AND j.ActDate >= ? AND j.ActDate < ? "
            "AND (c.Attrib IS NULL OR c.Attrib = '' OR c.Attrib IN (0, 2))", (pers, start, end)).fetchone()
        return row[0] or 0

    persons = db.execute("SELECT PersID, FirstName, LastName, SaldoDate, SaldoTime FROM Pers ORDER BY PersID").fetchall()
    if only is not None:
        persons = [p for p in persons if p[0] == only]
    total_ist = total_soll = 0
    for pers, firstname, lastname, saldo_date, saldo_time in persons:
        ist = actual(pers, first, last)
        soll = sum(target(n, pers) for n in range(first, last))
        if not saldo_date:
            balance = "     ####"
        elif saldo_date >= last:
            balance = "     <<<<"
        else:
            start = saldo_date + 1
            balance = duration((saldo_time or 0) + actual(pers, start, last)
                               - sum(target(n, pers) for n in range(start, last)))
        figures = ["", "", ""] if ist <= 0 and soll <= 0 else [duration(ist), duration(soll), duration(ist - soll)]
        total_ist += ist
        total_soll += soll
        print("|".join(["%s %s" % (firstname, lastname)] + figures + [balance]))
    if only is None:
        totals = ["", "", ""] if total_ist <= 0 and total_soll <= 0 else [
            duration(total_ist), duration(total_soll), duration(total_ist - total_soll)]
        print("|".join(["Total"] + totals + [""]))


if __name__ == "__main__":
    main()
