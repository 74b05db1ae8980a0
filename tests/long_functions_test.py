#!/usr/bin/env python3
"""scripts/long_functions.py, which keeps the sources' functions within their limit, finds a
function however its signature wraps and counts it from its name's line to its closing brace;
blocks that are no functions (namespaces, classes, initializers, blocks inside a function)
are not counted as functions.
   long_functions_test.py SCRIPT"""
import os, subprocess, sys, tempfile

script = sys.argv[1]

def body(lines):
    return ''.join(f'    x += {k};\n' for k in range(lines))

# name -> (source, the line its name stands on, its length with a limit of 10)
source = (
    '#include <string>\n'                                   # 1
    '\n'                                                    # 2
    'namespace outer {\n'                                   # 3
    '// A comment (with parentheses) before it.\n'          # 4
    'int OneLine(int x) {\n'                                # 5: 5..15, 11 lines
    + body(9) +
    '}\n'                                                   # 15
    'bool Wrapped(int first, int second,\n'                 # 16: 16..26, 11 lines
    '             int third) {\n'                           # 17
    + body(8) +
    '}\n'                                                   # 26
    'bool WrappedFits(int first,\n'                         # 27: 27..36, 10 lines
    '                 int second) {\n'                      # 28
    + body(7) +
    '}\n'                                                   # 36
    'Holder::Holder(int first, int second, int third,\n'    # 37: 37..50, 14 lines
    '               int fourth, int fifth)\n'               # 38
    '    : m_a(first), m_b{second} {\n'                     # 39
    '    int x = 0;\n'                                      # 40
    '    if (x) {\n'                                        # 41
    + body(7) +
    '    }\n'                                               # 49
    '}\n'                                                   # 50
    'const int kTable[] = {\n'                              # 51: no function
    + ''.join(f'    F({k}),\n' for k in range(12)) +
    '};\n'                                                  # 64
    'class Shown {\n'                                       # 65
    'public:\n'                                             # 66
    '    void Inline(\n'                                    # 67: 67..78, 12 lines
    '        int x) {\n'                                    # 68
    + body(9) +
    '    }\n'                                               # 78
    '};\n'                                                  # 79
    '}  // namespace outer\n'                               # 80
)
expected = [
    (14, 37, 'Holder::Holder'),
    (12, 67, 'Inline'),
    (11, 16, 'Wrapped'),
    (11, 5, 'OneLine'),
]

with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, 'sample.cpp')
    with open(path, 'w') as f:
        f.write(source)
    run = subprocess.run([sys.executable, script, '--check', '10', path], capture_output=True, text=True)
    found = [line.split() for line in run.stdout.splitlines()]
    got = [(int(length), int(where.rsplit(':', 1)[1]), name) for length, where, name in found]
    faults = []
    if got != expected:
        faults.append(f'listed\n{run.stdout}instead of\n' +
                      ''.join(f'{n:5} {path}:{line} {name}\n' for n, line, name in expected))
    if run.returncode != 1:
        faults.append(f'--check exits with {run.returncode}, not 1, when it lists functions')
    run = subprocess.run([sys.executable, script, '--check', '14', path], capture_output=True, text=True)
    if run.returncode != 0 or run.stdout:
        faults.append(f'within the limit: exit {run.returncode} and\n{run.stdout}{run.stderr}')
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
