# The four commands in an interpreter that has no Tk: each fails with Tcl's
# message that Tk is not there, and nothing is written. Prints "ok" or fails.
set dir [lindex $argv 0]
# The library asks for the Tk of its own Tcl version, which is this Tcl's.
set expected "package Tk [info tclversion] is not present"
foreach command {
    {readppm p in.ppm}
    {readpgm -zoom 2 2 p in.pgm}
    {writeppm out.ppm p}
    {writepgm out.pgm p -output meta text}
} {
    set words [lreplace $command end end [file join $dir [lindex $command end]]]
    if {[lindex $command 0] in {writeppm writepgm}} {
        set words [lreplace $command 1 1 [file join $dir [lindex $command 1]]]
    }
    if {![catch $words message] || $message ne $expected} {
        error "[lindex $command 0]: [list $message]"
    }
}
if {[glob -nocomplain -directory $dir *] ne {}} {error "files left: [glob -directory $dir *]"}
puts ok
