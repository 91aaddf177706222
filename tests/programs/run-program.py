#!/usr/bin/env python3
"""Runs one AArch64 test program under QEMU or zulsim and compares its exit status and output with an expectation.

Usage:
  run-program.py --qemu QEMU [--timeout S] --expect FILE PROGRAM [ARG...]
  run-program.py --zulsim ZULSIM [--sim-option=OPT...] [--timeout S] --expect FILE PROGRAM [ARG...]
  run-program.py --qemu QEMU --write-expect FILE [--comment TEXT] PROGRAM
      writes a new expectation from a QEMU run (the reference), to be reviewed before it is committed

The expectation file:
  # comment lines before the first section
  status 0                      exit status of the run
  status.zulsim 5               (optional) the status for one runner only: status.qemu / status.zulsim
  --- stdout                    the exact standard output follows, up to the next "--- " line
  ...
  --- stderr                    the exact standard error (absent: must be empty)
  --- stderr.zulsim             (optional) a section for one runner only
A missing stdout or stderr section means that stream must be empty.
"""

import argparse
import difflib
import os
import subprocess
import sys


def parse_expectation(path, runner):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines(keepends=True)
    status = {}
    sections = {}
    current = None
    for line in lines:
        if line.startswith("--- "):
            current = line[4:].strip()
            sections[current] = ""
            continue
        if current is not None:
            sections[current] += line
            continue
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] in ("status", "status.qemu", "status.zulsim") and len(words) == 2:
            status[words[0]] = int(words[1], 0)
            continue
        sys.exit(f"{path}: unexpected line before the first section: {line.rstrip()}")

    def pick(table, key):
        specific = f"{key}.{runner}"
        if specific in table:
            return table[specific]
        return table.get(key)

    expected_status = pick(status, "status")
    if expected_status is None:
        sys.exit(f"{path}: no status line")
    return expected_status, pick(sections, "stdout") or "", pick(sections, "stderr") or ""


def show_difference(stream, expected, actual):
    print(f"--- {stream} differs (expected, actual):")
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(keepends=True),
                                               actual.splitlines(keepends=True), "expected", "actual"))
    if not actual.endswith("\n") and actual:
        print("\n(actual output does not end with a newline)")


def write_expectation(path, comment, status, stdout, stderr):
    if (stdout and not stdout.endswith("\n")) or (stderr and not stderr.endswith("\n")):
        print("the output does not end with a newline; an expectation cannot hold it")
        return 1
    folder = os.path.dirname(path) or "."
    if not os.path.isdir(folder):
        # The path is taken from the current directory: from the clone root it starts with tests/programs/.
        print(f"{path}: no folder {folder} under {os.getcwd()}")
        return 1
    with open(path, "w", encoding="utf-8") as f:
        if comment:
            f.write(f"# {comment}\n")
        f.write(f"status {status}\n")
        if stdout:
            f.write("--- stdout\n" + stdout)
        if stderr:
            f.write("--- stderr\n" + stderr)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    runner = parser.add_mutually_exclusive_group(required=True)
    runner.add_argument("--qemu", help="qemu-system-aarch64 to run the QEMU image with")
    runner.add_argument("--zulsim", help="zulsim executable to run the simulator image with")
    parser.add_argument("--sim-option", action="append", default=[], help="option passed to zulsim before the program")
    parser.add_argument("--timeout", type=float, default=60.0)
    expectation = parser.add_mutually_exclusive_group(required=True)
    expectation.add_argument("--expect")
    expectation.add_argument("--write-expect")
    parser.add_argument("--comment", default="", help="first comment line of a written expectation")
    parser.add_argument("program")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args()

    if options.qemu:
        name = "qemu"
        command = [options.qemu, "-M", "virt", "-cpu", "cortex-a57", "-nographic", "-monitor", "none",
                   "-semihosting", "-kernel", options.program]
        if options.args:
            command += ["-append", " ".join(options.args)]
    else:
        name = "zulsim"
        command = [options.zulsim] + options.sim_option + [options.program] + options.args

    if options.write_expect and not options.qemu:
        parser.error("--write-expect takes its reference from QEMU")
    if options.expect:
        expected_status, expected_stdout, expected_stderr = parse_expectation(options.expect, name)
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=options.timeout)
    except FileNotFoundError:
        print(f"{name}: cannot run {command[0]}")
        return 1
    except subprocess.TimeoutExpired:
        print(f"{name}: {os.path.basename(options.program)} did not finish within {options.timeout:g} seconds")
        print("command:", " ".join(command))
        return 1

    stdout = result.stdout.decode("utf-8", errors="replace")
    stderr = result.stderr.decode("utf-8", errors="replace")
    if options.write_expect:
        return write_expectation(options.write_expect, options.comment, result.returncode, stdout, stderr)
    failed = False
    if result.returncode != expected_status:
        print(f"exit status {result.returncode}, expected {expected_status}")
        failed = True
    if stdout != expected_stdout:
        show_difference("stdout", expected_stdout, stdout)
        failed = True
    if stderr != expected_stderr:
        show_difference("stderr", expected_stderr, stderr)
        failed = True
    if failed:
        print("command:", " ".join(command))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
