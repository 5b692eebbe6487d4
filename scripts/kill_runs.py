#!/usr/bin/env python3
"""Kills HLService at random moments and counts the runs that left "Horalog.sdb" missing or
incomplete. Not part of CTest: it measures, it does not decide.

    scripts/kill_runs.py [--service build/bin/HLService] [--runs 200] [--seed 1]

For each verb ("InstallDemoHoralog" over an existing database, "Rename" of a new database over
an existing one) every run gets a fresh folder, starts the service with HORALOG_TEST_FAST=1 under
the offscreen platform, and sends SIGKILL after a random time between 0 and the length of an
undisturbed run. The folder is then judged by the sqlite3 shell on a copy of the database (with
its journal, as the next reader would find it): the file exists, "PRAGMA integrity_check" says
"ok", the Control row "Version" is "2.0", and it is the old or the new database. A second,
undisturbed run then has to finish the work: afterwards "Horalog.sdb" must be the new database.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def sql(db, statement):
    r = subprocess.run(["sqlite3", db, statement], capture_output=True, text=True)
    return r.stdout.strip()


def service_env(config):
    env = dict(os.environ)
    env.update({"QT_QPA_PLATFORM": "offscreen", "HORALOG_TEST_FAST": "1", "XDG_CONFIG_HOME": config})
    return env


def run_service(service, args, config, kill_after=None):
    p = subprocess.Popen([service] + args, env=service_env(config), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    killed = False
    if kill_after is not None:
        try:
            p.wait(timeout=kill_after)
        except subprocess.TimeoutExpired:
            p.send_signal(signal.SIGKILL)
            killed = True
    p.wait(timeout=120)
    return killed


def make_template(service, folder, marker, work):
    """A database as HLService makes it, told apart by the marker row 99 of Cat."""
    config = tempfile.mkdtemp(dir=work)
    os.makedirs(folder)
    run_service(service, ["InstallHoralog", os.path.join(folder, "Horalog.sdb")], config)
    db = os.path.join(folder, "Horalog.sdb")
    sql(db, "INSERT INTO Cat (CatId, CatText, ShortText) VALUES (99, '%s', 'M')" % marker)
    if sql(db, "PRAGMA integrity_check") != "ok":
        sys.exit("the service did not make a sound template database in " + folder)
    return db


def is_old(db):
    return sql(db, "SELECT CatText FROM Cat WHERE CatId = 99") == "alt"


def is_new(db, verb):
    if verb == "Rename":
        return sql(db, "SELECT CatText FROM Cat WHERE CatId = 99") == "neu"
    return sql(db, "SELECT count(*) FROM Journal") == "16" and not is_old(db)


def judge(folder, verb, work):
    """'old', 'new', 'missing' or what is wrong with the database under the name."""
    db = os.path.join(folder, "Horalog.sdb")
    if not os.path.exists(db):
        return "missing"
    scratch = tempfile.mkdtemp(dir=work)
    copy = os.path.join(scratch, "Horalog.sdb")
    shutil.copyfile(db, copy)
    journal = db + "-journal"
    if os.path.exists(journal):
        shutil.copyfile(journal, copy + "-journal")
    if sql(copy, "PRAGMA integrity_check") != "ok":
        return "damaged"
    if sql(copy, "SELECT CtrlVal FROM Control WHERE CtrlName = 'Version'") != "2.0":
        return "no version"
    if is_new(copy, verb):
        return "new"
    if is_old(copy):
        return "old"
    return "neither"


def prepare(folder, verb, old, new):
    os.makedirs(folder)
    shutil.copyfile(old, os.path.join(folder, "Horalog.sdb"))
    if verb == "Rename":
        shutil.copyfile(new, os.path.join(folder, "TempHL.sdb"))


def args_for(verb, folder):
    if verb == "Rename":
        return ["Rename", folder + "/"]
    return ["InstallDemoHoralog", os.path.join(folder, "Horalog.sdb")]


def campaign(service, verb, runs, old, new, work, rng):
    config = tempfile.mkdtemp(dir=work)
    # The length of an undisturbed run, from the start of the process to its end.
    lengths = []
    for i in range(5):
        folder = os.path.join(work, "%s-length-%d" % (verb, i))
        prepare(folder, verb, old, new)
        t = time.monotonic()
        run_service(service, args_for(verb, folder), config)
        lengths.append(time.monotonic() - t)
        if judge(folder, verb, work) != "new":
            sys.exit("an undisturbed %s run did not make the new database" % verb)
    length = statistics.median(lengths)

    states = {}
    killed_runs = 0
    unfinished = 0
    for i in range(runs):
        folder = os.path.join(work, "%s-%d" % (verb, i))
        prepare(folder, verb, old, new)
        killed_runs += run_service(service, args_for(verb, folder), config, kill_after=rng.uniform(0, length))
        state = judge(folder, verb, work)
        states[state] = states.get(state, 0) + 1
        run_service(service, args_for(verb, folder), config)
        if judge(folder, verb, work) != "new":
            unfinished += 1
    bad = sum(n for s, n in states.items() if s not in ("old", "new"))
    print("%s: %d runs, undisturbed run %.0f ms, %d killed before their end" % (verb, runs, length * 1000, killed_runs))
    print("  after the kill: " + ", ".join("%s %d" % (s, n) for s, n in sorted(states.items())))
    print("  missing or incomplete: %d; a second run did not finish the work: %d" % (bad, unfinished))
    return bad + unfinished


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(here, "..", "build", "bin", "HLService"))
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--verb", choices=["InstallDemoHoralog", "Rename"], action="append")
    a = parser.parse_args()
    service = os.path.abspath(a.service)
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="kill_runs.")
    try:
        old = make_template(service, os.path.join(work, "old"), "alt", work)
        new = make_template(service, os.path.join(work, "new"), "neu", work)
        failures = 0
        for verb in a.verb or ["InstallDemoHoralog", "Rename"]:
            failures += campaign(service, verb, a.runs, old, new, work, rng)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
