"""Reads a pack ZIP with Python's zipfile and prints what the tests compare as JSON."""
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    infos = archive.infolist()
    print(json.dumps({
        "names": [i.filename for i in infos],
        "methods": sorted({i.compress_type for i in infos}),
        "times": sorted({list(i.date_time).__repr__() for i in infos}),
        "testzip": archive.testzip(),
        "manifestKeys": list(json.loads(archive.read("manifest.json")).keys()),
        "manifest": json.loads(archive.read("manifest.json")),
        "readme": archive.read("README.txt").decode("utf-8"),
        "samples": {i.filename: archive.read(i).hex() for i in infos if i.filename.startswith("samples/") and not i.is_dir()},
    }))
