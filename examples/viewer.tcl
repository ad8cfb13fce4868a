# viewer.tcl: a small viewer for Netpbm files, made with lumbrel's read and
# write commands and its photo format pnm. Run it with lumbrelsh, or with
# wish once the lumbrel package is installed:
#
#   lumbrelsh viewer.tcl ?FILE?
#       Shows FILE, or a sample image that it makes, with its header comments
#       and its name = value metadata. Raw PPM and PGM files of 8-bit samples
#       are read by readppm and readpgm, every other kind (PBM, plain PGM and
#       PPM, PAM, other maximum values) through the photo format pnm. The
#       toolbar sets the read options (zoom, decimate, place at x y) and
#       reloads the file with them: readppm and readpgm take them, and for
#       the other kinds Tk's photo copy applies them alike. File > Save writes
#       what the window shows as PPM, PGM or PAM (which keeps transparency),
#       with the comments and metadata as edited. The status line tells each
#       read and write as it runs, how long it took, and why one failed.
#
#   lumbrelsh viewer.tcl -scripted DIR ?FILE?
#       Walks through load, decimate, zoom, edit, save and read-back, then
#       opens a PAM with transparency and a PBM that it makes, without a
#       user, saying what it does, and leaves the files it wrote and a PNG
#       preview in DIR. Exits 1 when a step does not give what it should, or
#       with one line on standard error when FILE cannot be read.
#
# Sourced from another script, it defines the viewer and starts nothing.
# The file is kept ASCII, characters beyond it written as \u escapes, so
# that it reads the same in every locale.

package require Tk 8.6-
if {[info commands readppm] eq ""} {
    # Not in lumbrelsh: the installed package provides the commands.
    package require lumbrel 1.0
    namespace import lumbrel::*
}

namespace eval viewer {
    # The read options as the toolbar shows them.
    variable opt
    array set opt {zoom_x 1 zoom_y 1 dec_x 1 dec_y 1 x 0 y 0}
    # The metadata of the image shown, as the table shows it.
    variable meta
    array set meta {}
    # The image shown: its file, the name it goes by (the sample's is not its
    # temporary file's), that file's kind and size, and its photo.
    variable shown [dict create file {} name {} kind {} width 0 height 0 photo {}]
    # What the name and value fields under the table hold.
    variable field
    array set field {name {} value {}}
    # The comment text of the last save, which its command names.
    variable comments {}
    # The -format value of the last save as PAM, which its command names.
    variable pam {}
}

# ---------------------------------------------------------------------------
# Files

# Writes the sample image: a colour gradient with a grid every 32 pixels,
# two free comments and three name = value comments.
proc viewer::make_sample {path} {
    set width 256
    set height 192
    set f [open $path wb]
    puts -nonewline $f "P6\n"
    puts -nonewline $f "#title= Colour gradient\n#author= lumbrel viewer\n#grid= 32 pixels\n"
    puts -nonewline $f "# A sample made by the lumbrel viewer: red grows to the right,\n"
    puts -nonewline $f "# green downwards, and blue towards the top left.\n"
    puts -nonewline $f "$width $height\n255\n"
    for {set y 0} {$y < $height} {incr y} {
        set row {}
        set g [expr {$y * 255 / ($height - 1)}]
        for {set x 0} {$x < $width} {incr x} {
            if {$x % 32 == 0 || $y % 32 == 0} {
                lappend row 40 40 40
            } else {
                lappend row $x $g [expr {255 - ($x + $g) / 2}]
            }
        }
        puts -nonewline $f [binary format cu* $row]
    }
    close $f
    return $path
}

# What a file is, read from its header as Netpbm reads it: the command
# family that reads it ("ppm" and "pgm" for raw files of 8-bit samples laid
# out as the read commands take them, the magic, the size and the maximum
# value each beginning a line of its own; "pnm" for every other file, which
# the photo format pnm reads), a name of its kind, and its size. Comments
# are passed over. The header is read in pieces and a comment's text is
# dropped as it goes, so that a comment line of any length costs no memory;
# past the read commands' own bound on header text, the file is refused as
# they refuse it. A name is always a file's: Tcl's open would run one that
# begins with "|" as a pipeline.
proc viewer::probe {path} {
    set f [open [expr {[string match |* $path] ? "./$path" : $path}] rb]
    try {
        set header [dict create words {} lines {} line 0]
        set rest {}
        set seen 0
        while {![header_complete $header]} {
            if {$seen > (64 << 20) + 65536} {
                return -code error "$path: header comments too long"
            }
            set piece [read $f 65536]
            if {$piece eq ""} break
            incr seen [string length $piece]
            set lines [split $rest$piece \n]
            set rest [lindex $lines end]
            foreach line [lrange $lines 0 end-1] {
                set header [header_line $header $line]
                if {[header_complete $header]} break
            }
            set hash [string first # $rest]
            if {$hash >= 0} {set rest [string range $rest 0 $hash]}
        }
        if {![header_complete $header]} {set header [header_line $header $rest]}
    } finally {
        close $f
    }
    kind_of $path $header
}

# The value of key in dictionary, or otherwise (Tcl 8.6 has no dict getdefault).
proc viewer::lookup {dictionary key otherwise} {
    if {[dict exists $dictionary $key]} {return [dict get $dictionary $key]}
    return $otherwise
}

# The number of header words that give a kind's size, its magic included.
proc viewer::words_needed {magic} {
    lookup {P1 3 P4 3 P2 4 P3 4 P5 4 P6 4} $magic 1
}

proc viewer::header_complete {header} {
    set words [dict get $header words]
    if {[lindex $words 0] eq "P7"} {return [dict exists $header ENDHDR]}
    expr {[llength $words] > 0 && [llength $words] >= [words_needed [lindex $words 0]]}
}

# Takes one header line into header: a comment ends at its line, words are
# parted by Netpbm's white space, and a PAM header is a line per keyword.
# For the other kinds it notes the line of each word, and whether the magic
# stood alone on its line.
proc viewer::header_line {header line} {
    dict incr header line
    if {[dict get $header words] eq ""} {dict set header alone [expr {$line in {P5 P6}}]}
    set hash [string first # $line]
    if {$hash >= 0} {set line [string range $line 0 $hash-1]}
    set tokens [regexp -all -inline "\[^ \t\n\v\f\r\]+" $line]
    set words [dict get $header words]
    if {[lindex $words 0] eq "P7"} {
        set key [lindex $tokens 0]
        if {$key in {WIDTH HEIGHT MAXVAL TUPLTYPE ENDHDR}} {
            dict set header $key [lindex $tokens 1]
        }
        return $header
    }
    set lines [dict get $header lines]
    foreach token $tokens {
        if {[llength $words] > 0 && [llength $words] >= [words_needed [lindex $words 0]]} break
        lappend words $token
        lappend lines [dict get $header line]
    }
    dict set header words $words
    dict set header lines $lines
    if {[lindex $words 0] eq "P7"} {dict set header words P7}
    return $header
}

# The reader, kind and size of a complete header, as probe gives them.
proc viewer::kind_of {path header} {
    set words [dict get $header words]
    set magic [lindex $words 0]
    if {$magic eq "P7"} {
        set width [lookup $header WIDTH {}]
        set height [lookup $header HEIGHT {}]
        set maxval [lookup $header MAXVAL 255]
        set kind [string trimright "PAM [lookup $header TUPLTYPE {}]"]
    } else {
        lassign $words magic width height maxval
        set kind [lookup {P1 {plain PBM} P4 {raw PBM} P2 {plain PGM} P5 {raw PGM}
            P3 {plain PPM} P6 {raw PPM}} $magic {}]
        if {$magic in {P1 P4}} {set maxval 1}
    }
    if {![header_complete $header] || $kind eq "" ||
        ![string is digit -strict $width] || ![string is digit -strict $height] ||
        ![string is digit -strict $maxval]} {
        return -code error "$path: not a Netpbm file"
    }
    if {$magic ni {P1 P4} && $maxval != 255} {append kind " (maxval $maxval)"}
    set reader pnm
    lassign [dict get $header lines] - width_line height_line maxval_line
    if {$maxval == 255 && [dict get $header alone] && $width_line == $height_line &&
        $maxval_line > $height_line} {
        set reader [lookup {P6 ppm P5 pgm} $magic pnm]
    }
    list $reader $kind $width $height
}

# The read command's option words for the toolbar's settings, leaving out
# those that hold their defaults.
proc viewer::read_options {} {
    variable opt
    set words {}
    if {$opt(zoom_x) != 1 || $opt(zoom_y) != 1} {lappend words -zoom $opt(zoom_x) $opt(zoom_y)}
    if {$opt(dec_x) != 1 || $opt(dec_y) != 1} {lappend words -decimate $opt(dec_x) $opt(dec_y)}
    return $words
}

# Runs script, a read or a write that the status line tells as doing, with
# the window busy; the display is brought up to date first, since the
# command holds the event loop until it is done. Returns how long it took;
# a failure's message replaces the status.
proc viewer::busy {doing script} {
    tk busy hold .
    status "$doing\u2026"
    update idletasks
    set start [clock microseconds]
    try {
        uplevel 1 $script
    } on error {message options} {
        status [message_line $message]
        return -options $options $message
    } finally {
        tk busy forget .
    }
    format "%.2f s" [expr {([clock microseconds] - $start) / 1e6}]
}

# Reads a file into a new photo with the toolbar's options and shows it,
# under name (the file's own name unless given). The image shown before
# stays when the read fails. Returns the command as run, with the real names
# of its photo and array, so that it can be run as printed.
proc viewer::load {path {name {}}} {
    variable opt
    variable meta
    variable shown
    variable field
    if {$name eq ""} {set name [file tail $path]}
    set at {}
    if {$opt(x) != 0 || $opt(y) != 0} {set at [list $opt(x) $opt(y)]}
    set photo [image create photo]
    array unset ::viewer::incoming
    try {
        set took [busy "reading $name" {
            lassign [probe $path] reader kind width height
            if {$reader eq "pnm"} {
                lassign [read_pnm $photo $path $at] command comments
            } else {
                set command [list read$reader {*}[read_options] -update ::viewer::incoming \
                    $photo $path {*}$at]
                set comments [{*}$command]
            }
        }]
    } on error {message options} {
        image delete $photo
        array unset ::viewer::incoming
        return -options $options $message
    }
    if {[dict get $shown photo] ne ""} {image delete [dict get $shown photo]}
    set shown [dict create file $path name $name kind $kind width $width height $height \
        photo $photo]
    array unset meta
    array set meta [array get ::viewer::incoming]
    array unset ::viewer::incoming
    array set field {name {} value {}}
    refuse {}
    show $comments $took
    return $command
}

# Reads a file of any Netpbm kind into photo through the photo format pnm,
# with the toolbar's options applied by Tk's copy from a photo of the whole
# file, as the read commands would apply them; the metadata goes into the
# array ::viewer::incoming as readppm -update puts it there. Tk 9 gives the
# metadata as the photo's -metadata, which is then cleared, so that a save
# writes the metadata of the table alone; Tk 8.6 gives the comment lines,
# split here as readppm splits them. Returns the commands as run, joined so
# that they run as printed, and the free comments.
proc viewer::read_pnm {photo path at} {
    set options {}
    foreach {option x y} [read_options] {
        lappend options [dict get {-zoom -zoom -decimate -subsample} $option] $x $y
    }
    if {$at ne ""} {lappend options -to {*}$at}
    set whole [expr {$options eq "" ? $photo : [image create photo]}]
    try {
        if {[package vsatisfies [package provide Tk] 9-]} {
            set commands [list [list $whole configure -file $path -format pnm]]
            uplevel #0 [lindex $commands 0]
            set pairs [$whole cget -metadata]
            $whole configure -metadata {}
            set comments {}
            if {[dict exists $pairs comment]} {
                set comments [dict get $pairs comment]\n
                dict unset pairs comment
            }
        } else {
            set commands [list [list $whole read $path -format pnm]]
            lassign [split_comments [uplevel #0 [lindex $commands 0]]] comments pairs
        }
        if {$whole ne $photo} {
            set commands [list [list image create photo $whole] {*}$commands \
                [list $photo copy $whole {*}$options] [list image delete $whole]]
            $photo copy $whole {*}$options
        }
    } finally {
        if {$whole ne $photo} {image delete $whole}
    }
    array set ::viewer::incoming $pairs
    list [join $commands "; "] $comments
}

# The comment text of a read, split as readppm -update splits a header: a
# comment line with an "=" after its first character, within the first 255
# bytes of its header line, sets the name before it, less its final spaces,
# to the value after it, less its first spaces; every other line stays free.
# The text holds no spaces that followed a "#", so a line indented by them
# is measured without them.
proc viewer::split_comments {text} {
    set free {}
    set pairs {}
    if {[string index $text end] eq "\n"} {set text [string range $text 0 end-1]}
    foreach line [split $text \n] {
        set equals [string first = $line 1]
        if {$equals > 0 &&
            [string length [encoding convertto utf-8 [string range $line 0 $equals]]] < 255} {
            lappend pairs [string trimright [string range $line 0 $equals-1] " "] \
                [string trimleft [string range $line $equals+1 end] " "]
        } else {
            append free $line \n
        }
    }
    list $free $pairs
}

# Whether a file of format carries the metadata name back: the write
# commands skip the names that name_problem tells of, and Tk 9 reads a PAM's
# line named "comment" back as a free comment, since its -metadata keeps
# the free comments under that key.
proc viewer::carried {format name} {
    expr {[name_problem $name] eq "" && !($format eq "pam" && $name eq "comment" &&
        [package vsatisfies [package provide Tk] 9-])}
}

# The metadata that a PAM carries back, as the "name= value" lines that
# writeppm -output writes for them.
proc viewer::metadata_lines {} {
    variable meta
    set lines {}
    foreach name [lsort [array names meta]] {
        if {[carried pam $name]} {lappend lines "$name= $meta($name)"}
    }
    join $lines \n
}

# Writes the photo shown as PPM, PGM or PAM, with the metadata and the
# comments as they stand in the window: PPM and PGM by the write commands,
# PAM, which keeps the transparency, through the photo format pnm, the
# metadata as the comment lines that writeppm -output would write. Returns
# the command as run, which names the comment text, or the PAM's -format
# value, by its variable.
proc viewer::save {path format} {
    variable shown
    variable comments
    variable meta
    variable pam
    set comments [.pw.side.comments.text get 1.0 end-1c]
    if {$format eq "pam"} {
        set pam {pnm -type pam}
        foreach text [list [metadata_lines] $comments] {
            if {$text ne ""} {lappend pam -comment $text}
        }
        set command "[list [dict get $shown photo] write $path -format] \$::viewer::pam"
        set kind PAM
    } else {
        set command [list write$format $path [dict get $shown photo] -output ::viewer::meta]
        if {$comments ne ""} {append command { $::viewer::comments}}
        set kind "raw [string toupper $format]"
    }
    set took [busy "writing [file tail $path]" {uplevel #0 $command}]
    set told "saved [file tail $path] as $kind in $took"
    set left [lmap name [lsort [array names meta]] {
        if {[carried $format $name]} continue
        set name
    }]
    if {$left ne ""} {append told "; the file cannot hold the metadata named: [join $left {, }]"}
    status $told
    return $command
}

# ---------------------------------------------------------------------------
# The window

proc viewer::build_window {} {
    wm title . "lumbrel viewer"
    wm minsize . 640 400

    menu .menu -tearoff 0
    menu .menu.file -tearoff 0
    .menu add cascade -label File -underline 0 -menu .menu.file
    .menu.file add command -label "Open\u2026" -accelerator Ctrl+O -command viewer::open_dialog
    .menu.file add command -label "Open the sample" -command viewer::open_sample
    .menu.file add command -label "Reload with the options" -accelerator F5 \
        -command viewer::reload
    .menu.file add separator
    .menu.file add command -label "Save as PPM\u2026" -accelerator Ctrl+S \
        -command {viewer::save_dialog ppm}
    .menu.file add command -label "Save as PGM\u2026" -command {viewer::save_dialog pgm}
    .menu.file add command -label "Save as PAM\u2026" -command {viewer::save_dialog pam}
    .menu.file add separator
    .menu.file add command -label Quit -accelerator Ctrl+Q -command viewer::quit
    . configure -menu .menu

    # The read options, applied by reloading the file.
    ttk::frame .bar -padding {6 4}
    set column 0
    foreach {label x y} {Zoom zoom_x zoom_y Decimate dec_x dec_y "Place at" x y} {
        set from [expr {$x eq "x" ? 0 : 1}]
        ttk::label .bar.l$x -text $label
        grid .bar.l$x -row 0 -column $column -padx {10 4}
        foreach v [list $x $y] {
            ttk::spinbox .bar.$v -from $from -to 64 -width 2 -textvariable viewer::opt($v)
            bind .bar.$v <Return> viewer::reload
            grid .bar.$v -row 0 -column [incr column] -padx 1
        }
        incr column
    }
    ttk::button .bar.apply -text Apply -command viewer::reload
    grid .bar.apply -row 0 -column $column -padx {12 2}
    grid columnconfigure .bar [incr column] -weight 1
    ttk::button .bar.open -text "Open\u2026" -command viewer::open_dialog
    ttk::button .bar.ppm -text "Save PPM\u2026" -command {viewer::save_dialog ppm}
    ttk::button .bar.pgm -text "Save PGM\u2026" -command {viewer::save_dialog pgm}
    ttk::button .bar.pam -text "Save PAM\u2026" -command {viewer::save_dialog pam}
    foreach w {open ppm pgm pam} {grid .bar.$w -row 0 -column [incr column] -padx 2}

    ttk::panedwindow .pw -orient horizontal

    # The photo, on a dark ground so that its placement shows.
    ttk::frame .pw.view
    canvas .pw.view.c -background #303030 -highlightthickness 0 -width 520 -height 420 \
        -xscrollcommand {.pw.view.x set} -yscrollcommand {.pw.view.y set}
    ttk::scrollbar .pw.view.x -orient horizontal -command {.pw.view.c xview}
    ttk::scrollbar .pw.view.y -orient vertical -command {.pw.view.c yview}
    .pw.view.c create image 0 0 -anchor nw -tags picture
    grid .pw.view.c .pw.view.y -sticky nsew
    grid .pw.view.x -sticky ew
    grid rowconfigure .pw.view 0 -weight 1
    grid columnconfigure .pw.view 0 -weight 1

    ttk::frame .pw.side -padding {6 0 0 0}
    ttk::labelframe .pw.side.comments -text "Header comments" -padding 4
    text .pw.side.comments.text -width 40 -height 7 -wrap word -undo 1 \
        -font TkFixedFont -relief flat -borderwidth 1 -highlightthickness 1
    pack .pw.side.comments.text -fill both -expand 1

    ttk::labelframe .pw.side.meta -text "Metadata (name = value)" -padding 4
    ttk::treeview .pw.side.meta.table -columns {name value} -show headings -height 8 \
        -selectmode browse
    .pw.side.meta.table heading name -text Name -anchor w
    .pw.side.meta.table heading value -text Value -anchor w
    .pw.side.meta.table column name -width 110 -stretch 0
    .pw.side.meta.table column value -width 180
    bind .pw.side.meta.table <<TreeviewSelect>> viewer::pick_row
    ttk::frame .pw.side.meta.edit
    ttk::entry .pw.side.meta.edit.name -width 12 -textvariable viewer::field(name)
    ttk::entry .pw.side.meta.edit.value -width 20 -textvariable viewer::field(value)
    ttk::button .pw.side.meta.edit.set -text Set -width 6 -command viewer::set_field
    ttk::button .pw.side.meta.edit.remove -text Remove -width 7 -command viewer::remove_field
    bind .pw.side.meta.edit.value <Return> viewer::set_field
    # Why the entries were not taken.
    ttk::label .pw.side.meta.problem -foreground #b00000 -wraplength 300
    pack .pw.side.meta.edit.name -side left
    pack .pw.side.meta.edit.value -side left -fill x -expand 1 -padx 2
    pack .pw.side.meta.edit.set .pw.side.meta.edit.remove -side left
    pack .pw.side.meta.table -fill both -expand 1
    pack .pw.side.meta.edit -fill x -pady {4 0}
    pack .pw.side.meta.problem -fill x

    pack .pw.side.comments -fill both -expand 1
    pack .pw.side.meta -fill both -expand 1 -pady {6 0}
    .pw add .pw.view -weight 3
    .pw add .pw.side -weight 1

    ttk::label .status -anchor w -padding {6 2} -relief sunken

    pack .bar -fill x
    pack .status -side bottom -fill x
    pack .pw -fill both -expand 1 -padx 4 -pady 4

    bind . <Control-o> viewer::open_dialog
    bind . <Control-s> {viewer::save_dialog ppm}
    bind . <Control-q> viewer::quit
    wm protocol . WM_DELETE_WINDOW viewer::quit
    bind . <F5> viewer::reload
}

# Puts the image shown, its comments and its metadata into the window, and
# says how long the read took.
proc viewer::show {comments took} {
    variable shown
    set photo [dict get $shown photo]
    .pw.view.c itemconfigure picture -image $photo
    .pw.view.c configure -scrollregion [list 0 0 [image width $photo] [image height $photo]]
    .pw.side.comments.text delete 1.0 end
    .pw.side.comments.text insert end [string trimright $comments \n]
    .pw.side.comments.text edit reset
    fill_table
    dict with shown {
        status "$name: $kind, $width \u00d7 $height in the file,\
            [image width $photo] \u00d7 [image height $photo] in the photo, read in $took"
    }
}

proc viewer::fill_table {} {
    variable meta
    .pw.side.meta.table delete [.pw.side.meta.table children {}]
    foreach name [lsort [array names meta]] {
        .pw.side.meta.table insert {} end -values [list $name $meta($name)]
    }
}

proc viewer::status {text} {
    .status configure -text $text
}

# The line of a failure's message that tells it: the read commands put the
# file's comment text in front of their message.
proc viewer::message_line {message} {
    lindex [split [string trimright $message \n] \n] end
}

proc viewer::pick_row {} {
    variable field
    set row [.pw.side.meta.table selection]
    if {$row eq ""} return
    lassign [.pw.side.meta.table item $row -values] field(name) field(value)
    refuse {}
}

# Why the file cannot carry a metadata name back unchanged, or "" when it
# can. The write commands skip the names that Tcl's list form quotes, the
# read commands end a name at the first "=" after its first character, and
# the "=" must lie within the first 255 bytes of its header line.
proc viewer::name_problem {name} {
    if {$name eq ""} {return "A name cannot be empty."}
    if {[string first " " $name] >= 0} {return "A name cannot hold a space."}
    if {[string first = $name 1] >= 0} {
        return "A name cannot hold \"=\" after its first character."
    }
    if {[list $name] ne $name} {
        return "A name cannot hold \{ \} \[ \] \$ \\ \" ; or a tab, a newline or another\
            blank, nor begin with #."
    }
    if {[string length [encoding convertto utf-8 $name]] > 253} {
        return "A name cannot be longer than 253 bytes."
    }
    return ""
}

# Why the file cannot carry a metadata value back unchanged, or "": the read
# commands end a value at its line and drop the spaces before it.
proc viewer::value_problem {value} {
    if {[string first \n $value] >= 0} {return "A value cannot hold a newline."}
    if {[string match " *" $value]} {return "A value cannot begin with a space."}
    return ""
}

# Tells, under the entries, why they were not taken; "" clears it.
proc viewer::refuse {problem} {
    .pw.side.meta.problem configure -text $problem
}

proc viewer::set_field {} {
    variable field
    variable meta
    set problem [name_problem $field(name)]
    if {$problem eq ""} {set problem [value_problem $field(value)]}
    refuse $problem
    if {$problem ne ""} return
    set meta($field(name)) $field(value)
    fill_table
}

proc viewer::remove_field {} {
    variable field
    variable meta
    unset -nocomplain meta($field(name))
    refuse {}
    fill_table
}

# Runs a step that the user asked for; its failure, which the status line
# tells already, also comes in a message box.
proc viewer::attempt {script} {
    if {[catch {uplevel 1 $script} message]} {
        tk_messageBox -icon error -title "lumbrel viewer" -message $message
    }
}

proc viewer::open_file {path} {
    attempt [list viewer::load $path]
}

proc viewer::open_dialog {} {
    set path [tk_getOpenFile -title "Open a Netpbm file" -filetypes {
        {{Netpbm files} {.ppm .pgm .pbm .pnm .pam}} {{All files} *}
    }]
    if {$path ne ""} {open_file $path}
}

# The sample lives in a temporary file for as long as the window is open,
# and goes by the name sample.ppm.
proc viewer::open_sample {} {
    variable sample
    if {![info exists sample]} {
        close [file tempfile sample lumbrel-sample.ppm]
        make_sample $sample
    }
    attempt [list viewer::load $sample sample.ppm]
}

proc viewer::quit {} {
    variable sample
    if {[info exists sample]} {file delete $sample}
    exit
}

proc viewer::reload {} {
    variable shown
    dict with shown {
        if {$file ne ""} {attempt [list viewer::load $file $name]}
    }
}

# The name and folder that the Save dialog proposes: the image's own name
# with the format's extension, beside its file; the sample has no folder.
proc viewer::proposal {format} {
    variable shown
    variable sample
    set name [file rootname [dict get $shown name]].$format
    set file [dict get $shown file]
    if {[info exists sample] && $file eq $sample} {return [list $name {}]}
    list $name [file dirname $file]
}

proc viewer::save_dialog {format} {
    variable shown
    if {[dict get $shown photo] eq ""} return
    lassign [proposal $format] name dir
    set where {}
    if {$dir ne ""} {set where [list -initialdir $dir]}
    set kind [expr {$format eq "pam" ? "PAM" : "raw [string toupper $format]"}]
    set path [tk_getSaveFile -title "Save as $kind" \
        -initialfile $name {*}$where -defaultextension .$format]
    if {$path ne ""} {attempt [list viewer::save $path $format]}
}

# ---------------------------------------------------------------------------
# The scripted walk-through

namespace eval viewer::walk {
    variable failures 0
    variable checks 0
}

proc viewer::walk::say {args} {
    puts [join $args]
    flush stdout
}

proc viewer::walk::check {what ok} {
    variable failures
    variable checks
    incr checks
    if {!$ok} {
        incr failures
        say "   FAILED: $what"
    }
}

# A copy of the photo shown, for the preview.
proc viewer::walk::snapshot {} {
    set copy [image create photo]
    $copy copy [dict get $::viewer::shown photo]
    return $copy
}

# Sets the toolbar's options and reloads, as a user would.
proc viewer::walk::load_with {path zoom decimate at} {
    lassign $zoom ::viewer::opt(zoom_x) ::viewer::opt(zoom_y)
    lassign $decimate ::viewer::opt(dec_x) ::viewer::opt(dec_y)
    lassign $at ::viewer::opt(x) ::viewer::opt(y)
    set command [viewer::load $path]
    update
    return $command
}

proc viewer::walk::photo_size {} {
    set photo [dict get $::viewer::shown photo]
    list [image width $photo] [image height $photo]
}

proc viewer::walk::metadata {} {
    set text {}
    foreach name [lsort [array names ::viewer::meta]] {
        lappend text "$name = $::viewer::meta($name)"
    }
    return [join $text {; }]
}

proc viewer::walk::sorted {pairs} {
    lsort -stride 2 -index 0 $pairs
}

# True when the grey photo holds, for every pixel of the colour photo, the
# mean of its red, green and blue.
proc viewer::walk::is_grey_of {grey colour} {
    foreach grow [$grey data] crow [$colour data] {
        foreach g $grow c $crow {
            scan $g #%2x r0
            scan $c #%2x%2x%2x r gr b
            if {$r0 != ($r + $gr + $b) / 3} {return 0}
        }
    }
    return 1
}

# Writes a 96 x 64 PAM of tuple type RGB_ALPHA: colour bands under an alpha
# that grows from 0 (transparent) at the left to 255 at the right.
proc viewer::walk::make_pam {path} {
    set f [open $path wb]
    puts -nonewline $f "P7\nWIDTH 96\nHEIGHT 64\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n"
    puts -nonewline $f "#title= Transparency ramp\n"
    puts -nonewline $f "# Opaque at the right, transparent at the left.\n"
    puts -nonewline $f "ENDHDR\n"
    for {set y 0} {$y < 64} {incr y} {
        set row {}
        set colour [lindex {{220 40 40} {40 180 40} {40 40 220} {230 200 30}} [expr {$y / 16}]]
        for {set x 0} {$x < 96} {incr x} {
            lappend row {*}$colour [expr {$x * 255 / 95}]
        }
        puts -nonewline $f [binary format cu* $row]
    }
    close $f
    return $path
}

# Whether pixel x y of a 40 x 24 bitmap is black: a checkerboard of 8-pixel
# squares.
proc viewer::walk::black {x y} {
    expr {($x / 8 + $y / 8) % 2}
}

# Writes the 40 x 24 bitmap as plain PBM, a row a line.
proc viewer::walk::make_pbm {path} {
    set f [open $path wb]
    puts $f "P1\n# A checkerboard of 8-pixel squares.\n#squares= 5 x 3\n40 24"
    for {set y 0} {$y < 24} {incr y} {
        set row {}
        for {set x 0} {$x < 40} {incr x} {lappend row [black $x $y]}
        puts $f $row
    }
    close $f
    return $path
}

# The bytes of the photo as PAM, its transparency included, for comparing.
proc viewer::walk::pam_of {photo} {
    $photo data -format {pnm -type pam}
}

# Lays the photos side by side on a grey ground and writes them as PNG.
proc viewer::walk::contact_sheet {photos path} {
    set gap 12
    set width $gap
    set height 0
    foreach p $photos {
        incr width [expr {[image width $p] + $gap}]
        set height [expr {max($height, [image height $p])}]
    }
    incr height [expr {2 * $gap}]
    set sheet [image create photo -width $width -height $height]
    $sheet put #808080 -to 0 0 $width $height
    set x $gap
    foreach p $photos {
        $sheet copy $p -to $x $gap
        incr x [expr {[image width $p] + $gap}]
    }
    $sheet write $path -format png
    image delete $sheet
    return [list $width $height]
}

proc viewer::walk::run {dir file} {
    variable failures
    variable checks
    file mkdir $dir
    say "lumbrel viewer, scripted: load, decimate, zoom, edit, save and read back, then\
        a PAM and a PBM, in $dir"
    say "(readppm prints a mark per block of rows and \"ppmread done\" on its own.)"
    if {$file eq ""} {
        set file [viewer::make_sample [file join $dir sample.ppm]]
        say "0. sample    made $file: a 256 x 192 colour gradient with comments and metadata"
    }
    set sheet {}

    if {[catch {load_with $file {1 1} {1 1} {0 0}} command]} {
        puts stderr "viewer.tcl: [viewer::message_line $command]"
        return 0
    }
    set width [dict get $::viewer::shown width]
    set height [dict get $::viewer::shown height]
    say "1. load      $command"
    say "             [join [photo_size] { x }] photo; metadata: [metadata]"
    say "             comments: [string map {\n { / }} [string trimright \
        [.pw.side.comments.text get 1.0 end-1c]]]"
    check "the photo has the file's size" [expr {[photo_size] eq [list $width $height]}]
    lappend sheet [snapshot]

    set command [load_with $file {1 1} {2 2} {0 0}]
    say "2. decimate  $command"
    set half [list [expr {($width + 1) / 2}] [expr {($height + 1) / 2}]]
    say "             [join [photo_size] { x }] photo: every second column and row"
    check "decimating by 2 halves the photo" [expr {[photo_size] eq $half}]
    lappend sheet [snapshot]

    set command [load_with $file {3 3} {2 2} {16 8}]
    say "3. zoom      $command"
    say "             [join [photo_size] { x }] photo: every second pixel drawn 3 x 3,\
        placed at 16 8"
    check "zooming by 3 and placing at 16 8 sizes the photo" [expr {[photo_size] eq
        [list [expr {[lindex $half 0] * 3 + 16}] [expr {[lindex $half 1] * 3 + 8}]]}]
    lappend sheet [snapshot]

    array set ::viewer::field {name {exposure time} value {1/60 s}}
    viewer::set_field
    set refusal [.pw.side.meta.problem cget -text]
    check "a name with a space is refused" [expr {
        $refusal ne "" && ![info exists {::viewer::meta(exposure time)}]}]
    array set ::viewer::field {name edited value {by the scripted viewer}}
    viewer::set_field
    check "a good name is taken" [expr {[.pw.side.meta.problem cget -text] eq ""}]
    .pw.side.comments.text insert end "\nSaved after decimating by 2 and zooming by 3."
    say "4. edit      metadata edited = $::viewer::meta(edited); one comment line added"
    say "             \"exposure time\" refused: $refusal"
    set comments [.pw.side.comments.text get 1.0 end-1c]
    set saved_meta [sorted [array get ::viewer::meta]]
    set saved [snapshot]

    set step "5. save     "
    foreach fmt {ppm pgm} {
        set out($fmt) [file join $dir saved.$fmt]
        say "$step [viewer::save $out($fmt) $fmt]"
        set step [string repeat " " 12]
    }

    set step "6. read back"
    foreach fmt {ppm pgm} {
        set command [load_with $out($fmt) {1 1} {1 1} {0 0}]
        set back [dict get $::viewer::shown photo]
        set same_comments [expr {[.pw.side.comments.text get 1.0 end-1c] eq $comments}]
        set same_meta [expr {[sorted [array get ::viewer::meta]] eq $saved_meta}]
        if {$fmt eq "ppm"} {
            set same_pixels [expr {[$back data] eq [$saved data]}]
            set pixels "the same pixels"
        } else {
            set same_pixels [is_grey_of $back $saved]
            set pixels "grey = mean of red, green and blue"
        }
        say "$step $command"
        set step [string repeat " " 12]
        say "             [join [photo_size] { x }] photo, $pixels,\
            [expr {$same_comments ? "the same" : "other"}] comments,\
            [expr {$same_meta ? "the same" : "other"}] metadata"
        check "$fmt: the saved pixels read back" $same_pixels
        check "$fmt: the saved comments read back" $same_comments
        check "$fmt: the saved metadata read back" $same_meta
        if {$fmt eq "pgm"} {lappend sheet [snapshot]}
    }

    image delete $saved

    set pam [make_pam [file join $dir alpha.pam]]
    set command [load_with $pam {1 1} {1 1} {0 0}]
    set photo [dict get $::viewer::shown photo]
    say "7. PAM       made $pam: 96 x 64, transparent at the left, opaque at the right"
    say "             $command"
    say "             [join [photo_size] { x }] photo; metadata: [metadata]"
    check "the PAM has its size" [expr {[photo_size] eq {96 64}}]
    check "the PAM's left column is transparent, its right one not" [expr {
        [$photo transparency get 0 5] && ![$photo transparency get 95 5]}]
    check "the PAM's colours read" [expr {[$photo get 95 5] eq {220 40 40} &&
        [$photo get 95 60] eq {230 200 30}}]
    set comments [.pw.side.comments.text get 1.0 end-1c]
    check "the PAM's comments and metadata read" [expr {
        $comments eq "Opaque at the right, transparent at the left." &&
        [metadata] eq "title = Transparency ramp"}]
    lappend sheet [snapshot]
    set made [pam_of $photo]
    set out(pam) [file join $dir saved.pam]
    say "             [viewer::save $out(pam) pam]"
    set command [load_with $out(pam) {1 1} {1 1} {0 0}]
    say "             $command"
    set same [expr {[pam_of [dict get $::viewer::shown photo]] eq $made}]
    say "             [expr {$same ? "the same" : "other"}] pixels and transparency,\
        metadata: [metadata]"
    check "saved.pam reads back with its transparency" $same
    check "saved.pam keeps the metadata" [expr {[metadata] eq "title = Transparency ramp"}]

    set pbm [make_pbm [file join $dir bitmap.pbm]]
    set command [load_with $pbm {2 2} {1 1} {0 0}]
    set photo [dict get $::viewer::shown photo]
    say "8. PBM       made $pbm: 40 x 24, a checkerboard, read zoomed by 2"
    say "             $command"
    say "             [join [photo_size] { x }] photo; metadata: [metadata]"
    set wrong 0
    for {set y 0} {$y < 48} {incr y} {
        for {set x 0} {$x < 80} {incr x} {
            set expected [expr {[black [expr {$x / 2}] [expr {$y / 2}]] ? "0 0 0" :
                "255 255 255"}]
            if {[$photo get $x $y] ne $expected} {incr wrong}
        }
    }
    check "the PBM zoomed by 2 has twice its size" [expr {[photo_size] eq {80 48}}]
    check "the PBM's squares read, drawn 2 x 2" [expr {$wrong == 0}]
    check "the PBM's metadata reads" [expr {[metadata] eq "squares = 5 x 3"}]
    lappend sheet [snapshot]

    set preview [file join $dir preview.png]
    set size [contact_sheet $sheet $preview]
    say "9. preview   $preview ([join $size { x }]): the photo after steps 1, 2 and 3,\
        saved.pgm read back, the PAM and the PBM"
    foreach p $sheet {image delete $p}

    set passed [expr {$checks - $failures}]
    say "$passed passed, $failures failed"
    return [expr {$failures == 0}]
}

# ---------------------------------------------------------------------------

proc viewer::main {argv} {
    viewer::build_window
    if {[lindex $argv 0] eq "-scripted"} {
        if {[llength $argv] ni {2 3}} {
            puts stderr "usage: viewer.tcl ?-scripted DIR? ?FILE?"
            exit 2
        }
        update
        set ok [viewer::walk::run [lindex $argv 1] [lindex $argv 2]]
        exit [expr {!$ok}]
    }
    if {[llength $argv] > 1} {
        puts stderr "usage: viewer.tcl ?-scripted DIR? ?FILE?"
        exit 2
    }
    if {[llength $argv] == 0} {
        viewer::open_sample
    } else {
        # A file that cannot be read leaves its message in the status line.
        catch {viewer::load [lindex $argv 0]}
    }
}

if {[file normalize [info script]] eq [file normalize $::argv0]} {
    viewer::main $argv
}
