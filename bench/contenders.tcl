# What the benchmark compares, shared by the driver (bench.tcl) and the
# fresh-process probe (probe.tcl). Each comparison works on one input file
# and lists its contenders, lumbrel's first; each contender has a label, a
# setup script, the script that is measured, and a cleanup script. The
# scripts run at global level with $in the input file and $out an output
# file; the photos they make are never displayed, so Tk does no dithering.

namespace eval ::bench {}

# The photo format pnm comes with the package.
package require lumbrel

# {name input {label setup run cleanup ...}}
proc ::bench::comparisons {} {
    set read {image create photo p}
    set done {image delete p}
    set src {image create photo src -file $src}
    set wdone {image delete src; file delete $out}
    # The file that the command writes, held in memory for the limit.
    set written {
        image create photo src -file $src
        %s $out src
        image delete src
        set f [open $out rb]
        set bytes [read $f]
        close $f
        file delete $out
    }
    set ldone {unset bytes f; file delete $out}
    # The same file through a FIFO, which a cat started here, unmeasured,
    # fills as the read takes the bytes: a stream, which the read cannot
    # measure first. The shell opens the FIFO, which blocks until the read
    # opens it too; the pause lets the cat start before the read is timed.
    set piped {
        image create photo p
        set fifo $in.fifo
        if {![file exists $fifo]} {exec mkfifo $fifo}
        exec sh -c {exec cat "$1" > "$2"} sh $in $fifo &
        after 20
    }
    return [list \
        read-P6 P6 [list \
            readppm $read {readppm p $in} $done \
            "Tk image create -file" {} {image create photo p -file $in -format ppm} $done \
            "Tk \$photo read" $read {p read $in -format ppm} $done \
            "floor: fread + PutBlock" $read {floor_read p $in} $done \
            "pnm: image create -file" {} {image create photo p -file $in -format pnm} $done] \
        read-P5 P5 [list \
            readpgm $read {readpgm p $in} $done \
            "Tk image create -file" {} {image create photo p -file $in -format ppm} $done \
            "Tk \$photo read" $read {p read $in -format ppm} $done \
            "floor: fread + PutBlock" $read {floor_read p $in} $done \
            "pnm: image create -file" {} {image create photo p -file $in -format pnm} $done] \
        read-P6-pipe P6 [list \
            "readppm through a pipe" $piped {readppm p $fifo} $done \
            "readppm from the file" $read {readppm p $in} $done] \
        decimate-P6 P6 [list \
            "readppm -decimate 2 2" $read {readppm -decimate 2 2 p $in} $done \
            "Tk read + copy -subsample 2 2" $read {
                image create photo t -file $in -format ppm
                p copy t -subsample 2 2
                image delete t
            } $done] \
        zoom-P6 P6 [list \
            "readppm -zoom 2 2" $read {readppm -zoom 2 2 p $in} $done \
            "Tk read + copy -zoom 2 2" $read {
                image create photo t -file $in -format ppm
                p copy t -zoom 2 2
                image delete t
            } $done] \
        write-P6 P6 [list \
            writeppm $src {writeppm $out src} $wdone \
            "Tk \$photo write" $src {src write $out -format ppm} $wdone \
            "floor: a write per row" $src {floor_write $out src ppm} $wdone \
            "limit: write(2), 64 KiB pieces" [format $written writeppm] {limit_write $out $bytes} \
                $ldone \
            "pnm: \$photo write" $src {src write $out -format pnm} $wdone] \
        write-P5 P6 [list \
            writepgm $src {writepgm $out src} $wdone \
            "Tk \$photo write -grayscale (P6)" $src {src write $out -format ppm -grayscale} $wdone \
            "floor: a write per row" $src {floor_write $out src pgm} $wdone \
            "limit: write(2), 64 KiB pieces" [format $written writepgm] {limit_write $out $bytes} \
                $ldone \
            "pnm: \$photo write -type pgm" $src {src write $out -format {pnm -type pgm}} $wdone] \
    ]
}

# The contenders of one comparison as a list of {label setup run cleanup}.
proc ::bench::contenders {comparison} {
    foreach {name magic list} [comparisons] {
        if {$name ne $comparison} continue
        set result {}
        foreach {label setup run cleanup} $list {
            lappend result [list $label $setup $run $cleanup]
        }
        return $result
    }
    error "no comparison $comparison"
}

proc ::bench::magic {comparison} {
    foreach {name magic list} [comparisons] {
        if {$name eq $comparison} {return $magic}
    }
    error "no comparison $comparison"
}
