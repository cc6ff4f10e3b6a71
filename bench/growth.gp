# The growth chart of scripts/bench.sh: ParseManifest's time per task against the number
# of tasks.  gnuplot -e "data='growth.dat'; out='growth.png'" growth.gp
set terminal pngcairo size 800,480 font "Sans,11"
set output out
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
