LM=3
1.5 2
3 4
5 6.25
IMAGE=shell one.jpg
ID=a
SCALE=0.5
LM=3
2 4
6 8
10 12
ID=b
