#!/usr/bin/python3
"""The committed .ts files against the sources: lupdate run over the sources into copies must
change nothing (every text of the sources is there, none that has gone), and every entry must be
translated whole: no unfinished or empty translation, every plural form filled, the same
placeholders as the English, one mnemonic where the English has one.

check-translations.py LUPDATE SOURCE_DIR WORK_DIR TS_FILE... -- LUPDATE_ARGS...
"""
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# Plural forms Qt uses for each language.
PLURAL_FORMS = {"pl": 3, "ru": 3}


def placeholders(text):
    return sorted(re.findall(r"%(?:L?n|L?\d+)", text))


def mnemonics(text):
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def check_entries(ts, problems):
    root = ET.parse(ts).getroot()
    language = root.get("language", "").split("_")[0]
    forms = PLURAL_FORMS.get(language)
    if forms is None:
        problems.append(f"{ts.name}: language '{root.get('language')}' is not one of ours")
        return
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            where = f"{ts.name}: [{name}] \"{source}\""
            translation = message.find("translation")
            if translation is None:
                problems.append(f"{where}: no translation")
                continue
            kind = translation.get("type")
            if kind in ("unfinished", "vanished", "obsolete"):
                problems.append(f"{where}: {kind}")
            if message.get("numerus") == "yes":
                texts = [f.text or "" for f in translation.findall("numerusform")]
                if len(texts) != forms:
                    problems.append(f"{where}: {len(texts)} plural forms, {forms} wanted")
            else:
                texts = [translation.text or ""]
            for text in texts:
                if not text.strip():
                    problems.append(f"{where}: empty translation")
                    continue
                wanted = placeholders(source)
                if message.get("numerus") == "yes":
                    # A form may spell the number out ("one"), but never lose another argument.
                    wanted = [p for p in wanted if not p.endswith("n")]
                    got = [p for p in placeholders(text) if not p.endswith("n")]
                else:
                    got = placeholders(text)
                if got != wanted:
                    problems.append(f"{where}: placeholders {got} in \"{text}\", {wanted} wanted")
                if mnemonics(source) != mnemonics(text):
                    problems.append(f"{where}: \"{text}\" has {mnemonics(text)} mnemonics, "
                                    f"the English {mnemonics(source)}")


def main(argv):
    split = argv.index("--")
    lupdate, source_dir, work_dir, *ts_files = argv[1:split]
    lupdate_args = argv[split + 1:]
    work = Path(work_dir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    committed = [Path(f) for f in ts_files]
    copies = []
    for ts in committed:
        copy = work / ts.name
        shutil.copyfile(ts, copy)
        copies.append(copy)

    run = subprocess.run([lupdate, *lupdate_args, "-ts", *map(str, copies)], cwd=source_dir,
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr, sep="\n")
        print("lupdate failed")
        return 1

    problems = []
    for ts, copy in zip(committed, copies):
        if ts.read_bytes() != copy.read_bytes():
            diff = subprocess.run(["diff", "-u", str(ts), str(copy)], capture_output=True,
                                  text=True).stdout
            print(diff)
            problems.append(f"{ts.name} is out of date with the sources: run cmake --build "
                            "--preset default --target update_translations and translate")
        check_entries(copy, problems)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problems")
        return 1
    print(f"{len(committed)} translations complete and up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
