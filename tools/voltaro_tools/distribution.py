"""What tools/ci-distribution reads from the runtime's status and from a
package's control fields, matched on their structure rather than on how they
happen to be printed. `answer` asks the status:

    registered KEY            an application KEY is registered
    registered-manifest PATH  an application is registered with manifest PATH
    shown-thumbnail PATH      a dashboard overlay shows the thumbnail PATH

and returns 0 when what it looks for is there, 1 when not.
"""

import json
import re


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


def answer(command, args, status):
    if command == "registered":
        return 0 if args[0] in registered_apps(status) else 1
    if command == "registered-manifest":
        return 0 if args[0] in registered_apps(status).values() else 1
    if command == "shown-thumbnail":
        return 0 if args[0] in shown_thumbnails(status) else 1
    raise RuntimeError(f"no such question: {command}")
