# The four commands of a library built for another Tcl major version than
# this interpreter's: each fails with this Tcl's own version-conflict
# message, before it touches a photo or a file. Prints "ok" or fails.
package require Tk
wm withdraw .
image create photo p
set expected "version conflict for package \"Tcl\": have [info patchlevel], need *"
foreach command {
    {readppm p /nonexistent/in.ppm}
    {readpgm -zoom 2 2 p /nonexistent/in.pgm}
    {writeppm /nonexistent/out.ppm p}
    {writepgm /nonexistent/out.pgm p -output meta text}
} {
    if {![catch $command message] || ![string match $expected $message]} {
        error "[lindex $command 0]: [list $message]"
    }
}
puts ok
