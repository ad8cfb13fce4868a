# The installed Tcl package as a host meets it: run as
#   HOST package.tcl PREFIX MODULE LIBRARY -tmpdir DIR
# by tclsh, wish and the installed lumbrelsh, with TCLLIBPATH naming the
# prefix's folder of Tcl packages. MODULE and LIBRARY name the files of the
# package's module and of the library that this host's Tcl must load.
package require tcltest 2.5
namespace import ::tcltest::*
lassign $argv prefix module library
set prefix [file normalize $prefix]
configure {*}[lrange $argv 3 end]
package require Tk
wm withdraw .
set images [image names]

# The files of the process's mappings whose names begin with name.
proc mapped {name} {
    set f [open /proc/self/maps]
    set maps [read $f]
    close $f
    set files {}
    foreach line [split $maps \n] {
        set path [lindex $line end]
        if {[string match $name* [file tail $path]]} {lappend files $path}
    }
    return [lsort -unique $files]
}

# The files of those mappings, by name where they are in the prefix.
proc named {prefix files} {
    lmap path $files {expr {[string match $prefix/* $path] ? [file tail $path] : $path}}
}

test package-1.1 {the package loads its module and library from the prefix, and no other} -body {
    list [package require lumbrel] [lsort [namespace eval ::lumbrel {namespace export}]] \
        [named $prefix [mapped lib*lumbrel*]]
} -result [list 1.0 {readpgm readppm writepgm writeppm} [lsort [list $library $module]]]

test package-1.2 {a photo goes out and back through the namespaced commands} -setup {
    image create photo out
    out put {{#ff0000 #00ff00 #0000ff #ffffff}
             {#102030 #405060 #708090 #a0b0c0}
             {#000000 #010203 #fefdfc #808080}}
    image create photo back
    image create photo grey
    array set meta {scale 2 lens {f/2.8}}
    set ppm [file join [temporaryDirectory] trip.ppm]
    set pgm [file join [temporaryDirectory] trip.pgm]
} -body {
    lumbrel::writeppm $ppm out -output meta "first try\nsecond"
    set comments [lumbrel::readppm -update got back $ppm]
    lumbrel::writepgm $pgm out
    lumbrel::readpgm grey $pgm
    list $comments [lsort -stride 2 -index 0 [array get got]] \
        [expr {[back data] eq [out data]}] [grey get 0 0] [grey get 3 1] [grey get 3 2]
} -cleanup {
    image delete out back grey
    file delete $ppm $pgm
    unset -nocomplain meta got
} -result [list "first try\nsecond\n" {lens f/2.8 scale 2} 1 {85 85 85} {176 176 176} {128 128 128}]

test package-1.3 {messages name the command as invoked} -setup {
    namespace eval ::user {namespace import ::lumbrel::*}
} -body {
    list [catch {lumbrel::readppm p} m1] $m1 \
        [catch {namespace eval ::user {readpgm nophoto x.pgm}} m2] $m2 \
        [catch {::lumbrel::writepgm x.pgm} m3] $m3 \
        [catch {namespace eval ::user {writeppm x.ppm nophoto}} m4] $m4
} -cleanup {
    namespace delete ::user
} -result [list \
    1 {usage: lumbrel::readppm ?-zoom x y? ?-decimate x y? ?-update avar? photo ppm-file ?x y?} \
    1 {readpgm: photo window nophoto not found} \
    1 {wrong # args: should be "::lumbrel::writepgm file photo [-output arrayName] ?comments?..."} \
    1 {unknown photo window "nophoto"}]

test package-1.4 {nothing is left behind} -body {
    list [expr {[image names] eq $images}] [file channels file*] \
        [glob -nocomplain -directory [temporaryDirectory] *]
} -result {1 {} {}}

set failed $::tcltest::numTests(Failed)
# Keeps cleanupTests from exiting 0 with Tk loaded.
testConstraint interactive 1
cleanupTests
exit [expr {$failed > 0}]
