#!/usr/bin/env python3
"""Builds a spline table from one of the library's own media and exports it
as C source, by loading the built library and creating the table's medium in
an empty data folder. Standard library only.

Usage: export_spline_table.py LIBRARY DATA_FOLDER MEDIUM_NAME
The exported header lands in DATA_FOLDER; the exit status is 0 when it did.
"""
import ctypes
import os
import sys


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    library, folder, medium = sys.argv[1:]
    lib = ctypes.CDLL(os.path.abspath(library))
    paths = (ctypes.c_char_p * 1)(os.path.abspath(folder).encode())
    lib.Korvella_setDataPaths.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.c_int]
    lib.Korvella_setDataPaths(paths, 1)
    create = lib.Korvella_VLEFluid_createExternalObject
    create.restype = ctypes.c_void_p
    create.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                       ctypes.c_char_p]
    obj = create(medium.encode(), 0, None, 1, b"spline table export")
    if not obj:
        sys.stderr.write("the table could not be built: %s\n" % medium)
        return 1
    lib.Korvella_VLEFluid_destroyExternalObject.argtypes = [ctypes.c_void_p]
    lib.Korvella_VLEFluid_destroyExternalObject(obj)
    lib.Korvella_freeAllMemory()
    return 0


if __name__ == "__main__":
    sys.exit(main())
