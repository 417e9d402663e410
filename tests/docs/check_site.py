#!/usr/bin/python3
"""Checks the built documentation site (tools/docs.sh) as a reader meets it:

    check_site.py <html folder> <screenshot folder> [chromium]

1. Every page's internal links, anchors, scripts, style sheets and images
   point at files of the site (an anchor at an id of its page), every image is
   an image file, and nothing is loaded from elsewhere.
2. Headless Chromium opens the home page and every other page (each function
   page of the MATLAB/Octave and Python references among them) from a local
   server: a page fails when it shows no
   heading, when a script reports an error on the console, when any file it
   asks for (an image, a script, a style sheet, a font) is not served, or
   when it asks any other server for anything (Chromium's network log, with
   every other host unreachable).
3. Formulas: on every page each formula is typeset (KaTeX's markup inside
   it), no TeX source is left as text (a "$" outside code), and the pages
   that must have formulas have them.
4. Links to NumPy's and Dask's documentation: the Python pages link the
   names they use (LINKS below) to those projects' pages.
5. Screenshots of the home page, of one function page of each reference and
   of pages with formulas go to the screenshot folder (for a person to look
   at; not part of the check).
"""
import functools
import html.parser
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

IMAGE_MAGIC = (b"\x89PNG\r\n\x1a\n", b"\xff\xd8\xff", b"GIF8", b"<svg", b"<?xml")

# Pages whose formulas must be there (the model's equations, a docstring's).
FORMULA_PAGES = ("docs/model.html", "docs/conventions.html", "README.html", "python/focbisect.html")

NUMPY, DASK = "https://numpy.org/doc/stable/", "https://docs.dask.org/en/stable/"
# Each Python page links these names of NumPy and Dask to their pages (from
# the types of parameters and results, See Also sections and the prose).
LINKS = {
    "python/index.html": [NUMPY + "reference/maskedarray.baseclass.html#numpy.ma.MaskedArray",
                          NUMPY + "reference/generated/numpy.dtype.html#numpy.dtype"],
    "python/ringpath.html": [NUMPY + "glossary.html#term-array_like",
                             NUMPY + "reference/generated/numpy.ndarray.html#numpy.ndarray"],
    "python/gridbracket.html": [NUMPY + "reference/generated/numpy.searchsorted.html#numpy.searchsorted",
                                NUMPY + "reference/generated/numpy.interp.html#numpy.interp",
                                NUMPY + "reference/generated/numpy.ndarray.html#numpy.ndarray"],
    "python/dask.html": [DASK + "generated/dask.array.Array.html#dask.array.Array",
                         DASK + "api.html#dask.compute",
                         DASK + "generated/dask.array.Array.rechunk.html#dask.array.Array.rechunk",
                         DASK + "generated/dask.array.from_array.html#dask.array.from_array",
                         DASK + "generated/dask.array.map_blocks.html#dask.array.map_blocks"],
}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.refs = []        # (tag, attribute, value)
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("id", "name"):
            if attrs.get(key) and (key == "id" or tag == "a"):
                self.ids.add(attrs[key])
        for key in ("href", "src"):
            if attrs.get(key) is not None and not (tag == "link" and attrs.get("rel") in ("canonical",)):
                self.refs.append((tag, key, attrs[key]))


def parse(path):
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    return page


def link_problems(pages, site):
    """The NumPy and Dask links that a Python page lacks."""
    problems = []
    for name, urls in LINKS.items():
        page = pages.get(os.path.join(site, name))
        if page is None:
            problems.append(f"{name}: no such page")
            continue
        there = {value for tag, key, value in page.refs if tag == "a" and key == "href"}
        problems += [f"{name}: no link to {url}" for url in urls if url not in there]
    return problems


class Rendered(html.parser.HTMLParser):
    """Of the DOM Chromium rendered: the formulas (each .math-tex element) and
    whether KaTeX typeset each, and the text outside code and formulas."""

    VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}

    def __init__(self):
        super().__init__()
        self.stack = []          # (tag, is a formula, is code or a formula)
        self.formulas = []       # [typeset?] per formula, in page order
        self.text = []

    def handle_starttag(self, tag, attrs):
        if tag in self.VOID:
            return
        classes = (dict(attrs).get("class") or "").split()
        formula = "math-tex" in classes
        if formula:
            self.formulas.append(False)
        elif "katex" in classes and any(f for _, f, _ in self.stack):
            self.formulas[-1] = True
        hidden = formula or tag in ("pre", "code", "script", "style", "annotation", "textarea")
        self.stack.append((tag, formula, hidden or (bool(self.stack) and self.stack[-1][2])))

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        while self.stack:
            if self.stack.pop()[0] == tag:
                break

    def handle_data(self, data):
        if not (self.stack and self.stack[-1][2]):
            self.text.append(data)


def math_problems(name, dom):
    """What is wrong with the formulas of page name, rendered as dom."""
    page = Rendered()
    page.feed(dom)
    problems = []
    if page.formulas.count(False):
        problems.append(f"{page.formulas.count(False)} of {len(page.formulas)} formulas not typeset")
    if name in FORMULA_PAGES and not page.formulas:
        problems.append("no formulas (the model's equations belong there)")
    text = " ".join(page.text)
    for m in re.finditer(r"\$", text):
        problems.append(f"TeX source left as text: {text[max(0, m.start() - 40):m.end() + 40]!r}")
        break
    return problems


def static_problems(site):
    pages = {}
    for folder, _, files in os.walk(site):
        for f in files:
            if f.endswith(".html"):
                pages[os.path.join(folder, f)] = parse(os.path.join(folder, f))
    problems = []
    for path, page in sorted(pages.items()):
        where = os.path.relpath(path, site)
        for tag, key, value in page.refs:
            url = urllib.parse.urlsplit(value)
            if url.scheme in ("http", "https") or value.startswith("//"):
                if not (tag == "a" and key == "href"):
                    problems.append(f"{where}: <{tag} {key}={value!r}> is loaded from elsewhere")
                continue
            if url.scheme or value.startswith("#") and not url.fragment:
                continue      # mailto:, javascript:, data:, or a bare "#"
            target = path if not url.path else os.path.normpath(
                os.path.join(os.path.dirname(path), urllib.parse.unquote(url.path)))
            if os.path.isdir(target):
                target = os.path.join(target, "index.html")
            if not target.startswith(os.path.abspath(site)) or not os.path.isfile(target):
                problems.append(f"{where}: <{tag} {key}={value!r}>: no such file in the site")
                continue
            if tag == "img":
                with open(target, "rb") as f:
                    head = f.read(16)
                if not head.startswith(IMAGE_MAGIC):
                    problems.append(f"{where}: <img src={value!r}> is not an image file")
            if url.fragment and target in pages and urllib.parse.unquote(url.fragment) not in pages[target].ids:
                problems.append(f"{where}: <{tag} {key}={value!r}>: no id {url.fragment!r} on that page")
    return pages, problems


class Server(http.server.ThreadingHTTPServer):
    def __init__(self, site):
        self.requests = []
        self.lock = threading.Lock()
        handler = functools.partial(Handler, directory=site)
        super().__init__(("127.0.0.1", 0), handler)


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code="-", size="-"):
        with self.server.lock:
            self.server.requests.append((self.path, int(code) if str(code).isdigit() else 0))

    def log_message(self, *args):
        pass


def chromium_command(chromium, profile, extra):
    # Every host but the local server is unreachable, and the network log
    # (net.json in the profile) shows what a page asked for all the same.
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-extensions", "--no-default-browser-check", f"--user-data-dir={profile}",
               "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
               f"--log-net-log={os.path.join(profile, 'net.json')}",
               "--enable-logging=stderr", "--v=0", "--window-size=1280,1400", "--virtual-time-budget=5000"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")   # Chromium refuses to run as root with its sandbox
    return command + extra


# Chromium's log lines for what a page writes to the console (with --v=0, at
# every level): a page of the site writes nothing there.
CONSOLE = re.compile(r":CONSOLE[(:]\d+\)?\] (.*)")


def requests_elsewhere(netlog, origin):
    """The URLs of other servers that a page of origin asked for, from Chromium's network log
    (the browser's own requests have no such initiator)."""
    try:
        with open(netlog, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return ["no network log"]
    try:
        log = json.loads(text)
    except ValueError:   # a log cut short at exit: close its list of events
        log = json.loads(text.rstrip().rstrip(",") + "]}")
    start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    asked = []
    for event in log.get("events", []):
        params = event.get("params", {})
        if event.get("type") == start and params.get("initiator") == origin:
            url = params.get("url", "")
            if not url.startswith(origin + "/") and url not in asked:
                asked.append(url)
    return asked


def open_in_chromium(chromium, server, url, extra=()):
    """The DOM Chromium renders for url, and the console errors, failed requests and requests
    to other servers it had."""
    with server.lock:
        server.requests.clear()
    origin = "{0.scheme}://{0.netloc}".format(urllib.parse.urlsplit(url))
    with tempfile.TemporaryDirectory() as profile:
        run = subprocess.run(chromium_command(chromium, profile, list(extra) + ["--dump-dom", url]),
                             capture_output=True, text=True, timeout=120)
        elsewhere = requests_elsewhere(os.path.join(profile, "net.json"), origin)
    errors = [f"asked another server for {u}" for u in elsewhere]
    for line in run.stderr.splitlines():
        m = CONSOLE.search(line)
        if m:
            errors.append("console: " + m.group(1).strip())
    if run.returncode != 0:
        errors.append(f"chromium exited with {run.returncode}: {run.stderr.strip()[-500:]}")
    with server.lock:
        # (the browser asks for /favicon.ico of its own accord; the site has none)
        failed = [f"{path} answered {code}" for path, code in server.requests if code >= 400 and path != "/favicon.ico"]
    return run.stdout, errors + failed


def check_in_chromium(site, pages, chromium, shots):
    server = Server(site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    problems = []
    # the home page first, then every other page (the guide with its figures,
    # both references, the index and the search page)
    names = ["index.html"] + sorted(os.path.relpath(p, site) for p in pages
                                    if os.path.relpath(p, site) != "index.html")
    try:
        for name in names:
            dom, errors = open_in_chromium(chromium, server, base + name)
            errors += math_problems(name, dom)
            problems += [f"{name}: {e}" for e in errors]
            # (the search page is a form and its results: no heading of its own)
            if name != "search.html" and not re.search(r"<h1[^>]*>.*?\S.*?</h1>", dom, re.S):
                problems.append(f"{name}: Chromium rendered no heading")
            # every image of the page was asked for and served
            wanted = {urllib.parse.urljoin("/" + name, v) for t, k, v in pages[os.path.join(site, name)].refs
                      if t == "img"}
            served = {urllib.parse.unquote(p) for p, c in server.requests if c == 200}
            problems += [f"{name}: image {w} was not loaded" for w in sorted(wanted - served)]
            print(f"chromium: {name}: {'ok' if not errors else 'FAILED'}")
        os.makedirs(shots, exist_ok=True)
        for name in ("index.html", "python/ringpath.html", "matlab/ringpath.html", "docs/model.html",
                     "python/focbisect.html", "docs/examples-python.html"):
            png = os.path.join(shots, name.replace("/", "_").replace(".html", ".png"))
            open_in_chromium(chromium, server, base + name, [f"--screenshot={png}"])
            if not os.path.isfile(png):
                problems.append(f"{name}: no screenshot")
            else:
                print(f"screenshot: {png}")
    finally:
        server.shutdown()
    return problems


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    site, shots = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    chromium = argv[3] if len(argv) == 4 else shutil.which("chromium")
    if not os.path.isfile(os.path.join(site, "index.html")):
        sys.exit(f"{site}/index.html is missing: run tools/docs.sh first")
    pages, problems = static_problems(site)
    problems += link_problems(pages, site)
    print(f"links: {len(pages)} pages, {sum(len(p.refs) for p in pages.values())} references")
    if not chromium:
        problems.append("chromium not found: install Debian's chromium (tools/setup.sh)")
    else:
        problems += check_in_chromium(site, pages, chromium, shots)
    for p in problems:
        print("FAIL", p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main(sys.argv)
