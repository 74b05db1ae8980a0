#!/usr/bin/env python3
"""Checks the includes of the engine libraries against their layers.

Every library folder declares in its CMakeLists.txt (qlib_library DEPENDS) the
libraries below it; the build writes them to a layers file, one
"name=folder:dep,dep" a line. A file of a library may include headers of its own
folder and of every library it depends on, directly or through another one. This
script fails on:
  - an include of another library's header that the layers do not allow (one that
    runs upward or sideways);
  - an operating-system, SDL, FreeType, fontconfig, ImGui or GLib header outside platform/;
  - an include of a platform implementation (platform/sdl/..., platform/posix/...)
    outside platform/: engine code sees only the headers at platform/'s top.
"""
import argparse
import os
import re
import sys

# System headers only platform/ may include: POSIX and Linux interfaces, the
# libraries behind the platform layer, and those of other systems.
FORBIDDEN_SYSTEM = re.compile(
    r"^(unistd|fcntl|dirent|iconv|dlfcn|pthread|sched|strings|poll|termios|pwd|grp|glob|fnmatch|"
    r"libgen|ucontext|spawn|syslog|utime|malloc|execinfo|semaphore|langinfo|wordexp|netdb|aio)\.h$"
    r"|^(sys|linux|arpa|net|netinet|asm|bits)/"
    r"|^SDL|^SDL2/|^ft2build\.h$|^freetype/|^fontconfig/|^imgui|^glib|^gio/|^X11/|^GL/|^windows\.h$|^win32|^mach/",
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


def read_layers(path):
    """name -> (folder, [dependency names])"""
    layers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, rest = line.split("=", 1)
            folder, deps = rest.split(":", 1)
            layers[name] = (folder, [d for d in deps.split(",") if d])
    return layers


def allowed_folders(layers):
    """folder -> set of folders its files may include from (itself and everything below)."""
    result = {}
    for name, (folder, _) in layers.items():
        seen, stack = set(), [name]
        while stack:
            n = stack.pop()
            if n in seen or n not in layers:
                continue
            seen.add(n)
            stack.extend(layers[n][1])
        result[folder] = {layers[n][0] for n in seen}
    return result


def owner(path, folders):
    """The library folder a relative path belongs to (the longest matching folder)."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--layers", required=True, help="the layers file the build wrote")
    args = parser.parse_args()

    layers = read_layers(args.layers)
    allowed = allowed_folders(layers)
    folders = list(allowed)
    for missing in (d for name, (_, deps) in layers.items() for d in deps if d not in layers):
        print(f"layers: a library depends on {missing}, which does not exist")
        return 1

    faults = []
    checked = 0
    for folder in folders:
        top = os.path.join(args.root, folder)
        for dirpath, _, files in os.walk(top):
            rel_dir = os.path.relpath(dirpath, args.root).replace(os.sep, "/")
            if owner(rel_dir, folders) != folder:
                continue  # a library folder of its own below this one (game/screens below game)
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = f"{rel_dir}/{name}"
                checked += 1
                with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        where = f"{rel}:{number}: {kind}{target}{'>' if kind == '<' else kind}"
                        if folder != "platform":
                            if kind == "<" and FORBIDDEN_SYSTEM.search(target):
                                faults.append(f"{where}: system header outside platform/")
                                continue
                            if target.startswith("platform/") and target.count("/") > 1:
                                faults.append(f"{where}: a platform implementation; include platform/<facility>.h")
                                continue
                        if kind != '"':
                            continue
                        target_owner = owner(os.path.dirname(target), folders)
                        if target_owner is not None and target_owner not in allowed[folder]:
                            faults.append(
                                f"{where}: {folder}/ may include only from {', '.join(sorted(allowed[folder]))}")
    for fault in faults:
        print(fault)
    print(f"layering: {checked} files of {len(folders)} libraries checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
