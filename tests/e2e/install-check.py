#!/usr/bin/env python3
"""Installs a build into a scratch DESTDIR and checks what lands there: bin/zulsim and bin/zulsim-step, nothing else,
the second the same program as the first, and both run the sample program from their installed place.

Usage: install-check.py --cmake CMAKE --build BUILD_DIR --program HELLO_ELF
"""

import argparse
import filecmp
import os
import subprocess
import sys
import tempfile

PREFIX = "/opt/zulsim"
EXPECTED = {"bin/zulsim", "bin/zulsim-step"}


def installed_files(root):
    found = set()
    for directory, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as destdir:
        environment = dict(os.environ, DESTDIR=destdir)
        install = subprocess.run([options.cmake, "--install", options.build, "--prefix", PREFIX], env=environment,
                                 capture_output=True, text=True)
        if install.returncode != 0:
            print(install.stdout + install.stderr)
            print(f"cmake --install failed with status {install.returncode}")
            return 1
        root = os.path.join(destdir, PREFIX.lstrip("/"))
        found = installed_files(destdir)
        expected = {os.path.join(PREFIX.lstrip("/"), name) for name in EXPECTED}
        failed = False
        if found != expected:
            print("installed:", sorted(found))
            print("expected: ", sorted(expected))
            failed = True
        zulsim = os.path.join(root, "bin/zulsim")
        step = os.path.join(root, "bin/zulsim-step")
        for path in (zulsim, step):
            if os.path.exists(path) and not os.access(path, os.X_OK):
                print(f"{path} is not executable")
                failed = True
        if failed:
            return 1
        if not filecmp.cmp(zulsim, step, shallow=False):
            print("zulsim-step is not the same program as zulsim")
            return 1
        # The free run and the step driver's run (which resumes after every step in the operating environment)
        # give the same output and status.
        outputs = []
        for command in ([zulsim], [step, "--environment", "operating"]):
            path = command[0]
            run = subprocess.run(command + [options.program], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=60)
            if run.returncode != 0 or not run.stdout.startswith("Hello, world!\n"):
                print(f"{path} {options.program}: status {run.returncode}\n{run.stdout}{run.stderr}")
                return 1
            outputs.append(run.stdout)
        if outputs[0] != outputs[1]:
            print("zulsim and zulsim-step print different output")
            return 1
    print("installed", ", ".join(sorted(EXPECTED)), "under", PREFIX)
    return 0


if __name__ == "__main__":
    sys.exit(main())
