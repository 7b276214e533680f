#!/usr/bin/env python3
"""Checks that every folder includes only the folders it may use.

Reads every #include "..." in src/, tests/ and bench/, finds the folder of the included file
and fails, naming the file and line, when the including folder may not use it. A folder may
always include its own files. Run as: check_layers.py [REPOSITORY]
"""
import os
import re
import sys

# The one table of allowed uses: each folder and the folders it may include directly. A folder
# may also use whatever those may use, so each line names only the layers just below.
# Calls run downward only; nothing in engine/ reaches Qt (platform/ui, platform/serial).
ALLOWED = {
    'platform/os': [],
    'platform/locale': [],
    'platform/data': ['platform/locale'],
    'platform/ui': ['platform/data'],
    'platform/serial': ['platform/locale'],
    'engine/base': ['platform/data'],
    'engine/streams': ['engine/base', 'platform/os'],
    'engine/metadata': ['engine/streams'],
    'engine/expressions': ['engine/metadata'],
    'engine/disk': ['engine/expressions'],
    'engine/btree': ['engine/disk'],
    'engine/tables': ['engine/btree'],
    'engine/sessions': ['engine/tables'],
    'engine/cursors': ['engine/sessions'],
    'engine/api': ['engine/cursors'],
    'csv': ['engine/metadata'],
    'components': ['engine/cursors'],
    'receipt': ['components', 'engine/api', 'csv', 'platform/ui', 'platform/serial'],
    'tools/lhutnik': ['platform/os'],
    'tools/kdb': ['engine/api', 'csv'],
    # Test helpers shared by the tests of every folder.
    'tests/support': ['engine/base', 'platform/os'],
    # Tests and benchmarks that cross folders may use everything.
    'tests/cli': ['tools/kdb', 'receipt', 'tools/lhutnik', 'tests/support'],
    'tests/receipt': ['receipt', 'tools/lhutnik', 'tests/support'],
    'tests/fuzz': ['receipt', 'tests/support'],
    'tests/model': ['engine/cursors', 'tests/support'],
    'bench': ['engine/cursors', 'receipt', 'tests/support'],
}

# The tests beside a folder's code may also use the shared test helpers.
TEST_FILE = re.compile(r'(_test\.cpp|_test_child\.cpp|TestSupport\.(h|cpp)|Fixture\.h)$')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SCANNED = ('src', 'tests', 'bench')


def closure(folder, seen=None):
    seen = set() if seen is None else seen
    for used in ALLOWED[folder]:
        if used not in seen:
            seen.add(used)
            closure(used, seen)
    return seen


def folder_of(root, path):
    rel = os.path.relpath(path, root).split(os.sep)
    if rel[0] == 'src':
        rel = rel[1:]
    if rel[0] in ('platform', 'engine', 'tools', 'tests'):
        return '/'.join(rel[:2])
    return rel[0]


def resolve(root, including, name):
    """The file an include names: beside the including file, under src/ or tests/support."""
    for base in (os.path.dirname(including), os.path.join(root, 'src'), os.path.join(root, 'tests', 'support')):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def source_files(root):
    for top in SCANNED:
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(('.h', '.cpp')):
                    yield os.path.join(directory, name)


def check(root):
    problems = []
    for path in source_files(root):
        folder = folder_of(root, path)
        if folder not in ALLOWED:
            problems.append(f'{os.path.relpath(path, root)}: folder {folder} is not in the table of allowed uses')
            continue
        allowed = closure(folder) | {folder}
        if TEST_FILE.search(path):
            allowed |= {'tests/support'} | closure('tests/support')
        with open(path, encoding='utf-8', errors='replace') as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                if target is None:
                    problems.append(f'{os.path.relpath(path, root)}:{number}: "{match.group(1)}" names no file of the project')
                    continue
                used = folder_of(root, target)
                if used not in allowed:
                    problems.append(f'{os.path.relpath(path, root)}:{number}: {folder} may not include {used} '
                                    f'("{match.group(1)}")')
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} include(s) against the layers (table in {os.path.relpath(__file__, root)})')
        return 1
    print('includes follow the layers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
