#!/usr/bin/env python3
"""The largest source files and classes of the tree, against the sizes DESIGN.md asks for.

A class's size is the lines of its declaration (inline bodies and nested classes included)
plus those of its members defined outside it (`Foo::bar(...) { ... }` in any file), as a
reader has to take them in. Comments count as lines, as they do for a reader.

    tools/code_sizes.py [--root DIR] [--top N] [--check]

Prints the N largest files (C++ and the tools' Python) and classes; with --check it prints
only what is over the limits below and exits 1 when something is (a test, `layers.sizes`).
"""
import argparse
import os
import re
import sys

SOURCES = (".h", ".cpp", ".hpp", ".cc")
FOLDERS = ("src", "tests", "bench", "fuzz")
SCRIPTS = ("tools",)  # Python: counted as files, no classes

# DESIGN.md's sizes, made hard: a file past about 1,000 lines or a class past about 500 wants
# splitting; these are the lines no file or class may pass.
MAX_FILE = 800
MAX_CLASS = 500

# Known to be over, each with the work that brings it under. One that no longer is over is
# reported too, so the list only shrinks.
EXCEPTIONS = {}

TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\d[\w.']*|\S")
# Comments, strings and character literals, raw strings first.
NOISE = re.compile(r'R"([^(\s]*)\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'
                   r"'(?:\\.|[^'\\\n])*'", re.S)


PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)


def strip(text):
    """The text with comments, literals and preprocessor lines blanked, its newlines kept."""
    blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))  # noqa: E731
    return PREPROCESSOR.sub(blank, NOISE.sub(blank, text))


def tokens(text):
    line = 1
    at = 0
    for m in TOKEN.finditer(text):
        line += text.count("\n", at, m.start())
        at = m.start()
        yield m.group(0), line


def top_level(stmt):
    """The statement's tokens outside angle brackets, parentheses and brackets, with their
    indices (a rough cut: `a < b` in a default argument is rare at namespace scope)."""
    depth = 0
    for i, (t, _) in enumerate(stmt):
        if t in "([<":
            depth += 1
        elif t in ")]>":
            depth = max(0, depth - 1)
        elif depth == 0:
            yield i, t


def class_name(stmt):
    """The name of the class a statement opens (`template <class T> struct Foo : Bar {`)."""
    for i, t in top_level(stmt):
        if t in ("enum", "=", "("):
            return None
        if t in ("class", "struct", "union") and i + 1 < len(stmt):
            # `struct Outer::Inner {` defines the nested class out of its outer one.
            parts, j = [], i + 1
            while j < len(stmt) and re.match(r"[A-Za-z_]", stmt[j][0]):
                parts.append(stmt[j][0])
                if j + 1 < len(stmt) and stmt[j + 1][0] == "::":
                    j += 2
                else:
                    break
            return "::".join(parts) if parts else None
    return None


def function_owner(stmt):
    """For a statement that opens a function body at namespace scope, the class it is a member
    of (`Foo::Bar` for `void Foo::Bar::run() const {`), "" for a free function, None when the
    statement opens no function."""
    names = [t for t, _ in stmt]
    depth = 0
    for i, t in enumerate(names):
        if t == "=" and depth == 0:
            return None
        if t in "<[":
            depth += 1
        elif t in ">]":
            depth = max(0, depth - 1)
        elif t == "(" and depth == 0:
            if i > 0 and names[i - 1] == "operator":
                continue
            if i > 1 and names[i - 2] == "operator":  # operator==( and the like
                j = i - 2
            else:
                j = i - 1
                if j > 0 and names[j - 1] == "operator":
                    j -= 1
            if j > 0 and names[j - 1] == "~":
                j -= 1
            owner = []
            while j >= 2 and names[j - 1] == "::":
                k = j - 2
                if names[k] == ">":  # Foo<T>::
                    d = 0
                    while k >= 0:
                        d += names[k] == ">"
                        d -= names[k] == "<"
                        if d == 0:
                            break
                        k -= 1
                    k -= 1
                if k < 0 or not re.match(r"[A-Za-z_]", names[k]):
                    break
                owner.insert(0, names[k])
                j = k
            return "::".join(owner)
    return None


def scan(path, text, classes, files):
    lines = text.count("\n") + (0 if text.endswith("\n") else 1)
    files[path] = lines
    stack = []  # (kind, name, first line); namespaces and classes name their scope
    stmt = []
    in_init = False

    def scope():
        return "::".join(n for k, n, _ in stack if k in ("ns", "class") and n)

    for tok, line in tokens(strip(text)):
        kind = stack[-1][0] if stack else "ns"
        if kind in ("func", "other"):
            if tok == "{":
                stack.append(("other", None, line))
            elif tok == "}":
                k, name, first = stack.pop()
                if k == "func" and name:
                    classes.setdefault(name, []).append((path, first, line))
            continue
        if tok == ";":
            stmt, in_init = [], False
            continue
        if tok == "}":
            if stack:
                k, name, first = stack.pop()
                if k == "class":
                    classes.setdefault(scope() + "::" + name if scope() else name, []).append(
                        (path, first, line))
            stmt, in_init = [], False
            continue
        if tok == ":" and stmt and stmt[-1][0] == ")":
            in_init = True
        if tok != "{":
            stmt.append((tok, line))
            continue
        # A brace at namespace or class scope: what does it open?
        first = stmt[0][1] if stmt else line
        words = [t for t, _ in stmt]
        if in_init and words and (re.match(r"\w", words[-1]) or words[-1] == ">"):
            stack.append(("other", None, line))  # a member's brace initialiser
            continue
        if words[:1] == ["namespace"]:
            name = "::".join(w for w in words[1:] if w != "::") or f"(anonymous in {path})"
            stack.append(("ns", name, line))
        elif words[:1] == ["extern"]:
            stack.append(("ns", None, line))
        elif (name := class_name(stmt)) is not None:
            stack.append(("class", name, first))
        elif kind == "class":
            stack.append(("other", None, line))  # an inline member body: part of the class
        else:
            owner = function_owner(stmt)
            if owner is None:
                stack.append(("other", None, line))
            else:
                at = scope()
                stack.append(("func", f"{at}::{owner}" if at and owner else owner, first))
        stmt, in_init = [], False


def measure(root):
    """Lines of each file, and each class's lines with the files it is in."""
    classes, files = {}, {}
    for folder in FOLDERS + SCRIPTS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                cpp = folder in FOLDERS and name.endswith(SOURCES)
                if not cpp and not (folder in SCRIPTS and name.endswith(".py")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if cpp:
                    scan(rel, text, classes, files)
                else:
                    files[rel] = text.count("\n") + (0 if text.endswith("\n") else 1)
    sizes = {name: (sum(b - a + 1 for _, a, b in parts), sorted({p for p, _, _ in parts}))
             for name, parts in classes.items() if name}  # "": free functions
    return files, sizes


def over_limits(files, classes):
    """What passes the limits and is not a known exception, and the exceptions no longer over."""
    over = [f"{p}: {n} lines (at most {MAX_FILE})" for p, n in sorted(files.items())
            if n > MAX_FILE and p not in EXCEPTIONS]
    over += [f"class {c}: {n} lines (at most {MAX_CLASS}; {', '.join(w)})"
             for c, (n, w) in sorted(classes.items()) if n > MAX_CLASS and c not in EXCEPTIONS]
    for name in sorted(EXCEPTIONS):
        if name in files:
            n, limit = files[name], MAX_FILE
        else:
            n, limit = classes.get(name, (0, []))[0], MAX_CLASS
        if n <= limit:
            over.append(f"{name}: no longer over ({n} lines): delete it from EXCEPTIONS in "
                        "tools/code_sizes.py")
    return over


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--top", type=int, default=12)
    parser.add_argument("--check", action="store_true", help="fail on what is over the limits")
    args = parser.parse_args()
    files, classes = measure(args.root)
    if args.check:
        over = over_limits(files, classes)
        for o in over:
            print(o)
        if over:
            print(f"{len(over)} file(s) or class(es) over the sizes (tools/code_sizes.py)",
                  file=sys.stderr)
        return 1 if over else 0
    print("largest files:")
    for path, n in sorted(files.items(), key=lambda x: -x[1])[: args.top]:
        print(f"  {n:5d}  {path}")
    print("largest classes (declaration and out-of-line members):")
    for name, (n, where) in sorted(classes.items(), key=lambda x: -x[1][0])[: args.top]:
        print(f"  {n:5d}  {name}  ({', '.join(where)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
