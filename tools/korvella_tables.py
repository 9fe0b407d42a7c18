"""Reading the X-macro property tables of the library's C++ sources and
writing the generated files made from them; shared by the header generators.
Standard-library Python."""
import os
import re
import sys


def split_arguments(text):
    """Splits X(...) arguments at top-level commas; quoted text stays whole."""
    parts, current, depth, quoted = [], "", 0, False
    for c in text:
        if c == '"':
            quoted = not quoted
        if not quoted and c == "(":
            depth += 1
        if not quoted and c == ")":
            depth -= 1
        if not quoted and depth == 0 and c == ",":
            parts.append(current.strip())
            current = ""
            continue
        current += c
    parts.append(current.strip())
    return parts


def joined_text(argument):
    """A quoted argument written as adjacent literals, as one text."""
    return " ".join(s.strip('"') for s in argument.split('" "'))


def read_rows(path, table):
    """The argument lists of the rows X(...) of `#define table(X)` in path."""
    text = open(path).read()
    start = re.search(r"#define\s+%s\(X\)" % re.escape(table), text)
    if not start:
        sys.exit("table %s not found in %s" % (table, path))
    body = []
    for line in text[start.end():].splitlines():
        body.append(line.rstrip().rstrip("\\"))
        if not line.rstrip().endswith("\\"):
            break
    body = " ".join(body)
    rows, at = [], 0
    while True:
        at = body.find("X(", at)
        if at < 0:
            break
        depth, quoted, end = 0, False, at + 1
        for end in range(at + 1, len(body)):
            c = body[end]
            if c == '"':
                quoted = not quoted
            elif not quoted and c == "(":
                depth += 1
            elif not quoted and c == ")":
                depth -= 1
                if depth == 0:
                    break
        rows.append(split_arguments(body[at + 2:end]))
        at = end + 1
    if not rows:
        sys.exit("table %s has no rows" % table)
    return rows


def write_or_check(path, text, check, script):
    """Writes text to path atomically, or with check fails when path differs."""
    if check:
        current = open(path).read() if os.path.exists(path) else ""
        if current != text:
            sys.exit("%s is out of date; run %s" % (path, script))
        return
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
