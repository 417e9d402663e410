"""The help text (toolbox/<name>.m) and the Python docstring of each function
state the same reference facts: every row of facts.tsv, in each host's own
words, must be in both texts. A number, an identifier, a call form or an
index range changed in one text and not in the other (or in the table) fails
here, naming the function and the fact.

The texts are read as sources (the help comment, the docstring through ast),
so neither a build nor an import of the module is needed.
"""
import ast
import os
import re
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import helpdocs  # noqa: E402  (the reader of the help texts the site and Help browser pages use)

FUNCTIONS = ("ringpath", "ringsmooth", "focbisect", "gridbracket")


def load_facts(path=os.path.join(ROOT, "tests", "docs", "facts.tsv")):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            assert len(fields) == 4, f"facts.tsv:{number}: expected 4 tab-separated fields, got {fields}"
            rows.append(tuple(fields))
    return rows


def flat(text):
    return re.sub(r"\s+", " ", text).strip()


def help_text(name):
    return flat("\n".join(helpdocs.comment_block(os.path.join(ROOT, "toolbox", name + ".m"))))


def docstrings(path=os.path.join(ROOT, "python", "ringtools", "__init__.py")):
    tree = ast.parse(open(path, encoding="utf-8").read())
    return {node.name: flat(ast.get_docstring(node).replace("``", ""))
            for node in tree.body if isinstance(node, ast.FunctionDef) and ast.get_docstring(node)}


def states(text, cell):
    """Whether text contains cell as a whole: ringpath:size is not in ringpath:sizes, 1e-6 not in 1e-60."""
    cell = flat(cell)
    pattern = re.escape(cell)
    if re.match(r"\w", cell):
        pattern = r"(?<![\w.])" + pattern
    if re.search(r"\w$", cell):
        pattern += r"(?!\w)"
    return re.search(pattern, text) is not None


def missing(facts, name, help_, doc):
    """The facts of one function that one of its two texts does not state."""
    out = []
    for function, fact, in_help, in_doc in facts:
        if function != name:
            continue
        for host, cell, text in (("help text", in_help, help_), ("docstring", in_doc, doc)):
            if cell != "-" and not states(text, cell):
                out.append(f"{name}: {fact}: the {host} does not say {cell!r}")
    return out


FACTS = load_facts()
DOCS = docstrings()


@pytest.mark.parametrize("name", FUNCTIONS)
def test_help_and_docstring_state_the_same_facts(name):
    assert name in DOCS, f"ringtools.{name} has no docstring"
    assert missing(FACTS, name, help_text(name), DOCS[name]) == []


def test_every_function_has_facts():
    assert sorted({row[0] for row in FACTS}) == sorted(FUNCTIONS)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_every_refusal_is_in_the_help_and_the_table(name):
    """Each identifier the MEX file refuses with (tests/<name>/refusals.tsv) is
    listed in the help text's errors, and is a fact of the table."""
    with open(os.path.join(ROOT, "tests", name, "refusals.tsv"), encoding="utf-8") as f:
        identifiers = {line.split("\t")[2] for line in f if not line.startswith("#") and line.count("\t") >= 3}
    assert identifiers, f"tests/{name}/refusals.tsv lists no refusal"
    help_ = helpdocs.parse_help(os.path.join(ROOT, "toolbox", name + ".m"))
    errors = " ".join(" ".join(s.lines) for s in help_.sections if s.heading.startswith("Errors"))
    tabled = {row[2] for row in FACTS if row[0] == name}
    assert sorted(i for i in identifiers if not states(errors, i)) == []
    assert sorted(identifiers - tabled) == []


# A fact changed in one text only: the check names that fact, in that text.
CHANGED = [("ringpath", "an accepted pass ends below", "help text"),
           ("ringsmooth", "consumption is recomputed every", "docstring"),
           ("focbisect", "states run over", "docstring"),
           ("gridbracket", "error: grid too short", "help text")]


@pytest.mark.parametrize("name,fact,host", CHANGED)
def test_a_fact_changed_in_one_text_is_named(name, fact, host):
    row = next(r for r in FACTS if r[0] == name and r[1] == fact)
    help_, doc = help_text(name), DOCS[name]
    changed = re.sub(r"\d+|[a-z]+:[a-zA-Z]+", lambda m: m.group(0) + "7", flat(row[2] if host == "help text" else row[3]))
    if host == "help text":
        help_ = help_.replace(flat(row[2]), changed)
    else:
        doc = doc.replace(flat(row[3]), changed)
    assert missing(FACTS, name, help_, doc) == [
        f"{name}: {fact}: the {host} does not say {row[2] if host == 'help text' else row[3]!r}"]
