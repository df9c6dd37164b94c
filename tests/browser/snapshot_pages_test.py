"""The snapshots' web pages as a reader sees them, in a real browser (headless Chromium).

  snapshot_pages_test.py VANTREL BINLOG SOURCE_DIR

For every page of the sample board (and an error screen, whose code blinks, and a board whose
callers' names hold markup and bytes past 0x7F), the browser loads NNN.html from the disk
and is asked what a reader gets: the page's text, which must be the .txt snapshot's row for
row; what it fetched, which must be the page alone; a screenshot, which must look like the
.png snapshot (the share of pixels that differ, with the fonts this browser has, is printed);
and what a screen reader is given: every row's words, none of the art's lines.
"""
import collections
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import devtools  # noqa: E402
import png_pixels  # noqa: E402

VANTREL, BINLOG, SOURCE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
ENTERS = "\\r" * 12

# The share of pixels that may differ from the .png at the browser's zoom of 100%: the
# browser's font is not the PC's, so letters (and the shades, drawn as a blend) differ in
# their shapes and the edges of their strokes; every cell's background is the same.
MOST_DIFFERING_PIXELS = 0.16
# The share of cells whose commonest colour (the background of a letter, the colour of a
# block or a blank) may differ from the .png's, at every zoom.
MOST_DIFFERING_CELLS = 0.01


def is_art(character):
    """The code page 437 shades, box drawing and blocks (0xB0..0xDF) in Unicode."""
    return "\u2500" <= character <= "\u259f"


def run(*arguments, **options):
    subprocess.run(arguments, check=True, timeout=60, stdin=subprocess.DEVNULL, **options)


def snapshot(directory, *arguments):
    """The pages of a run of vantrel given `arguments`, taken into `directory`: a list of
    (html path, txt text, png path)."""
    run(VANTREL, "--keys", ENTERS, "--snapshot", str(directory), *arguments)
    pages = []
    for html in sorted(directory.glob("*.html")):
        stem = html.with_suffix("")
        pages.append((html, stem.with_suffix(".txt").read_text(encoding="utf-8"),
                      stem.with_suffix(".png")))
    if not pages:
        raise AssertionError(f"vantrel {' '.join(arguments)} took no snapshot")
    return pages


def cell_colours(image, scale):
    """The commonest colour of each 8 x 16 cell of an 80 x 25 screen drawn `scale` times."""
    colours = []
    for row in range(25):
        y0, y1 = round(row * 16 * scale), min(round((row + 1) * 16 * scale), image.height)
        for column in range(80):
            x0, x1 = round(column * 8 * scale), min(round((column + 1) * 8 * scale), image.width)
            counts = collections.Counter()
            for y in range(y0, y1):
                line = image.rgb[(y * image.width + x0) * 3:(y * image.width + x1) * 3]
                counts.update(zip(line[0::3], line[1::3], line[2::3]))
            colours.append(counts.most_common(1)[0][0])
    return colours


def differing_pixels(shot, picture, tolerance=0):
    """The share of pixels of `shot` whose colour is not the .png's, by more than
    `tolerance` in one of red, green and blue."""
    differ = 0
    for y in range(picture.height):
        for x in range(picture.width):
            a, b = shot.pixel(x, y), picture.pixel(x, y)
            if a != b and max(abs(p - q) for p, q in zip(a, b)) > tolerance:
                differ += 1
    return differ / (picture.width * picture.height)


@unittest.skipUnless(VANTREL, "usage: snapshot_pages_test.py VANTREL BINLOG SOURCE_DIR")
class SnapshotPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        chromium = devtools.find_chromium()
        if chromium is None:
            raise unittest.SkipTest("no chromium on PATH (scripts/setup installs it)")
        cls.work = tempfile.TemporaryDirectory(prefix="vantrel-pages-")
        work = pathlib.Path(cls.work.name)
        cls.sample = snapshot(work / "sample")
        config = work / "broken-config"
        config.mkdir()
        (config / "VANTREL.INI").write_bytes(b"")  # error screen 001, its code blinking
        cls.error = snapshot(work / "error", "--config-dir", str(config))
        cls.hostile = snapshot(work / "hostile", "--system-dir", str(cls.hostile_board(work)))
        cls.browser = devtools.Browser(chromium)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.work.cleanup()

    @staticmethod
    def hostile_board(work):
        """The sample board with callers named in markup and in bytes past 0x7F."""
        board = work / "hostile-board"
        board.mkdir()
        sample = pathlib.Path(SOURCE) / "sample"
        for name in ("VANTREL.INI", "VANTREL.ANS"):
            (board / name).write_bytes((sample / name).read_bytes())
        text = board / "binlog.txt"
        text.write_text(
            '03 12 10:00 10:30 1 33600 0 "<script>alert(1)</script>" "x"\n'
            '03 12 11:00 11:30 2 33600 0 "Tom & \\"Jerry\\" <b>" "y"\n'
            '03 12 12:00 12:30 3 33600 0 "\\x80\\x9b\\xe1\\xff\\xc3\\xa9 J\\x94rg" "z"\n')
        run(BINLOG, "write", str(board / "BINLOG.PB"), str(text))
        return board

    def load(self, html, zoom=1.0, reduced_motion=True):
        self.browser.set_viewport(640, 400, zoom, reduced_motion)
        self.browser.load(html.as_uri())

    def all_pages(self):
        return self.sample + self.error + self.hostile

    def test_the_pages_text_is_the_txt_snapshot_row_for_row(self):
        for html, text, _ in self.all_pages():
            with self.subTest(page=html.name, run=html.parent.name):
                self.load(html)
                self.assertEqual(self.browser.evaluate(
                    "document.querySelector('pre').textContent"), text)
                self.assertEqual(self.browser.evaluate("document.body.innerText"), text)

    def test_a_page_fetches_nothing_but_itself_and_runs_nothing(self):
        for html, _, _ in self.all_pages():
            with self.subTest(page=html.name, run=html.parent.name):
                self.load(html)
                self.assertEqual(self.browser.requests(), [html.as_uri()])
                self.assertEqual(self.browser.evaluate(
                    "document.querySelectorAll('script,img,link,iframe,object,embed,svg,"
                    "[style],[onload],[onerror]').length"), 0)

    def test_the_title_is_the_boards_name(self):
        self.load(self.sample[0][0])
        self.assertEqual(self.browser.evaluate("document.title"),
                         "The Rusty Carrier BBS: last callers")

    def test_names_with_markup_and_high_bytes_are_text(self):
        self.load(self.hostile[0][0])
        shown = self.browser.evaluate("document.querySelector('pre').textContent")
        self.assertIn("<script>alert(1)</script>", shown)
        self.assertIn('Tom & "Jerry" <b>', shown)
        # Each byte as code page 437 shows it, as on the caller's screen.
        self.assertIn("Ç¢ß\u00a0├⌐ Jörg", shown)
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('pre *').length"),
                         self.browser.evaluate("document.querySelectorAll('pre span').length"))

    def test_a_page_looks_like_its_png_at_every_zoom(self):
        figures = []
        for html, _, png in self.sample + self.error:
            picture = png_pixels.read_png(png.read_bytes())
            expected_cells = cell_colours(picture, 1)
            for zoom in (1, 1.5, 2, 3) if html == self.sample[0][0] else (1,):
                with self.subTest(page=html.name, run=html.parent.name, zoom=zoom):
                    self.load(html, zoom)
                    box = self.browser.evaluate(
                        "JSON.stringify(document.querySelector('pre').getBoundingClientRect())")
                    box = json.loads(box)
                    self.assertAlmostEqual(box["width"], 640, delta=2)
                    self.assertAlmostEqual(box["height"], 400, delta=0.5)
                    shot = png_pixels.read_png(self.browser.screenshot(0, 0, 640, 400))
                    self.assertEqual((shot.width, shot.height), (640 * zoom, 400 * zoom))
                    cells = cell_colours(shot, zoom)
                    wrong = sum(1 for a, b in zip(cells, expected_cells) if a != b) / 2000
                    self.assertLessEqual(wrong, MOST_DIFFERING_CELLS)
                    if zoom == 1:
                        pixels = differing_pixels(shot, picture)
                        far = differing_pixels(shot, picture, 64)
                        figures.append((html.parent.name, html.name, pixels, far, wrong))
                        self.assertLessEqual(pixels, MOST_DIFFERING_PIXELS)
        for run_name, page, pixels, far, cells in figures:
            print(f"{run_name}/{page}: {pixels:.1%} of pixels differ from the .png "
                  f"({far:.1%} by more than 64 of 255), {cells:.1%} of cells",
                  file=sys.stderr)

    def test_blinking_text_blinks_unless_the_reader_asks_for_less_motion(self):
        html = self.error[0][0]
        self.load(html, reduced_motion=False)
        blinking = "getComputedStyle(document.querySelector('.b')).animationName"
        self.assertIn("ERRORCODE: 001",
                      self.browser.evaluate("document.querySelector('.b').textContent"))
        self.assertEqual(self.browser.evaluate(blinking), "blink")
        self.load(html, reduced_motion=True)
        self.assertEqual(self.browser.evaluate(blinking), "none")

    def test_a_screen_reader_reads_each_rows_words_and_not_the_art(self):
        for html, text, _ in self.sample + self.hostile:
            with self.subTest(page=html.name, run=html.parent.name):
                self.load(html)
                read = self.browser.accessible_text()
                self.assertFalse([c for c in read if is_art(c)], "art read aloud")
                rows = ["".join(c for c in row if not is_art(c)).split()
                        for row in text.splitlines()]
                lines = [line.split() for line in read.removesuffix("\n").split("\n")]
                self.assertEqual(lines, rows)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
