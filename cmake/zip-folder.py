"""Zips a folder with the same bytes whoever zips it, wherever and whenever: entries in name
order, each dated at the release's time, with the same modes and no owner.
Usage: zip-folder.py FOLDER ZIP RELEASE_TIME"""
import os
import sys
import time
import zipfile

folder, archive, release_time = sys.argv[1], sys.argv[2], int(sys.argv[3])
date_time = time.gmtime(release_time)[:6]
names = sorted(os.path.relpath(os.path.join(root, name), folder)
               for root, _, files in os.walk(folder) for name in files)
with zipfile.ZipFile(archive + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as output:
    for name in names:
        entry = zipfile.ZipInfo(name.replace(os.sep, "/"), date_time)
        entry.external_attr = 0o100644 << 16
        entry.create_system = 3
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(folder, name), "rb") as data:
            output.writestr(entry, data.read(), compresslevel=9)
os.replace(archive + ".part", archive)
