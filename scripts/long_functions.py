#!/usr/bin/env python3
"""Lists the functions of the engine, game and platform layers longer than a limit (default 120 lines).
   scripts/long_functions.py [--check] [LIMIT] [FILE...]
With --check it exits with 1 when it lists any function (for a check step), else 0. Given files,
it looks at those instead of the layers' tracked sources.
A function is a brace block at namespace or class level whose head (the code before its '{' back
to the previous statement, block, blank line or preprocessor line; a brace initializer ends
none) holds a name and its parameters in parentheses; the count runs from the line its name
stands on, however its signature wraps, to its closing brace."""
import os, re, subprocess, sys

args = sys.argv[1:]
check = '--check' in args
args = [a for a in args if a != '--check']
limit = int(args.pop(0)) if args and args[0].isdigit() else 120
if args:
    files = args
else:
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    layers = ('core', 'storage', 'scenario', 'pixel', 'image', 'shell', 'sprite', 'sound', 'stage', 'game',
              'platform')
    files = [f for f in subprocess.check_output(['git', 'ls-files', '*.cpp', '*.h'], text=True).split()
             if f.split('/')[0] in layers]

def strip(text):
    # comments, strings and characters blanked, line breaks kept
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(\\.|[^"\\\n])*"|\'(\\.|[^\'\\\n])*\'',
                  lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)

# Words that may stand right before a function's or a block's '{'; any other word there
# (a member, a type) opens a brace initializer, which ends no declaration.
BEFORE_BODY = {'const', 'override', 'final', 'noexcept', 'mutable', 'else', 'do', 'try', 'extern'}

SIGNATURE = re.compile(r'([~\w:]+)\s*\([^;{}]*\)[^;{}()]*$')

def flat(text):
    """The text with its brace initializers blanked (the same length)."""
    while True:
        blanked = re.sub(r'\{[^{}]*\}', lambda m: ' ' * len(m.group(0)), text)
        if blanked == text:
            return text
        text = blanked

def brace_kind(text, inside):
    """fn, scope, init or block, for the '{' that the code text (back to the previous
    statement or block) comes before."""
    if re.search(r'\b(namespace|class|struct|union|enum)\b[^;(){}]*$', text):
        return 'scope'
    word = re.search(r'(\w+|>)\s*$', text)
    if word and word.group(1) not in BEFORE_BODY and not re.search(r'\)[^;{}()]*->[^;{}()]*$', text):
        return 'init'
    if not inside and SIGNATURE.search(flat(text)):
        return 'fn'
    return 'block'

found = []
for f in files:
    code = strip(open(f, encoding='utf-8', errors='replace').read())
    stack = []  # (kind, start line, name)
    line, decl = 1, 0  # the line at pos; where the code before the next '{' starts
    for pos, c in enumerate(code):
        if c == '\n':
            begun = code.rfind('\n', 0, pos) + 1
            if not code[begun:pos].strip() or code[begun:pos].lstrip().startswith('#'):
                decl = pos + 1  # a blank or preprocessor line
            line += 1
        elif c == ';':
            decl = pos + 1
        elif c == '{':
            text = code[decl:pos]
            kind = brace_kind(text, any(k == 'fn' for k, _, _ in stack))
            if kind == 'fn':
                m = SIGNATURE.search(flat(text))
                stack.append(('fn', line - text.count('\n', m.start(1)), m.group(1)))
            else:
                stack.append((kind, line, ''))
            if kind != 'init':
                decl = pos + 1
        elif c == '}' and stack:
            kind, start, name = stack.pop()
            if kind != 'init':
                decl = pos + 1
            if kind == 'fn' and line - start + 1 > limit:
                found.append((line - start + 1, f, start, name))
for length, f, start, name in sorted(found, reverse=True):
    print(f'{length:5} {f}:{start} {name}')
if check and found:
    print(f'{len(found)} function(s) longer than {limit} lines', file=sys.stderr)
    sys.exit(1)
