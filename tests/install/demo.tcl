# The viewer example's scripted mode, run as a newcomer's `./run demo` runs
# it without a display and without a locale, and what it leaves behind read
# back on their own; then the viewer's window and editor:
#   lumbrelsh demo.tcl VIEWER -tmpdir DIR
package require tcltest 2.5
namespace import ::tcltest::*
set viewer [file normalize [lindex $argv 0]]
configure {*}[lrange $argv 1 end]
wm withdraw .
set out [file join [temporaryDirectory] out]
file delete -force $out

# The words that run a command with no locale set, as on a bare machine or
# in a service: Tcl then reads scripts as ISO 8859-1.
proc withoutLocale {} {
    set words env
    foreach name [array names ::env] {
        if {$name in {LANG LANGUAGE} || [string match LC_* $name]} {lappend words -u $name}
    }
    return $words
}

test demo-1.1 {the scripted mode runs to its end and says what it did} -body {
    set said [exec {*}[withoutLocale] [info nameofexecutable] $viewer -scripted $out 2>@ stderr]
    foreach step {"0. sample" "1. load" "2. decimate" "3. zoom" "4. edit" "5. save"
                  "6. read back" "7. PAM" "8. PBM" "9. preview"} {
        if {![regexp -line "^[string map {. \\.} $step] " $said]} {lappend missing $step}
    }
    list [info exists missing] [regexp -line {^\d+ passed, 0 failed$} $said]
} -result {0 1}

test demo-1.2 {it leaves the sample, the saved files and the preview} -body {
    lsort [lmap f [glob -directory $out *] {file tail $f}]
} -result {alpha.pam bitmap.pbm preview.png sample.ppm saved.pam saved.pgm saved.ppm}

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

test demo-1.5 {preview.png shows the six stages side by side on grey} -body {
    set preview [image create photo -format png -file [file join $out preview.png]]
    list [image width $preview] [image height $preview] [$preview get 0 0] \
        [expr {[$preview get 12 12] eq [$sample get 0 0]}] \
        [expr {[$preview get [expr {12 + 256 + 12}] 12] eq [$sample get 0 0]}]
} -cleanup {
    image delete $preview
} -result {1444 320 {128 128 128} 1 1}

test demo-1.6 {saved.pam holds the PAM's pixels, transparency, comments and metadata} -body {
    # Read, not made with -file, so that Tk 9 gives neither photo metadata
    # that data would write into the bytes compared.
    set made [image create photo]
    $made read [file join $out alpha.pam] -format pnm
    set back [image create photo]
    set comments [$back read [file join $out saved.pam] -format pnm]
    list [expr {[$back data -format {pnm -type pam}] eq [$made data -format {pnm -type pam}]}] \
        $comments
} -cleanup {
    image delete $made $back
} -result {1 {title= Transparency ramp
Opaque at the right, transparent at the left.
}}

# Runs the viewer in a lumbrelsh of its own without a locale, with the words
# of its command line; script runs once the window is up, and the list that
# it returns comes back, written as UTF-8 so that no locale changes it.
proc viewerWindow {words script} {
    set probe [makeFile [string map [list @script@ $script] {
        source [lindex $argv 0]
        viewer::main [lrange $argv 2 end]
        update
        set f [open [lindex $argv 1] w]
        fconfigure $f -encoding utf-8
        puts -nonewline $f [apply {{} {@script@}}]
        close $f
        viewer::quit
    }] probe.tcl]
    set said [file join [temporaryDirectory] said.txt]
    exec {*}[withoutLocale] [info nameofexecutable] $probe $::viewer $said {*}$words >@ stdout
    set f [open $said]
    fconfigure $f -encoding utf-8
    set told [read $f]
    close $f
    file delete $probe $said
    return $told
}

test demo-2.1 {without a locale the labels and the status line read as written} -body {
    viewerWindow {} {
        list [.bar.open cget -text] [.bar.pgm cget -text] [.menu.file entrycget 4 -label] \
            [.status cget -text]
    }
} -match glob -result [list "Open\u2026" "Save PGM\u2026" "Save as PPM\u2026" \
    "sample.ppm: raw PPM, 256 \u00d7 192 in the file, 256 \u00d7 192 in the photo, read in *"]

# Writes a file of the temporary directory, unless bytes is empty, and
# returns its path.
proc badFile {name bytes} {
    set path [file join [temporaryDirectory] $name]
    if {$bytes ne ""} {
        set f [open $path wb]
        puts -nonewline $f $bytes
        close $f
    }
    return $path
}

# Files that the viewer cannot show, and the line that it tells of each; the
# comments in front of a read command's message are not part of it.
set badFiles {
    missing {} {couldn't open "@": no such file or directory}
    picture.gif "GIF89a\1\0\1\0" {@: not a Netpbm file}
    short.pgm "P2\n2 2\n255\n0 1 2" {couldn't recognize data in image file "@"}
    short.ppm "P6\n#a note\n#another\n2 2\n255\nabc" {@: too short or read error}
}

test demo-2.2 {a bad file named on the command line: its message in the status line} -setup {
    set path [badFile short.ppm [lindex $badFiles 10]]
} -body {
    viewerWindow [list $path] {list [.status cget -text] [dict get $::viewer::shown photo]}
} -cleanup {
    file delete $path
} -result [list "[file join [temporaryDirectory] short.ppm]: too short or read error" {}]

set n 2
foreach {name bytes message} $badFiles {
    set path [file join [temporaryDirectory] $name]
    test demo-2.[incr n] "scripted, $name: one line on standard error, status 1" -setup {
        badFile $name $bytes
        set err [file join [temporaryDirectory] err.txt]
    } -body {
        set code [catch {
            exec {*}[withoutLocale] [info nameofexecutable] $viewer -scripted \
                [file join [temporaryDirectory] bad] $path >/dev/null 2>$err
        }]
        set f [open $err]
        set said [read $f]
        close $f
        list $code [lindex $::errorCode 0] [lindex $::errorCode end] $said
    } -cleanup {
        file delete -force $path $err [file join [temporaryDirectory] bad]
    } -result [list 1 CHILDSTATUS 1 "viewer.tcl: [string map [list @ $path] $message]\n"]
}

# Runs the viewer scripted on file from folder dir; returns its exit code
# and what it said on standard error. The name reaches the viewer through
# the shell, since exec takes a word that begins with "|" as a pipe.
proc scriptedOn {dir file} {
    set err [file join [temporaryDirectory] err.txt]
    set here [pwd]
    cd $dir
    try {
        set code [catch {
            exec {*}[withoutLocale] FILE=$file sh -c {exec "$0" "$1" -scripted "$2" "$FILE"} \
                [info nameofexecutable] $::viewer [file join [temporaryDirectory] bad] \
                >/dev/null 2>$err
        }]
    } finally {
        cd $here
    }
    set f [open $err]
    set said [read $f]
    close $f
    file delete -force $err [file join [temporaryDirectory] bad]
    list $code $said
}

test demo-2.10 {a name that begins with "|" names a file, not a pipeline} -setup {
    set dir [file join [temporaryDirectory] pipe]
    file mkdir $dir
} -body {
    list {*}[scriptedOn $dir {|touch marker}] [glob -nocomplain -tails -directory $dir *]
} -cleanup {
    file delete -force $dir
} -result [list 1 "viewer.tcl: couldn't open \"./|touch marker\": no such file or directory\n" {}]

# The probe reads the header in pieces: a comment line of 1.1 GB of NULs
# (sparse) is refused as the read commands refuse it, not read whole.
test demo-2.11 {a header comment of 1.1 GB: refused, the viewer unharmed} -setup {
    set path [badFile nul.ppm "P6\n#"]
    set c [open $path {WRONLY APPEND}]
    chan truncate $c 1100000000
    seek $c 0 end
    puts -nonewline $c "\n1 1\n255\nabc"
    close $c
} -body {
    scriptedOn [temporaryDirectory] $path
} -cleanup {
    file delete $path
} -result [list 1 "viewer.tcl: [file join [temporaryDirectory] nul.ppm]: header comments too long\n"]

# The editor and the file commands of the viewer, in this interpreter.
source $viewer
viewer::build_window
set sampleFile [file join $out sample.ppm]
viewer::make_sample $sampleFile

# Whether a name and value go out through writeppm and come back as they were.
proc comesBack {name value} {
    image create photo trip -width 1 -height 1
    array set one [list $name $value]
    set path [file join [temporaryDirectory] trip.ppm]
    writeppm $path trip -output one
    set comments [readppm -update back trip $path]
    image delete trip
    file delete $path
    expr {$comments eq "" && [array get back] eq [list $name $value]}
}

# Whether the editor's Set takes the name and value.
proc editorTakes {name value} {
    array unset ::viewer::meta
    array set ::viewer::field [list name $name value $value]
    viewer::set_field
    set taken [info exists ::viewer::meta($name)]
    if {$taken != ([.pw.side.meta.problem cget -text] eq "")} {error "message and table disagree"}
    return $taken
}

test demo-3.1 {the editor takes exactly the names and values that come back unchanged} -body {
    set wrong {}
    foreach {name value} [list \
        exposure 1/60 "exposure time" 1/60 " lead" v "trail " v "" v a=b v = v =a v == v \
        "a\{b" v "a\}b" v {a\b} v "a\nb" v "a\tb" v {a$b} v {a[b} v {a]b} v {a"b} v {a;b} v \
        #a v a# v a\u00a0b v \u00e9t\u00e9 v \
        [string repeat n 253] v [string repeat n 254] v \
        [string repeat \u00e9 126] v [string repeat \u00e9 127] v \
        note "two\nlines" note " lead" note "trail " note "" note "a = b" note "a\tb" \
    ] {
        if {[editorTakes $name $value] != [comesBack $name $value]} {
            lappend wrong [list $name $value]
        }
    }
    return $wrong
} -result {}

test demo-3.2 {a refused name: the reason under the entries, the entries kept} -body {
    array unset ::viewer::meta
    array set ::viewer::meta {kept 1}
    array set ::viewer::field {name {exposure time} value 1/60}
    viewer::set_field
    list [.pw.side.meta.problem cget -text] [array get ::viewer::field name] \
        [array get ::viewer::meta]
} -result {{A name cannot hold a space.} {name {exposure time}} {kept 1}}

test demo-3.3 {opening a file clears the entries and the reason} -body {
    array set ::viewer::field {name {exposure time} value 1/60}
    viewer::set_field
    viewer::load $sampleFile sample.ppm
    list $::viewer::field(name) $::viewer::field(value) [.pw.side.meta.problem cget -text]
} -result {{} {} {}}

test demo-3.4 {a failed save tells its message in the status line} -body {
    viewer::load $sampleFile sample.ppm
    viewer::save [file join [temporaryDirectory] first.ppm] ppm
    set saved [.status cget -text]
    list [string match "saved first.ppm as raw PPM in *" $saved] \
        [catch {viewer::save /no/such/dir/x.ppm ppm}] [.status cget -text]
} -cleanup {
    file delete [file join [temporaryDirectory] first.ppm]
} -result {1 1 {/no/such/dir/x.ppm: no such file or directory}}

test demo-3.5 {a save names the metadata that the file cannot hold} -body {
    viewer::load $sampleFile sample.ppm
    set {::viewer::meta(exposure time)} 1/60
    viewer::save [file join [temporaryDirectory] first.ppm] ppm
    .status cget -text
} -cleanup {
    file delete [file join [temporaryDirectory] first.ppm]
} -match glob -result {saved first.ppm as raw PPM in *; the file cannot hold the metadata\
    named: exposure time}

proc bytesOf {path} {
    set f [open $path rb]
    set bytes [read $f]
    close $f
    return $bytes
}

test demo-3.6 {the commands printed run as printed} -setup {
    set dir [file join [temporaryDirectory] {a {b} $c}]
    file mkdir $dir
    file copy $sampleFile [file join $dir sample.ppm]
    array set ::viewer::opt {zoom_x 2 zoom_y 1 dec_x 1 dec_y 3 x 4 y 0}
} -body {
    set read [viewer::load [file join $dir sample.ppm]]
    set comments [.pw.side.comments.text get 1.0 end-1c]
    set photo [dict get $::viewer::shown photo]
    set before [$photo data]
    set saved [file join $dir saved.pgm]
    set write [viewer::save $saved pgm]
    set bytes [bytesOf $saved]
    file delete $saved
    $photo blank
    list [expr {[string trimright [uplevel #0 $read] \n] eq $comments}] \
        [expr {[$photo data] eq $before}] [uplevel #0 $write] [expr {[bytesOf $saved] eq $bytes}]
} -cleanup {
    array set ::viewer::opt {zoom_x 1 zoom_y 1 dec_x 1 dec_y 1 x 0 y 0}
    file delete -force $dir
} -result {1 1 {} 1}

test demo-3.7 {the Save dialog proposes the image's own name, beside its file} -setup {
    set scan [file join [temporaryDirectory] scan.ppm]
    file copy $sampleFile $scan
} -body {
    viewer::open_sample
    set forSample [viewer::proposal pgm]
    viewer::load $scan
    list $forSample [viewer::proposal ppm] [viewer::proposal pgm]
} -cleanup {
    file delete $scan $::viewer::sample
} -result [list {sample.pgm {}} [list scan.ppm [temporaryDirectory]] \
    [list scan.pgm [temporaryDirectory]]]

# Every Netpbm kind that readppm and readpgm refuse opens through the format:
# the status names the kind, and the pixels (with transparency), the free
# comments and the metadata are those of the file. lumbrelsh offers the
# format without the package.
test demo-4.1 {every other Netpbm kind opens with its comments and metadata} -body {
    set wrong {}
    foreach {name bytes kind pixels comments meta} {
        a.pbm "P1\n# a bitmap\n#title= dots\n3 1\n1 0\n1\n" {plain PBM}
            {{0 0 0 0} {255 255 255 0} {0 0 0 0}} "a bitmap" {title dots}
        b.pbm "P4\n# packed\n2 1\n\x80" {raw PBM} {{0 0 0 0} {255 255 255 0}} packed {}
        c.pgm "P2 # grey\n2 1\n#depth= 4 bits\n15\n0 15" {plain PGM (maxval 15)}
            {{0 0 0 0} {255 255 255 0}} grey {depth {4 bits}}
        d.ppm "P3 2 1 255 255 0 0 0 0 255" {plain PPM} {{255 0 0 0} {0 0 255 0}} "" {}
        e.pam "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n#note= half
#a = b = c\nENDHDR\n\xff\0\0\xff\0\xff\0\0"
            {PAM RGB_ALPHA} {{255 0 0 0} {0 255 0 1}} "" {a {b = c} note half}
        f.pgm "P5\n#bits= 16\n# wide\n2 1\n65535\n\xff\xff\x80\0" {raw PGM (maxval 65535)}
            {{255 255 255 0} {127 127 127 0}} wide {bits 16}
        g.ppm "P6 # on one line\n#a= b\n1 1 255\n\x01\x02\x03" {raw PPM} {{1 2 3 0}} "on one line"
            {a b}
    } {
        set path [badFile $name [subst -nocommands -novariables $bytes]]
        viewer::load $path
        set photo [dict get $::viewer::shown photo]
        set got {}
        for {set x 0} {$x < [image width $photo]} {incr x} {
            lappend got [list {*}[$photo get $x 0] [$photo transparency get $x 0]]
        }
        set result [list [string match "$name: $kind, * read in *" [.status cget -text]] $got \
            [.pw.side.comments.text get 1.0 end-1c] \
            [lsort -stride 2 -index 0 [array get ::viewer::meta]]]
        if {$result ne [list 1 $pixels $comments $meta]} {lappend wrong $name $result}
        file delete $path
    }
    list [package provide lumbrel] $wrong
} -result {{} {}}

# The same picture as raw PPM through readppm and as plain PPM through the
# format: the toolbar's options give the same photo either way, and the
# commands printed run as printed.
test demo-4.2 {zoom, decimate and place apply to every kind alike} -setup {
    set plain [file join [temporaryDirectory] sample-plain.ppm]
    set f [open $plain w]
    puts $f "P3\n256 192\n255"
    foreach row [$sample data] {
        foreach pixel $row {scan $pixel #%2x%2x%2x r g b; puts $f "$r $g $b"}
    }
    close $f
    array set ::viewer::opt {zoom_x 3 zoom_y 2 dec_x 2 dec_y 3 x 16 y 8}
} -body {
    set reader [lindex [viewer::load $sampleFile] 0]
    set raw [[dict get $::viewer::shown photo] data]
    set command [viewer::load $plain]
    set photo [dict get $::viewer::shown photo]
    set same [expr {[$photo data] eq $raw}]
    $photo blank
    uplevel #0 $command
    list $reader $same [image width $photo] [image height $photo] [expr {[$photo data] eq $raw}]
} -cleanup {
    array set ::viewer::opt {zoom_x 1 zoom_y 1 dec_x 1 dec_y 1 x 0 y 0}
    file delete $plain
} -result {readppm 1 400 136 1}

# Tk 9 keeps a PAM's free comments under the metadata key "comment", so
# there a PAM cannot carry a name "comment" back.
set tk9 [package vsatisfies [package provide Tk] 9-]
test demo-4.3 {saved as PAM, a photo keeps its transparency, comments and metadata} -setup {
    set pam [badFile in.pam [join {P7 "WIDTH 2" "HEIGHT 2" "DEPTH 2" "MAXVAL 255"
        "TUPLTYPE GRAYSCALE_ALPHA" "#kept= 1" "# first" ENDHDR
        "\x10\x00\x20\x80\x30\xff\x40\x01"} \n]]
    set saved [file join [temporaryDirectory] saved.pam]
} -body {
    viewer::load $pam
    set before [[dict get $::viewer::shown photo] data -format {pnm -type pam}]
    array set ::viewer::meta {added {a value} {not kept} x comment y}
    .pw.side.comments.text insert end "\nsecond"
    set command [viewer::save $saved pam]
    set told [.status cget -text]
    viewer::load $saved
    set lost [expr {$tk9 ? "comment, not kept" : "not kept"}]
    list $command [string match "saved saved.pam as PAM in *; the file cannot hold the metadata\
        named: $lost" $told] \
        [expr {[[dict get $::viewer::shown photo] data -format {pnm -type pam}] eq $before}] \
        [.pw.side.comments.text get 1.0 end-1c] \
        [lsort -stride 2 -index 0 [array get ::viewer::meta]]
} -cleanup {
    file delete $pam $saved
} -match glob -result [list \
    "image* write [file join [temporaryDirectory] saved.pam] -format \$::viewer::pam" \
    1 1 "first\nsecond" [expr {$tk9 ? {added {a value} kept 1} :
        {added {a value} comment y kept 1}}]]

image delete $sample [dict get $::viewer::shown photo]
set failed $::tcltest::numTests(Failed)
# What the viewer wrote stays for a look when something failed.
if {!$failed} {file delete -force $out}
# Keeps cleanupTests from exiting 0 with Tk loaded.
testConstraint interactive 1
cleanupTests
exit [expr {$failed > 0}]
