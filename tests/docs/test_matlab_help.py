"""MATLAB's Help browser pages in the build's toolbox folder (RINGTOOLS_MATLAB_HELP_DIR,
the folder of the MEX files and help files; without it, pages written here
into a temporary folder): info.xml names the html folder, helptoc.xml lists
every function of Contents.m once and points at pages that exist, and each
page carries its help text's summary, call and error identifiers, with links
that resolve. MATLAB itself is not run here: whether the Help browser shows
them is checked by hand in MATLAB (`doc ringpath`).
"""
import html
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import helpdocs  # noqa: E402

TITLE, GROUPS, LISTED = helpdocs.functions(os.path.join(ROOT, "toolbox"))
# The functions a folder of built files holds: build_toolbox stays with the sources.
NAMES = [n for n in LISTED if n != "build_toolbox"]


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    given = os.environ.get("RINGTOOLS_MATLAB_HELP_DIR")
    if given:
        return given
    out = str(tmp_path_factory.mktemp("matlab_help"))
    for name in NAMES:  # a folder of built files: the help files without build_toolbox
        shutil.copy(os.path.join(ROOT, "toolbox", name + ".m"), out)
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "helpdocs.py"), "matlab",
                    os.path.join(ROOT, "toolbox"), out], check=True)
    return out


def test_info_xml_names_the_html_folder(folder):
    info = ET.parse(os.path.join(folder, "info.xml")).getroot()
    assert info.tag == "productinfo"
    assert info.findtext("name") == "ringtools" and info.findtext("type") == "toolbox"
    assert os.path.isfile(os.path.join(folder, info.findtext("help_location"), "helptoc.xml"))


def test_helptoc_lists_every_function_once(folder):
    html_dir = os.path.join(folder, "html")
    items = list(ET.parse(os.path.join(html_dir, "helptoc.xml")).getroot().iter("tocitem"))
    assert [i for i in items if not os.path.isfile(os.path.join(html_dir, i.get("target")))] == []
    listed = [i.text.strip() for i in items if i.get("target") not in ("index.html", "getting_started.html")]
    assert listed == NAMES and len(NAMES) >= 4
    assert "build_toolbox" not in listed and not os.path.exists(os.path.join(html_dir, "build_toolbox.html"))


def test_getting_started_has_a_first_call_of_each_function(folder):
    page = html.unescape(open(os.path.join(folder, "html", "getting_started.html"), encoding="utf-8").read())
    for name in NAMES:
        example = [s for s in helpdocs.parse_help(os.path.join(ROOT, "toolbox", name + ".m")).sections
                   if s.heading.startswith("Example")]
        assert example and "\n".join(helpdocs.dedent(example[0].lines)) in page, name
    links = re.findall(r'href="([^"#]+)"', page)
    assert links and [link for link in links if not os.path.isfile(os.path.join(folder, "html", link))] == []


@pytest.mark.parametrize("name", NAMES)
def test_each_page_carries_its_help_text(folder, name):
    page = html.unescape(open(os.path.join(folder, "html", name + ".html"), encoding="utf-8").read())
    help_ = helpdocs.parse_help(os.path.join(ROOT, "toolbox", name + ".m"))
    expected = [help_.summary, help_.call[0].strip()]
    for section in help_.sections:
        if section.heading.startswith("Errors"):
            expected += re.findall(rf"\b{name}:\w+", " ".join(section.lines))
    assert [text for text in expected if text not in page] == []
    links = re.findall(r'href="([^"#]+)"', page)
    assert [link for link in links if not os.path.isfile(os.path.join(folder, "html", link))] == []
