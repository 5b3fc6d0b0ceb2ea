#!/usr/bin/env python3
"""Keeps the man page in step with the program's own help.

    man_page_test.py ZERUN MAN_SOURCE BUILT_MAN_PAGE

Every command that "zerun --help" lists needs a "## zerun COMMAND" section
in the man page's source, and every option that "zerun COMMAND --help" lists
must be named there in bold (*--name*), as an entry of its own or in a
sentence. The program's own options (--play, --help, --version) belong in
"# OPTIONS". An entry for an option or a section for a command that the
program no longer has is named too, and the built page must carry the
version that "zerun --version" prints. Each finding is a line of its own, so
that whoever adds an option sees which one to document and where.
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"--?[A-Za-z0-9][A-Za-z0-9-]*")


def run(zerun, *args):
    done = subprocess.run([zerun, *args], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        sys.exit(f"FAIL: zerun {' '.join(args)} exited with {done.returncode}:\n{done.stderr}")
    return done.stdout


def commands_of(program_help):
    """The command names under "commands:" in the program's help."""
    names, inside = [], False
    for line in program_help.splitlines():
        if line == "commands:":
            inside = True
        elif inside and not line.startswith(" "):
            break
        elif inside and re.match(r"  [a-z]", line):
            names.append(line.split()[0])
    return names


def options_of(command_help):
    """The option names of a command's help: the lines that start with
    two blanks and a dash, up to the gap before the description."""
    names = set()
    for line in command_help.splitlines():
        if not re.match(r"  -", line):
            continue
        forms = re.split(r"\s{2,}", line.strip())[0]
        for part in forms.split(", "):
            names.add(OPTION.match(part).group(0))
    return names


def sections(source):
    """The man page's source by heading: "# NAME" and "## zerun decode ..."
    each give the text up to the next heading of any level."""
    found, heading = {}, None
    for line in source.splitlines():
        if line.startswith("#"):
            heading = line
            found[heading] = ""
        elif heading:
            found[heading] += line + "\n"
    return found


def bold_options(text):
    return set(re.findall(r"\*(--?[A-Za-z0-9][A-Za-z0-9-]*)\*", text))


def entry_options(text):
    """Options that head an entry: lines that begin with a bold option."""
    heads = set()
    for line in text.splitlines():
        if line.startswith("*-"):
            heads |= bold_options(line)
    return heads


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    zerun, source_path, built_path = sys.argv[1:]
    with open(source_path, encoding="utf-8") as f:
        page = sections(f.read())
    where = "doc/" + os.path.basename(source_path)
    problems = []

    program_help = run(zerun, "--help")
    commands = commands_of(program_help)
    if not commands:
        sys.exit("FAIL: found no commands in zerun --help")

    # The program's own options, from its usage lines above the commands.
    usage = program_help.split("commands:")[0]
    program_options = set(OPTION.findall(usage)) | {"--help", "--version"}
    documented = bold_options(page.get("# OPTIONS", ""))
    for name in sorted(program_options - documented):
        problems.append(f"zerun: option {name} is missing from the man page "
                        f"({where}, section \"# OPTIONS\")")

    command_sections = {h.split()[2]: h for h in page if h.startswith("## zerun ")}
    checked = 0
    for command in commands:
        heading = command_sections.get(command)
        if heading is None:
            problems.append(f"zerun {command}: the command has no section in the man page "
                            f"({where}: add \"## zerun {command} ...\" under \"# COMMANDS\")")
            continue
        text = page[heading]
        listed = options_of(run(zerun, command, "--help"))
        if not listed:
            problems.append(f"zerun {command}: found no options in its --help")
        options = listed - {"-h", "--help"}
        for name in sorted(options - bold_options(text)):
            problems.append(f"zerun {command}: option {name} is missing from the man page "
                            f"({where}, section \"{heading}\")")
        for name in sorted(entry_options(text) - options):
            problems.append(f"zerun {command}: the man page documents {name}, which the "
                            f"command does not take ({where}, section \"{heading}\")")
        checked += len(options)
    for command in sorted(set(command_sections) - set(commands)):
        problems.append(f"zerun {command}: the man page has a section for a command that "
                        f"zerun --help does not list ({where})")

    # The version: the page's title line names the one the program prints.
    version = run(zerun, "--version").split()[-1]
    with open(built_path, encoding="utf-8") as f:
        title = next((line for line in f if line.startswith(".TH")), "")
    if f"Zerun {version}" not in title:
        problems.append(f"the built man page {built_path} does not say \"Zerun {version}\" "
                        f"in its title line: {title.strip()!r}")

    for p in problems:
        print("FAIL: " + p)
    print(f"{len(commands)} commands and {checked} options checked against the man page; "
          f"{len(problems)} missing or stale")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
