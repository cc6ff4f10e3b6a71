# The growth chart of scripts/bench.sh: ParseManifest's time per task against the number
# of tasks, and beside it the install run of the plug-in of many small files against the
# script doing the same job and the limit.
#   gnuplot -e "data='growth.dat'; small='small.dat'; out='growth.png'" growth.gp
set terminal pngcairo size 1100,480 font "Sans,11"
set output out
set multiplot layout 1,2

set title "ParseManifest + FileNeedsUpdate: time per task"
set xlabel "tasks in the manifest"
set ylabel "microseconds per task"
set logscale x
set xrange [50:20000]
set yrange [0:*]
set grid
set key off
plot data using 1:2 with linespoints linewidth 2 pointtype 7 pointsize 1.5, \
     data using 1:2:(sprintf("%.1f", $2)) with labels offset 0,1.2

set title "install run: 1,000 files of 4 KiB (median)"
unset logscale x
set xlabel ""
set ylabel "seconds"
set xrange [-0.6:2.6]
set yrange [0:*]
set style fill solid 0.6 border -1
set boxwidth 0.6
set grid noxtics ytics
plot small using 0:2:xtic(1) with boxes linecolor rgb "#3070b0", \
     small using 0:2:(sprintf("%.2f s", $2)) with labels offset 0,0.8
unset multiplot
