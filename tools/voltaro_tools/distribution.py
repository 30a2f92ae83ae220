"""What tools/ci-distribution reads from the runtime's status and from a
package's control fields, matched on their structure rather than on how they
happen to be printed.

    distribution.py registered KEY            (status on stdin)
    distribution.py registered-manifest PATH  (status on stdin)
    distribution.py shown-thumbnail PATH      (status on stdin)
    distribution.py depends DEPENDS NAME...   names that DEPENDS lacks, one a line
    distribution.py needed                    libraries a binary links by name
                                              (`readelf -d` on stdin), one a line
    distribution.py resolved LIBRARY          where the loader finds LIBRARY
                                              (`ldd` on stdin)

Each exits 0 when what it looks for is there, 1 when not.
"""

import json
import re
import sys


def registered_apps(status_json):
    """Application key -> manifest path of the runtime's registry."""
    return {app["key"]: app["manifest"] for app in json.loads(status_json)["apps"]}


def shown_thumbnails(status_json):
    """The thumbnail files that the dashboard's overlays show."""
    return {
        overlay["thumbnail"]["file"]
        for overlay in json.loads(status_json)["overlays"]
        if overlay.get("thumbnail") and overlay["thumbnail"].get("file")
    }


def depends_names(field):
    """The package names of a Depends field, alternatives included, without
    their versions and architecture qualifiers."""
    names = set()
    for relation in re.split(r"[,|]", field):
        name = re.split(r"[\s(:\[]", relation.strip(), maxsplit=1)[0]
        if name:
            names.add(name)
    return names


def missing_depends(field, wanted):
    present = depends_names(field)
    return [name for name in wanted if name not in present]


def needed_libraries(readelf_dynamic):
    """The NEEDED entries of `readelf -d`, in order."""
    return [m.group(1) for m in re.finditer(r"NEEDED.*\[(.*)\]", readelf_dynamic)]


def resolved_path(ldd_output, library):
    """Where `ldd` says the loader finds `library`; None when it finds it nowhere."""
    for line in ldd_output.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0] == library and fields[1] == "=>" and fields[2].startswith("/"):
            return fields[2]
    return None


def main(argv):
    command, args = argv[0], argv[1:]
    if command == "depends":
        missing = missing_depends(args[0], args[1:])
        for name in missing:
            print(name)
        return 1 if missing else 0
    try:
        status = sys.stdin.read()
        return answer(command, args, status)
    except (ValueError, KeyError, TypeError) as error:
        print(f"unreadable status: {error!r}", file=sys.stderr)
        return 1


def answer(command, args, status):
    if command == "needed":
        print("\n".join(needed_libraries(status)))
        return 0
    if command == "resolved":
        path = resolved_path(status, args[0])
        if path is None:
            return 1
        print(path)
        return 0
    if command == "registered":
        return 0 if args[0] in registered_apps(status) else 1
    if command == "registered-manifest":
        return 0 if args[0] in registered_apps(status).values() else 1
    if command == "shown-thumbnail":
        return 0 if args[0] in shown_thumbnails(status) else 1
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
