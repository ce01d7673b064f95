#!/usr/bin/env python3
"""The guide's messages and exit codes against the programs themselves.

    guide_messages.py RPK2KVD_CLI GUIDE_MD [RPK2KVD]

Every message in the tables of the guide's "7." section is either provoked
here, on the real program, and its text compared with the guide's (PATH, N,
REASON and the like stand for anything there), or named below with the
reason it cannot be provoked from here. The exit code of each case must be
the one the guide's table gives for it, and the usage lines after a wrong
command line must be the guide's.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

cli, guide = os.path.abspath(sys.argv[1]), sys.argv[2]
window = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
text = open(guide, encoding='utf-8').read()
messages_section = text[text.index('\n## 7. '):text.index('\n## 8. ')]
exit_section = text[text.index('\n### 表示と終了コード'):text.index('\n## 6. ')]

# The messages of the tables: the marked texts of each row's first cell.
documented = []
for row in re.findall(r'^\| (.+?) \|', messages_section, re.M):
    documented += re.findall(r'`([^`]+)`', row)
documented = list(dict.fromkeys(documented))
exit_codes = {int(code) for code in re.findall(r'^ *\| (\d+) \|', exit_section, re.M)}
usage_lines = [re.search(r'`(%s[^`]+)`' % start, messages_section)[1]
               for start in ('使い方: ', '詳しくは ')]

NOBODY = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups']


def files(**content):
    def make(folder):
        for name, data in content.items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
    return make


def locked(kind, name):
    """A file or folder nobody but root may read (the case runs as nobody)."""
    def make(folder):
        path = os.path.join(folder, name)
        if kind == 'folder':
            os.mkdir(path)
            files(**{'a.rpk': b'x\n'})(path)
        else:
            files(**{name: b'x\n'})(folder)
            os.chmod(folder, 0o777)  # the target may be written: the source is what fails
        os.chmod(path, 0)
    return make


def converted(name):
    """A target that already holds what the conversion gives."""
    return lambda folder: subprocess.run([cli, name], cwd=folder, capture_output=True, check=True)


def fifo(name):
    return lambda folder: os.mkfifo(os.path.join(folder, name))


def folders(*names):
    return lambda folder: [os.mkdir(os.path.join(folder, n)) for n in names]


def both(*steps):
    return lambda folder: [step(folder) for step in steps]


# message: (set-up, command line, exit code, how it runs)
X = b'x\n'
CASES = {
    '変換結果が空のため、ファイルは書き込みませんでした': (files(**{'e.rpk': b''}), ['e.rpk'], 0, None),
    'ファイル "PATH" は既にあるため、変換しませんでした':
        (files(**{'a.rpk': X, 'a.kvd': b'old'}), ['--no-clobber', 'a.rpk'], 0, None),
    'rpk2kvd-cli: 変換 N 件、スキップ M 件、失敗 K 件':
        (files(**{'a.rpk': X, 'b.rpk': X}), ['a.rpk', 'b.rpk'], 0, None),
    'ファイルがありません': (None, ['none.rpk'], 1, None),
    'ファイル PATH は通常のファイルではないため、変換できません。': (fifo('p.rpk'), ['p.rpk'], 1, None),
    'ファイル PATH は開けません。 REASON': (locked('file', 's.rpk'), ['s.rpk'], 1, NOBODY),
    'ファイル PATH のオフセット N に NUL 文字があり、その後ろのデータが失われるため読み込めません。':
        (files(**{'n.rpk': b'a\0b\n'}), ['n.rpk'], 1, None),
    'リストのインデックスが範囲を超えています (-1)': (files(**{'b.rpk': b'%\nx\n'}), ['b.rpk'], 1, None),
    '変換するファイル (.rpk) がありません': (folders('empty'), ['empty'], 0, None),
    'フォルダー PATH を読み込めません。REASON': (locked('folder', 'locked'), ['locked'], 1, NOBODY),
    'ファイル "PATH" は変換元と同じファイルのため、変換結果で上書きできません。':
        (files(**{'a.kvd': X}), ['a.kvd'], 1, None),
    'ファイル "PATH" を作成できません。REASON':
        (both(files(**{'a.rpk': X}), folders('a.kvd')), ['a.rpk'], 1, None),
    'ストリームへの書き込みエラー': (files(**{'a.rpk': X}), ['-o', '/dev/full', 'a.rpk'], 1, None),
    '変換するファイルを指定してください。': (None, [], 2, None),
    '-o (--output) の後に出力先のパスを指定してください。': (None, ['a.rpk', '-o'], 2, None),
    '-o (--output) の出力先のパスが空です。': (None, ['-o', '', 'a.rpk'], 2, None),
    '-o (--output) を使うときは、変換するファイルを 1 つだけ指定してください。':
        (None, ['-o', 'x.kvd', 'a.rpk', 'b.rpk'], 2, None),
    '--no-clobber と --backup は同時に指定できません。': (None, ['--no-clobber', '--backup', 'a.rpk'], 2, None),
    '-n (--dry-run) と -o - は同時に指定できません。': (None, ['-n', '-o', '-', 'a.rpk'], 2, None),
    '-j (--jobs) の後に同時に変換するファイルの数を指定してください。': (None, ['a.rpk', '-j'], 2, None),
    '-j (--jobs) には 0 以上の整数を指定してください: X': (None, ['-j', 'x', 'a.rpk'], 2, None),
    '使えないオプションです: X': (None, ['--bogus', 'a.rpk'], 2, None),
    'コマンドラインを解釈できません: 説明': (None, ['--quiet=maybe', 'a.rpk'], 2, None),
    'X が 2 回以上指定されています。1 回だけ指定してください。': (None, ['-o', 'x', '-o', 'y', 'a.rpk'], 2, None),
    'ファイル "PATH" は既に変換結果と同じ内容のため、書き込みませんでした':
        (both(files(**{'a.rpk': X}), converted('a.rpk')), ['a.rpk'], 0, None),
    '"PATH" には先に "変換元" の変換結果を書き込むため、変換しませんでした '
    '(1 つのファイルに書き込むのは、そこを出力先とする最初のファイルだけです)':
        (files(**{'a.rpk': X, 'a.RPK': X}), ['a.rpk', 'a.RPK'], 1, None),
    'ファイル PATH は Shift-JIS ではなく UTF-8 で保存されているため、変換しません。…':
        (files(**{'u.rpk': '予定です\r\n'.encode()}), ['u.rpk'], 1, None),
    'ファイル PATH の N 行目の文字「X」は Shift-JIS (CP932) にないため、変換できません。':
        (files(**{'e.rpk': 'x\n\U0001F600\n'.encode()}), ['--input-encoding', 'utf-8', 'e.rpk'], 1, None),
    'ファイル PATH の N 行目は UTF-8 として読めません。':
        (files(**{'s.rpk': b'\x82\xa0\n'}), ['--input-encoding', 'utf-8', 's.rpk'], 1, None),
}
# The window's start-up failures on Linux: (environment, exit code).
WINDOW_CASES = {
    '画面を開けません (DISPLAY が設定されていません)': ({}, 1),
    '画面を開けません (ディスプレイ "X" に接続できません)': ({'DISPLAY': 'unreachable.invalid:0'}, 1),
}
ELSEWHERE = {
    '変換完了！': 'the window\'s own label (tests/app)',
    'ファイル PATH は変換中に変更されました。': 'needs a change during the read (tests/cli/system_edges.sh)',
    'メモリが不足しています。': 'needs an address-space limit no sanitizer build runs under '
                             '(scripts/test-package.sh)',
    '不明なエラーが発生しました': 'a fault with no case to provoke it',
    'プログラムの内部エラーが発生しました。': 'a fault of the program itself',
    '開いているファイルが多すぎます。同時に変換するファイルの数 (-j) を減らすか、開けるファイルの数の上限を上げてください。':
        'needs the descriptors to run out, which the sanitizers do not survive '
        '(tests/cli/batch_plan.sh injects it)',
    '変換完了！ (変換先は同じ内容のため、書き換えていません)': 'the window\'s own label (tests/app)',
    '変換は完了しませんでした': 'the window\'s own label (tests/app)',
    '変換を中止しました': 'the window\'s own label (tests/app)',
    '変換結果は保存しませんでした': 'the window\'s own label (tests/app)',
    '中止したため、変換しませんでした': 'the window\'s result list (tests/app)',
    'ウィンドウクラスを登録できません': 'Windows only, out of system resources',
    'ウィンドウを作成できません (N)': 'Windows only, out of system resources',
    'コントロールを作成できません': 'Windows only, out of system resources',
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def pattern(message):
    """The guide's message as a regular expression of the program's text."""
    escaped = re.escape(message).replace(re.escape('"変換元"'), '".+"').replace(re.escape('…'), '.+')
    for word, stands_for in (('PATH', '.+'), ('REASON', '.+'), ('説明', '.+'), ('X', '.+'),
                             ('N', r'\d+'), ('M', r'\d+'), ('K', r'\d+')):
        escaped = re.sub(r'(?<![A-Za-z])%s(?![A-Za-z])' % word, lambda _: stands_for, escaped)
    return escaped


def run(command, folder, env=None):
    result = subprocess.run(command, cwd=folder, capture_output=True, env=env, timeout=120)
    return result.returncode, result.stderr.decode('utf-8', 'replace').splitlines()


for message in documented:
    known = message in CASES or message in WINDOW_CASES or message in ELSEWHERE
    check(known, 'the guide\'s message has no case here: %s' % message)
for message in list(CASES) + list(WINDOW_CASES) + list(ELSEWHERE):
    check(message in documented, 'not in the guide\'s tables: %s' % message)
check({0, 1, 2} <= exit_codes, 'the guide\'s exit codes: %s' % sorted(exit_codes))

for message, (setup, args, code, runner) in CASES.items():
    folder = tempfile.mkdtemp()
    os.chmod(folder, 0o755)
    try:
        if setup:
            setup(folder)
        status, lines = run((runner or []) + [cli] + args, folder)
        own = message.startswith('rpk2kvd-cli: ')
        expected = re.compile(pattern(message) if own else r'rpk2kvd-cli: (.*: )?' + pattern(message))
        where = [i for i, line in enumerate(lines) if expected.fullmatch(line)]
        check(where, '%s: not in what the program wrote:\n  %s' % (message, '\n  '.join(lines)))
        check(status == code and code in exit_codes,
              '%s: exit code %d, expected %d (the guide\'s table has %s)'
              % (message, status, code, sorted(exit_codes)))
        if code == 2 and where:
            check(lines[where[0] + 1:where[0] + 3] == usage_lines,
                  '%s: the usage lines are\n  %s' % (message, '\n  '.join(lines[where[0] + 1:])))
    finally:
        for root, dirs, names in os.walk(folder):
            for name in dirs + names:
                os.chmod(os.path.join(root, name), 0o700)
        shutil.rmtree(folder)

if window:
    for message, (variables, code) in WINDOW_CASES.items():
        env = {k: v for k, v in os.environ.items()
               if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
        env.update(variables)
        status, lines = run([window], tempfile.gettempdir(), env)
        expected = re.compile(r'rpk2kvd: 起動できませんでした: ' + pattern(message))
        check(any(expected.fullmatch(line) for line in lines),
              '%s: not in what the window program wrote:\n  %s' % (message, '\n  '.join(lines)))
        check(status == code, '%s: exit code %d, the guide says %d' % (message, status, code))

for failure in failures:
    print('guide messages: ' + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
