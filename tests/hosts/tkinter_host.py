"""Python's tkinter as a host, which loads Tcl and Tk privately: the
package in one interpreter, and the library loaded through ctypes, its
commands created with the interpreter's address, in another. Each runs
the round-trip script.

usage: tkinter_host.py LIBLUMBREL PACKAGE_DIR ROUNDTRIP_SCRIPT FOLDER
"""
import ctypes
import sys
import tkinter

library, package_dir, script, folder = sys.argv[1:]


def run_script(tk):
    tk.call("set", "argv", folder)
    tk.call("source", script)


packaged = tkinter.Tk()
packaged.tk.call("lappend", "auto_path", package_dir)
packaged.tk.eval("package require lumbrel; namespace import lumbrel::*")
run_script(packaged.tk)

# The Tcl that _tkinter loaded is found again by its name.
tcl = ctypes.CDLL(f"libtcl{tkinter.TclVersion}.so")
tcl.Tcl_CreateCommand.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p,
                                  ctypes.c_void_p, ctypes.c_void_p]
tcl.Tcl_CreateCommand.restype = ctypes.c_void_p
lumbrel = ctypes.CDLL(library)
loaded = tkinter.Tk()
for command, proc in [(b"readppm", lumbrel.ReadPPMCmd), (b"readpgm", lumbrel.ReadPGMCmd),
                      (b"writeppm", lumbrel.WritePPMCmd), (b"writepgm", lumbrel.WritePGMCmd)]:
    tcl.Tcl_CreateCommand(loaded.tk.interpaddr(), command, ctypes.cast(proc, ctypes.c_void_p),
                          None, None)
run_script(loaded.tk)
