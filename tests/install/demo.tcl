# The viewer example's scripted mode, run as a newcomer's `./run demo` runs
# it without a display, and what it leaves behind read back on their own:
#   lumbrelsh demo.tcl VIEWER -tmpdir DIR
package require tcltest 2.5
namespace import ::tcltest::*
set viewer [file normalize [lindex $argv 0]]
configure {*}[lrange $argv 1 end]
wm withdraw .
set out [file join [temporaryDirectory] out]
file delete -force $out

test demo-1.1 {the scripted mode runs to its end and says what it did} -body {
    set said [exec [info nameofexecutable] $viewer -scripted $out 2>@ stderr]
    foreach step {"0. sample" "1. load" "2. decimate" "3. zoom" "4. edit" "5. save"
                  "6. read back" "7. preview"} {
        if {![regexp -line "^[string map {. \\.} $step] " $said]} {lappend missing $step}
    }
    list [info exists missing] [regexp -line {^\d+ passed, 0 failed$} $said]
} -result {0 1}

test demo-1.2 {it leaves the sample, the saved files and the preview} -body {
    lsort [lmap f [glob -directory $out *] {file tail $f}]
} -result {preview.png sample.ppm saved.pgm saved.ppm}

# Reads a file into a new photo; returns the photo, the comments and the
# metadata.
proc readBack {command path} {
    set photo [image create photo]
    set comments [$command -update meta $photo $path]
    list $photo $comments [lsort -stride 2 -index 0 [array get meta]]
}

# Photo pixels of the saved image (decimated by 2, zoomed by 3, placed at
# 16 8) and the sample pixels that they show, on a grid of places.
proc shownAndSource {saved sample} {
    set pairs {}
    foreach i {0 17 63 127} {
        foreach j {0 11 47 95} {
            foreach {dx dy} {0 0 2 2} {
                lappend pairs [$saved get [expr {16 + 3 * $i + $dx}] [expr {8 + 3 * $j + $dy}]] \
                    [$sample get [expr {2 * $i}] [expr {2 * $j}]]
            }
        }
    }
    return $pairs
}

set sample [image create photo]
readppm $sample [file join $out sample.ppm]
set expectedMeta [list author {lumbrel viewer} edited {by the scripted viewer} \
    grid {32 pixels} title {Colour gradient}]
set expectedComments "A sample made by the lumbrel viewer: red grows to the right,\ngreen\
    downwards, and blue towards the top left.\nSaved after decimating by 2 and zooming by 3.\n"

test demo-1.3 {saved.ppm holds the zoomed photo, its comments and its metadata} -body {
    lassign [readBack readppm [file join $out saved.ppm]] photo comments meta
    set wrong {}
    foreach {shown source} [shownAndSource $photo $sample] {
        if {$shown ne $source} {lappend wrong $shown $source}
    }
    list [image width $photo] [image height $photo] [$photo get 15 100] $wrong $comments $meta
} -cleanup {
    image delete $photo
} -result [list 400 296 {0 0 0} {} $expectedComments $expectedMeta]

test demo-1.4 {saved.pgm holds the grey of the same photo} -body {
    lassign [readBack readpgm [file join $out saved.pgm]] photo comments meta
    set wrong {}
    foreach {shown source} [shownAndSource $photo $sample] {
        lassign $source r g b
        set grey [expr {($r + $g + $b) / 3}]
        if {$shown ne [list $grey $grey $grey]} {lappend wrong $shown $source}
    }
    list [image width $photo] [image height $photo] $wrong $comments $meta
} -cleanup {
    image delete $photo
} -result [list 400 296 {} $expectedComments $expectedMeta]

test demo-1.5 {preview.png shows the four stages side by side on grey} -body {
    set preview [image create photo -format png -file [file join $out preview.png]]
    list [image width $preview] [image height $preview] [$preview get 0 0] \
        [expr {[$preview get 12 12] eq [$sample get 0 0]}] \
        [expr {[$preview get [expr {12 + 256 + 12}] 12] eq [$sample get 0 0]}]
} -cleanup {
    image delete $preview
} -result {1244 320 {128 128 128} 1 1}

image delete $sample
set failed $::tcltest::numTests(Failed)
# What the viewer wrote stays for a look when something failed.
if {!$failed} {file delete -force $out}
# Keeps cleanupTests from exiting 0 with Tk loaded.
testConstraint interactive 1
cleanupTests
exit [expr {$failed > 0}]
