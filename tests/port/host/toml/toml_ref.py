# Reads each file named on the command line with python's tomllib and prints
# one line per file: "OK " and its values in a canonical form, "OK-BEYOND"
# for valid TOML with values outside the subset, or "ERR " and the exception. The canonical form lists every non-table value as
# path/key=value, sorted; names and strings are hex of their Latin-1 bytes.
import sys
import tomllib


def h(s):
    return s.encode("latin-1").hex()


def val(v):
    if isinstance(v, bool):
        return "b1" if v else "b0"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, str):
        return "s" + h(v)
    if isinstance(v, list):
        return "[" + ",".join(val(x) for x in v) + "]"
    raise TypeError(type(v).__name__)


def flat(d, path, out):
    for k, v in d.items():
        if isinstance(v, dict):
            flat(v, path + [k], out)
        else:
            out.append(".".join(h(p) for p in path) + "/" + h(k) + "=" + val(v))


for name in sys.argv[1:]:
    try:
        with open(name, "rb") as f:
            # A leading byte-order mark is skipped, as a file reader does.
            doc = tomllib.loads(f.read().decode("utf-8-sig"))
    except Exception as e:  # noqa: BLE001 - every refusal is reported alike
        print("ERR " + type(e).__name__)
        continue
    try:
        out = []
        flat(doc, [], out)
        out.sort()
        print("OK " + ";".join(out))
    except (TypeError, UnicodeEncodeError) as e:
        # Valid TOML holding values the subset has no form for (floats,
        # dates, tables in arrays, characters above U+00FF).
        print("OK-BEYOND " + type(e).__name__)
