#!/usr/bin/env python3
"""Consistency check of arcade_runtime/cpu/m68000/forms.def.

Checks that forms are numbered 0..N-1 exactly once, that names are unique C++
identifiers, that every mask covers its match, and expands the decode patterns
first-match-wins into the 65536-entry table to report shadowed patterns and
overlaps. `--dump` prints opcode -> form for every opcode.
"""
import re
import sys
from collections import Counter, defaultdict
from pathlib import Path

FORMS = 1535
ILLEGAL = 6
KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using
virtual void volatile wchar_t while xor xor_eq""".split())

ROW = re.compile(r'^M68K_(STATE|FORM|PATTERN)\((.*)\)\s*$')


def parse(path):
    states, forms, patterns = [], [], []
    for lineno, line in enumerate(Path(path).read_text().splitlines(), 1):
        m = ROW.match(line.strip())
        if not m:
            continue
        args = [a.strip() for a in m.group(2).split(',')]
        kind = m.group(1)
        if kind == 'STATE':
            n, name, family, largest = args
            states.append((int(n), name, family, int(largest), lineno))
        elif kind == 'FORM':
            n, name, match, mask, family, largest = args
            forms.append((int(n), name, family, int(largest), lineno))
            patterns.append((int(n), int(match, 16), int(mask, 16), lineno))
        else:
            n, match, mask = args
            patterns.append((int(n), int(match, 16), int(mask, 16), lineno))
    return states, forms, patterns


def main():
    root = Path(__file__).resolve().parent.parent
    path = root / 'arcade_runtime' / 'cpu' / 'm68000' / 'forms.def'
    states, forms, patterns = parse(path)
    errors = []
    rows = sorted(states + forms)
    numbers = [r[0] for r in rows]
    if numbers != list(range(FORMS)):
        dup = [n for n, c in Counter(numbers).items() if c > 1]
        missing = sorted(set(range(FORMS)) - set(numbers))
        errors.append(f'form numbers: duplicated {dup}, missing {missing}')
    names = [r[1] for r in rows]
    for n, c in Counter(names).items():
        if c > 1:
            errors.append(f'name {n} used {c} times')
    for n in names:
        if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', n) or n in KEYWORDS:
            errors.append(f'name {n} is not a usable identifier')
    order = [r[0] for r in sorted(states + forms, key=lambda r: r[-1])]
    if order != sorted(order):
        errors.append('rows are not in form order')
    known = {f[0] for f in forms} | {s[0] for s in states}
    for n, match, mask, lineno in patterns:
        if n not in known:
            errors.append(f'line {lineno}: pattern of form {n}, which is not in the table')
        if match & ~mask & 0xFFFF:
            errors.append(f'line {lineno}: match 0x{match:04X} has bits outside mask 0x{mask:04X}')

    owner = [None] * 65536
    won = Counter()
    overlaps = defaultdict(int)
    for idx, (n, match, mask, _) in enumerate(patterns):
        won[idx] = 0
        for op in range(65536):
            if op & mask == match:
                if owner[op] is None:
                    owner[op] = idx
                    won[idx] += 1
                else:
                    overlaps[(patterns[owner[op]][0], n)] += 1
    shadowed = [patterns[i] for i, c in won.items() if c == 0]
    for n, match, mask, lineno in shadowed:
        errors.append(f'line {lineno}: pattern 0x{match:04X}/0x{mask:04X} of form {n} is shadowed')

    if '--dump' in sys.argv:
        for op in range(65536):
            form = patterns[owner[op]][0] if owner[op] is not None else ILLEGAL
            print(f'{op:04X} {form} {names[form] if form < len(names) else "?"}')
        return 1 if errors else 0

    decoded = sum(1 for o in owner if o is not None)
    per_family = Counter(r[2] for r in rows)
    print(f'forms: {len(rows)} ({len(states)} states, {len(forms)} with patterns)')
    print(f'decode patterns: {len(patterns)}')
    print(f'opcodes decoded: {decoded}, to {names[ILLEGAL]}: {65536 - decoded}')
    print('overlapping pattern pairs (earlier form takes the shared opcodes):')
    for (a, b), c in sorted(overlaps.items()):
        print(f'  {a} {names[a]} / {b} {names[b]}: {c}')
    print('forms per family: ' + ', '.join(f'{k} {v}' for k, v in sorted(per_family.items())))
    for e in errors:
        print('ERROR: ' + e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
