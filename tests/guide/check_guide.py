#!/usr/bin/env python3
"""check_guide.py GUIDE_DIR SOURCE_DIR: the operator's guide as a reader meets it.

Every page is well-formed (each element closed, in order), links the one stylesheet, fits a
phone's width (viewport), has the navigation bar back to the index and is reachable from the
index; every link and picture resolves (files and #anchors); every page a program's Help menu
opens exists, with the anchor it jumps to; and every picture the README shows exists. Prints
one line per fault.
"""
import html.parser
import os
import re
import sys
from urllib.parse import unquote, urlsplit

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
STYLESHEET = "guide.css"


class Page(html.parser.HTMLParser):
    def __init__(self, name):
        super().__init__(convert_charrefs=True)
        self.name = name
        self.stack = []
        self.faults = []
        self.ids = set()
        self.links = []  # (attribute, target, line)
        self.stylesheets = []
        self.styles = 0
        self.nav_index = False
        self.in_nav = False
        self.viewport = False

    def where(self):
        return f"{self.name}:{self.getpos()[0]}"

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            if a["id"] in self.ids:
                self.faults.append(f"{self.where()}: id \"{a['id']}\" twice")
            self.ids.add(a["id"])
        if tag == "a" and "name" in a:
            self.ids.add(a["name"])
        if tag == "a" and "href" in a:
            self.links.append(("href", a["href"], self.getpos()[0]))
            if self.in_nav and a["href"] == "index.html":
                self.nav_index = True
        if tag == "img":
            if "src" not in a:
                self.faults.append(f"{self.where()}: picture without src")
            else:
                self.links.append(("src", a["src"], self.getpos()[0]))
            if not a.get("alt"):
                self.faults.append(f"{self.where()}: picture without alt text")
        if tag == "link" and a.get("rel") == "stylesheet":
            self.stylesheets.append(a.get("href", ""))
        if tag == "meta" and a.get("name") == "viewport":
            self.viewport = True
        if tag == "style":
            self.styles += 1
        if tag == "nav" and "bar" in a.get("class", "").split():
            self.in_nav = True
        if tag not in VOID:
            self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack:
            self.faults.append(f"{self.where()}: </{tag}> closes nothing")
            return
        open_tag, line = self.stack[-1]
        if open_tag != tag:
            self.faults.append(f"{self.where()}: </{tag}> closes <{open_tag}> of line {line}")
            # Resynchronise on the nearest matching open element, if any.
            for i in range(len(self.stack) - 1, -1, -1):
                if self.stack[i][0] == tag:
                    del self.stack[i:]
                    break
            return
        self.stack.pop()
        if tag == "nav":
            self.in_nav = False

    def close(self):
        super().close()
        for tag, line in self.stack:
            self.faults.append(f"{self.name}:{line}: <{tag}> is never closed")


def read_pages(guide):
    pages = {}
    for name in sorted(os.listdir(guide)):
        if name.endswith(".html"):
            p = Page(name)
            with open(os.path.join(guide, name), encoding="utf-8") as f:
                p.feed(f.read())
            p.close()
            pages[name] = p
    return pages


def resolve(guide, page, target):
    """The file (relative to the guide) and anchor a link of `page` names, or None when the
    link leaves the guide (a web address, mail)."""
    parts = urlsplit(target)
    if parts.scheme or parts.netloc:
        return None
    path = unquote(parts.path)
    if path:
        full = os.path.normpath(os.path.join(guide, os.path.dirname(page), path))
    else:
        full = os.path.join(guide, page)
    return os.path.relpath(full, guide), unquote(parts.fragment)


def check_pages(guide, pages):
    faults = []
    for name, p in pages.items():
        faults += p.faults
        if p.stylesheets != [STYLESHEET] or p.styles:
            faults.append(f"{name}: links {p.stylesheets or 'no stylesheet'}"
                          f"{' and has its own style element' if p.styles else ''}; every page "
                          f"links {STYLESHEET} and nothing else")
        if not p.viewport:
            faults.append(f"{name}: no viewport meta element: a phone would show it shrunk")
        if not p.nav_index:
            faults.append(f"{name}: no navigation bar (nav class=\"bar\") leading to index.html")
        for attr, target, line in p.links:
            r = resolve(guide, name, target)
            if r is None:
                continue
            path, anchor = r
            if path.startswith(".."):
                faults.append(f"{name}:{line}: {attr}=\"{target}\" leaves the guide's folder")
                continue
            if not os.path.isfile(os.path.join(guide, path)):
                faults.append(f"{name}:{line}: {attr}=\"{target}\": no file {path}")
                continue
            if anchor and (path not in pages or anchor not in pages[path].ids):
                faults.append(f"{name}:{line}: {attr}=\"{target}\": no id \"{anchor}\" in {path}")
    if "index.html" not in pages:
        return faults + ["no index.html"]
    linked = {resolve(guide, "index.html", t)[0] for a, t, _ in pages["index.html"].links
              if a == "href" and resolve(guide, "index.html", t)}
    for name in pages:
        if name != "index.html" and name not in linked:
            faults.append(f"{name}: not listed in index.html")
    return faults


# A Help menu names its page in a call such as openGuidePage(QStringLiteral("quorin.html"));
# a jump to a topic sets the URL's fragment in the same file.
PAGE_CALL = re.compile(r'\b(?:openGuidePage|guidePagePath|guidePageLocation)\(\s*'
                       r'(?:QStringLiteral\(\s*)?"([^"]+)"')
FRAGMENT = re.compile(r'setFragment\(\s*(?:QStringLiteral\(\s*)?"([^"]+)"')


def help_sources(source):
    for top, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith((".", "build")) and d not in ("tests", "doc"))
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                yield os.path.join(top, f)


def check_help(source, guide, pages):
    faults = []
    found = 0
    for path in help_sources(source):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        named = set(PAGE_CALL.findall(text))
        rel = os.path.relpath(path, source)
        if rel.startswith("platform" + os.sep):
            continue  # the guide's own code, which takes the page as an argument
        for page in sorted(named):
            found += 1
            if page not in pages:
                faults.append(f"{rel}: its Help opens \"{page}\", which is not in the guide")
        for anchor in FRAGMENT.findall(text):
            if len(named) != 1:
                continue
            page = next(iter(named))
            if page in pages and anchor not in pages[page].ids:
                faults.append(f"{rel}: its Help jumps to \"{page}#{anchor}\", which has no such id")
    if not found:
        faults.append("no program's Help names a guide page: the search for them is out of date")
    return faults


def check_readme(source):
    faults = []
    readme = os.path.join(source, "README.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    for target in re.findall(r'!\[[^\]]*\]\(([^)\s]+)', text):
        if not urlsplit(target).scheme and not os.path.isfile(os.path.join(source, target)):
            faults.append(f"README.md: picture {target} does not exist")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    guide, source = argv[1], argv[2]
    pages = read_pages(guide)
    faults = check_pages(guide, pages) + check_help(source, guide, pages) + check_readme(source)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
