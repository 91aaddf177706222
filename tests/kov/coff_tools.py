"""Readers of the LLVM tools' text for the COFF and PE tests: llvm-readobj's nested blocks and its field values."""

import re


FLAG_BLOCK = re.compile(r"^\w[\w ]*\[ \(0x[0-9A-Fa-f]+\)$")


def parse_readobj(text):
    """The LLVM-style output as nested lists: each block is [name, items], each field (key, value)."""
    root = []
    stack = [root]
    for line in text.splitlines():
        s = line.strip()
        if not s:
            continue
        if s[-1] in "{[" or (s[-1] == ")" and FLAG_BLOCK.match(s)):
            block = [s.rstrip("{[ ").strip(), []]
            stack[-1].append(block)
            stack.append(block[1])
        elif s in ("}", "]"):
            stack.pop()
        elif ": " in s:
            key, value = s.split(": ", 1)
            stack[-1].append((key, value))
        else:
            stack[-1].append(("", s))
    return root


def blocks(items, name):
    return [b[1] for b in items if isinstance(b, list) and b[0] == name]


def field(items, key):
    for item in items:
        if isinstance(item, tuple) and item[0] == key:
            return item[1]
    return None


def number(text):
    m = re.search(r"\((-?0x[0-9A-Fa-f]+|-?\d+)\)\s*$", text)
    if m:
        return int(m.group(1), 0)
    return int(text.split()[0], 0)


def name_of(text):
    return re.sub(r" \([0-9A-F ]+\)$", "", text)


def h(v):
    return int(v, 16)
