"""A small reader of Value Change Dump files for the tests: the timescale,
the variables by their full name (scope.name) and each one's changes."""


def read(path):
    """Returns (timescale, {name: [(time, value), ...]}); the first entry of
    each list is the value at $dumpvars."""
    with open(path) as f:
        text = f.read()
    header, body = text.split("$enddefinitions $end", 1)
    timescale = header.split("$timescale", 1)[1].split("$end", 1)[0].strip()
    codes, scopes = {}, []
    words = header.split()
    i = 0
    while i < len(words):
        w = words[i]
        if w == "$scope":
            scopes.append(words[i + 2])
            i += 4
        elif w == "$upscope":
            scopes.pop()
            i += 2
        elif w == "$var":
            codes[words[i + 3]] = ".".join(scopes + [words[i + 4]])
            i += 6
        else:
            i += 1
    changes = {name: [] for name in codes.values()}
    time, last = 0, -1
    for line in body.split("\n"):
        line = line.strip()
        if not line or line in ("$dumpvars", "$end"):
            continue
        if line.startswith("#"):
            time = int(line[1:])
            assert time > last, "times must increase: #%d after #%d" % (time, last)
            last = time
        elif line[0] == "b":
            value, code = line[1:].split()
            changes[codes[code]].append((time, int(value, 2)))
        else:
            changes[codes[line[1:]]].append((time, int(line[0])))
    return timescale, changes, last
