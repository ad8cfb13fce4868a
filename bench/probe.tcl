# One contender, once, in a fresh process: the peak resident memory that
# its run adds above the photos it leaves (the kernel's peak is reset just
# before the run), written as "peak-KiB" to the result file. Under
# callgrind --toggle-collect=bench_measured only the run is counted.
#   lumbrelbench probe.tcl comparison index input source output result-file
wm withdraw .
source [file join [file dirname [info script]] contenders.tcl]
lassign $argv comparison index in src out result

proc status {field} {
    set f [open /proc/self/status r]
    set text [read $f]
    close $f
    regexp -line "^$field:\\s+(\\d+) kB" $text -> kib
    return $kib
}

lassign [lindex [::bench::contenders $comparison] $index] label setup run cleanup
# The pixels of every photo, 4 bytes a pixel.
proc photo_bytes {} {
    set bytes 0
    foreach image [image names] {
        if {[image type $image] eq "photo"} {
            incr bytes [expr {[image width $image] * [image height $image] * 4}]
        }
    }
    return $bytes
}

uplevel #0 $setup
set before [photo_bytes]
set f [open /proc/self/clear_refs w]
puts -nonewline $f 5
close $f
set rss [status VmRSS]
uplevel #0 [list measured $run]
set peak [status VmHWM]
set photos [expr {[photo_bytes] - $before}]
set f [open $result w]
puts $f [expr {$peak - $rss - $photos / 1024}]
close $f
uplevel #0 $cleanup
exit
