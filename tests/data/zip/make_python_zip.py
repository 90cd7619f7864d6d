# Makes python_deflate.zip with Python's zipfile (deflate), for zipfile_test.cpp.
# Run from tests/data/zip:  python3 make_python_zip.py
import zipfile

with zipfile.ZipFile("python_deflate.zip", "w", compression=zipfile.ZIP_DEFLATED) as z:
    for name in ("alc.txt", "blob.bin", "tiny.txt"):
        info = zipfile.ZipInfo(name, date_time=(2024, 2, 29, 23, 59, 58))
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, "rb") as f:
            z.writestr(info, f.read())
    empty = zipfile.ZipInfo("empty.txt", date_time=(1980, 1, 1, 0, 0, 0))
    empty.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(empty, b"")
    z.comment = b"made by Python zipfile"
