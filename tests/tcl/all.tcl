# Runs the tcltest files of this folder, each in a fresh lumbrelsh; exits
# non-zero when any test fails, which cleanupTests alone does not under Tk.
package require tcltest 2.5
namespace import ::tcltest::*
configure -testdir [file dirname [file normalize [info script]]] {*}$argv
interpreter [info nameofexecutable]
exit [runAllTests]
