#!/usr/bin/env python3
"""Finds the source files that cannot share a unity-build translation unit with the others.

Usage: unity_clashes.py SIZE FILE...
       unity_clashes.py --check GROUP_FILE REGROUP_FILE STAMP

Prints "GROUP FILE" lines: the files in groups of at most SIZE, in the order they are to be
included in the group's translation unit; GROUP is "-" for a file compiled on its own.
Two files never share a group when
  - one defines a file-local name (in an anonymous namespace, or `static` at namespace scope)
    that the other names unqualified: together they would be a redefinition, an ambiguity, or
    worse an overload set in which a call silently picks the other file's function.
A file that leaves something behind for the files after it (a macro it does not #undef, or a
`using namespace` at namespace scope that not every one of the files has) comes last in its
group, and a group has at most one such file. The reading is lexical and errs towards
separating files.

--check reads the files of the groups written earlier (GROUP_FILE, the output above) again: if
two of a group now clash it says which, touches REGROUP_FILE (which makes CMake form the groups
again) and fails; otherwise it writes STAMP.
"""
import os
import re
import sys

TOKEN = re.compile(
    r"""(?P<id>[A-Za-z_]\w*)|(?P<num>\.?\d[\w.']*)|(?P<op>::|->|\S)""")


KEYWORDS = {"static_assert", "decltype", "sizeof", "alignof", "alignas", "noexcept",
            "requires", "asm", "__attribute__"}


def strip(text):
    """Removes comments, string and character literals; returns (code, directives)."""
    out = []
    directives = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            j = i
            line = []
            while j < n:  # a directive runs to the end of the line, with continuations
                k = text.find("\n", j)
                k = n if k < 0 else k
                line.append(text[j:k])
                if k > j and text[k - 1] == "\\":
                    j = k + 1
                    continue
                j = k
                break
            directives.append(" ".join(line))
            out.append("\n")
            i = j
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if c in " \t\r":
            out.append(c)
            i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            k = text.find("\n", i)
            i = n if k < 0 else k
            continue
        if text.startswith("/*", i):
            k = text.find("*/", i + 2)
            i = n if k < 0 else k + 2
            out.append(" ")
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]{0,16})\(', text[i:i + 24])
        if m:
            end = text.find(")" + m.group(1) + '"', i + m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""')
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
            continue
        out.append(c)
        i += 1
    return "".join(out), directives


def scan(path):
    """Returns (file-local names, leaks something) for one source file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code, directives = strip(f.read())
    defined = set()
    for d in directives:
        m = re.match(r"#\s*(define|undef)\s+(\w+)", d)
        if m:
            (defined.add if m.group(1) == "define" else defined.discard)(m.group(2))
    leaks = bool(defined)

    names = set()
    functions = set()
    tokens = [m.group(0) for m in TOKEN.finditer(code)]
    # Scopes: "anon" (anonymous namespace), "ns" (named namespace, extern "C", the file),
    # "other" (class, function or initializer bodies, whose contents are not at file scope).
    scopes = ["ns"]
    path = []  # the names of the enclosing namespaces
    directives_seen = set()
    aliases = {}
    stmt = []

    def file_local():
        return "anon" in scopes

    def declared_name(stmt):
        """The name a namespace-scope declaration introduces, or None."""
        for kw in ("class", "struct", "union", "enum"):
            if kw in stmt:
                k = stmt.index(kw) + 1
                while k < len(stmt) and stmt[k] in ("class", "struct", "final"):
                    k += 1
                if k < len(stmt) and re.match(r"[A-Za-z_]\w*$", stmt[k]):
                    return stmt[k]
        if stmt[:1] == ["using"] and len(stmt) > 2 and stmt[2] == "=":
            return stmt[1]
        angle = 0
        for k, t in enumerate(stmt):
            if t == "<":
                angle += 1
            elif t == ">" and angle:
                angle -= 1
            elif angle == 0 and t in ("(", "=", "{", "[", ";"):
                if "operator" in stmt[:k]:
                    o = stmt.index("operator")
                    return "operator" + "".join(stmt[o + 1:k if t != "(" or k > o + 1 else k + 2])
                if k and re.match(r"[A-Za-z_]\w*$", stmt[k - 1]) and (k < 2 or stmt[k - 2] != "::"):
                    name = stmt[k - 1]
                    if t == "(" and (re.match(r"[A-Z][A-Z0-9_]*$", name) or name in KEYWORDS):
                        return None  # a macro such as TEST(...), or static_assert(...)
                    if t == "(":
                        functions.add(name)
                    return name
                return None
        return None

    def finish(stmt):
        if not stmt or scopes[-1] == "other":
            return
        if stmt[:2] == ["using", "namespace"]:
            directives_seen.add(("::".join(path), "".join(stmt[2:-1])))
            return
        if file_local() and stmt[:1] == ["using"] and len(stmt) > 2 and stmt[2] == "=":
            aliases[stmt[1]] = "".join(stmt[3:])  # the same alias twice is no clash
        if stmt[0] in ("template",) and len(stmt) > 1 and stmt[1] == "<":
            depth, k = 0, 1
            while k < len(stmt):
                depth += stmt[k] == "<"
                depth -= stmt[k] == ">"
                k += 1
                if depth == 0:
                    break
            stmt = stmt[k:]
        if stmt[:1] in (["extern"], ["friend"], ["typedef"]) and not file_local():
            return
        if file_local() or stmt[:1] == ["static"] or stmt[:2] == ["inline", "static"]:
            if stmt[:1] == ["typedef"] and len(stmt) > 1:
                name = stmt[-1] if stmt[-1] != ";" else stmt[-2]
            else:
                name = declared_name([t for t in stmt if t not in ("static", "inline", "constexpr")])
            if name:
                names.add(name)

    i = 0
    while i < len(tokens):
        t = tokens[i]
        if scopes[-1] == "other":
            if t == "{":
                scopes.append("other")
            elif t == "}":
                scopes.pop()
            i += 1
            continue
        if t == ";":
            finish(stmt + [";"])
            stmt = []
        elif t == "{":
            if stmt[:1] == ["namespace"]:
                scopes.append("anon" if len(stmt) == 1 else "ns")
                path.append("".join(stmt[1:]) or "(anonymous)")
                stmt = []
            elif stmt[:1] == ["extern"] and len(stmt) <= 2:
                scopes.append("ns")
                path.append("extern")
                stmt = []
            else:
                finish(stmt + ["{"])
                is_function = "(" in stmt and "=" not in stmt and not any(
                    k in stmt for k in ("class", "struct", "union", "enum"))
                scopes.append("other")
                stmt = [] if is_function else stmt + ["{...}"]
        elif t == "}":
            if len(scopes) > 1:
                if scopes.pop() != "other" and path:
                    path.pop()
            stmt = []
        else:
            stmt.append(t)
        i += 1
    calls = set()  # names called unqualified: an overload from another file could be picked
    for k, t in enumerate(tokens[:-1]):
        if tokens[k + 1] == "(" and re.match(r"[A-Za-z_]\w*$", t) and (
                k == 0 or tokens[k - 1] not in (".", "->", "::")):
            calls.add(t)
    used = {t for k, t in enumerate(tokens)
            if re.match(r"[A-Za-z_]\w*$", t) and (k == 0 or tokens[k - 1] not in (".", "->", "::"))}
    return names, calls, leaks, directives_seen, aliases, functions, used


def relations(paths):
    """(conflicts, reaches) of the files: which pairs may not share a translation unit, and
    whether what a file leaves behind reaches another placed after it."""
    scans = {p: scan(p) for p in paths}

    # What a file leaves behind for the files after it: its macros reach every file, a
    # using-directive the files that do not make it themselves (compared by the last component
    # of the namespace's name, as `zarn::x` and `x` inside zarn name the same one).
    def directives(p):
        return {d.split("::")[-1] for _, d in scans[p][3]}

    def reaches(a, b):
        return scans[a][2] or bool(directives(a) - directives(b))

    # Two files conflict when one's file-local name appears unqualified in the other (a second
    # definition, a call that could pick the other file's overload, or a clash with a name the
    # other takes from a header). The same type alias in both is no conflict.
    conflicts = {p: {} for p in paths}
    for p, (names, _, _, _, aliases, _, used) in scans.items():
        for q, (_, _, _, _, other_aliases, _, other_used) in scans.items():
            if q == p:
                continue
            for name in sorted(names & other_used):
                if name in aliases and other_aliases.get(name) == aliases[name]:
                    continue
                conflicts[p][q] = conflicts[q][p] = name
                break
    return conflicts, reaches


def groups(paths, size):
    """Puts the files in groups of at most `size` that can share a translation unit."""
    conflicts, reaches = relations(paths)

    def ordered(g):
        """The group in an order where nothing a file leaves behind reaches a later file, or None."""
        order, rest = [], list(g)
        while rest:
            for p in rest:  # a file that reaches none of the others left can go first
                if not any(reaches(p, q) for q in rest if q != p):
                    order.append(p)
                    rest.remove(p)
                    break
            else:
                return None
        return order

    result = []
    for p in paths:
        for k, g in enumerate(result):
            if len(g) < size and not set(conflicts[p]) & set(g):
                o = ordered(g + [p])
                if o is not None:
                    result[k] = o
                    break
        else:
            result.append([p])
    return result


def check(group_file):
    """Checks that the groups written at configuration time still hold for the files as they
    are now; returns the reasons they do not."""
    members = {}
    with open(group_file) as f:
        for line in f:
            g, _, p = line.rstrip("\n").partition(" ")
            if g != "-":
                members.setdefault(g, []).append(p)
    conflicts, reaches = relations([p for g in members.values() for p in g])
    problems = []
    for g in members.values():
        for i, a in enumerate(g):
            for b in g[i + 1:]:
                if b in conflicts[a]:
                    problems.append("%s and %s both name %s" % (a, b, conflicts[a][b]))
                elif reaches(a, b):
                    problems.append("%s leaves a macro or using-directive for %s" % (a, b))
    return problems


def main(args):
    if args[0] == "--check":  # --check GROUP_FILE REGROUP_FILE STAMP
        group_file, regroup, stamp = args[1:4]
        problems = check(group_file)
        if problems:
            for problem in problems:
                print("unity build: " + problem, file=sys.stderr)
            print("unity build: these files no longer fit their batch; the next build regroups "
                  "them (run it again)", file=sys.stderr)
            with open(regroup, "a"):
                pass
            os.utime(regroup)
            return 1
        with open(stamp, "w"):
            pass
        return 0
    size = int(args[0])
    for k, g in enumerate(groups(args[1:], size)):
        for p in g:
            print("%s %s" % ("-" if len(g) == 1 else "batch%d" % k, p))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
