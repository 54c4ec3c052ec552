#!/usr/bin/python3
"""Checks what Windows shows of a built executable: its icon (every size Explorer and the Start
menu ask for), what Properties, Details show, and how Windows starts it:
the version resource (in Italian, with the project's name, description, version and copyright)
and the application manifest (asInvoker without UI access, the supported Windows versions). The expected values
are read where the project keeps them: CMakeLists.txt's project() and debian/copyright.

Usage: file-properties.py EXE PROJECT_SOURCE_DIR
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = {16, 24, 32, 48, 64, 256}
ITALIAN = 0x0410
UNICODE_CODE_PAGE = 1200
# The supportedOS identifiers of Windows Vista, 7, 8, 8.1, and 10 and 11.
SUPPORTED_WINDOWS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def resources(pe, type_id):
    """(language, bytes) of every resource of the given type."""
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            for name in entry.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    yield language.id, pe.get_data(data.OffsetToData, data.Size)


def main():
    exe, source_dir = sys.argv[1:]
    with open(source_dir + "/CMakeLists.txt", encoding="utf-8") as f:
        project = re.search(r'^project\(\S+ VERSION (\S+) DESCRIPTION "([^"]*)"', f.read(), re.MULTILINE)
    version, description = project.groups()
    with open(source_dir + "/debian/copyright", encoding="utf-8") as f:
        holder = re.search(r"^Copyright: (.*)$", f.read(), re.MULTILINE).group(1)
    pe = pefile.PE(exe)

    expected = {
        "FileDescription": description,
        "FileVersion": version,
        "InternalName": "somma-frazioni",
        "LegalCopyright": "Copyright " + holder,
        "OriginalFilename": "somma-frazioni.exe",
        "ProductName": "somma-frazioni",
        "ProductVersion": version,
    }
    tables = {}
    translations = []
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations += [var.entry.get(b"Translation") for var in info.Var]
    strings = tables.get("%04X%04X" % (ITALIAN, UNICODE_CODE_PAGE), {})
    print("version resource:", strings or "none")
    expect(strings == expected, "the Italian string table should be %s" % expected)
    expect(translations == ["0x%04x 0x%04x" % (ITALIAN, UNICODE_CODE_PAGE)], "translation %s" % translations)
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    numbers = [int(n) for n in version.split(".")] + [0]
    expect(fixed is not None and (fixed.FileVersionMS, fixed.FileVersionLS) ==
           (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]),
           "the fixed file version should be %s.0" % version)
    expect([language for language, _ in resources(pe, RT_VERSION)] == [ITALIAN],
           "one version resource, in Italian")

    # An icon group lists its images: 6 bytes of header, then 14 bytes for each (width and
    # height first, 0 meaning 256).
    groups = [data for _, data in resources(pe, RT_GROUP_ICON)]
    sizes = set()
    if groups:
        count = int.from_bytes(groups[0][4:6], "little")
        sizes = {groups[0][6 + 14 * i] or 256 for i in range(count)}
    print("icon sizes:", sorted(sizes))
    expect(len(groups) == 1, "one icon group, not %d" % len(groups))
    expect(sizes == ICON_SIZES, "the icon in sizes %s" % sorted(ICON_SIZES))
    expect(len(list(resources(pe, RT_ICON))) == len(ICON_SIZES), "one icon image per size")

    manifests = [data for _, data in resources(pe, RT_MANIFEST)]
    expect(len(manifests) == 1, "one manifest, not %d" % len(manifests))
    if manifests:
        root = ElementTree.fromstring(manifests[0])
        execution = list(root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel"))
        levels = [e.get("level") for e in execution]
        # uiAccess="true" makes Windows refuse to start a program that is not signed.
        ui_access = [e.get("uiAccess") for e in execution]
        systems = {e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")}
        identity = root.find("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
        print("manifest: execution level %s, %d supported Windows versions, version %s"
              % (levels, len(systems), identity.get("version") if identity is not None else None))
        expect(levels == ["asInvoker"], "the manifest should ask to run asInvoker")
        expect(ui_access == ["false"], "the manifest should ask for no UI access (uiAccess=\"false\")")
        expect(systems == SUPPORTED_WINDOWS, "the manifest should list Windows Vista to 11")
        expect(identity is not None and identity.get("version") == version + ".0",
               "the manifest's assembly version should be %s.0" % version)

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
