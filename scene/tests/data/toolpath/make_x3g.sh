#!/bin/sh
# Re-makes two_tools.x3g with Debian's gpx 2.6.8, an encoder independent of
# our reader: the Replicator 1 dual profile with the steps per mm set to
# 94.1397 (x, y), 400 (z) and 96.2752 (a, b).
set -e
cd "$(dirname "$0")"
gpx -I -m r1d -c gpx_machine.ini two_tools.gcode two_tools.x3g
