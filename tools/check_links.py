#!/usr/bin/env python3
"""Fails, naming each one, when a relative link of README.md or docs/*.md does
not resolve: the file or folder must exist, and a #fragment must name a
heading of the page it points to (as GitHub makes anchors of headings).
Web links (http:, https:, mailto:) are not followed.

    python3 tools/check_links.py [page.md ...]
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FENCE = re.compile(r"^(```|~~~).*?^\1[ \t]*$", re.S | re.M)
CODE = re.compile(r"`[^`\n]*`")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^#{1,6}[ \t]+(.+?)[ \t#]*$", re.M)


def prose(text):
    """The text without fenced code blocks and code spans, where a [..](..) is no link."""
    return CODE.sub("", FENCE.sub("", text))


def anchors(page):
    """The anchors GitHub gives the headings of a page: lower case, punctuation
    dropped, spaces as hyphens, a repeated heading numbered -1, -2, ..."""
    seen, found = {}, set()
    for heading in HEADING.findall(FENCE.sub("", page.read_text(encoding="utf-8"))):
        text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
        slug = re.sub(r"[^\w\- ]", "", text.replace("`", "").strip().lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def broken(page):
    """(link, why) for every relative link of `page` that does not resolve."""
    for target in LINK.findall(prose(page.read_text(encoding="utf-8"))):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # http:, https:, mailto:
        path, _, fragment = target.partition("#")
        dest = (page.parent / path).resolve() if path else page
        if not dest.exists():
            yield target, "no such file or folder"
        elif fragment and (dest.is_dir() or dest.suffix != ".md"):
            yield target, "a fragment on something other than a page"
        elif fragment and fragment not in anchors(dest):
            yield target, f"no heading #{fragment} in {dest.relative_to(ROOT)}"


def main(args):
    pages = [Path(a).resolve() for a in args] or [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    bad = 0
    for page in pages:
        for target, why in broken(page):
            print(f"{page.relative_to(ROOT)}: ({target}): {why}")
            bad += 1
    if bad:
        print(f"{bad} broken link(s)")
        return 1
    print(f"every relative link of {len(pages)} page(s) resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
