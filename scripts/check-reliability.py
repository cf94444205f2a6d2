#!/usr/bin/python3
"""Runs a build's test suite several times in one clone and prints, per
test, its failures, the retries, re-sent inputs and skipped steps it
recorded, and its slowest time; and the wall time of each run.

    check-reliability.py [--runs N] [--load] [--jobs J] [BUILD] [-- CTEST_ARGUMENT...]

  BUILD       the build folder (default: build); it must be built
  --runs N    how many runs, one after the other (default 10)
  --load      each run under a CPU load on every core (stress-ng --cpu
              $(nproc)), started before the run and ended after it
  --jobs J    ctest's parallel jobs (default: the number of cores)
  -- ...      further arguments for ctest, e.g. -- -R e2e_wayland

Exits 0 when every run passed, 1 otherwise.
"""

import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
import importlib.util  # noqa: E402  (retry-report.py has a dash in its name)

_spec = importlib.util.spec_from_file_location("retry_report", os.path.join(HERE, "retry-report.py"))
retry_report = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(retry_report)


def usage(message=None):
    if message:
        print("check-reliability.py: " + message, file=sys.stderr)
        print("usage: check-reliability.py [--runs N] [--load] [--jobs J] [BUILD] [-- CTEST_ARGUMENT...]",
              file=sys.stderr)
        return 2
    print(__doc__.strip())
    return 0


def parse(argv):
    options = {"runs": 10, "load": False, "jobs": os.cpu_count() or 1, "build": "build",
               "ctest": []}
    args = list(argv[1:])
    build_given = False
    while args:
        arg = args.pop(0)
        if arg in ("-h", "--help"):
            return None
        if arg == "--":
            options["ctest"] = args
            break
        if arg in ("--runs", "--jobs"):
            if not args or not args[0].isdigit() or int(args[0]) < 1:
                raise ValueError("%s takes a positive number" % arg)
            options[arg[2:]] = int(args.pop(0))
        elif arg == "--load":
            options["load"] = True
        elif arg.startswith("-") or build_given:
            raise ValueError("unknown argument '%s'" % arg)
        else:
            options["build"], build_given = arg, True
    return options


def start_load():
    if not shutil.which("stress-ng"):
        raise SystemExit("check-reliability.py: --load needs stress-ng (scripts/deps/reliability.txt)")
    return subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count() or 1), "--quiet"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop_load(load):
    if load is None:
        return
    try:
        os.killpg(load.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        load.wait(timeout=20)
    except subprocess.TimeoutExpired:
        os.killpg(load.pid, signal.SIGKILL)
        load.wait()


def one_run(build, jobs, ctest_args, junit):
    """Runs ctest once; returns (passed, wall seconds, {test: (status, seconds)})."""
    log = os.path.join(build, "retries.log")
    open(log, "w").close()
    started = time.monotonic()
    result = subprocess.run(["ctest", "-j", str(jobs), "--output-on-failure",
                             "--output-junit", junit] + ctest_args,
                            cwd=build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace")
    wall = time.monotonic() - started
    tests = {}
    try:
        for case in ElementTree.parse(junit).getroot().iter("testcase"):
            tests[case.get("name")] = (case.get("status") or "run", float(case.get("time") or 0))
    except (OSError, ElementTree.ParseError):
        pass
    return result.returncode == 0, wall, tests, result.stdout, retry_report.read(log)[0]


def main(argv):
    try:
        options = parse(argv)
    except ValueError as error:
        return usage(str(error))
    if options is None:
        return usage()
    build = os.path.abspath(options["build"])
    if not os.path.exists(os.path.join(build, "CTestTestfile.cmake")):
        return usage("'%s' is not a configured build folder" % options["build"])
    failures = collections.Counter()
    notes = collections.defaultdict(collections.Counter)
    slowest = collections.defaultdict(float)
    walls = []
    passed_runs = 0
    with tempfile.TemporaryDirectory(prefix="vellox-reliability-") as work:
        for run in range(1, options["runs"] + 1):
            load = start_load() if options["load"] else None
            try:
                passed, wall, tests, output, counts = one_run(
                    build, options["jobs"], options["ctest"], os.path.join(work, "run.xml"))
            finally:
                stop_load(load)
            walls.append(wall)
            failed = sorted(name for name, (status, _) in tests.items()
                            if status not in ("run", "passed", "notrun", "disabled"))
            for name, (_, seconds) in tests.items():
                slowest[name] = max(slowest[name], seconds)
            for name in failed:
                failures[name] += 1
            for name, counter in counts.items():
                notes[name].update(counter)
            run_notes = sum(sum(c.values()) for c in counts.values())
            print("run %d of %d%s: %s in %.1f s, %d tests, %d failed, %d retries/re-sent/skipped" % (
                run, options["runs"], " (loaded)" if options["load"] else "",
                "passed" if passed else "FAILED", wall, len(tests), len(failed), run_notes),
                flush=True)
            passed_runs += passed
            if not passed:
                failed_output = os.path.join(build, "reliability-run%d.log" % run)
                with open(failed_output, "w") as f:
                    f.write(output)
                print("  failed: %s (ctest's output: %s)" % (", ".join(failed) or "?",
                                                            failed_output))
    print()
    print("%-44s %8s %8s %9s" % ("test", "failures", "notes", "slowest"))
    for name in sorted(slowest, key=lambda n: (-failures[n], -sum(notes[n].values()), -slowest[n])):
        print("%-44s %8d %8d %8.1fs" % (name, failures[name], sum(notes[name].values()),
                                          slowest[name]))
    print()
    print("runs: %d, passed: %d; wall time min %.1f s, median %.1f s, max %.1f s" % (
        len(walls), passed_runs, min(walls), sorted(walls)[len(walls) // 2], max(walls)))
    return 0 if passed_runs == len(walls) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
