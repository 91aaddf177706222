#!/usr/bin/env python3
"""The zulsim command's cases: each runs the executable as a subprocess and checks exit status, stderr and stdout.

Usage: driver-cases.py --zulsim ZULSIM --programs DIR CASE    (DIR holds the e2e-*.elf images)
       driver-cases.py --list
"""

import argparse
import difflib
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

USAGE = ("Usage: {name} [options] program [program args]\n"
         "Run `{name} --help' for full list of options.\n")


def stop_message(number, text):
    return f"program stopped with signal {number} ({text}).\n"


# The end of a failed open: a fatal error outside a run.
QUIT = "Quit Simulator \n"


# Each case: the command line after the driver (placeholders: {programs}, {missing}, {text_file}, {unreadable},
# {scratch}), the driver's name, the expected status, the exact stderr (or its end), and the exact stdout (or its
# start). "files" are written into the scratch folder first; those named in "unchanged" must read the same after.
CASES = {
    # No program gives no byte order, so the open itself fails.
    "no-arguments": dict(args=[], status=1, stderr="Target byte order unspecified\n", stdout=""),
    "usage": dict(args=["--endian", "little"], status=1, stderr=USAGE.format(name="zulsim"), stdout=""),
    "usage-names-the-driver": dict(args=["--endian", "little"], driver="mysim", status=1,
                                   stderr=USAGE.format(name="mysim"), stdout=""),
    # The whole help text, every module's options included, as zulsim-help.txt holds it.
    "help": dict(args=["--help"], status=0, stderr="", stdout_file="zulsim-help.txt"),
    "version": dict(args=["--version"], status=0, stderr=""),
    "cant-open": dict(args=["{missing}"], status=1,
                      stderr='zulsim: can\'t open "{missing}": No such file or directory\n', stdout=""),
    "not-an-object-file": dict(args=["{text_file}"], status=1,
                               stderr='zulsim: "{text_file}" is not an object file: file format not recognized\n',
                               stdout=""),
    "no-loadable-sections": dict(args=["{programs}/no-loadable.o"], status=1,
                                 stderr='zulsim: no loadable sections "{programs}/no-loadable.o"\n', stdout=""),
    # Sections load at their load addresses unless --load-vma; addresses keep their low 32 bits.
    "load-at-lma": dict(args=["{programs}/e2e-load-addresses.elf"], status=0, stderr="",
                        stdout="run address 0000000000000000\nload address 1111222233334444\n"
                               "above 4 GiB 5555666677778888\n"),
    "load-at-vma": dict(args=["--load-vma", "{programs}/e2e-load-addresses.elf"], status=0, stderr="",
                        stdout="run address 1111222233334444\nload address 0000000000000000\n"
                               "above 4 GiB 5555666677778888\n"),
    # Section contents that cannot be read load as zeros, never as stale bytes: the first word is 0, unallocated.
    "unreadable-section": dict(args=["{unreadable}"], status=4, stderr_suffix=stop_message(4, "Illegal instruction"),
                               stdout=""),
    "exit-status": dict(args=["{programs}/e2e-exit.elf"], status=42, stderr="", stdout="exiting\n"),
    "return-marker": dict(args=["{programs}/e2e-return-marker.elf"], status=7, stderr="", stdout="exiting\n"),
    "brk-exit": dict(args=["{programs}/e2e-brk-exit.elf"], status=9, stderr="", stdout="exiting\n"),
    "stop-illegal": dict(args=["{programs}/e2e-stop-4.elf"], status=4,
                         stderr=stop_message(4, "Illegal instruction"), stdout="before the stop\n"),
    "stop-trap": dict(args=["{programs}/e2e-stop-5.elf"], status=5, stderr=stop_message(5, "Signal 5"),
                      stdout="before the stop\n"),
    "stop-abort": dict(args=["{programs}/e2e-stop-6.elf"], status=6, stderr=stop_message(6, "Signal 6"),
                       stdout="before the stop\n"),
    "stop-unimplemented": dict(args=["{programs}/e2e-stop-7.elf"], status=6,
                               stderr="SIM Error: Unimplemented instruction: 0xd4000001\n" + stop_message(6, "Signal 6"),
                               stdout="before the stop\n"),
    "stop-bus": dict(args=["{programs}/e2e-stop-10.elf"], status=10, stderr=stop_message(10, "Signal 10"),
                     stdout="before the stop\n"),
    "stop-segv": dict(args=["{programs}/e2e-stop-11.elf"], status=11,
                      stderr="core: 4 byte write to unmapped address 0x10000000 at 0x0\n"
                             + stop_message(11, "Segmentation fault"),
                      stdout="before the stop\n"),
    # With both streams on one pipe, the program's buffered output still comes before the stop message.
    "stop-message-follows-output": dict(args=["{programs}/e2e-stop-4.elf"], status=4, merged=True,
                                        stdout="before the stop\n" + stop_message(4, "Illegal instruction")),
    # A driver named ...step runs one step: the first instruction, then the step's trap.
    "step-driver": dict(args=["{programs}/e2e-exit.elf"], driver="zulsim-step", status=5,
                        stderr=stop_message(5, "Signal 5"), stdout=""),
    "step-other-name": dict(args=["{programs}/e2e-exit.elf"], driver="runstep", status=5,
                            stderr=stop_message(5, "Signal 5"), stdout=""),
    # In the operating environment each step's stop resumes the program, so it runs to its end step by step.
    "step-operating-environment": dict(args=["--environment", "operating", "{programs}/e2e-exit.elf"],
                                       driver="zulsim-step", status=42, stderr="", stdout="exiting\n"),
    # "step" itself is not longer than the four letters, so the program runs freely.
    "step-exact-name": dict(args=["{programs}/e2e-exit.elf"], driver="step", status=42, stderr="",
                            stdout="exiting\n"),
    "sysroot-missing": dict(args=["--sysroot={missing}", "{programs}/e2e-exit.elf"], status=1,
                            stderr='zulsim: can\'t change directory to "{missing}"\n', stdout=""),
    "sysroot-entered": dict(args=["--sysroot=/", "{programs}/e2e-exit.elf"], status=42, stderr="",
                            stdout="exiting\n"),
    # The verbose line comes before the program's output; the modules' report follows it.
    "verbose": dict(args=["--verbose", "{programs}/e2e-exit.elf"], status=42, stderr="",
                    stdout_prefix="zulsim {programs}/e2e-exit.elf\nexiting\n"),
    "interrupt": dict(args=["{programs}/e2e-stop-2.elf"], status=2, interrupt=True,
                      stderr="looping\n" + stop_message(2, "Interrupt"), stdout="before the stop\n"),
    "interrupt-operating-environment": dict(args=["--environment", "operating", "{programs}/e2e-stop-2.elf"],
                                            status=2, interrupt=True,
                                            stderr="looping\n" + stop_message(2, "Interrupt"),
                                            stdout="before the stop\n"),

    # Device lines and files: a bad one ends the open with its message, after "Quit Simulator", and status 1.
    "hw-unknown-device": dict(args=["--hw-device", "/foo@0x10000000", "{programs}/e2e-exit.elf"], status=1,
                              stderr="/: Unknown device `foo'\n" + QUIT, stdout=""),
    # The 128 MiB at address 0 are mapped after the devices: a device there overlaps them.
    "hw-device-below-default-memory": dict(args=["--hw-device", "/pal@0x1000/reg 0x1000 0x40", "{programs}/e2e-exit.elf"],
                                           status=1, stdout="",
                                           stderr="memory map 0:0x0..0x7ffffff (134217728 bytes) overlaps "
                                                  "0:0x1000..0x103f (64 bytes)\n" + QUIT),
    "hw-address-cells": dict(args=["--hw-device", "/#address-cells 5", "{programs}/e2e-exit.elf"], status=1,
                             stderr="/: \"#address-cells\" must be from 0 to 4, not 5\n" + QUIT, stdout=""),
    "hw-trace-ignored": dict(args=["--hw-trace=maybe", "{programs}/e2e-exit.elf"], status=1,
                             stderr="Option --hw-trace ignored\n", stdout=""),
    "hw-file-missing": dict(args=["--hw-file", "{missing}", "{programs}/e2e-exit.elf"], status=1,
                            stderr="{missing}: No such file or directory\n", stdout=""),
    "hw-file-bad-line": dict(files={"bad.hw": "# a pal, then a device below it of no known family\n"
                                              "/pal@0x10000000/reg 0x10000000 0x40\n./bogus@1\n"},
                             args=["--hw-file", "{scratch}/bad.hw", "{programs}/e2e-exit.elf"], status=1,
                             stderr="/pal@0x10000000: Unknown device `bogus'\n" + QUIT, stdout=""),
    "hw-file-line-too-long": dict(files={"long.hw": "/pal@0x10000000/name " + "x" * 2000 + "\n"},
                                  args=["--hw-file", "{scratch}/long.hw", "{programs}/e2e-exit.elf"], status=1,
                                  stderr="/: buffer overflow\n" + QUIT, stdout=""),
    # A file whose line never ends is read no further than the longest line a device line may be.
    "hw-file-without-line-ends": dict(args=["--hw-file", "/dev/zero", "{programs}/e2e-exit.elf"], status=1,
                                      stderr="/: buffer overflow\n" + QUIT, stdout=""),
    "hw-flash-file-missing": dict(args=["--hw-device", "/cfi@0x20000000/reg 0x20000000 0x1000", "--hw-device",
                                        "/cfi@0x20000000/cmdset 1", "--hw-device", "/cfi@0x20000000/file {missing}",
                                        "{programs}/e2e-exit.elf"], status=1, stdout="",
                                  stderr="/cfi@0x20000000: unable to read file `{missing}': No such file or directory\n"
                                         + QUIT),
    "hw-list": dict(args=["--hw-device", "/pal@0x10000000/reg 0x10000000 0x40", "--hw-list", "{programs}/e2e-exit.elf"],
                    status=42, stderr="", stdout="/\n/pal@0x10000000\n/pal@0x10000000/reg 0x10000000 0x40\nexiting\n"),
    # A device error during the run stops it as an abort.
    "hw-error-during-run": dict(args=["--hw-device", "/glue@0x10002000/reg 0x10002000 4",
                                      "{programs}/e2e-device-error.elf"], status=6,
                                stderr="/glue@0x10002000: No edge for port 0\n" + stop_message(6, "Signal 6"),
                                stdout="before the device error\n"),
    # The flash loads its file and never writes it back, even when "rw" asks for it.
    "hw-flash-file-read-only": dict(files={"flash.bin": "abcd"}, unchanged=["flash.bin"],
                                    args=["--hw-device", "/cfi@0x20000000/reg 0x20000000 0x1000", "--hw-device",
                                          "/cfi@0x20000000/cmdset 1", "--hw-device",
                                          "/cfi@0x20000000/file \"{scratch}/flash.bin\" \"rw\"",
                                          "{programs}/e2e-flash.elf"], status=0,
                                    stderr="cfi: sorry, file write support requires mmap()\n", stdout="abcd\n@bcd\n"),}


def write_unreadable_text(source, destination):
    """Copies an ELF64 program, moving its .text contents past the end of the file so that they cannot be read."""
    data = bytearray(open(source, "rb").read())
    (section_headers,) = struct.unpack_from("<Q", data, 0x28)
    entry_size, count, names_index = struct.unpack_from("<HHH", data, 0x3A)
    (names_offset,) = struct.unpack_from("<Q", data, section_headers + names_index * entry_size + 0x18)
    for index in range(count):
        header = section_headers + index * entry_size
        (name,) = struct.unpack_from("<I", data, header)
        start = names_offset + name
        if data[start:data.index(0, start)] == b".text":
            struct.pack_into("<Q", data, header + 0x18, len(data) + 0x1000)
    with open(destination, "wb") as f:
        f.write(data)


def run_interrupted(command, timeout):
    """Starts the looping program, waits for its note on stderr, then sends SIGINT as Ctrl-C would."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    note = b""
    deadline = time.monotonic() + timeout
    while not note.endswith(b"looping\n"):
        byte = process.stderr.read(1)
        if not byte or time.monotonic() > deadline:
            process.kill()
            out, err = process.communicate()
            return process.returncode, out, note + err
        note += byte
    process.send_signal(signal.SIGINT)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        err += b"\n(no stop within the time limit after SIGINT)\n"
    return process.returncode, out, note + err


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim")
    parser.add_argument("--programs")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    case = CASES.get(options.case)
    if case is None or not options.zulsim or not options.programs:
        parser.error(f"unknown case {options.case!r} or missing --zulsim/--programs")

    with tempfile.TemporaryDirectory(prefix="zulsim-e2e-") as scratch:
        text_file = os.path.join(scratch, "notes.txt")
        with open(text_file, "w") as f:
            f.write("plain text, not a program\n")
        values = dict(programs=os.path.abspath(options.programs), missing=os.path.join(scratch, "missing"),
                      text_file=text_file, unreadable=os.path.join(scratch, "unreadable.elf"), scratch=scratch)
        for name, contents in case.get("files", {}).items():
            with open(os.path.join(scratch, name), "w") as f:
                f.write(contents)
        if "{unreadable}" in case["args"]:
            write_unreadable_text(os.path.join(values["programs"], "e2e-exit.elf"), values["unreadable"])
        driver = options.zulsim
        if case.get("driver") == "zulsim-step":
            # The step driver built next to zulsim.
            driver = os.path.join(os.path.dirname(options.zulsim), "zulsim-step")
        elif "driver" in case:
            driver = os.path.join(scratch, case["driver"])
            shutil.copy2(options.zulsim, driver)
        command = [driver] + [arg.format(**values) for arg in case["args"]]

        if case.get("interrupt"):
            status, out, err = run_interrupted(command, options.timeout)
        else:
            streams = dict(stdout=subprocess.PIPE, stderr=subprocess.STDOUT) if case.get("merged") else \
                dict(capture_output=True)
            try:
                result = subprocess.run(command, stdin=subprocess.DEVNULL, timeout=options.timeout, **streams)
            except subprocess.TimeoutExpired:
                print(f"no exit within {options.timeout:g} seconds:", " ".join(command))
                return 1
            status, out, err = result.returncode, result.stdout, result.stderr
        changed = []
        for name in case.get("unchanged", []):
            with open(os.path.join(scratch, name)) as f:
                if f.read() != case["files"][name]:
                    changed.append(name)

    stdout = out.decode("utf-8", errors="replace")
    stderr = (err or b"").decode("utf-8", errors="replace")
    failures = [f"{name} was changed" for name in changed]
    if status != case["status"]:
        failures.append(f"exit status {status}, expected {case['status']}")
    if "stderr" in case and stderr != case["stderr"].format(**values):
        failures.append(f"stderr {stderr!r}\n  expected {case['stderr'].format(**values)!r}")
    if "stderr_suffix" in case and not stderr.endswith(case["stderr_suffix"].format(**values)):
        failures.append(f"stderr {stderr!r}\n  expected to end with {case['stderr_suffix'].format(**values)!r}")
    if "stdout" in case and stdout != case["stdout"].format(**values):
        failures.append(f"stdout {stdout!r}\n  expected {case['stdout'].format(**values)!r}")
    if "stdout_file" in case:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), case["stdout_file"])) as f:
            expected = f.read()
        if stdout != expected:
            failures.append(f"stdout differs from {case['stdout_file']}:\n" + "".join(
                difflib.unified_diff(expected.splitlines(True), stdout.splitlines(True), "expected", "actual")))
    if "stdout_prefix" in case and not stdout.startswith(case["stdout_prefix"].format(**values)):
        failures.append(f"stdout {stdout!r}\n  expected to start with {case['stdout_prefix'].format(**values)!r}")
    if failures:
        print("command:", " ".join(command))
        for failure in failures:
            print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
