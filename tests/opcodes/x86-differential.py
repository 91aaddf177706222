#!/usr/bin/env python3
"""The x86 differential test: this library against LLVM 14, with capstone as the third opinion.

Runs x86-llvm-diff for 32- and 64-bit mode in AT&T and Intel syntax, on random byte strings (LLVM's C
interface) and on the text of clang-built programs (llvm-mc). Every instruction where the two differ after the
documented normalisations and outside the known difference classes is a dispute; each dispute goes to capstone.
A dispute where capstone reads the bytes as this library does is LLVM's alone and is accepted; any other fails
the test. Without the capstone module the test is skipped (exit status 77).

  x86-differential.py DIFF-PROGRAM LLVM-MC RANDOM-COUNT SEED [MODE:RAW-TEXT-FILE]...
"""
import os
import subprocess
import sys
import tempfile

SKIPPED = 77


def capstone_text(cs, mode, syntax, data, address):
    """Capstone's text and length of the first instruction, or ('', 0)."""
    md = cs.Cs(cs.CS_ARCH_X86, cs.CS_MODE_64 if mode == 64 else cs.CS_MODE_32)
    if syntax == 'att':
        md.syntax = cs.CS_OPT_SYNTAX_ATT
    for insn in md.disasm(data, address, count=1):
        return '%s %s' % (insn.mnemonic, insn.op_str), insn.size
    return '', 0


def run_configuration(diff, mode, syntax, args, disputes):
    command = [diff, '--mode', str(mode), '--syntax', syntax, '--disputes', disputes, '--show', '0'] + args
    result = subprocess.run(command, stdout=subprocess.PIPE, universal_newlines=True)
    sys.stdout.write(result.stdout)
    return result.returncode


def main():
    diff, llvm_mc, count, seed = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    programs = [arg.split(':', 1) for arg in sys.argv[5:]]
    try:
        import capstone
    except ImportError:
        capstone = None

    with tempfile.TemporaryDirectory() as work:
        disputes = os.path.join(work, 'disputes.txt')
        open(disputes, 'w').close()
        for mode in (32, 64):
            for syntax in ('att', 'intel'):
                run_configuration(diff, mode, syntax, ['--random', count, '--seed', seed], disputes)
                files = []
                for program_mode, name in programs:
                    if int(program_mode) == mode:
                        files += ['--file', name]
                if files:
                    run_configuration(diff, mode, syntax, ['--llvm-mc', llvm_mc] + files, disputes)
        lines = [line.rstrip('\n').split('\t') for line in open(disputes) if line.strip()]

        if not lines:
            print('no disputes')
            return 0
        if capstone is None:
            print('%d disputes and no capstone module for the third opinion: skipped' % len(lines))
            return SKIPPED

        # Ask capstone, then compare its text with ours through the same normaliser.
        queries = []
        for mode, syntax, address, our_length, hexbytes, ours, theirs in lines:
            data = bytes.fromhex(hexbytes)
            text, length = capstone_text(capstone, int(mode), syntax, data, int(address, 16))
            queries.append((mode, syntax, hexbytes, ours, text, length == int(our_length)))
        compare_input = ''.join('%s\t%s\t%s\t%s\t%s\n' % (m, s, h, o, t) for m, s, h, o, t, _ in queries)
        answers = subprocess.run([diff, '--compare'], input=compare_input, stdout=subprocess.PIPE,
                                 universal_newlines=True).stdout.split()

        unresolved = []
        for (mode, syntax, hexbytes, ours, text, same_length), answer, line in zip(queries, answers, lines):
            if answer == 'same' and (same_length or not text):
                continue
            unresolved.append((mode, syntax, hexbytes, ours, line[6], text))
        print('%d disputes with LLVM, %d where capstone reads the bytes as this library does, %d unresolved'
              % (len(lines), len(lines) - len(unresolved), len(unresolved)))
        for mode, syntax, hexbytes, ours, llvm, cs_text in unresolved[:60]:
            print('  %s %-5s %-30s ours: %-40s llvm: %-40s capstone: %s' % (mode, syntax, hexbytes, ours, llvm, cs_text))
        return 0 if not unresolved else 1


if __name__ == '__main__':
    sys.exit(main())
