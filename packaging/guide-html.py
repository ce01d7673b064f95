#!/usr/bin/env python3
"""Writes the guide as one HTML page that any browser opens as it is: UTF-8
with its charset declared, the stylesheet inside, the headings linked from
the table of contents.

    guide-html.py guide-ja.md guide-ja.html
"""

import html
import re
import sys
import textwrap

import markdown

STYLE = """
body { font-family: "Yu Gothic UI", "Meiryo", "Noto Sans CJK JP", "VL PGothic", sans-serif;
       max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.7; color: #222; }
h1 { font-size: 1.6em; border-bottom: 2px solid #2060c0; padding-bottom: .2em; }
h2 { font-size: 1.3em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.1em; margin-top: 1.5em; }
code { font-family: "BIZ UDGothic", "MS Gothic", "VL Gothic", monospace; background: #f2f2f2;
       padding: 0 .2em; border-radius: 3px; }
pre { background: #f2f2f2; padding: .6em 1em; overflow-x: auto; line-height: 1.4; }
pre code { padding: 0; background: none; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: .3em .6em; vertical-align: top; text-align: left; }
th { background: #e8eef8; }
"""

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding='utf-8') as f:
    text = f.read()
# The numbered list under the first "## " heading, the contents, names the
# "## N. ..." headings: each entry becomes a link to its heading.
start = text.index('\n## ')
end = text.index('\n## ', start + 1)
contents = re.sub(r'^(\d+)\. (.+)$', lambda m: '%s. [%s](#s%s)' % (m[1], m[2], m[1]),
                  text[start:end], flags=re.M)
text = text[:start] + contents + text[end:]
text = re.sub(r'^## (\d+)\. (.+)$', lambda m: '## %s. %s {#s%s}' % (m[1], m[2], m[1]), text,
              flags=re.M)
# A list item right after a line of text starts a new item, as CommonMark
# has it; Python-Markdown wants a blank line before it.
item = re.compile(r'^ *(?:- |\d+\. )')
lines = text.split('\n')
text = '\n'.join(
    ('\n' if i and item.match(line) and lines[i - 1].strip() and not item.match(lines[i - 1])
     else '') + line for i, line in enumerate(lines))
body = markdown.markdown(text, extensions=['tables', 'attr_list'],
                     output_format='html', tab_length=2)
# Two spaces make an indent here, so code blocks keep two of their four.
body = re.sub(r'<pre><code>(.*?)</code></pre>',
              lambda m: '<pre><code>%s</code></pre>' % textwrap.dedent(m[1]), body, flags=re.S)
title = re.search(r'<h1>(.*?)</h1>', body)
title = title[1] if title else html.escape(source)
page = """<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%s</title>
<style>%s</style>
</head>
<body>
%s
</body>
</html>
""" % (re.sub(r'<[^>]+>', '', title), STYLE, body)
with open(target, 'w', encoding='utf-8', newline='\n') as f:
    f.write(page)
