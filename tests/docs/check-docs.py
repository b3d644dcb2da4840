#!/usr/bin/python3
"""The documentation holds together: every relative link of README.md, CONTRIBUTING.md,
ARCHITECTURE.md and docs/*.md reaches a file (and, with an anchor, a heading of it), README.md
stays the front door of at most 300 lines, and the synopsis blocks of README.md and
docs/cli.md are the usage lines taons-cli --help prints.

    check-docs.py SOURCE_DIR TAONS_CLI     checks the tree
    check-docs.py --self-test TAONS_CLI    checks that a broken tree fails each check
"""
import os
import re
import subprocess
import sys
import tempfile

README_MAX_LINES = 300
SYNOPSIS_BEGIN = "<!-- cli synopsis: begin -->"
SYNOPSIS_END = "<!-- cli synopsis: end -->"
# Pages that must carry the synopsis.
SYNOPSIS_PAGES = ("README.md", "docs/cli.md")


def pages(root):
    names = ["README.md", "CONTRIBUTING.md", "ARCHITECTURE.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        names += sorted("docs/" + n for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(root, n))]


def prose_lines(text):
    """The lines outside fenced and indented code blocks, inline code removed."""
    fence = False
    previous_blank = True
    in_indented = False
    for line in text.split("\n"):
        if line.startswith("```"):
            fence = not fence
            previous_blank = False
            continue
        if fence:
            continue
        blank = line.strip() == ""
        if line.startswith("    ") and (previous_blank or in_indented):
            in_indented = True
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        yield re.sub(r"`[^`]*`", "", line)


def slug(heading):
    """GitHub's anchor for a heading."""
    text = heading.strip().rstrip("#").strip().replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    fence = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fence = not fence
            m = None if fence else re.match(r"^#{1,6} (.*)$", line.rstrip("\n"))
            if m:
                base = slug(m.group(1))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else "%s-%d" % (base, n))
    return found


def check_links(root):
    problems = []
    for name in pages(root):
        path = os.path.join(root, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        links = []
        for line in prose_lines(text):
            links += re.findall(r"\]\(([^)\s]+)\)", line)
        for link in links:
            if re.match(r"^[a-z][a-z0-9+.-]*:", link):
                continue  # an address or mailto:, not a file of the tree
            target, _, anchor = link.partition("#")
            target_path = path
            if target:
                target_path = os.path.normpath(os.path.join(os.path.dirname(path), target))
            if not os.path.exists(target_path):
                problems.append("%s: the link %s reaches no file" % (name, link))
                continue
            if anchor and target_path.endswith(".md") and anchor not in anchors(target_path):
                problems.append("%s: the link %s names no heading of %s"
                                % (name, link, os.path.relpath(target_path, root)))
    return problems


def check_readme_length(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        count = len(f.read().splitlines())
    if count > README_MAX_LINES:
        return ["README.md: %d lines, more than %d" % (count, README_MAX_LINES)]
    return []


def help_synopsis(cli):
    """The usage lines of taons-cli --help, their two-space indent removed."""
    out = subprocess.run([cli, "--help"], check=True, capture_output=True, text=True).stdout
    lines, inside = [], False
    for line in out.split("\n"):
        if line.startswith("  taons-cli "):
            inside = True
            lines.append(line[2:])
        elif inside and re.match(r"^ +\[", line):
            lines.append(line[2:])
        else:
            inside = False
    if not lines:
        raise SystemExit("taons-cli --help printed no usage lines")
    return lines


def check_synopsis(root, cli):
    problems = []
    expected = help_synopsis(cli)
    for name in SYNOPSIS_PAGES:
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            problems.append("%s: missing" % name)
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        m = re.search(re.escape(SYNOPSIS_BEGIN) + r"\n```\n(.*?)\n```\n" + re.escape(SYNOPSIS_END),
                      text, re.S)
        if not m:
            problems.append("%s: no synopsis block between %s and %s"
                            % (name, SYNOPSIS_BEGIN, SYNOPSIS_END))
        elif m.group(1).split("\n") != expected:
            problems.append("%s: the synopsis is not the one taons-cli --help prints; it is:\n%s"
                            % (name, "\n".join(expected)))
    return problems


def check(root, cli):
    return check_links(root) + check_readme_length(root) + check_synopsis(root, cli)


def write(root, name, text):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def self_test(cli):
    """A good tree passes; each kind of break is found, and only it."""
    synopsis = "\n".join(help_synopsis(cli))
    block = "%s\n```\n%s\n```\n%s\n" % (SYNOPSIS_BEGIN, synopsis, SYNOPSIS_END)
    good = {
        "README.md": "# T\n\n## Two `words` here\n\nSee [cli](docs/cli.md#the-commands), "
                     "[here](#two-words-here), ![p](docs/p.png) and <https://x.org>.\n\n"
                     "    [code](nowhere.md)\n\n" + block,
        "CONTRIBUTING.md": "# C\n\n[back](README.md) and `[not](a-link.md)`.\n",
        "docs/cli.md": "# CLI\n\n## The commands\n\n[up](../README.md#t)\n\n" + block,
        "docs/p.png": "",
    }
    breaks = [
        ("a dead link", "docs/cli.md", lambda t: t + "\n[x](gone.md)\n", "reaches no file"),
        ("a dead anchor", "CONTRIBUTING.md", lambda t: t + "\n[x](docs/cli.md#nothing)\n",
         "names no heading"),
        ("a long README", "README.md", lambda t: t + "x\n" * README_MAX_LINES, "more than"),
        ("a stale synopsis", "docs/cli.md",
         lambda t: t.replace("taons-cli examples\n", "taons-cli example\n"), "is not the one"),
        ("no synopsis", "README.md", lambda t: t.replace(SYNOPSIS_BEGIN, ""), "no synopsis block"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for name, text in good.items():
            write(root, name, text)
        problems = check(root, cli)
        if problems:
            print("the good tree fails:", *problems, sep="\n  ")
            failures += 1
        for what, name, change, words in breaks:
            original = good[name]
            write(root, name, change(original))
            problems = check(root, cli)
            if len(problems) != 1 or words not in problems[0]:
                print("%s: expected one problem saying '%s', got %r" % (what, words, problems))
                failures += 1
            write(root, name, original)
    print("self-test: %d good tree and %d broken ones, %d failures" % (1, len(breaks), failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2])
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(sys.argv[1], sys.argv[2])
    for p in problems:
        print(p)
    print("%d pages checked, %d problems" % (len(pages(sys.argv[1])), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
