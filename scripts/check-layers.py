#!/usr/bin/env python3
"""Checks that the source tree keeps its rooms and layers: every file in a
room, who may include whom, no include loops, and that only the output
writer and the platform layer touch standard output and only the entry
point and the platform layer end the process; the rules are the tables at
the top of this script. Prints one line per breach, "path:line: rule:
detail", and exits 1; prints nothing and exits 0 when the tree is clean.

    scripts/check-layers.py [--root DIR]    (default: the repository's src/)
"""
import argparse
import os
import re
import sys

# --- The rules --------------------------------------------------------------
#
# Each folder of src/ is a room, found from the tree, and every source file
# lives in one: a file directly in src/ breaks no-room. A file may include
# its own room and the rooms its row names, and nothing else:
#   - an include of driver/ from any other room breaks driver-on-top;
#   - any other include its row does not allow breaks the rule on its row.
# The driver sits on top; the archive walk, the two object readers and the
# import model side by side below it, none reaching into another; the ELF
# reports above the ELF reader, where only the driver reaches them; the
# runtime at the bottom. A folder with no row (a reader of a new input kind,
# say src/pe) gets NEW_ROOM until it is given a row of its own: its own room
# and runtime/, and only the driver includes it.
EVERY_ROOM = "*"
#   room       may include, besides itself    rule
ROOMS = {
    "driver":  ([EVERY_ROOM],                 "driver-on-top"),
    "elfdump": (["elf", "runtime"],           "elfdump-above-elf"),
    "archive": (["runtime"],                  "room-below-driver"),
    "coff":    (["runtime"],                  "room-below-driver"),
    "elf":     (["runtime"],                  "room-below-driver"),
    "idt":     (["runtime"],                  "room-below-driver"),
    "pe":      (["runtime"],                  "room-below-driver"),
    "def":     (["runtime"],                  "room-below-driver"),
    "runtime": ([],                           "runtime-layers"),
}
NEW_ROOM = (["runtime"], "reader-room")

# runtime/ from bottom to top: a module may include its own layer or a
# lower one, and a module missing here breaks runtime-layers. A module is
# the .h/.cpp pair of one name.
RUNTIME_LAYERS = [
    ("platform", ["platform", "platform_posix", "platform_windows", "utf8_decode"]),
    ("core", ["buffers", "error_text", "failure"]),
    ("text", ["format", "encoding", "paths"]),
    ("io", ["stream", "input_file", "held_bytes", "files", "output_writer"]),
    ("reader", ["byte_reader", "byte_words", "reader_sink", "import_sink"]),
]

# Only these files may touch standard output (stdout-write) or end the
# process (process-exit); everything else reports through the writer and
# hands its status back up.
STDOUT_ALLOWED = ["runtime/output_writer.cpp", "runtime/platform_*.cpp"]
EXIT_ALLOWED = ["driver/main.cpp", "runtime/platform_*.cpp"]

# Include loops anywhere break include-loop.


# --- Reading the tree -------------------------------------------------------

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A call of the C library's own function: bare, std:: or ::, but no member
# (out.print) and no other namespace's function of the same name.
FREE = r"(?<![\w.>:])(?:(?:std)?::)?"
STDOUT_WRITES = [
    (re.compile(FREE + r"(printf|vprintf|wprintf|puts|putchar)\s*\("), "{} writes to standard output"),
    (re.compile(FREE + r"(w?cout)\b"), "{} is standard output"),
    (re.compile(r"\b(stdout|STDOUT_FILENO)\b"), "{}"),
]
PROCESS_EXITS = [
    (re.compile(FREE + r"(exit|_exit|_Exit|quick_exit|abort)\s*\("), "{} ends the process"),
    (re.compile(r"(?<![\w.>:])(?:std)?::(terminate)\b|" + FREE + r"(terminate)\s*\("),
     "{} ends the process"),
    (re.compile(FREE + r"(ExitProcess|TerminateProcess)\s*\("), "{} ends the process"),
]

LAYER_OF = {m: i for i, (_, ms) in enumerate(RUNTIME_LAYERS) for m in ms}


class Breach:
    def __init__(self, path, line, rule, detail):
        self.path, self.line, self.rule, self.detail = path, line, rule, detail

    def key(self):
        return (self.path, self.line, self.rule, self.detail)

    def __str__(self):
        return "%s:%d: %s: %s" % self.key()


class Source:
    """One file of the tree: where it is, its module, its raw lines and its
    code with comments and literals blanked."""

    def __init__(self, root, rel):
        self.rel = rel.replace(os.sep, "/")
        self.module = os.path.splitext(self.rel)[0]
        self.folder = self.rel.split("/")[0] if "/" in self.rel else ""
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            self.text = f.read()
        self.code = strip_code(self.text)
        self.includes = list(read_includes(self, root))


def read_includes(source, root):
    """(line, module included, name as written) for every quoted include."""
    for number, line in enumerate(source.text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, resolve_include(source, root, match.group(1)), match.group(1)


def resolve_include(source, root, name):
    # Quoted includes are looked up beside the includer first, then from the
    # root, as the compiler does with src/ on the include path.
    beside = os.path.normpath(os.path.join(os.path.dirname(source.rel), name))
    target = beside if os.path.exists(os.path.join(root, beside)) else os.path.normpath(name)
    return os.path.splitext(target.replace(os.sep, "/"))[0]


# --- Blanking comments and literals -----------------------------------------

RAW_PREFIXES = ("R", "LR", "uR", "UR", "u8R")


def strip_code(text):
    """text with comments and string and character literals replaced by
    blanks; newlines stay, so line numbers still hold."""
    out, i = [], 0
    while i < len(text):
        end = literal_or_comment_end(text, i)
        if end is None:
            out.append(text[i])
            i += 1
        else:
            out.append(blank(text[i:end]))
            i = end
    return "".join(out)


def blank(piece):
    return "".join(c if c == "\n" else " " for c in piece)


def literal_or_comment_end(text, i):
    """Where the comment or literal starting at i ends; None if none starts."""
    two = text[i:i + 2]
    if two == "//":
        end = text.find("\n", i)
        return len(text) if end < 0 else end
    if two == "/*":
        end = text.find("*/", i + 2)
        return len(text) if end < 0 else end + 2
    if text[i] == '"':
        word = word_before(text, i)
        return raw_string_end(text, i) if word in RAW_PREFIXES else quoted_end(text, i, '"')
    if text[i] == "'" and not is_digit_separator(text, i):
        return quoted_end(text, i, "'")
    return None


def word_before(text, i):
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_."):
        start -= 1
    return text[start:i]


def is_digit_separator(text, i):
    # 1'000'000: a quote inside a number literal.
    word = word_before(text, i)
    return word[:1].isdigit()


def quoted_end(text, i, quote):
    j = i + 1
    while j < len(text) and text[j] not in (quote, "\n"):
        j += 2 if text[j] == "\\" else 1
    return min(j + 1, len(text))


def raw_string_end(text, i):
    open_paren = text.find("(", i)
    if open_paren < 0:
        return len(text)
    closing = ")" + text[i + 1:open_paren] + '"'
    end = text.find(closing, open_paren)
    return len(text) if end < 0 else end + len(closing)


# --- Checking a file --------------------------------------------------------

def top_folder(module):
    return module.split("/")[0] if "/" in module else ""


def runtime_name(module):
    return module.split("/", 1)[1] if top_folder(module) == "runtime" else None


def check_no_room(source, rooms):
    if not source.folder:
        yield Breach(source.rel, 1, "no-room", "lies directly in src/, in no room")


def check_room_includes(source, rooms):
    if not source.folder:
        return
    for line, target, written in source.includes:
        breach = room_include_breach(source.folder, top_folder(target), rooms)
        if breach:
            rule, detail = breach
            yield Breach(source.rel, line, rule, "includes %s%s" % (written, detail))


def room_include_breach(own, other, rooms):
    """(rule, detail) if room own may not include room other, else None.
    Includes of files in no room, or outside the tree, are not judged here:
    such a file breaks no-room itself, or is not ours."""
    if other == own or (other not in rooms and other not in ROOMS):
        return None
    if other == "driver":
        return ROOMS["driver"][1], ": nothing below the driver includes it"
    may_include, rule = ROOMS.get(own, NEW_ROOM)
    if EVERY_ROOM in may_include or other in may_include:
        return None
    detail = ", but %s/ may include only %s" % (own, spoken_list([own] + may_include))
    if own not in ROOMS:
        detail += " (a room with no row in the table is a reader room)"
    return rule, detail


def spoken_list(rooms):
    names = [room + "/" for room in rooms]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def check_runtime_layers(source, rooms):
    if source.folder != "runtime":
        return
    own = runtime_name(source.module)
    if own not in LAYER_OF:
        yield Breach(source.rel, 1, "runtime-layers", "%s is not in the layer table" % own)
        return
    for line, target, written in source.includes:
        other = runtime_name(target)
        if other in LAYER_OF and LAYER_OF[other] > LAYER_OF[own]:
            yield Breach(source.rel, line, "runtime-layers",
                         "%s (%s) includes %s (%s), a higher layer" % (
                             own, layer_name(own), other, layer_name(other)))


def layer_name(module):
    return RUNTIME_LAYERS[LAYER_OF[module]][0]


def allowed(source, patterns):
    return any(re.fullmatch(p.replace(".", r"\.").replace("*", r"[^/]*"), source.rel)
               for p in patterns)


def check_stdout_writes(source, rooms):
    if not allowed(source, STDOUT_ALLOWED):
        yield from matches(source, STDOUT_WRITES, "stdout-write")


def check_process_exits(source, rooms):
    if not allowed(source, EXIT_ALLOWED):
        yield from matches(source, PROCESS_EXITS, "process-exit")


def matches(source, patterns, rule):
    for number, line in enumerate(source.code.splitlines(), 1):
        for pattern, detail in patterns:
            for match in pattern.finditer(line):
                name = next(g for g in match.groups() if g)
                yield Breach(source.rel, number, rule, detail.format(describe(name, line, match)))


def describe(name, line, match):
    """stdout as an argument is named with the call it is passed to."""
    if name not in ("stdout", "STDOUT_FILENO"):
        return name
    call = re.search(r"([\w:]+)\s*\([^()]*$", line[:match.start()])
    return "%s passed to %s" % (name, call.group(1)) if call else name + " used"


FILE_RULES = [check_no_room, check_room_includes, check_runtime_layers,
              check_stdout_writes, check_process_exits]


# --- Include loops ----------------------------------------------------------

def include_graph(sources):
    """module -> {included module: (path, line) of the first such include}."""
    graph = {}
    for source in sorted(sources, key=lambda s: s.rel):
        edges = graph.setdefault(source.module, {})
        for line, target, _ in source.includes:
            if target != source.module:
                edges.setdefault(target, (source.rel, line))
    return graph


def strongly_connected(graph):
    """The graph's strongly connected components (iterative Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in sorted(graph):
        if start not in index:
            visit(graph, start, index, low, on_stack, stack, found)
    return found


def visit(graph, start, index, low, on_stack, stack, found):
    work = [(start, iter(sorted(graph.get(start, {}))))]
    enter(start, index, low, on_stack, stack)
    while work:
        node, successors = work[-1]
        following = next(successors, None)
        if following is None:
            work.pop()
            finish(node, work, low, index, on_stack, stack, found)
        elif following not in index:
            enter(following, index, low, on_stack, stack)
            work.append((following, iter(sorted(graph.get(following, {})))))
        elif following in on_stack:
            low[node] = min(low[node], index[following])


def enter(node, index, low, on_stack, stack):
    index[node] = low[node] = len(index)
    stack.append(node)
    on_stack.add(node)


def finish(node, work, low, index, on_stack, stack, found):
    if work:
        parent = work[-1][0]
        low[parent] = min(low[parent], low[node])
    if low[node] != index[node]:
        return
    component = []
    while not component or component[-1] != node:
        component.append(stack.pop())
        on_stack.discard(component[-1])
    if len(component) > 1:
        found.append(sorted(component))


def cycle_in(graph, component):
    """One cycle through the component's first module, found breadth-first
    so that it is a shortest one."""
    members, start = set(component), component[0]
    came_from, queue = {start: None}, [start]
    for node in queue:
        for following in sorted(graph.get(node, {})):
            if following == start:
                return path_to(came_from, node) + [start]
            if following in members and following not in came_from:
                came_from[following] = node
                queue.append(following)
    return [start]


def path_to(came_from, node):
    path = []
    while node is not None:
        path.append(node)
        node = came_from[node]
    return path[::-1]


def check_include_loops(sources):
    graph = include_graph(sources)
    for component in strongly_connected(graph):
        cycle = cycle_in(graph, component)
        path, line = graph[cycle[0]][cycle[1]]
        yield Breach(path, line, "include-loop", " -> ".join(cycle))


# --- The run ----------------------------------------------------------------

def read_tree(root):
    """The tree's source files, and its rooms: the folders directly in it."""
    rooms = {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))}
    sources = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                sources.append(Source(root, os.path.relpath(os.path.join(folder, name), root)))
    return sources, rooms


def breaches(root):
    sources, rooms = read_tree(root)
    found = [b for source in sources for rule in FILE_RULES for b in rule(source, rooms)]
    found += check_include_loops(sources)
    return sorted(found, key=Breach.key)


def main():
    default_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=default_root, help="the source tree (default: src/)")
    root = os.path.abspath(parser.parse_args().root)
    shown = os.path.basename(root)
    found = breaches(root)
    for breach in found:
        breach.path = shown + "/" + breach.path
        print(breach)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
