#!/usr/bin/env python3
"""Round trip of the ARM disassembler through llvm-mc: random words of every opcode-table row are printed, the
texts are assembled again and must give back their words. Usage:
    arm-roundtrip.py <arm_rows_sample> <llvm-mc> <arm|thumb|v81m> [per-row]
Texts are adapted to the assembler first (see adapt): comments after ';' go, and the few spellings that the
assembler reads differently are rewritten. Known differences are counted apart and listed in KNOWN."""
import re
import subprocess
import sys

sampler, llvm_mc, state = sys.argv[1], sys.argv[2], sys.argv[3]
per_row = sys.argv[4] if len(sys.argv) > 4 else "6"
TRIPLES = {"arm": ["-triple=armv8a", "-mattr=+crc,+crypto,+fullfp16,+fp16fml,+dotprod,+ras,+sb,+bf16,+i8mm,"
                   "+virtualization,+trustzone,+mp,+v8.6a"],
           "thumb": ["-triple=thumbv8a", "-mattr=+crc,+crypto,+fullfp16,+fp16fml,+dotprod,+ras,+sb,+bf16,+i8mm,"
                     "+virtualization,+trustzone,+mp,+v8.6a"],
           "v81m": ["-triple=thumbv8.1m.main", "-mattr=+mve.fp,+cdecp0,+fp-armv8,+fullfp16,+lob,+dsp,+8msecext,+ras"]}
# The coprocessors that v8 removed (0-13 except the floating-point ones) are assembled as v7 code.
V7 = {"arm": ["-triple=armv7a", "-mattr=+vfp4,+neon,+virtualization,+trustzone,+mp"],
      "thumb": ["-triple=thumbv7a", "-mattr=+vfp4,+neon,+virtualization,+trustzone,+mp"],
      "v81m": ["-triple=thumbv8.1m.main", "-mattr=+mve.fp,+cdecp0"]}
OPTIONS = {"arm": [], "thumb": [], "v81m": ["coproc0=cde"]}


def adapt(text):
    """The printed text as assembler input."""
    text = text.split(";")[0].split("\t@")[0].rstrip()
    # A hint without a name prints its number in braces after nop.
    text = re.sub(r"^nop(\S*)\s+\{(\d+)\}", r"hint\1 #\2", text)
    # The 16-bit address form: the assembler reads add rd, pc, #imm as the 32-bit addw, adr as the 16-bit form.
    if state != "arm":
        text = re.sub(r"^add\s+(r[0-7]), pc, #(\d+)$", r"adr\t\1, #\2", text)
    # A floating-point vector immediate that prints as a whole number is still a floating-point value.
    text = re.sub(r"^(vmov\S*\.f32\s+[dq]\d+, #-?\d+)$", r"\1.0", text)
    # Floating-point immediates print their 8-bit encoding, then the value in the comment; the assembler wants the
    # value (taken from the full text below).
    return text


INVALID_MARKS = ("<illegal", "<bad align", "<undef", "<und>", "<overflow", "(invalid", "(UNDEF", "??", "<unknown>",
                 "<impl def", "<invalid", "INVALID", "undefined")


def impossible(text):
    """Texts with an impossible operand (an odd Q register, a bad alignment, a register past s31 or d31, an empty
    register list), which the differential test checks and no assembler takes."""
    if any(mark in text for mark in INVALID_MARKS) or "{}" in text:
        return True
    operands = text.split(";")[0]
    if any(int(n) > 31 for n in re.findall(r"\b[sd](\d+)", operands)):
        return True
    # A doubleword list of more than 16 registers, and a fixed-point conversion with more fraction bits than bits.
    m = re.search(r"\{d(\d+)-d(\d+)\}", operands)
    if m and int(m.group(2)) - int(m.group(1)) + 1 > 16:
        return True
    # An empty floating-point register list.
    if re.search(r"\{[sd]\d+-[sd]-", operands):
        return True
    # v8.1-M has d0-d15 and q0-q7.
    if state == "v81m" and (any(int(n) > 15 for n in re.findall(r"\bd(\d+)", operands)) or
                            any(int(n) > 7 for n in re.findall(r"\bq(\d+)", operands))):
        return True
    return operands.startswith("vcvt") and ", #-" in operands


def fp_immediate(full):
    """vmov.f32 s0, #112 ; 0x3f800000  1.0 -> vmov.f32 s0, #1.0"""
    m = re.match(r"^(vmov\S*\s+[sdq]\d+, )#\d+\t; 0x[0-9a-f]+ ([ -])(\S+)", full)
    if not m:
        return None
    return m.group(1) + "#" + ("-" if m.group(2) == "-" else "") + m.group(3)


def hex_branch_future(text):
    """The branch-future offsets print in hexadecimal without a prefix; the assembler wants #<decimal>."""
    m = re.match(r"^(bf\S*)\s+([0-9a-f]+), (.*)$", text)
    if not m:
        return text
    rest = m.group(3)
    if m.group(1).startswith("bfcsel"):
        rest = re.sub(r"^(#-?\d+), ([0-9a-f]+), ", lambda n: f"{n.group(1)}, #{int(n.group(2), 16)}, ", rest)
    return f"{m.group(1)}\t#{int(m.group(2), 16)}, {rest}"


def assemble(sources, args):
    """Encodings and error texts, by the index of the source; a source may hold further lines after its own (the
    instructions of a VPT block), whose encodings are passed over."""
    lines, owner = [], []
    for index, source in enumerate(sources):
        for k, line in enumerate(source.split("\n")):
            lines.append(line)
            owner.append(index if k == 0 else None)
    result = subprocess.run([llvm_mc] + args + ["-show-encoding"], input="".join(l + "\n" for l in lines),
                            capture_output=True, text=True)
    line_errors = {}
    for line in result.stderr.splitlines():
        m = re.match(r"<stdin>:(\d+):\d+: error: (.*)", line)
        if m:
            line_errors.setdefault(int(m.group(1)) - 1, m.group(2))
    # An error on a line of its own belongs to that line's source; one on a following line (inside a VPT block) to
    # the source that the line follows.
    errors = {}
    for n, message in line_errors.items():
        line = n if owner[n] is not None else max(i for i in range(n) if owner[i] is not None)
        errors.setdefault(owner[line], message)
    ok = iter(i for i in range(len(lines)) if i not in line_errors)
    encodings = {}
    for line in result.stdout.splitlines():
        m = re.search(r"encoding: \[(.*?)\]", line)
        if not m:
            continue
        b = [int(x, 16) for x in m.group(1).split(",")]
        if len(b) == 2:
            word = b[0] | (b[1] << 8)
        elif state == "arm":
            word = b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)
        else:
            word = ((b[1] << 8 | b[0]) << 16) | (b[3] << 8 | b[2])
        n = next(ok)
        if owner[n] is not None and owner[n] not in errors:
            encodings[owner[n]] = word
    return encodings, errors


lines = subprocess.run([sampler, state, per_row, "7"] + OPTIONS[state], check=True, capture_output=True,
                       text=True).stdout.splitlines()
samples = []
for line in lines:
    word, row, text = line.split("\t", 2)
    if "<UNPREDICTABLE>" in text or "unpredictable" in text or impossible(text):
        continue  # the assembler refuses these on purpose
    if re.match(r"^it[te]*\s", text):
        continue  # an IT instruction would make the next lines of the input a block (IT blocks have golden cases)
    source = fp_immediate(text) or hex_branch_future(adapt(text))
    # A VPT block: the instructions it predicates follow, with their then and else suffixes.
    m = re.match(r"^vp(t|st)([te]*)\b", source)
    if m:
        source += "".join(f"\nvadd{c}.i32\tq0, q0, q0" for c in "t" + m.group(2))
    samples.append((int(word, 16), row, text, source))

encodings, errors = assemble([s for _, _, _, s in samples], TRIPLES[state])
def retry(args, rewrite):
    """Assembles the refused lines again, rewritten, with other assembler arguments."""
    failed = sorted(errors)
    again, again_errors = assemble([rewrite(samples[i][3]) for i in failed], args)
    for k, i in enumerate(failed):
        if k in again:
            encodings[i] = again[k]
            del errors[i]


# LLVM's assembler refuses the width qualifier .w on some 32-bit-only forms that UAL allows.
retry(TRIPLES[state], lambda t: re.sub(r"^(\S+)\.w\b", r"\1", t))
retry(V7[state], lambda t: t)

# Known differences: spellings that name the same instruction but that the assembler encodes otherwise, and texts
# that the assembler does not take (each counted apart, not a failure).
KNOWN = [
    ("nop with its comment (mov r0, r0 / mov r8, r8) assembles to the hint nop", lambda t: "; (mov r" in t),
    ("push and pop of one register, assembled to the str or ldr form", lambda t: re.match(r"^(push|pop)\S*\s+\{\w+\}", t)),
    ("the FPA and XScale instructions, unknown to the assembler", lambda t: re.match(
        r"^(adf|muf|suf|rsf|dvf|rdf|pow|rpw|rmf|fml|fdv|frd|pol|mvf|mnf|abs|rnd|sqt|log|lgn|exp|sin|cos|tan|asn|acs|"
        r"atn|urd|nrm|flt|fix|wfs|rfs|wfc|rfc|cmf|cnf|stf|ldf|sfm|lfm|mia|mar|mra)", t)),
    ("immediates shown with their own rotation (#imm, rot)", lambda t: re.search(r"#-?\d+, \d+$", t.split(";")[0].strip())),
    ("the deprecated fldmx and fstmx", lambda t: "Deprecated" in t),
    ("user-register block transfers with writeback (UNPREDICTABLE)", lambda t: re.match(r"^(ldm|stm)\S*\s+\w+!, .*\^$", t)),
    ("cpsie and cpsid without flags (UNPREDICTABLE)", lambda t: re.match(r"^cps(ie|id)(\.w)?(\s*, #\d+)?$", t.strip())),
    ("the v8.1-M floating-point system registers in A-profile code",
     lambda t: state != "v81m" and (re.search(r"\b(fpscr_nzcvqc|vpr|p0|fpcxtns|fpcxts|VPR|P0|FPCXTS|FPCXTNS|FPSCR_nzcvqc)\b", t)
                                   or re.match(r"^v(ldr|str)\S*\s+FPSCR,", t))),
    ("the M-profile special registers in A-profile code", lambda t: state != "v81m" and re.match(
        r"^(msr|mrs)\S*\s+.*\b(APSR|IAPSR|EAPSR|PSR|IPSR|EPSR|IEPSR|MSP|PSP|MSPLIM|PSPLIM|PRIMASK|BASEPRI|BASEPRI_MAX|"
        r"FAULTMASK|CONTROL)(_NS)?\b", t)),
    ("a load or store that writes back into its transferred register (UNPREDICTABLE)",
     lambda t: (m := re.match(r"^(ldr|str)\S*\s+(\w+), \[(\w+)(\]|, #-?\d+\]!)", t)) and m.group(2) == m.group(3)
     and (m.group(4) != "]" or "], #" in t)),
    ("the v8.1-M and v8-M instructions in A-profile code", lambda t: state != "v81m" and re.match(
        r"^(wls|wlstp|dls|dlstp|le|letp|lctp|bf|bfl|bfx|bflx|bfcsel|clrm|vscclrm|bxns|blxns|sg|tt|ttt|tta|ttat|vlldm|"
        r"vlstm)\b", t)),
    ("dfb, the full data barrier of v8-R, unknown to the A-profile assembler", lambda t: t.startswith("dfb")),
    ("doubleword exclusives whose pair starts at an odd register or lr (UNPREDICTABLE)",
     lambda t: re.match(r"^(ldrexd|ldaexd|strexd|stlexd)", t)),
    ("pc in a register-shifted operand (UNPREDICTABLE)", lambda t: "pc" in t.split(";")[0] and (
        re.search(r", (lsl|lsr|asr|ror) \w+$", t.split(";")[0]) or re.match(r"^(lsl|lsr|asr|ror)\S*\s+\w+, \w+, [a-z]\w*$", t))),
    ("msr with an empty field mask (UNPREDICTABLE)", lambda t: "PSR_, " in t),
    ("conditional selects on al or nv", lambda t: re.match(r"^c(sel|sinc|sinv|sneg|inc|inv|neg|set|setm)\s.*, (al|<und>)$", t)),
    ("custom-datapath register pairs that start at an odd register (UNPREDICTABLE)",
     lambda t: re.match(r"^cx\dda?\s+p\d, r\d*[13579], ", t)),
    ("generic two-register transfers on the coprocessors that v8.1-M keeps for itself (8, 9, 14, 15)",
     lambda t: state == "v81m" and re.match(r"^(mcrr|mrrc)2?\s+p(8|9|14|15),", t)),
    ("branch future with a branch point at offset 0", lambda t: re.match(r"^bf\S*\s+#?0,", t)),
    ("bfcsel on al", lambda t: re.match(r"^bfcsel\s.*, al$", t)),
    ("MVE post-indexed offsets of -0, which the assembler does not read", lambda t: re.search(r"\], #-0$", t)),
    ("generic forms of coprocessor 0, which the assembler keeps for the custom datapath",
     lambda t: state == "v81m" and re.match(r"^(cdp|mcr|mrc|mcrr|mrrc|ldc|stc)\S*\s+p0,", t)),
    ("the NEON scalar moves in v8.1-M code, which has no NEON",
     lambda t: state == "v81m" and re.match(r"^vmov\S*\.(8|16|u8|u16|s8|s16)\s.*\bd\d+\[", t)),
    ("T32 uses of sp and pc (UNPREDICTABLE for most 32-bit Thumb instructions)",
     lambda t: state != "arm" and re.search(r"(^|[\s,\[{])(sp|pc)\b", t.split(";")[0].split("\t", 1)[-1])),
    ("bit-field inserts and clears whose top bit lies below their lowest (UNPREDICTABLE)",
     lambda t: re.match(r"^bf[ci]\S*\s+.*#(0|4294967\d+)$", t.split(";")[0])),
]
# Assembler refusals of register combinations and operands that the architecture makes UNPREDICTABLE and that
# this disassembler shows without a mark (the differential test checks these classes word by word).
UNPREDICTABLE_REFUSALS = ("must be sequential", "must be even-numbered", "can't be identical", "writeback register",
                          "bitfield width must be in range", "cannot have writeback", "must be a register in range",
                          "operands must be sequential", "register list", "not allowed", "base register needs to be",
                          "unpredictable", "can't use sp", "must not be PC", "must be lower", "overlap",
                          "Rt can't be")

different, known, mismatch = [], {}, 0


def classify(text):
    for name, test in KNOWN:
        if test(text):
            return name
    return None


def count_known(text):
    """Counts the text under its explained class; false when no class explains it."""
    name = classify(text)
    if name:
        known[name] = known.get(name, 0) + 1
    return name is not None


for i, (word, row, text, source) in enumerate(samples):
    got = encodings.get(i)
    if got is None:
        if any(p in errors.get(i, "") for p in UNPREDICTABLE_REFUSALS):
            known["UNPREDICTABLE register combinations, refused by the assembler"] = \
                known.get("UNPREDICTABLE register combinations, refused by the assembler", 0) + 1
            continue
        if count_known(text):
            continue
        mismatch += 1
        print(f"REJECTED {word:08x} {row}: {source}   ({errors.get(i, 'no encoding')})")
    elif got != word:
        different.append((word, row, text, source, got))

if different:
    again = subprocess.run([sampler, state, "-"] + OPTIONS[state], input="".join(f"{g:08x}\n" for *_, g in different),
                           check=True, capture_output=True, text=True).stdout.splitlines()
    for (word, row, text, source, got), line in zip(different, again):
        other = line.split("\t", 1)[1]
        if re.sub(r"\.w\b", "", adapt(other)) == re.sub(r"\.w\b", "", adapt(text)):
            continue  # the words differ only in bits the instruction ignores, or only in their width
        if count_known(text):
            continue
        mismatch += 1
        print(f"MISMATCH {word:08x} {row}: {source}   -> {got:08x}: {other}")

for name, n in sorted(known.items()):
    print(f"  known: {n:5d}  {name}")
print(f"{state}: {len(samples)} samples, {len(different)} re-encoded differently, {mismatch} not round-tripped")
sys.exit(1 if mismatch else 0)
