#!/usr/bin/env python3
"""Adds the licences of the shared libraries auditwheel bundled to a repaired wheel.

auditwheel copies each library the extension needs beyond the manylinux policy into
corvane.libs/ under a mangled name (libfreetype-1a2b3c4d.so.6.18.3 for libfreetype.so.6).
This finds the file the library came from, the Debian package that installed it, and puts
that package's copyright file into the wheel's licence folder as <soname>.copyright, listed
in the metadata beside the licences of the data compiled into the extension. The wheel is
rebuilt in place with `wheel pack`, which writes its RECORD anew.

Usage: bundle_licences.py WHEEL
"""
from __future__ import annotations

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

MANGLED = re.compile(r"^(?P<stem>[^.]+)-[0-9a-f]{8}(?P<suffix>\..+)$")


def system_libraries() -> dict[str, Path]:
    """soname -> path, as the dynamic loader's cache knows them (x86-64 entries only)."""
    found = {}
    for line in subprocess.run(["ldconfig", "-p"], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        match = re.match(r"\s*(\S+) \((.*)\) => (\S+)$", line)
        if match and "x86-64" in match.group(2):
            found.setdefault(match.group(1), Path(match.group(3)))
    return found


def owning_package(path: Path) -> str:
    # dpkg records a library under the directory its package installs it to, which with
    # the merged /usr may be either spelling.
    real = path.resolve()
    candidates = [real, Path("/usr") / real.relative_to("/")] if not str(real).startswith("/usr/") \
        else [real, Path("/") / real.relative_to("/usr")]
    for candidate in candidates:
        result = subprocess.run(["dpkg", "-S", str(candidate)], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":", 1)[0]
    raise SystemExit(f"bundle_licences: no Debian package owns {real}")


def main() -> int:
    wheel = Path(sys.argv[1]).resolve()
    libraries = system_libraries()
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, "-m", "wheel", "unpack", "-d", scratch, str(wheel)],
                       check=True, stdout=subprocess.DEVNULL)
        (root,) = Path(scratch).iterdir()
        (dist_info,) = root.glob("*.dist-info")
        licences = dist_info / "licenses" / "bundled"
        licences.mkdir(parents=True, exist_ok=True)
        metadata = dist_info / "METADATA"
        lines = metadata.read_text(encoding="utf-8").split("\n")
        # License-File fields belong to the header, which ends at the first empty line.
        header_end = lines.index("") if "" in lines else len(lines)
        added = []
        for bundled in sorted((root / "corvane.libs").glob("*.so*")):
            match = MANGLED.match(bundled.name)
            if not match:
                raise SystemExit(f"bundle_licences: unexpected library name {bundled.name}")
            soname = match.group("stem") + match.group("suffix")
            if soname not in libraries:
                raise SystemExit(f"bundle_licences: {soname} is not a library of this system")
            package = owning_package(libraries[soname])
            copyright_file = Path("/usr/share/doc") / package / "copyright"
            target = licences / f"{soname}.copyright"
            shutil.copyfile(copyright_file, target)
            added.append(f"License-File: {target.relative_to(dist_info / 'licenses')}")
            print(f"bundle_licences: {soname} from {package}")
        lines[header_end:header_end] = added
        metadata.write_text("\n".join(lines), encoding="utf-8")
        wheel.unlink()
        subprocess.run([sys.executable, "-m", "wheel", "pack", "-d", str(wheel.parent), str(root)],
                       check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
