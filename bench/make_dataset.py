#!/usr/bin/env python3
"""Build a synthetic input set for timing a page run.

    make_dataset.py OUTDIR N [--seed S] [--data] [--data-columns C] [--cell-bytes B]

Writes into OUTDIR:
  templates/  t1.htm, t2.html, t3.txt  (~8 KB each, every placeholder at least once)
  articles/   a01.txt .. a20.txt       (~3 KB each)
  blocks/     b01.htm .. b10.htm       (~600 B each)
  lines.txt   200 lines, CRLF
  index.htm   index page template
  keywords.txt  N unique keywords, 1 to 4 words, LF-separated
  data.csv    with --data: the same N keywords, in the same order, as the keyword
              column of a CSV file with C more columns (default 10) of cells of
              about B bytes (default 100), CR LF line ends; some cells are quoted
              (a comma, a doubled quote) and some hold %%key word%%
  data-templates/  with --data: the templates again, each with a list of every
              column's placeholder before its end, for runs that fill them

The same N and seed always give the same bytes.
"""

import argparse
import os
import random
import sys

MAX_KEYWORDS = 32767

# Keyword words. "index" is left out on purpose: its page would be
# overwritten by the index page and the file count would come up short.
KEYWORD_WORDS = """
apple amber anchor arctic autumn bamboo basket beach berry bicycle blanket
blue bottle bread breeze bridge bronze cabin camera candle canvas canyon
carbon castle cedar chair cherry chess cider cliff clock cloud coast cobalt
coffee copper coral cotton crystal daisy desert diamond dolphin dragon dune
eagle ember falcon feather fern forest fossil garden garnet ginger glacier
granite grape harbor harvest hazel hiking honey island ivory jacket jasmine
jungle kettle kayak lagoon lantern lemon linen maple marble meadow melon
mirror mountain nectar nickel oasis ocean olive orchid paddle paper pebble
pepper pillow pine planet prairie quartz quilt rain raven reef river rocket
saddle saffron salmon sandal silver sketch slate snow spice spruce stone
summer sunset tea thunder timber tulip valley velvet violet walnut willow
winter wool yarn zephyr cheap best buy online review guide repair rental
vintage modern organic small large fast quiet outdoor indoor travel
""".split()

FILLER_WORDS = """
the a of and to in for with on by from about this that it is are was be
quality simple great useful daily local fresh new popular classic friendly
service product price offer choice option store market home family people
idea detail feature style design value time place world way guide tip
""".split()

PLACEHOLDER_LINES = ["%%randomtext%%"] + ["%%randomtext%d%%" % i for i in range(1, 6)]
AD_TOKENS = ["%%googlelinks%%", "%%banner%%", "%%leaderboard%%",
             "%%largerectangle%%", "%%skyscraper%%"]
KEYWORD_TOKENS = ["%%key word%%", "%%key+word%%", "%%key-word%%"]
RANDOM_KEYWORD_TOKENS = ["%%random keyword%%", "%%random+keyword%%", "%%random-keyword%%"]
NUMBERED_TOKENS = ["%%random keyword%d%%" % n for n in range(1, 6)] + \
                  ["%%random+keyword%d%%" % n for n in range(1, 6)] + \
                  ["%%random-keyword%d%%" % n for n in range(1, 6)]
ALL_TOKENS = (["%%contentblock%%"] + PLACEHOLDER_LINES + ["%%header%%"] +
              KEYWORD_TOKENS + RANDOM_KEYWORD_TOKENS +
              ["%%randomlinkshorizontal%%", "%%randomlinksverticle%%"] +
              AD_TOKENS + ["%%article%%"] + NUMBERED_TOKENS)


def sentence(rng, lo=6, hi=16):
    words = [rng.choice(FILLER_WORDS) for _ in range(rng.randint(lo, hi))]
    return words[0].capitalize() + " " + " ".join(words[1:]) + "."


def paragraph(rng, sentences=None):
    n = sentences if sentences is not None else rng.randint(3, 6)
    return " ".join(sentence(rng) for _ in range(n))


def filler_html(rng, target):
    """Filler markup of roughly `target` bytes."""
    out = []
    size = 0
    while size < target:
        kind = rng.randint(0, 3)
        if kind == 0:
            chunk = "<p>%s</p>\n" % paragraph(rng)
        elif kind == 1:
            items = "".join("  <li>%s</li>\n" % sentence(rng, 3, 7) for _ in range(rng.randint(3, 5)))
            chunk = "<ul class=\"list\">\n%s</ul>\n" % items
        elif kind == 2:
            chunk = "<div class=\"box\">\n  <h3>%s</h3>\n  <p>%s</p>\n</div>\n" % (
                sentence(rng, 2, 4).rstrip("."), paragraph(rng, 2))
        else:
            cells = "".join("<td>%s</td>" % rng.choice(FILLER_WORDS) for _ in range(4))
            chunk = "<table class=\"grid\"><tr>%s</tr></table>\n" % cells
        out.append(chunk)
        size += len(chunk)
    return "".join(out)


def numbered_links(n):
    return ("<li><a href=\"%%random-keyword{n}%%.php\">%%random keyword{n}%%</a> "
            "(<a href=\"/search?q=%%random+keyword{n}%%\">search</a>)</li>\n").format(n=n)


def template_sections(rng):
    """The placeholder-bearing pieces shared by every template, in page order."""
    return [
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"windows-1252\">\n"
        "<title>%%key word%% - best %%key word%% info</title>\n"
        "<meta name=\"description\" content=\"All about %%key word%%. %%randomtext%%\">\n"
        "<meta name=\"keywords\" content=\"%%key word%%, %%random keyword%%, %%random keyword1%%\">\n"
        "<link rel=\"canonical\" href=\"/%%key-word%%.php\">\n"
        "<style>body{font-family:sans-serif;margin:0}.box{border:1px solid #ccc;padding:8px}"
        ".side{float:right;width:180px}.grid td{padding:2px 6px}</style>\n</head>\n<body>\n",
        "<div id=\"top\">%%header%%</div>\n<div id=\"lb\">%%leaderboard%%</div>\n"
        "<div id=\"nav\">%%randomlinkshorizontal%%</div>\n",
        "<div class=\"side\">\n<h4>More pages</h4>\n%%randomlinksverticle%%\n"
        "<div class=\"ad\">%%skyscraper%%</div>\n</div>\n",
        "<h1>%%key word%%</h1>\n<p class=\"lead\">%%randomtext1%% Looking for %%key word%%? "
        "%%randomtext2%%</p>\n",
        "<div class=\"ad\">%%banner%%</div>\n",
        "<div class=\"article\">\n%%article%%\n</div>\n",
        "<p>Search for <a href=\"/search?q=%%key+word%%\">%%key word%%</a> or see "
        "<a href=\"/%%random-keyword%%.php\">%%random keyword%%</a> "
        "(<a href=\"/search?q=%%random+keyword%%\">search</a>).</p>\n",
        "<div class=\"ad\">%%largerectangle%%</div>\n",
        "<div class=\"block\">\n%%contentblock%%\n</div>\n",
        "<p>%%randomtext3%%</p>\n<p>%%randomtext4%% %%key word%% %%randomtext5%%</p>\n",
        "<h2>Related to %%key word%%</h2>\n<ul class=\"related\">\n" +
        "".join(numbered_links(n) for n in range(1, 6)) + "</ul>\n",
        "<div class=\"ad\">%%googlelinks%%</div>\n",
        "<div id=\"foot\">&copy; %%key word%% | <a href=\"/%%key-word%%.php\">%%key word%%</a> | "
        "<a href=\"index.php\">home</a></div>\n</body>\n</html>\n",
    ]


def make_template(rng, size):
    sections = template_sections(rng)
    # Same pieces, different layout per template.
    middle = sections[1:-1]
    rng.shuffle(middle)
    sections = [sections[0]] + middle + [sections[-1]]
    fixed = sum(len(s) for s in sections)
    gaps = len(sections) - 1
    # filler_html overshoots by about half a chunk per gap
    per_gap = max(0, (size - fixed) // gaps - 130)
    out = [sections[0]]
    for s in sections[1:]:
        out.append(filler_html(rng, per_gap))
        out.append(s)
    text = "".join(out)
    missing = [t for t in ALL_TOKENS if t not in text]
    assert not missing, missing
    return text


def make_article(rng, size, with_tokens):
    paras = []
    total = 0
    while total < size:
        p = "<p>%s</p>" % paragraph(rng)
        paras.append(p)
        total += len(p) + 2
    if with_tokens:
        paras.insert(0, "<h2>%%key word%%</h2>")
        mid = len(paras) // 2
        paras[mid] = paras[mid][:-4] + " More about %%key word%% and %%random keyword2%%.</p>"
    return "\r\n".join(paras) + "\r\n"


def make_block(rng, size, with_tokens):
    head = "<div class=\"cb\">\n<h3>%s</h3>\n" % sentence(rng, 2, 4).rstrip(".")
    body = []
    total = len(head)
    while total < size - 60:
        s = sentence(rng)
        body.append(s)
        total += len(s) + 1
    extra = " Tips on %%key word%%: %%randomtext2%%" if with_tokens else ""
    return head + "<p>" + " ".join(body) + extra + "</p>\n</div>\n"


def make_index(rng):
    pieces = [
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"windows-1252\">\n"
        "<title>Welcome - %%random keyword%%</title>\n</head>\n<body>\n"
        "<div id=\"top\">%%header%%</div>\n<div>%%leaderboard%%</div>\n"
        "<h1>Welcome</h1>\n<p>%%randomtext%%</p>\n",
        filler_html(rng, 1200),
        "<div id=\"nav\">%%randomlinkshorizontal%%</div>\n"
        "<div class=\"side\">%%randomlinksverticle%%%%skyscraper%%</div>\n"
        "<div class=\"article\">%%article%%</div>\n<div class=\"block\">%%contentblock%%</div>\n"
        "<ul>\n" + "".join(numbered_links(n) for n in range(1, 6)) + "</ul>\n"
        "<div>%%banner%% %%largerectangle%% %%googlelinks%%</div>\n",
        filler_html(rng, 800),
        "</body>\n</html>\n",
    ]
    return "".join(pieces)


def make_keywords(rng, n):
    seen = set()
    out = []
    lengths = [1, 2, 2, 2, 3, 3, 3, 4, 4]
    singles = 0
    while len(out) < n:
        k = rng.choice(lengths)
        if k == 1 and singles >= len(KEYWORD_WORDS):
            continue
        kw = " ".join(rng.choice(KEYWORD_WORDS) for _ in range(k))
        if kw in seen:
            continue
        seen.add(kw)
        out.append(kw)
        singles += k == 1
    return out


def make_cell(rng, size):
    words = []
    total = 0
    while total < size:
        w = rng.choice(FILLER_WORDS)
        words.append(w)
        total += len(w) + 1
    cell = " ".join(words)[:size]
    kind = rng.randint(0, 9)
    if kind == 0:
        cell = cell[: size - 14] + " %%key word%%"
    elif kind == 1:
        cell = cell[: size // 2] + ", " + cell[size // 2: size - 2]
    elif kind == 2:
        cell = cell[: size // 2] + ' "' + cell[size // 2: size - 3] + '"'
    if any(c in cell for c in ',"\r\n'):
        cell = '"' + cell.replace('"', '""') + '"'
    return cell


def make_data(rng, keywords, columns, cell_bytes):
    names = ["keyword"] + ["column%02d" % c for c in range(1, columns + 1)]
    rows = [",".join(names)]
    for keyword in keywords:
        rows.append(",".join([keyword] + [make_cell(rng, cell_bytes) for _ in range(columns)]))
    return "\r\n".join(rows) + "\r\n"


def with_columns(template, columns):
    """The template with a list of the placeholders of data.csv's columns before its end."""
    facts = "<dl>\n" + "".join(
        "<dt>column%02d</dt><dd>%%%%column%02d%%%%</dd>\n" % (c, c) for c in range(1, columns + 1)
    ) + "</dl>\n"
    at = template.rfind("</body>")
    if at < 0:
        at = len(template)
    return template[:at] + facts + template[at:]


def write(path, text):
    # newline="" keeps CRLF/LF exactly as built; latin-1 gives 8-bit bytes
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description="Build a synthetic page-run input set.")
    ap.add_argument("outdir")
    ap.add_argument("n", type=int, help="number of keywords")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--data", action="store_true", help="also write data.csv")
    ap.add_argument("--data-columns", type=int, default=10, metavar="C",
                    help="columns besides the keyword in data.csv")
    ap.add_argument("--cell-bytes", type=int, default=100, metavar="B",
                    help="about how long a cell of data.csv is")
    args = ap.parse_args(argv)
    if args.n < 1:
        ap.error("N must be at least 1")
    if args.data_columns < 1 or args.cell_bytes < 20:
        ap.error("data.csv needs at least 1 column and cells of at least 20 bytes")
    if args.n > MAX_KEYWORDS:
        print("warning: more than %d keywords; the program may refuse them" % MAX_KEYWORDS,
              file=sys.stderr)

    rng = random.Random(args.seed)
    out = args.outdir
    for sub in ("templates", "articles", "blocks"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    templates = {}
    for name in ("t1.htm", "t2.html", "t3.txt"):
        templates[name] = make_template(rng, 8192)
        write(os.path.join(out, "templates", name), templates[name])
    for i in range(1, 21):
        write(os.path.join(out, "articles", "a%02d.txt" % i), make_article(rng, 3000, i % 2 == 1))
    for i in range(1, 11):
        write(os.path.join(out, "blocks", "b%02d.htm" % i), make_block(rng, 600, i % 3 == 1))

    lines = []
    for i in range(200):
        s = sentence(rng, 5, 14)
        if i % 25 == 0:
            s = s[:-1] + " with %%key word%%."
        lines.append(s)
    write(os.path.join(out, "lines.txt"), "\r\n".join(lines) + "\r\n")

    write(os.path.join(out, "index.htm"), make_index(rng))

    # The keyword list gets its own stream so N does not change the other files.
    krng = random.Random(args.seed * 7919 + 17)
    keywords = make_keywords(krng, args.n)
    write(os.path.join(out, "keywords.txt"), "\n".join(keywords) + "\n")
    if args.data:
        # Its own stream too, so that asking for data changes none of the files above.
        drng = random.Random(args.seed * 104729 + 31)
        write(os.path.join(out, "data.csv"),
              make_data(drng, keywords, args.data_columns, args.cell_bytes))
        os.makedirs(os.path.join(out, "data-templates"), exist_ok=True)
        for name, text in templates.items():
            write(os.path.join(out, "data-templates", name), with_columns(text, args.data_columns))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
