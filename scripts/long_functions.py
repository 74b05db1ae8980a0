#!/usr/bin/env python3
"""Lists the functions of the engine, game and platform layers longer than a limit (default 120 lines).
   scripts/long_functions.py [--check] [LIMIT]
With --check it exits with 1 when it lists any function (for a check step), else 0.
A function is a brace block at namespace or class level whose opening line holds a ')' (its
parameters); the count runs from that line to its closing brace."""
import os, re, subprocess, sys

args = sys.argv[1:]
check = '--check' in args
args = [a for a in args if a != '--check']
limit = int(args[0]) if args else 120
os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
layers = ('core', 'storage', 'scenario', 'pixel', 'image', 'shell', 'sprite', 'sound', 'stage', 'game', 'platform')
files = [f for f in subprocess.check_output(['git', 'ls-files', '*.cpp', '*.h'], text=True).split()
         if f.split('/')[0] in layers]

def strip(text):
    # comments, strings and characters blanked, line breaks kept
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(\\.|[^"\\\n])*"|\'(\\.|[^\'\\\n])*\'',
                  lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)

found = []
for f in files:
    code = strip(open(f, encoding='utf-8', errors='replace').read())
    lines = code.split('\n')
    stack = []  # (kind, start line, name)
    for n, line in enumerate(lines, 1):
        for i, c in enumerate(line):
            if c == '{':
                head = ' '.join(lines[max(0, n - 4):n - 1]) + ' ' + line[:i]
                inside = any(k == 'fn' for k, _, _ in stack)
                m = re.search(r'([~\w:]+)\s*\([^;{}]*\)[^;{}()]*$', head)
                is_scope = re.search(r'\b(namespace|class|struct|union|enum)\b[^;(){}]*$', head)
                kind = 'fn' if (m and not inside and not is_scope) else 'block'
                stack.append((kind, n, m.group(1) if m else ''))
            elif c == '}' and stack:
                kind, start, name = stack.pop()
                if kind == 'fn' and n - start + 1 > limit:
                    found.append((n - start + 1, f, start, name))
for length, f, start, name in sorted(found, reverse=True):
    print(f'{length:5} {f}:{start} {name}')
if check and found:
    print(f'{len(found)} function(s) longer than {limit} lines', file=sys.stderr)
    sys.exit(1)
