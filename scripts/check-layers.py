#!/usr/bin/env python3
"""Checks the include structure of src/: no file includes a folder of a higher layer, and
no headers include each other in a loop. Prints every violation and exits 1 when there is
one. Usage: check-layers.py [SRC_DIR]"""

import os
import re
import sys

# Bottom first. Folders of one layer may include each other; a file may include its own
# layer and those below. app/ holds the application's models and commands, which the views
# (the window shell among them) show and call; nothing in app/ knows a view.
LAYERS = [
    {"model"},
    {"concurrency"},
    {"drivers", "platform"},
    {"store"},
    {"session"},
    {"backup", "transfer"},
    {"app"},
    {"views"},
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")


def layer_of(path):
    folder = path.split("/", 1)[0]
    for rank, folders in enumerate(LAYERS):
        if folder in folders:
            return rank
    return None


def read_includes(src):
    """Every source file under `src`, relative to it, with the project files it includes."""
    graph = {}
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, name)
            relative = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as handle:
                targets = INCLUDE.findall(handle.read())
            graph[relative] = [t for t in targets if os.path.isfile(os.path.join(src, t))]
    return graph


def upward_includes(graph):
    problems = []
    for path in sorted(graph):
        rank = layer_of(path)
        if rank is None:
            problems.append(f"{path}: its folder belongs to no layer")
            continue
        for target in graph[path]:
            target_rank = layer_of(target)
            if target_rank is not None and target_rank > rank:
                problems.append(f"{path}: includes {target} from a higher layer")
    return problems


def include_loops(graph):
    """The strongly connected groups of files that include each other (Tarjan)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    loops = []
    counter = [0]

    def visit(start):
        # Iterative, so that a long include chain never hits the recursion limit.
        work = [(start, iter(graph.get(start, ())))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(graph.get(target, ()))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1 or node in graph.get(node, ()):
                    loops.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [f"include loop: {' <-> '.join(group)}" for group in sorted(loops)]


def check(src):
    graph = read_includes(src)
    return upward_includes(graph) + include_loops(graph)


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        print(f"no source folder at {src}", file=sys.stderr)
        return 2
    problems = check(src)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} layering problem(s) in {os.path.normpath(src)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
