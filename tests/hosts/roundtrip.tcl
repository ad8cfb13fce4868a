# What every host must be able to do with the four commands, however it
# loaded Tcl and Tk: read a file into a photo as Tk's own reader does, and
# write it back byte for byte, as colour and as grey. Run with the folder
# for its files as its one argument; it prints "ok" or fails.
package require Tk
wm withdraw .
set dir [lindex $argv 0]

proc bytes {path} {
    set f [open $path rb]
    set data [read $f]
    close $f
    return $data
}

set ppm [file join $dir in.ppm]
set f [open $ppm wb]
puts -nonewline $f "P6\n#gain= 2\n#made here\n3 2\n255\n"
puts -nonewline $f [binary format c* {10 20 30 40 50 60 70 80 90 100 110 120 130 140 150 160 170 180}]
close $f

image create photo mine
image create photo tks -file $ppm -format ppm
set comments [readppm -update meta mine $ppm]
if {$comments ne "made here\n" || $meta(gain) ne "2"} {
    error "comments [list $comments], metadata [array get meta]"
}
if {[mine data] ne [tks data]} {error "pixels differ from Tk's own reader"}

set out [file join $dir out.ppm]
writeppm $out mine -output meta $comments
if {[bytes $out] ne [bytes $ppm]} {error "written PPM differs: [list [bytes $out]]"}
set grey [file join $dir out.pgm]
writepgm $grey mine
if {[bytes $grey] ne "P5\n3 2\n255\n[binary format c* {20 50 80 110 -116 -86}]"} {
    error "written PGM differs: [list [bytes $grey]]"
}
image create photo back
readpgm back $grey
if {[back get 1 1] ne {140 140 140}} {error "grey read back as [back get 1 1]"}
image delete mine tks back
file delete $ppm $out $grey
puts ok
