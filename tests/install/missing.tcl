# The installed package read by a Tcl whose build of it is not installed:
# run as
#   TCLSH missing.tcl BUILD MODULE
# with TCLLIBPATH naming a prefix that holds only the other Tcl's build. The
# package must fail with a message that names the missing build and module.
lassign $argv build module
if {![catch {package require lumbrel} message]} {
    puts stderr "lumbrel loaded, though its build for $build is not installed"
    exit 1
}
if {![string match "lumbrel 1.0 for $build is not installed: * has no $module" $message]} {
    puts stderr "unexpected message: $message"
    exit 1
}
