#!/usr/bin/env python3
"""Adds the licences of the shared libraries auditwheel bundled to a repaired wheel.

auditwheel copies each library the extension needs beyond the manylinux policy into
corvane.libs/ under a mangled name (libfreetype-1a2b3c4d.so.6.18.3 for the system's
libfreetype.so.6.18.3). This finds the file the library came from, the Debian package that
installed it, and puts that package's copyright file into the wheel's licence folder as
bundled/<library>.copyright, beside the licences of the data compiled into the extension.
The wheel is rebuilt in place with `wheel pack`, which writes its RECORD anew.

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
    """file name -> path of the x86-64 libraries the dynamic loader's cache knows."""
    found = {}
    for line in subprocess.run(["ldconfig", "-p"], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        match = re.match(r"\s*\S+ \((.*)\) => (\S+)$", line)
        if match and "x86-64" in match.group(1):
            path = Path(match.group(2)).resolve()
            found.setdefault(path.name, path)
    return found


def owning_package(path: Path) -> str:
    # With the merged /usr, dpkg may record a library under either spelling of its folder.
    if path.parts[1] == "usr":
        other = Path("/") / path.relative_to("/usr")
    else:
        other = Path("/usr") / path.relative_to("/")
    for candidate in (path, other):
        result = subprocess.run(["dpkg", "-S", str(candidate)], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":", 1)[0]
    raise SystemExit(f"bundle_licences: no Debian package owns {path}")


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
        for bundled in sorted((root / "corvane.libs").glob("*.so*")):
            match = MANGLED.match(bundled.name)
            if not match:
                raise SystemExit(f"bundle_licences: unexpected library name {bundled.name}")
            original = match.group("stem") + match.group("suffix")
            if original not in libraries:
                raise SystemExit(f"bundle_licences: {original} is not a library of this system")
            package = owning_package(libraries[original])
            shutil.copyfile(Path("/usr/share/doc") / package / "copyright",
                            licences / f"{match.group('stem')}.copyright")
            print(f"bundle_licences: {original} from {package}")
        wheel.unlink()
        subprocess.run([sys.executable, "-m", "wheel", "pack", "-d", str(wheel.parent), str(root)],
                       check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
