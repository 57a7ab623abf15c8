;layer:0.2
;extrude_ratio:1
M108 T1
G92 E0
G1 X1 Y2 F600
