#!/usr/bin/env python3
"""Writes a test package. Usage: make_archive.py OUT SPEC...
SPEC: f:NAME=TEXT (file), x:NAME=TEXT (executable file), d:NAME (folder),
l:NAME=TARGET (symbolic link), h:NAME=TARGET (hard link).
OUT ending in .zip makes a zip, anything else a gzip-compressed tar."""
import io, sys, tarfile, zipfile

out, specs = sys.argv[1], sys.argv[2:]
if out.endswith(".zip"):
    with zipfile.ZipFile(out, "w") as z:
        for s in specs:
            kind, rest = s[0], s[2:]
            name, _, text = rest.partition("=")
            if kind in "fx":
                z.writestr(name, text)
            elif kind == "d":
                z.writestr(name.rstrip("/") + "/", "")
    sys.exit(0)
with tarfile.open(out, "w:gz", format=tarfile.GNU_FORMAT) as t:
    for s in specs:
        kind, rest = s[0], s[2:]
        name, _, text = rest.partition("=")
        info = tarfile.TarInfo(name)
        if kind in "fx":
            data = text.encode()
            info.size = len(data)
            info.mode = 0o755 if kind == "x" else 0o644
            t.addfile(info, io.BytesIO(data))
        elif kind == "d":
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            t.addfile(info)
        elif kind == "l":
            info.type = tarfile.SYMTYPE
            info.linkname = text
            t.addfile(info)
        elif kind == "h":
            info.type = tarfile.LNKTYPE
            info.linkname = text
            t.addfile(info)
