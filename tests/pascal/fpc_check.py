#!/usr/bin/env python3
"""Compiles the corpus scripts with Free Pascal, the peer for the dialect the scripts share with it.

A script whose first line is "// fpc: same" must compile; one marked "// fpc: reject" must be
rejected with an error on the row of its first expected message (the first line of name.err).
Scripts marked "// fpc: no (<reason>)" use syntax only the host knows and are not compiled.
Under CI (CI=true) a missing fpc fails; elsewhere the check skips (exit code 77).

With --run, each "// fpc: same" script of the folder is compiled with range checks on (-Cr) and
run; its standard output must equal name.out, the file our engine's output must equal too.

    fpc_check.py [--run] <corpus folder> <work folder>
"""
import os
import re
import shutil
import subprocess
import sys

SKIP = 77


def first_line(path):
    # Corpus files end their lines in CR, LF or CR LF.
    with open(path, 'rb') as f:
        head = f.read(200)
    return re.split(rb'\r|\n', head)[0].decode('utf-8', 'replace').strip()


def expected_row(err_path):
    with open(err_path, encoding='utf-8') as f:
        line = f.readline()
    match = re.match(r'(\d+),(\d+):', line)
    return int(match.group(1)) if match else None


AUTO_UNITS = ['SysUtils', 'Classes', 'Math', 'StrUtils', 'DateUtils', 'kvscompat']


def auto_units(path):
    """-Fa with the units our engine offers every script, less those the script's uses names."""
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    used = set()
    for clause in re.findall(r'\buses\b([^;]*);', text, re.IGNORECASE):
        used.update(name.strip().lower() for name in clause.split(','))
    return '-Fa' + ','.join(unit for unit in AUTO_UNITS if unit.lower() not in used)


def run_scripts(fpc, corpus, work):
    failures = []
    checked = 0
    for name in sorted(os.listdir(corpus)):
        if not name.endswith('.kvs'):
            continue
        path = os.path.join(corpus, name)
        if first_line(path) != '// fpc: same':
            continue
        checked += 1
        build = subprocess.run([fpc, '-Mdelphi', '-Cr', auto_units(path),
                                '-Fu' + work, '-FE' + work, path], capture_output=True, text=True)
        if build.returncode != 0:
            failures.append(f'{name}: fpc rejected it\n{build.stdout}{build.stderr}')
            continue
        program = os.path.join(work, name[:-len('.kvs')])
        run = subprocess.run([program], capture_output=True, timeout=60)
        out_path = path[:-len('.kvs')] + '.out'
        expected = open(out_path, 'rb').read() if os.path.exists(out_path) else b''
        if run.stdout != expected:
            with open(os.path.join(work, name[:-len('.kvs')] + '.fpc.out'), 'wb') as f:
                f.write(run.stdout)
            failures.append(f'{name}: fpc printed\n{run.stdout.decode("utf-8", "replace")}')
    for failure in failures:
        print(failure)
    print(f'{checked} scripts run with fpc, {len(failures)} failures')
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    run_mode = args and args[0] == '--run'
    if run_mode:
        args = args[1:]
    corpus, work = args[0], args[1]
    fpc = shutil.which('fpc')
    if not fpc:
        print('fpc not installed')
        return 1 if os.environ.get('CI') == 'true' else SKIP
    compat_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fpc')
    os.makedirs(work, exist_ok=True)
    # The compat unit is compiled once into the work folder, where every script finds it.
    unit = subprocess.run([fpc, '-Mdelphi', '-FE' + work, os.path.join(compat_dir, 'kvscompat.pas')],
                          capture_output=True, text=True)
    if unit.returncode != 0:
        print(unit.stdout + unit.stderr)
        return 1
    if run_mode:
        return run_scripts(fpc, corpus, work)
    failures = []
    checked = 0
    for name in sorted(os.listdir(corpus)):
        if not name.endswith('.kvs'):
            continue
        path = os.path.join(corpus, name)
        marker = first_line(path)
        if not marker.startswith('// fpc:'):
            failures.append(f'{name}: first line names no fpc expectation')
            continue
        mode = marker[len('// fpc:'):].strip()
        if mode.startswith('no'):
            continue
        checked += 1
        run = subprocess.run([fpc, '-Mdelphi', auto_units(path),
                              '-Fu' + work, '-FE' + work, path], capture_output=True, text=True)
        output = run.stdout + run.stderr
        if mode == 'same':
            if run.returncode != 0:
                failures.append(f'{name}: fpc rejected it\n{output}')
        elif mode == 'reject':
            err = path[:-len('.kvs')] + '.err'
            row = expected_row(err) if os.path.exists(err) else None
            rows = [int(m.group(1)) for m in re.finditer(re.escape(name) + r'\((\d+),\d+\) (?:Error|Fatal)', output)]
            if run.returncode == 0:
                failures.append(f'{name}: fpc accepted it')
            elif row is not None and row not in rows:
                failures.append(f'{name}: fpc reported rows {rows}, expected {row}\n{output}')
        else:
            failures.append(f'{name}: unknown fpc expectation "{mode}"')
    for failure in failures:
        print(failure)
    print(f'{checked} scripts compiled with fpc, {len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
