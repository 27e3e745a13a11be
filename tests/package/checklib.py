"""The checks' common lines: "ok: ..." or "FAIL: ...", and their count."""

failures = 0


def check(ok, what):
    """Prints the outcome of one check; returns whether it held."""
    global failures
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures += 1
    return bool(ok)


def summary(name):
    """Prints the count of failed checks; the exit code for it."""
    print("%s: %d failed" % (name, failures))
    return 1 if failures else 0
