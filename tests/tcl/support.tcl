# Shared by the tcltest files: fixtures that the tests write themselves, a
# way to run a script in a fresh lumbrelsh and read its standard output, and
# a guard that each file leaves no image, channel, file or descriptor behind.
package require tcltest 2.5
namespace import ::tcltest::*
wm withdraw .

namespace eval ::lumbrel::test {
    namespace export fixture fifo pnm samples stdoutOf leftovers photoData
    variable feed [file join [file dirname [file normalize [info script]]] feed.py]
}

# Writes bytes to a file of the temporary directory and returns its path.
proc ::lumbrel::test::fixture {name bytes} {
    set path [file join [temporaryDirectory] $name]
    set f [open $path wb]
    puts -nonewline $f $bytes
    close $f
    return $path
}

# Reads a whole file as bytes.
proc ::lumbrel::test::contents {path} {
    set f [open $path rb]
    set bytes [read $f]
    close $f
    return $bytes
}

# Deterministic sample bytes that differ from pixel to pixel.
proc ::lumbrel::test::samples {count {seed 7}} {
    set bytes {}
    for {set i 0} {$i < $count} {incr i} {
        lappend bytes [expr {($i * 37 + $seed * 11 + ($i >> 8) * 5) & 255}]
    }
    return [binary format c* $bytes]
}

# A raw file: the magic and header lines as given, then generated samples.
proc ::lumbrel::test::pnm {magic width height {header {}} {seed 7}} {
    set bpp [expr {$magic eq "P6" ? 3 : 1}]
    return "$magic\n$header$width $height\n255\n[samples [expr {$width * $height * $bpp}] $seed]"
}

# Runs script in a new lumbrelsh and returns the bytes it wrote to standard
# output, a final newline included. With addressSpace (KiB), the shell runs
# with no more address space than that. With input, {pipe FILE} or {pty
# FILE}, the shell's standard input is a pipe or a terminal that delivers
# the bytes of FILE.
proc ::lumbrel::test::stdoutOf {script {addressSpace {}} {input {}}} {
    set path [fixture stdout-script.tcl "wm withdraw .\n$script\nexit\n"]
    set command [list [interpreter] $path]
    if {$addressSpace ne ""} {
        set command [list sh -c {ulimit -v "$0" && exec "$@"} $addressSpace {*}$command]
    }
    if {$input ne ""} {
        variable feed
        set command [list python3 $feed {*}$input {*}$command]
    }
    try {
        set child [open |[list {*}$command 2>@ stderr] rb]
        try {
            return [read $child]
        } finally {
            close $child
        }
    } finally {
        file delete $path
    }
}

# An address-space limit leaves no room for the shadow memory that
# AddressSanitizer reserves (terabytes), nor for valgrind, under which the
# memcheck runs start their shells.
testConstraint addressSpaceLimit [expr {
    ![string match *libasan* [::lumbrel::test::contents /proc/self/maps]] &&
    ![info exists ::env(LUMBREL_MEMCHECK)]
}]

# A FIFO whose background writer hands bytes to the one reader that opens
# it: a stream, which the read commands cannot measure as they do a file.
# The bytes wait in NAME.bytes beside it; delete both after the read.
proc ::lumbrel::test::fifo {name bytes} {
    set path [file join [temporaryDirectory] $name]
    fixture $name.bytes $bytes
    exec mkfifo $path
    exec sh -c {cat "$1.bytes" > "$1" 2>/dev/null} sh $path &
    return $path
}

# The size, pixels and transparency of a photo, for comparing two photos.
# Tk's PNG data carries each pixel's alpha, which its plain data leaves out;
# it is taken from a copy, which Tk marks as colour whatever the pixels, so
# that a grey photo and a colour one with the same pixels compare equal.
proc ::lumbrel::test::photoData {photo} {
    set copy [image create photo]
    try {
        $copy copy $photo -compositingrule set
        list [image width $photo] [image height $photo] [$copy data -format png]
    } finally {
        image delete $copy
    }
}

proc ::lumbrel::test::state {} {
    list images [lsort [image names]] channels [lsort [file channels]] \
        files [lsort [glob -nocomplain -directory [temporaryDirectory] *]] \
        descriptors [llength [glob -nocomplain /proc/self/fd/*]]
}

# What differs from the state when the file began, or nothing.
proc ::lumbrel::test::leftovers {} {
    variable before
    set now [state]
    set left {}
    foreach {what was} $before {what is} $now {
        if {$was ne $is} {lappend left $what $is}
    }
    return $left
}

set ::lumbrel::test::before [::lumbrel::test::state]
namespace import ::lumbrel::test::*

# The write tests compare whole files.
namespace eval ::lumbrel::test {namespace export contents}
namespace import ::lumbrel::test::contents
