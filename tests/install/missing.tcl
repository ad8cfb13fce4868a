# The installed package read by a Tcl whose build of it is not installed:
# run as
#   TCLSH missing.tcl MODULE
# with TCLLIBPATH naming a prefix that holds only the other Tcl's build. The
# package must fail with a message that names the missing build, by this
# Tcl's major version, and its module.
set module [lindex $argv 0]
set major [lindex [split [info tclversion] .] 0]
if {![catch {package require lumbrel} message]} {
    puts stderr "lumbrel loaded, though its build for Tcl $major is not installed"
    exit 1
}
if {![string match "lumbrel 1.0 for Tcl $major* is not installed: * has no $module" $message]} {
    puts stderr "unexpected message: $message"
    exit 1
}
