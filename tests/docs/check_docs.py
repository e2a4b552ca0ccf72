#!/usr/bin/env python3
"""Runs the examples of the README and the manual page against the built
quillex, so that the documents cannot drift from the program.

    tests/docs/check_docs.py QUILLEX SOURCE_DIR

The examples are the ```sh blocks of README.md and the .EX/.EE (and
.nf/.fi) blocks of man/quillex.1. In the manual a line "$ command" is a
command and the lines up to the next one are what it prints, standard
output and standard error as a terminal shows them; a README block holds
only commands, its "# ..." comments dropped. A block is run when one of its
commands runs quillex: each block in a fresh scratch directory holding a
copy of the example (widgets.lib, widgets.def), with the built quillex
first on PATH, its commands one after another as one shell session would
run them (the directory that cd gives carries on).

Each command must exit with status 0, unless the next command is
"echo $?", whose shown output is then the status it must exit with. Where
the manual shows a command's output, the output must be exactly that; where
it shows none, the command must print nothing. Lines end in CR LF in an
.idt file and in LF in the manual: CR LF counts as LF.

A command is skipped by the first of these rules that applies
(skip_reason below), and the skip is printed; the block goes on:
  - a synopsis: a word in capitals stands for an argument (LIBRARY, DIR);
  - it needs root: sudo, $SUDO or su;
  - it installs: apt, apt-get, dpkg, cmake --install, make install, pip;
  - it needs a network: curl, wget, git clone, git fetch, git pull;
  - it needs a tool that is not installed here;
  - it names a file that the scratch directory does not hold when the
    command would run (libfoo.a.gz, scripts/test.sh), so it is an example
    of the user's own files, or of the source tree's tools.

Besides the examples, every "quillex X.Y.Z" in the two documents must name
the version that quillex --version prints.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

EXAMPLE_FILES = ["widgets.lib", "widgets.def"]

# --- Reading the examples ----------------------------------------------------


class Command:
    def __init__(self, source, text, shows_output):
        self.source = source      # "README.md:12"
        self.text = text          # the shell command
        self.shows_output = shows_output
        self.output = []          # the lines the document shows


def readme_blocks(path):
    blocks, block = [], None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    pending = ""
    for number, line in enumerate(lines, 1):
        if block is None:
            if line.strip() == "```sh":
                block = []
            continue
        if line.strip() == "```":
            blocks.append(block)
            block = None
            continue
        text = pending + without_comment(line)
        if text.endswith("\\"):
            pending = text[:-1] + " "
            continue
        pending = ""
        if text.strip():
            block.append(Command(f"{os.path.basename(path)}:{number}", text.strip(), False))
    return blocks


def without_comment(line):
    """The line without a trailing "# ..." that the shell would ignore."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1].isspace()):
            return line[:i].rstrip()
    return line.rstrip()


# The roff escapes the manual's examples use; any other fails the check,
# so that a new one is added here rather than misread.
ROFF_ESCAPES = {"\\-": "-", "\\e": "\\", "\\&": "", "\\(aq": "'", "\\(dq": '"', "\\(ti": "~",
                "\\(ha": "^", "\\(rs": "\\", "\\ ": " "}


def roff_text(line, where):
    out, i = [], 0
    while i < len(line):
        if line[i] != "\\":
            out.append(line[i])
            i += 1
            continue
        for escape, text in ROFF_ESCAPES.items():
            if line.startswith(escape, i):
                out.append(text)
                i += len(escape)
                break
        else:
            sys.exit(f"{where}: an escape the docs check does not know: {line[i:i + 4]!r}")
    return "".join(out)


def manual_blocks(path):
    blocks, block = [], None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        where = f"{os.path.basename(path)}:{number}"
        if block is None:
            if line in (".EX", ".nf"):
                block = []
            continue
        if line in (".EE", ".fi"):
            blocks.append(block)
            block = None
            continue
        if line.startswith(".") or line.startswith("'"):
            sys.exit(f"{where}: a request inside an example block: {line}")
        text = roff_text(line, where)
        if text.startswith("$ "):
            block.append(Command(where, text[2:], True))
        elif block:
            block[-1].output.append(text)
        # Lines before the first command are a file's text, not a session.
    return [b for b in blocks if b]


# --- Looking at a command ----------------------------------------------------


def simple_commands(text):
    """The words of each simple command of a list or pipeline."""
    lexer = shlex.shlex(text, posix=True, punctuation_chars=";&|<>")
    lexer.whitespace_split = True
    commands, words = [], []
    for token in lexer:
        if token and set(token) <= set(";&|<>"):
            if words:
                commands.append(words)
            words = []
            if "<" in token or ">" in token:
                words = ["<redirect>"]
            continue
        words.append(token)
    if words:
        commands.append(words)
    # A redirection's target is no command; neither are assignments.
    result = []
    for words in commands:
        if words[0] == "<redirect>":
            words = words[2:]
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            words = words[1:]
        if words:
            result.append(words)
    return result


def runs_quillex(command):
    return any(words[0] == "quillex" for words in simple_commands(command.text))


PLACEHOLDER = re.compile(r"^\[?[A-Z][A-Z_]+\]?(\.\.\.)?$")
ROOT = {"sudo", "$SUDO", "su"}
INSTALLERS = {"apt", "apt-get", "dpkg", "pip", "pip3"}
NETWORK = {"curl", "wget"}
SHELL_WORDS = {"cd", "echo", "export", "true", "false", "test", "["}


def looks_like_a_file(word):
    if word.startswith("-") or "$" in word or any(c in word for c in "*?["):
        return False
    return "/" in word or re.search(r"\.[A-Za-z]+$", word) is not None


def skip_reason(command, cwd, path):
    for words in simple_commands(command.text):
        tool = words[0]
        if any(PLACEHOLDER.match(w) for w in words[1:]):
            return "a synopsis: " + " ".join(w for w in words[1:] if PLACEHOLDER.match(w)) + " stands for an argument"
        if tool in ROOT:
            return "needs root"
        if tool in INSTALLERS or words[:2] == ["cmake", "--install"] or words[:2] == ["make", "install"]:
            return "installs"
        if tool in NETWORK or (tool == "git" and words[1:2] in (["clone"], ["fetch"], ["pull"])):
            return "needs a network"
        if tool not in SHELL_WORDS and "/" not in tool and not shutil.which(tool, path=path):
            return f"needs {tool}, which is not installed"
        for word in words if "/" in tool else words[1:]:
            if looks_like_a_file(word) and not os.path.exists(os.path.join(cwd, word)):
                if tool == "mkdir" or word == words[-1] and tool in ("cp", "mv"):
                    continue
                return f"names {word}, which the example does not have"
    return None


# --- Running the examples ----------------------------------------------------


def run_block(block, env, scratch_root, results):
    scratch = tempfile.mkdtemp(dir=scratch_root)
    for name in EXAMPLE_FILES:
        shutil.copy(os.path.join(env["QUILLEX_DOCS_EXAMPLES"], name), scratch)
    cwd, status = scratch, None
    for i, command in enumerate(block):
        if command.text == "echo $?":
            if command.shows_output and status is not None and command.output != [str(status)]:
                results["failed"].append(f"{command.source}: the status is {status}, the manual shows {command.output}")
            continue
        reason = skip_reason(command, cwd, env["PATH"])
        if reason:
            results["log"].append(f"skipped {command.source}: {command.text}: {reason}")
            status = None
            continue
        where = os.path.join(scratch_root, "cwd")
        script = f"{command.text}\nstatus=$?\npwd > {shlex.quote(where)}\nexit $status\n"
        run = subprocess.run(["bash", "-c", script], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        with open(where) as f:
            cwd = f.read().rstrip("\n")
        status = run.returncode
        output = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        shows_status = i + 1 < len(block) and block[i + 1].text == "echo $?"
        if status != 0 and not shows_status:
            results["failed"].append(f"{command.source}: {command.text}: exit status {status}\n{output}")
        if command.shows_output:
            expected = "".join(line + "\n" for line in command.output)
            if output != expected:
                results["failed"].append(f"{command.source}: {command.text}: prints\n{output!r}\n"
                                         f"the manual shows\n{expected!r}")
        results["log"].append(f"ran {command.source}: {command.text}")
        results["ran"] += 1


def check_versions(paths, version, results):
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for found in re.findall(r"quillex[ _](\d+\.\d+\.\d+)", line):
                    if found != version:
                        results["failed"].append(f"{os.path.basename(path)}:{number}: names quillex {found}, "
                                                 f"quillex --version says {version}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    quillex, source = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    readme, manual = os.path.join(source, "README.md"), os.path.join(source, "man", "quillex.1")
    results = {"log": [], "ran": 0, "failed": []}
    with tempfile.TemporaryDirectory() as scratch_root:
        bin_dir = os.path.join(scratch_root, "bin")
        os.mkdir(bin_dir)
        os.symlink(quillex, os.path.join(bin_dir, "quillex"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""), TZ="UTC",
                   LC_ALL="C", QUILLEX_DOCS_EXAMPLES=os.path.join(source, "examples"))
        blocks = readme_blocks(readme) + manual_blocks(manual)
        for block in blocks:
            if any(runs_quillex(c) for c in block):
                run_block(block, env, scratch_root, results)
        version = subprocess.run([quillex, "--version"], stdout=subprocess.PIPE, check=True)
        version = version.stdout.decode().split("\n")[0].split(" ")[-1]
        check_versions([readme, manual], version, results)
    for line in results["log"]:
        print(line)
    for line in results["failed"]:
        print("FAIL", line)
    if not results["ran"]:
        print("FAIL no example ran quillex")
        return 1
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
