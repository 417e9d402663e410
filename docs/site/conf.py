# The documentation site: tools/docs.sh copies this folder, README.md and
# docs/ into one source folder with the MATLAB/Octave reference pages that
# tools/helpdocs.py writes from the help texts, and builds it with warnings as
# errors. The Python API comes from the docstrings of the checkout's
# python/ringtools (below: without building the extension).
import os
import shutil
import sys
import types
import zlib

from docutils import nodes
from sphinx import addnodes
from sphinx.transforms import SphinxTransform
from sphinx.transforms.post_transforms import SphinxPostTransform
import numpydoc.docscrape_sphinx
from numpydoc.xref import DEFAULT_LINKS, make_xref
from sphinx.errors import ConfigError
from sphinx.util.math import get_node_equation_number

project = "ringtools"
author = "The ringtools developers"
copyright = "the ringtools developers"
root = os.environ["RINGTOOLS_SOURCE_DIR"]
release = version = next(line.split(":", 1)[1].strip()
                         for line in open(os.path.join(root, "package", "DESCRIPTION"))
                         if line.startswith("Version:"))

extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.intersphinx", "numpydoc"]

# Formulas: $...$ and $$...$$ in the Markdown pages (as GitHub reads them
# too), ```math blocks (turned into display math below) and :math: in the
# docstrings, typeset in the browser by Debian's KaTeX (libjs-katex), which
# the site carries in _static/katex: no page asks another server for it.
myst_enable_extensions = ["dollarmath", "amsmath"]
html_math_renderer = "katex"
KATEX = "/usr/share/javascript/katex"

# Links to NumPy's and Dask's documentation for the names the
# Python pages use. Each project's names and pages are in links.tsv, from
# which the build writes a small inventory; where Debian's documentation
# package has the project's full inventory (python-dask-doc), that one is
# read first. Either way nothing is fetched while the site is built.
LINKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "links.tsv")
_BASES = {"numpy": "https://numpy.org/doc/stable/", "dask": "https://docs.dask.org/en/stable/"}
_DEBIAN_INVENTORIES = {"dask": "/usr/share/doc/python-dask-doc/html/objects.inv"}


def _write_inventories(table=LINKS, folder=os.path.join(os.path.dirname(os.path.abspath(__file__)), "_inventories")):
    """links.tsv as one Sphinx inventory (objects.inv) per project in folder; returns their paths."""
    rows = {}
    with open(table, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            project, name, role, uri = line.rstrip("\n").split("\t")
            rows.setdefault(project, []).append((name, role, uri))
    os.makedirs(folder, exist_ok=True)
    paths = {}
    for project, entries in rows.items():
        body = "".join(f"{name} {role} 1 {uri} -\n" for name, role, uri in entries)
        paths[project] = os.path.join(folder, project + ".inv")
        with open(paths[project], "wb") as out:
            out.write(f"# Sphinx inventory version 2\n# Project: {project}\n# Version: stable\n"
                      "# The remainder of this file is compressed using zlib.\n".encode())
            out.write(zlib.compress(body.encode()))
    return paths


intersphinx_mapping = {}
for _project, _path in _write_inventories().items():
    _debian = _DEBIAN_INVENTORIES.get(_project)
    intersphinx_mapping[_project] = (_BASES[_project], ((_debian,) if _debian and os.path.exists(_debian) else ())
                                     + (_path,))
source_suffix = {".md": "markdown"}
exclude_patterns = ["_build", "_inventories"]
html_theme = "furo"
html_title = f"ringtools {release}"
html_static_path = ["_static"]
html_css_files = ["ringtools.css"]  # code and tables scroll instead of being clipped

myst_heading_anchors = 3
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
# The types of parameters and results link the NumPy names of links.tsv and
# the module's own exceptions, and no other word: numpydoc's other default
# links (Python's builtins) stay plain words. (numpydoc_xref_ignore = "all"
# says "no other word", but Sphinx warns that the value is not a set, so the
# reader of the types is handed "all" directly.)
numpydoc_xref_param_type = True
numpydoc.docscrape_sphinx.make_xref = lambda param_type, aliases, ignore: make_xref(param_type, aliases, "all")
numpydoc_xref_aliases = {name: name for name in DEFAULT_LINKS}
numpydoc_xref_aliases.update({
    "ndarray": "numpy.ndarray", "array": "numpy.ndarray", "dtype": "numpy.dtype",
    "array_like": ":term:`numpy:array_like`", "array-like": ":term:`numpy:array_like`",
    **{name: "ringtools." + name for name in ("Error", "ClassError", "SizeError", "InvalidValueError",
                                               "OutOfMemoryError")},
})
autodoc_default_options = {"members": False}


def _ringtools_from_checkout():
    """Import the checkout's python/ringtools with a stand-in for its compiled part.

    The docstrings are Python source; only the calls reach the extension
    (_core), and autodoc never calls them. So the site is built from the
    checkout's own texts, with no build of the extension and no stale copy.
    """
    core = types.ModuleType("ringtools._core")
    core.__doc__ = "stand-in for the compiled extension while the documentation is built"
    sys.modules["ringtools._core"] = core
    sys.path.insert(0, os.path.join(root, "python"))
    import ringtools
    if os.path.dirname(ringtools.__file__) != os.path.join(root, "python", "ringtools"):
        raise RuntimeError(f"ringtools was imported from {ringtools.__file__}, not from the checkout")


_ringtools_from_checkout()


class RepositoryFiles(SphinxPostTransform):
    """A Markdown link to a file of the repository outside the site (a script,
    an example) reads as the link's text and the file's path: the site has no
    copy of it to link to. A link to a path that does not exist is left to
    MyST, which fails the build. (Runs before MyST's own resolver, priority 9.)"""

    default_priority = 8

    def run(self, **kwargs):
        page = os.path.dirname(self.env.doc2path(self.env.docname, base=False))
        for node in list(self.document.findall(addnodes.pending_xref)):
            target = node.get("reftarget", "")
            if node.get("reftype") != "myst" or not target or "://" in target or target.startswith("/"):
                continue
            # the site's README.md and docs/ sit where they sit in the repository
            path = os.path.normpath(os.path.join(root, page, target.split("#")[0]))
            if not path.startswith(root + os.sep) or not os.path.exists(path) or path.endswith(".md"):
                continue
            text, shown = node.astext(), os.path.relpath(path, root)
            inline = nodes.inline()
            if text.strip().rstrip("/") in (shown, target.rstrip("/")):   # examples/ names examples
                inline += nodes.literal(shown, shown)
            else:
                inline += node.children
                inline += [nodes.Text(" ("), nodes.literal(shown, shown), nodes.Text(")")]
            node.replace_self(inline)


NORMALIZE_CSS = "/usr/share/javascript/normalize.css/normalize.css"   # Debian's node-normalize.css


def _self_contained(app, exception):
    """Debian's furo leaves two pieces to a web server's /javascript/ folder and
    to a bundler: furo.css imports /javascript/normalize.css/normalize.css, and
    furo.js imports the scroll-spy script as an ES module, which a page loads as
    a plain script (a script error, and no module loads from file://). The
    site carries its own normalize.css and loads the scroll-spy script (which
    sets window.Gumshoe) before furo.js, so it works from any folder or server.
    The scroll spy also fails (reading .content of undefined) on a page with
    no sections that fits the window: furo.js starts it only where the page
    has a table of contents."""
    if exception is not None or app.builder.format != "html":
        return
    static = os.path.join(app.outdir, "_static")
    css = os.path.join(static, "styles", "furo.css")
    text = open(css, encoding="utf-8").read()
    if "/javascript/normalize.css/normalize.css" in text:
        with open(NORMALIZE_CSS, encoding="utf-8") as f, \
                open(os.path.join(static, "styles", "normalize.css"), "w", encoding="utf-8") as out:
            out.write(f.read())
        with open(css, "w", encoding="utf-8") as out:
            out.write(text.replace("/javascript/normalize.css/normalize.css", "normalize.css"))
    js = os.path.join(static, "scripts", "furo.js")
    lines = open(js, encoding="utf-8").read().splitlines(keepends=True)
    kept = []
    for line in lines:
        if line.startswith('import Gumshoe from "./gumshoe-patched.js"'):
            continue
        kept.append(line)
        if line.startswith("function setupScrollSpy() {"):
            kept.append('  if (document.querySelector(".toc-tree a") === null) return;\n')
    if kept != lines:
        with open(js, "w", encoding="utf-8") as out:
            out.writelines(kept)


class MathFences(SphinxTransform):
    """A ```math block of a Markdown page (GitHub shows it as a formula) is
    display math here too, not code in an unknown language."""

    default_priority = 400

    def apply(self, **kwargs):
        for node in list(self.document.findall(nodes.literal_block)):
            if node.get("language") == "math":
                tex = node.astext()
                node.replace_self(nodes.math_block(tex, tex, docname=self.env.docname, number=None, label=None,
                                                   nowrap=False))


def _visit_math(self, node):
    """Inline math as its TeX in a span that _static/math.js typesets with KaTeX."""
    self.body.append(self.starttag(node, "span", "", CLASS="math notranslate nohighlight math-tex"))
    self.body.append(self.encode(node.astext()) + "</span>")
    raise nodes.SkipNode


def _visit_displaymath(self, node):
    """Display math likewise: several equations (blank lines between them) as one aligned block."""
    self.body.append(self.starttag(node, "div", CLASS="math notranslate nohighlight"))
    if node["number"]:
        self.body.append(f'<span class="eqno">({get_node_equation_number(self, node)})')
        self.add_permalink_ref(node, "Permalink to this equation")
        self.body.append("</span>")
    tex = node.astext()
    if not node["nowrap"]:
        parts = [part for part in tex.split("\n\n") if part.strip()]
        if len(parts) > 1:
            tex = "\\begin{aligned}" + "\\\\".join(parts) + "\\end{aligned}"
    self.body.append(f'<span class="math-tex math-display">{self.encode(tex)}</span></div>\n')
    raise nodes.SkipNode


def _math_assets(app, pagename, templatename, context, doctree):
    """KaTeX and the script that starts it, on the pages that have formulas."""
    if app.builder.format == "html" and app.env.get_domain("math").has_equations(pagename):
        app.add_css_file("katex/katex.min.css")
        app.add_js_file("katex/katex.min.js")
        app.add_js_file("math.js")


def _copy_katex(app, exception):
    """Debian's KaTeX (its fonts resolved from their links) into the site's _static/katex."""
    if exception is None and app.builder.format == "html":
        shutil.copytree(KATEX, os.path.join(app.outdir, "_static", "katex"), dirs_exist_ok=True)


def setup(app):
    app.add_post_transform(RepositoryFiles)
    app.add_js_file("scripts/gumshoe-patched.js", priority=199)   # before furo.js (200)
    app.connect("build-finished", _self_contained)
    if not os.path.isfile(os.path.join(KATEX, "katex.min.js")):
        raise ConfigError(f"{KATEX} is missing: install Debian's libjs-katex (tools/setup.sh)")
    app.add_html_math_renderer("katex", (_visit_math, None), (_visit_displaymath, None))
    app.add_transform(MathFences)
    app.connect("html-page-context", _math_assets)
    app.connect("build-finished", _copy_katex)
