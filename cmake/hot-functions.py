#!/usr/bin/env python3
"""Writes cmake/hot-functions.order: the functions the per-object paths run.

Usage: hot-functions.py BUILD OUT load=FILE save=FILE change=FILE
  BUILD  an optimized build folder (CMAKE_BUILD_TYPE=Release) whose
         bench/bench_DBSQLite made the call files
  FILE   a callgrind run of one operation, made as
           valgrind --tool=callgrind --dump-instr=yes --collect-atstart=no \\
             --callgrind-out-file=FILE BUILD/bench/bench_DBSQLite --kernel OP --instructions kernel

A function is listed when one of its instructions runs at least once every
two objects (load 100,000 objects, save and change 10,000 each), and only
for the project's own objects (the libraries and the benchmark of BUILD).
Names are the linkage names that nm reads from BUILD's objects.
"""
import collections
import os
import re
import subprocess
import sys

ITEMS = {'load': 100000, 'save': 10000, 'change': 10000}
HOT_SHARE = 0.5  # runs per object that make an instruction hot
# Per library, the groups in link order: the load's own functions first,
# those the saves share with it in the middle, the saves' own last.
GROUPS = ['load', 'load change', 'load save change', 'load save', 'save change', 'save', 'change']
OBJECTS = ['sdk/lib/libzorbels5.so.5.0', 'sdk/lib/libzdb.so.5.0', 'sdk/lib/libzorbels5_dbpkg.so.5.0',
           'bench/bench_DBSQLite']
HEADER = """\
# The functions of the optimized build that a load by key, a save of a new
# object or a save of a changed one runs per object, one section name a line
# (".text." and the function's linkage name): the linker places them side by
# side in this order (see CMakeLists.txt). Per library, those that only the
# load runs come first, then those the load shares with the saves, then
# those only the saves run, so each path runs one stretch of code.
# The gold linker reads every line as a section name: a line no object
# defines, such as these notes or a function renamed since, is passed over.
# Made by cmake/hot-functions.py from callgrind runs of bench_DBSQLite.
"""


def hot_functions(path, items):
    """{(object file name, demangled function name)} with a hot instruction."""
    names = {'ob': {}, 'fn': {}}
    ob = fn = None
    last = 0
    skip = False
    runs = collections.defaultdict(int)
    owner = {}
    for line in open(path):
        key, _, rest = line.rstrip('\n').partition('=')
        if key in ('ob', 'fn', 'cob', 'cfn'):
            m = re.match(r'\((\d+)\)(?: (.*))?', rest)
            table = names['ob' if key.endswith('ob') else 'fn']
            if m.group(2):
                table[m.group(1)] = m.group(2)
            if key == 'ob':
                ob = m.group(1)
            elif key == 'fn':
                fn = m.group(1)
            continue
        if key == 'calls':
            skip = True  # the next cost line is the call's, not the caller's
            continue
        if not line or line[0] not in '0123456789+-*':
            continue
        parts = line.split()
        a = parts[0]
        if a.startswith('0x'):
            addr = int(a, 16)
        elif a[0] == '+':
            addr = last + int(a[1:])
        elif a[0] == '-':
            addr = last - int(a[1:])
        elif a == '*':
            addr = last
        else:
            continue
        last = addr
        if skip:
            skip = False
            continue
        if len(parts) >= 3:
            runs[(ob, addr)] += int(parts[2])
            owner[(ob, addr)] = fn
    return {(os.path.basename(names['ob'].get(o, '?')), names['fn'].get(owner[(o, a)], '?'))
            for (o, a), n in runs.items() if n >= items * HOT_SHARE}


def linkage_names(path):
    """demangled name -> (lowest address, the linkage names of the functions defined under it)."""
    plain = subprocess.run(['nm', '--defined-only', path], capture_output=True, text=True, check=True)
    demangled = subprocess.run(['nm', '-C', '--defined-only', path], capture_output=True, text=True, check=True)
    by_addr = collections.defaultdict(set)
    names = collections.defaultdict(set)
    for d, m in zip(demangled.stdout.splitlines(), plain.stdout.splitlines()):
        addr, kind, dname = d.split(' ', 2)
        mname = m.split(' ', 2)[2]
        if kind.lower() in ('t', 'w') and not mname.endswith('.localalias'):
            by_addr[addr].add(mname)
            names[dname].add(addr)
    return {d: (min(addrs), set().union(*(by_addr[a] for a in addrs))) for d, addrs in names.items()}


def main():
    build, out = sys.argv[1], sys.argv[2]
    ops = dict(arg.split('=', 1) for arg in sys.argv[3:])
    member = collections.defaultdict(set)
    for op, path in ops.items():
        for key in hot_functions(path, ITEMS[op]):
            member[key].add(op)
    lines = []
    for rel in OBJECTS:
        obj = os.path.basename(rel)
        names = linkage_names(os.path.join(build, rel))
        fns = [(fn, ' '.join(op for op in ITEMS if op in ops_)) for (o, fn), ops_ in member.items() if o == obj]
        # In a group, the functions keep the order they have in BUILD.
        fns.sort(key=lambda f: (GROUPS.index(f[1]), names.get(f[0], ('~', ()))[0]))
        lines.append('# ' + obj)
        for fn, _ in fns:
            lines += ['.text.' + n for n in sorted(names.get(fn, ('', ()))[1])]
    with open(out, 'w') as f:
        f.write(HEADER + '\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
