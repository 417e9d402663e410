#!/usr/bin/python3
"""The toolbox's help texts (toolbox/<name>.m) as pages: one reader of the
help comment, two writers.

    helpdocs.py matlab <toolbox folder> <out folder>
        MATLAB's Help browser files: <out>/info.xml, <out>/html/helptoc.xml,
        <out>/html/index.html (from Contents.m), <out>/html/getting_started.html
        and <out>/html/<name>.html for every function Contents.m lists whose
        help file <out> holds too (the functions shipped there: never
        build_toolbox, which stays with the sources).
    helpdocs.py texinfo <toolbox folder> <out folder>
        <out>/doc.texi, which makeinfo turns into the Octave package's
        doc.info: a node and an index entry for every function the folder
        holds, with its help text, so that `doc ringpath` in Octave opens it.
    helpdocs.py site <toolbox folder> <out folder>
        The MATLAB/Octave reference pages of the documentation site, as MyST
        Markdown: <out>/index.md and <out>/<name>.md.

A help text is read as `help name` prints it: a title line "NAME  summary",
the call, paragraphs at the body's indent, and sections (a line at the body's
indent followed by lines indented further, such as "Inputs" or "Errors"),
whose text is kept as it is written, line for line.
"""
import html
import os
import re
import sys
from dataclasses import dataclass, field


@dataclass
class Section:
    heading: str          # "" for a paragraph of the body
    lines: list           # the text, dedented to the section's own indent


@dataclass
class Help:
    name: str
    summary: str
    call: list            # the call lines (often one)
    sections: list = field(default_factory=list)
    see_also: list = field(default_factory=list)


def comment_block(path):
    """The first block of % lines of an m-file (after a function line, if the file starts with one)."""
    lines = open(path, encoding="utf-8").read().splitlines()
    i = 0
    while i < len(lines) and not lines[i].lstrip().startswith("%"):
        i += 1
    block = []
    while i < len(lines) and lines[i].lstrip().startswith("%"):
        block.append(lines[i].lstrip()[1:].rstrip())
        i += 1
    return block


def indent(line):
    return len(line) - len(line.lstrip())


def dedent(lines):
    width = min((indent(l) for l in lines if l.strip()), default=0)
    return [l[width:] for l in lines]


def trim(lines):
    while lines and not lines[0].strip():
        lines = lines[1:]
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return lines


def parse_help(path):
    name = os.path.splitext(os.path.basename(path))[0]
    block = comment_block(path)
    title = re.match(r"\s*([A-Z_0-9]+)\s+(.*)", block[0])
    if not title or title.group(1).lower() != name:
        raise ValueError(f"{path}: the help text must start with '{name.upper()}  summary'")
    body = block[1:]
    base = min(indent(l) for l in body if l.strip())
    paragraphs = []        # runs of non-blank lines
    run = []
    for line in body + [""]:
        if line.strip():
            run.append(line[base:])
        elif run:
            paragraphs.append(run)
            run = []
    help_ = Help(name, title.group(2).strip(), paragraphs[0])
    rest = body[body.index(next(l for l in body if l.strip())) + len(paragraphs[0]):]
    rest = [l[base:] if l.strip() else "" for l in rest]
    current, blank, see = None, False, None
    for i, line in enumerate(rest):
        if not line.strip():
            blank = True
            continue
        following = rest[i + 1] if i + 1 < len(rest) else ""
        if indent(line) == 0 and line.startswith("See also"):
            see = line[len("See also"):]
            current = None
        elif see is not None and indent(line) == 0 and not blank:
            see += " " + line
        elif indent(line) == 0 and following.strip() and indent(following) > 0:
            current = Section(line.strip(), [])
            help_.sections.append(current)
        elif indent(line) == 0:
            if current is None or current.heading or blank or current.lines[-1] != current.lines[-1].lstrip():
                current = Section("", [])
                help_.sections.append(current)
            current.lines.append(line)
        elif current is not None and current.heading:
            current.lines += [""] * blank + [line]
        else:
            # lines set off under prose: a formula or a block of code
            if current is None or current.heading or blank or current.lines[-1] == current.lines[-1].lstrip():
                current = Section("", [])
                help_.sections.append(current)
            current.lines.append(line)
        blank = False
    for s in help_.sections:
        if s.heading or s.lines[0] != s.lines[0].lstrip():
            s.lines = dedent(s.lines)
    if see is not None:
        help_.see_also = [w.strip() for w in see.strip(" .").split(",") if w.strip()]
    return help_


def parse_contents(path):
    """Contents.m as (heading, [(name, summary), ...]) groups, and its title line."""
    block = comment_block(path)
    title = block[0].strip()
    groups = []
    for line in block[1:]:
        entry = re.match(r"\s+(\w+)\s+-\s+(.*)", line)
        if entry:
            groups[-1][1].append((entry.group(1), entry.group(2).strip()))
        elif line.strip() and not line.strip().startswith("Version"):
            groups.append((line.strip(), []))
    return title, [g for g in groups if g[1]]


def functions(toolbox):
    """The functions Contents.m lists whose help file is in the folder, in its order."""
    title, groups = parse_contents(os.path.join(toolbox, "Contents.m"))
    names = [n for _, entries in groups for n, _ in entries]
    return title, groups, [n for n in names if os.path.exists(os.path.join(toolbox, n + ".m"))]


# ---------------------------------------------------------------- MATLAB Help browser

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
body {{ font-family: Arial, Helvetica, sans-serif; max-width: 60em; margin: 1em 2em; }}
h1 {{ font-size: 1.6em; border-bottom: 1px solid #ccc; }}
h2 {{ font-size: 1.15em; margin-top: 1.4em; }}
pre {{ background: #f6f6f6; padding: 0.5em 0.8em; overflow-x: auto; }}
.summary {{ font-size: 1.1em; color: #333; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


def html_page(h, known):
    out = [f"<h1>{h.name}</h1>", f'<p class="summary">{html.escape(h.summary)}</p>',
           "<h2>Syntax</h2>", "<pre>" + html.escape("\n".join(dedent(h.call))) + "</pre>"]
    for s in h.sections:
        if s.heading:
            out.append(f"<h2>{html.escape(s.heading)}</h2>")
            out.append("<pre>" + html.escape("\n".join(s.lines)) + "</pre>")
        elif all(l == l.lstrip() for l in s.lines if l.strip()):
            out.append("<p>" + html.escape(" ".join(l.strip() for l in s.lines)) + "</p>")
        else:
            out.append("<pre>" + html.escape("\n".join(s.lines)) + "</pre>")
    if h.see_also:
        links = [f'<a href="{n.lower()}.html">{n.lower()}</a>' if n.lower() in known else html.escape(n.lower())
                 for n in h.see_also]
        out.append("<h2>See also</h2>")
        out.append("<p>" + ", ".join(links) + "</p>")
    return PAGE.format(title=html.escape(f"{h.name} - {h.summary}"), body="\n".join(out))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def first_line(path):
    """The H1 line of an m-file, less its name: "Splitting a large sample ..."."""
    block = comment_block(path)
    words = block[0].split(None, 1) if block else []
    return words[1].strip() if len(words) > 1 else ""


def getting_started(name, summary, helps, out):
    """The getting-started page: checking the installation, a first call of
    each function (its help's Example), the examples the folder holds."""
    body = [f"<h1>Getting started with {name}</h1>", f'<p class="summary">{html.escape(summary)}</p>']
    if os.path.exists(os.path.join(out, "ringtools_selftest.m")):
        body += ["<h2>Check the installation</h2>",
                 "<p>Runs the checks this release was tested with on the MEX files "
                 "found on the path and prints a verdict:</p>",
                 "<pre>ringtools_selftest</pre>"]
    body.append("<h2>A first call of each function</h2>")
    for n, h in helps.items():
        example = [s for s in h.sections if s.heading.startswith("Example")]
        body.append(f'<h3><a href="{n}.html">{n}</a>: {html.escape(h.summary)}</h3>')
        if example:
            body.append("<pre>" + html.escape("\n".join(dedent(example[0].lines))) + "</pre>")
    folder = os.path.join(out, "examples")
    if os.path.isdir(folder):
        body += ["<h2>Examples</h2>",
                 "<p>In the examples folder; run one with <code>addpath(fullfile(fileparts(which('ringpath')), "
                 "'examples'))</code> and its name. Each writes its figure to a PNG file in the current "
                 "folder and leaves the session as it found it.</p>", "<table>"]
        for f in sorted(os.listdir(folder)):
            if f.endswith(".m") and first_line(os.path.join(folder, f)):
                body.append(f"<tr><td><code>{html.escape(f[:-2])}</code></td>"
                            f"<td>{html.escape(first_line(os.path.join(folder, f)))}</td></tr>")
        body.append("</table>")
    write(os.path.join(out, "html", "getting_started.html"),
          PAGE.format(title=html.escape(f"Getting started with {name}"), body="\n".join(body)))


def matlab(toolbox, out):
    title, groups, names = functions(toolbox)
    same = os.path.abspath(toolbox) == os.path.abspath(out)
    names = [n for n in names if same or os.path.exists(os.path.join(out, n + ".m"))]
    name = title.split()[0].lower()
    summary = title[len(title.split()[0]):].strip()
    helps = {n: parse_help(os.path.join(toolbox, n + ".m")) for n in names}
    for n, h in helps.items():
        write(os.path.join(out, "html", n + ".html"), html_page(h, helps))
    getting_started(name, summary, helps, out)
    index = [f"<h1>{name}</h1>", f'<p class="summary">{html.escape(summary)}</p>',
             '<p><a href="getting_started.html">Getting started</a></p>']
    for heading, entries in groups:
        index.append(f"<h2>{html.escape(heading)}</h2>")
        index.append("<table>")
        for n, s in entries:
            if n in helps:
                index.append(f'<tr><td><a href="{n}.html">{n}</a></td><td>{html.escape(s)}</td></tr>')
        index.append("</table>")
    write(os.path.join(out, "html", "index.html"), PAGE.format(title=html.escape(title), body="\n".join(index)))
    toc = ['<?xml version="1.0" encoding="utf-8"?>', '<toc version="2.0">',
           f'<tocitem target="index.html">{name}',
           '  <tocitem target="getting_started.html">Getting started</tocitem>']
    for heading, entries in groups:
        toc.append(f'  <tocitem target="index.html">{html.escape(heading)}')
        for n, _ in entries:
            if n in helps:
                toc.append(f'    <tocitem target="{n}.html">{n}</tocitem>')
        toc.append("  </tocitem>")
    toc += ["</tocitem>", "</toc>", ""]
    write(os.path.join(out, "html", "helptoc.xml"), "\n".join(toc))
    write(os.path.join(out, "info.xml"), "\n".join([
        '<?xml version="1.0" encoding="utf-8"?>',
        '<productinfo xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"',
        '             xsi:noNamespaceSchemaLocation="optional">',
        '  <?xml-stylesheet type="text/xsl" href="optional"?>',
        '  <matlabrelease>R2021a</matlabrelease>',
        f'  <name>{name}</name>',
        '  <type>toolbox</type>',
        '  <icon></icon>',
        '  <help_location>html</help_location>',
        '</productinfo>', '']))
    return sorted(helps)


# ---------------------------------------------------------------- Octave's doc (Texinfo)

def texi_escape(text):
    return text.replace("@", "@@").replace("{", "@{").replace("}", "@}")


def texinfo(toolbox, out):
    """doc.texi: Top, a node per function (its help text as help prints it), the index."""
    title, groups, names = functions(toolbox)
    names = [n for n in names if n != "build_toolbox"]
    name = title.split()[0].lower()
    summary = title[len(title.split()[0]):].strip()
    helps = {n: parse_help(os.path.join(toolbox, n + ".m")) for n in names}
    lines = ["\\input texinfo", f"@setfilename doc.info", f"@settitle {name}", "",
             "@node Top", f"@top {name}", "", texi_escape(summary), "",
             "@code{doc @var{name}} opens a function's page; @code{help @var{name}} prints the same text.", "",
             "@menu"]
    lines += [f"* {n}::  {texi_escape(h.summary)}" for n, h in helps.items()]
    lines += ["* Index::", "@end menu", ""]
    for n, h in helps.items():
        text = comment_block(os.path.join(toolbox, n + ".m"))
        lines += [f"@node {n}", f"@chapter {n}", f"@findex {n}", "", texi_escape(h.summary), "", "@example"]
        lines += [texi_escape(l) for l in dedent(text[1:])]
        lines += ["@end example", ""]
    lines += ["@node Index", "@unnumbered Index", "", "@printindex fn", "", "@bye", ""]
    write(os.path.join(out, "doc.texi"), "\n".join(lines))
    return sorted(helps)


# ---------------------------------------------------------------- the site (MyST Markdown)

def md_escape(text):
    return re.sub(r"([\\`*_{}\[\]<>()#+!|~$^])", r"\\\1", text)


def fence(lines, lang="text"):
    body = "\n".join(lines)
    ticks = "```"
    while ticks in body:
        ticks += "`"
    return f"{ticks}{lang}\n{body}\n{ticks}"


def md_page(h, known):
    out = [f"# {h.name}", "", f"*{md_escape(h.summary)}*", "", fence(dedent(h.call), "matlab"), ""]
    for s in h.sections:
        if s.heading:
            lang = "matlab" if s.heading.startswith("Example") else "text"
            out += [f"## {md_escape(s.heading)}", "", fence(s.lines, lang), ""]
        elif all(l == l.lstrip() for l in s.lines if l.strip()):
            out += [md_escape(" ".join(l.strip() for l in s.lines)), ""]
        else:
            out += [fence(s.lines), ""]
    if h.see_also:
        links = [f"[{n.lower()}]({n.lower()}.md)" if n.lower() in known else f"`{n.lower()}`"
                 for n in h.see_also]
        out += ["## See also", "", ", ".join(links), ""]
    out += ["In MATLAB and Octave: `help " + h.name + "` prints this text; in the Python module the same "
            f"function is [`ringtools.{h.name}`](../python/{h.name}.md)." if h.name in PYTHON_FUNCTIONS else "", ""]
    return "\n".join(out)


PYTHON_FUNCTIONS = ("ringpath", "ringsmooth", "focbisect", "gridbracket")


def site(toolbox, out):
    title, groups, names = functions(toolbox)
    helps = {n: parse_help(os.path.join(toolbox, n + ".m")) for n in names}
    for n, h in helps.items():
        write(os.path.join(out, n + ".md"), md_page(h, helps))
    index = ["# MATLAB and Octave reference", "",
             "Each page is the function's help text, as `help name` prints it in MATLAB or Octave "
             "(indices 1-based, profiles are columns of `Y`).", ""]
    for heading, entries in groups:
        index += [f"## {md_escape(heading)}", "", "| function | |", "|---|---|"]
        index += [f"| [{n}]({n}.md) | {md_escape(s)} |" for n, s in entries if n in helps]
        index.append("")
    index += ["```{toctree}", ":hidden:", ""] + list(helps) + ["```", ""]
    write(os.path.join(out, "index.md"), "\n".join(index))
    return sorted(helps)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("matlab", "site", "texinfo"):
        sys.exit(__doc__)
    written = {"matlab": matlab, "site": site, "texinfo": texinfo}[argv[1]](argv[2], argv[3])
    print(f"{argv[1]}: {len(written)} function pages in {argv[3]}")


if __name__ == "__main__":
    main(sys.argv)
