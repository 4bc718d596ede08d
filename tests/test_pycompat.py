"""The Python-compatible helpers of native/common and the tooling layer held against CPython itself:
round(), "%g", repr() of str and lists, str.lower(), str.strip() and str.isspace() (also over code points,
as the help index keeps its words), float() and int() of text, ntpath.normcase(), posixpath's normpath,
join, split, dirname and abspath, os.makedirs, a saturating int(), getattr and hasattr with a default, the
ordinary-error test and the error map. The helpers are reached through the test-only module
_orvela_probe, which the build puts in <build>/pyprobe."""
import decimal
import errno
import fractions
import math
import ntpath
import os
import posixpath
import sqlite3
import random
import struct
import unicodedata

import pytest

import _orvela_probe as probe
from orvela import lorebook
from hostjobs import shortened

INT64_MIN, INT64_MAX = -(2 ** 63), 2 ** 63 - 1


def same_float(a, b):
    """Equal as Python shows them: nan equals nan, and the sign of a zero counts."""
    return repr(a) == repr(b) and math.copysign(1.0, a) == math.copysign(1.0, b)


def random_doubles(n, seed):
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        kind = rng.random()
        if kind < 0.4:  # any bit pattern: subnormals, huge values, nan and inf included
            out.append(struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0])
        elif kind < 0.7:  # the sizes of a model, with few decimals, where ties live
            out.append(round(rng.uniform(-5000, 5000), rng.randint(0, 6)))
        else:
            out.append(rng.uniform(-1, 1) * 10 ** rng.randint(-8, 8))
    return out


CODE_POINTS = [c for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF]


def chunks(seq, n):
    for i in range(0, len(seq), n):
        yield seq[i:i + n]


def test_tables_come_from_this_interpreter():
    assert probe.unicode_version() == unicodedata.unidata_version


# --- round ---------------------------------------------------------------------------------------------

ROUND_CASES = [
    (0.0005, 3), (1.0005, 3), (250.125, 2), (2.675, 2), (0.125, 2), (0.375, 2), (2.5, 0), (3.5, 0), (-2.5, 0),
    (0.5, 0), (-0.0004, 3), (-0.0, 2), (5e-324, 323), (5e-324, 324), (1e300, 2), (123.456, 400),
    (1250.0, -2), (1350.0, -2), (15.0, -1), (25.0, -1), (-25.0, -1), (123456.789, -3), (0.4, -1),
    (5.0, -1), (4.999, -1), (9.5, -1), (99.0, -2), (1e22, -21), (1e308, -308), (1e308, -309),
    (-1e308, -400), (float("inf"), 2), (float("-inf"), -2), (float("nan"), 3), (1.7976931348623157e308, 0),
    (12.0, 3), (-20.0, 3), (30.25, 3), (2.0004, 3), (0.0006, 3),
]


@pytest.mark.parametrize("x, n", ROUND_CASES)
def test_round_matches_python(x, n):
    assert same_float(probe.round(x, n), round(x, n))


def test_round_matches_python_on_random_values():
    rng = random.Random(7)
    for x in random_doubles(4000, 11):
        n = rng.choice([0, 1, 2, 3, 3, 3, 4, 6, 10, 17, -1, -2, -5, rng.randint(-320, 330)])
        try:
            expect = round(x, n)
        except OverflowError:
            with pytest.raises(OverflowError):
                probe.round(x, n)
            continue
        assert same_float(probe.round(x, n), expect), (x, n)


def test_round_overflow_is_overflow_error_with_pythons_text():
    with pytest.raises(OverflowError) as mine:
        probe.round(1.7976931348623157e308, -308)
    with pytest.raises(OverflowError) as theirs:
        round(1.7976931348623157e308, -308)
    assert str(mine.value) == str(theirs.value)


# --- %g ---------------------------------------------------------------------------------------------------

G6_CASES = [10.0, 10, 2.5, 0.25, 120.1234567, 0.00001, 0.0001, 0.00012345678, 1234567, 999999.0, 999999.5,
            999995.0, 100000.0, 1e6, 123456.5, -0.0, 0.0, 1e-300, 5e-324, 1.5e300, float("inf"), float("-inf"),
            float("nan"), -float("nan"), -12.5, 2 ** 60, 1e16]


@pytest.mark.parametrize("x", G6_CASES)
def test_g6_matches_python(x):
    assert probe.format_g6(x) == "%g" % x == format(float(x), "g")


def test_g6_matches_python_on_random_values():
    for x in random_doubles(4000, 12):
        assert probe.format_g6(x) == "%g" % x, x


# --- repr -------------------------------------------------------------------------------------------------

REPR_TEXTS = ["", "abc", "it's", 'say "hi"', "both ' and \"", "back\\slash", "tab\tnl\nret\r", "\x00\x1f\x7f",
              "\x85\xa0\xad", "\u3000\u2028\u200b\ufeff", "Плита_2", "ΟΔΟΣ", "😀 \U000e0001 \U0010ffff",
              "\u0378", "e\u0301", "'\"'", "\\'"]


@pytest.mark.parametrize("text", REPR_TEXTS)
def test_str_repr_matches_python(text):
    assert probe.str_repr(text) == repr(text)


def test_str_repr_matches_python_for_every_code_point():
    for part in chunks(CODE_POINTS, 2000):
        text = "".join(map(chr, part))
        assert probe.str_repr(text) == repr(text), hex(part[0])


@pytest.mark.parametrize("items", [[], ["model"], ["model", "Плита", "Башня"], ["it's", 'a "b"', "c'\"d"],
                                   ["", " ", "\t"]])
def test_list_repr_matches_python(items):
    assert probe.list_repr(items) == repr(items)


def test_undecodable_bytes_show_as_surrogate_escapes():
    raw = b"a\xffb\xe2\x82c\xed\xa0\x80"
    assert probe.repr_bytes(raw) == repr(raw.decode("utf-8", "surrogateescape"))
    assert probe.lower_bytes(b"AB\xff\xc3") == b"ab\xff\xc3"


# --- lower / strip -------------------------------------------------------------------------------------

LOWER_TEXTS = ["ПЛИТА", "C:\\Work\\Плита.m3d", "İSTANBUL", "İ", "Σ", "ΣΑΣ", "ΟΔΟΣ ΟΔΟΣ.", "ΑΣ'", "ΑΣ'Β",
               "Α\u0301Σ", "ΑΣ\u0301", "ΑΣ\u0301Β", "1Σ", "Σ1", "ΑΣΣ", "ǅ", "ẞ", "Ꙁ", "\U00010400", "KELVIN K",
               "ΣΑΣ \u00adΣ", "A\u02b0Σ", "AΣ\u0345"]


# str.lower() over UTF-8 text and over code points (the help index's words).
LOWERS = pytest.mark.parametrize("lower", [probe.lower, probe.lower_cp], ids=["utf8", "code_points"])


@LOWERS
@pytest.mark.parametrize("text", LOWER_TEXTS)
def test_lower_matches_python(lower, text):
    assert lower(text) == text.lower()


@LOWERS
def test_lower_matches_python_for_every_code_point(lower):
    for part in chunks(CODE_POINTS, 4000):
        text = "".join(map(chr, part))
        assert lower(text) == text.lower(), hex(part[0])


@LOWERS
def test_final_sigma_context_matches_python_for_every_code_point(lower):
    # Each piece holds one code point beside a capital sigma; the line feeds between pieces are neither
    # cased nor case-ignorable, so each piece decides its sigma alone.
    for part in chunks(CODE_POINTS, 4000):
        text = "\n".join("AΣ" + chr(c) for c in part) + "\n" + "\n".join("A" + chr(c) + "Σ" for c in part)
        assert lower(text) == text.lower(), hex(part[0])


def test_space_matches_isspace_for_every_code_point():
    assert [c for c in CODE_POINTS if probe.is_space(c)] == [c for c in CODE_POINTS if chr(c).isspace()]


STRIP_TEXTS = ["", "   ", "a b", " \t\n\r\x0b\x0cx\x1c\x1d\x1e\x1f\x85", "\u3000Плита\u3000", "\xa0\u2007y\u202f",
               "\u200bz\u200b", "\ufeffw\ufeff", "\u2028\u2029q\u205f\u1680", "\u3000", " a\u3000b "]


@pytest.mark.parametrize("text", STRIP_TEXTS)
def test_strip_matches_python(text):
    assert probe.strip(text) == text.strip()


@pytest.mark.parametrize("path", ["C:/Work/Плита.m3d", "D:\\A/B\\İ.m3d", "ΣΑΣ/ΟΔΟΣ.a3d", "", "/", "x/y/Z"])
def test_normcase_matches_ntpath(path):
    assert probe.ntpath_normcase(path) == ntpath.normcase(path)


# --- float() / int() of text ---------------------------------------------------------------------------

FLOAT_TEXTS = [
    "1", " 1 ", "+1.5", "-0", "-0.0", "1e5", "1E+05", "1.e5", ".5", "5.", ".", "e5", "1e", "1e+", "1e-",
    "1_000", "1__000", "_1", "1_", "1_.5", "1._5", "1e1_0", "1_e10", "1 _0", " 1_0 ", "inf", "-Infinity",
    "+INF", "infinit", "infinityx", "in_f", "nan", "-nan", "NaN", "nan1", "+-1", "--1", "0x10", "1,5",
    "١٢.٥", "１２", "\u00a01\u3000", "\x1c1", "1\x1c", "\t\n1\r\x0c\x0b", "", " ", "\u3000", "1e400",
    "-1e400", "1e-400", "-1e-400", "4.9e-324", "2e-324", "3e-324", "2.4703282292062328e-324",
    "1.7976931348623157e308", "1.7976931348623158e308", "1.797693134862315808e308", "0.1",
    "123456789012345678901234567890", "1e-0000000000000000000000000000000010", "00000.000001e6",
    "0." + "0" * 400 + "1e400", "1" * 400 + "e-400", "1e99999999999999999999", "1e-99999999999999999999",
    "1 2", "i", "\x00", "1\x00", "Ⅻ", "²", "٣", "12.5", "1.0\u0301",
]


def python_float(text):
    try:
        return float(text)
    except ValueError:
        return None


@pytest.mark.parametrize("text", FLOAT_TEXTS)
def test_float_from_text_matches_python(text):
    mine, theirs = probe.float_from_text(text), python_float(text)
    assert (mine is None) == (theirs is None)
    if theirs is not None:
        assert same_float(mine, theirs)


def test_float_from_text_reads_every_repr_and_e17_back():
    for x in random_doubles(3000, 13):
        for text in (repr(x), "%.17e" % x, "%.3f" % x):
            assert same_float(probe.float_from_text(text), float(text)), text


INT_TEXTS = ["0", "007", "-0", "+7", " 42 ", "4_2", "4__2", "_42", "42_", "-_1", "+_1", "- 1", "1 2", "١٢",
             "１２", "\u3000７\u3000", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
             "-9223372036854775809", "1" * 30, "1.0", "1e3", "", " ", "+", "-", "0x1f", "\x1c1", "²", "1\x00",
             "0_0", "\t-5\n"]


@pytest.mark.parametrize("text", INT_TEXTS)
def test_int_from_text_matches_python(text):
    try:
        expect = int(text)
    except ValueError:
        expect = "invalid"
    if isinstance(expect, int) and not INT64_MIN <= expect <= INT64_MAX:
        expect = "out_of_range"
    assert probe.int_from_text(text) == expect


# --- a caller's text in a failure message ------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    "", "x", "x" * 100, "x" * 101, "x" * 200, "x" * 201, "x" * 3000, "Ф" * 200, "Ф" * 201, "😀" * 26,
    "😀" * 200, "😀" * 201, "a" * 199 + "😀" + "b", "a" * 200 + "\U0010ffff", "x" * 1001, "x" * 5_000_000,
])
def test_a_long_text_is_cut_to_two_hundred_characters_between_characters(text):
    assert probe.shorten_for_message(text) == shortened(text)
    assert len(shortened(text)) <= 201


def test_an_undecodable_byte_counts_as_one_character_and_is_kept():
    raw = b"\xff" * 250
    out = probe.shorten_for_message_bytes(raw)
    assert out == b"\xff" * 200 + "…".encode()


@pytest.mark.parametrize("text, value, expected", [
    ("не записан '" + "p" * 300 + "'", "p" * 300, "не записан '" + shortened("p" * 300) + "'"),
    ("a" * 200 + " и " + "a" * 200, "a" * 200, shortened("a" * 200) + " и " + shortened("a" * 200)),
    ("короткий путь 'p'", "p", "короткий путь 'p'"),
    ("нет пути", "q" * 300, "нет пути"),
    ("пусто", "", "пусто"),
])
def test_a_long_value_quoted_in_another_text_is_shortened_there(text, value, expected):
    assert probe.shorten_value_in(text, value) == expected


@pytest.mark.parametrize("text", ["/" + "п" * 399, "/" + "п" * 400, "/tmp/" + "x" * 3000])
def test_a_given_limit_is_kept(text):
    assert probe.shorten_for_message(text, 400) == shortened(text, 400)


# --- the same text rules over code points ---------------------------------------------------------------

def test_lower_of_one_code_point_is_its_lower_case_alone():
    # One code point each: the character's own lower case, the first of two for U+0130 ("i" and a dot).
    assert [c for c in CODE_POINTS if probe.lower_char(c) != ord(chr(c).lower()[0])] == []
    assert probe.lower_char(0x130) == ord("i") and probe.lower_char(0x3A3) == 0x3C3


@pytest.mark.parametrize("text", STRIP_TEXTS + ["".join(chr(c) for c in CODE_POINTS if chr(c).isspace()) + "x"])
def test_strip_over_code_points_matches_python(text):
    assert (probe.strip_cp(text), probe.rstrip_cp(text)) == (text.strip(), text.rstrip())


@pytest.mark.parametrize("word", ["ΟΔΟΣ", "ΣΑΣ", "ΟΔΟΣ.", "Σ", "İSTANBUL", "KOMPAS", "ǅUNGLA"])
def test_the_help_index_lowers_words_as_python_does(word):
    # Words that are not Russian are only lowered; a final capital sigma becomes 'ς'.
    assert lorebook._stem_ru_prefix(word) == word.lower()


# --- posixpath and os.makedirs --------------------------------------------------------------------------

PATHS = ["", ".", "..", "/", "//", "///", "////x", "//x/../y", "a", "a/", "a//b", "a/./b", "a/../b", "../a",
         "../../a/..", "/..", "/../a", "/a/b/../../..", "a/b/..", "./", "./.", "/a/.", "/a/b/",
         "/a//b///c/", "//a", "///a", "a/../..", "Плита/./../Деталь.m3d", "a/.../b", "/tmp/x\\y", "a/b/../../c/."]


@pytest.mark.parametrize("path", PATHS)
def test_path_rules_match_posixpath(path):
    assert probe.normpath(path) == posixpath.normpath(path)
    assert probe.split(path) == posixpath.split(path)
    assert probe.dirname(path) == posixpath.dirname(path)
    assert probe.abspath(path) == posixpath.abspath(path)


@pytest.mark.parametrize("a, b", [("", ""), ("a", ""), ("", "b"), ("a", "b"), ("a/", "b"), ("a//", "b"),
                                  ("a", "/b"), ("/", "b"), ("a", "b/"), ("Плита", "..")])
def test_join_matches_posixpath(a, b):
    assert probe.join(a, b) == posixpath.join(a, b)


def _makedirs_outcome(make, path):
    """What making `path` does: None, or the exception's kind, errno and file name."""
    try:
        make(path)
    except OSError as e:
        return type(e), e.errno, e.filename
    return None


@pytest.mark.parametrize("where", ["new", "new/deeper/still", "new/", "new/./x", "new/../y", "file", "file/sub",
                                   "existing", "existing/", "", "ro/sub", "ro/sub/deeper"])
def test_makedirs_matches_os_makedirs(tmp_path, where):
    outcomes = []
    for side in ("python", "probe"):
        root = tmp_path / side
        root.mkdir()
        (root / "file").write_text("x")
        (root / "existing").mkdir()
        (root / "ro").mkdir()
        (root / "ro").chmod(0o500)
        path = str(root / where) if where else ""
        make = (lambda p: os.makedirs(p, exist_ok=True)) if side == "python" else probe.makedirs
        try:
            outcome = _makedirs_outcome(make, path)
        finally:
            (root / "ro").chmod(0o700)
        if outcome and outcome[2]:
            outcome = outcome[:2] + (os.path.relpath(outcome[2], root),)
        made = sorted(str(p.relative_to(root)) for p in root.rglob("*"))
        outcomes.append((outcome, made))
    # (The superuser writes into the read-only folder too: then both make it.)
    assert outcomes[0] == outcomes[1]


# --- Python objects: int(), getattr and hasattr, the ordinary-error test ------------------------------------


@pytest.mark.parametrize("value", [0, 7, -7, True, 3.99, -3.99, 1e300, -1e300, 2 ** 63 - 1, 2 ** 63, -(2 ** 63),
                                   -(2 ** 63) - 1, 10 ** 40, "12", " -12 ", "1_000", decimal.Decimal("2.5"),
                                   fractions.Fraction(-7, 2), float("nan"), float("inf"), "x", "1.5", None, [1]])
def test_saturating_int_is_int_clamped_to_64_bits(value):
    try:
        expected = max(INT64_MIN, min(INT64_MAX, int(value)))
    except Exception as e:  # noqa: BLE001 - the kind is compared
        with pytest.raises(type(e)) as got:
            probe.int_saturating(value)
        assert str(got.value) == str(e)
        return
    assert probe.int_saturating(value) == expected


class _Members:
    def __init__(self, error):
        self._error = error

    plain = "есть"

    @property
    def failing(self):
        raise self._error


@pytest.mark.parametrize("name, error", [
    ("plain", None), ("missing", None), ("failing", AttributeError("нет")), ("failing", RuntimeError("отказ")),
    ("failing", KeyError("k")), ("failing", KeyboardInterrupt()), ("failing", SystemExit(2)),
])
def test_getattr_and_hasattr_with_a_default_match_python(name, error):
    obj = _Members(error)
    for ours, theirs in ((lambda: probe.attr_or(obj, name, "по умолчанию"), lambda: getattr(obj, name, "по умолчанию")),
                         (lambda: probe.has_attr(obj, name), lambda: hasattr(obj, name))):
        try:
            expected = theirs()
        except BaseException as e:  # noqa: BLE001 - the error itself must pass through
            with pytest.raises(type(e)) as got:
                ours()
            assert got.value is e
            continue
        assert ours() == expected


@pytest.mark.parametrize("error", [ValueError, KeyError, OSError, sqlite3.OperationalError, StopIteration,
                                   KeyboardInterrupt, SystemExit, GeneratorExit, BaseException])
def test_the_ordinary_error_test_is_except_exception(error):
    def fail():
        raise error()
    assert probe.ordinary_error(fail) is issubclass(error, Exception)
    assert probe.ordinary_error(lambda: None) is None


# --- the error map -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("err, filename", [(errno.ENOENT, "/нет/файла"), (errno.EACCES, "x"), (errno.EEXIST, ""),
                                           (errno.ENOTDIR, None), (errno.ENOSPC, "диск"), (errno.EIO, None)])
def test_an_os_failure_is_the_oserror_python_makes_for_its_errno(err, filename):
    expected = OSError(err, os.strerror(err)) if filename is None else OSError(err, os.strerror(err), filename)
    with pytest.raises(OSError) as got:
        probe.throw_os_failure(err, filename)
    assert (type(got.value), got.value.errno, got.value.filename, str(got.value)) == \
        (type(expected), expected.errno, expected.filename, str(expected))


@pytest.mark.parametrize("module, cls, expected", [
    ("sqlite3", "OperationalError", sqlite3.OperationalError), ("sqlite3", "IntegrityError", sqlite3.IntegrityError),
    ("zipfile", "BadZipFile", __import__("zipfile").BadZipFile), ("sqlite3", "NoSuchClass", RuntimeError),
    ("no_such_module_here", "Error", RuntimeError),
])
def test_a_module_failure_is_the_modules_class_or_its_fallback(module, cls, expected):
    with pytest.raises(Exception) as got:
        probe.throw_module_failure(module, cls, "сбой базы")
    assert type(got.value) is expected and str(got.value) == "сбой базы"


@pytest.mark.parametrize("kind", [TypeError, ValueError, RecursionError, SyntaxError, MemoryError, RuntimeError])
def test_a_kind_failure_is_its_builtin_exception(kind):
    with pytest.raises(BaseException) as got:
        probe.throw_kind_failure(kind.__name__, "текст ошибки")
    assert type(got.value) is kind and str(got.value) == str(kind("текст ошибки"))


@pytest.mark.parametrize("kind, expected", [
    ("invalid_argument", ValueError), ("out_of_range", IndexError), ("runtime_error", RuntimeError),
])
def test_the_error_in_flight_is_the_one_the_map_gives(kind, expected):
    # The agent's turn keeps a failed tool call's error this way: a refused value is a ValueError there too.
    got = probe.error_in_flight(kind, "значение отклонено", None)
    assert type(got) is expected and str(got) == "значение отклонено"


def test_a_python_error_in_flight_stays_itself():
    error = KeyError("ключ")

    def fail():
        raise error
    assert probe.error_in_flight("python", "", fail) is error


@pytest.mark.parametrize("text, start, end", [("a\ud800b", 1, 2), ("\udc80\udc81 хвост", 0, 2), ("Плита \udfff", 6, 7)])
def test_an_encode_failure_is_the_unicode_error_utf8_encoding_raises(text, start, end):
    with pytest.raises(UnicodeEncodeError) as expected:
        text.encode("utf-8")
    with pytest.raises(UnicodeEncodeError) as got:
        probe.throw_encode_failure(text, start, end, "surrogates not allowed")
    mine, theirs = got.value, expected.value
    assert (mine.encoding, mine.object, mine.start, mine.end, mine.reason, str(mine)) == \
        (theirs.encoding, theirs.object, theirs.start, theirs.end, theirs.reason, str(theirs))


@pytest.mark.parametrize("cause", [KeyError("поле"), ValueError("плохо"), RuntimeError("хост")])
def test_raise_from_keeps_the_cause_as_python_does(cause):
    def fail():
        raise cause
    with pytest.raises(ValueError) as got:
        probe.raise_from(fail, ValueError, "Ошибка в примитиве #0: " + str(cause))
    assert str(got.value) == "Ошибка в примитиве #0: " + str(cause)
    assert got.value.__cause__ is cause and got.value.__suppress_context__

