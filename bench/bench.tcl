# The read and write commands against Tk's own PPM format, against the
# floors, the least that Tk's photo interface lets a reader or writer cost,
# and for the writes against the limit, the kernel's copy of the file alone.
# Run by ./run bench, inside lumbrelbench with a display:
#   lumbrelbench bench.tcl ?-rounds N? ?-small-rounds N? ?-callgrind 0|1?
#                          ?-out FILE? ?-keep DIR? ?-command TEXT?
# (defaults: 11 rounds on the large image, 41 on the small one, callgrind
# on, bench/RESULTS.md; -keep names a folder that keeps callgrind's files
# for callgrind_annotate, which are otherwise removed with the images).
# It makes its own images, times the contenders of each comparison round by
# round (the order rotated each round, after one untimed warm-up round),
# measures each contender's peak memory and, with -callgrind 1, its
# instruction count in a fresh process, and writes the Markdown table to
# FILE. Progress and the table go to standard error; standard output
# carries the read commands' progress marks and is best sent to /dev/null.
wm withdraw .
set here [file dirname [file normalize [info script]]]
source [file join $here contenders.tcl]

array set opt [list -rounds 11 -small-rounds 41 -callgrind 1 -out [file join $here RESULTS.md] \
    -keep {} -command "./run bench"]
foreach {name value} $argv {
    if {![info exists opt($name)]} {error "unknown option $name"}
    set opt($name) $value
}

set sizes {large {4000 3000} small {640 480}}

proc note {text} { puts stderr $text }

proc median {values} {
    set s [lsort -real $values]
    set n [llength $s]
    if {$n % 2} {return [lindex $s [expr {$n / 2}]]}
    return [expr {([lindex $s [expr {$n / 2 - 1}]] + [lindex $s [expr {$n / 2}]]) / 2.0}]
}

# A folder on tmpfs where there is one with room for the images and the
# outputs of the parallel callgrind runs, so that the files lie in memory
# (page cache warm) and writes do not wait for a disk.
proc free_mib {dir} {
    if {[catch {exec df -Pk $dir} text]} {return 0}
    return [expr {[lindex [split [string trim $text] \n] end 3] / 1024}]
}

proc work_folder {} {
    set tmp [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : ""}]
    foreach parent [list /dev/shm $tmp /tmp] {
        if {$parent ne "" && [file isdirectory $parent] && [file writable $parent] &&
                [free_mib $parent] >= 1024} {
            set dir [file join $parent lumbrel-bench-[pid]]
            file mkdir $dir
            return $dir
        }
    }
    error "no folder with 1 GiB free for the images"
}
set work [work_folder]
set keep [expr {$opt(-keep) eq "" ? [file join $work callgrind] : $opt(-keep)}]
file mkdir $keep

# The input files of a size: P6 and P5.
proc input {size magic} {
    return [file join $::work $size.[expr {$magic eq "P6" ? "ppm" : "pgm"}]]
}
foreach {size wh} $sizes {
    foreach magic {P6 P5} {
        make_image [input $size $magic] $magic {*}$wh
    }
}

# Sets the globals that the contenders' scripts use.
proc bind_files {comparison size} {
    set ::in [input $size [::bench::magic $comparison]]
    set ::src [input $size P6]
    set ::out [file join $::work out.pnm]
}

proc run_once {contender} {
    lassign $contender label setup run cleanup
    uplevel #0 $setup
    set t0 [clock microseconds]
    uplevel #0 $run
    set t [expr {[clock microseconds] - $t0}]
    uplevel #0 $cleanup
    return $t
}

# Times of each contender, in microseconds, one per round.
proc time_rounds {comparison size rounds} {
    bind_files $comparison $size
    set contenders [::bench::contenders $comparison]
    set n [llength $contenders]
    foreach c $contenders {run_once $c}
    set times [lrepeat $n {}]
    for {set r 0} {$r < $rounds} {incr r} {
        for {set k 0} {$k < $n} {incr k} {
            set i [expr {($k + $r) % $n}]
            lset times $i [concat [lindex $times $i] [run_once [lindex $contenders $i]]]
        }
    }
    return $times
}

# Peak KiB above the photos, each contender alone in a fresh process.
proc peak_memory {comparison size index} {
    bind_files $comparison $size
    set result [file join $::work peak]
    exec [info nameofexecutable] [file join $::here probe.tcl] $comparison $index $::in $::src \
        $::out $result >/dev/null 2>@stderr
    set f [open $result]
    set kib [string trim [read $f]]
    close $f
    return $kib
}

# Starts callgrind on one contender; done is called with the job when it
# ends.
proc start_callgrind {job} {
    lassign $job comparison index
    bind_files $comparison large
    set base [file join $::keep callgrind.$comparison.$index]
    set pipe [open |[list valgrind --tool=callgrind --toggle-collect=bench_measured \
        --callgrind-out-file=$base.out [info nameofexecutable] [file join $::here probe.tcl] \
        $comparison $index $::in $::src $::out.$comparison.$index $base.peak \
        2>$base.log] r]
    fconfigure $pipe -blocking 0
    fileevent $pipe readable [list callgrind_ended $pipe $job $base.out]
}

proc callgrind_ended {pipe job file} {
    read $pipe
    if {![eof $pipe]} return
    fconfigure $pipe -blocking 1
    if {[catch {close $pipe} message]} {note "callgrind $job: $message"}
    dict set ::counts $job [instructions $file]
    incr ::running -1
    start_next_callgrind
}

proc start_next_callgrind {} {
    while {$::running < $::cores && [llength $::jobs]} {
        set ::jobs [lassign $::jobs job]
        incr ::running
        start_callgrind $job
    }
    if {!$::running} {set ::callgrind_done 1}
}

proc instructions {file} {
    set f [open $file]
    set text [read $f]
    close $f
    if {![regexp -line {^(?:summary|totals):\s+(\d+)} $text -> ir]} {error "no count in $file"}
    return $ir
}

if {[catch {exec nproc} cores]} {set cores 1}

# Instruction counts of every contender on the large image, as many runs at
# a time as there are cores: the count of a run does not depend on what else
# the machine does. Tk's writers, the longest by far, start first.
proc count_instructions {} {
    set ::jobs {}
    foreach {comparison magic list} [::bench::comparisons] {
        set n [llength [::bench::contenders $comparison]]
        for {set i 0} {$i < $n} {incr i} {lappend ::jobs [list $comparison $i]}
    }
    set ::jobs [concat {{write-P6 1} {write-P5 1}} \
        [lsearch -all -inline -not -regexp $::jobs {^write-P[56] 1$}]]
    set ::counts {}
    set ::running 0
    set ::callgrind_done 0
    start_next_callgrind
    vwait ::callgrind_done
    return $::counts
}

# Timing, memory and instruction counts of every comparison.
set results {}
foreach {comparison magic list} [::bench::comparisons] {
    foreach {size wh} $sizes {
        if {$size eq "small" && $comparison in {decimate-P6 zoom-P6}} continue
        set rounds [expr {$size eq "large" ? $opt(-rounds) : $opt(-small-rounds)}]
        note "timing $comparison on the $size image, $rounds rounds"
        dict set results $comparison $size times [time_rounds $comparison $size $rounds]
    }
    set n [llength [::bench::contenders $comparison]]
    for {set i 0} {$i < $n} {incr i} {
        dict set results $comparison large peak $i [peak_memory $comparison large $i]
    }
}
if {$opt(-callgrind)} {
    note "counting instructions under callgrind (one run per contender, large image)"
    set counts [count_instructions]
}

# ---- The table.

proc ms {us} { format %.1f [expr {$us / 1000.0}] }
proc ratio_of_rounds {ours theirs} {
    set ratios {}
    foreach a $ours b $theirs {lappend ratios [expr {double($a) / $b}]}
    return [median $ratios]
}

proc machine {} {
    set f [open /proc/cpuinfo]
    set cpu [lindex [regexp -inline -line {^model name\s*:\s*(.*)$} [read $f]] 1]
    close $f
    set f [open /proc/meminfo]
    regexp -line {^MemTotal:\s+(\d+)} [read $f] -> memkib
    close $f
    set info [bench_info]
    return [format "%s, %d cores, %.0f GiB; %s; Tcl/Tk %s; %s, %s; lumbrel built Release (-O3)" \
        $cpu $::cores [expr {$memkib / 1048576.0}] [exec uname -sr] [info patchlevel] \
        [dict get $info compiler] [dict get $info libc]]
}

set titles {
    read-P6 "Read P6 into a photo"
    read-P5 "Read P5 into a photo"
    read-P6-pipe "Read P6 through a pipe (the first half held, then the photo sized once)"
    decimate-P6 "Read P6 with -decimate 2 2"
    zoom-P6 "Read P6 with -zoom 2 2"
    write-P6 "Write P6 from a photo"
    write-P5 "Write P5 from a photo (Tk writes no P5: its grey P6)"
}

set md {}
lappend md "# Benchmark: lumbrel against Tk's own PPM format" ""
lappend md "Made by `$opt(-command)` on [clock format [clock seconds] -format {%Y-%m-%d %H:%M %Z}]." ""
lappend md "Machine: [machine]." ""
lappend md "Images made by the benchmark: 4000 × 3000 and 640 × 480, P6 and P5, on\
    [expr {[string match /dev/shm/* $work] ? "tmpfs (`/dev/shm`)" : "`[file dirname $work]`"}]\
    and read once before timing (page cache warm). The photos are never displayed. Each round runs\
    every contender once, in an order rotated from round to round, after one untimed warm-up round;\
    $opt(-rounds) rounds on the large image, $opt(-small-rounds) on the small one. Times are\
    wall-clock medians; *ours ÷ it* is the median of the per-round ratios. *Peak above photo*:\
    each contender alone in a fresh process, the kernel's peak resident size (VmHWM, reset just\
    before the run) less the resident size before it and less the pixels of the photo it leaves\
    (4 bytes a pixel). *Instructions*: `valgrind --tool=callgrind`, counting only the measured\
    command, one run on the large image, per pixel of the image." ""

foreach {comparison magic list} [::bench::comparisons] {
    lappend md "## [dict get $titles $comparison]" ""
    lappend md "| image | contender | median ms | ours ÷ it | peak above photo, KiB | instructions per pixel |"
    lappend md "|---|---|--:|--:|--:|--:|"
    set labels {}
    foreach c [::bench::contenders $comparison] {lappend labels [lindex $c 0]}
    foreach {size wh} $sizes {
        if {![dict exists $results $comparison $size]} continue
        set times [dict get $results $comparison $size times]
        set pixels [expr {[lindex $wh 0] * [lindex $wh 1]}]
        set i -1
        foreach label $labels t $times {
            incr i
            set peak [expr {$size eq "large" ? [dict get $results $comparison large peak $i] : ""}]
            set ir ""
            if {$size eq "large" && $opt(-callgrind)} {
                set ir [format %.1f [expr {double([dict get $counts [list $comparison $i]]) / $pixels}]]
            }
            set r [format %.2f [ratio_of_rounds [lindex $times 0] $t]]
            lappend md "| [join $wh " × "] | $label | [ms [median $t]] | $r | $peak | $ir |"
            dict set results $comparison $size ratio $i $r
            if {$ir ne ""} {dict set results $comparison $size ir $i $ir}
        }
    }
    lappend md ""
}

# The targets, on the large image.
proc target {what value op limit} {
    set met [expr "$value $op $limit"]
    return "| $what | $value | $op $limit | [expr {$met ? "met" : "**not met**"}] |"
}
proc large {comparison key i} { dict get $::results $comparison large $key $i }
lappend md "## Targets (4000 × 3000)" ""
lappend md "| figure | measured | target | |" "|---|--:|--:|---|"
foreach {comparison name} {read-P6 readppm read-P5 readpgm} {
    lappend md [target "$name ÷ Tk image create -file" [large $comparison ratio 1] <= 0.85]
    lappend md [target "$name ÷ Tk \$photo read" [large $comparison ratio 2] <= 0.85]
    lappend md [target "$name ÷ floor" [large $comparison ratio 3] <= 1.10]
    if {$opt(-callgrind)} {
        set within [format %.2f [expr {[large $comparison ir 0] / [large $comparison ir 3]}]]
        lappend md [target "$name instructions ÷ floor's" $within <= 1.10]
    }
}
lappend md [target "readppm through a pipe ÷ from the file" [large read-P6-pipe ratio 1] <= 1.30]
lappend md [target "readppm -decimate 2 2 ÷ Tk read + subsample" [large decimate-P6 ratio 1] <= 0.65]
lappend md [target "readppm -decimate 2 2 peak above photo, KiB" [large decimate-P6 peak 0] < 256]
lappend md [target "writeppm ÷ Tk \$photo write" [large write-P6 ratio 1] <= 0.20]
lappend md [target "writeppm ÷ floor" [large write-P6 ratio 2] <= 2.5]
lappend md [target "writeppm ÷ write(2) limit" [large write-P6 ratio 3] <= 1.5]
lappend md [target "writepgm ÷ write(2) limit" [large write-P5 ratio 3] <= 2.0]
# The photo format against Tk's own, from the same rounds.
proc between {comparison ours theirs} {
    set times [dict get $::results $comparison large times]
    format %.2f [ratio_of_rounds [lindex $times $ours] [lindex $times $theirs]]
}
lappend md [target "pnm \$photo write ÷ Tk's ppm" [between write-P6 4 1] <= 0.05]
lappend md [target "pnm image create -file P6 ÷ Tk's ppm" [between read-P6 4 1] <= 0.95]
lappend md [target "pnm image create -file P5 ÷ Tk's ppm" [between read-P5 4 1] <= 1.0]
lappend md ""
lappend md "## Where a read's time goes" ""
lappend md "Every read contender does the same work inside Tk, and the floor is made of it:\
    `Tk_PhotoSetSize` allocates the photo at 4 bytes a pixel, zeroes it and scans its alpha bytes;\
    `Tk_PhotoPutBlock` expands each pixel of a block to 4 bytes and adds the block to the photo's\
    valid region; the kernel maps the photo's pages in as they are first written. A reader can\
    only add to that. lumbrel's read commands add one read per block and nothing per pixel, so\
    their instruction counts are the floor's; their blocks, unlike the floor's whole-image\
    buffer, stay in the cache between the read and the put. Tk's own P5 reader adds little more\
    than the floor does (its instruction count above), so `readpgm` can run only a little below\
    it." ""

lappend md "## Where a stream read's time goes" ""
lappend md "Through a pipe the read cannot measure the samples first, and a header's claim alone must not\
    make Tk allocate the photo. The read holds the rows that arrive in its own buffer, which grows by\
    doubling (glibc moves a large block's pages rather than copying them), until they reach half the\
    photo's height; from there the claim is at most twice what arrived, so the photo is sized once,\
    as from a file. Each block read after that takes the buffer's place of a held block that goes to\
    Tk just before it, so that the writer refills the pipe while Tk takes the held rows. What the\
    pipe read adds to the file read is mostly the time the rows are held, when Tk has nothing to do:\
    the pipe (widened to 1 MiB) moves the bytes at about 2 GB/s, as its writer and its reader take\
    turns at its lock to copy them in and out, and the held samples go to memory rather than stay\
    in the cache; the held buffer, half the samples at 3 bytes a pixel, is the peak above. Growing the photo by doubling instead, as the read first did, took\
    about 1.9 times the file read: Tk grows a photo by allocating a new buffer, zeroing it and\
    copying the rows it held, about one copy of the photo and the page faults of twice its memory." ""

lappend md "## Where a write's time goes" ""
lappend md "The limit is the kernel's share alone: the bytes of the file that the command writes,\
    already in memory, handed to `write(2)` in 64 KiB pieces; on tmpfs most of its time goes to\
    the pages the file takes. A write command adds what Tk's layout asks for: it reads 4 bytes a\
    pixel from the photo, packs them to 3 (`writeppm`) or takes their mean (`writepgm`) into a\
    32 KiB chunk on the stack, and hands each chunk to the stream in one write, which the C\
    library passes on to the kernel without copying most of it. `writepgm` reads four bytes for\
    each one it writes, so it stands further above the limit. The floor packs a row at a time,\
    pixel by pixel, and copies each row through the C library's buffer." ""

lappend md "## The photo format pnm" ""
lappend md "The contenders marked *pnm* go through Tk's own photo commands with the package's\
    format. Its write converts the pixels as the write commands do; before it calls a format, Tk\
    reads the alpha byte of every pixel to learn whether the photo is opaque, which is most of\
    what the format's write costs above `writeppm` (its instruction count above)." ""

set f [open $opt(-out) w]
puts $f [join $md \n]
close $f
note [join $md \n]
note "wrote $opt(-out)"
file delete -force $work
exit
