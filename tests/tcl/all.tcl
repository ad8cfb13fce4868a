# Runs the tcltest files of this folder, each in a fresh lumbrelsh, and exits
# non-zero when any test fails.
package require tcltest 2.5
namespace import ::tcltest::*
configure -testdir [file dirname [file normalize [info script]]] {*}$argv
# Each run starts from an empty temporary folder, so files left behind show.
file delete -force {*}[glob -nocomplain -directory [temporaryDirectory] *]
# With Tk loaded, runAllTests would otherwise exit 0 from its cleanupTests
# before it could report the failures.
testConstraint interactive 1
interpreter [info nameofexecutable]
exit [runAllTests]
