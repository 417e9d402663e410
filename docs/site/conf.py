# The documentation site: tools/docs.sh copies this folder, README.md and
# docs/ into one source folder with the MATLAB/Octave reference pages that
# tools/helpdocs.py writes from the help texts, and builds it with warnings as
# errors. The Python API comes from the docstrings of the checkout's
# python/ringtools (below: without building the extension).
import os
import sys
import types

from docutils import nodes
from sphinx import addnodes
from sphinx.transforms.post_transforms import SphinxPostTransform

project = "ringtools"
author = "The ringtools developers"
copyright = "the ringtools developers"
root = os.environ["RINGTOOLS_SOURCE_DIR"]
release = version = next(line.split(":", 1)[1].strip()
                         for line in open(os.path.join(root, "package", "DESCRIPTION"))
                         if line.startswith("Version:"))

extensions = ["myst_parser", "sphinx.ext.autodoc", "numpydoc"]

# Links to NumPy's and Dask's documentation, from their inventories where a
# copy is on this machine (Debian's documentation packages); without one the
# names stay plain text. The site never asks another server for anything.
_INVENTORIES = {
    "numpy": ("https://numpy.org/doc/stable/", ["/usr/share/doc/python-numpy-doc/html/objects.inv",
                                                "/usr/share/doc/python3-numpy-doc/html/objects.inv"]),
    "dask": ("https://docs.dask.org/en/stable/", ["/usr/share/doc/python-dask-doc/html/objects.inv",
                                                  "/usr/share/doc/python3-dask-doc/html/objects.inv"]),
}
intersphinx_mapping = {name: (url, next(p for p in paths if os.path.exists(p)))
                       for name, (url, paths) in _INVENTORIES.items() if any(os.path.exists(p) for p in paths)}
if intersphinx_mapping:
    extensions.append("sphinx.ext.intersphinx")
source_suffix = {".md": "markdown"}
exclude_patterns = ["_build"]
html_theme = "furo"
html_title = f"ringtools {release}"
html_static_path = ["_static"]
html_css_files = ["ringtools.css"]  # code and tables scroll instead of being clipped

myst_heading_anchors = 3
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False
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
            if text.strip() == shown or text.strip() == target:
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


def setup(app):
    app.add_post_transform(RepositoryFiles)
    app.add_js_file("scripts/gumshoe-patched.js", priority=199)   # before furo.js (200)
    app.connect("build-finished", _self_contained)
